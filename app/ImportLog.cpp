/*
 * Runs the import of a log folder on a worker thread and reports it in a memo and a progress bar.
 * SetDatabase supplies the factory for insert sinks, without which neither an import nor a
 * recovery starts. The worker gets a sink, this form as its report and the gate that pauses it.
 * Its lines collect in m_waitingLines until a timer or a direct flush moves them to the memo.
 * m_running stays set from just before the start until MyThreadTerminate has finished, and the
 * other methods go by it.
 */
#include "app/ImportLog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/stat.h>
#include <utility>

#include "app/Unit2Settings.h"
#include "app/import/ImportJournal.h"
#include "app/import/ImportLogSink.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Gauges.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"
#include "platform/gui/WindowKit.h"

TFormImport* FormImport = nullptr;

namespace {

// How long the worker's lines wait for the memo at most: seldom enough that a line number for
// every record costs little, often enough that the memo seems to follow the import.
constexpr std::chrono::milliseconds kMemoInterval(50);

} // namespace

TFormImport::TFormImport(TComponent* owner) : TForm(owner) {
    SetName("FormImport");
    SetCaption(Utf8ToAnsi("Иморт лог файла"));
    // The form sees keys before its controls do, so Escape reaches FormKeyDown wherever the focus
    // is.
    SetKeyPreview(true);
    resize(640, 520);

    Label2 = Named(new QLabel(Text("Импорт лог-файла Kiwi Syslog server"), this), "Label2");
    Label2->setFont(QFont(QStringLiteral("Liberation Sans"), 14));
    QFont bold = font();
    bold.setBold(true);
    Label3 = Named(new QLabel(Text("Путь лог-файлу"), this), "Label3");
    Label3->setFont(bold);
    LogPath = Named(new QLineEdit(this), "LogPath");
    FitTextWidth(LogPath, {ToQString(DefaultLogPath())});
    OpenScript = MakeButton(this, "OpenScript", "...");
    StaticText1 = Named(new QLabel(Text("События:"), this), "StaticText1");
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    // A report of a million line numbers would keep as many undo steps nobody can use.
    Memo1->setUndoRedoEnabled(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ch_ShowLineNum =
        Named(new QCheckBox(Text("отображать номер загружаемой строки"), this), "ch_ShowLineNum");
    Gauge1 = Named(new TGauge(this), "Gauge1");
    Gauge1->setRange(0, 100);
    Gauge1->SetForeColor(QColor(0, 0, 128));
    BtnImport = MakeButton(this, "BtnImport", "Импорт");
    BtnStop = MakeButton(this, "BtnStop", "Остановить");
    Cancel = MakeButton(this, "Cancel", "Отмена");
    ButtonHelp = MakeButton(this, "ButtonHelp", "Помощь");

    wUpdate = new TpDVXTransaction(this);
    wUpdate->SetName("wUpdate");
    // With "nowait" a lock conflict fails at once instead of blocking the import; "rec_version"
    // reads the last committed version of a row that another transaction is changing.
    TStringList trParams;
    trParams.Add("write");
    trParams.Add("read_committed");
    trParams.Add("rec_version");
    trParams.Add("nowait");
    wUpdate->SetTRParams(trParams);
    wUpdate->SetTimeoutAction(TARollback);
    wUpdate->SetTPBMode(tpbDefault);
    qInsBulk = new TpDVXQuery(this);
    qInsBulk->SetName("qInsBulk");
    qInsBulk->SetParamCheck(true);
    qInsBulk->SQL().SetText(ImportInsertText());
    qInsBulk->SetTransaction(wUpdate);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Label3);
    pathRow->addWidget(LogPath, 1);
    pathRow->addWidget(OpenScript);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtnImport);
    buttons->addWidget(BtnStop);
    buttons->addStretch();
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addLayout(pathRow);
    layout->addWidget(StaticText1);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ch_ShowLineNum);
    layout->addWidget(Gauge1);
    layout->addLayout(buttons);

    m_flushTimer = new QTimer(this);
    // The first waiting line starts the timer, which then fires once, so an idle window causes no
    // ticks.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(kMemoInterval);
    QObject::connect(m_flushTimer, &QTimer::timeout, this, [this] { FlushLines(); });

    Connect(OpenScript, &QPushButton::clicked, this, &TFormImport::OpenScriptClick);
    Connect(BtnImport, &QPushButton::clicked, this, &TFormImport::BtnImportClick);
    Connect(BtnStop, &QPushButton::clicked, this, &TFormImport::BtnStopClick);
    Connect(Cancel, &QPushButton::clicked, this, &TFormImport::CancelClick);
    // The worker shares this gate, so a change of the check box is passed on during a run too.
    Connect(ch_ShowLineNum, &QCheckBox::toggled, this,
            [this](bool checked) { m_gate->ShowLineNumbers = checked; });

    FormCreate();
}

// The worker holds a reference to this form as its report, so it must have ended before the
// members go.
TFormImport::~TFormImport() {
    StopImport();
}

// Binds the transaction and the query to the database. Null removes the factory, after which
// BtnImportClick raises and RecoverUnfinishedImport leaves the journal alone.
void TFormImport::SetDatabase(TDVXDatabase* database) {
    if (m_running) {
        throw EInvalidOperation("The import's database cannot change while it runs");
    }
    wUpdate->SetDefaultDatabase(database);
    qInsBulk->SetDatabase(database);
    qInsBulk->SetTransaction(wUpdate);
    if (database == nullptr) {
        InsertSinkFactory = nullptr;
        return;
    }
    // Each sink is new but works on the same query and transaction.
    InsertSinkFactory = [this] { return std::make_unique<TQueryInsertSink>(*qInsBulk, *wUpdate); };
}

// Ends a running import and returns only when its end has been handled; without one it just frees
// the finished worker.
void TFormImport::StopImport() {
    if (m_running) {
        m_worker->Terminate();
        // A worker held at the gate by an open question has to be let go, or it could not get to
        // its end.
        m_gate->Resume();
    }
    // Its last report lines and its end come through the main thread's queue.
    while (m_running) {
        try {
            // m_running is cleared by a call that this thread itself must execute, so a plain
            // blocking wait would never finish. The queue is served in waits of up to 10 ms
            // instead.
            CheckSynchronize(10);
        } catch (...) {
            // Someone else's queued call failed; the wait for the worker goes on.
        }
    }
    m_worker.reset();
}

void TFormImport::FormCreate() {
    LogPath->setText(ToQString(ReadLogPath()));
}

// A report that went on after the window was closed is kept for this showing; otherwise the memo
// starts empty. Recovery messages are added after the clearing, which would erase them.
void TFormImport::FormShow() {
    if (!m_reportUnseen) {
        m_waitingLines.clear();
        Memo1->clear();
        if (!m_running) {
            Gauge1->setValue(0);
        }
    }
    m_reportUnseen = false;
    for (const std::string& line : m_recoveryLines) {
        AddLine(line);
    }
    m_recoveryLines.clear();
}

// Meant to run once the database is connected. The upgrade lies outside the try block, so its
// failure reaches the caller, while a failed recovery only becomes lines for the next FormShow.
void TFormImport::RecoverUnfinishedImport() {
    if (TDVXDatabase* database = qInsBulk->Database();
        database != nullptr && database->Connected()) {
        UpgradeImportDatabase(*database);
    }
    const std::string logPath = AnsiToFileName(FromQString(LogPath->text()));
    if (!InsertSinkFactory || logPath.empty()) {
        return;
    }
    // A folder the file system refuses (a share that is down, a name too long, no right to
    // search it) must not keep the program from starting: its recovery waits.
    struct stat journal {};
    if (::stat(ImportJournalFileName(logPath).c_str(), &journal) != 0) {
        // A missing journal or folder is the normal case and is passed over silently; other errors
        // are reported.
        if (errno != ENOENT && errno != ENOTDIR) {
            m_recoveryLines.push_back(ImportFolderUnreadableLine(logPath, errno));
        }
        return;
    }
    try {
        // The lock lives until the end of the try block, so it covers the file moves and the end
        // of the transaction.
        TImportFolderLock lock(logPath);
        if (!lock.Taken()) {
            m_recoveryLines.push_back(
                Utf8ToAnsi("Папку ") + FileNameToAnsi(logPath) +
                Utf8ToAnsi(" сейчас загружает другая копия программы: её файлы и журнал "
                           "загрузки оставлены как есть"));
            return;
        }
        std::unique_ptr<TImportInsertSink> sink = InsertSinkFactory();
        // The question whether the run was committed goes through this sink, so its transaction is
        // opened before the recovery and rolled back if that fails.
        sink->StartTransaction();
        TImportRecovery recovery;
        try {
            recovery = RecoverImport(
                logPath,
                [&](const TImportJournalContents& contents) {
                    return ImportRunCommitted(*sink, contents);
                },
                ImportStamp(Now()));
        } catch (...) {
            sink->Rollback();
            throw;
        }
        sink->Commit();
        if (recovery.files > 0) {
            m_recoveryLines.push_back(Utf8ToAnsi("Восстановлено после прерванной загрузки: ") +
                                      std::to_string(recovery.files) + Utf8ToAnsi(" файлов"));
        }
    } catch (const std::exception& e) {
        m_recoveryLines.push_back(Utf8ToAnsi("Не удалось восстановить прерванную загрузку:"));
        m_recoveryLines.push_back(e.what());
    }
}

void TFormImport::OpenScriptClick() {
    // The dialog gets the current path, and cancelling it leaves the field unchanged.
    std::string folder = FromQString(LogPath->text());
    if (SelectDirectory("", folder)) {
        LogPath->setText(ToQString(folder));
    }
}

// Prepares the worker completely before starting it; once it runs, its report and its end arrive
// through the report methods and MyThreadTerminate.
void TFormImport::BtnImportClick() {
    if (!InsertSinkFactory) {
        throw EInvalidOperation("The import has no database to write to");
    }
    if (m_running) {
        throw EInvalidOperation("An import runs already");
    }
    // The worker of the previous run is kept after its end, since MyThreadTerminate only clears
    // m_running; it is freed here.
    m_worker.reset();
    const std::string logPath = FromQString(LogPath->text());
    // These lines wait for ClearLines, which puts them at the top of the fresh report. Written to
    // the memo now, they would be wiped by that clearing.
    m_runLines.clear();
    try {
        WriteLogPath(logPath);
    } catch (const std::exception& e) {
        // The run goes on: an unfinished one is also finished by the next import of its folder.
        m_runLines.push_back(Utf8ToAnsi("Папку не удалось записать в файл настроек: ") + e.what());
        m_runLines.push_back(Utf8ToAnsi("Если эту загрузку прервут, её завершит следующая "
                                        "загрузка этой папки, а не запуск программы"));
    }
    Gauge1->setValue(0);
    BtnImport->setEnabled(false);
    BtnStop->setEnabled(true);
    {
        ScopedScreenCursor hourglass(crHourGlass);
        m_gate->ShowLineNumbers = ch_ShowLineNum->isChecked();
        m_worker = std::make_unique<TMyThread>(AnsiToFileName(logPath), InsertSinkFactory(),
                                               static_cast<TImportReport&>(*this), m_gate);
    }
    m_worker->SetPriority(tpLower);
    // The end handler and m_running are set before Start, because even a very short run must find
    // them in place.
    m_worker->OnTerminate = [this](TObject* sender) { MyThreadTerminate(sender); };
    m_running = true;
    try {
        m_worker->Start();
    } catch (...) {
        // No end handler will come for a thread that did not start; with m_running left set,
        // StopImport would wait forever.
        m_running = false;
        m_worker.reset();
        throw;
    }
    Cancel->setText(Text("Закрыть"));
}

// Flushes first, so that the message of a fatal exception comes after the worker's own last lines.
void TFormImport::MyThreadTerminate(TObject* sender) {
    FlushLines();
    BtnStop->setEnabled(false);
    BtnImport->setEnabled(true);
    auto* worker = dynamic_cast<TMyThread*>(sender);
    // The bar is filled only after a run that was neither stopped nor failed; otherwise it stays
    // where it got to.
    if (worker != nullptr && !worker->Terminated() && !worker->FatalException()) {
        // A bar reset to 0% would read as if nothing had been loaded.
        Gauge1->setValue(Gauge1->maximum());
    }
    if (worker != nullptr && worker->FatalException()) {
        try {
            // Rethrowing is the way to reach the message of an exception that is held only as a
            // pointer.
            std::rethrow_exception(worker->FatalException());
        } catch (const std::exception& e) {
            AddLine(e.what());
        } catch (...) {
            AddLine("Unknown exception");
        }
    }
    // Cleared last: StopImport's loop ends on it and then destroys the worker, which the lines
    // above still use.
    m_running = false;
}

void TFormImport::BtnStopClick() {
    AskToStop(true);
}

void TFormImport::CancelClick() {
    Close();
}

// Closing asks the worker to stop but does not wait for it. The flag makes the next FormShow keep
// the lines that arrive meanwhile.
void TFormImport::FormClose(TCloseAction& /*action*/) {
    if (m_running) {
        m_worker->Terminate();
        m_reportUnseen = true;
    }
    WriteLogPath(FromQString(LogPath->text()));
}

void TFormImport::FormKeyDown(unsigned short& key, TShiftState /*shift*/) {
    if (key == VK_ESCAPE) {
        AskToStop(false);
    }
}

// Holds the import at the gate while the user is asked, and does nothing when none runs.
void TFormImport::AskToStop(bool restoreCursor) {
    if (!m_running) {
        return;
    }
    // This copy of the pointer keeps the gate alive until the Resume at the end, whatever happens
    // while the dialog is open.
    std::shared_ptr<TImportGate> gate = m_gate;
    try {
        gate->Pause();
        // Brings the memo up to date, so the user decides with the latest lines in view.
        FlushLines();
        int answer = MessageDlg(Utf8ToAnsi("Прервать импорт?"), mtConfirmation, {mbYes, mbNo});
        // The worker may have ended while the question was open.
        if (answer == mrYes && m_running) {
            m_worker->Terminate();
            if (restoreCursor) {
                Screen->SetCursor(crDefault);
            }
        }
    } catch (...) {
        // Neither the question nor its answer may end the import or reach the user.
    }
    // Reached after either answer and after an exception, because a gate left paused would hold
    // the worker for good.
    gate->Resume();
}

void TFormImport::ClearLines() {
    // Lines not yet shown belong to the old report and would otherwise appear in the new one. The
    // exchange below empties m_runLines, so a second clearing does not repeat them.
    m_waitingLines.clear();
    Memo1->clear();
    AddLines(std::exchange(m_runLines, {}));
    FlushLines();
}

// Shows the line at once, after those already waiting, so the order is kept.
void TFormImport::AddLine(const std::string& line) {
    AddLines({line});
    FlushLines();
}

void TFormImport::AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        m_waitingLines.append(ToQString(line));
    }
    // A running timer is not restarted: with lines arriving faster than its interval, restarting
    // would put the flush off again and again.
    if (!m_waitingLines.isEmpty() && !m_flushTimer->isActive()) {
        m_flushTimer->start();
    }
}

void TFormImport::FlushLines() {
    // A direct flush makes the pending tick needless; the next line starts the timer anew.
    m_flushTimer->stop();
    if (m_waitingLines.isEmpty()) {
        return;
    }
    // Appended as appendPlainText does, in one change; the paragraph separator ends a line as a
    // call of its own would, a CR at a line's end too. A memo shown at its end moves to its new
    // end without updates: scrolled with them, it would lay out every line it passes.
    const QString text = std::exchange(m_waitingLines, {}).join(QChar::ParagraphSeparator);
    QScrollBar* bar = Memo1->verticalScrollBar();
    // Read before the insertion, which moves the maximum. A user who has scrolled up keeps the
    // place.
    const bool atEnd = bar->value() == bar->maximum();
    QTextDocument* memo = Memo1->document();
    QTextCursor end(memo);
    end.movePosition(QTextCursor::End);
    Memo1->viewport()->setUpdatesEnabled(false);
    // The text needs a new paragraph only after existing text; in an empty memo that would leave a
    // blank first line.
    if (!memo->isEmpty()) {
        end.insertBlock();
    }
    end.insertText(text);
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
    Memo1->viewport()->setUpdatesEnabled(true);
}

// m_gaugeMax keeps the true count while the bar's range is clamped: 0 gives 0..1, and 5000000000
// gives 0..2147483647.
void TFormImport::StartGauge(std::int64_t maxValue) {
    m_gaugeMax = maxValue;
    m_gaugePosition = 0;
    // A range of 0..0 would turn the bar into a busy indicator.
    Gauge1->setRange(0, static_cast<int>(std::clamp<std::int64_t>(maxValue, 1, INT_MAX)));
    Gauge1->setValue(0);
}

void TFormImport::StepGauge(std::int64_t count) {
    // Steps beyond the announced total stop at the maximum.
    m_gaugePosition = std::min(m_gaugePosition + count, m_gaugeMax);
    // A file of more lines than the bar counts moves it in proportion.
    std::int64_t shown = m_gaugeMax <= INT_MAX
                             ? m_gaugePosition
                             : static_cast<std::int64_t>(static_cast<long double>(m_gaugePosition) *
                                                         INT_MAX / m_gaugeMax);
    Gauge1->setValue(static_cast<int>(shown));
}
