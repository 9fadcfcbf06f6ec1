// TDVXBlobStream and the blob routines: information, segmented reading and writing.
#include "dbclient/DVXMiscellaneous.h"

#include <algorithm>
#include <cstring>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"

namespace {

// Stands in error messages where a component's name would otherwise go.
constexpr char kStreamName[] = "BlobStream";

} // namespace

// --- Routines ---

TBlobInfo GetBlobInfo(isc_blob_handle* handle) {
    const char items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment,
                          isc_info_blob_total_length, isc_info_blob_type};
    char reply[100] = {};
    if (ClientApi::isc_blob_info(StatusVector(), handle, sizeof items, items, sizeof reply, reply) >
        0) {
        RaiseStatusError(nullptr);
    }
    TBlobInfo info;
    // The reply is a run of entries: one item byte, two length bytes, then the value. A total
    // length of 1000 has length bytes 4, 0 and value bytes 0xE8, 3, 0, 0, and at moves on by 7.
    // The bound keeps the three header bytes inside the reply.
    for (std::size_t at = 0; at + 3 <= sizeof reply && reply[at] != isc_info_end;) {
        const char item = reply[at];
        auto length = static_cast<std::size_t>(ClientApi::isc_vax_integer(reply + at + 1, 2));
        // A value reaching past the reply ends the parse, and the fields read so far are kept. The
        // subtraction cannot wrap, because the loop condition holds at to 97 or less.
        if (length > sizeof reply - at - 3) {
            break;
        }
        const ISC_LONG value =
            ClientApi::isc_vax_integer(reply + at + 3, static_cast<short>(length));
        switch (item) {
        case isc_info_blob_num_segments:
            info.SegmentCount = value;
            break;
        case isc_info_blob_max_segment:
            info.MaxSegment = value;
            break;
        case isc_info_blob_total_length:
            // The length is unsigned on the wire.
            info.TotalLength = static_cast<std::uint32_t>(value);
            break;
        case isc_info_blob_type:
            info.BlobType = static_cast<std::int16_t>(value);
            break;
        default:
            break;
        }
        at += 3 + length;
    }
    return info;
}

void ReadBlob(isc_blob_handle* handle, std::string& buffer, std::int64_t length) {
    // Sized for the expected length first and cut to the bytes received at the end. A negative
    // length counts as 0 and reads nothing.
    buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
    std::size_t done = 0;
    while (done < buffer.size()) {
        // The library takes a 16-bit length, so a large blob is fetched in pieces of at most
        // kBlobSegmentSize.
        auto ask = static_cast<unsigned short>(std::min(kBlobSegmentSize, buffer.size() - done));
        unsigned short got = 0;
        ISC_STATUS result =
            ClientApi::isc_get_segment(StatusVector(), handle, &got, ask, buffer.data() + done);
        if (result == isc_segstr_eof) {
            // The blob ended before the length its information gave: keep what came.
            break;
        }
        // isc_segment is positive but no failure: the segment was longer than the space offered,
        // and its remainder comes with the next call.
        if (result > 0 && result != isc_segment) {
            RaiseStatusError(nullptr);
        }
        done += got;
        // Without this, an answer that brings no bytes could keep the loop running without
        // progress.
        if (got == 0 && result != isc_segment) {
            break;
        }
    }
    buffer.resize(done);
}

void WriteBlob(isc_blob_handle* handle, const std::string& buffer) {
    // The last piece may be shorter: two and a half times kBlobSegmentSize takes three calls. An
    // empty buffer takes none, which leaves the new blob empty.
    for (std::size_t at = 0; at < buffer.size(); at += kBlobSegmentSize) {
        auto length = static_cast<unsigned short>(std::min(kBlobSegmentSize, buffer.size() - at));
        if (ClientApi::isc_put_segment(StatusVector(), handle, length, buffer.data() + at) > 0) {
            RaiseStatusError(nullptr);
        }
    }
}

// --- TDVXBlobStream ---

TDVXBlobStream::TDVXBlobStream(int tag, TBlobStreamList* list) : m_ownerList(list), m_tag(tag) {
    // The stream remembers its place so that the destructor can leave the list without a search.
    // The list must outlive the stream.
    if (list != nullptr) {
        list->push_back(this);
        m_ownerIndex = static_cast<int>(list->size()) - 1;
    }
}

TDVXBlobStream::~TDVXBlobStream() {
    try {
        // Close comes before the database and transaction are let go, because writing pending
        // changes needs both.
        Close();
    } catch (...) {
        // A destructor cannot report the failed write; Finalize reports it.
    }
    // Needed even after Close, which skips its own CloseHandle when the write raises.
    CloseHandle();
    SetDatabase(nullptr);
    SetTransaction(nullptr);
    if (m_ownerList != nullptr && m_ownerIndex >= 0 &&
        static_cast<std::size_t>(m_ownerIndex) < m_ownerList->size()) {
        // The last stream takes over the vacated place and index, as in TDVXClientList::Remove.
        TDVXBlobStream* last = m_ownerList->back();
        (*m_ownerList)[static_cast<std::size_t>(m_ownerIndex)] = last;
        last->m_ownerIndex = m_ownerIndex;
        m_ownerList->pop_back();
    }
}

void TDVXBlobStream::SetDatabase(TDVXDatabase* database) {
    if (database == m_database) {
        return;
    }
    if (m_database != nullptr) {
        // The free event tells the stream when the database goes away, so the registration must
        // move along with the pointer.
        m_database->RemoveEvent(kFreeEvents, TNotifyMethod(this, &TDVXBlobStream::DatabaseFreed));
    }
    m_database = database;
    if (database != nullptr) {
        database->AddEvent(kFreeEvents, TNotifyMethod(this, &TDVXBlobStream::DatabaseFreed));
    }
    // The buffer belonged to the old database and is read again at the next use. Pending changes
    // must be finalized before the switch, because DoFinalize passes over a stream that is not
    // loaded.
    m_loaded = false;
}

void TDVXBlobStream::SetTransaction(TDVXTransaction* transaction) {
    if (transaction == m_transaction) {
        return;
    }
    if (m_transaction != nullptr) {
        m_transaction->RemoveEvent(kFreeEvents,
                                   TNotifyMethod(this, &TDVXBlobStream::TransactionFreed));
    }
    m_loaded = false;
    m_transaction = transaction;
    if (transaction != nullptr) {
        transaction->AddEvent(kFreeEvents, TNotifyMethod(this, &TDVXBlobStream::TransactionFreed));
    }
}

void TDVXBlobStream::DatabaseFreed(TObject*) {
    // The stream forgets both, so it leaves the survivor's list too.
    m_database = nullptr;
    // Only the transaction is left through its setter. The database is being freed, so its pointer
    // is cleared directly, without a RemoveEvent call on it.
    SetTransaction(nullptr);
}

void TDVXBlobStream::TransactionFreed(TObject*) {
    m_transaction = nullptr;
    SetDatabase(nullptr);
}

void TDVXBlobStream::SetBlobID(const ISC_QUAD& id) {
    m_blobId = id;
    // Nothing is read yet; the next access fetches the content through EnsureLoaded.
    m_loaded = false;
}

void TDVXBlobStream::SetMode(TBlobStreamMode mode) {
    m_mode = mode;
    m_loaded = false;
}

void TDVXBlobStream::CheckReadable() const {
    if (m_mode == bmWrite) {
        RaiseClientError(35);
    }
}

void TDVXBlobStream::CheckWritable() const {
    if (m_mode == bmRead) {
        RaiseClientError(36);
    }
}

void TDVXBlobStream::CheckHandles() const {
    // A database that is set but has no open connection raises the same error as a missing one,
    // and likewise for the transaction below.
    if (m_database == nullptr || m_database->Handle() == 0) {
        RaiseClientError(21, {kStreamName});
    }
    if (m_transaction == nullptr || m_transaction->Handle() == 0) {
        RaiseClientError(22, {kStreamName});
    }
}

void TDVXBlobStream::Check(ISC_STATUS result) {
    // Going through the transaction also restarts the idle timeouts; without one, only the error
    // test remains.
    if (m_transaction != nullptr) {
        m_transaction->Call(result, true);
    } else if (result > 0) {
        RaiseStatusError(nullptr);
    }
}

void TDVXBlobStream::CloseHandle() noexcept {
    if (m_blobHandle != 0) {
        // The result is ignored because this runs during cleanup, where a second error would hide
        // the first. Clearing the handle keeps it from being closed twice.
        ClientApi::isc_close_blob(StatusVector(), &m_blobHandle);
        m_blobHandle = 0;
    }
}

void TDVXBlobStream::EnsureLoaded() {
    if (m_loaded) {
        return;
    }
    // A stream starts empty in bmWrite, or in bmReadWrite when there is no blob yet (a zero
    // identifier). In the other cases the existing blob is read.
    if (m_mode == bmWrite || (m_mode == bmReadWrite && IsZeroQuad(m_blobId))) {
        CheckWritable();
        m_blobId = {};
        m_buffer.clear();
        m_savedBuffer.clear();
        m_position = 0;
    } else {
        LoadBlob();
    }
    // Set last, so that a load that raises is tried again at the next access.
    m_loaded = true;
}

void TDVXBlobStream::LoadBlob() {
    CheckReadable();
    CheckHandles();
    Check(ClientApi::isc_open_blob2(StatusVector(), m_database->HandleAddress(),
                                    m_transaction->HandleAddress(), &m_blobHandle, &m_blobId, 0,
                                    nullptr));
    try {
        TBlobInfo info = GetBlobInfo(&m_blobHandle);
        m_segmentCount = info.SegmentCount;
        m_maxSegment = info.MaxSegment;
        m_blobType = info.BlobType;
        // Read and filtered in a local string, so a failure in either step leaves m_buffer
        // untouched. The filter gets true here and false in DoFinalize, and both buffers hold the
        // content as it is after this filter.
        std::string content;
        ReadBlob(&m_blobHandle, content, info.TotalLength);
        m_database->ApplyBlobFilter(content, true, m_blobSubType);
        m_buffer = std::move(content);
        m_savedBuffer = m_buffer;
        m_position = 0;
    } catch (...) {
        // CloseHandle does not raise, so the caller gets the original error and no blob stays
        // open.
        CloseHandle();
        throw;
    }
    Check(ClientApi::isc_close_blob(StatusVector(), &m_blobHandle));
    m_blobHandle = 0;
}

std::int64_t TDVXBlobStream::Read(void* buffer, std::int64_t count) {
    CheckReadable();
    EnsureLoaded();
    const auto size = static_cast<std::int64_t>(m_buffer.size());
    if (count <= 0 || m_position >= size) {
        return 0;
    }
    // A read near the end is cut short: with 10 bytes, position 8 and a count of 5, it returns 2.
    // At or past the end the result is 0, not an error.
    std::int64_t n = std::min(count, size - m_position);
    std::memcpy(buffer, m_buffer.data() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

std::int64_t TDVXBlobStream::Write(const void* buffer, std::int64_t count) {
    CheckWritable();
    EnsureLoaded();
    if (count <= 0) {
        return 0;
    }
    // Overwrites in place and grows only as needed. Example: with 4 bytes and position 6, writing
    // 2 makes the size 8, and bytes 4 and 5 are zero.
    const std::int64_t end = m_position + count;
    if (end > static_cast<std::int64_t>(m_buffer.size())) {
        // A gap left by seeking past the end reads as zeros.
        m_buffer.resize(static_cast<std::size_t>(end), '\0');
    }
    std::memcpy(m_buffer.data() + m_position, buffer, static_cast<std::size_t>(count));
    m_position = end;
    m_modified = true;
    return count;
}

std::int64_t TDVXBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    EnsureLoaded();
    const std::int64_t base = origin == soBeginning ? 0
                              : origin == soCurrent ? m_position
                                                    : static_cast<std::int64_t>(m_buffer.size());
    // A position before the start becomes 0: from 10, an offset of -15 gives 0. One past the end
    // is allowed and does not change the size until something is written.
    m_position = std::max<std::int64_t>(base + offset, 0);
    return m_position;
}

void TDVXBlobStream::SetSize(std::int64_t size) {
    m_buffer.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
}

std::int64_t TDVXBlobStream::Size() {
    EnsureLoaded();
    return static_cast<std::int64_t>(m_buffer.size());
}

void TDVXBlobStream::LoadFromStream(TStream& source) {
    CheckWritable();
    EnsureLoaded();
    // The source is taken whole, from its start, wherever its position was.
    source.SetPosition(0);
    const std::int64_t size = source.Size();
    std::string content(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    source.ReadBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    // Replaced only after the read succeeded, so a source that raises leaves the old content in
    // place.
    m_buffer = std::move(content);
    m_position = 0;
    m_modified = true;
}

void TDVXBlobStream::SaveToStream(TStream& target) {
    CheckReadable();
    EnsureLoaded();
    // Writes the whole content regardless of m_position, which stays where it is.
    target.WriteBuffer(m_buffer.data(), static_cast<std::int64_t>(m_buffer.size()));
}

std::string TDVXBlobStream::AsString() {
    CheckReadable();
    EnsureLoaded();
    return m_buffer;
}

void TDVXBlobStream::DoFinalize(bool clear) {
    // Only a loaded, writable and changed stream is written; otherwise the identifier stays as it
    // is.
    if (!m_loaded || m_mode == bmRead || !m_modified) {
        return;
    }
    CheckHandles();
    // A stored blob cannot be changed in place, so each write creates a new one with a new
    // identifier. Whoever keeps the identifier in a record must take over the new value
    // afterwards.
    ISC_QUAD id{};
    Check(ClientApi::isc_create_blob2(StatusVector(), m_database->HandleAddress(),
                                      m_transaction->HandleAddress(), &m_blobHandle, &id, 0,
                                      nullptr));
    try {
        // The filter works on a copy, so m_buffer keeps the content as readers of the stream
        // expect it.
        std::string content = m_buffer;
        m_database->ApplyBlobFilter(content, false, m_blobSubType);
        WriteBlob(&m_blobHandle, content);
    } catch (...) {
        CloseHandle();
        throw;
    }
    Check(ClientApi::isc_close_blob(StatusVector(), &m_blobHandle));
    m_blobHandle = 0;
    // Only a blob written whole takes over: a failure above keeps the old identifier.
    m_blobId = id;
    m_savedBuffer = m_buffer;
    // When clear is false the stream still counts as modified, and the next call writes another
    // blob.
    if (clear) {
        m_modified = false;
    }
}

void TDVXBlobStream::RevertToSaved() {
    if (m_loaded && m_mode != bmRead) {
        // Returns to the content last loaded or written. The position is pulled back if that is
        // shorter: 12 becomes 5 when 5 bytes were saved.
        m_buffer = m_savedBuffer;
        m_position = std::min<std::int64_t>(m_position, static_cast<std::int64_t>(m_buffer.size()));
        m_modified = false;
    }
}

void TDVXBlobStream::Close() {
    // Must run while m_loaded is still true, or the changes would be passed over. If it raises,
    // the stream stays loaded with its changes, and the write can be tried again.
    Finalize();
    CloseHandle();
    m_loaded = false;
}
