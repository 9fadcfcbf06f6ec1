// The import window: the log folder, the start and stop of the import worker, and
// the worker's report lines and progress.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "app/import/ImportLogThread.h"
#include "platform/gui/Forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TDVXDatabase;
class TGauge;
class TpDVXQuery;
class TpDVXTransaction;

// The window is the worker's report sink on the main thread (memo and gauge).
class TFormImport : public TForm, private TImportReport {
public:
    // Reads the log folder from the INI file (FormCreate).
    explicit TFormImport(TComponent* owner);
    // Stops a running import and waits for it: the worker reports to this window.
    ~TFormImport() override;

    // Where an import writes its records: a new sink for each import, with its
    // own transaction. SetDatabase makes it qInsBulk in wUpdate; until then it is
    // empty and "Импорт" raises EInvalidOperation.
    std::function<std::unique_ptr<TImportInsertSink>()> InsertSinkFactory;

    // Binds qInsBulk and wUpdate to the connection's database (null unbinds them) and
    // makes them the import's sink. Not while an import runs.
    void SetDatabase(TDVXDatabase* database);
    // Asks a running import to stop and waits until it has ended, serving its reports
    // meanwhile, then frees the worker's thread object.
    void StopImport();
    // Once connected: gives the database the table of the runs' commit marks if it lacks
    // it and the user may (UpgradeImportDatabase), then finishes an import of LogPath's
    // folder that an earlier run of the program left unfinished (killed, the power lost),
    // through a sink of InsertSinkFactory. What it did, or why it could not, is shown when
    // the window is next shown; a failure leaves the journal for the next import. Nothing
    // when there is no journal; the journal and the files stay as they are (and the window
    // says so) while another program imports the folder.
    void RecoverUnfinishedImport();

    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* LogPath;
    QPushButton* OpenScript;
    QLabel* StaticText1;
    QPlainTextEdit* Memo1;
    QCheckBox* ch_ShowLineNum;
    TGauge* Gauge1;
    QPushButton* BtnImport;
    QPushButton* BtnStop;
    QPushButton* Cancel;
    QPushButton* ButtonHelp;
    // The import's INSERT on LOG, in wUpdate; the worker owns both while it runs.
    TpDVXQuery* qInsBulk;
    TpDVXTransaction* wUpdate;

    // The running worker, or null.
    TMyThread* Worker() const { return m_running ? m_worker.get() : nullptr; }

    void FormCreate();
    // Chooses the log folder, starting at the one LogPath names.
    void OpenScriptClick();
    // Keeps the folder of LogPath in the INI file, so that the next start finishes the run
    // if it is killed, and starts the worker on it; EInvalidOperation while one runs.
    void BtnImportClick();
    // The worker has ended (on the main thread, the worker waiting for it); its error, if
    // one ended it, is the memo's last line. A run that went through leaves the gauge full.
    void MyThreadTerminate(TObject* sender);
    // Holds the worker between two lines and asks "Прервать импорт?"; Yes stops it.
    void BtnStopClick();
    void CancelClick();

protected:
    // Each showing starts with an empty memo and gauge, but for the first after the window
    // was closed during an import: the memo keeps that run's report (it stopped, what it
    // stored, which files wait), which came while the window was hidden.
    void FormShow() override;
    // Asks the worker to stop (without waiting) and keeps the log folder.
    void FormClose(TCloseAction& action) override;
    // Esc asks to stop the import, as the stop button does.
    void FormKeyDown(unsigned short& key, TShiftState shift) override;

private:
    void AskToStop(bool restoreCursor);

    // Empties the memo, then adds the lines the window keeps for the top of a run's report.
    void ClearLines() override;
    // Adds a line of the window's own at once, after the lines that wait.
    void AddLine(const std::string& line) override;
    // The worker's lines: they wait and go into the memo together a few times a second (see
    // kMemoInterval).
    void AddLines(const std::vector<std::string>& lines) override;
    // Appends the waiting lines to the memo.
    void FlushLines();
    void StartGauge(std::int64_t maxValue) override;
    void StepGauge(std::int64_t count) override;

    // The worker of the last import, owned here and not freeing itself: a thread object
    // queued for deletion on the main thread would be lost when the program ends first.
    // Kept after its end until the next import, StopImport or the window's end; after its
    // OnTerminate it only returns, and deleting it joins the thread.
    std::unique_ptr<TMyThread> m_worker;
    // From the start of the worker to its OnTerminate.
    bool m_running = false;
    std::shared_ptr<TImportGate> m_gate = std::make_shared<TImportGate>();
    // The window was closed during an import, whose report the user has not seen yet.
    bool m_reportUnseen = false;
    // Lines of a start-up recovery, shown with the next showing.
    std::vector<std::string> m_recoveryLines;
    // Lines of the window's own about the run just started, shown at the top of its report.
    std::vector<std::string> m_runLines;
    // The worker's lines that wait for the memo. Each append lays out the memo's last screen
    // anew and keeps that layout for good, so a line number for every record, appended as it
    // comes, would leave a layout for many of a million lines.
    QStringList m_waitingLines;
    QTimer* m_flushTimer;
    std::int64_t m_gaugeMax = 0;
    std::int64_t m_gaugePosition = 0;
};

extern TFormImport* FormImport;
