// The preparation of a report page before it is built: field binding and the
// registration of aggregate calls.
#include <array>
#include <vector>

#include "platform/core/AnsiText.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Preparation reaches the report through the engine's state, so CurReport must be set first;
// otherwise it is refused here.
TqvReport& CurrentReport() {
    if (Engine.CurReport == nullptr) {
        throw EReportStateError("Objects are prepared only for a report");
    }
    return *Engine.CurReport;
}

// The name inside the outer brackets of a text that is one bracketed field name (what
// follows the last "]" is left out); '' for any other text.
std::string BoundName(const std::string& text) {
    // A name needs at least three characters, so "[]" counts as no field. "[Total] USD" gives
    // "Total".
    if (text.size() <= 2 || text[0] != '[') {
        return {};
    }
    std::size_t close = text.rfind(']');
    return close == std::string::npos ? std::string() : text.substr(1, close - 1);
}

void BindField(TqvReport& report, TqvView& view) {
    // The old binding is dropped first, so a view that no longer names a field doesn't keep the
    // one from an earlier preparation.
    view.BlobDataSet = nullptr;
    view.BlobFieldName.clear();
    if (dynamic_cast<TqvMemoView*>(&view) != nullptr && (view.Flags & kFlagTextOnly) != 0) {
        return;
    }
    std::string name = BoundName(view.Memo.Text());
    if (name.empty()) {
        return;
    }
    Engine.CurBand = view.OwnerBand;
    TDataSet* dataSet = nullptr;
    std::string fieldName;
    // The dictionary's cache is asked first; only on a miss is the name searched, starting from
    // the default data set if the report uses one.
    if (!report.Dictionary().FindCacheItem(name, dataSet, fieldName)) {
        dataSet = report.UseDefaultDataSetName() ? GetDefaultDataSet() : nullptr;
        FindDataSetAndField(name, dataSet, fieldName);
    }
    if (dataSet != nullptr && !fieldName.empty()) {
        view.BlobDataSet = dataSet;
        view.BlobFieldName = fieldName;
    }
}

// Gathers the aggregate calls of one band from its script, its memos and the scripts of its
// objects, then evaluates them. The caller must have set AggregateBand.
void ScanBand(TqvBand& band) {
    Engine.CurBand = &band;
    Engine.CurView = band.View;
    TStringList calls;
    TAggregateFunctionsSplitter splitter(&calls);
    splitter.SplitScript(band.Script);
    for (TqvView* view : band.Objects) {
        if (dynamic_cast<TqvMemoView*>(view) != nullptr) {
            splitter.SplitMemo(view->Memo);
        }
        splitter.SplitScript(view->Script);
    }
    // The results are dropped: while CollectingAggregates is set, the evaluation serves to
    // register the calls.
    for (int i = 0; i < calls.Count(); ++i) {
        EngineParser().Evaluate(calls[i]);
    }
}

// The first band of the type with its child chain, then the further bands of the type.
void ScanType(TqvPage& page, TqvBandType type) {
    TqvBand* first = page.Bands[type].get();
    if (first == nullptr) {
        return;
    }
    // A chain of children may lead back to a band already visited; remembering them ends the walk
    // there instead of looping for ever.
    std::vector<const TqvBand*> seen;
    for (TqvBand* band = first;
         band != nullptr && std::find(seen.begin(), seen.end(), band) == seen.end();
         band = band->Child) {
        seen.push_back(band);
        ScanBand(*band);
    }
    for (TqvBand* band = first->Next.get(); band != nullptr; band = band->Next.get()) {
        ScanBand(*band);
    }
}

struct TScannedTypes {
    TqvBandType DataType;
    std::vector<TqvBandType> Types;
};

// For a data level, the footers and summary whose calls are scanned on its behalf. A deeper level
// adds its own footer: detail has the list of master data plus btDetailFooter.
const std::array<TScannedTypes, 3>& ScannedTypes() {
    static const std::array<TScannedTypes, 3> table{{
        {btMasterData,
         {btPageFooter, btColumnFooter, btMasterFooter, btGroupFooter, btReportSummary}},
        {btDetailData,
         {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btGroupFooter,
          btReportSummary}},
        {btSubdetailData,
         {btPageFooter, btColumnFooter, btMasterFooter, btDetailFooter, btSubdetailFooter,
          btGroupFooter, btReportSummary}},
    }};
    return table;
}

void RegisterAggregates(TqvPage& page) {
    for (const TScannedTypes& level : ScannedTypes()) {
        TqvBand* first = page.Bands[level.DataType].get();
        for (TqvBand* band = first; band != nullptr; band = band->Next.get()) {
            // A further band without a record source ends the walk along the level; the first band
            // is taken even without one.
            if (band != first && band->RecordSource() == nullptr) {
                break;
            }
            // Must be set before the scan, since the calls found there are evaluated with this
            // band as the current aggregate band.
            Engine.AggregateBand = band;
            for (TqvBandType type : level.Types) {
                ScanType(page, type);
            }
        }
    }
    if (TqvBand* cross = page.Bands[btCrossData].get()) {
        Engine.AggregateBand = cross;
        ScanType(page, btCrossFooter);
    }
}

} // namespace

// Binds the fields of all objects first, then collects the aggregates. An error while collecting
// is reported through the report; one while binding goes to the caller.
void PrepareObjects(TqvPage& page) {
    TqvReport& report = CurrentReport();
    for (const std::unique_ptr<TqvView>& view : page.Objects) {
        BindField(report, *view);
    }
    Engine.CollectingAggregates = true;
    try {
        RegisterAggregates(page);
    } catch (const std::exception& e) {
        // The flag is cleared before the error is raised, because RaiseCalcError may leave by an
        // exception and later evaluations must not run in collecting mode.
        Engine.CollectingAggregates = false;
        report.RaiseCalcError(e);
        return;
    }
    Engine.CollectingAggregates = false;
}
