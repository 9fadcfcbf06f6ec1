/*
 * Checks how import output gets from a worker thread to the main thread, and how a worker runs,
 * pauses and stops. A worker's report calls wait in a bounded queue until the main thread serves
 * them through CheckSynchronize, so a test that waits for a worker with more to send must keep
 * serving, or both sides stand still. The queue tests use a recording target to see order, merging
 * and batch sizes. The worker tests run TMyThread over fixture files, steer it through a shared
 * gate, and in one case compare its output with the same import made directly.
 */
#include "app/import/ImportLogThread.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/MainThread.h"
#include "tests/support/HangLimit.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// Records the calls that reach it, to see their order, how steps were merged and how many
// lines came in one call.
class CallLog : public TImportReport {
public:
    void ClearLines() override { calls.push_back("clear"); }
    void AddLine(const std::string& line) override { calls.push_back("line " + line); }
    void AddLines(const std::vector<std::string>& lines) override {
        // The base method passes the lines on to AddLine, so a batch shows both as single "line"
        // entries in calls and as one size in batches.
        TImportReport::AddLines(lines);
        batches.push_back(lines.size());
    }
    void StartGauge(std::int64_t maxValue) override {
        calls.push_back("start " + std::to_string(maxValue));
    }
    void StepGauge(std::int64_t count) override {
        calls.push_back("step " + std::to_string(count));
    }
    std::vector<std::string> calls;
    // One entry for each AddLines call; a line that comes through AddLine alone leaves none.
    std::vector<std::size_t> batches;
};

TEST(QueuedImportReport, MergesStepsButKeepsThemBeforeTheNextCall) {
    CallLog target;
    // An hour is far longer than the test runs, so elapsed time plays no part in when the steps go
    // out.
    TQueuedImportReport report(target, nullptr, std::chrono::hours(1));
    report.ClearLines();
    report.StartGauge(5);
    for (int i = 0; i < 3; ++i) {
        report.StepGauge(1);
    }
    report.AddLine("a");
    report.StepGauge(2);
    report.Flush();
    // The second flush has nothing left to send and must not add a repeated or zero step.
    report.Flush();
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"clear", "start 5", "step 3", "line a", "step 2"}));
}

TEST(QueuedImportReport, TheMainThreadTakesASliceAtATimeAndTheWorkerWaitsAtTheBound) {
    constexpr std::size_t kBound = 300;
    constexpr std::size_t kSlice = 100;
    constexpr int kLines = 1000;
    CallLog target;
    TQueuedImportReport report(target, nullptr, std::chrono::hours(1), kBound, kSlice);
    // The worker writes these two while the main thread polls them, so they have to be atomic.
    std::atomic<int> returned{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            if (i == kLines / 2) {
                report.StartGauge(7);
            }
            report.AddLine(std::to_string(i));
            // Counts only the calls that came back. The 301st AddLine waits for room, so the count
            // stands at 300 until the main thread takes something.
            ++returned;
        }
        report.WaitUntilTaken();
        done = true;
    });
    // Nothing is taken yet: the worker fills the queue and waits for room.
    ASSERT_TRUE(WaitUntil([&] { return returned == static_cast<int>(kBound); }, "a full queue"));
    EXPECT_EQ(report.QueuedCalls(), kBound);
    // One drain forwards one slice, its lines in one call; the rest waits for the next turn.
    CheckSynchronize();
    EXPECT_EQ(target.batches, std::vector<std::size_t>{kSlice});
    // Serving has to go on inside the wait: the worker is blocked on a full queue and could never
    // set done otherwise.
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, "the worker's lines to be taken",
                          [] { CheckSynchronize(10); }));
    // Joining is possible only now; before done was set, the worker could still be waiting for
    // this thread to take its calls.
    worker.join();

    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        if (i == kLines / 2) {
            expected.push_back("start 7");
        }
        expected.push_back("line " + std::to_string(i));
    }
    EXPECT_EQ(target.calls, expected);
    // Batches may be smaller than a slice, since the gauge start falls among the lines, but never
    // larger.
    EXPECT_TRUE(std::ranges::all_of(target.batches, [](std::size_t n) { return n <= kSlice; }));
    // Exactly the bound: the queue was filled to 300 and not beyond.
    EXPECT_EQ(report.MostQueuedCalls(), kBound);
    EXPECT_EQ(report.QueuedCalls(), 0u);
}

TEST(QueuedImportReport, StepsAmongLinesDoNotCutThemIntoSingleLines) {
    CallLog target;
    TQueuedImportReport report(target, nullptr, std::chrono::milliseconds(0));
    std::thread worker([&] {
        report.StartGauge(10);
        for (int i = 0; i < 4; ++i) {
            report.StepGauge(1);
            report.AddLine(std::to_string(i));
        }
        report.StepGauge(1);
        report.Flush();
    });
    // The join comes before any serving, which works because these few calls fit the queue and
    // Flush does not wait for the main thread.
    worker.join();
    CheckSynchronize();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"start 10", "line 0", "line 1", "line 2",
                                                      "line 3", "step 5"}));
    // The five single steps arrive as one step of 5 after the lines. Delivered in between, they
    // would have cut the batch of 4 into four of 1.
    EXPECT_EQ(target.batches, std::vector<std::size_t>{4});
}

// Runs a worker over a folder and waits for it, serving its calls meanwhile.
class WorkerTest : public ::testing::Test {
protected:
    // The sink's ownership goes to the worker, so inserts is a borrowed pointer to be read only
    // while the worker exists. The thread is not started here, which lets a test set the gate
    // first.
    std::unique_ptr<TMyThread> MakeWorker() {
        auto sink = std::make_unique<RecordingInserts>();
        inserts = sink.get();
        return std::make_unique<TMyThread>(folder.Path(), std::move(sink), report, gate);
    }

    TempFolder folder;
    RecordingReport report;
    RecordingInserts* inserts = nullptr;
    std::shared_ptr<TImportGate> gate = std::make_shared<TImportGate>();
};

TEST_F(WorkerTest, HandsEveryLineAndTheWholeGaugeToTheMainThreadInOrder) {
    CopyFixture(folder, "firewall.txt");
    CopyFixture(folder, "later.txt");
    gate->ShowLineNumbers = true;
    auto worker = MakeWorker();
    worker->Start();
    worker->WaitFor();
    // An exception in the worker is kept in the thread object and would not fail the test by
    // itself.
    EXPECT_EQ(worker->FatalException(), nullptr);

    RecordingReport direct;
    {
        // The direct run gets fresh copies, because the worker's run has already gone through the
        // first folder.
        TempFolder again;
        CopyFixture(again, "firewall.txt");
        CopyFixture(again, "later.txt");
        RecordingInserts directInserts;
        ScriptedControl control;
        control.showLineNumbers = true;
        TSyslogImporter(directInserts, direct, control).Run(again.Path());
    }
    auto withoutTimes = [](std::vector<std::string> lines) {
        for (std::string& line : lines) {
            // The two runs happen at different times, so a 19-character tail with a colon third
            // from its end, as in a time ending in ":ss", is cut off. The size test comes first
            // and keeps both index calculations in range.
            if (line.size() > 19 && line[line.size() - 3] == ':') {
                line.erase(line.size() - 19);
            }
        }
        return lines;
    };
    EXPECT_EQ(withoutTimes(report.lines), withoutTimes(direct.lines));
    ASSERT_EQ(report.gauges.size(), 2u);
    EXPECT_EQ(report.gauges[0].position, 6);
    EXPECT_EQ(report.gauges[1].position, 2);
    // Three records come from firewall.txt, as the last test shows for that file alone, and two
    // from later.txt.
    EXPECT_EQ(inserts->Records().size(), 5u);
}

TEST_F(WorkerTest, APausedWorkerWaitsBetweenLinesAndStopsWhenTerminated) {
    CopyFixture(folder, "firewall.txt");
    gate->Pause();
    auto worker = MakeWorker();
    worker->Start();
    // Held before the first file: only the start lines arrive.
    while (report.lines.size() < 2) {
        CheckSynchronize(10);
    }
    // One more turn gives a worker that was not really held the chance to send a third line.
    CheckSynchronize(50);
    EXPECT_EQ(report.lines.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder.File("firewall.txt")));
    // Terminate must come before Resume; the other way round, the worker could import lines before
    // it sees the stop.
    worker->Terminate();
    gate->Resume();
    worker->WaitFor();
    // The stop's lines and the end lines follow, no file was moved.
    const std::vector<std::string> lines = Utf8Lines(report.lines);
    // Two start lines, three for the stop and three at the end. The assertion also guards the
    // iterators below.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
              StoppedLines(0, {WaitingLine("firewall.txt", 6)}));
    EXPECT_TRUE(std::filesystem::exists(folder.File("firewall.txt")));
    // No record was inserted, yet the run still ends with a commit.
    EXPECT_EQ(inserts->Calls(), (std::vector<std::string>{"start", "mark", "commit"}));
}

TEST_F(WorkerTest, AResumedWorkerGoesOnWhereItWasHeld) {
    CopyFixture(folder, "firewall.txt");
    gate->Pause();
    auto worker = MakeWorker();
    worker->Start();
    // Once both start lines are here the run has begun, so Resume acts on a worker under way and
    // not on one yet to start.
    while (report.lines.size() < 2) {
        CheckSynchronize(10);
    }
    gate->Resume();
    worker->WaitFor();
    EXPECT_EQ(inserts->Records().size(), 3u);
    EXPECT_EQ(report.gauges.at(0).position, 6);
}

} // namespace
