// TpDVXDataSet: construction, permissions, visible rows and record numbers, the record-count
// statement, parameter and field lookups, the repository's statement texts, user events and
// the forwarding of events to the container.
#include "datasets/pDVXDataSet.h"

#include <algorithm>

#include "datasets/DBParsers.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"
#include "platform/core/ScopeGuard.h"

namespace {

// The record-count statement of a select of `columns` columns. A grouped, DISTINCT or
// UNION select (and one limited by FIRST, SKIP or ROWS) has fewer rows than its FROM part:
// its rows are counted as a whole, as a derived table whose columns get names (the server
// wants every column of a derived table named). Other selects count their FROM part under
// their main WHERE.
std::string RecordCountSQL(const std::string& selectText, int columns) {
    const std::string normalized = NormalizeSQL(selectText, '@') + " ";
    // HAVING is in the list as well because it may stand without GROUP BY: such a select gives at
    // most one row, however many rows its FROM part has.
    for (const char* word :
         {" DISTINCT ", " GROUP BY ", " UNION ", " FIRST ", " SKIP ", " ROWS ", " HAVING "}) {
        if (normalized.find(word) != std::string::npos) {
            std::string names;
            for (int i = 1; i <= columns; ++i) {
                // A select of three columns gives "C1, C2, C3". Made-up names also keep two
                // columns of the same name from clashing in the derived table.
                names += (i > 1 ? ", C" : "C") + std::to_string(i);
            }
            return "Select Count(*) from (\r\n" + selectText + ") DVX_ROWS (" + names + ")";
        }
    }
    return MakeCountSQL(selectText);
}

// The comparison is exact: a difference in letter case or in a line break makes two texts
// different.
bool SameText(const TStrings& a, const TStrings& b) {
    return a.Text() == b.Text();
}

} // namespace

TpDVXDataSet::TpDVXDataSet(TComponent* owner)
    : TDVXDataSet(owner), m_countQuery(std::make_unique<TDVXQuery>()),
      m_lockQuery(std::make_unique<TDVXQuery>()), m_savepointQuery(std::make_unique<TDVXQuery>()) {
    // The framework's slot is taken here, and this class's own OnPostError hides it. A handler
    // assigned to a TpDVXDataSet therefore does not replace this step, which still reports to the
    // container. Delete errors work the same way.
    TDataSet::OnPostError = [this](TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
        HandlePostError(dataSet, error, action);
    };
    TDataSet::OnDeleteError = [this](TDataSet* dataSet, EDatabaseError& error,
                                     TDataAction& action) {
        HandleDeleteError(dataSet, error, action);
    };
    m_countQuery->SetParamCheck(true);
    m_lockQuery->SetParamCheck(true);
    m_savepointQuery->SetParamCheck(false);
    // CachedFindField searches the list with Find, which needs sorted entries. With dupIgnore,
    // adding a name that is there already changes nothing.
    m_fieldCache.SetSorted(true);
    m_fieldCache.SetDuplicates(TDuplicates::dupIgnore);
}

TpDVXDataSet::~TpDVXDataSet() {
    // Closed here, while this class's steps can still run.
    CloseBeforeDestroy();
    // The container is left after the close, since the close steps may still notify it.
    if (m_container != nullptr) {
        m_container->RemoveDataSet(this);
        m_container->RemoveFreeNotification(this);
    }
}

// --- properties ------------------------------------------------------------------------------

void TpDVXDataSet::SetDataSet_ID(int id) {
    if (id == m_dataSetId) {
        return;
    }
    if (Active()) {
        RaiseClientError(28, {" change DataSetID ", FullComponentName(this)});
    }
    m_dataSetId = id;
    // The next prepare then goes through PrepareStatements again, which is where the texts stored
    // under the new id are taken. An id of 0 or less leaves psApplyRepositary as it was.
    Unprepare();
    if (id > 0) {
        SetPrepareOptions(PrepareOptions() + TpPrepareOptions{psApplyRepositary});
    }
}

void TpDVXDataSet::SetContainer(TCustomDataSetsContainer* container) {
    // Setting the same container again ends here, so the data set is not registered with it twice.
    if (container == m_container) {
        return;
    }
    if (m_container != nullptr) {
        m_container->RemoveDataSet(this);
        m_container->RemoveFreeNotification(this);
    }
    m_container = container;
    if (m_container != nullptr) {
        // Without this request a container freed first would leave m_container pointing at a dead
        // object; Notification sets it to null.
        m_container->FreeNotification(this);
        m_container->AddDataSet(this);
    }
}

void TpDVXDataSet::SetPrepareOptions(TpPrepareOptions options) {
    // Worked out before the base call, because that call changes the options it is compared with.
    const bool newlyApplied =
        options.Contains(psApplyRepositary) && !PrepareOptions().Contains(psApplyRepositary);
    TDVXDataSet::SetPrepareOptions(options);
    if (newlyApplied && Active()) {
        ApplyFieldInfo();
    }
}

void TpDVXDataSet::Notification(TComponent* component, TOperation operation) {
    TDVXDataSet::Notification(component, operation);
    if (operation != TOperation::opRemove) {
        return;
    }
    if (component == m_container) {
        m_container = nullptr;
    }
    if (dynamic_cast<TField*>(component) != nullptr && !IsDestroying()) {
        const int index = m_fieldCache.IndexOfObject(component);
        if (index >= 0) {
            m_fieldCache.Delete(index);
        }
    }
}

// --- permissions ------------------------------------------------------------------------------

// OnUpdateRecord may write the rows of an apply itself.
bool TpDVXDataSet::EditAllowed() {
    // Any one source of an UPDATE is enough: the base class's own test, a statement that can be
    // generated, or a handler that writes the rows of an apply. The allowed kinds are a separate
    // condition on top, so a kind taken out there stays forbidden whatever the source. Inserts and
    // deletes follow the same pattern.
    return (TDVXDataSet::EditAllowed() || CanGenerateModifySQL() ||
            (CachedUpdates() && OnUpdateRecord)) &&
           m_allowedUpdateKinds.Contains(ukModify);
}

bool TpDVXDataSet::InsertAllowed() {
    return (TDVXDataSet::InsertAllowed() || CanGenerateModifySQL() ||
            (CachedUpdates() && OnUpdateRecord)) &&
           m_allowedUpdateKinds.Contains(ukInsert);
}

bool TpDVXDataSet::DeleteAllowed() {
    return (TDVXDataSet::DeleteAllowed() || CanGenerateModifySQL() ||
            (CachedUpdates() && OnUpdateRecord)) &&
           m_allowedUpdateKinds.Contains(ukDelete);
}

bool TpDVXDataSet::GetCanModify() {
    return EditAllowed() || InsertAllowed() || DeleteAllowed();
}

void TpDVXDataSet::PrepareModifyStatement(TUpdateKind kind) {
    TDVXQuery& statement = kind == ukModify   ? UpdateQuery()
                           : kind == ukInsert ? InsertQuery()
                                              : DeleteQuery();
    // The update transaction is started even when the test below finds nothing to prepare.
    StartUpdateTransaction();
    if (IsEmptyStrings(statement.SQL()) || statement.Prepared() || IsNoAction(statement.SQL())) {
        return;
    }
    try {
        statement.Prepare();
    } catch (const EDVXError& error) {
        if (!IsNoPermission(error)) {
            throw;
        }
        // With the kind excluded, EditAllowed, InsertAllowed or DeleteAllowed turns false, so the
        // next attempt stops at that test and the server is not asked again. Abort then ends the
        // current attempt without a message; other errors are passed on unchanged.
        m_allowedUpdateKinds.Exclude(kind);
        Abort();
    }
}

// --- statements and parameters -----------------------------------------------------------------

void TpDVXDataSet::ApplyDataSetInfo() {
    TpDataSetInfo* info = DataSetInfoCollect().GetDataSetInfo(Database(), m_dataSetId);
    if (info == nullptr) {
        return;
    }
    TConditions& conditions = SelectQuery().Conditions();
    const bool applied = conditions.Applied();
    // Applied conditions make the current select text differ from the stored one even when the
    // stored one has not changed. The stored text is therefore also compared with PrimarySQL, and
    // the select is replaced when it differs from both.
    if (info->SelectSQL().Count() > 0 && !SameText(info->SelectSQL(), SelectSQL()) &&
        (!applied || conditions.PrimarySQL() != info->SelectSQL().Text())) {
        SetSelectSQL(info->SelectSQL());
    }
    const std::pair<TStringList*, TStringList*> texts[] = {
        {&info->InsertSQL(), &InsertSQL()},
        {&info->UpdateSQL(), &UpdateSQL()},
        {&info->DeleteSQL(), &DeleteSQL()},
        {&info->RefreshSQL(), &RefreshSQL()},
    };
    // A blank stored text leaves the data set's own statement in place, and an equal text is not
    // assigned again.
    for (const auto& [stored, own] : texts) {
        if (stored->Count() > 0 && !SameText(*stored, *own)) {
            own->Assign(*stored);
        }
    }
    // Unlike the statement texts, these values are taken over even when they are blank, so the
    // repository record replaces a key field or generator name set on the data set. The generator
    // is switched on when the record names both.
    m_autoUpdateOptions.SetSelectGenID(!info->KeyField().empty() && !info->NameGenerator().empty());
    m_autoUpdateOptions.SetKeyFields(info->KeyField());
    m_autoUpdateOptions.SetGeneratorName(info->NameGenerator());
    m_description = info->Description();
    // Taking a new select text can leave the conditions unapplied; they are put back if they were
    // in force before.
    if (applied && !conditions.Applied()) {
        conditions.Apply();
    }
}

void TpDVXDataSet::PrepareStatements() {
    ScreenCursorScope cursor(SQLScreenCursor());
    Base().CheckDatabase();
    BindDefaults();
    Base().CheckTransaction();
    if (PrepareOptions().Contains(psApplyRepositary) && m_dataSetId > 0) {
        ApplyDataSetInfo();
    }
    // Tested after the repository step, so a data set without a select of its own may get one from
    // there.
    if (IsEmptyStrings(SelectSQL())) {
        RaiseClientError(37, {"Prepare " + FullComponentName(this)});
    }
    TDVXDataSet::PrepareStatements();
}

TDVXXSQLVAR* TpDVXDataSet::FindSelectParam(std::string_view name) {
    BindDefaults();
    return SelectQuery().FindParam(name);
}

TDVXXSQLVAR& TpDVXDataSet::SelectParamByName(std::string_view name) {
    // The query is used as it stands: FindSelectParam binds the default database and transaction
    // first, this method does not.
    TDVXXSQLVAR* param = SelectQuery().FindParam(name);
    if (param == nullptr) {
        throw Exception(Format("Parameter \"%s\" does not exist in %s",
                               {std::string(name), FullComponentName(this)}));
    }
    return *param;
}

// --- fields -----------------------------------------------------------------------------------

TField* TpDVXDataSet::CachedFindField(const std::string& name) {
    int index = 0;
    if (m_fieldCache.Find(name, index)) {
        return static_cast<TField*>(m_fieldCache.GetObject(index));
    }
    std::string bare = name;
    if (!bare.empty() && bare.front() == '"') {
        // The first and last characters are cut: "Name" with its quotes has 6 characters, and the
        // 4 from position 1 are kept. A lone quote character gives an empty name.
        bare = bare.size() >= 2 ? bare.substr(1, bare.size() - 2) : std::string();
    }
    TField* field = FindField(bare);
    // A miss is not cached, so a field created later under this name is still found.
    if (field != nullptr) {
        m_fieldCache.AddObject(name, field);
        field->FreeNotification(this);
    }
    return field;
}

TField* TpDVXDataSet::FieldOfTable(std::string_view tableName) {
    for (TField* field : Fields()) {
        if (FieldOriginTable(field) == tableName) {
            return field;
        }
    }
    return nullptr;
}

// --- visible rows ------------------------------------------------------------------------------

bool TpDVXDataSet::IsRowVisible(TRecordBuffer buffer) {
    bool visible = TDVXDataSet::IsRowVisible(buffer);
    const int rowNumber = RowNumberOf(buffer);
    // Hidden rows are kept by 1-based number, as RecNo counts, while the cache counts its rows
    // from 0.
    const int number = rowNumber + 1;
    if (!visible) {
        m_hiddenRows.Add(number);
    }
    // No filter has a say here, so the statuses alone decide. A row that counts as visible must
    // also leave the hidden list, where an earlier test may have put it.
    if (ShowAll() || !visible || !IsFiltering()) {
        if (visible) {
            m_hiddenRows.Remove(number);
        }
        return visible;
    }
    // The filter reads the fields of the row being judged.
    const int cursor = Cursor();
    SetCursor(rowNumber);
    const TDataSetState saved = SetTempState(dsFilter);
    {
        // The state and the cursor are put back even when the expression or a handler throws;
        // otherwise the data set would stay in dsFilter on the wrong row.
        TOnExit back([this, saved, cursor] {
            RestoreState(saved);
            SetCursor(cursor);
        });
        // A buffer that belongs to no cached row has a number below 0. It is judged hidden, and
        // none of the filter steps below runs for it.
        visible = rowNumber >= 0;
        if (Filtered()) {
            // Each step runs while the row is still visible, so a row refused by the expression
            // does not reach OnFilterRecord, and one refused there does not reach AcceptRowHook.
            if (visible && FilterParser() != nullptr) {
                visible = FilterParser()->EvaluateAsBoolean();
            }
            if (visible && OnFilterRecord) {
                OnFilterRecord(this, visible);
            }
            if (visible) {
                AcceptRowHook(visible);
            }
            if (visible) {
                IncFilterPassCount();
            }
        }
    }
    if (visible) {
        m_hiddenRows.Remove(number);
    } else {
        m_hiddenRows.Add(number);
    }
    return visible;
}

void TpDVXDataSet::CachedRowsChanged() {
    // The three belong together: the count and the hidden numbers describe the first m_countedRows
    // rows. Clearing one without the others would mix results of old and new rows. The next count
    // starts at row 0.
    m_countedRows = 0;
    m_visibleCount = 0;
    m_hiddenRows.Clear();
}

int TpDVXDataSet::CountVisibleRows() {
    // This does not loop: GetRecordCount calls back here while a filter is on, and here none is.
    if (!Filtered()) {
        return GetRecordCount();
    }
    const int rows = CachedRowCount();
    // Fewer cached rows than were counted means the old results no longer fit, so counting starts
    // over.
    if (m_countedRows > rows) {
        CachedRowsChanged();
    }
    if (m_countedRows == rows) {
        return m_visibleCount;
    }
    // Rows are read into a separate buffer, so the test does not overwrite the active record.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(RecordSize()));
    const int cursor = Cursor();
    {
        TOnExit back([this, cursor] { SetCursor(cursor); });
        // After 100 counted rows and a fetch of 30 more, rows 100 to 129 are tested and the
        // earlier count is kept.
        for (int row = m_countedRows; row < rows; ++row) {
            SetCursor(row);
            LoadRow(row, scratch.data(), false);
            if (IsRowVisible(scratch.data())) {
                ++m_visibleCount;
            }
            // Moved on row by row, so that a filter that throws leaves the count matching the rows
            // tested so far, and a later call goes on from there.
            m_countedRows = row + 1;
        }
    }
    return m_visibleCount;
}

int TpDVXDataSet::GetRecordCount() {
    if (Filtered() && Options().Contains(poVisibleRecno)) {
        return CountVisibleRows();
    }
    // With 20 rows cached and 500 counted by the server the result is 500. Without a server count,
    // which is then 0, it is the number of cached rows.
    return std::max(TDVXDataSet::GetRecordCount(), m_serverRecordCount);
}

int TpDVXDataSet::GetRecNo() {
    const int physical = TDVXDataSet::GetRecNo();
    if (!Filtered() || !Options().Contains(poVisibleRecno) || physical == 0) {
        return physical;
    }
    // Called for its effect on the hidden list, which must cover the cached rows before it is
    // searched.
    CountVisibleRows();
    int hiddenBelow = 0;
    // The position found equals the number of hidden rows below this one. With rows 2 and 5
    // hidden, row 6 gets position 2 and so record number 6 - 2 = 4, after the visible rows 1, 3
    // and 4.
    m_hiddenRows.Find(physical, hiddenBelow);
    return physical - hiddenBelow;
}

void TpDVXDataSet::SetRecNo(int value) {
    if (!Filtered() || !Options().Contains(poVisibleRecno)) {
        TDVXDataSet::SetRecNo(value);
        return;
    }
    // The wanted row may be among those not fetched yet, so the rest is read before the number is
    // translated.
    if (value > CountVisibleRows() && !AllRowsFetched()) {
        FetchAll();
    }
    // Counted again because a fetch may have added rows whose hidden numbers are needed below.
    CountVisibleRows();
    const int count = m_hiddenRows.Count();
    // Below the first hidden row, visible and physical numbers are the same.
    if (count == 0 || value < m_hiddenRows.Items(0)) {
        TDVXDataSet::SetRecNo(value);
        return;
    }
    // Visible rows before each hidden number, gap by gap.
    int visibleBefore = m_hiddenRows.Items(0) - 1;
    for (int i = 0; i + 1 < count; ++i) {
        // With rows 2 and 5 hidden and value 3, visibleBefore is 1 and the gap between them is 2.
        // As 3 <= 1 + 2, the row is 2 + 3 - 1 = 4. Neighbouring hidden rows have a gap of 0 and
        // are passed over.
        const int gap = m_hiddenRows.Items(i + 1) - m_hiddenRows.Items(i) - 1;
        if (value <= visibleBefore + gap) {
            TDVXDataSet::SetRecNo(m_hiddenRows.Items(i) + value - visibleBefore);
            return;
        }
        visibleBefore += gap;
    }
    // The row lies after the last hidden one. In the same example value 4 arrives with
    // visibleBefore at 3 and gives 5 + 4 - 3 = 6.
    TDVXDataSet::SetRecNo(m_hiddenRows.Last() + value - visibleBefore);
}

bool TpDVXDataSet::IsSequenced() {
    if (TDVXDataSet::IsSequenced()) {
        return true;
    }
    if (Filtered() && Options().Contains(poVisibleRecno)) {
        // Rows still on the server may or may not pass the filter, so visible numbers are not
        // final until the last one is fetched.
        return AllRowsFetched();
    }
    return m_serverRecordCount != 0;
}

void TpDVXDataSet::SetFiltered(bool filtered) {
    // Results found under the old setting are dropped before the switch, so that no later count
    // builds on them.
    CachedRowsChanged();
    if (FilterParser() != nullptr) {
        RebuildFilterParser(Filter(), FilterOptions());
    }
    TDVXDataSet::SetFiltered(filtered);
    RepositionAfterVisibilityChange();
}

// --- the record count ---------------------------------------------------------------------------

void TpDVXDataSet::AfterCursorOpened() {
    // Without the option the count is set to 0, so a number from an earlier open does not linger.
    m_serverRecordCount = PrepareOptions().Contains(psAskRecordCount) ? QueryRecordCount() : 0;
}

int TpDVXDataSet::QueryRecordCount() {
    TDVXTransaction* transaction = SelectQuery().Transaction();
    if (transaction == nullptr || !transaction->Active()) {
        return 0;
    }
    m_countQuery->Close();
    if (m_countQuery->Database() != SelectQuery().Database()) {
        m_countQuery->SetDatabase(SelectQuery().Database());
    }
    // The count runs in the select's own transaction, so both work under the same view of the
    // data.
    if (m_countQuery->Transaction() != transaction) {
        m_countQuery->SetTransaction(transaction);
    }
    std::string text;
    if (OnAskRecordCount) {
        OnAskRecordCount(this, text);
    }
    if (text.empty()) {
        // The number of columns is known once the select is prepared, and a derived table needs a
        // name for each.
        if (!SelectQuery().Prepared()) {
            SelectQuery().Prepare();
        }
        text = RecordCountSQL(SelectSQL().Text(), SelectQuery().Current().Count());
    }
    // The list's text ends with a line break that the plain string lacks, hence the added one. An
    // unchanged text is not set again.
    if (m_countQuery->SQL().Text() != text + "\r\n") {
        m_countQuery->SQL().SetText(text);
    }
    if (IsEmptyStrings(m_countQuery->SQL())) {
        return 0;
    }
    TDVXXSQLDA& params = m_countQuery->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TDVXXSQLVAR& param = params.Vars(i);
        // The count needs the same values as the select. A parameter the select does not have,
        // possible in a handler's text, raises the error of SelectParamByName, since this loop
        // stands before the try block.
        param.SetAsVariant(SelectParamByName(param.Name()).AsVariant());
    }
    int count = 0;
    try {
        m_countQuery->ExecQuery();
        count = m_countQuery->Fields(0).AsInteger();
        m_countQuery->Close();
    } catch (const std::exception&) {
        try {
            m_countQuery->Close();
        } catch (const std::exception&) {
            // The count failed already; that is what is reported.
        }
        throw Exception(Format("%s unable to get number of records", {FullComponentName(this)}));
    }
    return count;
}

// --- user events and cached updates -----------------------------------------------------------

void TpDVXDataSet::UserEvent(TObject* sender, const std::string& eventName, std::string& info) {
    const std::string name = AnsiUpperCase(eventName);
    if (name == "CLOSE") {
        Close();
    } else if (name == "OPEN") {
        Open();
    } else if (m_container != nullptr) {
        // The name is passed on in its original letter case. The container gets info by reference
        // first, so OnUserEvent sees what it wrote there.
        m_container->NotifyUserEvent(sender, this, eventName, info);
    }
    if (OnUserEvent) {
        OnUserEvent(sender, this, eventName, info);
    }
}

void TpDVXDataSet::CancelCachedUpdates() {
    if (State() == dsEdit || State() == dsInsert) {
        // Posting moves the open edit into the cached rows, where it is reverted with the others.
        // The test for pending updates comes afterwards because this post may be what makes them
        // pending.
        Post();
    }
    if (!CachedUpdates() || !UpdatesPending()) {
        return;
    }
    DisableControls();
    {
        // Controls come back on even when the revert throws.
        TOnExit enable([this] { EnableControls(); });
        RevertCachedRows();
    }
    RepositionAfterVisibilityChange();
}

// --- error events ---------------------------------------------------------------------------

void TpDVXDataSet::HandlePostError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action) {
    TDVXDataSet::HandlePostError(dataSet, error, action);
    // The action is handed on by reference from step to step, so this class's own handler, called
    // last, has the final word.
    if (m_container != nullptr) {
        m_container->NotifyDataSetError(this, deOnPostError, error, action);
    }
    if (OnPostError) {
        OnPostError(dataSet, error, action);
    }
}

void TpDVXDataSet::HandleDeleteError(TDataSet* dataSet, EDatabaseError& error,
                                     TDataAction& action) {
    if (m_container != nullptr) {
        m_container->NotifyDataSetError(this, deOnDeleteError, error, action);
    }
    if (OnDeleteError) {
        OnDeleteError(dataSet, error, action);
    }
}

// --- event steps ------------------------------------------------------------------------------

void TpDVXDataSet::Notify(TKindDataSetEvent event) {
    if (m_container != nullptr) {
        m_container->NotifyDataSetEvent(this, event);
    }
}

void TpDVXDataSet::DoBeforeOpen() {
    if (EventsSuppressed()) {
        return;
    }
    BindDefaults();
    // Counts and hidden rows of an earlier open do not apply to the rows about to be read.
    CachedRowsChanged();
    Notify(deBeforeOpen);
    TDVXDataSet::DoBeforeOpen();
}

void TpDVXDataSet::DoAfterOpen() {
    TAutoUpdateOptions& options = m_autoUpdateOptions;
    // The statements are rewritten when the select's text has changed; reopening the same select
    // keeps them.
    if (SelectTextChanged() && options.AutoReWriteSqls()) {
        if (options.UpdateOnlyModifiedFields()) {
            // UPDATE and INSERT are written for each row at its post.
            std::string refresh;
            GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), refresh, mkRefresh);
            RefreshSQL().SetText(refresh);
            std::string deletion;
            GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), deletion, mkDelete);
            DeleteSQL().SetText(deletion);
        } else {
            RewriteModifySQLs();
        }
    }
    ApplyFieldInfo();
    SetUpdatesPending(false);
    if (PrepareOptions().Contains(psGetOrderInfo)) {
        ReadOrderInfo();
    }
    // Told after the statements, fields and order information are ready, so the container can use
    // them at once.
    Notify(deAfterOpen);
    TDVXDataSet::DoAfterOpen();
}

void TpDVXDataSet::InternalClose() {
    // Default fields go now.
    m_modifyPlan.reset();
    m_lockPlan = {};
    TDVXDataSet::InternalClose();
}

void TpDVXDataSet::DoBeforeClose() {
    if (EventsSuppressed()) {
        return;
    }
    // The caches hold field pointers and are emptied when the fields go with the close. Fields
    // that outlive it may stay cached for the next open.
    if (DefaultFields() || FieldCount() == 0) {
        m_fieldCache.Clear();
        ClearFilterFieldCache();
    }
    Notify(deBeforeClose);
    TDVXDataSet::DoBeforeClose();
}

void TpDVXDataSet::DoAfterClose() {
    if (EventsSuppressed()) {
        return;
    }
    Notify(deAfterClose);
    TDVXDataSet::DoAfterClose();
}

void TpDVXDataSet::DoBeforeInsert() {
    if (!EditSaveBuffer().empty()) {
        // Row number -1 marks the save buffer as belonging to no cached row.
        SetRowNumberOf(EditSaveBuffer().data(), -1);
    }
    SettleMasterWait();
    if (!InsertAllowed()) {
        Abort();
    }
    // Preparing now shows a missing permission before the user types anything. It is left out with
    // cached updates, whose statements run at the apply, and with UpdateOnlyModifiedFields, where
    // the text is written at the post. Edits and deletes use the same test.
    if (!CachedUpdates() && !m_autoUpdateOptions.UpdateOnlyModifiedFields()) {
        PrepareModifyStatement(ukInsert);
        if (!InsertAllowed()) {
            Abort();
        }
    }
    Notify(deBeforeInsert);
    TDVXDataSet::DoBeforeInsert();
}

void TpDVXDataSet::DoAfterInsert() {
    Notify(deAfterInsert);
    TDVXDataSet::DoAfterInsert();
}

void TpDVXDataSet::DoBeforeEdit() {
    if (!EditAllowed()) {
        Abort();
    }
    if (!CachedUpdates() && !m_autoUpdateOptions.UpdateOnlyModifiedFields()) {
        PrepareModifyStatement(ukModify);
        if (!EditAllowed()) {
            Abort();
        }
    }
    // A row marked as modified by DoAfterPost is still held by the transaction and skips the lock.
    // The lock comes before the notification, so the container hears of edits that got past it.
    if (Options().Contains(poProtectedEdit) && UpdateStatus() == usUnmodified) {
        ProtectEdit();
    }
    Notify(deBeforeEdit);
    TDVXDataSet::DoBeforeEdit();
}

void TpDVXDataSet::DoAfterEdit() {
    Notify(deAfterEdit);
    TDVXDataSet::DoAfterEdit();
}

void TpDVXDataSet::DoBeforePost() {
    // The key is filled in first, so the container and the BeforePost handler already see it.
    if (State() == dsInsert && m_autoUpdateOptions.WhenGetGenID() == wgBeforePost) {
        AssignGeneratorValue();
    }
    Notify(deBeforePost);
    TDVXDataSet::DoBeforePost();
    // Generated after the base step, so that values set by a BeforePost handler are part of the
    // statement.
    if (!CachedUpdates()) {
        RegenerateModifySQL(State());
    }
}

void TpDVXDataSet::ApplyAutomatically() {
    if (AutoCommit() && CachedUpdates()) {
        // The order matters: the rows are marked as applied last, so a failed apply or commit
        // leaves their statuses pending.
        ApplyCachedUpdates();
        AutoCommitUpdates();
        MarkRowsApplied();
    }
}

void TpDVXDataSet::DoAfterPost() {
    Notify(deAfterPost);
    // The row is held by this transaction now: its next edit needs no lock. An automatic
    // commit let it go again.
    if (Options().Contains(poProtectedEdit) && !CachedUpdates() && !AutoCommit()) {
        if (TRecordBuffer row = ActiveRowBuffer()) {
            row[kRowKindOffset] = usModified;
            // The status was changed in the record buffer; storing the row carries it into the
            // cache.
            StoreRow(RowNumberOf(row), row);
        }
    }
    TDVXDataSet::DoAfterPost();
    // Sent after the AfterPost handlers have run. The master is refreshed later still, so that it
    // is read after the detail's changes have been applied and committed.
    ApplyAutomatically();
    if (DetailConditions().Contains(dcForceMasterRefresh)) {
        RefreshMaster();
    }
}

void TpDVXDataSet::DoBeforeCancel() {
    // The base step comes first here, in contrast to the other event steps in this section, which
    // tell the container first.
    TDVXDataSet::DoBeforeCancel();
    Notify(deBeforeCancel);
}

void TpDVXDataSet::DoAfterCancel() {
    Notify(deAfterCancel);
    TDVXDataSet::DoAfterCancel();
}

void TpDVXDataSet::DoBeforeDelete() {
    if (!DeleteAllowed()) {
        Abort();
    }
    if (!CachedUpdates() && !m_autoUpdateOptions.UpdateOnlyModifiedFields()) {
        PrepareModifyStatement(ukDelete);
        if (!DeleteAllowed()) {
            Abort();
        }
    }
    Notify(deBeforeDelete);
    TDVXDataSet::DoBeforeDelete();
}

void TpDVXDataSet::DoAfterDelete() {
    Notify(deAfterDelete);
    TDVXDataSet::DoAfterDelete();
    // With AutoCommit and cached updates, a delete is sent and committed right away, once the
    // handlers are done with it.
    ApplyAutomatically();
}

void TpDVXDataSet::DoBeforeScroll() {
    Notify(deBeforeScroll);
    TDVXDataSet::DoBeforeScroll();
}

void TpDVXDataSet::DoAfterScroll() {
    Notify(deAfterScroll);
    TDVXDataSet::DoAfterScroll();
}

void TpDVXDataSet::DoOnCalcFields() {
    Notify(deOnCalcFields);
    TDVXDataSet::DoOnCalcFields();
}

void TpDVXDataSet::DoBeforeRefresh() {
    // An exception raised by the container leaves this method before the base step runs.
    Notify(deBeforeRefresh);
    TDVXDataSet::DoBeforeRefresh();
}

void TpDVXDataSet::DoAfterRefresh() {
    Notify(deAfterRefresh);
    TDVXDataSet::DoAfterRefresh();
}
