// TDVXCustomDataSet: preparing, the field definitions, opening and closing, fetching on
// demand, record numbers, bookmarks and the filter text.
#include <algorithm>
#include <cstring>

#include "datasets/DBParsers.h"
#include "datasets/DVXDataSet.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"

namespace {

// The descriptor gives each name with its length, so the string is cut by that length and not by a
// closing zero.
std::string RelationName(const XSQLVAR& column) {
    return std::string(column.relname, static_cast<std::size_t>(column.relname_length));
}

std::string ColumnName(const XSQLVAR& column) {
    return std::string(column.sqlname, static_cast<std::size_t>(column.sqlname_length));
}

} // namespace

// --- preparing -------------------------------------------------------------------------------

void TDVXCustomDataSet::PrepareStatements() {
    ScreenCursorScope cursor(m_sqlScreenCursor);
    m_base->CheckDatabase();
    BindDefaults();
    m_base->CheckTransaction();
    if (IsEmptyStrings(SelectSQL())) {
        RaiseClientError(37, {FullComponentName(this)});
    }
    m_selectQuery->Prepare();
    // Must be set before the next call: InternalInitFieldDefs calls back into this method while
    // the flag is false, and the two would recurse without end.
    m_prepared = true;
    InternalInitFieldDefs();
}

// On an unprepared data set this only starts PrepareStatements, which calls back here once the
// statement is ready; the definitions are built in that inner call.
void TDVXCustomDataSet::InternalInitFieldDefs() {
    if (!m_prepared) {
        PrepareStatements();
        return;
    }
    const bool int64AsBcd = m_prepareOptions.Contains(psSQLINT64ToBCD);
    TFieldDefs& defs = FieldDefs();
    TDVXXSQLDA& columns = m_selectQuery->Current();
    defs.BeginUpdate();
    TOnExit endUpdate([&defs] { defs.EndUpdate(); });
    defs.Clear();
    for (int i = 0; i < columns.Count(); ++i) {
        TDVXXSQLVAR& column = columns.Vars(i);
        const std::string& name = column.Name();
        const int scale = column.Scale();
        // A field that already exists under this name has a say in the integer type chosen below
        // and may have its size adjusted.
        TField* persistent = FindField(name);
        TFieldType type = ftUnknown;
        int size = 0;
        switch (column.SQLType()) {
        case SQL_VARYING:
        case SQL_TEXT:
            type = ftString;
            size = column.Size();
            break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            type = ftFloat;
            break;
        case SQL_LONG:
        case SQL_SHORT: {
            // A scaled number arrives as a whole one: 12.34 comes as 1234 with scale -2. It needs
            // a fractional type, so the integer and boolean choices below do not apply.
            if (scale < 0) {
                type = ftFloat;
                break;
            }
            const std::string relation = RelationName(*column.Data());
            TpDVXFieldInfo* info = nullptr;
            // A column without a relation, such as an expression, has no table to look up, so it
            // cannot be recognised as a boolean here.
            if (m_prepareOptions.Contains(psUseBooleanField) && !relation.empty() &&
                relation != "DVX$FIELDS_INFO") {
                info = TableInfoCollect().GetFieldInfo(Database(), relation,
                                                       ColumnName(*column.Data()));
            }
            // The domain's name decides, in any letter case: a SMALLINT column of a domain named
            // D_Boolean becomes ftBoolean.
            if (info != nullptr &&
                AnsiUpperCase(info->DomainName()).find("BOOLEAN") != std::string::npos) {
                type = ftBoolean;
            } else if (column.Size() != 4 &&
                       (persistent == nullptr ||
                        dynamic_cast<TSmallintField*>(persistent) != nullptr)) {
                // A short column becomes ftSmallint unless an existing field of another class
                // stands for it. A TIntegerField over such a column leads to ftInteger below, so
                // the definition fits the field.
                type = ftSmallint;
            } else {
                type = ftInteger;
            }
            break;
        }
        case SQL_TIMESTAMP:
            type = ftDateTime;
            break;
        case SQL_TYPE_DATE:
            type = ftDate;
            break;
        case SQL_TYPE_TIME:
            type = ftTime;
            break;
        case SQL_BLOB:
            // Sub-type 1 is the server's text blob; the other sub-types are handled as binary.
            type = column.Data()->sqlsubtype == 1 ? ftMemo : ftBlob;
            size = 8;
            break;
        case SQL_ARRAY:
            type = ftBytes;
            size = 8;
            break;
        case SQL_INT64:
            // Scale 0 gives a BCD without decimals and scale -2 one with size 2. Scale -6 gives a
            // float, or with psSQLINT64ToBCD a BCD of size 6.
            if (scale == 0) {
                type = ftBCD;
            } else if (scale >= -4 || int64AsBcd) {
                type = ftBCD;
                size = -scale;
            } else {
                type = ftFloat;
            }
            break;
        case SQL_BOOLEAN:
        case SQL_IB_BOOLEAN:
            type = ftBoolean;
            break;
        default:
            break;
        }
        // A column of unknown type gets no definition, but the numbering still follows the
        // statement: if the second of three columns is skipped, the field numbers are 1 and 3.
        if (type == ftUnknown) {
            continue;
        }
        defs.Add(name, type, size, false, i + 1);
        const bool sized = type == ftString || (type == ftBCD && size != 0);
        // An existing string or scaled BCD field takes the column's size, so a column whose length
        // changed on the server does not clash with the size stored in the field.
        if (sized && persistent != nullptr && persistent->Size() != size) {
            persistent->SetSize(size);
        }
    }
}

// --- opening and closing ------------------------------------------------------------------

void TDVXCustomDataSet::InternalOpen() {
    ScreenCursorScope cursor(m_sqlScreenCursor);
    m_updatesPending = false;
    m_pendingUpdates = 0;
    if (m_locallySorted && !m_options.Contains(poPersistentSorting)) {
        // The rows come in the server's order again: the local one no longer describes them.
        m_sortDescription = Null();
        m_locallySorted = false;
    }
    if (m_selectQuery->MacrosChanged()) {
        SelectSQLChanging();
    }
    if (!m_prepared) {
        PrepareStatements();
    }
    BindMasterParams();
    // A statement that returns no rows is only executed. No fields are bound and no record layout
    // is built, so m_template is not filled on this way.
    if (m_selectQuery->SQLType() != SQLSelect) {
        m_selectQuery->ExecQuery();
        return;
    }
    if (DefaultFields()) {
        CreateFields();
    }
    BindFields(true);
    // CreateFields may just have made new field objects, so the filter must look its fields up
    // again.
    ClearFilterFieldCache();
    // The text may have changed while closed; the first rows are judged before AfterOpen.
    RebuildFilterParser(Filter(), FilterOptions());
    m_cursor = -1;
    AfterCursorOpened();
    m_selectQuery->ExecQuery();
    m_cursorOpen = m_selectQuery->Open();

    m_columnCount = m_selectQuery->Current().Count();
    // The header is followed by one byte for each column: with five columns this starts out as
    // kHeaderSize + 5.
    m_dataEnd = kHeaderSize + m_columnCount;
    m_descrs.Clear();
    m_descrs.SetCapacity(m_columnCount);
    m_template.assign(static_cast<std::size_t>(m_dataEnd), 0);
    // The template is no cached row, hence the number -1 where FetchNextRow passes a real one.
    // This call comes before the offsets below are taken from m_dataEnd.
    FetchRowIntoBuffer(*m_selectQuery, -1, false, m_template.data());
    // A record is the row data, then the calculated fields, then 4 bytes for each blob field. With
    // m_dataEnd 100, 20 bytes of calculated fields and 3 blobs, m_blobOffset is 120 and
    // m_recordSize 132.
    m_calcOffset = m_dataEnd;
    m_blobOffset = m_dataEnd + CalcFieldsSize();
    m_recordSize = m_blobOffset + 4 * BlobFieldCount();

    const auto recordSize = static_cast<std::size_t>(m_recordSize);
    m_growthUnit = static_cast<std::size_t>(m_uniDirectional ? 2 : m_bufferChunks);
    // The stores work in units of the record size, so they can be reset only after the layout is
    // complete.
    m_rows.Reset(recordSize);
    m_oldCopies.Reset(recordSize);
    SeekCacheBlock(m_rows, 0);
    if (m_cachedUpdates) {
        SeekCacheBlock(m_oldCopies, 0);
    }
    m_rowCount = 0;
    m_deletedCount = 0;
    // Zeros fill the calculated and blob parts. The template is from now on the full-size blank
    // record that GetRecord, InternalLast and CachedRowVisible copy.
    m_template.resize(recordSize, 0);
    m_editSave = m_template;
    m_scratch = m_template;
}

// The cleanup sits in the guard so that it runs after the query is closed, and also when closing
// it raises. Inside, the filter's cached fields and the bindings go before DestroyFields, or they
// would refer to deleted objects.
void TDVXCustomDataSet::InternalClose() {
    TOnExit release([this] {
        m_template.clear();
        m_editSave.clear();
        m_scratch.clear();
        m_cursor = -1;
        m_cursorOpen = false;
        m_rowCount = 0;
        m_deletedCount = 0;
        m_dataEnd = 0;
        m_recordSize = 0;
        m_rows.Retire();
        m_oldCopies.Retire();
        m_growthUnit = 0;
        m_insertPositioned = false;
        FreeBlobStreams();
        ClearFilterFieldCache();
        BindFields(false);
        if (DefaultFields()) {
            DestroyFields();
        }
        m_descrs.Clear();
        m_pendingUpdates = 0;
        m_updatesPending = false;
        CachedRowsChanged();
    });
    m_selectQuery->Close();
}

// --- fetching --------------------------------------------------------------------------------

bool TDVXCustomDataSet::FetchNextRow(TRecordBuffer buffer) {
    // The end is tested first, so no fetch is asked for after the last row.
    if (m_selectQuery->Eof() || m_selectQuery->FetchNext() == nullptr) {
        return false;
    }
    // The new row gets the old count as its zero-based number. The count grows only afterwards, so
    // a row whose reading raises is not counted.
    FetchRowIntoBuffer(*m_selectQuery, m_rowCount, true, buffer);
    ++m_rowCount;
    return true;
}

void TDVXCustomDataSet::FinishFetching() {
    // Room for ten more rows is asked for when inserting is allowed; otherwise for a single one,
    // and only if the result is empty.
    if (InsertAllowed()) {
        ReserveRows(10);
    } else {
        ReserveRows(m_rowCount == 0 ? 1 : 0);
    }
    // With the result read to its end no more rows come from the server, so the store then grows
    // one unit at a time.
    if (m_selectQuery->Eof()) {
        m_growthUnit = 1;
    }
}

// The cursor runs from -1, before the first row, through the row numbers to m_rowCount, after the
// last. Moves at either end leave it on one of these marks, so the opposite move finds its way
// back.
TGetResult TDVXCustomDataSet::ReadRecord(TRecordBuffer buffer, TGetMode getMode) {
    switch (getMode) {
    case gmCurrent:
        if (m_cursor < 0) {
            return grBOF;
        }
        // Rows are fetched until the wanted one exists. With cursor 7 and 5 cached rows three more
        // are needed; if only one arrives, the cursor falls back to 5, the last row. LoadRow then
        // fills the buffer for the final position.
        if (m_cursor >= m_rowCount) {
            while (m_cursor >= m_rowCount && FetchNextRow(buffer)) {
            }
            if (m_rowCount == 0) {
                // Nothing to stand on: no row may be made up from the empty record.
                m_cursor = 0;
                return grEOF;
            }
            m_cursor = std::min(m_cursor, m_rowCount - 1);
        }
        LoadRow(m_cursor, buffer, false);
        return grOK;
    case gmNext:
        if (m_cursor >= m_rowCount) {
            return grEOF;
        }
        // This also covers the first read, with cursor -1 and no rows. The cursor moves before the
        // fetch, so a new row is current at once and a failed fetch leaves the mark after the last
        // row.
        if (m_cursor == m_rowCount - 1) {
            ++m_cursor;
            if (!FetchNextRow(buffer)) {
                FinishFetching();
                return grEOF;
            }
            return grOK;
        }
        ++m_cursor;
        LoadRow(m_cursor, buffer, false);
        return grOK;
    case gmPrior:
        if (m_cursor <= 0) {
            m_cursor = -1;
            return grBOF;
        }
        // From the mark after five rows the cursor goes from 5 to 4, the last row. The minimum
        // pulls in a cursor that lies even further out.
        m_cursor = std::min(m_cursor, m_rowCount) - 1;
        if (m_cursor < 0) {
            return grBOF;
        }
        LoadRow(m_cursor, buffer, false);
        return grOK;
    }
    return grError;
}

// Moves on from an invisible row in the direction of travel until a visible one.
bool TDVXCustomDataSet::StepToVisible(TRecordBuffer buffer, TGetMode getMode) {
    while (!IsRowVisible(buffer)) {
        // Only gmPrior goes backwards; gmCurrent moves forward like gmNext, so a current row that
        // became invisible gives way to the next visible one.
        if (getMode == gmPrior) {
            if (m_cursor <= 0) {
                m_cursor = -1;
                return false;
            }
            --m_cursor;
            LoadRow(m_cursor, buffer, false);
        } else if (m_cursor + 1 < m_rowCount) {
            ++m_cursor;
            LoadRow(m_cursor, buffer, false);
        } else {
            // Set before the fetch to the number the next row will get. If none arrives, it is
            // already the mark after the last row.
            m_cursor = m_rowCount;
            if (!FetchNextRow(buffer)) {
                FinishFetching();
                return false;
            }
        }
    }
    return true;
}

TGetResult TDVXCustomDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool /*doCheck*/) {
    TGetResult result = grError;
    try {
        result = ReadRecord(buffer, getMode);
        if (result == grOK && !StepToVisible(buffer, getMode)) {
            // Running out of visible rows counts as reaching the end in the direction of travel,
            // even if hidden rows remain in the cache.
            result = getMode == gmPrior ? grBOF : grEOF;
        }
    } catch (EDatabaseError& error) {
        if (!OnGetRecordError) {
            throw;
        }
        // Preset to daFail, so a handler that leaves the action alone lets the error through.
        TDataAction action = daFail;
        OnGetRecordError(this, error, action);
        if (action == daFail) {
            throw;
        }
        if (action == daAbort) {
            Abort();
        }
    }
    if (result == grOK) {
        buffer[kBookmarkFlagOffset] = bfCurrent;
        GetCalcFields(buffer);
    } else {
        // The blank template replaces whatever a partial read or a hidden row left in the buffer.
        std::memcpy(buffer, m_template.data(), static_cast<std::size_t>(m_recordSize));
        buffer[kBookmarkFlagOffset] = result == grBOF ? bfBOF : bfEOF;
    }
    return result;
}

void TDVXCustomDataSet::InternalFirst() {
    // The mark before the first row, so the next gmNext reads row 0.
    m_cursor = -1;
}

void TDVXCustomDataSet::InternalLast() {
    if (m_selectQuery->Eof()) {
        m_cursor = m_rowCount;
        return;
    }
    ScreenCursorScope cursor(m_sqlScreenCursor);
    // Only a work area for the fetches; it starts as a copy of the template to have the full
    // record size.
    std::vector<std::uint8_t> buffer(m_template);
    try {
        while (FetchNextRow(buffer.data())) {
        }
    } catch (const EAbort&) {
        // Stopped on purpose by a fetch event: the rows so far are the result.
    } catch (...) {
        // A failed fetch: keep what arrived, then report it.
        m_cursor = m_rowCount;
        FinishFetching();
        throw;
    }
    // After an EAbort this is the mark behind the rows that arrived, and a later move forward can
    // go on fetching.
    m_cursor = m_rowCount;
    FinishFetching();
}

// Reads the rest through Last and returns by bookmark, so the row and its place in the window are
// kept. It does nothing when the cursor is closed or already at its end.
void TDVXCustomDataSet::FetchAll() {
    if (!m_selectQuery->Open() || m_selectQuery->Eof()) {
        return;
    }
    DisableControls();
    SuppressScrollEvents();
    TOnExit quiet([this] {
        ReleaseScrollEvents();
        EnableControls();
    });
    TBookmark bookmark = GetBookmark();
    Last();
    GotoBookmark(bookmark);
}

// --- record numbers ----------------------------------------------------------------------------

int TDVXCustomDataSet::GetRecordCount() {
    // A one-way data set reports a fixed 2, which is no real count. Otherwise only rows fetched so
    // far count: 5 fetched with 1 deleted give 4.
    return m_uniDirectional ? 2 : m_rowCount - m_deletedCount;
}

int TDVXCustomDataSet::GetRecNo() {
    TRecordBuffer buffer = ActiveRowBuffer();
    // Counted from 1, with 0 for no active row. Deleted rows keep their numbers, so the result can
    // be higher than RecordCount.
    return buffer != nullptr ? RowNumberOf(buffer) + 1 : 0;
}

void TDVXCustomDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    value = std::max(value, 1);
    // A number beyond the cache fetches everything and is then limited: 50 in a result of 30 rows
    // becomes 30. An empty result gives 0, which the value < 1 test below catches.
    if (value > m_rowCount) {
        InternalLast();
        // The cursor went past the window's records.
        CursorPosChanged();
        value = std::min(value, m_rowCount);
    }
    // The physical number: a descendant's RecNo may count visible rows only.
    if (value == TDVXCustomDataSet::GetRecNo() || value < 1) {
        return;
    }
    DoBeforeScroll();
    m_cursor = value - 1;
    Resync(0);
    DoAfterScroll();
}

// Record numbers serve as positions only when the row count is final, no filter hides rows and the
// data set can move both ways.
bool TDVXCustomDataSet::IsSequenced() {
    if (m_selectQuery->Open() && !m_selectQuery->Eof()) {
        return false;
    }
    return !(Filtered() && m_rowCount > 0) && !m_uniDirectional;
}

// --- bookmarks ---------------------------------------------------------------------------------

bool TDVXCustomDataSet::BookmarkValid(const TBookmark& bookmark) {
    // The first four bytes hold the row number. Only its range is checked, so a bookmark on a
    // deleted or filtered-out row still passes.
    if (bookmark.size() < 4) {
        return false;
    }
    std::int32_t row = 0;
    std::memcpy(&row, bookmark.data(), sizeof row);
    return row >= 0 && row < m_rowCount;
}

int TDVXCustomDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    // An empty bookmark sorts after a filled one, and two empty ones are equal.
    if (a.empty() || b.empty()) {
        return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    }
    std::int32_t rowA = 0;
    std::int32_t rowB = 0;
    std::memcpy(&rowA, a.data(), sizeof rowA);
    std::memcpy(&rowB, b.data(), sizeof rowB);
    return rowA < rowB ? -1 : rowA > rowB ? 1 : 0;
}

void TDVXCustomDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    m_cursor = RowNumberOf(buffer);
}

void TDVXCustomDataSet::InternalGotoBookmark(const void* bookmark) {
    std::int32_t row = 0;
    std::int32_t activeRecord = 0;
    std::memcpy(&row, bookmark, sizeof row);
    std::memcpy(&activeRecord, static_cast<const std::uint8_t*>(bookmark) + 4, sizeof activeRecord);
    // These switches stay on when the method succeeds. GotoBookmark calls Resync next, which sees
    // m_bookmarkResync and turns them back; only an error undoes them here.
    DisableControls();
    m_bookmarkResync = true;
    SuppressScrollEvents();
    try {
        // The record comes back to the window row it had when the bookmark was taken.
        MoveBy(activeRecord - ActiveRecord());
        // Set after MoveBy, which moves the cursor itself.
        m_cursor = row;
    } catch (...) {
        EnableControls();
        ReleaseScrollEvents();
        m_bookmarkResync = false;
        throw;
    }
}

void TDVXCustomDataSet::Resync(TResyncMode mode) {
    if (!m_bookmarkResync) {
        TDataSet::Resync(mode);
        return;
    }
    // Cleared first, so the special handling serves one call and later ones are ordinary again.
    m_bookmarkResync = false;
    TOnExit quiet([this] {
        EnableControls();
        ReleaseScrollEvents();
    });
    // Mode 0 replaces the caller's mode, since centring would undo the window row that
    // InternalGotoBookmark has just restored.
    TDataSet::Resync(0);
}

// --- filter text ---------------------------------------------------------------------------------

void TDVXCustomDataSet::ClearFilterFieldCache() {
    if (m_filterParser != nullptr) {
        m_filterParser->ClearFieldCache();
    }
}

void TDVXCustomDataSet::RebuildFilterParser(const std::string& text, TFilterOptions options) {
    const std::string trimmed = Trim(text);
    // The same trimmed text with the same options keeps the compiled expression, so InternalOpen
    // can call this at each opening without parsing again.
    if (m_filterParser != nullptr && m_filterParser->FilterText() == trimmed &&
        m_filterParser->FilterOptions() == options) {
        return;
    }
    if (trimmed.empty()) {
        m_filterParser.reset();
        return;
    }
    // Built first: a text that does not compile leaves the old expression in place.
    auto parser = std::make_unique<TExpressionParser>(
        this,
        [](std::string_view value, std::string_view mask) { return LikeCompare(value, mask); },
        FilterDate, options, trimmed);
    m_filterParser = std::move(parser);
}

void TDVXCustomDataSet::SetFilterText(const std::string& text) {
    // The text is compiled before the base class stores it, so one that does not compile raises
    // and leaves the old filter in force. While closed it is only stored, and InternalOpen
    // compiles it.
    if (Active()) {
        CheckBrowseMode();
        RebuildFilterParser(text, FilterOptions());
    }
    TDataSet::SetFilterText(text);
    // A different filter changes which rows are visible, so the data set starts again from the
    // first visible one.
    if (Active() && Filtered()) {
        CachedRowsChanged();
        First();
    }
}

void TDVXCustomDataSet::SetFilterOptions(TFilterOptions options) {
    // The order matters here as in SetFilterText: the current text is compiled with the new
    // options before they are stored.
    if (Active()) {
        CheckBrowseMode();
        RebuildFilterParser(Filter(), options);
    }
    TDataSet::SetFilterOptions(options);
    if (Active() && Filtered()) {
        CachedRowsChanged();
        First();
    }
}
