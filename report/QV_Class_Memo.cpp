// The text object: expansion, wrapping, drawing, measuring, printing with splits and
// suppressed repeats, highlight, record and properties.
#include <algorithm>
#include <climits>

#include "platform/core/AnsiText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Bitmaps.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DBRel.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

int RoundInt(double value) {
    return static_cast<int>(Round(value));
}

// This canvas is shared. WrapMemo and CalcWidth put its character extra back to 0 when done, but
// leave their font on it, so each measurement has to assign its own font first.
TCanvas& WorkCanvas() {
    return Globals().WorkBitmap->Canvas();
}

// Until the engine has started, the global default is not read, so the constructor can run before
// that.
std::uint8_t DefaultFontCharset() {
    return ReportEngineStarted() ? Globals().DefaultCharset : DEFAULT_CHARSET;
}

// The em height in pixels at 96 pixels per inch of a font's point size.
int PixelHeight(const TFont& font) {
    // 10 points give 13.33 and so 13 pixels; 11 points give 14.67 and so 15.
    return RoundInt(font.Size() * 96.0 / 72.0);
}

// Half the int range: two such heights can still be added without overflow.
constexpr std::int64_t kMaxTextBlockHeight = INT_MAX / 2;

// Counts the non-breaking blank (0xA0) along with the space. The result is the number of gaps over
// which a justified line's spare width is spread, and a line with none is not justified.
int BlankCount(const std::string& text) {
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
        return c == ' ' || static_cast<unsigned char>(c) == 0xA0;
    }));
}

// The font and fill of a text object, put back however the scope ends.
class TKeepStyle {
public:
    // Has to be built before ApplyHighlight runs, because that overwrites both the font and the
    // fill in place.
    explicit TKeepStyle(TqvMemoView& view)
        : m_view(view), m_font(view.Font), m_fillColor(view.FillColor) {}
    // A copy would put the style back a second time, when its own scope ends.
    TKeepStyle(const TKeepStyle&) = delete;
    TKeepStyle& operator=(const TKeepStyle&) = delete;
    ~TKeepStyle() {
        m_view.Font.Assign(m_font);
        m_view.FillColor = m_fillColor;
    }

private:
    TqvMemoView& m_view;
    TFont m_font;
    TColor m_fillColor;
};

constexpr std::uint16_t kFlagOfBit(int bit) {
    return static_cast<std::uint16_t>(1U << bit);
}

// The flag properties of the text object and their bits.
struct TFlagName {
    const char* Name;
    int Bit;
};
// The names are in upper case because they are compared with AnsiUpperCase(propName). The bits
// have to agree with the kFlag masks tested elsewhere in the class; bit 2, for example, is the
// mask 4.
constexpr TFlagName kFlagNames[] = {{"WORDWRAP", 1},   {"WORDBREAK", 2}, {"AUTOWIDTH", 3},
                                    {"TEXTONLY", 4},   {"SUPPRESS", 5},  {"HIDEZEROS", 6},
                                    {"UNDERLINES", 7}, {"RTLREADING", 8}};

} // namespace

TqvMemoView::TqvMemoView() {
    ObjectType = kObjectMemo;
    BaseName = "Memo";
    Flags = kFlagStretched | kFlagWordWrap;
    Font.SetName("Arial");
    Font.SetSize(10);
    Font.SetColor(clBlack);
    Font.SetCharset(DefaultFontCharset());
}

std::string TqvMemoView::ExpandedText() const {
    return ExpandedMemo.Text();
}

// Rebuilds ExpandedMemo from Memo line by line. One line may expand to several, so each expansion
// is split before it is added. With kFlagTextOnly the tags stay as plain text, and an empty line
// is passed on directly so that blank lines survive.
void TqvMemoView::ExpandMemo() {
    ExpandedMemo.Clear();
    TStringList expansion;
    for (int i = 0; i < Memo.Count(); ++i) {
        std::string line = Memo[i];
        if (line.empty()) {
            ExpandedMemo.Add(line);
            continue;
        }
        if ((Flags & kFlagTextOnly) == 0) {
            ExpandTag(line);
        }
        expansion.SetText(line);
        ExpandedMemo.AddStrings(expansion);
    }
}

// Breaks ExpandedMemo into the shared EngineStrings list and sets LineStep and TextBlockHeight.
// Callers copy the list at once, since the next object to wrap clears it. Rotated text runs along
// the height and stacks its lines across the width, so the two dimensions change roles.
void TqvMemoView::WrapMemo() {
    TCanvas& canvas = WorkCanvas();
    canvas.Font().Assign(Font);
    canvas.Font().SetHeight(-PixelHeight(Font));
    // Has to come before CharWidths, so that the width table includes the character spacing.
    canvas.SetTextCharacterExtra(CharSpacing);
    TStringList& lines = *Globals().EngineStrings;
    lines.Clear();
    bool rotated = (Alignment & kAlignRotated) != 0;
    int available = rotated ? Height - 2 * GapY : Width - 2 * GapX;
    int start = rotated ? Left + GapX : Top + GapY;
    // The font height is negative, so subtracting it adds the em height: spacing 2 and height -13
    // give a step of 15. The minimum of 1 keeps lines advancing under a large negative spacing.
    LineStep = std::max(1, LineSpacing - canvas.Font().Height());
    const TCharWidths widths = canvas.CharWidths();
    for (int i = 0; i < ExpandedMemo.Count(); ++i) {
        std::string line = ExpandedMemo[i];
        // Lines that already carry end marks are taken as they are; breaking them again could move
        // the breaks.
        if (PreWrapped) {
            lines.Add(line);
        } else if ((Flags & kFlagWordWrap) != 0) {
            WrapLine(line, available, (Flags & kFlagWordBreak) != 0, widths, lines);
        } else {
            // Without word wrap each line is a paragraph of its own, so it gets the end mark and
            // is not justified.
            lines.Add(line + kLineEndMark);
        }
    }
    canvas.SetTextCharacterExtra(0);
    // The sum is made in 64 bits. With Top 100, GapY 2 and three lines of 15, position is 102 + 45
    // = 147 and the height 147 + 2 - 100 = 49, both gaps included.
    std::int64_t position = start + static_cast<std::int64_t>(lines.Count()) * LineStep;
    std::int64_t height = rotated ? position + GapX - Left : position + GapY - Top;
    // Lines enough to pass an int (a long text at a wide spacing) stop at a height that
    // still leaves room for the sums of a page.
    TextBlockHeight =
        static_cast<int>(std::clamp(height, -kMaxTextBlockHeight, kMaxTextBlockHeight));
}

// On a printer the font keeps its own size. Elsewhere its height is set in pixels, rounded at
// scale 1 but truncated at other scales: 10 points at 1.25 are 16.67 pixels and become 16.
void TqvMemoView::AssignFont(TCanvas* canvas) {
    canvas->SetBkMode(bkTransparent);
    canvas->Font().Assign(Font);
    if (OnPrinter) {
        return;
    }
    double pixels = Font.Size() * 96.0 / 72.0 * ScaleFactorY;
    int height = ScaleFactorY != 1.0 ? static_cast<int>(Trunc(pixels)) : RoundInt(pixels);
    canvas->Font().SetHeight(-height);
}

// Measures the text at the current scale and returns an unscaled object width. A measured 150 at
// scale 1.5, with a frame of 1 and GapX 2, gives 100 + 1 + 4 + 1 = 106.
int TqvMemoView::CalcWidth(const TStrings& lines) {
    TCanvas& canvas = WorkCanvas();
    AssignFont(&canvas);
    canvas.SetTextCharacterExtra(RoundInt(CharSpacing * ScaleFactorX));
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        std::string line = lines[i];
        // End marks are not part of the visible text and must not add to the width.
        line.erase(std::remove(line.begin(), line.end(), kLineEndMark), line.end());
        text += line;
    }
    int measured = canvas.MultiLineTextExtent(text).cx;
    canvas.SetTextCharacterExtra(0);
    return RoundInt(measured / ScaleFactorX + FrameWidth + 2 * GapX + 1);
}

int TqvMemoView::NeededWidth() {
    return CalcWidth(ExpandedMemo.Count() > 0 ? ExpandedMemo : Memo);
}

// Draws Memo, not a fresh expansion: sizes the object if it is auto width, breaks the lines at
// scale 1, then paints or exports them at the real scale. The scale factors are set back before
// RestoreCoords, and ScaleCoords is then called again for the drawing itself.
void TqvMemoView::Draw(TCanvas* canvas) {
    if (Engine.RunTime && (Flags & kFlagAutoWidth) != 0 && Memo.Count() > 0) {
        int width = CalcWidth(Memo);
        if ((Alignment & kAlignRotated) != 0) {
            Height = width;
        } else {
            if ((Alignment & kAlignRight) != 0) {
                // Keeps the right edge in place: growing from 100 to 140 moves Left by -40.
                Left += Width - width;
            }
            Width = width;
        }
    }
    ApplyBandAlign(canvas);
    // Every line is put out here, even past the bottom edge; only Print stops at the edge.
    ClipLines = false;
    ExpandedMemo.Assign(Memo);
    if (ExpandedMemo.Count() > 0) {
        PreWrapped = ExpandedText().find(kLineEndMark) != std::string::npos;
        // Print adds a line holding just the mark to a split part that has no paragraph end, so
        // that the part still counts as wrapped. It has done its work once PreWrapped is set and
        // must not take up room.
        if (ExpandedMemo[ExpandedMemo.Count() - 1] == std::string(1, kLineEndMark)) {
            ExpandedMemo.Delete(ExpandedMemo.Count() - 1);
        }
        // Lines break at 96 pixels per inch whatever the drawing scale.
        double scaleX = ScaleFactorX;
        double scaleY = ScaleFactorY;
        ScaleFactorX = 1.0;
        ScaleFactorY = 1.0;
        ScaleCoords();
        // Gives the wrapping some slack, so that text the object was just sized to does not break
        // over a small difference in measuring. It has to be added after ScaleCoords and before
        // WrapMemo reads Width.
        if (Engine.RunTime && (Flags & kFlagAutoWidth) != 0) {
            Width += 100;
        }
        WrapMemo();
        ScaleFactorX = scaleX;
        ScaleFactorY = scaleY;
        RestoreCoords();
        ExpandedMemo.Assign(*Globals().EngineStrings);
    }
    ScaleCoords();
    if (!Exporting) {
        DrawBackground();
        DrawFrame();
        DrawUnderlines();
    }
    if (ExpandedMemo.Count() > 0) {
        DrawLines();
    }
    // DrawLines leaves the scaled character spacing set on the canvas.
    canvas->SetTextCharacterExtra(0);
    RestoreCoords();
}

void TqvMemoView::DrawUnderlines() {
    if ((Flags & kFlagUnderlines) == 0 || Canvas == nullptr) {
        return;
    }
    AssignFont(Canvas);
    TPen& pen = Canvas->Pen();
    pen.SetColor(FrameColor);
    pen.SetWidth(RoundInt(FrameWidth));
    pen.SetStyle(psSolid);
    // The font height is negative, so h is the positive em height. At scale 1 with h 13,
    // LineSpacing 2, Top 0 and GapY 2, the step is 15 and the rules lie at 17, 32, 47 and so on.
    int h = -Canvas->Font().Height();
    int step = std::max(1, RoundInt(LineSpacing * ScaleFactorY) + h);
    std::int64_t first = static_cast<std::int64_t>(Top) + GapY + RoundInt(2 * ScaleFactorY) + h;
    // Only the lines the canvas shows: the object may be far taller than any canvas.
    TRect shown = Canvas->ClipRect();
    // One step of margin on either side makes up for the integer division, which drops the
    // fraction. The 64-bit sums keep very tall objects from overflowing.
    std::int64_t from = std::max<std::int64_t>(0, (shown.Top - first) / step - 1);
    std::int64_t to = std::min<std::int64_t>(Height / step, (shown.Bottom - first) / step + 1);
    for (std::int64_t i = from; i < to; ++i) {
        int y = static_cast<int>(first + i * step);
        Canvas->MoveTo(Left, y);
        Canvas->LineTo(Left + Width - 1, y);
    }
}

// Puts out one line at y, or returns false when ClipLines is set and the line would pass the
// bottom of DrawRect. DrawLines then stops with LineIndex at the number of lines that fitted,
// which Print uses to split the text.
bool TqvMemoView::OutputLine(const std::string& line, int y) {
    if (ClipLines && y + LineStep > DrawRect.Bottom) {
        return false;
    }
    std::string text = line;
    // An empty line ends a paragraph too, mark or no mark.
    bool paragraphEnd = text.empty();
    if (!text.empty() && text.back() == kLineEndMark) {
        text.pop_back();
        paragraphEnd = true;
    }
    int textWidth = Canvas->TextWidth(text);
    int rectWidth = DrawRect.Width();
    int x = Left + GapX;
    // With Left 10, a width of 100, GapX 2 and a text 50 wide, right alignment starts at 57 and
    // centering at 35. Justified text starts at the left like the default.
    switch (Alignment & kAlignHorizontal) {
    case kAlignRight:
        x = Left + rectWidth - 1 - GapX - textWidth;
        break;
    case kAlignCenter:
        x = Left + GapX + (rectWidth - 2 * GapX - textWidth) / 2;
        break;
    default:
        break;
    }
    if (Exporting) {
        if (Engine.CurReport != nullptr && Engine.CurReport->CurrentFilter != nullptr) {
            int count = ExpandedMemo.Count();
            int frame = FrameTyp;
            // The filter gets one call per line, so the frame is shared out: the first line loses
            // its bottom edge, the last its top and those between lose both. Together they show
            // one frame around the object.
            if (count > 1) {
                if (LineIndex == 0) {
                    frame &= ~kFrameBottom;
                } else if (LineIndex == count - 1) {
                    frame &= ~kFrameTop;
                } else {
                    frame &= ~(kFrameBottom | kFrameTop);
                }
            }
            Engine.CurReport->CurrentFilter->OnText(DrawRect, x, y, text, frame, this);
        }
        return true;
    }
    int blanks = BlankCount(text);
    bool justify = (Alignment & kAlignHorizontal) == kAlignJustify && blanks > 0 && !paragraphEnd;
    if (justify) {
        // A text 80 wide in a rectangle of 100 with GapX 2 leaves 16 pixels, so four blanks grow
        // by 4 each.
        Canvas->SetTextJustification(rectWidth - 2 * GapX - textWidth, blanks);
    }
    Canvas->SetRightToLeftReading((Flags & kFlagRTLReading) != 0);
    Canvas->TextRect(m_clip, x, y, text);
    Canvas->SetRightToLeftReading(false);
    if (justify) {
        // The setting stays on the canvas, so without this reset it would stretch the lines that
        // follow.
        Canvas->SetTextJustification(0, 0);
    }
    return true;
}

// Expects ScaleCoords to have run and ExpandedMemo to hold wrapped lines. Left, Top and Alignment
// are changed while drawing and put back on return; LineIndex is left at the number of lines put
// out, for Print to read.
void TqvMemoView::DrawLines() {
    AssignFont(Canvas);
    Canvas->SetTextCharacterExtra(RoundInt(CharSpacing * ScaleFactorX));
    m_clip = Rect(DrawRect.Left + 1, DrawRect.Top, DrawRect.Right - 2, DrawRect.Bottom - 1);
    // WrapMemo measured the block unscaled, while DrawRect below is in scaled pixels.
    TextBlockHeight = RoundInt(TextBlockHeight * ScaleFactorY);
    TKeepValue<int> keepLeft(Left, Left);
    TKeepValue<int> keepTop(Top, Top);
    int vertical = Alignment & (kAlignVCenter | kAlignBottom);
    TKeepValue<int> keepAlignment(Alignment, Alignment & (kAlignHorizontal | kAlignRotated));
    bool rotated = (Alignment & kAlignRotated) != 0;
    if (rotated) {
        // Rotated lines stack from left to right, so vertical alignment shifts Left: a block of 40
        // in a width of 100 moves by 30.
        if (vertical == kAlignVCenter) {
            Left += (DrawRect.Width() - TextBlockHeight) / 2;
        } else if (vertical == kAlignBottom) {
            Left = DrawRect.Right - TextBlockHeight;
        }
    } else if (!ClipLines) {
        // Skipped while ClipLines is set, so that the lines that fit are counted from the top of
        // the object.
        if (vertical == kAlignVCenter) {
            Top += (DrawRect.Height() - TextBlockHeight) / 2;
        } else if (vertical == kAlignBottom) {
            Top = DrawRect.Bottom - TextBlockHeight - 1;
        }
    }
    LineIndex = 0;
    if (!rotated) {
        int y = Top + GapY;
        LineStep = std::max(1, RoundInt(LineSpacing * ScaleFactorY) - Canvas->Font().Height());
        for (int i = 0; i < ExpandedMemo.Count(); ++i) {
            if (!OutputLine(ExpandedMemo[i], y)) {
                break;
            }
            ++LineIndex;
            y += LineStep;
        }
        return;
    }
    // 900 tenths of a degree turn the text to run upwards, so position below is the lower end of a
    // line, where its first character stands.
    Canvas->Font().SetEscapement(900);
    int x = Left + GapX;
    LineStep = std::max(1, RoundInt(LineSpacing * ScaleFactorX) - Canvas->Font().Height());
    // Nothing is clipped in this loop: LineIndex ends at the full count, and so a split puts the
    // whole rotated text in its first part.
    for (int i = 0; i < ExpandedMemo.Count(); ++i) {
        std::string text = ExpandedMemo[i];
        bool paragraphEnd = text.empty();
        if (!text.empty() && text.back() == kLineEndMark) {
            text.pop_back();
            paragraphEnd = true;
        }
        int textWidth = Canvas->TextWidth(text);
        int rectHeight = DrawRect.Height();
        int position = DrawRect.Bottom - GapY;
        switch (Alignment & kAlignHorizontal) {
        case kAlignRight:
            // Right aligned text ends at the top edge, so it starts its own width below it.
            position = textWidth + Top + GapY;
            break;
        case kAlignCenter:
            position = DrawRect.Bottom - GapY - (rectHeight - 2 * GapY - textWidth) / 2 - 1;
            break;
        case kAlignJustify:
            position = DrawRect.Bottom - DrawRect.Top + Top - GapY;
            break;
        default:
            break;
        }
        if (Exporting) {
            if (Engine.CurReport != nullptr && Engine.CurReport->CurrentFilter != nullptr) {
                Engine.CurReport->CurrentFilter->OnText(DrawRect, x, position, text, 0, this);
            }
        } else {
            int blanks = BlankCount(text);
            bool justify =
                (Alignment & kAlignHorizontal) == kAlignJustify && blanks > 0 && !paragraphEnd;
            // The spare length comes from the height here, as that is the direction the line runs
            // in.
            if (justify) {
                Canvas->SetTextJustification(rectHeight - 2 * GapY - textWidth, blanks);
            }
            Canvas->TextRect(m_clip, x, position, text);
            if (justify) {
                Canvas->SetTextJustification(0, 0);
            }
        }
        ++LineIndex;
        x += LineStep;
    }
    Canvas->Font().SetEscapement(0);
}

// Overwrites Font and FillColor, so callers hold a TKeepStyle around it. The condition is already
// in postfix form, and a result other than 0 applies the highlight.
void TqvMemoView::ApplyHighlight() {
    if (HighlightCondition.empty()) {
        return;
    }
    try {
        if (EngineParser().EvaluatePostfix(HighlightCondition) != Variant(0)) {
            Font.SetStyle(CodeToFontStyle(Highlight.FontStyle));
            Font.SetColor(Highlight.FontColor);
            FillColor = Highlight.FillColor;
        }
    } catch (const std::exception&) {
        // A condition that cannot be evaluated leaves the normal style.
    }
}

// Returns the height the text needs, or 0 when the object is hidden or its value is a suppressed
// repeat. Visible is tested after RunScript because a script may change it. ExpandedMemo is left
// wrapped.
int TqvMemoView::CalcHeight() {
    TKeepValue<std::uint8_t> measuring(SplitMode, 1);
    ApplyBandAlign(&WorkCanvas());
    RunScript();
    if (Visible == 0) {
        return 0;
    }
    ExpandedMemo.Assign(Memo);
    std::string before = ExpandedText();
    BeforePrint();
    // A handler may fill ExpandedMemo itself, and its text then stands. If the text is unchanged,
    // the normal expansion runs.
    if (ExpandedText() == before) {
        ExpandMemo();
    }
    TKeepStyle keepStyle(*this);
    // Goes before WrapMemo, since the highlight style can change the character widths and so the
    // line breaks.
    ApplyHighlight();
    ScaleCoords();
    int result = 0;
    if (ExpandedMemo.Count() > 0) {
        // The unwrapped text is what Print compares and remembers.
        std::string text = ExpandedText();
        WrapMemo();
        ExpandedMemo.Assign(*Globals().EngineStrings);
        result = TextBlockHeight;
        if ((Flags & kFlagSuppress) != 0) {
            // Compared before LastValue is updated; the other way round every value would look
            // like a repeat.
            if (text == LastValue) {
                result = 0;
            }
            if (Engine.FirstPass) {
                LastValue = text;
            }
        }
    }
    RestoreCoords();
    return result;
}

// Spacing 2 and a font of 13 pixels give 15. The result is at least 1, so RemainHeight can divide
// by it.
int TqvMemoView::UnscaledLineStep() {
    LineStep = std::max(1, LineSpacing + PixelHeight(Font));
    return LineStep;
}

// Room for one line: a frame of 1, GapY 2 and a step of 15 need 2 + 4 + 15 = 21.
int TqvMemoView::MinHeight() {
    return RoundInt(2 * FrameWidth) + 2 * GapY + UnscaledLineStep();
}

// The part of Height that whole lines do not fill. With height 100, frame 1, GapY 2 and step 15,
// 94 remain for text, 94 % 15 is 4, and the result is 4 + 4 + 2 = 10; the other 90 hold six lines.
int TqvMemoView::RemainHeight() {
    int step = UnscaledLineStep();
    int frame = RoundInt(2 * FrameWidth);
    return 2 * GapY + ((Height - frame - 2 * GapY) % step) + frame;
}

// Writes the object, or the next part of it, to the prepared page. SplitMode goes back to 0 on
// every way out, so it has to be set again before each part.
void TqvMemoView::Print(TStream& stream) {
    TOnExit wholeAgain([this] { SplitMode = 0; });
    ApplyBandAlign(&WorkCanvas());
    ClipLines = true;
    // With SplitMode set, ExpandedMemo already holds the text to print, so the script and the
    // expansion must not run again.
    if (SplitMode == 0) {
        RunScript();
        if (Engine.CurReport != nullptr && Engine.CurReport->OnBeforePrint) {
            ExpandedMemo.Assign(Memo);
            std::string before = ExpandedText();
            BeforePrint();
            if (ExpandedText() == before) {
                ExpandMemo();
            }
        } else {
            ExpandMemo();
        }
    }
    if (Visible == 0) {
        return;
    }
    TKeepStyle keepStyle(*this);
    ApplyHighlight();
    TStringList full;
    // A split part: DrawLines counts the lines that fit, the rest are cut from ExpandedMemo for
    // this entry, and full keeps them all. With 10 lines of which 4 fit, the entry gets 4 and the
    // next part starts with 6.
    if (SplitMode == 2) {
        full.Assign(ExpandedMemo);
        ScaleCoords();
        DrawLines();
        while (ExpandedMemo.Count() > LineIndex) {
            ExpandedMemo.Delete(ExpandedMemo.Count() - 1);
        }
        // Draw tells wrapped text by the mark. A part cut from the middle of a paragraph has none,
        // and without this line it would be wrapped again.
        if (ExpandedText().find(kLineEndMark) == std::string::npos) {
            ExpandedMemo.Add(std::string(1, kLineEndMark));
        }
        RestoreCoords();
    }
    // The tag is expanded for this entry alone; the object keeps its unexpanded tag for the next
    // record.
    TKeepValue<std::string> keepTag(Tag, Tag);
    if (Tag.find('[') != std::string::npos) {
        TKeepValue<std::int32_t> plainText(FormatWord, 0);
        ExpandTag(Tag);
    }
    TKeepValue<std::uint8_t> keepAlign(BandAlign, BandAlign);
    TqvBand* band = Engine.CurBand;
    if (BandAlign == baBottom) {
        BandAlign = baNone;
    } else if (BandAlign == baTop && band != nullptr) {
        Top = band->Y;
    } else if (BandAlign == baWidth && band != nullptr &&
               (band->Type == btCrossHeader || band->Type == btCrossData ||
                band->Type == btCrossFooter)) {
        Width = band->Width;
        BandAlign = baNone;
    }
    // Read after the cut above, so that a split part is compared and remembered by its own lines.
    std::string text = ExpandedText();
    if ((Flags & kFlagSuppress) == 0 || text != LastValue) {
        WriteEntry(stream);
        if ((Flags & kFlagSuppress) != 0) {
            LastValue = text;
        }
    }
    if (SplitMode == 2) {
        // Drops the lines just written, leaving the remainder in ExpandedMemo for the next part.
        for (int i = 0; i < LineIndex && full.Count() > 0; ++i) {
            full.Delete(0);
        }
        ExpandedMemo.Assign(full);
    }
}

// Runs the normal drawing with Exporting set: lines go to the report's filter instead of being
// painted, and the work canvas serves for measuring.
void TqvMemoView::ExportData() {
    TqvView::ExportData();
    TKeepValue<bool> exporting(Exporting, true);
    Draw(&WorkCanvas());
}

void TqvMemoView::LoadFromBlob(TField* field) {
    AssignBlobField(field, ExpandedMemo);
}

// Reads the fields in the order SaveToStream writes them, so the two have to change together.
void TqvMemoView::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    int version = Engine.StreamVersion;
    std::string fontName;
    ReadString(stream, fontName);
    Font.SetName(fontName);
    Font.SetSize(
        ReadStreamIntWithin(stream, -kMaxStreamFontSize, kMaxStreamFontSize, "font size", Name));
    Font.SetStyle(CodeToFontStyle(static_cast<std::uint16_t>(ReadStreamWord(stream))));
    Font.SetColor(ReadStreamInt(stream));
    Alignment = ReadStreamInt(stream);
    auto charset = static_cast<std::uint8_t>(ReadStreamWord(stream));
    // The word is read for older versions too, to keep the stream in step, but its value is used
    // only from version 23 on.
    Font.SetCharset(version < 23 ? DefaultFontCharset() : charset);
    // A prepared page stores no highlight, because Print applied it to the font and fill before
    // writing the entry.
    if (!InPrepared) {
        Highlight.FontStyle = static_cast<std::uint16_t>(ReadStreamWord(stream));
        Highlight.FontColor = ReadStreamInt(stream);
        Highlight.FillColor = ReadStreamInt(stream);
        ReadString(stream, HighlightCondition);
    }
    if (version > 23) {
        LineSpacing = ReadStreamIntWithin(stream, -kMaxStreamSpacing, kMaxStreamSpacing,
                                          "line spacing", Name);
        CharSpacing = ReadStreamIntWithin(stream, -kMaxStreamSpacing, kMaxStreamSpacing,
                                          "character spacing", Name);
    }
    if (version == 21) {
        Flags |= kFlagWordWrap;
    }
}

void TqvMemoView::SaveToStream(TStream& stream) {
    TqvView::SaveToStream(stream);
    WriteStreamString(stream, Font.Name());
    // Clamped to the limits LoadFromStream checks, so that a saved size can be read back.
    WriteStreamInt(stream, std::clamp(Font.Size(), -kMaxStreamFontSize, kMaxStreamFontSize));
    WriteStreamWord(stream, static_cast<std::int16_t>(FontStyleToCode(Font.Style())));
    WriteStreamInt(stream, Font.Color());
    WriteStreamInt(stream, Alignment);
    WriteStreamWord(stream, static_cast<std::int16_t>(Font.Charset()));
    if (!InPrepared) {
        WriteStreamWord(stream, static_cast<std::int16_t>(Highlight.FontStyle));
        WriteStreamInt(stream, Highlight.FontColor);
        WriteStreamInt(stream, Highlight.FillColor);
        WriteStreamString(stream, HighlightCondition);
    }
    WriteStreamInt(stream, std::clamp(LineSpacing, -kMaxStreamSpacing, kMaxStreamSpacing));
    WriteStreamInt(stream, std::clamp(CharSpacing, -kMaxStreamSpacing, kMaxStreamSpacing));
}

void TqvMemoView::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvStretcheable::SetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    SetFontProp(Font, name, value);
    if (name == "ALIGNMENT") {
        Alignment = value.AsInteger();
    } else if (name == "LINESPACING") {
        LineSpacing = value.AsInteger();
    } else if (name == "CHARSPACING") {
        CharSpacing = value.AsInteger();
    }
    for (const TFlagName& flag : kFlagNames) {
        if (name == flag.Name) {
            std::uint16_t bit = kFlagOfBit(flag.Bit);
            // Sets or clears one bit and leaves the others. The cast is needed because the
            // operators yield an int.
            Flags = static_cast<std::uint16_t>(value.AsBoolean() ? Flags | bit : Flags & ~bit);
        }
    }
}

// A value found by the base class wins. GetFontProp starts by setting Null, so it has to run
// before the other names are tried.
void TqvMemoView::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvStretcheable::GetPropertyValue(propName, value);
    if (!value.IsNull()) {
        return;
    }
    std::string name = AnsiUpperCase(propName);
    GetFontProp(Font, name, value);
    if (name == "ALIGNMENT") {
        value = Variant(Alignment);
    } else if (name == "LINESPACING") {
        value = Variant(LineSpacing);
    } else if (name == "CHARSPACING") {
        value = Variant(CharSpacing);
    } else if (name == "LINES.COUNT") {
        value = Variant(Memo.Count());
    }
    for (const TFlagName& flag : kFlagNames) {
        if (name == flag.Name) {
            value = Variant((Flags & kFlagOfBit(flag.Bit)) != 0);
        }
    }
}

void TqvMemoView::CallMethod(const std::string& methodName, const Variant& par1,
                             const Variant& par2, const Variant& par3, Variant& result) {
    // The base class goes first; a Null result is taken to mean that the call may still be for the
    // lines.
    TqvStretcheable::CallMethod(methodName, par1, par2, par3, result);
    if (result.IsNull()) {
        LinesMethod(Memo, methodName, "LINES", par1, par2, par3, result);
    }
}

void TqvMemoView::RegisterProperties() {
    TqvView::RegisterProperties();
    for (const char* name : {"Font.Name", "Font.Size", "Font.Style", "Font.Color"}) {
        AddProperty(name, 0);
    }
    AddProperty("Font", pkEditor);
    AddProperty("Alignment", 0);
    AddProperty("DisplayFormat", pkEditor);
    AddProperty("Highlight", pkEditor);
    for (const char* name : {"LineSpacing", "CharSpacing", "GapX", "GapY"}) {
        AddProperty(name, pkInteger);
    }
    for (const char* name :
         {"Stretched", "WordWrap", "WordBreak", "AutoWidth", "TextOnly", "Suppress", "HideZeros"}) {
        AddProperty(name, pkBoolean);
    }
    AddProperty("Lines.Count", 0);
    AddProperty("Underlines", pkBoolean);
    AddProperty("RTLReading", pkBoolean);
}

// Covers classes derived from the text object as well, and passes over other objects.
void ForgetLastValues(const TqvBand& band) {
    for (TqvView* view : band.Objects) {
        if (auto* memo = dynamic_cast<TqvMemoView*>(view)) {
            memo->ForgetLastValue();
        }
    }
}
