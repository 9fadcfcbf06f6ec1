// The SQL trace monitor over a channel of this test process's own: what a monitor reads
// of connections, transactions and statements, chunking and escaping, and a writer that
// neither queues without a monitor nor hangs on one that stopped answering.
#include "dbclient/DVXSQLMonitor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXQuery.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/HangLimit.h"
#include "tests/support/TempDatabase.h"
#include "tools/sqlmonitor_reader/SQLMonitorReader.h"

namespace {

using namespace std::chrono_literals;

const std::string kHead = "\r\n[Application: tests]\r\n";

struct Message {
    int type;
    double timeStamp;
    std::string text;
};

// A monitor reading on a thread of its own, joining the chunks into messages.
class Collector {
public:
    explicit Collector(const std::string& prefix) : m_reader(prefix), m_thread([this] { Run(); }) {}
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;
    ~Collector() {
        m_stop = true;
        m_thread.join();
    }

    // Waits until some message satisfies `wanted`.
    template <class F> bool WaitFor(F wanted) {
        return WaitUntil(
            [&] {
                std::lock_guard lock(m_mutex);
                return std::any_of(m_messages.begin(), m_messages.end(), wanted);
            },
            "the monitor's message");
    }
    bool WaitForText(const std::string& text) {
        return WaitFor([&](const Message& m) { return m.text == kHead + text; });
    }
    std::vector<Message> Messages() {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<TSQLMonitorChunk> Chunks() {
        std::lock_guard lock(m_mutex);
        return m_chunks;
    }

private:
    void Run() {
        TSQLMonitorChunk chunk;
        while (!m_stop) {
            if (!m_reader.ReadChunk(chunk, 50ms)) {
                continue;
            }
            std::lock_guard lock(m_mutex);
            m_chunks.push_back(chunk);
            if (chunk.text.starts_with("\r\n[Application: ") || m_messages.empty()) {
                m_messages.push_back({chunk.type, chunk.timeStamp, chunk.text});
            } else {
                m_messages.back().text += chunk.text;
            }
        }
    }

    TSQLMonitorReader m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<TSQLMonitorChunk> m_chunks;
    std::vector<Message> m_messages;
    std::thread m_thread;
};

// The monitor on a channel named after this process, with the title "tests"; the channel
// is removed afterwards.
class MonitorTest : public ::testing::Test {
protected:
    MonitorTest() : prefix("/DVX.SQL.MONITOR.test" + std::to_string(getpid()) + ".") {
        TSQLMonitorChannel::Unlink(prefix);
        SetSQLMonitorPrefix(prefix);
        DVXTraceHook = SQLMonitorTracePoint;
        DVXTraceLineHook = SQLMonitorTraceLine;
        DVXApplicationTitleHook = [] { return std::string("tests"); };
    }
    ~MonitorTest() override {
        SetSQLMonitorPrefix(kSQLMonitorDefaultPrefix);
        DVXTraceHook = m_traceHook;
        DVXTraceLineHook = m_lineHook;
        DVXApplicationTitleHook = nullptr;
        TSQLMonitorChannel::Unlink(prefix);
    }

    TDVXSQLMonitorHook& Hook() { return *MonitorHook(); }

    std::string prefix;

private:
    TDVXTraceHook m_traceHook = DVXTraceHook;
    TDVXTraceLineHook m_lineHook = DVXTraceLineHook;
};

// A connected database "db" with the transaction "tr" and the statement "q".
class TracedDatabase {
public:
    TracedDatabase() {
        db.SetName("db");
        tr.SetName("tr");
        q.SetName("q");
        UseTestParams(db, file.Path());
        db.SetDefaultTransaction(&tr);
        q.SetDatabase(&db);
    }
    TempDatabase file;
    TDVXDatabase db;
    TDVXTransaction tr;
    TpDVXQuery q;
};

} // namespace

TEST_F(MonitorTest, WithoutAMonitorNothingIsQueuedAndNoThreadStarts) {
    TracedDatabase traced;
    traced.db.Open();
    traced.tr.StartTransaction();
    traced.q.SQL().SetText("select count(*) from LOG");
    traced.q.ExecQuery();
    traced.q.FetchNext();
    traced.tr.Commit();

    // The first trace point created the channel, with every counter 0.
    ASSERT_TRUE(Hook().ChannelCreated());
    EXPECT_TRUE(Hook().Active());
    EXPECT_FALSE(Hook().Tracing(tdService));
    EXPECT_FALSE(Hook().WriterRunning());
    EXPECT_EQ(Hook().QueuedCount(), 0u);
    EXPECT_EQ(Hook().DroppedCount(), 0u);
    TSQLMonitorChannel channel(prefix);
    for (std::size_t offset : {SQLMonitorArea::kMonitorCount, SQLMonitorArea::kReaderCount,
                               SQLMonitorArea::kPrepareCounter, SQLMonitorArea::kExecuteCounter}) {
        EXPECT_EQ(channel.Int(offset).load(), 0) << offset;
    }
    // Even a line written straight away goes nowhere.
    Hook().WriteSQLData("nobody reads this", tdService);
    EXPECT_FALSE(Hook().WriterRunning());
    EXPECT_EQ(Hook().QueuedCount(), 0u);
}

TEST_F(MonitorTest, AMonitorReadsConnectionsTransactionsAndStatements) {
    Collector monitor(prefix);
    TracedDatabase traced;
    traced.db.Open();
    traced.tr.StartTransaction();
    const std::string id = std::to_string(traced.tr.TransactionID());
    TpDVXQuery& q = traced.q;
    q.SQL().SetText("insert into LOG (RULE, ORIGSENT) values (:rule, :sent)");
    q.ParamByName("rule").SetAsString("r1");
    q.ParamByName("sent").SetAsInteger(5);
    q.ExecQuery();
    q.SQL().SetText("select RULE, ORIGSENT from LOG");
    q.ExecQuery();
    q.FetchNext();
    traced.tr.Commit();
    traced.db.Close();

    const std::string insert = "insert into LOG (RULE, ORIGSENT) values (:rule, :sent)\r\n";
    const std::string select = "select RULE, ORIGSENT from LOG\r\n";
    ASSERT_TRUE(monitor.WaitForText("db: [Disconnect]"));
    struct Expected {
        int type;
        std::string text;
    };
    const Expected expected[] = {
        {tdConnect, "db: [Connect]"},
        {tdTransaction, "tr: [Start transaction](" + id + ")"},
        {tdPrepare, "q: [Prepare] " + insert + "\r\n  Plan: "},
        {tdExecute, "q: [Execute] " + insert +
                        "\r\n  RULE = 'r1'\r\n  SENT = 5\r\nRows Affected:  1"
                        "\r\nExecute tick count "},
        {tdPrepare, "q: [Prepare] " + select + "\r\n  Plan: "},
        {tdFetch, "\r\nq: [Fetch] " + select + "RULE = r1\r\nORIGSENT = 5\r\n"},
        {tdFetch, "\r\nq: [Fetch] " + select + "\r\n  End of file reached"},
        {tdTransaction, "tr: [Commit (Hard commit)](" + id + ")"},
        {tdConnect, "db: [Disconnect]"},
    };
    // In this order, among the lines of the library's own statements (the server-time
    // query at connect, for one).
    std::vector<Message> messages = monitor.Messages();
    auto at = messages.begin();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        at = std::find_if(at, messages.end(), [&](const Message& m) {
            return m.type == e.type && m.text.starts_with(kHead + e.text) &&
                   (e.type == tdExecute || m.text == kHead + e.text);
        });
        ASSERT_NE(at, messages.end());
    }
    EXPECT_GT(messages.front().timeStamp, 40000.0); // a local date-time of this century
}

TEST_F(MonitorTest, LongMessagesTravelInChunksAndControlCharactersEscaped) {
    Collector monitor(prefix);
    const std::string body(4500 - kHead.size(), 'x');
    Hook().WriteSQLData(body, tdExecute);
    ASSERT_TRUE(monitor.WaitForText(body));
    std::vector<TSQLMonitorChunk> chunks = monitor.Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].text.size(), 2002u);
    EXPECT_EQ(chunks[1].text.size(), 2002u);
    EXPECT_EQ(chunks[2].text.size(), 496u);
    for (const TSQLMonitorChunk& chunk : chunks) {
        EXPECT_EQ(chunk.type, tdExecute);
        EXPECT_EQ(chunk.timeStamp, chunks[0].timeStamp);
    }

    // A tab in a statement's text arrives as #$09.
    TracedDatabase traced;
    traced.db.Open();
    traced.tr.StartTransaction();
    traced.q.SQL().SetText("select\tRULE from LOG");
    traced.q.Prepare();
    ASSERT_TRUE(monitor.WaitForText("q: [Prepare] select#$09RULE from LOG\r\n\r\n  Plan: "));

    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"a\tb", "a#$09b"},
        {std::string("\0\x01\x1f", 3), "#$00#$01#$1F"},
        {"line\r\nnext\n", "line\r\nnext\n"},
        {"\x7f \xe0\xff", "\x7f \xe0\xff"}, // DEL and Cyrillic letters stay
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapeMonitorText(c.text), c.escaped);
    }
}

TEST_F(MonitorTest, ShutdownIsPromptWhileAHungMonitorHoldsTheMutex) {
    TSQLMonitorReader hung(prefix); // attached, never reads
    TSQLMonitorChannel channel(prefix);
    ASSERT_TRUE(channel.LockMutex(1s));
    // The writer takes the first message and waits for the mutex with it.
    Hook().WriteSQLData("first", tdExecute);
    ASSERT_TRUE(WaitUntil([&] { return Hook().QueuedCount() == 0; }, "the writer's first take"));
    // The queue takes kMaxQueued more; the rest is dropped and counted.
    for (std::size_t i = 0; i < TDVXSQLMonitorHook::kMaxQueued + 50; ++i) {
        Hook().WriteSQLData("line " + std::to_string(i), tdExecute);
    }
    EXPECT_TRUE(Hook().WriterRunning());
    EXPECT_EQ(Hook().QueuedCount(), TDVXSQLMonitorHook::kMaxQueued);
    EXPECT_EQ(Hook().DroppedCount(), 50u);

    Hook().SetActive(false);
    EXPECT_FALSE(Hook().WriterRunning());
    EXPECT_EQ(AbandonedSQLMonitorWriters(), 0u); // it ended, and was joined
    channel.UnlockMutex();
}

TEST_F(MonitorTest, AMutexLeftByADeadProcessIsTakenOver) {
    {
        TSQLMonitorChannel channel(prefix);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Dies holding the mutex.
            _exit(channel.LockMutex(1s) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
    }
    Collector monitor(prefix);
    Hook().WriteSQLData("after a dead owner", tdService);
    EXPECT_TRUE(monitor.WaitForText("after a dead owner"));
}

TEST_F(MonitorTest, AMonitorThatStopsAnsweringIsDropped) {
    EXPECT_EQ(Hook().AnswerWait(), 1s);
    // Longer than the default, so that a drop before it shows the set wait unused; a drop
    // can come later than the wait on a loaded machine, never sooner.
    constexpr auto kAnswerWait = 2s;
    Hook().SetAnswerWait(kAnswerWait);
    TSQLMonitorReader silent(prefix);
    TSQLMonitorChannel channel(prefix);
    EXPECT_EQ(channel.Int(SQLMonitorArea::kMonitorCount).load(), 1);
    const auto start = std::chrono::steady_clock::now();
    Hook().WriteSQLData("unanswered", tdService);
    EXPECT_TRUE(WaitUntil([&] { return channel.Int(SQLMonitorArea::kMonitorCount).load() == 0; },
                          "the silent monitor's drop"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, kAnswerWait) << "after the set answer wait";
    // Writing goes on: a monitor attached later reads the next message.
    Collector monitor(prefix);
    Hook().WriteSQLData("answered", tdService);
    EXPECT_TRUE(monitor.WaitForText("answered"));
}

TEST_F(MonitorTest, TheReaderProgramPrintsWhatTheChannelCarries) {
    const std::string command = std::string(SQLMONITOR_READER) + " --prefix " + prefix +
                                " --count 1 --timeout " + std::to_string(kHangLimit.count()) +
                                " 2>/dev/null";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    TSQLMonitorChannel channel(prefix);
    ASSERT_TRUE(WaitUntil([&] { return channel.Int(SQLMonitorArea::kMonitorCount).load() != 0; },
                          "the reader program to attach"));
    Hook().WriteSQLData("printed\tby the reader", tdService);
    std::string printed;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr) {
        printed += buffer;
    }
    EXPECT_EQ(pclose(output), 0);
    EXPECT_EQ(printed, "\n[Application: tests]\nprinted#$09by the reader\n");
    EXPECT_EQ(channel.Int(SQLMonitorArea::kMonitorCount).load(), 0); // detached
}

TEST_F(MonitorTest, AChannelOthersMayOpenIsRefused) {
    // Someone left the area readable by all: trace text (parameter values) must not go there.
    const std::string area = prefix + "SharedMem";
    int fd = shm_open(area.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0644), 0);
    ASSERT_EQ(ftruncate(fd, SQLMonitorArea::kSize), 0);
    close(fd);
    try {
        TSQLMonitorChannel channel(prefix);
        FAIL() << "opened";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 54);
        EXPECT_NE(std::string(e.what()).find("(Windows error 13)"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Hook().ChannelCreated());
    EXPECT_FALSE(Hook().Active());
    Hook().WriteSQLData("goes nowhere", tdService);
    EXPECT_FALSE(Hook().WriterRunning());
}
