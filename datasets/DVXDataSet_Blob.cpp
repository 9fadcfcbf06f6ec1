// TDVXCustomDataSet: the blob streams of cached rows, CreateBlobStream and the write-back of
// blobs at post, cancel and refresh; TDVXDSBlobStream.
#include "datasets/DVXDataSet_Blob.h"

#include <cstring>

#include "datasets/DVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "platform/core/ScopeGuard.h"

namespace {

// The stream may be freed: nothing it holds goes to the server any more.
void Discard(std::unique_ptr<TDVXBlobStream>& stream) {
    if (stream != nullptr) {
        stream->RevertToSaved();
        stream.reset();
    }
}

} // namespace

// --- TDVXDSBlobStream
// ------------------------------------------------------------------------------

TDVXDSBlobStream::TDVXDSBlobStream(TField* field, TBlobStreamMode mode, TDVXBlobStream* inner,
                                   std::unique_ptr<TDVXBlobStream> owned)
    : m_field(field), m_inner(inner), m_owned(std::move(owned)) {
    m_inner->Seek(0, soBeginning);
    if (mode == bmWrite) {
        // Emptying is a change of its own: the post must write the empty blob.
        TMemoryStream empty;
        m_inner->LoadFromStream(empty);
        MarkWritten();
    }
}

TDVXDSBlobStream::~TDVXDSBlobStream() {
    try {
        Flush();
    } catch (...) {
        // A destructor cannot report the change event's failure; Flush reports it.
    }
}

void TDVXDSBlobStream::MarkWritten() {
    m_written = true;
    m_field->SetModified(true);
    if (auto* dataSet = dynamic_cast<TDVXCustomDataSet*>(m_field->DataSet())) {
        dataSet->SetModified(true);
    }
}

void TDVXDSBlobStream::SendFieldChange() {
    if (auto* dataSet = dynamic_cast<TDVXCustomDataSet*>(m_field->DataSet())) {
        dataSet->DataEvent(deFieldChange, FieldEventInfo(m_field));
    }
}

void TDVXDSBlobStream::SetSize(std::int64_t size) {
    m_inner->SetSize(size);
}

std::int64_t TDVXDSBlobStream::Read(void* buffer, std::int64_t count) {
    return m_inner->Read(buffer, count);
}

std::int64_t TDVXDSBlobStream::Write(const void* buffer, std::int64_t count) {
    TDataSet* dataSet = m_field->DataSet();
    if (dataSet == nullptr || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) {
        RaiseClientError(43);
    }
    MarkWritten();
    const std::int64_t written = m_inner->Write(buffer, count);
    SendFieldChange();
    return written;
}

std::int64_t TDVXDSBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    return m_inner->Seek(offset, origin);
}

std::int64_t TDVXDSBlobStream::Size() {
    return m_inner->Size();
}

void TDVXDSBlobStream::Flush() {
    if (!m_written) {
        return;
    }
    m_written = false;
    if (!m_field->Modified()) {
        m_field->SetModified(true);
    }
    SendFieldChange();
}

// --- the rows' streams
// -------------------------------------------------------------------------------

std::size_t TDVXCustomDataSet::BlobPointerOffset(const TField* field) const {
    return static_cast<std::size_t>(m_blobOffset) + 4 * static_cast<std::size_t>(field->Offset());
}

TDVXBlobStream* TDVXCustomDataSet::RowBlobStream(const std::uint8_t* row,
                                                 const TField* field) const {
    if (row == nullptr || !field->IsBlob() || field->FieldKind() != fkData || field->Offset() < 0 ||
        field->Offset() >= BlobFieldCount()) {
        return nullptr;
    }
    std::int32_t index = 0;
    std::memcpy(&index, row + BlobPointerOffset(field), sizeof index);
    if (index <= 0 || static_cast<std::size_t>(index) > m_blobStreams.size()) {
        return nullptr;
    }
    return m_blobStreams[static_cast<std::size_t>(index - 1)].get();
}

std::vector<TField*> TDVXCustomDataSet::BlobDataFields() const {
    std::vector<TField*> fields;
    for (TField* field : Fields()) {
        const TDVXFieldDescr* descr = ColumnDescr(field);
        if (field->IsBlob() && descr != nullptr && descr->SQLType == SQL_BLOB) {
            fields.push_back(field);
        }
    }
    return fields;
}

std::unique_ptr<TDVXBlobStream> TDVXCustomDataSet::NewBlobStream(TField* field,
                                                                 const std::uint8_t* row) {
    auto stream = std::make_unique<TDVXBlobStream>(field->FieldNo(), nullptr);
    const int index = field->FieldNo() - 1;
    stream->SetBlobSubType(m_descrs.Items(index).SubType);
    stream->SetMode(bmReadWrite);
    stream->SetDatabase(Database());
    stream->SetTransaction(Transaction());
    ISC_QUAD id{};
    if (row[kHeaderSize + index] == 0) {
        std::memcpy(&id, row + m_descrs.Items(index).Offset, sizeof id);
    }
    stream->SetBlobID(id);
    if (m_cachedUpdates) {
        ReadBlobNow(*stream);
    }
    return stream;
}

void TDVXCustomDataSet::ReadBlobNow(TDVXBlobStream& stream) {
    TDVXDatabase* database = stream.Database();
    TDVXTransaction* transaction = stream.Transaction();
    const bool connect = database != nullptr && !database->Connected();
    if (connect) {
        database->Open();
    }
    TOnExit disconnect([database, connect] {
        if (connect) {
            database->Close();
        }
    });
    const bool start = transaction != nullptr && !transaction->Active();
    if (start) {
        transaction->StartTransaction();
    }
    try {
        stream.Seek(0, soBeginning);
    } catch (...) {
        if (start) {
            transaction->Rollback();
        }
        throw;
    }
    if (start) {
        transaction->Commit();
    }
}

std::unique_ptr<TStream> TDVXCustomDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    if (field == nullptr) {
        return nullptr;
    }
    TDataSetState state = State();
    if (mode == bmWrite) {
        const TDataSetState editing =
            state == dsNewValue || state == dsOldValue ? m_savedState : state;
        // Refused before the content is emptied.
        if (editing != dsEdit && editing != dsInsert) {
            RaiseClientError(43);
        }
    }
    std::vector<std::uint8_t> temporary;
    TRecordBuffer row = nullptr;
    bool oldVersion = false;
    auto loadCopy = [&](int rowNumber, bool old) {
        temporary = m_template;
        LoadRow(rowNumber, temporary.data(), old);
        row = temporary.data();
    };
    if (m_cursorOpen && !m_template.empty()) {
        if (m_rowAddressedRead) {
            if (m_addressedRow >= 0 && m_addressedRow < m_rowCount) {
                oldVersion = state == dsOldValue;
                loadCopy(m_addressedRow, oldVersion);
            }
        } else if (state == dsFilter) {
            const int rowNumber = std::min(m_cursor, m_rowCount - 1);
            if (rowNumber >= 0) {
                loadCopy(rowNumber, false);
            }
        } else if (state == dsNewValue || state == dsOldValue) {
            TRecordBuffer active = ActiveRowBuffer();
            const int rowNumber = active != nullptr ? RowNumberOf(active) : -1;
            oldVersion = state == dsOldValue;
            if (rowNumber >= 0 && rowNumber < m_rowCount) {
                loadCopy(rowNumber, oldVersion);
            } else if (!oldVersion) {
                row = active;
            }
        } else {
            row = ActiveRowBuffer();
        }
    }
    const TDVXFieldDescr* descr = ColumnDescr(field);
    if (row == nullptr || descr == nullptr) {
        // No row to keep it: a stream of the wrapper's own.
        auto stream = std::make_unique<TDVXBlobStream>(field->FieldNo(), nullptr);
        if (descr != nullptr) {
            stream->SetBlobSubType(descr->SubType);
        }
        stream->SetMode(bmReadWrite);
        stream->SetDatabase(Database());
        stream->SetTransaction(Transaction());
        TDVXBlobStream* inner = stream.get();
        return std::make_unique<TDVXDSBlobStream>(field, mode, inner, std::move(stream));
    }
    if (descr->SQLType != SQL_BLOB) {
        return nullptr;
    }
    if (oldVersion) {
        // The old version must not take the place of the row's pending change.
        std::unique_ptr<TDVXBlobStream> stream = NewBlobStream(field, row);
        TDVXBlobStream* inner = stream.get();
        return std::make_unique<TDVXDSBlobStream>(field, mode, inner, std::move(stream));
    }
    TDVXBlobStream* inner = RowBlobStream(row, field);
    if (inner == nullptr) {
        AssignInsertPosition();
        std::unique_ptr<TDVXBlobStream> stream = NewBlobStream(field, row);
        inner = stream.get();
        m_blobStreams.push_back(std::move(stream));
        const auto index = static_cast<std::int32_t>(m_blobStreams.size());
        std::memcpy(row + BlobPointerOffset(field), &index, sizeof index);
        StoreRow(RowNumberOf(row), row);
    }
    return std::make_unique<TDVXDSBlobStream>(field, mode, inner);
}

bool TDVXCustomDataSet::BlobModified(TField* field) {
    if (field == nullptr || !field->IsBlob()) {
        return false;
    }
    if (!m_cachedUpdates) {
        return field->Modified();
    }
    std::unique_ptr<TStream> stream = CreateBlobStream(field, bmRead);
    auto* wrapper = dynamic_cast<TDVXDSBlobStream*>(stream.get());
    return wrapper != nullptr && wrapper->Inner().Modified();
}

void TDVXCustomDataSet::FinalizeRowBlobs(TRecordBuffer row) {
    for (TField* field : BlobDataFields()) {
        TDVXBlobStream* stream = RowBlobStream(row, field);
        if (stream == nullptr) {
            continue;
        }
        stream->Finalize();
        const int index = field->FieldNo() - 1;
        std::memcpy(row + m_descrs.Items(index).Offset, &stream->BlobID(), sizeof(ISC_QUAD));
        row[kHeaderSize + index] = stream->Size() == 0 ? 1 : 0;
    }
}

void TDVXCustomDataSet::RevertRowBlobs(TRecordBuffer row) {
    for (TField* field : BlobDataFields()) {
        TDVXBlobStream* stream = RowBlobStream(row, field);
        if (stream == nullptr) {
            continue;
        }
        stream->RevertToSaved();
        const int index = field->FieldNo() - 1;
        std::memcpy(row + m_descrs.Items(index).Offset, &stream->BlobID(), sizeof(ISC_QUAD));
        row[kHeaderSize + index] = stream->Size() == 0 ? 1 : 0;
    }
}

void TDVXCustomDataSet::ReleaseBlobPointers(TDVXQuery& statement, TRecordBuffer buffer) {
    if (&statement == m_refreshQuery) {
        for (TField* field : BlobDataFields()) {
            std::int32_t index = 0;
            std::memcpy(&index, buffer + BlobPointerOffset(field), sizeof index);
            if (index > 0 && static_cast<std::size_t>(index) <= m_blobStreams.size() &&
                statement.FieldIndex(field->FieldName()) >= 0) {
                // The refresh brings the column's new id: its content is read again.
                Discard(m_blobStreams[static_cast<std::size_t>(index - 1)]);
            }
        }
    }
    std::memset(buffer + m_blobOffset, 0, 4 * static_cast<std::size_t>(BlobFieldCount()));
}

void TDVXCustomDataSet::FreeBlobStreams() {
    for (std::unique_ptr<TDVXBlobStream>& stream : m_blobStreams) {
        Discard(stream);
    }
    m_blobStreams.clear();
}
