/*
 * A second thread reads and parses the file into batches, while the caller takes lines one at a
 * time through Next. The batches cross in a queue guarded by m_mutex, and both sides wait on the
 * same condition variable. The final batch carries the end of the file or the exception, so Next
 * reports either one only after the lines before it.
 */
#include "app/import/ImportLineFeed.h"

#include <utility>

namespace {

// A batch's lines and the batches read ahead: a few MiB at most, whatever the file's size.
constexpr std::size_t kBatchLines = 256;
constexpr std::size_t kBatchesAhead = 4;

} // namespace

TImportLineFeed::TImportLineFeed(int fd, std::string fileName)
    : m_reader(fd, std::move(fileName)), m_thread([this] { ReadAhead(); }) {}

TImportLineFeed::~TImportLineFeed() {
    {
        // Set under the mutex, so the reader cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    // The reader looks at m_closing only in Hand, so this may wait while it finishes a batch of up
    // to 256 lines.
    m_thread.join();
}

void TImportLineFeed::ReadAhead() {
    for (;;) {
        TBatch batch;
        batch.lines.reserve(kBatchLines);
        try {
            while (batch.lines.size() < kBatchLines && !m_reader.Eof()) {
                TImportLine line;
                m_reader.ReadLine(line.text);
                line.record = IsConnectionRecord(line.text);
                if (line.record) {
                    line.values = ParseLogLine(line.text);
                } else {
                    // Only a record's text is used later, when the import shows a refused line.
                    line.text = {};
                }
                line.offsetAfter = m_reader.Offset();
                batch.lines.push_back(std::move(line));
            }
            // A file of exactly 256 lines fills its batch, so an empty one with `last` set
            // follows; Next loops to pass over it.
            batch.last = batch.lines.size() < kBatchLines;
        } catch (...) {
            batch.error = std::current_exception();
            batch.last = true;
        }
        const bool last = batch.last;
        if (!Hand(std::move(batch)) || last) {
            return;
        }
    }
}

bool TImportLineFeed::Hand(TBatch&& batch) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closing || m_ready.size() < kBatchesAhead; });
    if (m_closing) {
        return false;
    }
    // Only a taker that found nothing waits.
    const bool takerMayWait = m_ready.empty();
    m_ready.push_back(std::move(batch));
    lock.unlock();
    if (takerMayWait) {
        m_changed.notify_all();
    }
    return true;
}

const TImportLine* TImportLineFeed::Next() {
    while (m_next == m_current.lines.size()) {
        if (m_current.error) {
            // The error is cleared but `last` stays set, so a further call returns nullptr.
            std::rethrow_exception(std::exchange(m_current.error, nullptr));
        }
        if (m_current.last) {
            return nullptr;
        }
        // Its lines are freed outside the lock.
        const TBatch spent = std::move(m_current);
        bool readerMayWait = false;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return !m_ready.empty(); });
            // Only a reader that found the batches full waits.
            readerMayWait = m_ready.size() == kBatchesAhead;
            m_current = std::move(m_ready.front());
            m_ready.pop_front();
        }
        if (readerMayWait) {
            m_changed.notify_all();
        }
        m_next = 0;
    }
    return &m_current.lines[m_next++];
}
