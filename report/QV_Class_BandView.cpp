// Band views (a band's settings on a template page, its handle for scripts during a
// build) and subreport views.
#include <algorithm>
#include <initializer_list>

#include "platform/core/AnsiText.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Bit is a position in the view's Flags, not a mask: BREAKED with bit 3 stands for the value 8.
struct TBandOption {
    const char* Name;
    int Bit;
};
constexpr TBandOption kBandOptions[] = {
    {"FORMNEWPAGE", 1},          {"PRINTIFSUBSETEMPTY", 2}, {"BREAKED", 3},
    {"ONFIRSTPAGE", 4},          {"ONLASTPAGE", 5},         {"REPEATHEADER", 6},
    {"PRINTCHILDIFINVISIBLE", 7}};

bool OneOf(int type, std::initializer_list<int> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Looks on the page at work, so the answer depends on Engine.CurPage. It is null without such a
// page, or when the name belongs to no band view.
TqvBand* BandOfView(std::string_view name) {
    if (Engine.CurPage == nullptr) {
        return nullptr;
    }
    auto* view = dynamic_cast<TqvBandView*>(Engine.CurPage->FindObject(name));
    return view != nullptr ? view->OwnerBand : nullptr;
}

} // namespace

TqvBandView::TqvBandView() {
    ObjectType = kObjectBand;
    BaseName = "Band";
    // 48 is 16 + 32, bits 4 and 5, so a new band has ONFIRSTPAGE and ONLASTPAGE switched on.
    Flags = 48;
    FormatWord = 0;
}

void TqvBandView::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    // Streams up to version 23 hold nothing of the band after the base part, so the fields keep
    // the values they had.
    if (Engine.StreamVersion <= 23) {
        return;
    }
    ChildBand = ReadStreamString(stream);
    Columns = ReadStreamIntWithin(stream, 0, kMaxStreamColumns, "column count", Name);
    ColumnWidth = ReadStreamCoordinate(stream, "column width", Name);
    ColumnGap = ReadStreamCoordinate(stream, "column gap", Name);
    NewColumnAfter = ReadStreamInt(stream);
    // Master is present only from record version 2 with class version 1: 2 * 10 + 1 is 21 and
    // passes, while 2 * 10 + 0 is 20 and does not. Reading it from an older record would take
    // bytes belonging to the next object.
    if (RecordVersion * 10 + ClassVersion > 20) {
        Master = ReadStreamString(stream);
    }
}

// The fields must be written in the order LoadFromStream reads them. ClassVersion is set before
// the base part is written, since loading relies on it to tell whether Master follows.
void TqvBandView::SaveToStream(TStream& stream) {
    ClassVersion = 1;
    TqvView::SaveToStream(stream);
    WriteStreamString(stream, ChildBand);
    // Scripts can set any column count, but loading accepts only 0 to kMaxStreamColumns, so the
    // count is brought into that range before it is stored.
    WriteStreamInt(stream, std::clamp(Columns, 0, kMaxStreamColumns));
    WriteStreamInt(stream, StreamCoordinate(ColumnWidth));
    WriteStreamInt(stream, StreamCoordinate(ColumnGap));
    WriteStreamInt(stream, NewColumnAfter);
    WriteStreamString(stream, Master);
}

// The base class runs first, so that Left, Top and the others already hold the new value when they
// are copied to the band at the end. Outside a build `band` is null and only the view changes.
void TqvBandView::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvView::SetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    TqvBand* band = Engine.RunTime ? OwnerBand : nullptr;
    if (name == "CHILDBAND") {
        ChildBand = VarToStr(value);
        if (band != nullptr) {
            // A name that finds no band view on the current page sets the child to null, which
            // unlinks it.
            band->Child = BandOfView(ChildBand);
        }
    } else if (name == "MASTER") {
        Master = VarToStr(value);
    } else if (name == "CONDITION") {
        FormatText = VarToStr(value);
        if (band != nullptr) {
            // The band evaluates its condition in postfix form.
            band->GroupCondition = TqvParser::ToPostfix(FormatText);
        }
    } else if (name == "COLUMNS") {
        Columns = value.AsInteger();
    } else if (name == "COLUMNGAP") {
        ColumnGap = value.AsInteger();
    } else if (name == "COLUMNWIDTH") {
        ColumnWidth = value.AsInteger();
    } else if (name == "NEWCOLUMNAFTER") {
        NewColumnAfter = value.AsInteger();
    } else if (name == "DATASOURCE") {
        // The view keeps no copy of this setting, so it has an effect only during a build. The old
        // source is released before the new one is looked up.
        if (band != nullptr) {
            band->ReleaseRecordSource();
            GetRecordSource(*band, VarToStr(value));
        }
    }
    for (const TBandOption& option : kBandOptions) {
        if (name == option.Name) {
            // For BREAKED the mask is 1 << 3, or 8: switching it on turns Flags 48 into 56, and
            // switching it off gives 48 again without touching the other options.
            auto bit = static_cast<std::uint16_t>(1U << option.Bit);
            bool on = value.AsBoolean();
            Flags = static_cast<std::uint16_t>(on ? Flags | bit : Flags & ~bit);
            if (band != nullptr && name == "BREAKED") {
                // The band works with its own Breaked, so changing the flag alone would not reach
                // a band already built.
                band->Breaked = on;
            }
        }
    }
    if (band == nullptr) {
        return;
    }
    if (name == "LEFT") {
        band->X = Left;
    } else if (name == "TOP") {
        band->Y = Top;
    } else if (name == "WIDTH") {
        band->Width = Width;
    } else if (name == "HEIGHT") {
        band->Height = Height;
    } else if (name == "VISIBLE") {
        band->Visible = Visible != 0;
    }
}

// During a build the band's live position, size and visibility replace what the base class found
// in the view, since printing may have moved or stretched the band.
void TqvBandView::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvView::GetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    TqvBand* band = Engine.RunTime ? OwnerBand : nullptr;
    if (band != nullptr) {
        if (name == "LEFT") {
            value = Variant(band->X);
        } else if (name == "TOP") {
            value = Variant(band->Y);
        } else if (name == "WIDTH") {
            value = Variant(band->Width);
        } else if (name == "HEIGHT") {
            value = Variant(band->Height);
        } else if (name == "VISIBLE") {
            value = Variant(band->Visible);
        }
    }
    // A value found by the base class or taken from the band ends the search; the names below are
    // tried only while the value is still Null.
    if (!value.IsNull()) {
        return;
    }
    if (name == "CHILDBAND") {
        value = Variant(ChildBand);
    } else if (name == "MASTER") {
        value = Variant(Master);
    } else if (name == "EOF") {
        // Without a band or a record source there is nothing to walk.
        TqvDataset* source = OwnerBand != nullptr ? OwnerBand->RecordSource() : nullptr;
        value = Variant(source == nullptr || source->Eof());
    } else if (name == "CONDITION") {
        value = Variant(FormatText);
    } else if (name == "COLUMNS") {
        value = Variant(Columns);
    } else if (name == "COLUMNGAP") {
        value = Variant(ColumnGap);
    } else if (name == "NEWCOLUMNAFTER") {
        value = Variant(NewColumnAfter);
    } else if (name == "COLUMNWIDTH") {
        value = Variant(ColumnWidth);
    }
    for (const TBandOption& option : kBandOptions) {
        if (name == option.Name) {
            bool on = (Flags & (1U << option.Bit)) != 0;
            // During a build BREAKED is read from the band, the counterpart of the copy made in
            // SetPropertyValue; the other options come from the flags.
            value = Variant(band != nullptr && name == "BREAKED" ? band->Breaked : on);
        }
    }
}

// Method names are compared as they are given, so callers must pass them in upper case, unlike
// property names. Without a band or a record source the call moves nothing.
void TqvBandView::CallMethod(const std::string& methodName, const Variant& par1,
                             const Variant& par2, const Variant& par3, Variant& result) {
    TqvView::CallMethod(methodName, par1, par2, par3, result);
    TqvDataset* source = OwnerBand != nullptr ? OwnerBand->RecordSource() : nullptr;
    if (source == nullptr) {
        return;
    }
    if (methodName == "NEXT") {
        source->Next();
    } else if (methodName == "PRIOR") {
        source->Prior();
    } else if (methodName == "FIRST") {
        source->First();
    }
}

void TqvBandView::RegisterProperties() {
    TqvView::RegisterProperties();
    // FrameTyp holds the band's type here, and it decides which settings the band offers. It must
    // be set before the properties are registered.
    int t = FrameTyp;
    if (t != btPageFooter) {
        AddEnumProperty("ChildBand", "", {});
        AddProperty("PrintChildIfInvisible", pkBoolean);
    }
    if (OneOf(t, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 21})) {
        AddProperty("Stretched", pkBoolean);
    }
    if (OneOf(t, {0, 1, 5, 6, 8, 9, 11, 12, 16})) {
        AddProperty("FormNewPage", pkBoolean);
    }
    if (OneOf(t, {5, 8})) {
        AddProperty("PrintIfSubsetEmpty", pkBoolean);
    }
    if (OneOf(t, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 21})) {
        AddProperty("Breaked", pkBoolean);
    }
    if (OneOf(t, {2, 3})) {
        AddProperty("OnFirstPage", pkBoolean);
    }
    if (t == btPageFooter) {
        AddProperty("OnLastPage", pkBoolean);
    }
    if (OneOf(t, {4, 7, 10, 16, 18})) {
        AddProperty("RepeatHeader", pkBoolean);
    }
    if (t == btCrossData) {
        AddProperty("DataSource", pkEditor);
    }
    // The same three types as in IsDataBandType: only the master, detail and subdetail data bands
    // can be laid out in columns.
    if (OneOf(t, {5, 8, 11})) {
        AddProperty("Columns", pkInteger);
        AddProperty("ColumnWidth", pkLength);
        AddProperty("ColumnGap", pkLength);
        AddProperty("DataSource", pkEditor);
    }
    if (t == btGroupHeader) {
        AddProperty("Condition", pkText);
        AddEnumProperty("Master", "", {});
    }
    // EOF can be read through GetPropertyValue, while SetPropertyValue has no branch for it.
    AddProperty("EOF", 0);
    // The band's memo is listed under this name, which no get or set handles.
    for (const std::unique_ptr<TqvPropRec>& entry : Properties()) {
        if (entry->Name == "Memo") {
            entry->Name = "OnBeforePrint";
        }
    }
}

TqvSubReportView::TqvSubReportView() {
    ObjectType = kObjectSubReport;
    BaseName = "SubReport";
}

void TqvSubReportView::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    // The index is taken as stored; PrintSubReports checks its range before using it.
    PageIndex = ReadStreamInt(stream);
}

void TqvSubReportView::SaveToStream(TStream& stream) {
    TqvView::SaveToStream(stream);
    WriteStreamInt(stream, PageIndex);
}
