// The template page: paper, bounds, finding objects and bands, showing a band, named
// properties, and the report's list of pages.
#include "platform/core/AnsiText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

constexpr int kA4 = 9;
constexpr int kA4Width = 2100;
constexpr int kA4Height = 2970;

} // namespace

TqvPage::TqvPage() {
    TqvPrinter& printer = EnginePrinter();
    // All or nothing: if the size code is negative or either dimension is not positive, the A4
    // values and portrait replace the whole set, so a printer's width never mixes with a default
    // height. Code 0 counts as valid.
    bool hasPaper = printer.PaperSize >= 0 && printer.PaperWidth > 0 && printer.PaperHeight > 0;
    ChangePaper(hasPaper ? printer.PaperSize : kA4, hasPaper ? printer.PaperWidth : kA4Width,
                hasPaper ? printer.PaperHeight : kA4Height,
                hasPaper ? printer.Orientation : kPortrait, kDefaultBin);
}

// The bin comes before the orientation here but after it in ChangePaper. Both are integer types,
// so swapped arguments would still compile.
TqvPage::TqvPage(int size, int width, int height, int bin, std::uint8_t orientation) {
    ChangePaper(size, width, height, orientation, bin);
}

TqvPage::~TqvPage() = default;

// The page stores what the printer holds after ApplyPaper, not what was asked for. PrnInfo goes
// through the same call, and the margin and bound methods below compute from it, so a paper change
// that needs new bounds has to come through here.
void TqvPage::ChangePaper(int size, int width, int height, std::uint8_t orientation, int bin) {
    TqvPrinter& printer = EnginePrinter();
    printer.ApplyPaper(size, width, height, bin, orientation, PrnInfo);
    PaperSize = printer.PaperSize;
    PaperWidth = printer.PaperWidth;
    PaperHeight = printer.PaperHeight;
    Orientation = printer.Orientation;
    // The requested bin is tested, not the one the printer reports: a page asking for the default
    // keeps the marker kPageDefaultBin rather than a concrete bin.
    Bin = IsDefaultBin(bin) ? kPageDefaultBin : printer.Bin;
}

// Case is ignored, and with duplicate names the first in list order wins. The pointer stays owned
// by Objects. InitBands resolves child bands and group masters through this method.
TqvView* TqvPage::FindObject(std::string_view name) const {
    for (const std::unique_ptr<TqvView>& view : Objects) {
        if (AnsiSameText(view->Name, name)) {
            return view.get();
        }
    }
    return nullptr;
}

TqvBand* TqvPage::FindBand(std::string_view name) const {
    for (const std::unique_ptr<TqvBand>& first : Bands) {
        // Each slot of Bands heads a chain of bands of one type, so the search runs by type first
        // and then along Next. A slot emptied by DoneReport is simply passed over.
        for (TqvBand* band = first.get(); band != nullptr; band = band->Next.get()) {
            if (AnsiSameText(band->Name, name)) {
                return band;
            }
        }
    }
    return nullptr;
}

void TqvPage::ShowBand(TqvBand* band) {
    if (band == nullptr) {
        return;
    }
    // In sub-report mode the band is only noted for later. The record holds a plain pointer, so it
    // must not outlive the bands; DoneReport clears the list after releasing them.
    if (Mode == fmSubReport) {
        RecordedOperations.push_back({boPrint, band});
        return;
    }
    band->Print();
}

int TqvPage::LeftMargin() const {
    if (!UseMargins) {
        return 0;
    }
    // A stored margin of 0 means "not set" and falls back to the printer's offset. Without
    // UseMargins the page starts at the sheet's edge, whatever is stored.
    return Margins.Left != 0 ? Margins.Left : PrnInfo.Ofx;
}

int TqvPage::TopMargin() const {
    if (!UseMargins) {
        return 0;
    }
    return Margins.Top != 0 ? Margins.Top : PrnInfo.Ofy;
}

// The result is a position measured from the left edge of the sheet, not the width of a margin.
// With Pgw 800 and a right margin of 40 it is 760; with no margin set, Ofx 10 and Pw 780 give 790.
int TqvPage::RightBound() const {
    if (!UseMargins) {
        return PrnInfo.Pgw;
    }
    return Margins.Right != 0 ? PrnInfo.Pgw - Margins.Right : PrnInfo.Ofx + PrnInfo.Pw;
}

int TqvPage::BottomBound() const {
    int bottom = PrnInfo.Pgh;
    if (UseMargins) {
        bottom = Margins.Bottom != 0 ? PrnInfo.Pgh - Margins.Bottom : PrnInfo.Ofy + PrnInfo.Ph;
    }
    // The slot is null until InitReport has filled it and again after DoneReport, hence the test.
    // Room is kept for the footer only during a run, and only for the first footer of the chain.
    const TqvBand* footer = Bands[btPageFooter].get();
    if (Engine.RunTime && footer != nullptr && footer->Used()) {
        bottom -= footer->Height;
    }
    return bottom;
}

void TqvPage::RunScript(const TStrings& lines) {
    if (lines.Count() == 0) {
        return;
    }
    // The script is compiled anew on each call, into a local list, so the page's own lines stay as
    // source text. An error surfaces as an exception, which InitDialog turns into a calculation
    // error.
    TStringList compiled;
    TStringList errors;
    if (!EngineInterpreter().PrepareScript(lines, compiled, errors)) {
        throw EReportStateError("The script of page " + Name +
                                " does not compile: " + errors.Text());
    }
    // A page script belongs to no view, so whichever view was current before is dropped. It is not
    // restored afterwards.
    Engine.CurView = nullptr;
    EngineInterpreter().DoScript(compiled);
}

void TqvPage::SetPropertyValue(const std::string& propName, const Variant& value) {
    std::string name = AnsiUpperCase(propName);
    if (name == "LEFT") {
        Left = value.AsInteger();
    } else if (name == "TOP") {
        Top = value.AsInteger();
    } else if (name == "WIDTH" || name == "HEIGHT") {
        bool width = name == "WIDTH";
        // The meaning of WIDTH and HEIGHT depends on the page type at this moment: form size for a
        // dialog, paper size for a report page. When both are assigned, TYPE must come first.
        if (PageType == ptDialog) {
            (width ? Width : Height) = value.AsInteger();
        } else {
            // Turns page units, 18 for every 5 mm, into tenths of a millimetre: 756 * 50 / 18 =
            // 2100. Working in doubles keeps the fraction until Round.
            int tenths = static_cast<int>(Round(value.AsDouble() * 10 * 5 / 18));
            (width ? PaperWidth : PaperHeight) = tenths;
        }
    } else if (name == "TYPE") {
        // Any number other than ptDialog makes a report page, so PageType holds one of two values.
        PageType = value.AsInteger() == ptDialog ? ptDialog : ptReport;
    } else if (name == "BORDERSTYLE") {
        BorderStyle = static_cast<std::uint8_t>(value.AsInteger());
    } else if (name == "POSITION") {
        Position = static_cast<std::uint8_t>(value.AsInteger());
    } else if (name == "COLOR") {
        Color = value.AsInteger();
    } else if (name == "CAPTION") {
        Caption = VarToStr(value);
    } else if (name == "NAME") {
        Name = VarToStr(value);
    } else if (name == "SIZE") {
        // Only the code is stored. The paper's width and height keep their values, and the printer
        // is not told until ChangePaper runs.
        PaperSize = value.AsInteger();
    } else if (name == "ORIENTATION") {
        Orientation = static_cast<std::uint8_t>(value.AsInteger());
    } else if (name == "LEFTMARGIN") {
        Margins.Left = value.AsInteger();
    } else if (name == "TOPMARGIN") {
        Margins.Top = value.AsInteger();
    } else if (name == "RIGHTMARGIN") {
        Margins.Right = value.AsInteger();
    } else if (name == "BOTTOMMARGIN") {
        Margins.Bottom = value.AsInteger();
    } else if (name == "PRINTTOPREVPAGE") {
        PrintToPrevPage = value.AsBoolean();
    } else if (name == "COLUMNS") {
        ColCount = value.AsInteger();
    } else if (name == "COLUMNGAP") {
        ColGap = value.AsInteger();
    } else if (name == "VISIBLE") {
        Visible = value.AsBoolean();
    } else if (name == "STRETCHTOPRINTABLE") {
        // The property is the opposite of the field: stretching to the printable area means
        // ignoring the margins.
        UseMargins = !value.AsBoolean();
    } else if (name == "COLUMNWIDTH") {
        ColWidth = value.AsInteger();
    }
}

void TqvPage::GetPropertyValue(const std::string& propName, Variant& value) {
    std::string name = AnsiUpperCase(propName);
    value = Null();
    // The reverse of the conversion in SetPropertyValue: 2100 tenths give 756. Page units are
    // coarser than tenths, so a height of 2970 reads as 1069, and writing 1069 back stores 2969.
    auto paperUnits = [](int tenths) {
        return Variant(static_cast<int>(Round(tenths / 10.0 * 18 / 5)));
    };
    if (name == "LEFT") {
        value = Variant(Left);
    } else if (name == "TOP") {
        value = Variant(Top);
    } else if (name == "WIDTH") {
        value = PageType == ptDialog ? Variant(Width) : paperUnits(PaperWidth);
    } else if (name == "HEIGHT") {
        value = PageType == ptDialog ? Variant(Height) : paperUnits(PaperHeight);
    } else if (name == "TYPE") {
        value = Variant(static_cast<int>(PageType));
    } else if (name == "BORDERSTYLE") {
        value = Variant(static_cast<int>(BorderStyle));
    } else if (name == "POSITION") {
        value = Variant(static_cast<int>(Position));
    } else if (name == "COLOR") {
        value = Variant(Color);
    } else if (name == "CAPTION") {
        value = Variant(Caption);
    } else if (name == "NAME") {
        value = Variant(Name);
    } else if (name == "SIZE") {
        value = Variant(PaperSize);
    } else if (name == "ORIENTATION") {
        value = Variant(static_cast<int>(Orientation));
    } else if (name == "LEFTMARGIN") {
        // During a run the four margin names give the effective positions, with printer offsets
        // filled in; otherwise they give the stored numbers. RightMargin can thus read 760 in a
        // run where the stored margin is 40.
        value = Variant(Engine.RunTime ? LeftMargin() : Margins.Left);
    } else if (name == "TOPMARGIN") {
        value = Variant(Engine.RunTime ? TopMargin() : Margins.Top);
    } else if (name == "RIGHTMARGIN") {
        value = Variant(Engine.RunTime ? RightBound() : Margins.Right);
    } else if (name == "BOTTOMMARGIN") {
        value = Variant(Engine.RunTime ? BottomBound() : Margins.Bottom);
    } else if (name == "PRINTTOPREVPAGE") {
        value = Variant(PrintToPrevPage);
    } else if (name == "COLUMNS") {
        value = Variant(ColCount);
    } else if (name == "COLUMNGAP") {
        value = Variant(ColGap);
    } else if (name == "VISIBLE") {
        value = Variant(Visible);
    } else if (name == "STRETCHTOPRINTABLE") {
        value = Variant(!UseMargins);
    }
}

// The list depends on PageType. EnsurePropList builds only an empty list, so after a type change
// this method has to be called again to show the right names.
void TqvPage::RegisterProperties() {
    ClearPropList();
    AddEnumProperty("Type", "ptReport;ptDialog", EnumValues(2));
    AddProperty("Visible", pkBoolean);
    if (PageType == ptDialog) {
        // Names and values pair up by position: bsDialog is 3 and bsSizeable is 2. Reordering one
        // list alone would change the meaning of stored pages.
        AddEnumProperty("BorderStyle", "bsDialog;bsSizeable", {3, 2});
        AddProperty("Caption", pkText);
        AddProperty("Color", pkColor);
        for (const char* name : {"Left", "Top", "Width", "Height"}) {
            AddProperty(name, pkInteger);
        }
        AddEnumProperty("Position", "poDesigned;poScreenCenter", {0, 4});
        AddProperty("OnActivate", pkEditor);
        return;
    }
    TqvPrinter& printer = EnginePrinter();
    std::string names;
    std::vector<Variant> codes;
    for (int i = 0; i < printer.PaperNames.Count(); ++i) {
        names += (i > 0 ? ";" : "") + printer.PaperNames[i];
        // A paper name without an ID gets code 0, which keeps both lists equally long and every
        // later name matched to its own code.
        codes.emplace_back(i < static_cast<int>(printer.PaperIDs.size())
                               ? printer.PaperIDs[static_cast<std::size_t>(i)]
                               : 0);
    }
    if (codes.empty()) {
        names = "No data";
    }
    AddEnumProperty("Size", names, codes);
    for (const char* name :
         {"Width", "Height", "LeftMargin", "TopMargin", "RightMargin", "BottomMargin"}) {
        AddProperty(name, pkLength);
    }
    AddEnumProperty("Orientation", "poPortrait;poLandscape", EnumValues(2));
    AddProperty("PrintToPrevPage", pkBoolean);
    AddProperty("StretchToPrintable", pkBoolean);
    AddProperty("Columns", pkInteger);
    AddProperty("ColumnWidth", pkLength);
    AddProperty("ColumnGap", pkLength);
    AddProperty("OnBeforePrint", pkEditor);
}

// Negative and too large indexes both raise EListError. The list keeps ownership of the page.
TqvPage* TqvPages::Pages(int index) const {
    if (index < 0 || index >= Count()) {
        throw EListError(index);
    }
    return m_pages[static_cast<std::size_t>(index)].get();
}

// The new page takes its paper from the printer through the default constructor. The reference
// survives later additions, because the vector moves only the owning pointers.
TqvPage& TqvPages::Add() {
    m_pages.push_back(std::make_unique<TqvPage>());
    return *m_pages.back();
}

// Goes through the views of all pages, not just the current one, and draws those with a band
// alignment on the shared work bitmap.
void TqvPages::ResetAlignedViews() {
    TCanvas& canvas = Globals().WorkBitmap->Canvas();
    for (const std::unique_ptr<TqvPage>& page : m_pages) {
        for (const std::unique_ptr<TqvView>& view : page->Objects) {
            if (view->BandAlign != baNone) {
                view->Draw(&canvas);
            }
        }
    }
}
