#include "app/import/ImportLogThread.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/MainThread.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// Records the calls that reach it, to see their order and how steps were merged.
class CallLog : public TImportReport {
public:
    void ClearLines() override { calls.push_back("clear"); }
    void AddLine(const std::string& line) override { calls.push_back("line " + line); }
    void StartGauge(std::int64_t maxValue) override {
        calls.push_back("start " + std::to_string(maxValue));
    }
    void StepGauge(std::int64_t count) override {
        calls.push_back("step " + std::to_string(count));
    }
    std::vector<std::string> calls;
};

TEST(QueuedImportReport, MergesStepsButKeepsThemBeforeTheNextCall) {
    CallLog target;
    TQueuedImportReport report(target, nullptr, std::chrono::hours(1));
    report.ClearLines();
    report.StartGauge(5);
    for (int i = 0; i < 3; ++i) {
        report.StepGauge(1);
    }
    report.AddLine("a");
    report.StepGauge(2);
    report.Flush();
    report.Flush();
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"clear", "start 5", "step 3", "line a", "step 2"}));
}

// Runs a worker over a folder and waits for it, serving its calls meanwhile.
class WorkerTest : public ::testing::Test {
protected:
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
    EXPECT_EQ(worker->FatalException(), nullptr);

    RecordingReport direct;
    {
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
    CheckSynchronize(50);
    EXPECT_EQ(report.lines.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder.File("firewall.txt")));
    worker->Terminate();
    gate->Resume();
    worker->WaitFor();
    // The stop's lines and the end lines follow, no file was moved.
    const std::vector<std::string> lines = Utf8Lines(report.lines);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 5),
              StoppedLines(0, {WaitingLine("firewall.txt", 6)}));
    EXPECT_TRUE(std::filesystem::exists(folder.File("firewall.txt")));
    EXPECT_EQ(inserts->Calls(), (std::vector<std::string>{"start", "mark", "commit"}));
}

TEST_F(WorkerTest, AResumedWorkerGoesOnWhereItWasHeld) {
    CopyFixture(folder, "firewall.txt");
    gate->Pause();
    auto worker = MakeWorker();
    worker->Start();
    while (report.lines.size() < 2) {
        CheckSynchronize(10);
    }
    gate->Resume();
    worker->WaitFor();
    EXPECT_EQ(inserts->Records().size(), 3u);
    EXPECT_EQ(report.gauges.at(0).position, 6);
}

} // namespace
