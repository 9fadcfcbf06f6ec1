// TDVXXSQLVAR: blob contents (text, streams, copies between variables) and array values.
#include <algorithm>
#include <cstring>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXMiscellaneous.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXArray.h"

namespace {

// The longest text a descriptor record holds (sqllen is 16 bits).
constexpr std::size_t kMaxTextLength = 32767;

// The statement's transaction, started first when the statement asks for that.
TDVXTransaction* StatementTransaction(TDVXQuery* query) {
    TDVXTransaction* transaction = query->Transaction();
    // A transaction that is already active is joined as it is. If the query has no transaction,
    // null is returned and nothing is started.
    if (query->Options().Contains(qoStartTransaction) && transaction != nullptr &&
        !transaction->Active()) {
        transaction->StartTransaction();
    }
    return transaction;
}

// The names are cut by their length fields, each clamped to 0..32: a length of -1 gives an empty
// name and 40 gives 32 characters. The dot is present even when a name is empty.
std::string RecordName(const XSQLVAR& record) {
    auto length = [](ISC_SHORT n) { return static_cast<std::size_t>(std::clamp<int>(n, 0, 32)); };
    return std::string(record.relname, length(record.relname_length)) + "." +
           std::string(record.sqlname, length(record.sqlname_length));
}

} // namespace

// Defined here, where pDVXArray.h makes TpDVXArray a complete type, because destroying
// m_arrayObject deletes one.
TDVXXSQLVAR::~TDVXXSQLVAR() = default;

// Opens a stream of its own on the query's database and transaction and returns the whole blob as
// one string. The transaction may be started on the way, so even a read can change the state of
// the query's transaction.
std::string TDVXXSQLVAR::ReadBlobContent(TDVXQuery* query, const ISC_QUAD& id,
                                         std::int32_t filterSubType) {
    if (query == nullptr) {
        RaiseClientError(21, {"BlobStream"});
    }
    TDVXBlobStream stream;
    stream.SetMode(bmRead);
    stream.SetDatabase(query->Database());
    stream.SetTransaction(StatementTransaction(query));
    stream.SetBlobSubType(filterSubType);
    stream.SetBlobID(id);
    return stream.AsString();
}

// Creates a new blob and returns its id; a blob the variable referred to before is not touched.
// The caller has to store the id, as StoreBlob does.
ISC_QUAD TDVXXSQLVAR::WriteBlobContent(TDVXQuery* query, const std::string& content,
                                       std::int32_t filterSubType) {
    if (query == nullptr) {
        RaiseClientError(21, {"BlobStream"});
    }
    TDVXBlobStream stream;
    stream.SetMode(bmWrite);
    stream.SetDatabase(query->Database());
    stream.SetTransaction(StatementTransaction(query));
    stream.SetBlobSubType(filterSubType);
    stream.Truncate();
    if (!content.empty()) {
        stream.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    }
    // The id is taken only after Finalize, once all content has been handed to the stream.
    stream.Finalize();
    return stream.BlobID();
}

// Writes the content first and points the variable at the new blob only when that succeeded. On
// failure the variable becomes null and the error goes on to the caller.
void TDVXXSQLVAR::StoreBlob(const std::string& content, std::int32_t filterSubType) {
    ISC_QUAD id{};
    try {
        id = WriteBlobContent(m_query, content, filterSubType);
    } catch (...) {
        // Never let the variable go on with the blob of an earlier value.
        SetIsNull(true);
        throw;
    }
    ISC_QUAD quad = id;
    // An array variable keeps its type; any other type, text included, becomes SQL_BLOB here.
    SetData(SQLType() == SQL_ARRAY ? SQL_ARRAY : SQL_BLOB, sizeof quad, &quad);
}

// Copies through a string in memory, reading with the source's query and writing with this
// variable's, so the two may belong to different statements.
void TDVXXSQLVAR::AssignBlob(const TDVXXSQLVAR& source) {
    const bool sourceIsBlob = source.SQLType() == SQL_BLOB;
    bool targetIsBlob = SQLType() == SQL_BLOB;
    std::int32_t targetSubType = m_data->sqlsubtype;
    if (!targetIsBlob && m_parent != nullptr && m_parent->IsUserList()) {
        // A parameter holding text may still stand for a BLOB of the server.
        if (!m_query->Prepared()) {
            // The described type is looked up on the working variable, so the statement has to be
            // prepared first.
            m_query->Prepare();
        }
        if (const TDVXXSQLVAR* working = WorkingVar();
            working != nullptr && working->DescribedType() == SQL_BLOB) {
            targetIsBlob = true;
            targetSubType = working->m_data->sqlsubtype;
        }
    }
    const std::int32_t sourceSubType = source.m_data->sqlsubtype;
    // Subtype 1 to subtype 1 is read and written with filter 0. Subtype 1 to subtype 0 is read
    // with 1 and written with 0. A source that is not a blob always counts as recoded.
    const bool recode = !sourceIsBlob || sourceSubType != targetSubType;
    std::string content;
    if (sourceIsBlob) {
        // Decoded only where it will not go back into a blob of the same subtype.
        content = ReadBlobContent(source.m_query, source.AsQuad(),
                                  !targetIsBlob || recode ? sourceSubType : 0);
    } else {
        content = source.AsString();
    }
    if (targetIsBlob) {
        StoreBlob(content, recode ? targetSubType : 0);
        return;
    }
    if (content.size() > kMaxTextLength) {
        // 32767 bytes still fit a text value; 32768 raise a conversion error instead of being cut.
        ConversionError();
    }
    SetData(SQL_TEXT, static_cast<int>(content.size()), content.data());
}

void TDVXXSQLVAR::SaveToStream(TStream& stream) const {
    std::string content = ReadBlobContent(m_query, AsQuad(), m_data->sqlsubtype);
    stream.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
}

// Takes the whole stream from its start, whatever its current position, and a failed read leaves
// the variable null.
void TDVXXSQLVAR::LoadFromStream(TStream& stream) {
    std::string content;
    try {
        stream.SetPosition(0);
        content.resize(static_cast<std::size_t>(std::max<std::int64_t>(stream.Size(), 0)));
        stream.ReadBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    } catch (...) {
        SetIsNull(true);
        throw;
    }
    StoreBlob(content, m_data->sqlsubtype);
}

// --- Arrays ---

void TDVXXSQLVAR::SetArrayObject(std::unique_ptr<TpDVXArray> arrayObject) {
    m_arrayObject = std::move(arrayObject);
}

// Every array access passes here first: the methods below use m_arrayObject without testing it
// again.
void TDVXXSQLVAR::CheckArrayColumn() const {
    if (SQLType() != SQL_ARRAY || m_arrayObject == nullptr) {
        RaiseClientError(59, {RecordName(*m_data)});
    }
}

int TDVXXSQLVAR::ArraySize() const {
    CheckArrayColumn();
    return m_arrayObject->SliceSize();
}

Variant TDVXXSQLVAR::GetArrayValues() const {
    CheckArrayColumn();
    if (IsNull()) {
        // A null array is answered with a zero id and null handles, so no transaction is started
        // for it.
        return m_arrayObject->GetArrayValues(ISC_QUAD{}, nullptr, nullptr);
    }
    // Called for its effect only: the transaction must be running before TRHandle is read below.
    StatementTransaction(m_query);
    return m_arrayObject->GetArrayValues(AsQuad(), m_query->DBHandle(), m_query->TRHandle(),
                                         m_query);
}

// The new id is stored last, so SetAsQuad is not reached when writing the array throws.
void TDVXXSQLVAR::SetArrayValues(const Variant& value) {
    CheckArrayColumn();
    StatementTransaction(m_query);
    ISC_QUAD id{};
    m_arrayObject->SetArrayValues(value, id, m_query->DBHandle(), m_query->TRHandle(), m_query);
    SetAsQuad(id);
}
