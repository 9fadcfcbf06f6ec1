/*
 * Keeps the record count of a walk and resolves the text that names a band's record source. The
 * base source holds no data: it counts in RecNo and raises events, while derived sources add real
 * movement. GetDefaultDataSet works from the current band back to the data set behind its source.
 */
#include "report/QV_DSet.h"

#include <memory>

#include "platform/core/NumberText.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// The data band whose source serves a band type; -1 for types without one.
int DataBandOf(TqvBandType type) {
    // The result also indexes a page's Bands, so the band type values double as positions there.
    switch (type) {
    case btReportTitle:
    case btReportSummary:
    case btPageHeader:
    case btPageFooter:
    case btMasterHeader:
    case btMasterData:
    case btMasterFooter:
    case btGroupHeader:
    case btGroupFooter:
        return btMasterData;
    case btDetailData:
    case btDetailFooter:
        return btDetailData;
    case btSubdetailData:
    case btSubdetailFooter:
        return btSubdetailData;
    case btCrossData:
    case btCrossFooter:
        return btCrossData;
    default:
        return -1;
    }
}

} // namespace

TqvDataset::TqvDataset(TComponent* owner) : TComponent(owner) {}

void TqvDataset::Init() {}

void TqvDataset::Done() {}

void TqvDataset::First() {
    RecNo = 0;
    if (OnFirst) {
        OnFirst(this);
    }
}

void TqvDataset::Next() {
    ++RecNo;
    // With RangeEndCount 3, OnNext is raised as RecNo becomes 1 and 2; at 3 it is skipped and the
    // count test in Eof holds.
    if (RangeEnd == reCount && RecNo >= RangeEndCount) {
        return;
    }
    if (OnNext) {
        OnNext(this);
    }
}

void TqvDataset::Prior() {
    --RecNo;
    if (OnPrior) {
        OnPrior(this);
    }
}

bool TqvDataset::Eof() {
    bool eof = RangeEnd == reCount && RecNo >= RangeEndCount;
    if (OnCheckEOF) {
        OnCheckEOF(this, eof);
    }
    return eof;
}

TqvDataset* FindRecordSource(std::string_view text, std::unique_ptr<TqvDataset>& owned) {
    owned.reset();
    // Component names cannot start with a digit, so one character decides: "25" gives 25 records,
    // while "0" is looked up as a path.
    if (!text.empty() && text[0] >= '1' && text[0] <= '9') {
        auto counted = std::make_unique<TqvUserDataset>();
        counted->RangeEnd = reCount;
        counted->RangeEndCount = StrToInt(text);
        owned = std::move(counted);
        owned->Init();
        return owned.get();
    }
    TComponent* owner = Engine.CurReport != nullptr ? Engine.CurReport->Owner() : nullptr;
    TComponent* component = FindComponentByPath(owner, text);
    if (component == nullptr) {
        return nullptr;
    }
    auto* source = dynamic_cast<TqvDataset*>(component);
    // A component of the wrong class raises an error; only an unknown name gives null.
    if (source == nullptr) {
        throw EInvalidCast();
    }
    // For a data set adapter, Init may open the data set and take its bookmark already here.
    source->Init();
    return source;
}

void GetRecordSource(TqvBand& band, std::string_view text) {
    band.SetRecordSource(nullptr);
    std::unique_ptr<TqvDataset> owned;
    TqvDataset* source = FindRecordSource(text, owned);
    // A counted source lives only as long as its holder, so the band takes it over; a found
    // component stays with its owner.
    if (owned) {
        band.SetOwnedRecordSource(std::move(owned));
    } else {
        band.SetRecordSource(source);
    }
}

TDataSet* GetDefaultDataSet() {
    TqvDataset* source = Engine.CurReport != nullptr ? Engine.CurReport->Dataset() : nullptr;
    TqvPage* page = Engine.CurPage;
    if (Engine.CurBand != nullptr && page != nullptr && page->PageType == ptReport) {
        int dataBand = DataBandOf(Engine.CurBand->Type);
        if (dataBand >= 0) {
            if (const TqvBand* band = page->Bands[static_cast<std::size_t>(dataBand)].get()) {
                // An existing data band replaces the report's source even when its own is null.
                source = band->RecordSource();
            }
        }
    }
    // Counted sources give null here, but an adapter without a data set throws EDSError.
    auto* adapter = dynamic_cast<TqvDBDataSet*>(source);
    return adapter != nullptr ? adapter->GetDataSet() : nullptr;
}
