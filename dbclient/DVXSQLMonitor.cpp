// The SQL monitor's hook: the trace texts, the queue and its writer thread, and the
// process-wide hook behind the library's trace seams.
#include "dbclient/DVXSQLMonitor.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/FileNames.h"
#include "platform/core/NumberText.h"
#include "platform/core/Thread.h"
#include "platform/data/DataSet.h"

// Carries trace texts from the library's operations to monitors in other processes through a
// channel of shared counters, events and a text area. A trace point asks the hook whether anyone
// wants that kind of message; the hook formats it and puts it in a queue, and a writer thread,
// started with the first message, hands it to the readers in chunks. The queue and the stop flags
// live in a state object that hook and thread share, so a stuck thread can be left behind with its
// own state. Stopping is bounded in time, and the trace methods swallow their own exceptions.
std::function<std::string()> DVXApplicationTitleHook;

// --- The queue and the writer thread ---

namespace {

using namespace std::chrono_literals;
using Channel = TSQLMonitorChannel;

// How long a stopping writer may take to write what is queued, and then to give up.
constexpr auto kDrainWait = 1s;
constexpr auto kStopWait = 1s;
// Every wait of the writer is cut into steps this long, so that a stop is seen at once.
constexpr auto kWaitStep = 50ms;

struct TDVXTraceObject {
    TDVXTraceDataType type;
    std::string text;
    TDateTime timeStamp;
};

// Service messages have no counter of their own and end at the transaction counter; Tracing
// therefore lets tdService through without looking at this value.
std::size_t CounterOffset(TDVXTraceDataType type) {
    switch (type) {
    case tdPrepare:
        return SQLMonitorArea::kPrepareCounter;
    case tdExecute:
        return SQLMonitorArea::kExecuteCounter;
    case tdFetch:
        return SQLMonitorArea::kFetchCounter;
    case tdConnect:
        return SQLMonitorArea::kConnectCounter;
    case tdTransaction:
    case tdService:
        break;
    }
    return SQLMonitorArea::kTransactionCounter;
}

std::string ProgramTitle() {
    if (DVXApplicationTitleHook) {
        return DVXApplicationTitleHook();
    }
    try {
        // Without a title hook the program's file name serves as title, and a failure there gives
        // an empty title, so the message itself still goes out.
        return ExtractFileBaseName(ProgramFileName());
    } catch (const std::exception&) {
        return {};
    }
}

// Writers that did not stop in time: left running, never freed, still reachable.
std::vector<TThread*>& AbandonedWriters() {
    // Allocated and never deleted, so the list outlives the destruction of static objects, when
    // the last writer may still be added to it.
    static std::vector<TThread*>* writers = new std::vector<TThread*>;
    return *writers;
}

} // namespace

// The mutex guards queue, dropped and done; stop and answerWait are atomic because the writer
// reads them between waits without the lock. The channel is set before the thread starts. Shared
// ownership keeps the object alive for a thread that the hook has given up.
struct TMonitorWriterState {
    std::shared_ptr<TSQLMonitorChannel> channel;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TDVXTraceObject> queue;
    std::uint64_t dropped = 0;
    bool done = false;             // the thread is past Execute
    std::atomic<bool> stop{false}; // give up at once, queued messages included
    // A monitor or reader that keeps the writer waiting this long is taken as gone.
    std::atomic<std::chrono::milliseconds> answerWait{1000ms};
};

// Takes messages off the shared queue and performs the exchange with the monitors. It holds the
// shared state and never the hook, so it can outlive the hook.
class TMonitorWriterThread : public TThread {
public:
    explicit TMonitorWriterThread(std::shared_ptr<TMonitorWriterState> state)
        : m_state(std::move(state)) {}
    ~TMonitorWriterThread() override {
        Terminate();
        try {
            // Waits here, while the derived part of the object still exists, because Execute uses
            // m_state.
            WaitFor();
        } catch (...) {
            // Not started: nothing to wait for.
        }
    }

protected:
    void Execute() override;
    // Runs after Execute, also when the thread was stopped before it began: the stopping
    // side waits for this.
    void DoTerminate() override {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->done = true;
        }
        m_state->changed.notify_all();
        TThread::DoTerminate();
    }

private:
    void WriteMessage(const TDVXTraceObject& message);
    // Waits for `event` in steps; `onSilence` runs after each second without it. False
    // when the writer is told to stop meanwhile.
    bool WaitAnswer(Channel::TEvent event, const std::function<void()>& onSilence);

    std::shared_ptr<TMonitorWriterState> m_state;
};

// There are two ways out. The stop flag ends the loop at once and leaves the queue unwritten;
// Terminated ends it only when the queue is empty, so an ordinary stop still delivers what was
// accepted.
void TMonitorWriterThread::Execute() {
    Channel& channel = *m_state->channel;
    for (;;) {
        std::optional<TDVXTraceObject> next;
        {
            std::unique_lock lock(m_state->mutex);
            // The wait also ends after each step without a signal, which is how a change of the
            // monitor count is noticed. The lock is released while waiting, so new messages can be
            // queued.
            m_state->changed.wait_for(lock, kWaitStep, [this] {
                return m_state->stop || Terminated() || !m_state->queue.empty();
            });
            if (m_state->stop) {
                return;
            }
            if (channel.Int(SQLMonitorArea::kMonitorCount).load() <= 0) {
                // Nobody reads: what waits is dropped.
                m_state->dropped += m_state->queue.size();
                m_state->queue.clear();
            }
            if (m_state->queue.empty()) {
                if (Terminated()) {
                    return;
                }
                continue;
            }
            // The message is taken out under the lock but written after it is released; otherwise
            // a slow monitor would block every thread that queues a message.
            next = std::move(m_state->queue.front());
            m_state->queue.pop_front();
        }
        WriteMessage(*next);
    }
}

bool TMonitorWriterThread::WaitAnswer(Channel::TEvent event,
                                      const std::function<void()>& onSilence) {
    Channel& channel = *m_state->channel;
    auto silent = 0ms;
    // With the default wait of 1000 ms and steps of 50 ms, onSilence runs after 20 steps without
    // the event. It may set the event itself, which ends the loop at the next wait. The count then
    // starts again, so several silent monitors are dropped one after the other.
    while (!channel.WaitEvent(event, kWaitStep)) {
        if (m_state->stop) {
            return false;
        }
        silent += kWaitStep;
        if (silent >= m_state->answerWait.load()) {
            onSilence();
            silent = 0ms;
        }
    }
    return true;
}

// One exchange per chunk: fill the area, wait until the monitors have announced themselves, open
// the area for reading, wait until they have finished, close it again. The channel mutex is held
// over all chunks, so messages of different writers do not mix.
void TMonitorWriterThread::WriteMessage(const TDVXTraceObject& message) {
    Channel& channel = *m_state->channel;
    // Taken in short steps, since another writer may hold it for long and a stop must still be
    // noticed. Returning here is correct without an unlock, as the mutex was not obtained.
    while (!channel.LockMutex(kWaitStep)) {
        if (m_state->stop) {
            return;
        }
    }
    auto monitors = [&channel] { return channel.Int(SQLMonitorArea::kMonitorCount).load(); };
    auto readers = [&channel] { return channel.Int(SQLMonitorArea::kReaderCount).load(); };
    // Escaping comes before the split because it lengthens the text, and the chunk sizes must
    // count what is really sent.
    const std::string text = EscapeMonitorText(message.text);
    unsigned char* area = channel.Area();
    // A text of twice kTextSize plus 10 bytes goes out in three chunks, the last of 10 bytes. The
    // loop also ends when the last monitor goes away.
    for (std::size_t at = 0; at < text.size() && monitors() > 0; at += SQLMonitorArea::kTextSize) {
        const std::size_t length = std::min(SQLMonitorArea::kTextSize, text.size() - at);
        // Type and time are repeated with every chunk, so each one can be read without the one
        // before it.
        channel.Int(SQLMonitorArea::kMessageType).store(message.type);
        std::memcpy(area + SQLMonitorArea::kTimeStamp, &message.timeStamp, sizeof(double));
        channel.Int(SQLMonitorArea::kChunkLength).store(static_cast<std::int32_t>(length));
        std::memcpy(area + SQLMonitorArea::kText, text.data() + at, length);
        // Every monitor still counted must announce itself; one that stays silent is gone.
        bool go = WaitAnswer(Channel::ReadEvent, [&] {
            channel.DecrementIfPositive(SQLMonitorArea::kMonitorCount);
            // Once the silent monitor is taken off the count, those that remain may all have
            // announced themselves already. No one would then set the event, so the writer sets it
            // and goes on.
            if (monitors() <= readers()) {
                channel.SetEvent(Channel::ReadEvent);
            }
        });
        if (go) {
            // Both events must be down before WriteEvent goes up: a ReadFinishedEvent left from
            // the previous chunk would end the wait below before anyone had read.
            channel.ResetEvent(Channel::WriteFinishedEvent);
            channel.ResetEvent(Channel::ReadFinishedEvent);
            channel.SetEvent(Channel::WriteEvent);
            go = WaitAnswer(Channel::ReadFinishedEvent, [&] {
                // A reader that does not finish is taken off the count. When none is left, the
                // writer reports the end of reading itself.
                if (readers() == 0 ||
                    channel.DecrementIfPositive(SQLMonitorArea::kReaderCount) == 0) {
                    channel.SetEvent(Channel::ReadFinishedEvent);
                }
            });
        }
        // Runs after a broken exchange too, so the events are back in their resting state before
        // the mutex is released.
        channel.ResetEvent(Channel::WriteEvent);
        channel.ResetEvent(Channel::ReadEvent);
        channel.SetEvent(Channel::WriteFinishedEvent);
        if (!go) {
            break;
        }
    }
    channel.UnlockMutex();
}

// --- The hook ---

namespace {

// The switch for the whole process. It is separate from the hook's own m_active and keeps its
// value when the hook is replaced.
std::atomic<bool> enabled{true};

} // namespace

TDVXSQLMonitorHook::TDVXSQLMonitorHook(const std::string& prefix)
    : m_prefix(prefix), m_state(std::make_shared<TMonitorWriterState>()) {
    // A channel that cannot be opened leaves an inactive hook instead of throwing, so the traced
    // program runs on without monitoring.
    if (!OpenChannel()) {
        m_active = false;
    }
}

TDVXSQLMonitorHook::~TDVXSQLMonitorHook() {
    StopWriter();
}

std::chrono::milliseconds TDVXSQLMonitorHook::AnswerWait() const {
    return m_state->answerWait.load();
}

void TDVXSQLMonitorHook::SetAnswerWait(std::chrono::milliseconds wait) {
    m_state->answerWait = wait;
}

bool TDVXSQLMonitorHook::OpenChannel() noexcept {
    try {
        m_channel = std::make_shared<TSQLMonitorChannel>(m_prefix);
        m_state->channel = m_channel;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Switching off stops the writer and can block for up to the two stop waits. Switching on starts
// no thread; the next message does that.
void TDVXSQLMonitorHook::SetActive(bool active) {
    m_active = active;
    if (!active) {
        StopWriter();
    }
}

// The cheap question asked before a text is built. Relaxed loads are enough, as a stale count
// costs at most one message too many or too few. A service message needs only some monitor; the
// other kinds also need one that asked for that kind.
bool TDVXSQLMonitorHook::Tracing(TDVXTraceDataType type) const {
    if (!m_active || !enabled || m_channel == nullptr ||
        m_channel->Int(SQLMonitorArea::kMonitorCount).load(std::memory_order_relaxed) <= 0) {
        return false;
    }
    return type == tdService ||
           m_channel->Int(CounterOffset(type)).load(std::memory_order_relaxed) > 0;
}

// The message being written is not included, as it has already left the queue.
std::size_t TDVXSQLMonitorHook::QueuedCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->queue.size();
}

std::uint64_t TDVXSQLMonitorHook::DroppedCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->dropped;
}

// Queues the message and returns without waiting for a monitor to read it. The writer is created
// on first use.
void TDVXSQLMonitorHook::WriteSQLData(const std::string& text, TDVXTraceDataType type) {
    if (m_channel == nullptr) {
        // The channel is made with the hook only, under the hook's lock; without it the
        // hook stays inactive.
        m_active = false;
        return;
    }
    // When the last monitor has gone, the next message ends the thread instead of being queued.
    if (m_channel->Int(SQLMonitorArea::kMonitorCount).load() <= 0) {
        StopWriter();
        return;
    }
    // Built before any lock is taken, because the title hook is foreign code. The time is that of
    // the call, not of the later writing.
    TDVXTraceObject message{type, "\r\n[Application: " + ProgramTitle() + "]\r\n" + text, Now()};
    // The writer lock is always taken before the state's mutex, here as in StopWriter; the reverse
    // order could deadlock. It also keeps the writer and its state from being exchanged between
    // queueing and starting.
    std::lock_guard writerLock(m_writerMutex);
    {
        std::lock_guard lock(m_state->mutex);
        // A full queue drops the newest message and counts it; the older ones stay and the caller
        // is not held up.
        if (m_state->queue.size() >= kMaxQueued) {
            ++m_state->dropped;
            return;
        }
        m_state->queue.push_back(std::move(message));
    }
    m_state->changed.notify_all();
    if (m_writer == nullptr) {
        m_writer = new TMonitorWriterThread(m_state);
        m_writer->Start();
    }
}

// Stops in two stages: first the writer may finish its queue for one second, then it is told to
// give up and gets another second. A caller therefore waits about two seconds at most, even when a
// monitor hangs.
void TDVXSQLMonitorHook::StopWriter() noexcept {
    std::lock_guard writerLock(m_writerMutex);
    if (m_writer == nullptr) {
        return;
    }
    m_writer->Terminate();
    bool done = false;
    {
        std::unique_lock lock(m_state->mutex);
        // The wait releases the mutex, which the writer needs both for taking messages and for
        // setting done.
        done = m_state->changed.wait_for(lock, kDrainWait, [this] { return m_state->done; });
        if (!done) {
            m_state->stop = true;
            m_state->changed.notify_all();
            done = m_state->changed.wait_for(lock, kStopWait, [this] { return m_state->done; });
        }
    }
    // Deleting joins the thread, so it is allowed only once done is set; for a blocked writer it
    // would wait without limit.
    if (done && !m_keepWriters) {
        delete m_writer; // Execute has returned: this joins at once
    } else {
        // Still blocked somewhere (or the program is ending): it keeps its own state.
        try {
            AbandonedWriters().push_back(m_writer);
        } catch (...) {
            // Nothing more can be done for it.
        }
    }
    m_writer = nullptr;
    // A later writer starts from a fresh queue.
    auto fresh = std::make_shared<TMonitorWriterState>();
    fresh->channel = m_channel;
    {
        std::lock_guard lock(m_state->mutex);
        // The count is carried over so that DroppedCount does not fall back to zero with each new
        // writer. The lock is needed because an abandoned thread may still change it.
        fresh->dropped = m_state->dropped;
    }
    m_state = std::move(fresh);
}

// --- Trace texts ---

namespace {

// A query owned by a data set is shown under the data set's name.
std::string StatementName(TDVXQuery& query) {
    if (auto* dataSet = dynamic_cast<TDataSet*>(query.Owner())) {
        return dataSet->Name();
    }
    return query.Name();
}

// Blobs and arrays get a marker without being read; AsString would fetch a blob's contents. Texts
// are quoted, which sets an empty string apart from a null.
std::string ParamText(TDVXXSQLVAR& param) {
    try {
        if (param.IsNull()) {
            return "<NULL>";
        }
        switch (param.SQLType()) {
        case SQL_TEXT:
        case SQL_VARYING:
            return "'" + param.AsString() + "'";
        case SQL_BLOB:
            return "<BLOB>";
        case SQL_ARRAY:
            return "<ARRAY>";
        default:
            return param.AsString();
        }
    } catch (const std::exception&) {
        return "<Can't print value>";
    }
}

} // namespace

void TDVXSQLMonitorHook::SQLPrepare(TDVXQuery& query) {
    try {
        if (!Tracing(tdPrepare)) {
            return;
        }
        std::string plan;
        // Caught on its own, so a missing plan costs only the plan and the SQL text is still
        // traced.
        try {
            plan = query.Plan();
        } catch (const std::exception&) {
            plan = "Can't retrieve plan ";
        }
        WriteSQLData(StatementName(query) + ": [Prepare] " + query.SQL().Text() +
                         "\r\n  Plan: " + plan,
                     tdPrepare);
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

// Lists each parameter with its value, then the affected rows and the execution time, so it has to
// be called after the statement has run.
void TDVXSQLMonitorHook::SQLExecute(TDVXQuery& query) {
    try {
        if (!Tracing(tdExecute)) {
            return;
        }
        std::string text = StatementName(query) + ": [Execute] " + query.SQL().Text();
        TDVXXSQLDA& params = query.Params();
        for (int i = 0; i < params.Count(); ++i) {
            TDVXXSQLVAR& param = params.Vars(i);
            text += "\r\n  " + param.Name() + " = " + ParamText(param);
        }
        const TDVXSQLTypes type = query.SQLType();
        if (type == SQLInsert || type == SQLUpdate || type == SQLDelete) {
            try {
                text += "\r\nRows Affected:  " + IntToStr(query.RowsAffected());
            } catch (const std::exception&) {
                // A failed execution has no count to tell.
            }
        }
        text += "\r\nExecute tick count " + IntToStr(query.LastExecuteTime());
        WriteSQLData(text, tdExecute);
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

// Shows the current row, or a note at the end of the data. Each column is guarded separately, so
// one unprintable value does not lose the others. Unlike ParamText, this reads blob columns
// through AsString.
void TDVXSQLMonitorHook::SQLFetch(TDVXQuery& query) {
    try {
        if (!Tracing(tdFetch)) {
            return;
        }
        std::string text = "\r\n" + StatementName(query) + ": [Fetch] " + query.SQL().Text();
        if (query.Eof()) {
            text += "\r\n  End of file reached";
        } else {
            TDVXXSQLDA& row = query.Current();
            for (int i = 0; i < row.Count(); ++i) {
                TDVXXSQLVAR& column = row.Vars(i);
                std::string value;
                try {
                    value = column.IsNull() ? "NULL" : column.AsString();
                } catch (const std::exception&) {
                    value = "<Can't print value>";
                }
                text += column.Name() + " = " + value + "\r\n";
            }
        }
        WriteSQLData(text, tdFetch);
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

void TDVXSQLMonitorHook::DBConnect(TDVXDatabase& database) {
    try {
        if (Tracing(tdConnect)) {
            WriteSQLData(database.Name() + ": [Connect]", tdConnect);
        }
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

// Shares the connect counter: a monitor that asked for connects gets disconnects too.
void TDVXSQLMonitorHook::DBDisconnect(TDVXDatabase& database) {
    try {
        if (Tracing(tdConnect)) {
            WriteSQLData(database.Name() + ": [Disconnect]", tdConnect);
        }
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

// The common body of the transaction messages. A transaction without a default database is not
// traced. For a transaction T with id 12 a rollback reads "T: [Rollback](12)".
void TDVXSQLMonitorHook::TraceTransaction(TDVXTransaction& transaction, const char* what) {
    try {
        if (!Tracing(tdTransaction) || transaction.DefaultDatabase() == nullptr) {
            return;
        }
        WriteSQLData(transaction.Name() + ": [" + what + "](" +
                         IntToStr(transaction.TransactionID()) + ")",
                     tdTransaction);
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

void TDVXSQLMonitorHook::TRStart(TDVXTransaction& transaction) {
    TraceTransaction(transaction, "Start transaction");
}

void TDVXSQLMonitorHook::TRCommit(TDVXTransaction& transaction) {
    TraceTransaction(transaction, "Commit (Hard commit)");
}

void TDVXSQLMonitorHook::TRCommitRetaining(TDVXTransaction& transaction) {
    TraceTransaction(transaction, "Commit retaining (Soft commit)");
}

void TDVXSQLMonitorHook::TRRollback(TDVXTransaction& transaction) {
    TraceTransaction(transaction, "Rollback");
}

void TDVXSQLMonitorHook::TRRollbackRetaining(TDVXTransaction& transaction) {
    TraceTransaction(transaction, "Rollback retaining (Soft rollback)");
}

void TDVXSQLMonitorHook::TraceService(TComponent& service, const char* what) {
    try {
        if (Tracing(tdService)) {
            WriteSQLData(service.Name() + ": [" + what + "]", tdService);
        }
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}

void TDVXSQLMonitorHook::ServiceAttach(TComponent& service) {
    TraceService(service, "Attach");
}

void TDVXSQLMonitorHook::ServiceDetach(TComponent& service) {
    TraceService(service, "Detach");
}

void TDVXSQLMonitorHook::ServiceQuery(TComponent& service) {
    TraceService(service, "Query");
}

void TDVXSQLMonitorHook::ServiceStart(TComponent& service) {
    TraceService(service, "Start");
}

// Control characters become "#$" and two hex digits: a tab (9) gives "#$09" and an escape (27)
// gives "#$1B". Line breaks stay, as the trace texts are laid out with them. The unsigned cast
// lets bytes from 128 up pass unchanged.
std::string EscapeMonitorText(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        if (code < 32 && code != '\n' && code != '\r') {
            escaped += "#$";
            escaped += kHex[code >> 4];
            escaped += kHex[code & 15];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// --- The process-wide hook ---

namespace {

std::atomic<TDVXSQLMonitorHook*> hook{nullptr};
// Once set it is never cleared, and MonitorHook then creates no further hook.
std::atomic<bool> finalising{false};
// Creation and teardown of the hook (and so of the channel) happen under this lock.
std::mutex hookMutex;

// Allocated on first use and never deleted, so it is usable before and after the other static
// objects of the program exist.
std::string& Prefix() {
    static std::string* prefix = new std::string(kSQLMonitorDefaultPrefix);
    return *prefix;
}

// The unit's finalisation: the writer stops (bounded) and the hook goes. The thread object
// is not freed here: the main-thread queue its destructor drains may be gone by now.
struct Finalisation {
    ~Finalisation() {
        std::lock_guard lock(hookMutex);
        // Set before the hook is taken away, so that a late trace point finds no hook and does not
        // create a new one.
        finalising = true;
        if (TDVXSQLMonitorHook* last = hook.exchange(nullptr)) {
            // Has to precede the delete, because the hook's destructor is what stops the writer.
            last->KeepWritersAtExit();
            delete last;
        }
    }
} finalisation;

} // namespace

// Creates the hook on first use. The first load avoids the lock in the usual case; the second,
// under the lock, keeps two threads from both creating one. The release store pairs with the
// acquire load, so another thread sees a fully built hook. Returns null once finalisation has
// begun.
TDVXSQLMonitorHook* MonitorHook() {
    TDVXSQLMonitorHook* current = hook.load(std::memory_order_acquire);
    if (current != nullptr || finalising) {
        return current;
    }
    std::lock_guard lock(hookMutex);
    current = hook.load();
    if (current == nullptr && !finalising) {
        current = new TDVXSQLMonitorHook(Prefix());
        hook.store(current, std::memory_order_release);
    }
    return current;
}

// The new prefix takes effect when MonitorHook next creates a hook. Pointers obtained from
// MonitorHook before this call are invalid afterwards, so it must not run while another thread is
// tracing.
void SetSQLMonitorPrefix(const std::string& prefix) {
    std::lock_guard lock(hookMutex);
    Prefix() = prefix;
    delete hook.exchange(nullptr);
}

std::size_t AbandonedSQLMonitorWriters() {
    std::lock_guard lock(hookMutex);
    return AbandonedWriters().size();
}

void SetSQLMonitorEnabled(bool on) {
    enabled = on;
}

bool SQLMonitorEnabled() {
    return enabled;
}

// The entry for the library's trace points. It asks Tracing with tdService only to learn whether
// any monitor is attached; the method called afterwards checks the counter for its own kind. A
// source of an unexpected class is ignored.
void SQLMonitorTracePoint(TDVXTracePoint point, TComponent* source) {
    TDVXSQLMonitorHook* monitor = MonitorHook();
    // With no monitor attached this is the whole cost of a trace point.
    if (monitor == nullptr || source == nullptr || !monitor->Tracing(tdService)) {
        return;
    }
    switch (point) {
    case TDVXTracePoint::Connect:
    case TDVXTracePoint::Disconnect:
        if (auto* database = dynamic_cast<TDVXDatabase*>(source)) {
            if (point == TDVXTracePoint::Connect) {
                monitor->DBConnect(*database);
            } else {
                monitor->DBDisconnect(*database);
            }
        }
        break;
    case TDVXTracePoint::StartTransaction:
    case TDVXTracePoint::Commit:
    case TDVXTracePoint::CommitRetaining:
    case TDVXTracePoint::Rollback:
    case TDVXTracePoint::RollbackRetaining:
        if (auto* transaction = dynamic_cast<TDVXTransaction*>(source)) {
            switch (point) {
            case TDVXTracePoint::StartTransaction:
                monitor->TRStart(*transaction);
                break;
            case TDVXTracePoint::Commit:
                monitor->TRCommit(*transaction);
                break;
            case TDVXTracePoint::CommitRetaining:
                monitor->TRCommitRetaining(*transaction);
                break;
            case TDVXTracePoint::Rollback:
                monitor->TRRollback(*transaction);
                break;
            // The outer case admits five points and four are handled above, so only
            // RollbackRetaining arrives here.
            default:
                monitor->TRRollbackRetaining(*transaction);
                break;
            }
        }
        break;
    case TDVXTracePoint::Prepare:
    case TDVXTracePoint::Execute:
    case TDVXTracePoint::Fetch:
        if (auto* query = dynamic_cast<TDVXQuery*>(source)) {
            if (point == TDVXTracePoint::Prepare) {
                monitor->SQLPrepare(*query);
            } else if (point == TDVXTracePoint::Execute) {
                monitor->SQLExecute(*query);
            } else {
                monitor->SQLFetch(*query);
            }
        }
        break;
    }
}

// Takes a finished line and does not check the counters of its kind, so it goes out as soon as any
// monitor is attached. Kind 0 is sent as a prepare message, every other value as an execute
// message.
void SQLMonitorTraceLine(const std::string& text, int kind) {
    TDVXSQLMonitorHook* monitor = MonitorHook();
    if (monitor == nullptr || !monitor->Active() || !enabled) {
        return;
    }
    try {
        monitor->WriteSQLData(text, kind == 0 ? tdPrepare : tdExecute);
    } catch (...) {
        // Tracing never fails the traced operation.
    }
}
