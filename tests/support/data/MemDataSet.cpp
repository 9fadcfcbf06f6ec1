/*
 * Rows are kept as Variants in a vector, and the framework sees them through flat byte buffers
 * whose layout InternalOpen works out from the columns, so columns have to be added before
 * opening. GetRecord moves a cursor over the vector, skips the rows that Accept refuses and has
 * LoadRow pack the row it finds. Edits stay in the active buffer until a post unpacks it with
 * ReadRow and writes the values back. Rows are found again by id because indexes shift with
 * inserts and deletes. Blob bytes sit in a side table, with only their index in the buffer. The
 * data set's state decides which buffer a field read uses.
 */
#include "tests/support/data/MemDataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/core/AnsiText.h"
#include "platform/core/Bcd.h"
#include "platform/core/NumberText.h"
#include "platform/data/DBConsts.h"

namespace {

// Record header: bookmark flag, then the row id (the bookmark).
constexpr int kFlagOffset = 0;
constexpr int kIdOffset = 1;
// One flag byte plus the four bytes of the id; the first column's has-value byte follows at offset
// 5.
constexpr int kHeaderSize = 5;

// BCD values are stored as text with a point, so both directions of the conversion use these
// settings and not the decimal separator of the machine's locale.
TFormatSettings PointSettings() {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    return settings;
}

// Copies through memcpy because slots are packed without alignment: the id begins at offset 1 and
// the first column's slot at 6, where reading through a cast pointer would be undefined.
template <class T> T Load(const std::uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T> void Save(std::uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// A blob of the current record: its bytes are copied in; what is written goes back to
// the record buffer when the stream is freed.
class TMemBlobStream : public TMemoryStream {
public:
    // Except in bmWrite mode the stream starts with the present bytes, positioned at the start. In
    // bmWrite mode it starts empty and counts as written at once, so opening and freeing it
    // without a write clears the blob.
    TMemBlobStream(TMemDataSet* dataSet, TField* field, TBlobStreamMode mode,
                   const std::string& bytes)
        : m_dataSet(dataSet), m_field(field) {
        if (mode != bmWrite) {
            // Names the base class's Write on purpose: the override would demand an edit state and
            // set m_written, and a stream used just for reading would then be stored back.
            TMemoryStream::Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            SetPosition(0);
        } else {
            // If this throws, the destructor of the half-built stream does not run, so nothing is
            // stored.
            CheckEditing();
            m_written = true;
        }
    }
    // Stores the whole content in the active record buffer, not just the part that changed. The
    // stream therefore has to be freed before the record is posted, since InternalPost takes the
    // blob from that buffer, and before the data set is destroyed.
    ~TMemBlobStream() override {
        if (m_written) {
            try {
                m_dataSet->StoreBlob(m_field, std::string(reinterpret_cast<const char*>(Memory()),
                                                          static_cast<std::size_t>(Size())));
            } catch (...) {
                // A destructor cannot report it; the record keeps its former blob.
            }
        }
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        // Checked on each write, as the data set can leave its edit state while the stream is
        // still alive.
        CheckEditing();
        m_written = true;
        return TMemoryStream::Write(buffer, count);
    }

private:
    void CheckEditing() const {
        if (!IsEditMode(m_dataSet->State())) {
            DatabaseError(SNotEditing, m_dataSet);
        }
    }

    TMemDataSet* m_dataSet;
    TField* m_field;
    bool m_written = false;
};

} // namespace

TDataSet* TMemMasterLink::GetDetailDataSet() {
    return m_detail;
}

// Runs for closing as well as opening; MasterChanged takes the key of a closed master as null.
void TMemMasterLink::ActiveChanged() {
    m_detail->MasterChanged();
}

// A change to a single field is ignored, so the detail keeps its rows while the master's key is
// being typed and re-reads them on a notification that names no field.
void TMemMasterLink::RecordChanged(TField* field) {
    if (field == nullptr) {
        m_detail->MasterChanged();
    }
}

// Passes the master's request on, so that a pending edit in the detail is settled before the
// master moves away from its record.
void TMemMasterLink::CheckBrowseMode() {
    if (m_detail->Active()) {
        m_detail->CheckBrowseMode();
    }
}

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

TMemDataSet::~TMemDataSet() {
    // Has to happen in this destructor: once the base destructor runs, virtual calls no longer
    // reach overrides such as InternalClose, which frees the two private buffers.
    CloseBeforeDestroy();
}

void TMemDataSet::AddColumn(const std::string& name, TFieldType type, int size, bool required) {
    // The offset stays 0 until InternalOpen assigns it, because it depends on the columns before
    // this one.
    m_columns.push_back(Column{name, type, size, required, 0, SlotSize(type, size)});
}

void TMemDataSet::AddRow(std::vector<Variant> values) {
    // A short row is filled up with nulls and a long one is cut, so that LoadRow can index the
    // values by column. Columns must be added before rows.
    values.resize(m_columns.size(), Null());
    // Ids start at 1 and are not reused, which leaves 0 to mark a buffer that belongs to no stored
    // row.
    m_rows.push_back(StoredRow{m_nextId++, std::move(values)});
}

void TMemDataSet::SetMaster(TDataSource* source, const std::string& detailColumn,
                            const std::string& masterField) {
    // Column and field name are set before the link is attached, because a notification from the
    // link leads to MasterChanged, which reads m_masterField.
    m_detailColumn = ColumnIndex(detailColumn);
    m_masterField = masterField;
    m_masterLink.SetDataSource(source);
}

// Bytes of a column's slot without its has-value byte; they must match the types LoadRow saves and
// ReadRow loads. A string of size 10 takes 11 bytes, the last for the terminating zero, and a blob
// takes 4 for its index in m_blobs.
int TMemDataSet::SlotSize(TFieldType type, int size) {
    switch (type) {
    case ftString:
        return size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
        return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
        return 4;
    case ftBCD:
        return static_cast<int>(sizeof(TBcd));
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
        return 8;
    default:
        return IsBlobType(type) ? 4 : size;
    }
}

int TMemDataSet::ColumnIndex(std::string_view name) const {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (AnsiSameText(m_columns[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Returns -1 for an id that is not stored, such as that of a deleted row or the 0 of a new record.
// The index holds only until the next insert or delete.
int TMemDataSet::IndexOfId(int id) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// --- opening ------------------------------------------------------------------------

void TMemDataSet::InternalInitFieldDefs() {
    // Cleared first, so that opening again does not add the columns a second time.
    FieldDefs().Clear();
    for (const Column& column : m_columns) {
        FieldDefs().Add(column.name, column.type, column.size, column.required);
    }
}

void TMemDataSet::InternalOpen() {
    Calls.push_back("InternalOpen");
    InternalInitFieldDefs();
    if (DefaultFields()) {
        CreateFields();
    }
    BindFields(true);
    // With ID (integer) and NAME (string 10), ID has its has-value byte at 5 and its slot at 6 to
    // 9, NAME has 10 and 11 to 21, and the calculated area begins at 22.
    int offset = kHeaderSize;
    for (Column& column : m_columns) {
        column.offset = offset;
        offset += 1 + column.slotSize;
    }
    m_calcOffset = offset;
    m_recordSize = offset + CalcFieldsSize();
    SetBookmarkSize(sizeof(int));
    // Allocated only now because AllocRecordBuffer uses m_recordSize, which includes the
    // calculated area.
    m_filterBuffer = AllocRecordBuffer();
    m_stateBuffer = AllocRecordBuffer();
    // The cursor stands before the first row at -1 and past the last at RowCount().
    m_cursor = -1;
    m_open = true;
}

void TMemDataSet::InternalClose() {
    Calls.push_back("InternalClose");
    // FreeRecordBuffer also sets the pointer to null, so a buffer is not freed twice. Rows and
    // columns stay, and the data set can be opened again.
    if (m_filterBuffer != nullptr) {
        FreeRecordBuffer(m_filterBuffer);
    }
    if (m_stateBuffer != nullptr) {
        FreeRecordBuffer(m_stateBuffer);
    }
    BindFields(false);
    if (DefaultFields()) {
        DestroyFields();
    }
    m_open = false;
}

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
    // The trailing parentheses zero the memory, so a fresh buffer reads as a record of nulls.
    return new std::uint8_t[static_cast<std::size_t>(m_recordSize)]();
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Zero has-value bytes make the columns null, and the id 0 matches no stored row.
    std::memset(buffer, 0, static_cast<std::size_t>(m_recordSize));
    SetRowId(buffer, 0);
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + m_calcOffset, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// --- rows and buffers ---------------------------------------------------------------

int TMemDataSet::RowId(TRecordBuffer buffer) const {
    return Load<int>(buffer + kIdOffset);
}

void TMemDataSet::SetRowId(TRecordBuffer buffer, int id) const {
    Save(buffer + kIdOffset, id);
}

// Packs a stored row into the buffer. The index must be valid. Clearing the buffer first is what
// makes skipped nulls read as null and shorter strings end in zeros; it also wipes the calculated
// fields, which the caller has to compute afterwards.
void TMemDataSet::LoadRow(int index, TRecordBuffer buffer) {
    const StoredRow& row = m_rows[static_cast<std::size_t>(index)];
    std::memset(buffer, 0, static_cast<std::size_t>(m_recordSize));
    buffer[kFlagOffset] = bfCurrent;
    SetRowId(buffer, row.id);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const Column& column = m_columns[c];
        const Variant& value = row.values[c];
        if (value.IsNull()) {
            continue;
        }
        std::uint8_t* slot = buffer + column.offset + 1;
        buffer[column.offset] = 1;
        switch (column.type) {
        case ftString: {
            std::string text = value.AsString();
            // Copies at most the column's size. The slot is one byte longer and was zeroed, so
            // even a text cut to full length stays terminated.
            std::memcpy(slot, text.data(), std::min<std::size_t>(text.size(), column.size));
            break;
        }
        case ftSmallint:
            Save<std::int16_t>(slot, static_cast<std::int16_t>(value.AsInteger()));
            break;
        case ftWord:
            Save<std::uint16_t>(slot, static_cast<std::uint16_t>(value.AsInteger()));
            break;
        case ftBoolean:
            Save<std::int16_t>(slot, value.AsBoolean() ? 1 : 0);
            break;
        case ftInteger:
            Save<std::int32_t>(slot, value.AsInteger());
            break;
        case ftLargeint:
            Save<std::int64_t>(slot, value.AsInt64());
            break;
        case ftFloat:
        case ftCurrency:
            Save<double>(slot, value.AsDouble());
            break;
        case ftBCD:
            Save<TBcd>(slot, StrToBcd(value.AsString(), PointSettings()));
            break;
        // Dates are held as a day number, times as milliseconds since midnight, and date-times as
        // one millisecond count in a double. A time of 06:00 is saved as 21600000.
        case ftDate:
            Save<std::int32_t>(slot, DateTimeToTimeStamp(value.AsDateTime()).Date);
            break;
        case ftTime:
            Save<std::int32_t>(slot, DateTimeToTimeStamp(value.AsDateTime()).Time);
            break;
        case ftDateTime:
            Save<double>(slot, static_cast<double>(
                                   TimeStampToMSecs(DateTimeToTimeStamp(value.AsDateTime()))));
            break;
        default:
            // Blob columns add a copy of their bytes to m_blobs on each load. Entries are not
            // removed, so an index held in an older buffer stays good.
            m_blobs.push_back(value.AsString());
            Save<std::int32_t>(slot, static_cast<std::int32_t>(m_blobs.size() - 1));
            break;
        }
    }
}

// The inverse of LoadRow: turns the slots back into Variants, with a zero has-value byte giving
// null whatever the slot contains.
std::vector<Variant> TMemDataSet::ReadRow(TRecordBuffer buffer) const {
    std::vector<Variant> values;
    for (const Column& column : m_columns) {
        if (buffer[column.offset] == 0) {
            values.push_back(Null());
            continue;
        }
        const std::uint8_t* slot = buffer + column.offset + 1;
        switch (column.type) {
        case ftString: {
            const char* text = reinterpret_cast<const char*>(slot);
            // The length is bounded by the column's size, and the text ends at the first zero
            // byte.
            values.emplace_back(std::string(text, strnlen(text, column.size)));
            break;
        }
        case ftSmallint:
            values.emplace_back(static_cast<int>(Load<std::int16_t>(slot)));
            break;
        case ftWord:
            values.emplace_back(static_cast<int>(Load<std::uint16_t>(slot)));
            break;
        case ftBoolean:
            values.emplace_back(Load<std::int16_t>(slot) != 0);
            break;
        case ftInteger:
            values.emplace_back(Load<std::int32_t>(slot));
            break;
        case ftLargeint:
            values.emplace_back(static_cast<long long>(Load<std::int64_t>(slot)));
            break;
        case ftFloat:
        case ftCurrency:
            values.emplace_back(Load<double>(slot));
            break;
        case ftBCD:
            values.emplace_back(BcdToStr(Load<TBcd>(slot), PointSettings()));
            break;
        case ftDate:
            values.push_back(VarFromDateTime(TimeStampToDateTime({0, Load<std::int32_t>(slot)})));
            break;
        case ftTime:
            // kDateDelta is the day number of TDateTime zero, so the result is only a fraction of
            // a day: 21600000 ms gives 0.25.
            values.push_back(
                VarFromDateTime(TimeStampToDateTime({Load<std::int32_t>(slot), kDateDelta})));
            break;
        case ftDateTime:
            values.push_back(VarFromDateTime(TimeStampToDateTime(
                MSecsToTimeStamp(static_cast<std::int64_t>(Load<double>(slot))))));
            break;
        default:
            values.emplace_back(m_blobs.at(static_cast<std::size_t>(Load<std::int32_t>(slot))));
            break;
        }
    }
    return values;
}

// A detail column of -1 means there is no detail mode and the row passes. The comparison uses the
// key cached by MasterChanged and does not read the master's field again.
bool TMemDataSet::MatchesMaster(int index) const {
    if (m_detailColumn < 0) {
        return true;
    }
    TDataSet* master = m_masterLink.DataSet();
    // A detail without an open master shows no rows.
    if (master == nullptr || !master->Active()) {
        return false;
    }
    return VarSameValue(
        m_rows[static_cast<std::size_t>(index)].values[static_cast<std::size_t>(m_detailColumn)],
        m_masterKey);
}

// Decides whether a row is visible. The master key is tested first, so the filter handler is asked
// only about rows of the current master.
bool TMemDataSet::Accept(int index) {
    if (!MatchesMaster(index)) {
        return false;
    }
    if (!Filtered() || !OnFilterRecord) {
        return true;
    }
    // The row goes into its own buffer, and the dsFilter state makes ReadBuffer hand that buffer
    // to the handler's field reads, leaving the active record alone. A handler that does not
    // assign accept keeps the row.
    LoadRow(index, m_filterBuffer);
    bool accept = true;
    TDataSetState saved = SetTempState(dsFilter);
    try {
        OnFilterRecord(this, accept);
    } catch (...) {
        // The state must be restored before the exception leaves, or later field reads would still
        // go to the filter buffer.
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
    return accept;
}

// On success the cursor stands on the row that was loaded. Moving off either end parks it there,
// so that the opposite direction starts with the outermost row.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool /*doCheck*/) {
    int count = RowCount();
    int index = -1;
    switch (getMode) {
    case gmCurrent:
        if (m_cursor < 0) {
            return grBOF;
        }
        // Searches forward if the row at the cursor is no longer accepted: with the cursor at 2
        // and rows 2 and 3 refused, row 4 is returned. If none is left, the cursor stays where it
        // was.
        for (int i = m_cursor; i < count && index < 0; ++i) {
            index = Accept(i) ? i : -1;
        }
        if (index < 0) {
            return grEOF;
        }
        break;
    case gmNext:
        for (int i = std::max(m_cursor + 1, 0); i < count && index < 0; ++i) {
            index = Accept(i) ? i : -1;
        }
        if (index < 0) {
            m_cursor = count;
            return grEOF;
        }
        break;
    case gmPrior:
        // The cursor can stand at or beyond the row count; with 5 rows and the cursor at 5 the
        // search starts at 4.
        for (int i = std::min(m_cursor, count) - 1; i >= 0 && index < 0; --i) {
            index = Accept(i) ? i : -1;
        }
        if (index < 0) {
            m_cursor = -1;
            return grBOF;
        }
        break;
    }
    m_cursor = index;
    LoadRow(index, buffer);
    // Must follow LoadRow, which zeroes the calculated area.
    GetCalcFields(buffer);
    return grOK;
}

void TMemDataSet::InternalFirst() {
    m_cursor = -1;
}

void TMemDataSet::InternalLast() {
    m_cursor = RowCount();
}

// An id that is not stored, as in a new record, leaves the cursor unmoved, whereas
// InternalGotoBookmark raises an error for it.
void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    int index = IndexOfId(RowId(buffer));
    if (index >= 0) {
        m_cursor = index;
    }
}

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
    int id = 0;
    std::memcpy(&id, bookmark, sizeof id);
    int index = IndexOfId(id);
    if (index < 0) {
        DatabaseError(SRecordNotFound, this);
    }
    m_cursor = index;
}

// The bookmark is just the row id, so it still finds its row after other rows were inserted or
// deleted.
void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    std::memcpy(data, buffer + kIdOffset, sizeof(int));
}

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    std::memcpy(buffer + kIdOffset, data, sizeof(int));
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[kFlagOffset]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[kFlagOffset] = flag;
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
    // The size is checked before copying, so a shorter bookmark is not read past its end.
    if (bookmark.size() != sizeof(int)) {
        return false;
    }
    int id = 0;
    std::memcpy(&id, bookmark.data(), sizeof id);
    return IndexOfId(id) >= 0;
}

// --- field values -------------------------------------------------------------------

TRecordBuffer TMemDataSet::ReadBuffer() {
    // Picks the record that field reads see in the current state; null means there is none, and
    // the field reads as null.
    switch (State()) {
    case dsCalcFields:
        return CalcBuffer();
    case dsFilter:
        return m_filterBuffer;
    // Old values come from the stored row, which an edit does not touch until it is posted. They
    // go into m_stateBuffer so that the edited values survive. An inserted record has no old
    // values.
    case dsOldValue: {
        if (IsEmpty()) {
            return nullptr;
        }
        int index = IndexOfId(RowId(ActiveBuffer()));
        if (index < 0 || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
            return nullptr;
        }
        LoadRow(index, m_stateBuffer);
        return m_stateBuffer;
    }
    default:
        return IsEmpty() ? nullptr : ActiveBuffer();
    }
}

// Returns false for a null value or a missing record. A null buffer asks only whether there is a
// value. A positive FieldNo is a column number counted from 1, a negative one marks a field in the
// calculated area.
bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = ReadBuffer();
    if (record == nullptr) {
        return false;
    }
    int offset = 0;
    int slotSize = 0;
    if (field->FieldNo() > 0) {
        const Column& column = m_columns.at(static_cast<std::size_t>(field->FieldNo() - 1));
        offset = column.offset;
        // For blobs only the has-value answer is given; their bytes are read through
        // CreateBlobStream.
        slotSize = field->IsBlob() ? 0 : column.slotSize;
    } else if (field->FieldNo() < 0) {
        offset = m_calcOffset + field->Offset();
        slotSize = field->DataSize();
    } else {
        return false;
    }
    if (record[offset] == 0) {
        return false;
    }
    if (buffer != nullptr) {
        // The smaller of the two sizes is copied, so neither the slot nor the caller's buffer is
        // overrun.
        std::memcpy(buffer, record + offset + 1,
                    static_cast<std::size_t>(std::min(slotSize, field->DataSize())));
    }
    return true;
}

// A null buffer stores null. Fields in the calculated area are written without an edit state,
// since they are filled while records are merely being read.
void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
    if (field->FieldNo() < 0) {
        TRecordBuffer record = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
        int offset = m_calcOffset + field->Offset();
        record[offset] = buffer != nullptr ? 1 : 0;
        std::memset(record + offset + 1, 0, static_cast<std::size_t>(field->DataSize()));
        if (buffer != nullptr) {
            std::memcpy(record + offset + 1, buffer, static_cast<std::size_t>(field->DataSize()));
        }
    } else {
        if (!IsEditMode(State()) && State() != dsNewValue) {
            DatabaseError(SNotEditing, this);
        }
        // Runs before the record is touched, so a value refused with an exception leaves the
        // former one in place.
        field->Validate(buffer);
        const Column& column = m_columns.at(static_cast<std::size_t>(field->FieldNo() - 1));
        TRecordBuffer record = ActiveBuffer();
        record[column.offset] = buffer != nullptr ? 1 : 0;
        std::uint8_t* slot = record + column.offset + 1;
        // Clears what the copy below does not reach: the whole slot for null, or the bytes beyond
        // the field's data size.
        std::memset(slot, 0, static_cast<std::size_t>(column.slotSize));
        if (buffer != nullptr) {
            std::memcpy(slot, buffer,
                        static_cast<std::size_t>(std::min(column.slotSize, field->DataSize())));
        }
    }
    // No change event while calculated fields are filled or a filter runs, as the user's record is
    // not being edited then.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) {
        DataEvent(deFieldChange, FieldEventInfo(field));
    }
}

// Null values and missing records give an empty stream. Since the bytes come by way of ReadBuffer,
// a stream made in the dsOldValue state holds the stored blob, not the edited one.
std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    std::string bytes;
    TRecordBuffer record = ReadBuffer();
    if (record != nullptr && field->FieldNo() > 0) {
        const Column& column = m_columns.at(static_cast<std::size_t>(field->FieldNo() - 1));
        if (record[column.offset] != 0) {
            bytes = m_blobs.at(
                static_cast<std::size_t>(Load<std::int32_t>(record + column.offset + 1)));
        }
    }
    return std::make_unique<TMemBlobStream>(this, field, mode, bytes);
}

void TMemDataSet::StoreBlob(TField* field, const std::string& bytes) {
    const Column& column = m_columns.at(static_cast<std::size_t>(field->FieldNo() - 1));
    TRecordBuffer record = ActiveBuffer();
    // Appended instead of overwriting the old entry, because other buffers may still hold the old
    // index.
    m_blobs.push_back(bytes);
    // An empty blob is stored as null.
    record[column.offset] = bytes.empty() ? 0 : 1;
    Save<std::int32_t>(record + column.offset + 1, static_cast<std::int32_t>(m_blobs.size() - 1));
    DataEvent(deFieldChange, FieldEventInfo(field));
}

// --- editing ------------------------------------------------------------------------

void TMemDataSet::InsertRow(TRecordBuffer buffer, int at) {
    // The cursor can be -1 or past the end: with 3 rows, -1 becomes 0 and 5 becomes 3.
    at = std::clamp(at, 0, RowCount());
    StoredRow row{m_nextId++, ReadRow(buffer)};
    // Writes the new id into the buffer too, so that the record just posted can be found by id.
    SetRowId(buffer, row.id);
    m_rows.insert(m_rows.begin() + at, std::move(row));
    m_cursor = at;
}

void TMemDataSet::InternalPost() {
    Calls.push_back("InternalPost");
    TDataSet::InternalPost();
    if (FailPosts > 0) {
        // Counts down before throwing, so a value of 1 makes one post fail and lets a retry
        // through. The rows are still unchanged at this point.
        --FailPosts;
        DatabaseError("Post failed", this);
    }
    if (State() == dsEdit) {
        // Relies on the cursor standing on the edited row; ids and order are kept.
        m_rows.at(static_cast<std::size_t>(m_cursor)).values = ReadRow(ActiveBuffer());
    } else {
        InsertRow(ActiveBuffer(), m_cursor);
    }
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    Calls.push_back(append ? "InternalAddRecord(append)" : "InternalAddRecord(insert)");
    InsertRow(buffer, append ? RowCount() : m_cursor);
}

void TMemDataSet::InternalDelete() {
    Calls.push_back("InternalDelete");
    if (FailDeletes > 0) {
        --FailDeletes;
        DatabaseError("Delete failed", this);
    }
    // The cursor is not moved and so now points at the following row: deleting ID 3 at index 2
    // leaves index 2 on ID 4, where a gmCurrent read continues.
    m_rows.erase(m_rows.begin() + m_cursor);
}

// This hook and the three below only record the call. Edits live in the active buffer until
// posted, so the stored rows need no preparing or undoing.
void TMemDataSet::InternalEdit() {
    Calls.push_back("InternalEdit");
}
void TMemDataSet::InternalInsert() {
    Calls.push_back("InternalInsert");
}
void TMemDataSet::InternalCancel() {
    Calls.push_back("InternalCancel");
}
void TMemDataSet::InternalRefresh() {
    Calls.push_back("InternalRefresh");
}

// --- numbering, searching, filtering, master --------------------------------------

int TMemDataSet::GetRecNo() {
    // The number counts accepted rows only, from 1: with a filter for even IDs, ID 4 is record 2.
    // A new record that is not yet stored gives 0.
    if (IsEmpty()) {
        return 0;
    }
    int index = IndexOfId(RowId(ActiveBuffer()));
    int number = 0;
    for (int i = 0; i <= index; ++i) {
        number += Accept(i) ? 1 : 0;
    }
    return number;
}

// Runs the filter handler over the rows on each call, so the cost grows with the number of rows.
int TMemDataSet::GetRecordCount() {
    int count = 0;
    for (int i = 0; i < RowCount(); ++i) {
        count += Accept(i) ? 1 : 0;
    }
    return count;
}

void TMemDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    int number = 0;
    for (int i = 0; i < RowCount(); ++i) {
        // The number rises only for accepted rows, because && skips the increment for refused
        // ones. A value out of range leaves the position alone and fires no scroll events.
        if (Accept(i) && ++number == value) {
            DoBeforeScroll();
            m_cursor = i;
            Resync(rmCenter);
            DoAfterScroll();
            return;
        }
    }
}

void TMemDataSet::SetFiltered(bool filtered) {
    TDataSet::SetFiltered(filtered);
    if (Active()) {
        // The buffered rows were chosen under the former setting, so they are fetched anew from
        // the start.
        First();
    }
}

// Searches the accepted rows from the first one, whatever the current position. The cursor moves
// and the scroll events fire only on a match.
bool TMemDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                         TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> keys = GetFieldList(keyFields);
    for (int i = 0; i < RowCount(); ++i) {
        if (!Accept(i)) {
            continue;
        }
        bool match = true;
        for (std::size_t k = 0; k < keys.size() && match; ++k) {
            const Variant& stored = m_rows[static_cast<std::size_t>(i)]
                                        .values[static_cast<std::size_t>(keys[k]->FieldNo() - 1)];
            // A single key is passed as a plain value, several as an array in the order of the
            // fields.
            Variant key =
                keys.size() == 1 ? keyValues : VarArrayGet(keyValues, {static_cast<int>(k)});
            if (VarIsStr(key) && !stored.IsNull()) {
                std::string text = stored.AsString();
                std::string wanted = key.AsString();
                if ((options & loPartialKey) != 0) {
                    // Cut to the length of the key, so with loPartialKey the key "row1" also finds
                    // "row10".
                    text = text.substr(0, wanted.size());
                }
                match = (options & loCaseInsensitive) != 0 ? AnsiSameText(text, wanted)
                                                           : text == wanted;
            } else {
                match = VarSameValue(stored, key);
            }
        }
        if (match) {
            DoBeforeScroll();
            m_cursor = i;
            Resync(rmExact | rmCenter);
            DoAfterScroll();
            return true;
        }
    }
    return false;
}

// Reads the stored rows directly and leaves cursor and buffers alone. Values must match exactly,
// as there are no options. One result field gives a plain value, several give an array, and no
// match gives null.
Variant TMemDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                            std::string_view resultFields) {
    std::vector<TField*> keys = GetFieldList(keyFields);
    std::vector<TField*> results = GetFieldList(resultFields);
    for (int i = 0; i < RowCount(); ++i) {
        const std::vector<Variant>& row = m_rows[static_cast<std::size_t>(i)].values;
        bool match = Accept(i);
        for (std::size_t k = 0; k < keys.size() && match; ++k) {
            Variant key =
                keys.size() == 1 ? keyValues : VarArrayGet(keyValues, {static_cast<int>(k)});
            match = VarSameValue(row[static_cast<std::size_t>(keys[k]->FieldNo() - 1)], key);
        }
        if (match) {
            if (results.size() == 1) {
                return row[static_cast<std::size_t>(results[0]->FieldNo() - 1)];
            }
            std::vector<Variant> values;
            for (TField* field : results) {
                values.push_back(row[static_cast<std::size_t>(field->FieldNo() - 1)]);
            }
            return VarArrayOf(values);
        }
    }
    return Null();
}

// Takes over the master's present key, or null if the master is missing, closed or empty, and
// re-reads the detail only if the key differs. Moving between two master records with the same key
// therefore costs nothing.
void TMemDataSet::MasterChanged() {
    TDataSet* master = m_masterLink.DataSet();
    Variant key = master != nullptr && master->Active() && !master->IsEmpty()
                      ? master->FieldByName(m_masterField)->Value()
                      : Null();
    // A closed detail just remembers the key, and its rows are matched against it once it opens.
    if (!Active()) {
        m_masterKey = key;
        return;
    }
    // Nullness is compared as well, so a switch between null and a value counts as a change
    // whatever VarSameValue says of the pair.
    if (VarSameValue(key, m_masterKey) && key.IsNull() == m_masterKey.IsNull()) {
        return;
    }
    // Must be set before First, because the rows it fetches are tested against this key.
    m_masterKey = key;
    ++m_masterReopens;
    First();
}
