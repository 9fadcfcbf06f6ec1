// TDVXCustomDataSet: construction, links, statement texts, options, field classes and
// field origins.
#include "datasets/DVXDataSet.h"

#include "datasets/DBParsers.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"

// Sets up a data set around five statements and two timers, and controls what may change while it
// is open. The constructor creates the statements first, because the option and link setters write
// through to them. Changing the select text drops what was derived from it, such as field
// definitions and sort order. Field origins and scales are found by taking a field's number to a
// column of the select statement, and a non-empty insert, update or delete text is what permits
// that kind of change.
TDVXScreenCursorHook DVXScreenCursorHook;

// m_shown is set once the hook has returned the previous cursor, so for cursor 0, or with no hook
// installed, the destructor has nothing to restore.
ScreenCursorScope::ScreenCursorScope(int cursor) {
    if (cursor != 0 && DVXScreenCursorHook) {
        m_previous = DVXScreenCursorHook(cursor);
        m_shown = true;
    }
}

ScreenCursorScope::~ScreenCursorScope() {
    if (m_shown) {
        // An exception leaving a destructor would end the program, hence the catch of everything.
        try {
            DVXScreenCursorHook(m_previous);
        } catch (...) {
            // Only the cursor's look: the operation's own outcome stands.
        }
    }
}

// Entries are found by position: ColumnDescr reads the one at field number minus one, so
// descriptions must be added in column order.
void TDVXFieldDescrList::Add(short sqlType, short scale, bool isDBKey, bool nullable, int size) {
    TDVXFieldDescr descr;
    descr.SQLType = sqlType;
    descr.Scale = scale;
    descr.Nullable = nullable;
    descr.Size = size;
    descr.IsDBKey = isDBKey;
    m_items.push_back(descr);
}

namespace {

// Delay in milliseconds given to both scroll timers when waiting is switched on.
constexpr unsigned kScrollWaitMs = 300;

// Returns a stopped timer. Interval 0 doubles as the mark for "no waiting": DetailConditions and
// SetOnEndScroll both test for it.
std::unique_ptr<TTimer> IdleTimer(std::function<void()> tick) {
    auto timer = std::make_unique<TTimer>();
    timer->SetEnabled(false);
    timer->SetInterval(0);
    timer->OnTimer = [tick = std::move(tick)](TObject*) { tick(); };
    return timer;
}

} // namespace

TDVXCustomDataSet::TDVXCustomDataSet(TComponent* owner)
    : TDataSet(owner), m_base(std::make_unique<TDVXBase>(this)),
      m_masterLink(std::make_unique<TDVXDataLink>(this)) {
    m_masterWaitTimer = IdleTimer([this] { ApplyMasterChangeChained(); });
    m_endScrollTimer = IdleTimer([this] {
        // Stopped before the handler runs, so one start gives one call, and a handler that starts
        // the timer again is not undone afterwards.
        m_endScrollTimer->SetEnabled(false);
        if (m_onEndScroll) {
            m_onEndScroll(this);
        }
    });
    m_base->OnDatabaseDisconnecting = [this](TObject*) { DoDatabaseDisconnecting(); };
    m_base->OnDatabaseDisconnected = [this](TObject*) { DoDatabaseDisconnected(); };
    m_base->OnDatabaseFree = [this](TObject*) { DoDatabaseFree(); };
    m_base->OnTransactionEnding = [this](TObject*) { DoTransactionEnding(); };
    m_base->OnTransactionEnded = [this](TObject*) { DoTransactionEnded(); };
    m_base->OnTransactionFree = [this](TObject*) { DoTransactionFree(); };
    m_deleteQuery = CreateStatement("DeleteQuery");
    m_insertQuery = CreateStatement("InsertQuery");
    m_refreshQuery = CreateStatement("RefreshQuery");
    m_updateQuery = CreateStatement("UpdateQuery");
    m_selectQuery = CreateStatement("SelectQuery");
    // Hooked to the statement itself, so edits made directly to its SQL lines are checked as well
    // as those made through SetSelectSQL.
    m_selectQuery->OnSQLChanging = [this](TObject*) { SelectSQLChanging(); };
    m_selectQuery->OnFetchRow = [this](int recordCount, bool& stop) {
        if (BeforeFetchRecord) {
            BeforeFetchRecord(m_selectQuery, recordCount, stop);
        }
        // While loading, the handler's wish to stop is overruled after it has run, so it still
        // sees the row count but cannot cut the fetch short.
        if (IsLoading()) {
            stop = false;
        }
    };
    SetBookmarkSize(8);
    // Needs the statements created above, since SetOptions copies two of the options into them.
    SetOptions({poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields});
    m_prepareOptions = {pfImportDefaultValues, psUseBooleanField, psGetOrderInfo};
    // An owner that is a database or a transaction becomes the matching link. With another owner,
    // or none, both links stay unset until assigned or filled in by BindDefaults.
    if (auto* database = dynamic_cast<TDVXDatabase*>(owner)) {
        SetDatabase(database);
    } else if (auto* transaction = dynamic_cast<TDVXTransaction*>(owner)) {
        SetTransaction(transaction);
    }
}

// Closing comes first, while the master link and the statements still exist. GetDataSource allows
// for the link being null once it is released here.
TDVXCustomDataSet::~TDVXCustomDataSet() {
    CloseBeforeDestroy();
    m_masterLink.reset();
}

void TDVXCustomDataSet::RaiseIfClosed(const char* action) const {
    if (!Active()) {
        RaiseClientError(29, {action, FullComponentName(this)});
    }
}

// The data set is passed as the component owner, which frees the statement, so the plain member
// pointers need no delete.
TDVXQuery* TDVXCustomDataSet::CreateStatement(const char* name) {
    auto* statement = new TDVXQuery(this);
    statement->SetName(name);
    statement->SetGoToFirstRecordOnExecute(false);
    statement->SetParamCheck(true);
    return statement;
}

// --- links -------------------------------------------------------------------------------

TDVXDatabase* TDVXCustomDataSet::Database() const {
    return m_base->Database();
}

// Setting the same database again is accepted even while open; a real change needs a closed set.
// The base and all five statements must move together, or they would work on different
// connections.
void TDVXCustomDataSet::SetDatabase(TDVXDatabase* database) {
    if (database == Database()) {
        return;
    }
    if (Active()) {
        RaiseClientError(28, {" change database ", FullComponentName(this)});
    }
    m_base->SetDatabase(database);
    for (TDVXQuery* statement :
         {m_selectQuery, m_insertQuery, m_updateQuery, m_deleteQuery, m_refreshQuery}) {
        statement->SetDatabase(database);
    }
}

TDVXTransaction* TDVXCustomDataSet::Transaction() const {
    return m_base->Transaction();
}

void TDVXCustomDataSet::SetTransaction(TDVXTransaction* transaction) {
    // The old transaction is read before the base is changed, because the loop below compares
    // against it.
    TDVXTransaction* old = Transaction();
    if (transaction == old) {
        return;
    }
    if (Active()) {
        RaiseClientError(28, {" change transaction ", FullComponentName(this)});
    }
    m_base->SetTransaction(transaction);
    m_selectQuery->SetTransaction(transaction);
    m_refreshQuery->SetTransaction(transaction);
    // A separate update transaction survives. With reading on T1 and updates on T2, setting T3
    // moves the select and refresh statements and leaves the other three on T2; had they been on
    // T1, they would follow to T3.
    for (TDVXQuery* statement : {m_insertQuery, m_updateQuery, m_deleteQuery}) {
        if (statement->Transaction() == old) {
            statement->SetTransaction(transaction);
        }
    }
}

TDVXTransaction* TDVXCustomDataSet::UpdateTransaction() const {
    // The update statement stands for all three modifying statements, which SetUpdateTransaction
    // sets together.
    return m_updateQuery->Transaction();
}

void TDVXCustomDataSet::SetUpdateTransaction(TDVXTransaction* transaction) {
    for (TDVXQuery* statement : {m_deleteQuery, m_insertQuery, m_updateQuery}) {
        statement->SetTransaction(transaction);
    }
}

void TDVXCustomDataSet::SetDataSource(TDataSource* source) {
    // Refuses a source that leads back to this data set, since a detail that is its own master
    // would make changes chase each other in a circle.
    if (IsLinkedTo(source)) {
        RaiseClientError(50, {FullComponentName(this)});
    }
    m_masterLink->SetDataSource(source);
}

TDataSource* TDVXCustomDataSet::GetDataSource() const {
    return m_masterLink != nullptr ? m_masterLink->DataSource() : nullptr;
}

TDataSet* TDVXCustomDataSet::MasterDataSet() const {
    TDataSource* source = GetDataSource();
    return source != nullptr ? source->DataSet() : nullptr;
}

// Fills in whichever link is missing from the other: the database from the transaction first, then
// the transaction from the database. With neither set nothing happens. Starting comes last so that
// a transaction found only here is started too. It must run while the set is closed if a link is
// missing, because the setters raise on an open one.
void TDVXCustomDataSet::BindDefaults() {
    if (Database() == nullptr && Transaction() != nullptr) {
        SetDatabase(Transaction()->DefaultDatabase());
    }
    if (Transaction() == nullptr && Database() != nullptr) {
        SetTransaction(Database()->DefaultTransaction());
    }
    if (m_options.Contains(poStartTransaction) && Transaction() != nullptr &&
        !Transaction()->Active()) {
        Transaction()->StartTransaction();
    }
}

// --- statement texts ---------------------------------------------------------------------

void TDVXCustomDataSet::SetSelectSQL(const TStrings& lines) {
    // SelectSQLChanging would refuse an open set as well, but checking here raises before the
    // statement or m_selectTextChanged is touched.
    if (Active()) {
        RaiseClientError(28, {" change SelectSQL ", FullComponentName(this)});
    }
    m_selectQuery->SQL().Assign(lines);
}

TStrings& TDVXCustomDataSet::SQLText(TSQLKind kind) {
    switch (kind) {
    case TSQLKind::Select:
        return SelectSQL();
    case TSQLKind::Insert:
        return InsertSQL();
    case TSQLKind::Update:
        return UpdateSQL();
    case TSQLKind::Delete:
        return DeleteSQL();
    case TSQLKind::Refresh:
        // Refresh leaves the switch for the final return, so each path out of the function yields
        // a reference.
        break;
    }
    return RefreshSQL();
}

// Goes through the individual setters rather than assigning to SQLText, so that the select text
// keeps its check for an open set.
void TDVXCustomDataSet::SetSQLText(TSQLKind kind, const TStrings& lines) {
    switch (kind) {
    case TSQLKind::Select:
        SetSelectSQL(lines);
        break;
    case TSQLKind::Insert:
        SetInsertSQL(lines);
        break;
    case TSQLKind::Update:
        SetUpdateSQL(lines);
        break;
    case TSQLKind::Delete:
        SetDeleteSQL(lines);
        break;
    case TSQLKind::Refresh:
        SetRefreshSQL(lines);
        break;
    }
}

void TDVXCustomDataSet::SelectSQLChanging() {
    m_selectTextChanged = true;
    if (Active()) {
        RaiseClientError(28, {" change SelectSQL ", FullComponentName(this)});
    }
    // All of this was derived from the old text. Left in place, definitions, the prepared state or
    // a sort order would be applied to a statement they do not describe.
    FieldDefs().Clear();
    m_prepared = false;
    m_template.clear();
    m_sortDescription = Null();
    m_locallySorted = false;
}

// --- options -----------------------------------------------------------------------------

void TDVXCustomDataSet::SetOptions(TpDVXDsOptions options) {
    m_options = options;
    ApplyStatementOptions();
}

// Reads each statement's options, changes two of them and writes the set back, so other options on
// the statement survive. The refresh statement is not in the list and keeps what it has.
void TDVXCustomDataSet::ApplyStatementOptions() {
    for (TDVXQuery* statement : {m_selectQuery, m_updateQuery, m_deleteQuery, m_insertQuery}) {
        TpDVXQueryOptions options = statement->Options();
        if (m_options.Contains(poStartTransaction)) {
            options.Include(qoStartTransaction);
        } else {
            options.Exclude(qoStartTransaction);
        }
        if (m_options.Contains(poNoForceIsNull)) {
            options.Include(qoNoForceIsNull);
        } else {
            options.Exclude(qoNoForceIsNull);
        }
        statement->SetOptions(options);
    }
}

void TDVXCustomDataSet::SetPrepareOptions(TpPrepareOptions options) {
    const TpPrepareOptions layoutBits{psUseBooleanField, psSQLINT64ToBCD};
    // Compares just the two options that decide how columns are represented. On an open set,
    // adding psAskRecordCount passes, while toggling psUseBooleanField raises. The check is
    // skipped while loading.
    if (!IsLoading() && Active() && (options * layoutBits) != (m_prepareOptions * layoutBits)) {
        RaiseClientError(
            28, {"change psUseBooleanField or psSQLINT64ToBCD\r\n", FullComponentName(this)});
    }
    m_prepareOptions = options;
    // Definitions already made for a prepared statement followed the old options, so they are
    // built anew.
    if (!IsLoading() && m_prepared) {
        FieldDefs().Clear();
        FieldDefs().Update();
    }
}

TDetailConditions TDVXCustomDataSet::DetailConditions() const {
    TDetailConditions conditions = m_detailConditions;
    // The timer's interval, not the stored set, decides whether dcWaitEndMasterScroll is reported,
    // so an interval changed on the timer itself shows here too.
    if (m_masterWaitTimer->Interval() != 0) {
        conditions.Include(dcWaitEndMasterScroll);
    } else {
        conditions.Exclude(dcWaitEndMasterScroll);
    }
    return conditions;
}

void TDVXCustomDataSet::SetDetailConditions(TDetailConditions conditions) {
    m_detailConditions = conditions;
    // Switching the condition on sets 300 ms and switching it off sets 0, which DetailConditions
    // reads back.
    m_masterWaitTimer->SetInterval(conditions.Contains(dcWaitEndMasterScroll) ? kScrollWaitMs : 0);
}

void TDVXCustomDataSet::SetOnEndScroll(TDataSetNotifyEvent handler) {
    m_onEndScroll = std::move(handler);
    // Supplies the default delay only where none is set, so a delay chosen earlier is kept.
    // Removing the handler leaves the interval alone; the tick tests for a handler itself.
    if (m_onEndScroll && m_endScrollTimer->Interval() == 0) {
        m_endScrollTimer->SetInterval(kScrollWaitMs);
    }
}

void TDVXCustomDataSet::SetCachedUpdates(bool value) {
    if (value == m_cachedUpdates) {
        return;
    }
    if (Active()) {
        // Switching on is refused for an open set unless it is loading. Switching off is allowed,
        // but pending changes are cancelled while the mode is still on.
        if (value && !IsLoading()) {
            RaiseClientError(28, {" change CachedUpdates mode ", FullComponentName(this)});
        }
        if (!value) {
            CancelCachedUpdates();
        }
    }
    m_cachedUpdates = value;
    // With cached updates the select statement is told not to close at the end of a transaction,
    // since the pending changes outlive it.
    m_selectQuery->SetCloseOnTransactionEnd(!value);
}

void TDVXCustomDataSet::SetUniDirectional(bool value) {
    // Unlike the link setters this has no test for an equal value, so an open set raises even when
    // nothing would change.
    if (Active()) {
        RaiseClientError(28, {" change Unidirectional property ", FullComponentName(this)});
    }
    m_uniDirectional = value;
}

void TDVXCustomDataSet::SetUpdateRecordTypes(TDVXUpdateRecordTypes types) {
    m_updateRecordTypes = types;
    // A new choice of types changes which cached rows count. An open set then goes to the first
    // row, because the current one may have dropped out.
    CachedRowsChanged();
    if (Active()) {
        First();
    }
}

namespace {

enum class TLegacyTarget { Prepare, Detail, Options };
// Says when LegacyOptions lists an entry: in either state, only when on, only when off, or not at
// all.
enum class TLegacyWrite { Always, WhenSet, WhenClear, Never };

// One old option name and the bit it now stands for. The bit is kept as int because the three
// targets use different enumerations; target tells which one to cast it back to.
struct TLegacyOption {
    const char* name;
    TLegacyTarget target;
    int bit;
    TLegacyWrite write;
};

// WhenClear marks prepare options that the constructor turns on, so just a departure from the
// default is listed. The order of the rows is the order of the result of LegacyOptions.
const TLegacyOption kLegacyOptions[] = {
    {"poUseBooleanField", TLegacyTarget::Prepare, psUseBooleanField, TLegacyWrite::Always},
    {"poImportDefaultValues", TLegacyTarget::Prepare, pfImportDefaultValues,
     TLegacyWrite::WhenClear},
    {"poGetOrderInfo", TLegacyTarget::Prepare, psGetOrderInfo, TLegacyWrite::WhenClear},
    {"poSetRequiredFields", TLegacyTarget::Prepare, pfSetRequiredFields, TLegacyWrite::WhenSet},
    {"poSetReadOnlyFields", TLegacyTarget::Prepare, pfSetReadOnlyFields, TLegacyWrite::WhenSet},
    {"poSQLINT64ToBCD", TLegacyTarget::Prepare, psSQLINT64ToBCD, TLegacyWrite::Always},
    {"poApplyRepositary", TLegacyTarget::Prepare, psApplyRepositary, TLegacyWrite::WhenSet},
    {"poAskRecordCount", TLegacyTarget::Prepare, psAskRecordCount, TLegacyWrite::WhenSet},
    {"WaitEndMasterScroll", TLegacyTarget::Detail, dcWaitEndMasterScroll, TLegacyWrite::WhenSet},
    {"dcForceMasterRefresh", TLegacyTarget::Detail, dcForceMasterRefresh, TLegacyWrite::WhenSet},
    {"dcForceOpen", TLegacyTarget::Detail, dcForceOpen, TLegacyWrite::WhenSet},
    {"poForceIsNull", TLegacyTarget::Options, poNoForceIsNull, TLegacyWrite::WhenSet},
    {"ObjectView", TLegacyTarget::Options, 0, TLegacyWrite::Never},
};

// Works on a copy. The setters compare the new set with the stored one, and changing the stored
// set in place would hide the difference from SetPrepareOptions.
template <class Set, class Enum> Set WithBit(Set set, Enum bit, bool value) {
    return value ? set.Include(bit) : set.Exclude(bit);
}

} // namespace

// True means the name is known, even if its value is dropped; false leaves an unknown name to the
// caller. Names must match exactly, letter case included. The setters do the work, so an open set
// can raise here just as in a direct call.
bool TDVXCustomDataSet::ReadLegacyOption(std::string_view name, bool value) {
    for (const TLegacyOption& option : kLegacyOptions) {
        if (name != option.name) {
            continue;
        }
        // Must precede the switch: the bit of such an entry is only a filler and must not reach a
        // setter.
        if (option.write == TLegacyWrite::Never) {
            return true;
        }
        switch (option.target) {
        case TLegacyTarget::Prepare:
            SetPrepareOptions(
                WithBit(m_prepareOptions, static_cast<TpPrepareOption>(option.bit), value));
            break;
        case TLegacyTarget::Detail:
            SetDetailConditions(
                WithBit(DetailConditions(), static_cast<TDetailCondition>(option.bit), value));
            break;
        case TLegacyTarget::Options:
            SetOptions(WithBit(m_options, static_cast<TpDVXDsOption>(option.bit), value));
            break;
        }
        return true;
    }
    return false;
}

std::vector<std::pair<std::string, bool>> TDVXCustomDataSet::LegacyOptions() const {
    std::vector<std::pair<std::string, bool>> result;
    for (const TLegacyOption& option : kLegacyOptions) {
        bool value = false;
        switch (option.target) {
        case TLegacyTarget::Prepare:
            value = m_prepareOptions.Contains(static_cast<TpPrepareOption>(option.bit));
            break;
        case TLegacyTarget::Detail:
            value = DetailConditions().Contains(static_cast<TDetailCondition>(option.bit));
            break;
        case TLegacyTarget::Options:
            value = m_options.Contains(static_cast<TpDVXDsOption>(option.bit));
            break;
        }
        // With the constructor's prepare options, poUseBooleanField is listed as true and
        // poSQLINT64ToBCD as false, while poGetOrderInfo is absent. Once psGetOrderInfo is
        // cleared, it appears as false.
        bool write = option.write == TLegacyWrite::Always ||
                     (option.write == TLegacyWrite::WhenSet && value) ||
                     (option.write == TLegacyWrite::WhenClear && !value);
        if (write) {
            result.emplace_back(option.name, value);
        }
    }
    return result;
}

// --- fields ------------------------------------------------------------------------------

TFieldClass TDVXCustomDataSet::GetFieldClass(TFieldType type) const {
    // The library's own classes where it has them; no class after ftTypedBinary.
    static const TFieldClassTable classes = FrameworkFieldClasses().With({
        {ftString, &FieldClassOf<TDVXStringField>},
        {ftSmallint, &FieldClassOf<TDVXSmallIntField>},
        {ftInteger, &FieldClassOf<TDVXIntegerField>},
        {ftBoolean, &FieldClassOf<TDVXBooleanField>},
        {ftFloat, &FieldClassOf<TDVXFloatField>},
        {ftBCD, &FieldClassOf<TDVXBCDField>},
        {ftDate, &FieldClassOf<TDVXDateField>},
        {ftTime, &FieldClassOf<TDVXTimeField>},
        {ftDateTime, &FieldClassOf<TDVXDateTimeField>},
        {ftBytes, &FieldClassOf<TDVXArrayField>},
        {ftBlob, &FieldClassOf<TDVXBlobField>},
        {ftFmtMemo, &FieldClassOf<TDVXBlobField>},
        {ftParadoxOle, &FieldClassOf<TDVXBlobField>},
        {ftDBaseOle, &FieldClassOf<TDVXBlobField>},
        {ftTypedBinary, &FieldClassOf<TDVXBlobField>},
        {ftFixedChar, nullptr},
        {ftLargeint, nullptr},
    });
    // The table is static, so it is built at the first call and shared by all data sets.
    return classes.Find(type);
}

// Field numbers count from 1, so field 1 reads item 0. Null comes back for a calculated or lookup
// field, an unbound one (number 0) and a number beyond the described columns; callers must test
// for it.
const TDVXFieldDescr* TDVXCustomDataSet::ColumnDescr(const TField* field) const {
    if (field == nullptr || field->FieldKind() != fkData || field->FieldNo() < 1 ||
        field->FieldNo() > m_descrs.Count()) {
        return nullptr;
    }
    return &m_descrs.Items(field->FieldNo() - 1);
}

int TDVXCustomDataSet::FieldColumnScale(const TField* field) {
    if (field == nullptr || field->FieldKind() != fkData) {
        // Two fallbacks are kept apart: -15 for no field or one that is not a data field, and 0
        // below for a data field whose number has no column.
        return -15;
    }
    TDVXXSQLDA& columns = m_selectQuery->Current();
    const int index = field->FieldNo() - 1;
    return index >= 0 && index < columns.Count() ? columns.Vars(index).Scale() : 0;
}

// Looks the column up by name, not by number. An unknown name or an Exception during the search
// gives SQL_DOUBLE, so the caller sees no error. The field itself must not be null.
short TDVXCustomDataSet::FieldColumnSQLType(const TField* field) {
    try {
        int index = m_selectQuery->FieldIndex(field->FieldName());
        return index >= 0 ? m_selectQuery->Fields(index).SQLType() : short{SQL_DOUBLE};
    } catch (const Exception&) {
        return SQL_DOUBLE;
    }
}

std::string TDVXCustomDataSet::FieldOriginTable(TField* field) {
    if (field == nullptr) {
        return {};
    }
    switch (field->FieldKind()) {
    case fkData: {
        const XSQLVAR* column = DataFieldColumn(field);
        // The name is taken by its stored length, because the descriptor's character array need
        // not end in a zero.
        return column == nullptr
                   ? std::string()
                   : std::string(column->relname, static_cast<std::size_t>(column->relname_length));
    }
    case fkCalculated:
        return "CALCULATED";
    case fkLookup:
        if (auto* lookup = dynamic_cast<TDVXCustomDataSet*>(field->LookupDataSet())) {
            // Follows the lookup to its result field, which may itself be a lookup in a further
            // data set. If FindField finds nothing, the null test at the top of the called method
            // gives an empty text.
            return lookup->FieldOriginTable(lookup->FindField(field->LookupResultField()));
        }
        return {};
    default:
        return {};
    }
}

std::string TDVXCustomDataSet::FieldOriginColumn(TField* field) {
    if (field == nullptr) {
        return {};
    }
    switch (field->FieldKind()) {
    case fkData: {
        const XSQLVAR* column = DataFieldColumn(field);
        return column == nullptr
                   ? std::string()
                   : std::string(column->sqlname, static_cast<std::size_t>(column->sqlname_length));
    }
    case fkCalculated:
        // A calculated field has no column, so its own name serves. A field Total therefore has
        // the qualified origin "CALCULATED.Total".
        return field->FieldName();
    case fkLookup:
        if (auto* lookup = dynamic_cast<TDVXCustomDataSet*>(field->LookupDataSet())) {
            return lookup->FieldOriginColumn(lookup->FindField(field->LookupResultField()));
        }
        return {};
    default:
        return {};
    }
}

// A definition already carries its column number, so unlike the TField version this does no
// binding first.
std::string TDVXCustomDataSet::FieldOriginTable(const TFieldDef& def) {
    const XSQLVAR* column = ColumnOfFieldNo(def.FieldNo());
    return column == nullptr
               ? std::string()
               : std::string(column->relname, static_cast<std::size_t>(column->relname_length));
}

const XSQLVAR* TDVXCustomDataSet::ColumnOfFieldNo(int fieldNo) {
    TDVXXSQLDA& columns = m_selectQuery->Current();
    const int index = fieldNo - 1;
    // The pointer leads into the select statement's current columns and is meant for immediate
    // use; it is null for a number outside 1 to the column count.
    return index < 0 || index >= columns.Count() ? nullptr : columns.Vars(index).Data();
}

const XSQLVAR* TDVXCustomDataSet::DataFieldColumn(TField* field) {
    // A field of a closed set may not be bound to its column number yet.
    if (!Active() && field->FieldNo() == 0) {
        // Definitions must be up to date before binding, which takes the column numbers from them.
        // A field still at 0 afterwards gets a null column.
        FieldDefs().Update();
        BindFields(true);
    }
    return ColumnOfFieldNo(field->FieldNo());
}

TField* TDVXCustomDataSet::FieldByOrigin(std::string_view qualifiedName) {
    for (TField* field : Fields()) {
        // Compares the whole text exactly, letter case included, and the first match in field
        // order wins. On a closed set the origin lookup may update the definitions and bind the
        // fields.
        if (FieldOriginTable(field) + "." + FieldOriginColumn(field) == qualifiedName) {
            return field;
        }
    }
    return nullptr;
}

// --- permissions -------------------------------------------------------------------------

bool TDVXCustomDataSet::EditAllowed() {
    if (!IsEmptyStrings(UpdateSQL())) {
        return true;
    }
    TRecordBuffer row = ActiveRowBuffer();
    // Without an update text, a row inserted under cached updates can still be edited: it has not
    // reached the database, so its changes need no UPDATE statement.
    return m_cachedUpdates && row != nullptr && UpdateStatusOf(row) == cusInserted;
}

bool TDVXCustomDataSet::InsertAllowed() {
    return !IsEmptyStrings(InsertSQL());
}

bool TDVXCustomDataSet::DeleteAllowed() {
    return !IsEmptyStrings(DeleteSQL());
}

bool TDVXCustomDataSet::GetCanModify() {
    // One modifying text is enough here; CheckEditState then judges the particular operation.
    return !IsEmptyStrings(InsertSQL()) || !IsEmptyStrings(UpdateSQL()) ||
           !IsEmptyStrings(DeleteSQL());
}

void TDVXCustomDataSet::CheckEditState() {
    TDataSetState state = State();
    // These two states are passing ones, entered while an old or new value is accessed. The state
    // that counts is the one SetStateFieldValue saved before.
    if (state == dsNewValue || state == dsOldValue) {
        state = m_savedState;
    }
    if (state != dsEdit && state != dsInsert) {
        RaiseClientError(42, {FullComponentName(this)});
    }
    // Inserting and editing are checked separately, so a set with just an insert text accepts new
    // rows yet refuses to edit stored ones.
    if (state == dsInsert && !InsertAllowed()) {
        RaiseClientError(44, {FullComponentName(this)});
    }
    if (state == dsEdit && !EditAllowed()) {
        RaiseClientError(46, {FullComponentName(this)});
    }
}

void TDVXCustomDataSet::SetStateFieldValue(TDataSetState state, TField* field,
                                           const Variant& value) {
    // Saved before the inherited call, which switches the state while it writes the value;
    // CheckEditState would otherwise find no edit or insert state to judge.
    m_savedState = State();
    TDataSet::SetStateFieldValue(state, field, value);
}
