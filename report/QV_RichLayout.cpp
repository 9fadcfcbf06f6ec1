// The layout of rich text: paragraphs broken into lines by the fonts' advance tables,
// placed by their formats, and drawn run by run.
#include "report/QV_RichLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <cmath>

#include "platform/gui/Canvas.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"
#include "report/QV_RichEdit.h"

namespace {

// Rich-edit's tab stops without stops of the paragraph's own: every half inch.
constexpr int kDefaultTabStop = 48;
// The bullet's byte in Windows-1251, since runs hold text as code page bytes.
constexpr unsigned char kBulletChar = 0x95;

// Tabs and line breaks are stored as a blank among the bytes, so this kind is what tells them from
// real blanks.
enum TCharKind : unsigned char { ckText, ckTab, ckLineBreak };

int Pixels(double value) {
    return static_cast<int>(std::lround(value));
}

int Scaled(int value, double scale) {
    return static_cast<int>(std::lround(value * scale));
}

// The no-break space counts as a blank for justifying and for blanks at the end of a line, but
// LineEnd does not break after it.
bool IsBlank(unsigned char c) {
    return c == ' ' || c == 0xA0;
}

// What makes two formats look alike. The size is kept in whole hundredths of a point, 10.5 as
// 1050, so that comparing it is exact.
struct TFontKey {
    QString Family;
    int Hundredths = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    TColor Color = clNone;
    TColor Background = clNone;

    bool operator==(const TFontKey&) const = default;
};

// One paragraph's characters with their fonts and advances.
struct TParagraphText {
    // The three members run in parallel: the same index in each describes the same character.
    std::string Bytes;
    std::vector<int> Fonts;
    std::vector<TCharKind> Kinds;

    void Clear() {
        Bytes.clear();
        Fonts.clear();
        Kinds.clear();
    }
    int Size() const { return static_cast<int>(Bytes.size()); }
};

// Builds lines and fonts into the vectors of the layout that calls it. Run passes a running y
// through the paragraphs. For each of them LayoutBlock gathers the characters, lets LineEnd find
// the end of a line and BuildRuns turn that stretch into positioned runs. LineEnd and BuildRuns
// must advance x by the same rules, or the lines drawn would differ from those measured. m_text
// and m_tabs hold only the current paragraph, while the fonts are shared by the whole document.
class TLayoutBuilder {
public:
    TLayoutBuilder(const QTextDocument& document, int width, std::vector<TqvRichLine>& lines,
                   std::vector<TqvRichFont>& fonts)
        : m_document(document), m_width(width), m_lines(lines), m_fonts(fonts) {}

    void Run() {
        // An empty document gets no lines at all, so its height is 0.
        if (m_document.isEmpty()) {
            return;
        }
        int y = 0;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next()) {
            LayoutBlock(block, y);
        }
    }

private:
    // The font of a format of the document, worked out once per format.
    int FontOf(int formatIndex, const QTextCharFormat& format) {
        // A negative index, which stands for no format, shares the entry of format 0. Entries of
        // -1 are not worked out yet.
        auto index = static_cast<std::size_t>(std::max(formatIndex, 0));
        if (index >= m_fontOfFormat.size()) {
            m_fontOfFormat.resize(index + 1, -1);
        }
        if (m_fontOfFormat[index] < 0) {
            m_fontOfFormat[index] = MakeFont(format);
        }
        return m_fontOfFormat[index];
    }

    int MakeFont(const QTextCharFormat& format) {
        TFontKey key{RichFontFamily(format, m_document),
                     static_cast<int>(std::lround(RichFontSize(format, m_document) * 100)),
                     format.fontWeight() >= QFont::Bold,
                     format.fontItalic(),
                     format.fontUnderline(),
                     format.fontStrikeOut(),
                     RichTextColor(format),
                     RichBackground(format)};
        // Different formats may look the same and then share one font. m_keys and m_fonts grow
        // together, so an index found in one is valid in the other.
        auto found = std::find(m_keys.begin(), m_keys.end(), key);
        if (found != m_keys.end()) {
            return static_cast<int>(found - m_keys.begin());
        }
        TqvRichFont font;
        font.Name = FromQString(key.Family);
        // Converts hundredths of a point to pixels at 96 per inch: 10 points are 1000 * 96 / 7200
        // = 13.3, so 13. A tiny size still gives 1.
        font.Em = std::max(1, static_cast<int>(std::lround(key.Hundredths * 96.0 / 7200.0)));
        if (key.Bold) {
            font.Style.Include(fsBold);
        }
        if (key.Italic) {
            font.Style.Include(fsItalic);
        }
        if (key.Underline) {
            font.Style.Include(fsUnderline);
        }
        if (key.StrikeOut) {
            font.Style.Include(fsStrikeOut);
        }
        // Text without a colour becomes black, but a missing background stays clNone, by which
        // Draw knows not to fill.
        font.Color = key.Color == clNone ? clBlack : key.Color;
        font.Background = key.Background;
        TFont measured;
        measured.SetName(font.Name);
        // A negative height asks for the em size; a positive one would include the font's internal
        // leading and give smaller letters.
        measured.SetHeight(-font.Em);
        measured.SetStyle(font.Style);
        std::shared_ptr<const TFontFace> face = FontFaceOf(measured);
        font.Ascent = face->Ascent();
        font.Descent = face->Descent();
        // With the advances of all byte values at hand, breaking lines needs only table lookups.
        for (int c = 0; c < 256; ++c) {
            font.Advances[static_cast<std::size_t>(c)] =
                face->Advance(static_cast<unsigned char>(c));
        }
        m_fonts.push_back(std::move(font));
        m_keys.push_back(std::move(key));
        return static_cast<int>(m_keys.size()) - 1;
    }

    int Advance(int index) const {
        const TqvRichFont& font =
            m_fonts[static_cast<std::size_t>(m_text.Fonts[static_cast<std::size_t>(index)])];
        return font
            .Advances[static_cast<unsigned char>(m_text.Bytes[static_cast<std::size_t>(index)])];
    }

    // Stops are sorted and measured from the left edge of the text, not from the indent. A stop
    // must lie beyond x: with no stops of the paragraph's own left, 48 leads to 96, and so does
    // 50.
    int NextTab(int x) const {
        for (int stop : m_tabs) {
            if (stop > x) {
                return stop;
            }
        }
        return (x / kDefaultTabStop + 1) * kDefaultTabStop;
    }

    void Gather(const QTextBlock& block) {
        m_text.Clear();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            int font = FontOf(fragment.charFormatIndex(), fragment.charFormat());
            QString text = fragment.text();
            for (QChar unit : text) {
                char16_t c = unit.unicode();
                TCharKind kind = c == '\t' ? ckTab : c == 0x2028 ? ckLineBreak : ckText;
                // Exactly one byte per UTF-16 unit, so an index into the paragraph plus the start
                // of the block is a position in the document.
                m_text.Bytes += static_cast<char>(kind == ckText ? RichAnsiChar(c) : ' ');
                m_text.Fonts.push_back(font);
                m_text.Kinds.push_back(kind);
            }
        }
    }

    // Where the line starting at `start` ends: after the last blank or hyphen that
    // leaves the line within the width, else before the first character that passes it
    // (a line holds at least one character).
    int LineEnd(int start, int x0, int right, bool& forced) const {
        forced = false;
        int x = x0;
        int lastBreak = -1;
        int n = m_text.Size();
        for (int i = start; i < n; ++i) {
            TCharKind kind = m_text.Kinds[static_cast<std::size_t>(i)];
            if (kind == ckLineBreak) {
                forced = true;
                // The break belongs to the line it ends, so the next line starts after it.
                return i + 1;
            }
            if (kind == ckTab) {
                int next = NextTab(x);
                // A tab that would pass the right edge moves to the next line, together with any
                // text since the last break. At the start of a line it is accepted, since
                // otherwise the line would hold nothing.
                if (next > right && i > start) {
                    return lastBreak > start ? lastBreak : i;
                }
                x = next;
                // Text may break after a tab as it may after a blank.
                lastBreak = i + 1;
                continue;
            }
            unsigned char c = static_cast<unsigned char>(m_text.Bytes[static_cast<std::size_t>(i)]);
            int w = Advance(i);
            // Blanks are not checked against the width: they may hang over the right edge, so a
            // word that just fits is not pushed down by the blank after it.
            if (c == ' ') {
                x += w;
                lastBreak = i + 1;
                continue;
            }
            // With 10 pixels a character and 50 available, "ab cdef" passes the edge at "e" and
            // breaks after the blank, at 3. In "abcdefg" there is no such place, so the line ends
            // before "f", at 5.
            if (x + w > right && i > start) {
                return lastBreak > start ? lastBreak : i;
            }
            x += w;
            // Tested after the width, so a hyphen allows a break only when it fits on the line
            // itself.
            if (c == '-') {
                lastBreak = i + 1;
            }
        }
        return n;
    }

    void LayoutBlock(const QTextBlock& block, int& y) {
        QTextBlockFormat format = block.blockFormat();
        int left = Pixels(format.leftMargin());
        int right = m_width - Pixels(format.rightMargin());
        // May be negative, in which case the first line hangs out to the left of the others.
        int first = Pixels(format.textIndent());
        int before = Pixels(format.topMargin());
        int after = Pixels(format.bottomMargin());
        Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        m_tabs.clear();
        for (const QTextOption::Tab& tab : format.tabPositions()) {
            m_tabs.push_back(Pixels(tab.position));
        }
        std::sort(m_tabs.begin(), m_tabs.end());
        // The format of the paragraph mark, which gives an empty line its height.
        int markFont = FontOf(block.charFormatIndex(), block.charFormat());
        Gather(block);

        TqvRichRun marker;
        // The number or bullet of a list item is not part of the document's text, so it becomes a
        // run of its own and takes up no position.
        if (const QTextList* list = block.textList()) {
            QTextListFormat::Style style = list->format().style();
            bool bullet = style == QTextListFormat::ListDisc ||
                          style == QTextListFormat::ListCircle ||
                          style == QTextListFormat::ListSquare;
            // Qt numbers list items from 0, so the first one is shown as "1.".
            marker.Text = bullet ? std::string(1, static_cast<char>(kBulletChar))
                                 : std::to_string(list->itemNumber(block) + 1) + ".";
            marker.Font = m_text.Size() > 0 ? m_text.Fonts[0] : markFont;
            const TqvRichFont& font = m_fonts[static_cast<std::size_t>(marker.Font)];
            marker.X = left + first;
            for (char c : marker.Text) {
                marker.Width += font.Advances[static_cast<unsigned char>(c)];
            }
        }

        int blockStart = block.position();
        // The length of a block includes its paragraph mark, but the document's last mark is not
        // counted as text. For "ab" and "cd" as two paragraphs the blocks end at 3 and at 5, not
        // 6.
        int blockEnd = std::min(blockStart + block.length(), m_document.characterCount() - 1);
        int n = m_text.Size();
        int start = 0;
        bool firstLine = true;
        bool afterBreak = false;
        y += before;
        // An empty paragraph still gets one line through firstLine, and a line break at the very
        // end gets an empty line after it through afterBreak.
        while (firstLine || start < n || afterBreak) {
            int x0 = firstLine ? left + first : left;
            const TqvRichRun* lineMarker = nullptr;
            if (firstLine && !marker.Text.empty()) {
                int gap = m_fonts[static_cast<std::size_t>(marker.Font)].Advances[' '];
                int afterMarker = marker.X + marker.Width + gap;
                // In a hanging paragraph the text starts at the left margin unless the marker
                // reaches further. With a left of 20 and an indent of -20, a marker of 6 and a gap
                // of 4 end at 10, so the text starts at 20; a marker of 25 moves it to 29.
                x0 = first < 0 ? std::max(left, afterMarker) : afterMarker;
                lineMarker = &marker;
            }
            bool forced = false;
            int end = start < n ? LineEnd(start, x0, right, forced) : n;
            TqvRichLine line;
            line.Start = blockStart + start;
            // The last line of a paragraph also takes the paragraph mark, so that each line starts
            // where the one before it ended and no position is lost between parts.
            line.End = end >= n && !forced ? blockEnd : blockStart + end;
            line.FirstInBlock = firstLine;
            line.LastInBlock = end >= n && !forced;
            line.SpaceBefore = firstLine ? before : 0;
            line.SpaceAfter = line.LastInBlock ? after : 0;
            line.Top = y;
            BuildRuns(line, start, end, x0, right, alignment, forced, lineMarker, markFont);
            y += line.Height;
            // The space after the paragraph goes into y but not into the height of the line, which
            // lets Fit accept a line whose trailing space no longer fits.
            if (line.LastInBlock) {
                y += after;
            }
            m_lines.push_back(std::move(line));
            afterBreak = forced && end >= n;
            start = end;
            firstLine = false;
        }
    }

    // Goes over the characters from start to end once, collecting neighbours with the same font
    // into runs and noting the highest ascent and descent, then applies the alignment to the
    // finished runs.
    void BuildRuns(TqvRichLine& line, int start, int end, int x0, int right,
                   Qt::Alignment alignment, bool forced, const TqvRichRun* marker, int markFont) {
        int ascent = 0;
        int descent = 0;
        auto measure = [&](int font) {
            const TqvRichFont& f = m_fonts[static_cast<std::size_t>(font)];
            ascent = std::max(ascent, f.Ascent);
            descent = std::max(descent, f.Descent);
        };
        if (marker != nullptr) {
            line.Runs.push_back(*marker);
            measure(marker->Font);
        }
        // The runs from here on are text; the alignment leaves the marker before them where it is.
        std::size_t firstTextRun = line.Runs.size();
        int x = x0;
        int inkRight = x0;
        int lastInk = start;
        bool newRun = true;
        for (int i = start; i < end; ++i) {
            auto index = static_cast<std::size_t>(i);
            int font = m_text.Fonts[index];
            // Tabs and line breaks are measured too, so their font counts for the height of the
            // line.
            measure(font);
            TCharKind kind = m_text.Kinds[index];
            if (kind == ckLineBreak) {
                continue;
            }
            if (kind == ckTab) {
                x = NextTab(x);
                // A run is drawn as one string from its X, so text after a tab needs a new run
                // even in the same font.
                newRun = true;
                continue;
            }
            if (newRun || line.Runs.back().Font != font) {
                TqvRichRun run;
                run.X = x;
                run.Font = font;
                line.Runs.push_back(std::move(run));
                newRun = false;
            }
            TqvRichRun& run = line.Runs.back();
            unsigned char c = static_cast<unsigned char>(m_text.Bytes[index]);
            int w = Advance(i);
            run.Text += static_cast<char>(c);
            run.Width += w;
            x += w;
            // Blanks at the end of a line move x but not inkRight, so centred and right-aligned
            // text is placed by its visible part.
            if (!IsBlank(c)) {
                inkRight = x;
                lastInk = i + 1;
            }
        }
        // Nothing was measured, as in an empty paragraph, so the font of the paragraph mark gives
        // the height.
        if (ascent == 0 && descent == 0) {
            measure(markFont);
        }
        line.Ascent = ascent;
        line.Height = ascent + descent;

        int shift = 0;
        if (alignment & Qt::AlignJustify) {
            // The last line of a paragraph and a line ended by a break keep their natural width.
            if (!line.LastInBlock && !forced) {
                Justify(line, firstTextRun, start, lastInk, right - inkRight);
            }
        } else if (alignment & Qt::AlignHCenter) {
            // If the ink ends at 150 and the right edge is 200, centring moves the runs by 25 and
            // right alignment by 50. A line that is too wide is not moved to the left.
            shift = std::max(0, (right - inkRight) / 2);
        } else if (alignment & Qt::AlignRight) {
            shift = std::max(0, right - inkRight);
        }
        for (std::size_t r = firstTextRun; r < line.Runs.size(); ++r) {
            line.Runs[r].X += shift;
        }
    }

    // Spreads `extra` pixels over the blanks before the line's last ink, one more to each
    // of the first ones for the remainder, and moves the runs after them.
    void Justify(TqvRichLine& line, std::size_t firstRun, int start, int lastInk, int extra) {
        int blanks = 0;
        for (int i = start; i < lastInk; ++i) {
            // The kind is checked because tabs and line breaks are stored as blanks but cannot be
            // stretched.
            if (m_text.Kinds[static_cast<std::size_t>(i)] == ckText &&
                IsBlank(static_cast<unsigned char>(m_text.Bytes[static_cast<std::size_t>(i)]))) {
                ++blanks;
            }
        }
        if (extra <= 0 || blanks == 0) {
            return;
        }
        // 10 extra pixels over 4 blanks are 2 each with 2 left over, so the blanks grow by 3, 3, 2
        // and 2.
        int each = extra / blanks;
        int remainder = extra % blanks;
        int counted = 0;
        int moved = 0;
        for (std::size_t r = firstRun; r < line.Runs.size(); ++r) {
            TqvRichRun& run = line.Runs[r];
            // Moved by what the runs before it have gained, so the line stays connected.
            run.X += moved;
            int runBlanks = 0;
            int runExtra = 0;
            for (char c : run.Text) {
                // The count stops at the last blank before the ink, so trailing blanks get nothing
                // and the ink ends at the right edge.
                if (counted < blanks && IsBlank(static_cast<unsigned char>(c))) {
                    runExtra += each + (counted < remainder ? 1 : 0);
                    ++runBlanks;
                    ++counted;
                }
            }
            run.Blanks = runBlanks;
            run.Extra = runExtra;
            run.Width += runExtra;
            moved += runExtra;
        }
    }

    const QTextDocument& m_document;
    int m_width;
    std::vector<TqvRichLine>& m_lines;
    std::vector<TqvRichFont>& m_fonts;
    std::vector<TFontKey> m_keys;
    std::vector<int> m_fontOfFormat;
    TParagraphText m_text;
    std::vector<int> m_tabs;
};

} // namespace

// The text is copied into the runs, so later edits of the document show only in a newly built
// layout.
TqvRichLayout::TqvRichLayout(const QTextDocument& document, int width)
    : m_width(width), m_textLength(document.characterCount() - 1) {
    TLayoutBuilder(document, width, m_lines, m_fonts).Run();
}

int TqvRichLayout::LineIndexAt(int position) const {
    // A position at the end of the text answers with the number of lines, which the callers take
    // as nothing left.
    if (position >= m_textLength) {
        return static_cast<int>(m_lines.size());
    }
    auto after = std::upper_bound(m_lines.begin(), m_lines.end(), position,
                                  [](int p, const TqvRichLine& line) { return p < line.Start; });
    return std::max(0, static_cast<int>(after - m_lines.begin()) - 1);
}

int TqvRichLayout::PartTop(int line) const {
    const TqvRichLine& first = m_lines[static_cast<std::size_t>(line)];
    // The space before a paragraph belongs to a part that begins with it. For the later lines of a
    // paragraph it is 0.
    return first.Top - first.SpaceBefore;
}

int TqvRichLayout::HeightFrom(int from) const {
    int index = LineIndexAt(from);
    if (index >= static_cast<int>(m_lines.size())) {
        return 0;
    }
    const TqvRichLine& last = m_lines.back();
    // Tops are counted from the start of the document, so the height of any rest is a difference
    // and needs no summing.
    return last.Top + last.Height + last.SpaceAfter - PartTop(index);
}

TqvRichFit TqvRichLayout::Fit(int from, int height, bool atLeastOne) const {
    TqvRichFit fit;
    int count = static_cast<int>(m_lines.size());
    fit.FirstLine = LineIndexAt(from);
    if (fit.FirstLine >= count) {
        fit.CharTo = m_textLength;
        return fit;
    }
    int top = PartTop(fit.FirstLine);
    int k = fit.FirstLine;
    for (; k < count; ++k) {
        const TqvRichLine& line = m_lines[static_cast<std::size_t>(k)];
        int bottom = line.Top + line.Height - top;
        // For lines of 16 and a height of 40 the bottoms are 16, 32 and 48: two lines fit, Used is
        // 32 and CharTo is the start of the third. With atLeastOne the first line is taken
        // whatever its height.
        if (bottom > height && !(atLeastOne && k == fit.FirstLine)) {
            break;
        }
        fit.Used = bottom;
    }
    fit.LineCount = k - fit.FirstLine;
    if (k == count) {
        fit.CharTo = m_textLength;
        // When the text ends here, its trailing space counts as used as far as there is room:
        // lines ending at 32 with 12 after them use 40 of a height of 40.
        fit.Used = std::max(fit.Used, std::min(height, HeightFrom(from)));
    } else {
        fit.CharTo = m_lines[static_cast<std::size_t>(k)].Start;
    }
    return fit;
}

void TqvRichLayout::Draw(TCanvas& canvas, const TqvRichFit& fit, TPoint origin, double scaleX,
                         double scaleY, const TRect& clip) const {
    if (fit.LineCount == 0) {
        return;
    }
    // Line tops are relative to the whole text; subtracting this puts the first line of the part
    // at the origin.
    int top = PartTop(fit.FirstLine);
    TFont& font = canvas.Font();
    for (int k = fit.FirstLine; k < fit.FirstLine + fit.LineCount; ++k) {
        const TqvRichLine& line = m_lines[static_cast<std::size_t>(k)];
        for (const TqvRichRun& run : line.Runs) {
            if (run.Text.empty()) {
                continue;
            }
            const TqvRichFont& f = m_fonts[static_cast<std::size_t>(run.Font)];
            // Each position is scaled from the origin and not added up from scaled widths, so
            // rounding errors do not accumulate along the line.
            int x = origin.X + Scaled(run.X, scaleX);
            if (f.Background != clNone) {
                canvas.Brush().SetStyle(bsSolid);
                canvas.Brush().SetColor(f.Background);
                // Both edges are scaled as positions, so the backgrounds of adjoining runs meet
                // without a gap or an overlap.
                canvas.FillRect(Rect(x, origin.Y + Scaled(line.Top - top, scaleY),
                                     origin.X + Scaled(run.X + run.Width, scaleX),
                                     origin.Y + Scaled(line.Top + line.Height - top, scaleY)));
            }
            font.SetName(f.Name);
            // The scaled size is cut, not rounded: 13 at 1.5 gives 19. It never falls to 0, which
            // would select a default height.
            font.SetHeight(-(scaleY == 1.0 ? f.Em : std::max(1, static_cast<int>(f.Em * scaleY))));
            font.SetStyle(f.Style);
            font.SetColor(f.Color);
            // Keeps the text from painting a background of its own over the one just filled.
            canvas.SetBkMode(bkTransparent);
            if (run.Extra > 0) {
                // Hands over the pixels Justify gave to this run, at the scale, with the number of
                // blanks that share them.
                canvas.SetTextJustification(Scaled(run.Extra, scaleX), run.Blanks);
            }
            // Puts all runs on one baseline: in a line with an ascent of 20, a font with an ascent
            // of 12 starts 8 lower.
            int y = origin.Y + Scaled(line.Top + line.Ascent - f.Ascent - top, scaleY);
            canvas.TextRect(clip, x, y, run.Text);
            if (run.Extra > 0) {
                // The justification stays set on the canvas, so it is taken back before the next
                // run, which may have none.
                canvas.SetTextJustification(0, 0);
            }
        }
    }
}
