/*
 * Drives the import window with a sink that records its calls in place of a database, and checks
 * the memo, the buttons, the gauge, the INI file and the log folder. A test fills the folder,
 * clicks the import button and serves events until the window has let go of its worker, since
 * report lines and the worker's end arrive through the main thread. To catch the worker at a known
 * point, a test sets the shared Hold before the click, waits until the worker stands in it, acts
 * on the window and then releases it. A hold that is never released would block the worker, and
 * with it the window's destructor.
 */
#include "app/ImportLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/AnsiText.h"
#include "platform/core/IniFiles.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Gauges.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// While held, keeps the worker inside its next INSERT, or with `atStart` inside the start
// of its transaction (before its first file).
struct Hold {
    // Guards `held` and `waiting` while a worker runs. The tests set `held` and `atStart` without
    // it, which works just because they do so before the click that starts the thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    // Read by the sink without the mutex, so it must not change while an import runs.
    bool atStart = false;
    int waiting = 0;

    // Every insert passes through here, held or not. If `held` is false the mutex is kept from the
    // first line to the last, so WorkerWaiting cannot see the short rise of the counter. If it is
    // true, the wait gives the mutex up and the raised counter becomes visible.
    void Wait() {
        std::unique_lock lock(mutex);
        ++waiting;
        changed.wait(lock, [&] { return !held; });
        --waiting;
    }

    // The flag changes under the mutex, so the worker cannot check it and fall asleep in between
    // and miss the notification. The hold stays open afterwards, and the remaining records run
    // through.
    void Release() {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        changed.notify_all();
    }
    bool WorkerWaiting() {
        std::lock_guard lock(mutex);
        return waiting > 0;
    }
};

// Hands each import a sink that records into `inserts` and waits on `hold`.
class HeldInserts : public ForwardingInserts {
public:
    // The recorder is taken by reference and belongs to the test, so its calls can be read after
    // the worker and this sink are gone. The hold is shared between the test and the sink.
    explicit HeldInserts(RecordingInserts& inserts, std::shared_ptr<Hold> hold)
        : ForwardingInserts(inserts), m_hold(std::move(hold)) {}
    void StartTransaction() override;
    void Insert(const TImportValues& values) override;

private:
    std::shared_ptr<Hold> m_hold;
};

void HeldInserts::StartTransaction() {
    if (m_hold->atStart) {
        // Waits before the call is passed on, so nothing is recorded yet and no file has been
        // begun while the worker stands here.
        m_hold->Wait();
    }
    m_target.StartTransaction();
}

void HeldInserts::Insert(const TImportValues& values) {
    if (!m_hold->atStart) {
        // Waits before the record is passed on. A worker held here has read its line but not
        // stored it, and after the release it still stores that one record, even if a stop was
        // asked for meanwhile.
        m_hold->Wait();
    }
    m_target.Insert(values);
}

// Gives each test a window with its own INI file, folder and recorder. The window is declared last
// and built in the constructor's body, because it reads the INI file when it is created and its
// worker uses the recorder.
class ImportWindowTest : public ::testing::Test {
protected:
    ImportWindowTest() {
        form = std::make_unique<TFormImport>(nullptr);
        form->InsertSinkFactory = [this] { return std::make_unique<HeldInserts>(inserts, hold); };
        form->LogPath->setText(QString::fromStdString(folder.Path()));
    }
    ~ImportWindowTest() override {
        // Must come before the reset, which waits for the worker. A test that failed while the
        // worker was held would otherwise hang here.
        hold->Release();
        form.reset();
    }

    // Waits until the window is active, because the tests send it keys and move its focus. The
    // ASSERT ends just this method, not the test.
    void Show() {
        form->Show();
        ASSERT_TRUE(RunEventsUntil([&] { return form->isActiveWindow(); }));
    }
    bool WaitForTheEnd() {
        return RunEventsUntil([&] { return form->Worker() == nullptr; });
    }
    // Sends the key to the native window, so Qt passes it on to the widget with the focus, as it
    // does for a user. The window must have been shown, since it has no handle before that.
    void PressEscape() { QTest::keyClick(form->windowHandle(), Qt::Key_Escape); }
    // The name under which the unread rest of the stopped file `name` waits ("a(<stamp>).txt"
    // for "a.txt"), empty when there is none or more than one.
    std::string StoppedFileRest(const std::string& name) const {
        // For "a.txt" this gives "a(", which fits "a(<stamp>).txt" but neither "a.txt" itself nor
        // "b.txt". The stamp changes from run to run and cannot be part of the expected name.
        const std::string start = name.substr(0, name.rfind('.')) + "(";
        std::vector<std::string> rests;
        for (const std::string& waiting : WaitingFiles(folder)) {
            if (waiting.starts_with(start)) {
                rests.push_back(waiting);
            }
        }
        // More than one match gives an empty name too, so a rest that was written twice fails the
        // test instead of being taken for the right one.
        return rests.size() == 1 ? rests[0] : std::string();
    }

    RedirectedIni ini;
    TempFolder folder;
    RecordingInserts inserts;
    std::shared_ptr<Hold> hold = std::make_shared<Hold>();
    std::unique_ptr<TFormImport> form;
};

std::vector<std::string> FileLines(int number, const std::string& name, int read, int loaded) {
    return {"Загружается файл № " + std::to_string(number) + " " + name,
            "Обработано " + std::to_string(read) + " строк",
            "Загружено " + std::to_string(loaded) + " строк",
            "Окончание загрузки файла " + name + " <time>", ""};
}

// Puts the two lines that open each report before the parts, so the callers list just what follows
// them.
std::vector<std::string> Lines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all = {"Начало загрузки <time>", ""};
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The three lines that close each report, stopped and failed ones included. There is no blank line
// after the last.
std::vector<std::string> End(int moved) {
    return {"Окончание импорта <time>", "",
            " " + std::to_string(moved) + " файлов перемещено в папку Processed"};
}

TEST(ImportWindow, ReadsTheLogFolderFromTheIniFileAndKeepsItOnClosing) {
    RedirectedIni ini;
    {
        // The inner block destroys the first window, so the second one can get the folder just
        // from the INI file.
        TFormImport form(nullptr);
        EXPECT_EQ(form.Caption(), Utf8ToAnsi("Иморт лог файла"));
        // With no folder in the INI file the edit shows this hint as its text.
        EXPECT_EQ(form.LogPath->text(), QString::fromUtf8("Выберете путь к файлам лога"));
        form.Show();
        form.LogPath->setText(QString::fromUtf8("/var/log/журналы"));
        form.Cancel->click();
        EXPECT_FALSE(form.isVisible());
    }
    // The INI file gives strings in the ANSI code page while the edit holds Unicode, hence the two
    // ways of writing the same path. The Cyrillic folder name would show a lost conversion.
    EXPECT_EQ(TIniFile(ini.FileName()).ReadString("Import", "LogPath", ""),
              Utf8ToAnsi("/var/log/журналы"));
    TFormImport form(nullptr);
    EXPECT_EQ(form.LogPath->text(), QString::fromUtf8("/var/log/журналы"));
}

TEST(ImportWindow, TheFolderChooserStartsAtTheLogFolderAndKeepsTheChosenOne) {
    RedirectedIni ini;
    TFormImport form(nullptr);
    form.LogPath->setText(QString::fromUtf8("/var/log/журналы"));
    ScriptedDialogs dialogs;
    // The answer is set before the click, because the click does not return until the dialog has
    // been answered.
    dialogs.Answer({mrOk, Utf8ToAnsi("/var/log/kiwi/старые")});
    form.OpenScript->click();
    EXPECT_EQ(form.LogPath->text(), QString::fromUtf8("/var/log/kiwi/старые"));
    dialogs.Answer(mrCancel);
    form.OpenScript->click();
    EXPECT_EQ(form.LogPath->text(), QString::fromUtf8("/var/log/kiwi/старые"));
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkSelectDirectory);
    // Each dialog must open at the folder in the edit at that time: first the one typed in, then
    // the one chosen in the first dialog. The cancelled dialog leaves the edit as it was.
    EXPECT_EQ(dialogs.Shown()[0].value, Utf8ToAnsi("/var/log/журналы"));
    EXPECT_EQ(dialogs.Shown()[1].value, Utf8ToAnsi("/var/log/kiwi/старые"));
}

// A line number for every record of a large file: each reaches the memo, in order, with the
// refused lines' report in its place, and the numbers come into the memo many at a time.
TEST_F(ImportWindowTest, ListsEveryRecordsNumberInOrderInFewChangesOfTheMemo) {
    constexpr int kRecords = 40000;
    constexpr int kCutEvery = 10000;
    const std::string record = "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t"
                               "[2010-12-15 14:56:37] EFW: CONN: event=conn_close rule=lan_to_wan "
                               "connipproto=TCP origsent=1";
    std::string text;
    std::vector<std::string> numbers;
    for (int i = 0; i < kRecords; ++i) {
        const bool cut = i % kCutEvery == kCutEvery - 1;
        text += record + (cut ? "" : " termsent=2") + "\r\n";
        // A refused line is numbered like the others, and its number comes just before its report.
        numbers.push_back(std::to_string(i));
        if (cut) {
            numbers.insert(numbers.end(), {"Ошибка в строке " + std::to_string(i), record,
                                           "строка оборвана: в ней нет поля termsent"});
        }
    }
    TempFolder::Write(folder.File("big.txt"), text);
    Show();
    // Counted from after the showing, so that clearing the memo for a new showing is not taken for
    // a change made by the import.
    int changes = 0;
    QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, [&] { ++changes; });
    form->ch_ShowLineNum->setChecked(true);
    form->BtnImport->click();
    ASSERT_TRUE(WaitForTheEnd());

    const int cuts = kRecords / kCutEvery;
    std::vector<std::string> file = FileLines(1, "big.txt", kRecords, kRecords - cuts);
    // The numbers belong between the file's heading and its totals, so the heading is put in front
    // of them and the rest of the block follows.
    numbers.insert(numbers.begin(), file[0]);
    EXPECT_EQ(MemoLines(*form->Memo1), Lines({numbers, {file.begin() + 1, file.end()}, End(1)}));
    EXPECT_EQ(inserts.Records().size(), static_cast<std::size_t>(kRecords - cuts));
    // One change for each line would keep the window from answering for minutes.
    EXPECT_LT(changes, kRecords / 10);
}

TEST_F(ImportWindowTest, TheFolderIsKeptWhenItsImportStarts) {
    CopyFixture(folder, "firewall.txt");
    form->LogPath->setText(QString::fromStdString(folder.Path()));
    Show();
    hold->held = true;
    form->BtnImport->click();
    // The worker is still held at its first record here. So the folder must have been written when
    // the import began, not when it ended or when the window closed.
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));
    // The start-up finishes a killed import only of the folder the INI file names.
    EXPECT_EQ(TIniFile(ini.FileName()).ReadString("Import", "LogPath", ""), folder.Path());
    hold->Release();
    ASSERT_TRUE(WaitForTheEnd());
}

TEST_F(ImportWindowTest, AFolderTheIniFileCannotKeepIsStillImportedAndTheMemoSaysSo) {
    CopyFixture(folder, "firewall.txt");
    // The folder in this path does not exist, so the INI file cannot be created and the write
    // fails.
    SetProgramIniFileName(folder.File("no such folder/traffic.INI"));
    Show();
    form->BtnImport->click();
    ASSERT_TRUE(WaitForTheEnd());
    // Put back before the checks, so that an early return from a failed ASSERT does not leave the
    // missing path in force.
    SetProgramIniFileName(ini.FileName());
    const std::vector<std::string> memo = MemoLines(*form->Memo1);
    ASSERT_GE(memo.size(), 3u);
    EXPECT_TRUE(memo[0].starts_with("Папку не удалось записать в файл настроек: ")) << memo[0];
    EXPECT_EQ(memo[1], "Если эту загрузку прервут, её завершит следующая загрузка этой папки, "
                       "а не запуск программы");
    // The two lines about the INI file come before the usual report, which is otherwise unchanged:
    // the failed write must not cost the import anything.
    EXPECT_EQ(std::vector<std::string>(memo.begin() + 2, memo.end()),
              Lines({FileLines(1, "firewall.txt", 6, 3), End(1)}));
    EXPECT_EQ(inserts.Records().size(), 3u);
}

TEST_F(ImportWindowTest, ImportsTheFolderAndShowsTheReportLinesInOrder) {
    CopyFixture(folder, "firewall.txt");
    CopyFixture(folder, "later.txt");
    Show();
    form->ch_ShowLineNum->setChecked(true);
    form->BtnImport->click();
    // No events have been served since the click, so the buttons must change within it. Otherwise
    // a second click could start another import beside the first.
    EXPECT_FALSE(form->BtnImport->isEnabled());
    EXPECT_TRUE(form->BtnStop->isEnabled());
    EXPECT_EQ(form->Cancel->text(), QString::fromUtf8("Закрыть"));
    ASSERT_TRUE(WaitForTheEnd());

    std::vector<std::string> first = FileLines(1, "firewall.txt", 6, 3);
    std::vector<std::string> second = FileLines(2, "later.txt", 2, 2);
    // Of the six lines of firewall.txt just 0, 3 and 5 give a record, and just these numbers are
    // listed. The numbering starts again at 0 for the second file.
    EXPECT_EQ(MemoLines(*form->Memo1), Lines({{first[0], "0", "3", "5"},
                                              {first.begin() + 1, first.end()},
                                              {second[0], "0", "1"},
                                              {second.begin() + 1, second.end()},
                                              End(2)}));
    EXPECT_EQ(inserts.Records().size(), 5u);
    EXPECT_TRUE(form->BtnImport->isEnabled());
    EXPECT_FALSE(form->BtnStop->isEnabled());
    EXPECT_EQ(form->Gauge1->value(), form->Gauge1->maximum());
    EXPECT_EQ(form->Gauge1->text(), "100%") << "the run went through";

    // Showing the window again starts with an empty memo and gauge.
    form->Close();
    form->Show();
    EXPECT_TRUE(MemoLines(*form->Memo1).empty());
    EXPECT_EQ(form->Gauge1->value(), 0);
}

TEST_F(ImportWindowTest, AnEndedWorkerGoesWithTheNextImportOrTheWindow) {
    // Each sink tells when it is freed, which happens with its worker.
    auto freed = std::make_shared<int>(0);
    // Each import gets a sink of its own here, owned by its worker, so the counter shows how many
    // workers have been destroyed.
    struct CountedSink : RecordingInserts {
        explicit CountedSink(std::shared_ptr<int> freed) : freed(std::move(freed)) {}
        ~CountedSink() override { ++*freed; }
        std::shared_ptr<int> freed;
    };
    form->InsertSinkFactory = [freed] { return std::make_unique<CountedSink>(freed); };
    CopyFixture(folder, "firewall.txt");
    form->BtnImport->click();
    ASSERT_TRUE(WaitForTheEnd());
    CopyFixture(folder, "later.txt");
    form->BtnImport->click();
    // The first worker had ended, yet it was kept until this click. The count would be 0 if it
    // were still there and 2 if the new one had gone too.
    EXPECT_EQ(*freed, 1) << "the first worker went when the second import started";
    // The end is served from the main thread's queue and nothing of it runs afterwards, as
    // when the program ends right then: the worker goes all the same.
    while (form->Worker() != nullptr) {
        // Serves just the queue of the main thread and no Qt events, so a removal left to the
        // event loop would not happen here.
        CheckSynchronize(10);
    }
    form.reset();
    // The window's destructor has to free a worker that has ended but was never cleared away.
    EXPECT_EQ(*freed, 2);
}

TEST_F(ImportWindowTest, TheDefaultFolderHintIsNoFolder) {
    form->LogPath->setText(QString::fromUtf8("Выберете путь к файлам лога"));
    form->BtnImport->click();
    // The hint is handed on as a folder name like any other. The run goes through its normal end,
    // reports that the folder was not found and moves 0 files.
    ASSERT_TRUE(WaitForTheEnd());
    std::vector<std::string> expected = {
        "Начало загрузки <time>", "Папка Выберете путь к файлам лога не найдена, загрузка отменена",
        ""};
    std::vector<std::string> end = End(0);
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(MemoLines(*form->Memo1), expected);
}

TEST_F(ImportWindowTest, EscapeAnsweredYesStopsTheImportAfterTheCurrentLine) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    Show();
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));

    ScriptedDialogs dialogs;
    // Set before the key is sent, because the question is asked and answered while PressEscape is
    // still running.
    dialogs.Answer(mrYes);
    PressEscape();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TDialogRequest& question = dialogs.Shown()[0];
    EXPECT_EQ(question.kind, TDialogKind::dkMessageDlg);
    EXPECT_EQ(question.text, Utf8ToAnsi("Прервать импорт?"));
    EXPECT_EQ(question.type, mtConfirmation);
    EXPECT_EQ(question.buttons, (std::vector<int>{mrYes, mrNo}));

    hold->Release();
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_LT(form->Gauge1->value(), form->Gauge1->maximum()) << "a stopped run is no full bar";
    EXPECT_TRUE(std::filesystem::exists(folder.File("b.txt")));
    // One insert for the record that the worker was held at, then the mark and the commit: a stop
    // keeps what was loaded and does not roll it back.
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "mark", "commit"}));
    // The unread lines of a.txt wait in a file of their own for the next import.
    const std::string rest = StoppedFileRest("a.txt");
    ASSERT_FALSE(rest.empty());
    const std::string whole = TempFolder::Read(FixturePath("firewall.txt"));
    // The first line was stored, so the rest must be everything after the first newline, byte for
    // byte. That is 5 of the 6 lines, the number the memo gives for this file.
    EXPECT_EQ(TempFolder::Read(folder.File(rest)), whole.substr(whole.find('\n') + 1));
    EXPECT_EQ(MemoLines(*form->Memo1),
              Lines({FileLines(1, "a.txt", 1, 1),
                     StoppedLines(1, {WaitingLine(rest, 5), WaitingLine("b.txt", 2)}), End(1)}));
}

TEST_F(ImportWindowTest, TheStopButtonBeforeTheFirstFileMovesNothingAndSaysWhatWaits) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    Show();
    // Holds the worker in the start of its transaction, so the stop reaches it before it has
    // opened a file.
    hold->atStart = true;
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes);
    form->BtnStop->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    hold->Release();
    ASSERT_TRUE(WaitForTheEnd());
    // No file has a block of its own in this report. Both are listed with all their lines, 6 and
    // 2, and nothing was stored or moved.
    EXPECT_EQ(MemoLines(*form->Memo1),
              Lines({StoppedLines(0, {WaitingLine("a.txt", 6), WaitingLine("b.txt", 2)}), End(0)}));
    EXPECT_TRUE(inserts.Records().empty());
    // The files keep their own names, because a rest is written just for a file that was partly
    // read.
    EXPECT_EQ(WaitingFiles(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(ImportWindowTest, TheWorkerWaitsWhileTheQuestionIsOpenAndNoLetsItGoOn) {
    CopyFixture(folder, "firewall.txt");
    Show();
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));

    std::size_t insertsWhileAsked = 0;
    std::size_t linesWhileAsked = 0;
    // Called in place of the dialog, on the main thread and inside the click on the stop button.
    // What it does therefore happens while the question counts as open.
    SetDialogResponder([&](const TDialogRequest&) {
        // The worker finishes its line, then waits at the next one.
        hold->Release();
        // Events are served here, so report lines queued by the worker could reach the memo while
        // the question is open.
        RunEventsUntil([&] { return !inserts.Records().empty(); });
        // A chance for a worker that did not wait to reach its next record. No event marks a
        // worker that waits; a loaded machine can only make this check weaker, never fail it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RunPendingEvents();
        insertsWhileAsked = inserts.Records().size();
        linesWhileAsked = MemoLines(*form->Memo1).size();
        return TDialogAnswer(mrNo);
    });
    form->BtnStop->click();
    // The responder refers to local variables, so it must not stay installed beyond this test.
    SetDialogResponder(nullptr);
    // One record, the one at which the worker was held. It must not begin the second before the
    // question has been answered.
    EXPECT_EQ(insertsWhileAsked, 1u);
    EXPECT_EQ(linesWhileAsked, 3u) << "the start lines and the file's first line";

    ASSERT_TRUE(WaitForTheEnd());
    // All three records arrive, and the report shows no trace of the question that was answered
    // with No.
    EXPECT_EQ(inserts.Records().size(), 3u);
    EXPECT_EQ(MemoLines(*form->Memo1), Lines({FileLines(1, "firewall.txt", 6, 3), End(1)}));
}

TEST_F(ImportWindowTest, EscapeAsksOnceWhateverHasTheFocus) {
    CopyFixture(folder, "firewall.txt");
    Show();
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));
    // The real question, closed as a user closes it (Esc: "No"); it takes the keyboard
    // from the window while it is open.
    for (QWidget* focus :
         {static_cast<QWidget*>(form->BtnStop), static_cast<QWidget*>(form->LogPath),
          static_cast<QWidget*>(form->Memo1)}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        focus->setFocus();
        ASSERT_TRUE(RunEventsUntil([&] { return QApplication::focusWidget() == focus; }));
        // Must exist before the key is sent, since the real dialog keeps PressEscape from
        // returning until something closes it. A new one for each widget starts the count again
        // from zero.
        ModalWindowCloser closer;
        PressEscape();
        EXPECT_EQ(closer.closed.size(), 1u);
        RunPendingEvents();
        // Counted again after the pending events, because a second question raised by the same key
        // press could still be in the queue.
        EXPECT_EQ(closer.closed.size(), 1u);
        EXPECT_NE(form->Worker(), nullptr) << "No lets the import go on";
        // The closed dialog had taken the activation. The window needs it back before the next
        // widget can get the focus.
        form->activateWindow();
        ASSERT_TRUE(RunEventsUntil([&] { return form->isActiveWindow(); }));
    }
    hold->Release();
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(inserts.Records().size(), 3u);
}

TEST_F(ImportWindowTest, WithoutARunningImportEscapeAndStopAskNothing) {
    Show();
    ScriptedDialogs dialogs;
    PressEscape();
    form->BtnStop->click();
    EXPECT_TRUE(dialogs.Shown().empty());
    // Without an import Escape does not close the window either.
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ImportWindowTest, ClosingTheWindowStopsTheImport) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    Show();
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));
    form->Cancel->click();
    // The window goes at once, although the worker is still held at its first record. The import
    // ends later, behind the hidden window.
    EXPECT_FALSE(form->isVisible());
    hold->Release();
    ASSERT_TRUE(WaitForTheEnd());
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "mark", "commit"}));
    EXPECT_TRUE(std::filesystem::exists(folder.File("b.txt")));
    const std::string rest = StoppedFileRest("a.txt");
    // The same report as for a stop answered with Yes: closing commits the one stored record and
    // keeps the other lines for the next import.
    const std::vector<std::string> report =
        Lines({FileLines(1, "a.txt", 1, 1),
               StoppedLines(1, {WaitingLine(rest, 5), WaitingLine("b.txt", 2)}), End(1)});
    EXPECT_EQ(MemoLines(*form->Memo1), report);
    EXPECT_EQ(TIniFile(ini.FileName()).ReadString("Import", "LogPath", ""), folder.Path());

    // The user, who closed the window before the report came, finds it at the next showing;
    // the showing after that starts empty again.
    form->Show();
    EXPECT_EQ(MemoLines(*form->Memo1), report);
    form->Close();
    // The report has been shown once by now, so this showing clears it.
    form->Show();
    EXPECT_TRUE(MemoLines(*form->Memo1).empty());
    EXPECT_EQ(form->Gauge1->value(), 0);
}

// Fails every record as a full disk does.
class FailingInserts : public ForwardingInserts {
public:
    using ForwardingInserts::ForwardingInserts;
    // The message has three parts separated by CRLF. The memo must show them as three lines,
    // without a stray carriage return or an empty line between them.
    void Insert(const TImportValues&) override {
        throw Exception("I/O error during \"write\" operation for file \"x.fdb\"\r\n"
                        "Error while trying to write to file\r\nNo space left on device");
    }
};

TEST_F(ImportWindowTest, AFailureEndsTheImportAndTheMemoSaysSo) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    form->InsertSinkFactory = [this] { return std::make_unique<FailingInserts>(inserts); };
    form->BtnImport->click();
    ASSERT_TRUE(WaitForTheEnd());
    std::vector<std::string> expected = {
        "Начало загрузки <time>",
        "",
        "Загружается файл № 1 a.txt",
        "Загрузка прервана из-за ошибки, загруженные строки не сохранены:",
        "I/O error during \"write\" operation for file \"x.fdb\"",
        "Error while trying to write to file",
        "No space left on device",
        "Файлы возвращены в папку лог-файлов",
        ""};
    std::vector<std::string> end = End(0);
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(MemoLines(*form->Memo1), expected);
    // There is no "insert", because the sink throws before it passes the record on. The mark and
    // the commit are missing, so nothing of the run counts.
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "rollback"}));
    EXPECT_EQ(TempFolder::Read(folder.File("a.txt")),
              TempFolder::Read(FixturePath("firewall.txt")));
    // The folder must still exist, since is_empty throws for a path that does not. The run had
    // moved its file there and has taken it back.
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("processed")));
}

TEST_F(ImportWindowTest, WithoutADatabaseTheImportDoesNotStart) {
    form->InsertSinkFactory = nullptr;
    // The handler is called directly, because an exception must not pass through Qt's signal
    // delivery, as it would after a click.
    EXPECT_THROW(form->BtnImportClick(), EInvalidOperation);
    // The refusal must come before the buttons change, or the window would stay locked with no
    // worker to unlock it.
    EXPECT_TRUE(form->BtnImport->isEnabled());
    EXPECT_EQ(form->Worker(), nullptr);
}

TEST_F(ImportWindowTest, DestroyingTheWindowWaitsForItsWorker) {
    CopyFixture(folder, "firewall.txt");
    hold->held = true;
    form->BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return hold->WorkerWaiting(); }));
    // Let go by a call of the main thread's queue, which the window drains only once it
    // waits for its worker.
    std::thread([hold = hold] { QueueOnMainThread([hold] { hold->Release(); }); }).join();
    form.reset();
    // The file has three records but just one insert: the destructor asks the worker to stop, then
    // waits while it finishes its record, marks the run and commits. The recorder belongs to the
    // test and can still be read after the window is gone.
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "mark", "commit"}));
}

} // namespace
