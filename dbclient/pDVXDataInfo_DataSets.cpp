// Repository records applied to a data set, and the process-wide list of stored procedures.
#include "dbclient/pDVXDataInfo.h"

namespace {

// The record's text goes in when it has one and the data set's differs.
void ApplyText(TSQLsOwner& sqls, TSQLKind kind, TStringList& text) {
    if (text.Count() > 0 && text.Text() != sqls.SQLText(kind).Text()) {
        sqls.SetSQLText(kind, text);
    }
}

} // namespace

void TpDataSetInfoCollect::ApplyDataSetInfo(TDVXDatabase* database, int dataSetId,
                                            const TDataSetInfoTarget& target) {
    TpDataSetInfo* info = GetDataSetInfo(database, dataSetId);
    if (info == nullptr) {
        return;
    }
    // Conditions applied to the record's own select already show it with their WHERE:
    // putting the bare text back would drop them.
    const std::string select = info->SelectSQL().Text();
    const TConditions& conditions = target.selectConditions;
    if (!conditions.Applied() || conditions.PrimarySQL() != select) {
        ApplyText(target.sqls, TSQLKind::Select, info->SelectSQL());
    }
    ApplyText(target.sqls, TSQLKind::Insert, info->InsertSQL());
    ApplyText(target.sqls, TSQLKind::Update, info->UpdateSQL());
    ApplyText(target.sqls, TSQLKind::Delete, info->DeleteSQL());
    ApplyText(target.sqls, TSQLKind::Refresh, info->RefreshSQL());
    TAutoUpdateOptions& options = target.autoUpdateOptions;
    options.SetSelectGenID(!info->KeyField().empty() && !info->NameGenerator().empty());
    options.SetKeyFields(info->KeyField());
    options.SetGeneratorName(info->NameGenerator());
    if (target.setDescription) {
        target.setDescription(info->Description());
    }
}

TpStoredProcCollect::TpStoredProcCollect() {
    m_names.SetSorted(true);
    m_names.SetDuplicates(TDuplicates::dupIgnore);
}

TpStoredProcCollect& StoredProcCollect() {
    static TpStoredProcCollect collect;
    return collect;
}
