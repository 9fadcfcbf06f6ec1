// A user's hands for the program itself: loaded into the real `traffic` (LD_PRELOAD), it
// does what TRAFFIC_DRIVER asks through the program's own windows and says on its standard
// output when the program has reached the state a test waits for:
//   idle    "main window" once the main window shows
//   import  F2, then (with TRAFFIC_IMPORT_FOLDER set) that folder typed into the window's
//           folder field, then "Импорт"; "importing" once the import's gauge has moved, "imported"
//           once the run has ended ("Импорт" enabled again), and each line the import
//           window's memo gets as "memo: <line>", to the program's end
//   look    F2; once the import window shows, each line of its memo as "memo: <line>", then
//           "import window"
//   report  the rules report over the whole period; "building" once its progress shows
// Nothing else of the program changes: the tests send their signals from outside.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

QWidget* VisibleWindow(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String(name) && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void Say(const std::string& what) {
    const std::string line = what + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
}

// The steps of one script; each turn of the timer takes the next step whose window is there.
class Driver : public QObject {
public:
    explicit Driver(std::string script) : m_script(std::move(script)) {
        // A timer turns in every event loop, the modal ones included.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Turn(); });
        m_timer.start();
    }

private:
    void Turn() {
        QWidget* main = VisibleWindow("Form1");
        if (m_step == 0 && main != nullptr) {
            ++m_step;
            Say("main window");
            if (m_script == "import" || m_script == "look") {
                // Later steps run inside the import window's modal loop.
                QTimer::singleShot(
                    0, main, [main] { main->findChild<QAction*>("NativeImport")->trigger(); });
            } else if (m_script == "report") {
                main->findChild<QCheckBox*>("repAllTime")->setChecked(true);
                auto* choice = main->findChild<QComboBox*>("CB_Report");
                choice->setCurrentText(QStringLiteral("По правилам и IP"));
                QTimer::singleShot(
                    0, main, [main] { main->findChild<QAbstractButton*>("Button1")->click(); });
            }
            return;
        }
        if (m_script == "import") {
            QWidget* import = VisibleWindow("FormImport");
            if (m_step == 1 && import != nullptr) {
                ++m_step;
                // Lines come a few at a time; the program may be ending when the import's last
                // lines arrive, so they are said at once.
                auto* memo = import->findChild<QPlainTextEdit*>("Memo1");
                QObject::connect(memo, &QPlainTextEdit::textChanged, this,
                                 [this, memo] { SayNewLines(*memo->document()); });
                if (const char* typed = std::getenv("TRAFFIC_IMPORT_FOLDER")) {
                    import->findChild<QLineEdit*>("LogPath")->setText(QString::fromUtf8(typed));
                }
                import->findChild<QAbstractButton*>("BtnImport")->click();
            } else if (m_step == 2 && import != nullptr &&
                       import->findChild<QProgressBar*>("Gauge1")->value() > 0) {
                ++m_step;
                Say("importing");
            } else if (m_step == 3 && import != nullptr &&
                       import->findChild<QAbstractButton*>("BtnImport")->isEnabled()) {
                ++m_step;
                Say("imported");
            }
        } else if (m_script == "look" && m_step == 1) {
            if (QWidget* import = VisibleWindow("FormImport")) {
                ++m_step;
                const QTextDocument* memo = import->findChild<QPlainTextEdit*>("Memo1")->document();
                for (QTextBlock line = memo->begin(); line.isValid(); line = line.next()) {
                    if (!line.text().isEmpty() || line.next().isValid()) {
                        Say("memo: " + line.text().toStdString());
                    }
                }
                Say("import window");
            }
        } else if (m_script == "report" && m_step == 1 && VisibleWindow("qvProgressForm")) {
            ++m_step;
            Say("building");
        }
    }

    // Says each line of the memo that was not said yet: the lines after the last one said, and
    // that one again if it changed (an empty memo's first line is filled, not added).
    void SayNewLines(const QTextDocument& memo) {
        if (memo.blockCount() < m_saidLines) {
            m_saidLines = 0; // emptied
        }
        int next = m_saidLines;
        if (next > 0 && memo.findBlockByNumber(next - 1).text() != m_lastSaid) {
            --next;
        }
        for (QTextBlock line = memo.findBlockByNumber(next); line.isValid(); line = line.next()) {
            m_lastSaid = line.text();
            Say("memo: " + m_lastSaid.toStdString());
        }
        m_saidLines = memo.blockCount();
    }

    std::string m_script;
    int m_step = 0;
    int m_saidLines = 0;
    QString m_lastSaid;
    QTimer m_timer;
};

void StartDriver() {
    const char* script = std::getenv("TRAFFIC_DRIVER");
    if (script != nullptr) {
        // Owned by the application, so it goes before the application's end.
        (new Driver(script))->setParent(QCoreApplication::instance());
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartDriver)
