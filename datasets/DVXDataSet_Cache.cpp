// TDVXCustomDataSet: the row cache, the record layout and the transfer of values between
// statements, the cache, record buffers and fields.
#include <algorithm>
#include <cstring>

#include "datasets/DVXDataSet.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"

namespace {

template <class T> T Load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T> void Save(void* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

constexpr std::int64_t kMSecsPerDay64 = kMSecsPerDay;

bool IsText(short sqlType) {
    return sqlType == SQL_VARYING || sqlType == SQL_TEXT;
}

// raw / 10^places as the nearest double.
double Unscale(std::int64_t raw, int places) {
    return static_cast<double>(static_cast<long double>(raw) / PowerOfTen(places));
}

} // namespace

int TDVXCustomDataSet::RowNumberOf(const std::uint8_t* buffer) {
    return Load<std::int32_t>(buffer + kRowNumberOffset);
}

void TDVXCustomDataSet::SetRowNumberOf(std::uint8_t* buffer, int rowNumber) {
    Save<std::int32_t>(buffer + kRowNumberOffset, rowNumber);
}

int TDVXCustomDataSet::OldCopyOffsetOf(const std::uint8_t* buffer) {
    return Load<std::int32_t>(buffer + kOldCopyOffset);
}

void TDVXCustomDataSet::SetOldCopyOffsetOf(std::uint8_t* buffer, int offset) {
    Save<std::int32_t>(buffer + kOldCopyOffset, offset);
}

// --- the cache blocks ------------------------------------------------------------------------

void TDVXCustomDataSet::SeekCacheBlock(TCacheBlock& block, std::size_t slot) {
    const std::size_t capacity = block.Capacity();
    if (capacity <= slot) {
        const std::size_t unit = std::max<std::size_t>(m_growthUnit, 1);
        block.SetCapacity(capacity + ((slot - capacity) / unit + 1) * unit);
    }
}

std::size_t TDVXCustomDataSet::RowSlot(int rowNumber) const {
    return static_cast<std::size_t>(m_uniDirectional ? rowNumber % 2 : rowNumber);
}

std::uint8_t* TDVXCustomDataSet::OldCopyOf(const std::uint8_t* record) const {
    const int offset = OldCopyOffsetOf(record);
    if (offset < 0) {
        return nullptr;
    }
    const std::size_t slot = static_cast<std::size_t>(offset) / m_oldCopies.SlotSize();
    return slot < m_oldCopies.Written() ? m_oldCopies.At(slot) : nullptr;
}

const std::uint8_t* TDVXCustomDataSet::CachedRecord(int rowNumber) const {
    if (rowNumber < 0 || rowNumber >= m_rowCount) {
        return nullptr;
    }
    const std::size_t slot = RowSlot(rowNumber);
    return slot < m_rows.Written() ? m_rows.At(slot) : nullptr;
}

void TDVXCustomDataSet::LoadRow(int rowNumber, TRecordBuffer buffer, bool oldVersion) {
    const std::size_t slot = RowSlot(rowNumber);
    SeekCacheBlock(m_rows, slot);
    m_rows.Read(slot, buffer);
    if (!oldVersion) {
        return;
    }
    const int oldCopy = OldCopyOffsetOf(buffer);
    if (m_cachedUpdates && oldCopy >= 0 && m_oldCopies.Capacity() > 0) {
        m_oldCopies.Read(static_cast<std::size_t>(oldCopy) / m_oldCopies.SlotSize(), buffer);
    } else if (!m_editSave.empty() && RowNumberOf(m_editSave.data()) == rowNumber) {
        std::memcpy(buffer, m_editSave.data(), static_cast<std::size_t>(m_recordSize));
    }
}

void TDVXCustomDataSet::StoreRow(int rowNumber, TRecordBuffer buffer) {
    if (rowNumber < 0) {
        return;
    }
    const std::size_t slot = RowSlot(rowNumber);
    SeekCacheBlock(m_rows, slot);
    m_rows.Write(slot, buffer);
}

void TDVXCustomDataSet::KeepOldCopy(TRecordBuffer row) {
    if (row == nullptr || RowNumberOf(row) < 0) {
        return;
    }
    const auto size = static_cast<std::size_t>(m_recordSize);
    if (m_cachedUpdates) {
        // The snapshot has no blob streams: they belong to the current version.
        std::vector<std::uint8_t> snapshot(row, row + size);
        std::memset(snapshot.data() + m_blobOffset, 0,
                    size - static_cast<std::size_t>(m_blobOffset));
        int offset = OldCopyOffsetOf(row);
        if (offset < 0) {
            offset = static_cast<int>(m_oldCopies.Written() * size);
            SetOldCopyOffsetOf(row, offset);
            SetOldCopyOffsetOf(snapshot.data(), offset);
        }
        const std::size_t slot = static_cast<std::size_t>(offset) / size;
        SeekCacheBlock(m_oldCopies, slot);
        m_oldCopies.Write(slot, snapshot.data());
    }
    StoreRow(RowNumberOf(row), row);
}

void TDVXCustomDataSet::StoreOldCopy(const std::uint8_t* record) {
    const int offset = OldCopyOffsetOf(record);
    if (!m_cachedUpdates || offset < 0 || m_oldCopies.Capacity() == 0) {
        return;
    }
    const std::size_t slot = static_cast<std::size_t>(offset) / m_oldCopies.SlotSize();
    SeekCacheBlock(m_oldCopies, slot);
    m_oldCopies.Write(slot, record);
}

void TDVXCustomDataSet::ShiftRows(int first, int last, int delta) {
    if (first > last) {
        return;
    }
    SeekCacheBlock(m_rows, RowSlot(last + std::max(delta, 0)));
    // Row by row from the end the rows move towards, so none is overwritten before it moved.
    const int step = delta > 0 ? -1 : 1;
    const int from = delta > 0 ? last : first;
    const int to = delta > 0 ? first : last;
    for (int row = from; row != to + step; row += step) {
        m_rows.Copy(RowSlot(row), RowSlot(row + delta));
        RenumberRecord(m_rows.At(RowSlot(row + delta)), row + delta);
    }
    // The edit save buffer names its row by number: it follows the row it holds.
    if (!m_editSave.empty()) {
        const int saved = RowNumberOf(m_editSave.data());
        if (saved >= first && saved <= last) {
            SetRowNumberOf(m_editSave.data(), saved + delta);
        } else if (delta < 0 && saved == first + delta) {
            // Its row was overwritten by the rows moving down.
            SetRowNumberOf(m_editSave.data(), -1);
        }
    }
    CachedRowsChanged();
}

void TDVXCustomDataSet::ReserveRows(int rows) {
    if (m_uniDirectional || m_recordSize == 0) {
        return;
    }
    const auto slots = static_cast<std::size_t>(m_rowCount + rows);
    if (slots == m_rows.Capacity() || slots == 0) {
        return;
    }
    m_rows.SetCapacity(slots);
    m_rows.Trim();
}

// --- record buffers ------------------------------------------------------------------------

TRecordBuffer TDVXCustomDataSet::AllocRecordBuffer() {
    auto* buffer = new std::uint8_t[static_cast<std::size_t>(m_recordSize)];
    std::memcpy(buffer, m_template.data(), static_cast<std::size_t>(m_recordSize));
    return buffer;
}

void TDVXCustomDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

void TDVXCustomDataSet::InternalInitRecord(TRecordBuffer buffer) {
    std::memcpy(buffer, m_template.data(), static_cast<std::size_t>(m_recordSize));
}

void TDVXCustomDataSet::ClearCalcFields(TRecordBuffer buffer) {
    std::memset(buffer + m_calcOffset, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

TRecordBuffer TDVXCustomDataSet::ActiveRowBuffer() const {
    if (State() == dsCalcFields) {
        return CalcBuffer();
    }
    if (!m_cursorOpen || IsEmpty()) {
        return nullptr;
    }
    return ActiveBuffer();
}

bool TDVXCustomDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    if (IsEmpty() || ActiveBuffer() == nullptr || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
        return false;
    }
    UpdateCursorPos();
    LoadRow(RowNumberOf(ActiveBuffer()), buffer, false);
    return true;
}

TUpdateStatus TDVXCustomDataSet::UpdateStatus() const {
    TRecordBuffer buffer = ActiveRowBuffer();
    return buffer != nullptr ? static_cast<TUpdateStatus>(buffer[kRowKindOffset]) : usUnmodified;
}

bool TDVXCustomDataSet::IsRowVisible(TRecordBuffer buffer) {
    if (m_showAll) {
        return true;
    }
    const TCachedUpdateStatus status = UpdateStatusOf(buffer);
    return m_updateRecordTypes.Contains(status) &&
           !(status == cusUnmodified && buffer[kRowKindOffset] == usDeleted);
}

// --- bookmarks -----------------------------------------------------------------------------

void TDVXCustomDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    if (IsEmpty()) {
        return;
    }
    Save<std::int32_t>(data, RowNumberOf(buffer));
    Save<std::int32_t>(static_cast<std::uint8_t*>(data) + 4, ActiveRecord());
}

void TDVXCustomDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    if (data != nullptr) {
        SetRowNumberOf(buffer, Load<std::int32_t>(data));
    }
}

TBookmarkFlag TDVXCustomDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[kBookmarkFlagOffset]);
}

void TDVXCustomDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[kBookmarkFlagOffset] = flag;
}

// --- statement rows into records -------------------------------------------------------------

int TDVXCustomDataSet::SlotSize(const TDVXXSQLVAR& column) const {
    const int declared = std::max(column.Size(), 0);
    switch (column.SQLType()) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
    case SQL_TIMESTAMP:
    case SQL_INT64:
        return 8;
    case SQL_LONG:
    case SQL_SHORT:
        return column.Scale() < 0 ? 8 : 4;
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
        return 4;
    default:
        return declared;
    }
}

void TDVXCustomDataSet::ConvertColumn(TDVXXSQLVAR& column, const TDVXFieldDescr& descr,
                                      std::uint8_t* slot) const {
    const char* data = column.Data()->sqldata;
    const int scale = column.Scale();
    switch (column.SQLType()) {
    case SQL_VARYING: {
        // The length word can claim more than the column holds: never past the slot.
        const auto length =
            static_cast<std::size_t>(std::clamp<int>(Load<ISC_SHORT>(data), 0, descr.Size));
        std::memcpy(slot, data + 2, length);
        std::memset(slot + length, 0, static_cast<std::size_t>(descr.Size) - length);
        break;
    }
    case SQL_FLOAT:
        Save<double>(slot, Load<float>(data));
        break;
    case SQL_LONG:
    case SQL_SHORT: {
        const std::int32_t value =
            column.SQLType() == SQL_LONG ? Load<ISC_LONG>(data) : Load<ISC_SHORT>(data);
        if (scale < 0) {
            Save<double>(slot, Unscale(value, -scale));
        } else {
            Save<std::int32_t>(slot, value);
        }
        break;
    }
    case SQL_TIMESTAMP: {
        const auto stamp = Load<ISC_TIMESTAMP>(data);
        const std::int64_t day =
            static_cast<std::int64_t>(stamp.timestamp_date) + kTimeStampSqlDateDelta;
        Save<double>(slot, static_cast<double>(day * kMSecsPerDay64 + stamp.timestamp_time / 10));
        break;
    }
    case SQL_TYPE_TIME:
        Save<std::int32_t>(slot, static_cast<std::int32_t>(Load<ISC_TIME>(data) / 10));
        break;
    case SQL_TYPE_DATE:
        Save<std::int32_t>(slot, Load<ISC_DATE>(data) + kTimeStampSqlDateDelta);
        break;
    case SQL_INT64: {
        const std::int64_t raw = Load<ISC_INT64>(data);
        if (scale < -4 && !m_prepareOptions.Contains(psSQLINT64ToBCD)) {
            Save<double>(slot, Unscale(raw, -scale));
        } else {
            Save<std::int64_t>(slot, raw);
        }
        break;
    }
    default:
        // Text, doubles, identifiers, booleans: the bytes as the server sent them.
        std::memcpy(slot, data, static_cast<std::size_t>(descr.Size));
        break;
    }
}

void TDVXCustomDataSet::FetchRowIntoBuffer(TDVXQuery& statement, int rowNumber, bool store,
                                           TRecordBuffer buffer) {
    if (rowNumber >= 0 && BlobFieldCount() > 0) {
        ReleaseBlobPointers(statement, buffer);
    }
    buffer[kBookmarkFlagOffset] = bfCurrent;
    SetRowNumberOf(buffer, rowNumber);
    buffer[kUpdateStatusOffset] = cusUnmodified;
    buffer[kRowKindOffset] = usUnmodified;
    Save<std::int32_t>(buffer + kOldCopyOffset, -1);
    TDVXXSQLDA& output = statement.Current();
    const bool fromSelect = &statement == m_selectQuery;
    const int count = output.Count();
    for (int i = 0; i < count; ++i) {
        TDVXXSQLVAR& column = output.Vars(i);
        const int index = fromSelect ? i : m_selectQuery->FieldIndex(column.Name());
        if (index < 0) {
            continue;
        }
        if (rowNumber == -1) {
            const bool isDBKey = column.Name() == "DB_KEY" || column.Name() == "RDB$DB_KEY";
            const int scale = column.Scale();
            short type = column.SQLType();
            if ((type == SQL_LONG || type == SQL_SHORT) && scale < 0) {
                type = SQL_DOUBLE;
            }
            m_descrs.Add(type, static_cast<short>(scale), isDBKey, column.IsNullable(),
                         SlotSize(column));
            m_descrs.Items(index).SubType = column.Data()->sqlsubtype;
        }
        TDVXFieldDescr& descr = m_descrs.Items(index);
        const bool isNull = rowNumber < 0 || (descr.Nullable && column.IsNull());
        buffer[kHeaderSize + index] = isNull ? 1 : 0;
        if (rowNumber == -1) {
            descr.Offset = m_dataEnd;
            m_dataEnd += descr.Size;
        } else if (!isNull) {
            ConvertColumn(column, descr, buffer + descr.Offset);
        }
    }
    if (store) {
        StoreRow(rowNumber, buffer);
    }
    if (rowNumber >= 0 && AfterFetchRecord) {
        bool stop = false;
        AfterFetchRecord(&statement, rowNumber, stop);
        if (stop) {
            ++m_rowCount;
            Abort();
        }
    }
}

// --- field values --------------------------------------------------------------------------

bool TDVXCustomDataSet::ReadsRawBcd(const TField* field) const {
    const auto* bcd = dynamic_cast<const TDVXBCDField*>(field);
    return bcd != nullptr && bcd->RawRead();
}

void TDVXCustomDataSet::CopyText(const TDVXFieldDescr& descr, const std::uint8_t* slot,
                                 TField* field, char* destination) const {
    if (field->Size() < descr.Size) {
        RaiseClientError(74, {Name(), field->FieldName()});
    }
    std::memcpy(destination, slot, static_cast<std::size_t>(descr.Size));
    auto length = static_cast<std::size_t>(descr.Size);
    if (descr.IsDBKey) {
        // Key bytes are no text: nothing is trimmed.
    } else if (m_options.Contains(poTrimCharFields)) {
        while (length > 0 && static_cast<unsigned char>(destination[length - 1]) <= ' ') {
            --length;
        }
    } else if (descr.SQLType == SQL_VARYING) {
        length = strnlen(destination, length);
    }
    length = std::min(length, static_cast<std::size_t>(field->Size()));
    destination[length] = '\0';
}

bool TDVXCustomDataSet::GetFieldData(TField* field, void* buffer) {
    const TDataSetState state = State();
    TRecordBuffer source = nullptr;
    if (m_rowAddressedRead) {
        if (m_addressedRow < 0 || m_addressedRow >= m_rowCount) {
            return false;
        }
        LoadRow(m_addressedRow, m_scratch.data(), state == dsOldValue);
        source = m_scratch.data();
    } else {
        m_addressedRow = m_cursor;
        switch (state) {
        case dsFilter:
            if (m_cursor < 0 || m_cursor >= m_rowCount) {
                return false;
            }
            LoadRow(m_cursor, m_scratch.data(), false);
            source = m_scratch.data();
            break;
        case dsNewValue:
        case dsOldValue: {
            TRecordBuffer active = ActiveRowBuffer();
            if (active == nullptr) {
                return false;
            }
            const int row = RowNumberOf(active);
            if (row >= 0 && row < m_rowCount) {
                LoadRow(row, m_scratch.data(), state == dsOldValue);
                source = m_scratch.data();
            } else if (state == dsNewValue) {
                source = active;
            } else {
                return false;
            }
            break;
        }
        default:
            source = ActiveRowBuffer();
            break;
        }
    }
    // A filter deciding on this row, and the handlers of a row being applied or sorted
    // (an addressed row), look at it whatever its visibility says. Otherwise the statuses
    // decide: a descendant's filter judged the row when it was read, and running it again
    // for every field read would be slow and could judge another row.
    if (source == nullptr) {
        return false;
    }
    if (!m_rowAddressedRead) {
        if (state != dsOldValue && state != dsFilter && !TDVXCustomDataSet::IsRowVisible(source)) {
            return false;
        }
        if (IsFiltering() && m_filterPassCount == 0 && state != dsInsert && state != dsFilter) {
            return false;
        }
    }
    auto* destination = static_cast<std::uint8_t*>(buffer);
    if (field->FieldNo() < 0) {
        const std::uint8_t* slot = source + m_calcOffset + field->Offset();
        const bool hasValue = slot[0] != 0;
        if (hasValue && destination != nullptr) {
            std::memcpy(destination, slot + 1, static_cast<std::size_t>(field->DataSize()));
        }
        return hasValue;
    }
    if (field->FieldNo() == 0 || field->FieldNo() > m_columnCount ||
        (state == dsBrowse && RowNumberOf(source) >= m_rowCount)) {
        return false;
    }
    const int index = field->FieldNo() - 1;
    const TDVXFieldDescr& descr = m_descrs.Items(index);
    if (descr.SQLType == SQL_BLOB && state != dsOldValue) {
        // A blob written since the row was posted: its content says whether it is null.
        TDVXBlobStream* stream = RowBlobStream(source, field);
        if (stream != nullptr && stream->Modified()) {
            const bool hasValue = stream->Size() > 0;
            if (hasValue && destination != nullptr) {
                std::memcpy(destination, source + descr.Offset, sizeof(ISC_QUAD));
            }
            return hasValue;
        }
    }
    if (source[kHeaderSize + index] != 0) {
        return false;
    }
    if (destination == nullptr) {
        return true;
    }
    const std::uint8_t* slot = source + descr.Offset;
    if (IsText(descr.SQLType)) {
        CopyText(descr, slot, field, reinterpret_cast<char*>(destination));
    } else if (field->DataType() == ftBCD && !ReadsRawBcd(field)) {
        TBcd bcd;
        ScaledInt64ToBCD(-descr.Scale, bcd, Load<std::int64_t>(slot));
        Save<TBcd>(destination, bcd);
    } else {
        const auto size = static_cast<std::size_t>(field->DataSize());
        const std::size_t copied = std::min(size, static_cast<std::size_t>(descr.Size));
        std::memcpy(destination, slot, copied);
        std::memset(destination + copied, 0, size - copied);
    }
    return true;
}

bool TDVXCustomDataSet::EmptyTextIsNull(TField* field, const TDVXFieldDescr& descr) {
    const std::string table = FieldOriginTable(field);
    if (table.empty() || Database() == nullptr) {
        return true;
    }
    TpDVXFieldInfo* info =
        TableInfoCollect().GetFieldInfo(Database(), table, FieldOriginColumn(field));
    if (info != nullptr && info->DefaultValue().empty() && info->DefaultIsEmptyString()) {
        return descr.Nullable;
    }
    return true;
}

void TDVXCustomDataSet::SetFieldData(TField* field, const void* buffer) {
    TRecordBuffer target = ActiveRowBuffer();
    if (target == nullptr) {
        target = ActiveBuffer();
    }
    if (target == nullptr) {
        return;
    }
    const TDataSetState state = State();
    const auto* source = static_cast<const std::uint8_t*>(buffer);
    if (field->FieldNo() < 0) {
        std::uint8_t* slot = target + m_calcOffset + field->Offset();
        slot[0] = source != nullptr ? 1 : 0;
        if (source != nullptr) {
            std::memcpy(slot + 1, source, static_cast<std::size_t>(field->DataSize()));
        }
        StoreRow(RowNumberOf(target), target);
    } else {
        CheckEditState();
        AssignInsertPosition();
        if (field->FieldNo() >= 1 && field->FieldNo() <= m_columnCount) {
            field->Validate(buffer);
            const int index = field->FieldNo() - 1;
            const TDVXFieldDescr& descr = m_descrs.Items(index);
            bool setNull = source == nullptr;
            if (!setNull && source[0] == 0) {
                auto* text = dynamic_cast<TDVXStringField*>(field);
                if (text != nullptr && text->EmptyStrToNull()) {
                    setNull = EmptyTextIsNull(field, descr);
                }
            }
            std::uint8_t* slot = target + descr.Offset;
            if (setNull) {
                target[kHeaderSize + index] = 1;
            } else {
                if (field->DataType() == ftBCD && !dynamic_cast<TDVXBCDField*>(field)) {
                    std::int64_t raw = 0;
                    if (!BcdToScaled(Load<TBcd>(source), -descr.Scale, raw)) {
                        RaiseClientError(kClientInvalidConversion);
                    }
                    Save<std::int64_t>(slot, raw);
                } else {
                    std::memcpy(slot, source, static_cast<std::size_t>(descr.Size));
                }
                target[kHeaderSize + index] = 0;
            }
            if (target[kRowKindOffset] == usUnmodified) {
                target[kRowKindOffset] = state == dsInsert ? usInserted : usModified;
            }
            StoreRow(RowNumberOf(target), target);
            SetModified(true);
        }
    }
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
        DataEvent(deFieldChange, FieldEventInfo(field));
    }
}
