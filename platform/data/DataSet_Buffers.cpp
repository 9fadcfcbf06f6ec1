// TDataSet: the window of record buffers, navigation and bookmarks.
#include "platform/data/DataSet.h"

#include <algorithm>
#include <cstring>

#include "platform/core/ScopeGuard.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSource.h"

TRecordBuffer TDataSet::ActiveBuffer() const {
    if (m_buffers.empty()) {
        return nullptr;
    }
    return m_buffers[static_cast<std::size_t>(m_activeRecord)];
}

// The list holds one buffer more than the window, so the buffer right behind the last record is
// free. Fetches read into it, and a record joins the window by counting or moving that buffer in,
// without copying its bytes.
TRecordBuffer TDataSet::TempBuffer() const {
    if (m_buffers.empty()) {
        return nullptr;
    }
    return m_buffers[static_cast<std::size_t>(m_recordCount)];
}

// A first record still being inserted counts as content, so an empty data set in insert state is
// not reported as empty.
bool TDataSet::IsEmpty() const {
    return m_recordCount == 0 && m_state != dsInsert;
}

void TDataSet::SetRecNo(int /*value*/) {}

void TDataSet::SetBufListSize(int size) {
    while (static_cast<int>(m_buffers.size()) < size) {
        m_buffers.push_back(AllocRecordBuffer());
    }
    while (static_cast<int>(m_buffers.size()) > size) {
        // The pointer leaves the list before it is freed, so the list never holds a released
        // buffer.
        TRecordBuffer buffer = m_buffers.back();
        m_buffers.pop_back();
        FreeRecordBuffer(buffer);
    }
}

// Takes the buffer at `from` out and puts it back at `to`, shifting those between.
void TDataSet::MoveBuffer(int from, int to) {
    // Only pointers move; the record bytes stay where they are. With A B C D, moving 0 to 3 gives
    // B C D A, and moving 3 to 0 gives D A B C. Equal indexes change nothing.
    auto begin = m_buffers.begin();
    if (from < to) {
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    } else if (from > to) {
        std::rotate(begin + to, begin + from, begin + from + 1);
    }
}

// Empties the window but keeps the allocated buffers. Both end flags set together mean there is no
// record, and -1 means the cursor stands on no known buffer.
void TDataSet::ClearBuffers() {
    m_recordCount = 0;
    m_activeRecord = 0;
    m_currentRecord = -1;
    m_bof = true;
    m_eof = true;
}

// Expects the one valid record in buffer 0. Callers either fetched it into an empty window, where
// the spare is buffer 0, or moved it there first.
void TDataSet::ActivateBuffers() {
    m_recordCount = 1;
    m_activeRecord = 0;
    m_currentRecord = 0;
    m_bof = false;
    m_eof = false;
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) {
        return;
    }
    // The data set keeps as many records as its most demanding link shows, and at least one when
    // there are no links.
    int count = 1;
    for (TDataSource* source : m_dataSources) {
        for (TDataLink* link : source->m_links) {
            count = std::max(count, link->BufferCount());
        }
    }
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(int value) {
    if (value == m_bufferCount) {
        return;
    }
    if (value < m_bufferCount && m_recordCount > 0) {
        // Keep the active record: drop records from the front until it fits, then cut
        // the end.
        int delta = std::max(0, m_activeRecord - value + 1);
        if (delta > 0) {
            // With the active record at index 7 and a new size of 5, delta is 3 and the active
            // record ends at index 4, the last place. The dropped buffers rotate to the back,
            // where they can be reused or freed.
            std::rotate(m_buffers.begin(), m_buffers.begin() + delta, m_buffers.end());
            m_recordCount -= delta;
            m_activeRecord -= delta;
            m_currentRecord = m_currentRecord >= delta ? m_currentRecord - delta : -1;
            // Links count their first row in window indexes, so they must shift along with the
            // records.
            AdjustLinks(-delta);
        }
        if (m_recordCount > value) {
            m_recordCount = value;
            if (m_currentRecord >= value) {
                m_currentRecord = -1;
            }
        }
    }
    // The extra buffer is the spare TempBuffer hands out. The new size is stored before fetching
    // because GetNextRecords fills up to m_bufferCount.
    SetBufListSize(value + 1);
    m_bufferCount = value;
    GetNextRecords();
}

void TDataSet::AdjustLinks(int delta) {
    for (TDataSource* source : m_dataSources) {
        for (TDataLink* link : source->m_links) {
            if (link->m_active) {
                link->m_firstRecord = std::max(0, link->m_firstRecord + delta);
            }
        }
    }
}

// Brings the data set's own cursor to the record a buffer holds. It does nothing if the cursor is
// known to be there, and the index is noted last, so a failing move leaves the old value.
void TDataSet::SetCurrentRecord(int index) {
    if (m_currentRecord == index) {
        return;
    }
    TRecordBuffer buffer = m_buffers[static_cast<std::size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    m_currentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    if (m_recordCount > 0) {
        SetCurrentRecord(m_activeRecord);
    }
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    // The cursor may stand elsewhere after reads at the other end of the window, so it goes to the
    // last record first. An empty window reads on from wherever the cursor is.
    if (m_recordCount > 0) {
        SetCurrentRecord(m_recordCount - 1);
        // A record being inserted as the last buffer stands before the record its
        // bookmark names: that record comes next.
        if (GetBookmarkFlag(m_buffers[static_cast<std::size_t>(m_recordCount - 1)]) == bfInserted) {
            mode = gmCurrent;
        }
    }
    bool ok = GetRecord(TempBuffer(), mode, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (m_recordCount == 0) {
        // With no records the spare is buffer 0, so the fetched record is already in place.
        ActivateBuffers();
    } else if (m_recordCount < m_bufferCount) {
        ++m_recordCount;
    } else {
        // The window is full: its first record gives way, the others move up.
        MoveBuffer(0, m_recordCount);
    }
    // The active index is left alone. When a full window shifted, that index now names a different
    // record, and MoveBy sets it afterwards.
    m_currentRecord = m_recordCount - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (m_recordCount > 0) {
        SetCurrentRecord(0);
    }
    bool ok = GetRecord(TempBuffer(), gmPrior, true) == grOK;
    if (!ok) {
        CursorPosChanged();
        return false;
    }
    if (m_recordCount == 0) {
        ActivateBuffers();
    } else {
        // The records move down with the active one; in a full window the last gives way.
        MoveBuffer(m_recordCount, 0);
        if (m_recordCount < m_bufferCount) {
            ++m_recordCount;
            // Every record moved up one index, so the active index follows its record. In a full
            // window it stays, and the caller chooses the new active record.
            ++m_activeRecord;
        }
    }
    m_currentRecord = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int count = 0;
    while (m_recordCount < m_bufferCount && GetNextRecord()) {
        ++count;
    }
    return count;
}

int TDataSet::GetPriorRecords() {
    int count = 0;
    while (m_recordCount < m_bufferCount && GetPriorRecord()) {
        ++count;
    }
    return count;
}

void TDataSet::FinishScroll(int oldRecordCount, int scrollCount) {
    // A changed count means the window grew and links must look at it afresh. Otherwise they can
    // follow by the scroll distance, which is 0 if only the active record moved.
    if (m_recordCount != oldRecordCount) {
        DataEvent(deDataSetChange, 0);
    } else {
        DataEvent(deDataSetScroll, scrollCount);
    }
    DoAfterScroll();
}

// Returns the signed number of records really moved, which falls short of the distance at either
// end of the data. Pending edits are posted or cancelled first.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    DoBeforeScroll();
    int moved = 0;
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = false;
        m_eof = false;
        int oldRecordCount = m_recordCount;
        // How far the window's records moved: negative when they moved towards index 0.
        int scrollCount = 0;
        TOnExit finish(
            [this, oldRecordCount, &scrollCount] { FinishScroll(oldRecordCount, scrollCount); });
        while (distance > 0) {
            if (m_activeRecord < m_recordCount - 1) {
                ++m_activeRecord;
            } else {
                // Noted before the fetch, because indexes shift only if the window was already
                // full. In a full window of 3 with index 2 active, MoveBy(2) fetches twice, ends
                // with scrollCount at -2 and index 2 still active, and returns 2.
                bool full = m_recordCount == m_bufferCount;
                if (!GetNextRecord()) {
                    // Set only when a read past the last record fails, so arriving on the last
                    // record does not yet count as the end.
                    m_eof = true;
                    break;
                }
                if (full) {
                    --scrollCount;
                }
                m_activeRecord = m_recordCount - 1;
            }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (m_activeRecord > 0) {
                --m_activeRecord;
            } else {
                bool full = m_recordCount == m_bufferCount;
                if (!GetPriorRecord()) {
                    m_bof = true;
                    break;
                }
                if (full) {
                    ++scrollCount;
                }
                m_activeRecord = 0;
            }
            ++distance;
            --moved;
        }
    }
    return moved;
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TOnExit scrolled([this] {
        // Fetching the first record cleared both end flags through ActivateBuffers, so this one is
        // set again afterwards.
        m_bof = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
    });
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    TOnExit scrolled([this] {
        m_eof = true;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
    });
    InternalLast();
    // Each further prior record goes in at index 0 and pushes the active index up, so the last
    // record stays active at the window's bottom.
    GetPriorRecord();
    GetPriorRecords();
}

// Rebuilds the window around the cursor's place. With rmExact the record there must still exist,
// or an error is raised; otherwise the next and then the prior record may stand in, and if none
// can be read the window becomes empty.
void TDataSet::Resync(TResyncMode mode) {
    TRecordBuffer spare = TempBuffer();
    if ((mode & rmExact) != 0) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) {
            DatabaseError(SRecordNotFound, this);
        }
    } else if (GetRecord(spare, gmCurrent, false) != grOK &&
               GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // This is the number of records wanted in front of the active one. Centring in a window of 10
    // asks for 4; otherwise the active record keeps its old row.
    int before = (mode & rmCenter) != 0 ? (m_bufferCount - 1) / 2 : m_activeRecord;
    MoveBuffer(m_recordCount, 0);
    ActivateBuffers();
    TOnExit changed([this] { DataEvent(deDataSetChange, 0); });
    while (before > 0 && GetPriorRecord()) {
        --before;
    }
    GetNextRecords();
    // Near the end of the data the following records may not fill the window, so earlier ones take
    // the remaining places. In a window of 5 on the last record with 2 before it, this adds up to
    // 2 more.
    GetPriorRecords();
}

// --- bookmarks -------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() {
    // A buffer flagged as inserted or as standing at either end names no stored record, so it
    // gives no bookmark.
    return (m_state == dsBrowse || m_state == dsEdit || m_state == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    if (BookmarkAvailable()) {
        bookmark.resize(static_cast<std::size_t>(m_bookmarkSize));
        GetBookmarkData(ActiveBuffer(), bookmark.data());
    }
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) {
        return;
    }
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    // The exact mode raises an error if the bookmarked record cannot be read, and then the
    // after-scroll notification is not reached.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& /*bookmark*/) {
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty()) {
        // An empty bookmark sorts behind every other one, and two empty ones are equal.
        return a.empty() == b.empty() ? 0 : a.empty() ? 1 : -1;
    }
    int result = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (result == 0 && a.size() != b.size()) {
        // When the shared bytes match, the shorter bookmark comes first: {1, 2} against {1, 2, 0}
        // gives -1.
        result = a.size() < b.size() ? -1 : 1;
    }
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}
