// The engine shows no window of its own: every window it needs is asked for through what
// the preview library installs. Without anything installed, each case below runs to its end
// without a window, answering as nobody confirmed anything, and a message still reaches the
// standard error output.
#include <QApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Printers.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

// A dialog page's control object hosting a panel.
class TPanelObject : public TqvControl {
public:
    // Hosting a real control is what gives a dialog page made of this object something to show.
    TPanelObject() { SetControl(new TPanel(nullptr)); }
};

namespace {

// Every window that shows (closed again from within its modal loop), every dialog of the
// platform, every address handed to the desktop, and the warnings written meanwhile.
class TWindowWatch : public QObject {
public:
    // The four hooks put in here are taken out by the destructor in the reverse order, so a watch
    // covers just the code that runs during its lifetime.
    TWindowWatch() {
        qApp->installEventFilter(this);
        SetDialogResponder([this](const TDialogRequest& request) {
            Shown.push_back("platform dialog \"" + request.text + "\"");
            return TDialogAnswer(request.defaultResult);
        });
        // QTextBrowser is borrowed for its anchorClicked signal, which takes a QUrl as a desktop
        // handler must. Qt invokes it by name and the lambda then records the address, so this
        // class needs no slot of its own.
        QObject::connect(&m_desktop, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            Shown.push_back(url.toString().toStdString());
        });
        QDesktopServices::setUrlHandler("https", &m_desktop, "anchorClicked");
        // Record is a plain function without an object, so it finds the watch through this
        // pointer. A second watch alive at the same time would take the pointer over.
        s_current = this;
        m_previousHandler = qInstallMessageHandler(&TWindowWatch::Record);
    }
    ~TWindowWatch() override {
        qInstallMessageHandler(m_previousHandler);
        s_current = nullptr;
        QDesktopServices::unsetUrlHandler("https");
        SetDialogResponder(nullptr);
        qApp->removeEventFilter(this);
    }

    std::vector<std::string> Shown;
    std::string Warnings;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sits on the application and so sees child widgets being shown too; isWindow
        // keeps the top-level ones.
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow()) {
            Shown.push_back(std::string("window ") + widget->metaObject()->className());
            // The widget may be deleted before the queued call runs; the guarded pointer is then
            // null and nothing is closed.
            QPointer<QWidget> shown(widget);
            // Queued, because a modal loop starts only after the show event: the loop itself then
            // delivers the call, the window closes, and the test does not hang.
            QMetaObject::invokeMethod(
                this,
                [shown] {
                    if (shown) {
                        shown->close();
                    }
                },
                Qt::QueuedConnection);
        }
        // False lets the event go on to the widget as usual.
        return false;
    }

private:
    static void Record(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
        // The text is kept and not passed on to the previous handler, so an expected warning does
        // not also appear in the test's output.
        if (type != QtDebugMsg && s_current != nullptr) {
            s_current->Warnings += text.toStdString() + "\n";
        }
    }

    static inline TWindowWatch* s_current = nullptr;
    QtMessageHandler m_previousHandler = nullptr;
    QTextBrowser m_desktop;
};

class EngineWindows : public BuildFixture {
protected:
    EngineWindows() { RegisterObject<TPanelObject>(); }

    // The first page's text object of that name, as an export sees it.
    std::string Printed(const std::string& name) {
        // A name that was not printed and an object without lines both give an empty text.
        const auto found = Find(Replay(), name);
        return found.empty() || found[0].second.Lines.empty() ? "" : found[0].second.Lines[0];
    }
};

} // namespace

TEST_F(EngineWindows, ShowsNoneItselfAndGoesOnWithoutThem) {
    struct Case {
        const char* name;
        std::function<std::string()> run;
        // What the engine answered, and a text the standard error output got ("": none).
        std::string answer;
        std::string warned;
    } cases[] = {
        {"the message of a build that fails",
         [&] {
             // The assignment has no right side, so the build fails and there is no page to count.
             Page().Script.Add("X := ");
             report->PrepareReport();
             return std::to_string(report->EMFPages().Count());
         },
         "0", "Error: An error occured during calculating"},
        {"a printer that cannot be chosen",
         [&] {
             TqvPrinter& printer = EnginePrinter();
             return std::string(report->ChangePrinter(printer.PrinterIndex, 1000) ? "chosen"
                                                                                  : "kept");
         },
         "kept", "Error: Printer selected is not valid"},
        {"a template the engine cannot read",
         [&] {
             Load("\x1A");
             return std::to_string(report->Pages().Count());
         },
         "1", "Error: Unsupported VOV format"},
        {"a script's message and input boxes",
         [&] {
             AddMemo("Asked", 0, 0, 300, 20,
                     "[MESSAGEBOX('Go on?', 'Report', 4)] [INPUT('Name?', 'x')]");
             // Nobody answers, so MESSAGEBOX gives 0 and INPUT its second argument; the blank
             // between the two brackets makes the line "0 x".
             EXPECT_TRUE(Build()) << errorText;
             return Printed("Asked");
         },
         "0 x", "Report: Go on?"},
        {"a dialog page's form",
         [&] {
             AddMemo("Row", 0, 0, 300, 20, "row");
             Page(1).PageType = ptDialog;
             auto panel = std::make_unique<TPanelObject>();
             panel->Name = "Panel1";
             panel->SetBounds(10, 10, 100, 40);
             // The panel matters: a dialog page without controls has nothing to show, and the
             // build would go on instead of being cancelled.
             Page(1).Objects.push_back(std::move(panel));
             const bool built = report->PrepareReport();
             return std::string(built ? "built " : "cancelled ") +
                    std::to_string(report->EMFPages().Count());
         },
         "cancelled 0", ""},
        {"the printer's page set-up",
         [&] {
             TPrinter platform;
             platform.SetPrinterDescriptions({TestPrinterDescription("Pdf")});
             TqvPrinter printer;
             // The printer is handed a pointer to platform, which is declared first and therefore
             // destroyed last.
             printer.StartUp(&platform);
             printer.PropertiesDlg();
             printer.Update();
             return std::to_string(printer.PaperSize);
         },
         "9", ""},
        {"a link clicked",
         [&] {
             AddMemo("URLSite", 0, 0, 100, 20, "site").Tag = "https://example.org/";
             EXPECT_TRUE(Build()) << errorText;
             // Starts with another text, so that the expected empty link proves that DoClick wrote
             // to it.
             std::string link = "old";
             int cursor = 0;
             // Had the engine opened the https address through the desktop, the watch would have
             // listed it in Shown.
             const bool answered = report->EMFPages().DoClick(0, {20, 25}, link, cursor, true);
             return std::string(answered ? "answered" : "not answered") + " '" + link + "'";
         },
         "answered ''", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report->Clear();
        AddBand(btReportTitle, "Title", 0, 40);
        // Made after the set-up and destroyed at the end of the pass, so a case is charged only
        // with the windows and warnings of its own run.
        TWindowWatch watch;
        EXPECT_EQ(c.run(), c.answer);
        std::string shown;
        for (const std::string& window : watch.Shown) {
            shown += window + "; ";
        }
        EXPECT_TRUE(watch.Shown.empty()) << shown;
        if (c.warned.empty()) {
            EXPECT_EQ(watch.Warnings, "");
        } else {
            // A fragment is enough here, whereas a case that expects no warning must leave no
            // output at all.
            EXPECT_NE(watch.Warnings.find(c.warned), std::string::npos) << watch.Warnings;
        }
    }
}
