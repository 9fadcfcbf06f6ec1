// The lines of one log file, read and parsed on a thread of their own a few batches ahead of
// the import, so that the import's own thread spends its time on the inserts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "app/import/ImportLogFiles.h"

// A line of the file as the import takes it.
struct TImportLine {
    std::string text;
    // Whether it is a record line (IsConnectionRecord); only then are `values` parsed.
    bool record = false;
    TImportValues values;
    // Where the file's rest begins after this line (TTextFileReader::Offset).
    std::int64_t offsetAfter = 0;
};

class TImportLineFeed {
public:
    // Reads from the start of the open descriptor `fd`, which it then owns; `fileName` names
    // it in errors.
    TImportLineFeed(int fd, std::string fileName);
    TImportLineFeed(const TImportLineFeed&) = delete;
    TImportLineFeed& operator=(const TImportLineFeed&) = delete;
    // Ends the reading wherever it is and waits for its thread.
    ~TImportLineFeed();

    // The next line of the file, valid until the next call; nullptr at the end of the file.
    // Raises what reading raised (EOSError), once every line before the failure was given.
    const TImportLine* Next();

private:
    struct TBatch {
        std::vector<TImportLine> lines;
        // The file ended after these lines, or reading failed (`error`).
        bool last = false;
        std::exception_ptr error;
    };

    void ReadAhead();
    // Hands `batch` over; false when the feed is being destroyed.
    bool Hand(TBatch&& batch);

    TTextFileReader m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TBatch> m_ready;
    bool m_closing = false;
    // The batch being given out, owned by the taking thread.
    TBatch m_current;
    std::size_t m_next = 0;
    // Last, so that everything it uses exists before it starts.
    std::thread m_thread;
};
