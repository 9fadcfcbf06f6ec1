// Blob contents: TDVXBlobStream, an in-memory stream over one server blob that is read
// whole on first access and written as a new server blob when finalised, and the three
// routines that read a blob's information and move its contents in segments.
//
// Server blobs are written once: finalising a modified stream creates a new blob and
// gives the stream its identifier; the old blob is not changed. Contents pass through the
// database's blob filter for BlobSubType on the way in and out.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/data/DataSetTypes.h" // TBlobStreamMode

class TDVXDatabase;
class TDVXTransaction;
class TDVXBlobStream;

// Most bytes one isc_get_segment / isc_put_segment call moves.
inline constexpr std::size_t kBlobSegmentSize = 16384;

// What isc_blob_info tells of an open blob.
struct TBlobInfo {
    std::int32_t SegmentCount = 0;
    std::int32_t MaxSegment = 0;
    std::int64_t TotalLength = 0;
    std::int16_t BlobType = 0;
};

// The information of an open blob; a failure raises the status error (no source).
TBlobInfo GetBlobInfo(isc_blob_handle* handle);
// Reads `length` bytes of an open blob in segments into `buffer` (resized to what was
// read: less when the blob ends first). A segment the server delivers in parts is no
// error; any other failure raises the status error (no source).
void ReadBlob(isc_blob_handle* handle, std::string& buffer, std::int64_t length);
// Writes `buffer` to an open blob in segments; a failure raises the status error.
void WriteBlob(isc_blob_handle* handle, const std::string& buffer);

// The list a data set keeps its streams in; a stream in a list leaves it when destroyed
// (the last stream moves into its slot).
using TBlobStreamList = std::vector<TDVXBlobStream*>;

// Ownership: the stream owns its content and saved copy; it refers to its database and
// transaction without owning them and forgets them when either is destroyed.
//
// Loading is lazy: the first Read, Write, Seek, LoadFromStream, SaveToStream or AsString
// reads the whole blob (in write mode, or in read-write mode with a zero BlobID, the
// content starts empty without a server call). Changing the database, transaction,
// BlobID or mode unloads. Reading in write mode raises client error 35, writing in read
// mode 36; a missing connection or transaction handle at load or write time client error
// 21 or 22 ("BlobStream"); client-library failures the status error, through the
// transaction's status check when there is a transaction.
class TDVXBlobStream : public TStream {
public:
    TDVXBlobStream() : TDVXBlobStream(-1, nullptr) {}
    // `list` (may be null) receives the stream; `tag` is kept for the owner.
    TDVXBlobStream(int tag, TBlobStreamList* list);
    TDVXBlobStream(const TDVXBlobStream&) = delete;
    TDVXBlobStream& operator=(const TDVXBlobStream&) = delete;
    // Closes (finalising a modified stream; errors are swallowed here, so owners that
    // care call Finalize or Close first).
    ~TDVXBlobStream() override;

    // Read and Write move bytes in memory from Position; Read past the end moves nothing,
    // Write past the end grows the content and fills the gap with zeros.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Positions below 0 become 0; positions past the end are kept.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Resizes the content (zeros when growing); Modified stays as it is.
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override;
    void Truncate() { SetSize(0); }

    // Writable mode required: the whole source (from its start) replaces the content;
    // Modified becomes true.
    void LoadFromStream(TStream& source);
    // Readable mode required: the whole content is written at the target's position.
    void SaveToStream(TStream& target);
    // Readable mode required: the content as text.
    std::string AsString();

    // Writes a new server blob from a loaded, modified stream that is not in read mode
    // (nothing otherwise) and takes its identifier; Modified becomes false.
    void Finalize() { DoFinalize(true); }
    void DoFinalize(bool clear);
    // A loaded stream not in read mode takes back the content as last loaded or written.
    void RevertToSaved();
    // Finalize, then closes an open blob handle; unloads.
    void Close();

    TDVXDatabase* Database() const { return m_database; }
    void SetDatabase(TDVXDatabase* database);
    TDVXTransaction* Transaction() const { return m_transaction; }
    void SetTransaction(TDVXTransaction* transaction);
    const ISC_QUAD& BlobID() const { return m_blobId; }
    void SetBlobID(const ISC_QUAD& id);
    // Read (the default), write, or read and write.
    TBlobStreamMode Mode() const { return m_mode; }
    void SetMode(TBlobStreamMode mode);
    // The subtype whose blob filter applies (0 by default).
    std::int32_t BlobSubType() const { return m_blobSubType; }
    void SetBlobSubType(std::int32_t subtype) { m_blobSubType = subtype; }

    bool Loaded() const { return m_loaded; }
    bool Modified() const { return m_modified; }
    std::int32_t MaxSegment() const { return m_maxSegment; }
    std::int32_t SegmentCount() const { return m_segmentCount; }
    std::int16_t BlobType() const { return m_blobType; }
    int Tag() const { return m_tag; }
    TBlobStreamList* OwnerList() const { return m_ownerList; }
    int OwnerIndex() const { return m_ownerIndex; }
    // The content in memory (what was loaded or written so far).
    const std::string& Buffer() const { return m_buffer; }

private:
    void EnsureLoaded();
    void LoadBlob();
    void CheckReadable() const;
    void CheckWritable() const;
    void CheckHandles() const;
    // Marks the transaction used and raises the status error of a failed call.
    void Check(ISC_STATUS result);
    void CloseHandle() noexcept;
    void DatabaseFreed(TObject* sender);
    void TransactionFreed(TObject* sender);

    TDVXDatabase* m_database = nullptr;
    TDVXTransaction* m_transaction = nullptr;
    ISC_QUAD m_blobId{};
    std::int32_t m_maxSegment = 0;
    std::int32_t m_segmentCount = 0;
    std::int16_t m_blobType = 0;
    std::int32_t m_blobSubType = 0;
    std::string m_buffer;
    std::string m_savedBuffer;
    bool m_loaded = false;
    isc_blob_handle m_blobHandle = 0;
    TBlobStreamMode m_mode = bmRead;
    bool m_modified = false;
    std::int64_t m_position = 0;
    TBlobStreamList* m_ownerList;
    int m_ownerIndex = -1;
    int m_tag;
};

// True when the identifier is all zeros (no server blob).
inline bool IsZeroQuad(const ISC_QUAD& id) {
    return id.gds_quad_high == 0 && id.gds_quad_low == 0;
}
