// The view base: record, geometry scaling, background and frame, placement by
// BandAlign, printing into a prepared page, properties and methods.
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/core/AnsiText.h"
#include "platform/core/ClassName.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

int RoundInt(double value) {
    return static_cast<int>(Round(value));
}

void WriteByte(TStream& stream, std::uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

// Bit fields such as Flags need the unsigned value: a word with its top bit set would otherwise be
// read as negative.
std::uint16_t ReadWord(TStream& stream) {
    return static_cast<std::uint16_t>(ReadStreamWord(stream));
}

void WriteWord(TStream& stream, std::uint16_t value) {
    WriteStreamWord(stream, static_cast<std::int16_t>(value));
}

// Puts a text back however the scope ends.
class TKeepText {
public:
    // Keeps a reference as well as a copy, so the text must outlive this object. Print uses it to
    // write the tag expanded and have the bracketed original back for the next record.
    explicit TKeepText(std::string& text) : m_text(text), m_kept(text) {}
    TKeepText(const TKeepText&) = delete;
    TKeepText& operator=(const TKeepText&) = delete;
    ~TKeepText() { m_text = std::move(m_kept); }

private:
    std::string& m_text;
    std::string m_kept;
};

bool BelongsTo(const TqvBand* band, const TqvView* view) {
    return band != nullptr &&
           std::find(band->Objects.begin(), band->Objects.end(), view) != band->Objects.end();
}

} // namespace

// Whole widths up to 10 are stored as they are and others in thousandths: 2 gives 2, 1.5 gives
// 1500 and 12 gives 12000. DecodeFrameWidth tells the two apart by the same limit of 10.
std::int32_t EncodeFrameWidth(float width) {
    double w = width;
    if (w == std::floor(w) && w <= 10) {
        return RoundInt(w);
    }
    std::int32_t thousandths = RoundInt(w * 1000);
    // A tiny fraction would land in the range meant for whole widths: 0.005 makes 5 thousandths,
    // which would be read back as a width of 5. It is stored as 0 instead.
    return w != std::floor(w) && thousandths <= 10 ? 0 : thousandths;
}

// Values up to 10 are whole widths and larger ones are thousandths, so 2 gives 2 and 1500 gives
// 1.5.
float DecodeFrameWidth(std::int32_t stored) {
    double value = stored <= 10 ? static_cast<double>(stored) * 1000 : stored;
    return static_cast<float>(value / 1000);
}

TqvView::~TqvView() = default;

void TqvView::DrawBackground() {
    if (Engine.FirstPass || Canvas == nullptr) {
        return;
    }
    Canvas->Brush().SetStyle(bsSolid);
    Canvas->Brush().SetColor(FillColor == clNone ? clWhite : FillColor);
    Canvas->SetBkMode(bkOpaque);
    // In the designer a view without a fill color is painted white. At run time it is left
    // unpainted, so what lies beneath shows through.
    if (!Engine.RunTime) {
        Canvas->FillRect(DrawRect);
    } else if (FillColor != clNone) {
        Canvas->FillRect(Rect(Left, Top, ScaledRight(), ScaledBottom()));
    }
}

void TqvView::DrawFrame() {
    if (Engine.FirstPass || Canvas == nullptr ||
        (Engine.RunTime &&
         (FrameTyp & (kFrameRight | kFrameBottom | kFrameLeft | kFrameTop)) == 0)) {
        return;
    }
    Canvas->Brush().SetStyle(bsSolid);
    TPen& pen = Canvas->Pen();
    pen.SetStyle(psSolid);
    pen.SetColor(FrameColor);
    pen.SetWidth(RoundInt(FrameWidth));
    // The double style is no pen style. The pen stays solid for it, and DrawFrameLine draws the
    // two lines itself.
    if (FrameStyle != kFrameStyleDouble && FrameStyle <= psDashDotDot) {
        pen.SetStyle(static_cast<TPenStyle>(FrameStyle));
    }
    int r = ScaledRight();
    int s = ScaledBottom();
    if ((FrameTyp & kFrameRight) != 0) {
        DrawFrameLine(r, Top, r, s);
    }
    if ((FrameTyp & kFrameLeft) != 0) {
        DrawFrameLine(Left, Top, Left, s);
    }
    if ((FrameTyp & kFrameBottom) != 0) {
        DrawFrameLine(Left, s, r, s);
    }
    if ((FrameTyp & kFrameTop) != 0) {
        DrawFrameLine(Left, Top, r, Top);
    }
}

void TqvView::DrawFrameLine(int x1, int y1, int x2, int y2) {
    TPen& pen = Canvas->Pen();
    // Offsets are applied across the line: sideways for a vertical one, up and down for others.
    bool vertical = x1 == x2 && y1 != y2;
    auto line = [&](int offset) {
        int dx = vertical ? offset : 0;
        int dy = vertical ? 0 : offset;
        Canvas->MoveTo(x1 + dx, y1 + dy);
        Canvas->LineTo(x2 + dx, y2 + dy);
    };
    if (pen.Style() != psSolid) {
        // A patterned pen is one pixel wide: a wide dashed frame is drawn as several
        // lines side by side.
        int width = std::max(pen.Width(), 1);
        Canvas->Brush().SetColor(FillColor);
        pen.SetWidth(1);
        // The lines are spread around the edge: a width of 3 gives the offsets -1, 0 and 1, a
        // width of 4 gives -2 to 1.
        for (int i = 0; i < width; ++i) {
            line(i - width / 2);
        }
        // The sides of a frame share one pen. Left at 1, the width would make the next side a
        // single thin line.
        pen.SetWidth(width);
    } else if (FrameStyle == kFrameStyleDouble) {
        int d = RoundInt(FrameWidth);
        // The two lines lie one frame width to either side of the edge, and the space between is
        // painted in the fill color if there is one. A width of 2 gives lines at -2 and 2.
        line(-d);
        if (FillColor != clNone) {
            pen.SetColor(FillColor);
            line(0);
        }
        pen.SetColor(FrameColor);
        line(d);
    } else {
        line(0);
    }
}

void TqvView::LoadFromBlob(TField* /*field*/) {}

void TqvView::OnHook(TqvView* /*view*/) {}

void TqvView::AfterTemplateLoad() {}

// The far edge is rounded once from the unscaled sum, so views that touch in the template still
// touch when scaled. With left 1, width 1 and factor 1.5 the edge is 3, where the next view
// begins. Adding the rounded parts would give 2 + 2 = 4. SavedCoords must have been filled by
// ScaleCoords.
int TqvView::ScaledRight() const {
    return RoundInt((SavedCoords.Left + SavedCoords.Width) * ScaleFactorX + DrawOffsetX);
}

int TqvView::ScaledBottom() const {
    return RoundInt((SavedCoords.Top + SavedCoords.Height) * ScaleFactorY + DrawOffsetY);
}

// Replaces the coordinates by device values after saving the originals, for RestoreCoords to put
// back. The two calls must be paired: a second call in between would save scaled values as the
// originals.
void TqvView::ScaleCoords() {
    SavedCoords = {Left, Top, Width, Height, GapX, GapY, FrameWidth};
    if (!Engine.RunTime) {
        ScaleFactorX = 1.0;
        ScaleFactorY = 1.0;
        DrawOffsetX = 0;
        DrawOffsetY = 0;
    }
    Left = RoundInt(Left * ScaleFactorX) + DrawOffsetX;
    Top = RoundInt(Top * ScaleFactorY) + DrawOffsetY;
    Width = RoundInt(Width * ScaleFactorX);
    Height = RoundInt(Height * ScaleFactorY);
    double w = SavedCoords.FrameWidth;
    int a = RoundInt(w * ScaleFactorX / 2);
    int b = RoundInt(w * ScaleFactorY / 2);
    // The inner rectangle leaves out the half of the frame line that falls inside the view. An
    // unscaled frame of width 3 takes 2 from the right and bottom and (3 - 1) / 2 = 1 from the
    // left and top.
    int e = RoundInt((w * ScaleFactorX - 1) / 2);
    int f = RoundInt((w * ScaleFactorY - 1) / 2);
    FrameWidth = static_cast<float>(w * ScaleFactorX);
    GapX = RoundInt(GapX * ScaleFactorX) + a;
    GapY = RoundInt(GapY * ScaleFactorY) + b / 2;
    int r = ScaledRight();
    int s = ScaledBottom();
    int l = Left;
    int t = Top;
    if ((FrameTyp & kFrameRight) != 0) {
        r -= a;
    }
    if ((FrameTyp & kFrameBottom) != 0) {
        s -= b;
    }
    if ((FrameTyp & kFrameLeft) != 0) {
        l += e;
    }
    if ((FrameTyp & kFrameTop) != 0) {
        t += f;
    }
    // FillRect does not paint the right and bottom edges of a rectangle, hence the added 1.
    DrawRect = Rect(l, t, r + 1, s + 1);
}

void TqvView::RestoreCoords() {
    Left = SavedCoords.Left;
    Top = SavedCoords.Top;
    Width = SavedCoords.Width;
    Height = SavedCoords.Height;
    GapX = SavedCoords.GapX;
    GapY = SavedCoords.GapY;
    FrameWidth = SavedCoords.FrameWidth;
}

void TqvView::Draw(TCanvas* canvas) {
    Canvas = canvas;
}

// Moves the view sideways at run time according to BandAlign, using the page margins or the
// nearest aligned neighbour at the same height. It also sets the canvas and the current view, even
// when no alignment is done.
void TqvView::ApplyBandAlign(TCanvas* canvas) {
    Canvas = canvas;
    Engine.CurView = this;
    TqvPage* page = Engine.CurPage;
    if (page == nullptr || !Engine.RunTime || BandAlign == baNone) {
        return;
    }
    TqvBand* band = Engine.CurBand;
    const TqvBand* noneBand = page->Bands[btNone].get();
    auto sameTop = [&](const TqvView& n) {
        // Once printing has placed it, this view's Top counts from the page, while objects of a
        // band keep a Top relative to that band. With the band at 300, a view at 340 matches a
        // neighbour at 40. Objects of the btNone band are compared without the shift.
        int top = Top;
        if (band != nullptr && !BelongsTo(noneBand, &n)) {
            top -= band->Y;
        }
        return n.Top == top || (band != nullptr && (band->Flags & 1) != 0 && n.Top == Top);
    };
    const TqvView* leftNeighbour = nullptr;
    const TqvView* rightNeighbour = nullptr;
    for (const std::unique_ptr<TqvView>& object : page->Objects) {
        const TqvView& n = *object;
        if (&n == this || n.ObjectType == kObjectBand || !sameTop(n)) {
            continue;
        }
        // The nearest neighbour wins: the left-aligned object with the greatest Left below this
        // one's, or the right-aligned object with the smallest Left above it.
        if (n.BandAlign == baLeft && n.Left < Left &&
            (leftNeighbour == nullptr || n.Left > leftNeighbour->Left)) {
            leftNeighbour = &n;
        } else if (n.BandAlign == baRight && n.Left > Left &&
                   (rightNeighbour == nullptr || n.Left < rightNeighbour->Left)) {
            rightNeighbour = &n;
        }
    }
    int l = page->LeftMargin();
    int r = page->RightBound();
    switch (BandAlign) {
    case baLeft:
        // Past the right bound the object keeps its width (it would otherwise become
        // negative).
        Left = leftNeighbour != nullptr ? leftNeighbour->Left + leftNeighbour->Width : l;
        break;
    case baRight:
        // One unit is left free between neighbours: with the neighbour at 500 and a width of 100
        // the view starts at 399.
        Left = rightNeighbour != nullptr ? rightNeighbour->Left - Width - 1 : r - Width;
        break;
    case baCenter:
        // With bounds of 20 and 780 and a width of 100, Left becomes 20 + 660 / 2 = 350.
        Left = l + (r - l - Width) / 2;
        break;
    case baWidth:
        // Inside a band the width is not changed here. Print sets it for the cross bands, from the
        // band's own width.
        if (band == nullptr) {
            Left = l;
            Width = r - l - 1;
        }
        break;
    case baRest:
        Left = leftNeighbour != nullptr ? leftNeighbour->Left + leftNeighbour->Width : l;
        // Fills the space between the neighbours: from a left one ending at 200 to a right one
        // starting at 600 the width is 400.
        Width = (rightNeighbour != nullptr ? rightNeighbour->Left : r) - Left;
        break;
    // Top and bottom alignment depend on the band's position and computed height and are handled
    // in Print.
    default:
        break;
    }
}

void TqvView::BeforePrint() {
    if (Engine.CurReport != nullptr) {
        Engine.CurReport->BeforePrint(*this);
    }
}

void TqvView::RunScript() {
    if (Script.Count() > 0) {
        EngineInterpreter().DoScript(Script);
    }
}

// The report's event and the view's script run before Visible is tested, so either of them can
// keep this view from being written for the current record.
void TqvView::Print(TStream& stream) {
    ApplyBandAlign(Canvas);
    ExpandedMemo.Assign(Memo);
    BeforePrint();
    RunScript();
    if (Visible == 0) {
        return;
    }
    TKeepText keptTag(Tag);
    if (Tag.find('[') != std::string::npos) {
        ExpandTag(Tag);
    }
    if (TqvBand* band = Engine.CurBand) {
        if (BandAlign == baBottom) {
            // Puts the view's lower edge on that of the band: a band at 300 with height 80 and a
            // view of height 20 give a Top of 360.
            Top = band->Y + band->ComputedHeight - Height;
        } else if (BandAlign == baTop) {
            Top = band->Y;
        } else if (BandAlign == baWidth &&
                   (band->Type == btCrossHeader || band->Type == btCrossData ||
                    band->Type == btCrossFooter)) {
            Width = band->Width;
        }
    }
    WriteEntry(stream);
}

void TqvView::WriteEntry(TStream& stream) {
    // An entry of a prepared page has no page index and no end offset, unlike an object in a
    // template, so its reader must consume exactly what SaveToStream writes.
    WriteByte(stream, ObjectType);
    if (ObjectType == kObjectAddIn) {
        WriteStreamString(stream, ClassName());
    }
    SaveToStream(stream);
}

void TqvView::ExportData() {
    if (Engine.CurReport != nullptr && Engine.CurReport->CurrentFilter != nullptr) {
        Engine.CurReport->CurrentFilter->OnData(Left, Top, this);
    }
}

// Reads the fields in the order SaveToStream writes them and leaves out those that the stream's
// version or the prepared form lacks. InPrepared must be set to match the stream before the call.
void TqvView::LoadFromStream(TStream& stream) {
    int version = Engine.StreamVersion;
    // Templates hold names from version 23 on, prepared pages from version 24 on. For older
    // records a free name is made up, so the object can still be found by name.
    if (version > 23 || (version == 23 && !InPrepared)) {
        ReadString(stream, Name);
    } else {
        CreateUniqueName();
    }
    if (version > 23) {
        RecordVersion = ReadStreamByte(stream);
        ClassVersion = ReadStreamByte(stream);
    }
    Left = ReadStreamCoordinate(stream, "left", Name);
    Top = ReadStreamCoordinate(stream, "top", Name);
    Width = ReadStreamCoordinate(stream, "width", Name);
    Height = ReadStreamCoordinate(stream, "height", Name);
    Flags = ReadWord(stream);
    FrameTyp = ReadWord(stream);
    // The upper limit goes through the same encoding as the stored value, so both are compared in
    // the same unit.
    FrameWidth = DecodeFrameWidth(ReadStreamIntWithin(
        stream, 0, EncodeFrameWidth(kMaxStreamFrameWidth), "frame width", Name));
    FrameColor = ReadStreamInt(stream);
    FrameStyle = ReadWord(stream);
    FillColor = ReadStreamInt(stream);
    // Prepared records hold no format, script or visibility, since their memo lines are stored
    // already expanded.
    if (!InPrepared) {
        FormatWord = ReadStreamInt(stream);
        ReadString(stream, FormatText);
    }
    ReadStrings(stream, Memo);
    if (version >= 23 && !InPrepared) {
        ReadStrings(stream, Script);
        Visible = ReadWord(stream);
    }
    if (version >= 24) {
        Restrictions = ReadWord(stream);
        ReadString(stream, Tag);
        GapX = ReadStreamCoordinate(stream, "gap", Name);
        GapY = ReadStreamCoordinate(stream, "gap", Name);
    }
    // The alignment byte exists from record version 2 on, which is the version SaveToStream
    // writes.
    if (RecordVersion > 1) {
        BandAlign = ReadStreamByte(stream);
    }
}

void TqvView::SaveToStream(TStream& stream) {
    RecordVersion = 2;
    WriteStreamString(stream, Name);
    WriteByte(stream, RecordVersion);
    WriteByte(stream, ClassVersion);
    // What a script set is kept within what a reader accepts.
    WriteStreamInt(stream, StreamCoordinate(Left));
    WriteStreamInt(stream, StreamCoordinate(Top));
    WriteStreamInt(stream, StreamCoordinate(Width));
    WriteStreamInt(stream, StreamCoordinate(Height));
    WriteWord(stream, Flags);
    WriteWord(stream, FrameTyp);
    WriteStreamInt(stream, EncodeFrameWidth(std::clamp(FrameWidth, 0.0F, kMaxStreamFrameWidth)));
    WriteStreamInt(stream, FrameColor);
    WriteWord(stream, FrameStyle);
    WriteStreamInt(stream, FillColor);
    // The two branches must match the InPrepared tests in LoadFromStream. The prepared form stores
    // the expanded lines in the place of the memo and leaves out four fields.
    if (InPrepared) {
        WriteStreamStrings(stream, ExpandedMemo);
    } else {
        WriteStreamInt(stream, FormatWord);
        WriteStreamString(stream, FormatText);
        WriteStreamStrings(stream, Memo);
        WriteStreamStrings(stream, Script);
        WriteWord(stream, Visible);
    }
    WriteWord(stream, Restrictions);
    WriteStreamString(stream, Tag);
    WriteStreamInt(stream, StreamCoordinate(GapX));
    WriteStreamInt(stream, StreamCoordinate(GapY));
    WriteByte(stream, BandAlign);
}

// Names are matched without regard to case, and an unknown name is ignored without an error.
void TqvView::SetPropertyValue(const std::string& propName, const Variant& value) {
    std::string name = AnsiUpperCase(propName);
    if (name == "NAME") {
        Name = VarToStr(value);
    } else if (name == "LEFT") {
        Left = value.AsInteger();
    } else if (name == "TOP") {
        Top = value.AsInteger();
    } else if (name == "WIDTH") {
        Width = value.AsInteger();
    } else if (name == "HEIGHT") {
        Height = value.AsInteger();
    } else if (name == "FLAGS") {
        Flags = static_cast<std::uint16_t>(value.AsInteger());
    } else if (name == "FRAMETYP") {
        FrameTyp = static_cast<std::uint16_t>(value.AsInteger());
    } else if (name == "FRAMEWIDTH") {
        FrameWidth = static_cast<float>(value.AsDouble());
    } else if (name == "FRAMECOLOR") {
        FrameColor = value.AsInteger();
    } else if (name == "FRAMESTYLE") {
        FrameStyle = static_cast<std::uint16_t>(value.AsInteger());
    } else if (name == "FILLCOLOR") {
        FillColor = value.AsInteger();
    } else if (name == "VISIBLE") {
        Visible = value.AsBoolean() ? 1 : 0;
    } else if (name == "MEMO" || name == "DATAFIELD") {
        // A data field has no storage of its own: setting it replaces the whole memo, and reading
        // it returns the first line.
        Memo.SetText(VarToStr(value));
    } else if (name == "GAPX") {
        GapX = value.AsInteger();
    } else if (name == "GAPY") {
        GapY = value.AsInteger();
    } else if (name == "STRETCHED") {
        // Stretched is one bit of Flags. The other bits are kept.
        Flags = static_cast<std::uint16_t>(value.AsBoolean() ? Flags | kFlagStretched
                                                             : Flags & ~kFlagStretched);
    } else if (name == "BANDALIGN") {
        BandAlign = static_cast<std::uint8_t>(value.AsInteger());
    } else if (name == "TAG") {
        Tag = VarToStr(value);
    }
}

void TqvView::GetPropertyValue(const std::string& propName, Variant& value) {
    std::string name = AnsiUpperCase(propName);
    // An unknown name leaves Null, so the caller cannot tell it from a missing value without
    // looking at the property list.
    value = Null();
    if (name == "NAME") {
        value = Variant(Name);
    } else if (name == "LEFT") {
        value = Variant(Left);
    } else if (name == "TOP") {
        value = Variant(Top);
    } else if (name == "WIDTH") {
        value = Variant(Width);
    } else if (name == "HEIGHT") {
        value = Variant(Height);
    } else if (name == "FLAGS") {
        value = Variant(static_cast<int>(Flags));
    } else if (name == "FRAMETYP") {
        value = Variant(static_cast<int>(FrameTyp));
    } else if (name == "FRAMEWIDTH") {
        value = Variant(static_cast<double>(FrameWidth));
    } else if (name == "FRAMECOLOR") {
        value = Variant(FrameColor);
    } else if (name == "FRAMESTYLE") {
        value = Variant(static_cast<int>(FrameStyle));
    } else if (name == "FILLCOLOR") {
        value = Variant(FillColor);
    } else if (name == "VISIBLE") {
        value = Variant(Visible != 0);
    } else if (name == "MEMO") {
        value = Variant(Memo.Text());
    } else if (name == "GAPX") {
        value = Variant(GapX);
    } else if (name == "GAPY") {
        value = Variant(GapY);
    } else if (name == "STRETCHED") {
        value = Variant((Flags & kFlagStretched) != 0);
    } else if (name == "BANDALIGN") {
        value = Variant(static_cast<int>(BandAlign));
    } else if (name == "DATAFIELD") {
        value = Variant(Memo.Count() > 0 ? Memo[0] : std::string());
    } else if (name == "MEMO.COUNT") {
        value = Variant(Memo.Count());
    } else if (name == "TAG") {
        value = Variant(Tag);
    }
}

void TqvView::CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                         const Variant& par3, Variant& result) {
    // The steps do not exclude each other: the base class and the memo's line methods see each
    // call before HIDE and SHOW are tested. Method names must arrive in upper case.
    TqvObject::CallMethod(methodName, par1, par2, par3, result);
    LinesMethod(Memo, methodName, "MEMO", par1, par2, par3, result);
    if (methodName == "HIDE") {
        SetPropertyValue("Visible", Variant(false));
    } else if (methodName == "SHOW") {
        SetPropertyValue("Visible", Variant(true));
    }
}

void TqvView::RegisterProperties() {
    ClearPropList();
    // typeid gives the class of the actual object and matches exactly these two, so a class
    // derived from the band view would count as framed.
    const std::type_info& type = typeid(*this);
    bool framed = type != typeid(TqvBandView) && type != typeid(TqvSubReportView);
    AddProperty("Name", pkText | pkOneObject);
    for (const char* name : {"Left", "Top", "Width", "Height"}) {
        AddProperty(name, pkLength);
    }
    AddProperty("Flags", 0);
    if (framed) {
        AddProperty("FrameTyp", pkInteger);
        AddProperty("FrameWidth", pkLength | pkReal);
        AddProperty("FrameColor", pkColor);
        // The number given to EnumValues equals the count of names in the list, so a new style
        // must change both.
        AddEnumProperty("FrameStyle", "psSolid;psDash;psDot;psDashDot;psDashDotDot;psDouble",
                        EnumValues(6));
        AddProperty("FillColor", pkColor);
        AddProperty("Tag", pkEditor | pkOneObject);
        AddEnumProperty("BandAlign", "baNone;baLeft;baRight;baCenter;baWidth;baBottom;baTop;baRest",
                        EnumValues(8));
    }
    AddProperty("Visible", pkBoolean);
    AddProperty("Memo", pkEditor | pkOneObject);
    AddProperty("Memo.Count", 0);
    AddProperty("Restrictions", pkEditor);
}

// Copies a view by writing the source to memory and reading it back, so the copy takes over what
// SaveToStream writes. The object type and Pending are not part of that record and are copied by
// hand.
void TqvView::Assign(TqvView& source) {
    Name = source.Name;
    ObjectType = source.ObjectType;
    Pending = source.Pending;
    // The clone goes through the current record form; the version of a stream being
    // read around it is put back.
    TKeepValue<std::uint8_t> version(Engine.StreamVersion, 25);
    // Both sides must use the template form, which includes format, script and visibility. The
    // source's flag stays false afterwards.
    source.InPrepared = false;
    TMemoryStream stream;
    source.SaveToStream(stream);
    stream.SetPosition(0);
    InPrepared = false;
    LoadFromStream(stream);
}

void TqvView::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

// Tries BaseName with 1, 2 and so on until the report has no such object: with Memo1 taken, the
// base name Memo gives Memo2. Names are also checked against the dialog form when the view is a
// control. If all 10000 candidates are taken, the name stays empty.
void TqvView::CreateUniqueName() {
    Name.clear();
    bool control = dynamic_cast<TqvControl*>(this) != nullptr;
    for (int i = 1; i <= 10000; ++i) {
        std::string candidate = BaseName + IntToStr(i);
        if (Engine.CurReport != nullptr && Engine.CurReport->FindObject(candidate) != nullptr) {
            continue;
        }
        if (control && ReportEngineStarted() && Globals().DialogForm != nullptr &&
            Globals().DialogForm->FindComponent(candidate) != nullptr) {
            continue;
        }
        SetPropertyValue("Name", Variant(candidate));
        return;
    }
}

// Starts the search at pos and moves pos to the opening bracket found, with finish at the closing
// one. It returns false when there is no bracket left or the bracket is not closed, which leaves
// the rest of the text as it is.
bool TqvView::EvaluateNextTag(std::string_view text, std::size_t& pos, std::size_t& finish,
                              std::string& value) {
    if ((pos = text.find('[', pos)) == std::string_view::npos) {
        return false;
    }
    std::string_view inner = TqvParser::ReadBracketedName(text, pos, finish);
    if (finish == TqvParser::kNoBracket) {
        return false;
    }
    if (Engine.CurReport == nullptr) {
        throw EReportStateError("Expressions are evaluated only in a report");
    }
    value = Engine.CurReport->EvaluateBracketed(std::string(inner));
    return true;
}

void TqvView::ExpandTag(std::string& text) {
    std::size_t pos = 0;
    std::size_t finish = 0;
    std::string value;
    while (EvaluateNextTag(text, pos, finish, value)) {
        text.replace(pos, finish - pos + 1, value);
        // The search goes on behind the inserted value, so brackets inside a value are not
        // expanded again. In "Page [PAGE#] end" the seven characters from position 5 become "3",
        // and the next search starts at 6.
        pos += value.size();
    }
}

std::string TqvView::ClassName() const {
    return ClassNameOf(*this);
}

void TqvStretcheable::CallMethod(const std::string& methodName, const Variant& par1,
                                 const Variant& par2, const Variant& par3, Variant& result) {
    // The base class runs first, and CALCHEIGHT then replaces whatever it left in the result.
    TqvView::CallMethod(methodName, par1, par2, par3, result);
    if (methodName == "CALCHEIGHT") {
        result = Variant(CalcHeight());
    }
}
