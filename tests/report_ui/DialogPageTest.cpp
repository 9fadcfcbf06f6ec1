// A dialog page in a build under the program's progress window: its form takes the page's
// settings and holds the control objects at their places; the user answers it (OK, Cancel,
// the close box) or the page's script does, and the answer goes on with the report or
// ends it.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report_ui/QV_InputControls.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Strings = std::vector<std::string>;

// Types `text` into the widget as the keyboard does: a key press and release a character.
void TypeText(QWidget& widget, const QString& text) {
    // The key code is left unknown and the character travels as the event's text, so Cyrillic can
    // be typed whatever the keyboard layout. The events may live on the stack because sendEvent
    // delivers them before it returns.
    for (QChar character : text) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(&widget, &key);
        }
    }
}

// Counts the showings of a dialog page's form and answers each from within the form's
// modal loop (the form shows before its loop runs, so the answer is posted to the loop).
class TFormWatch : public QObject {
public:
    TFormWatch(const TqvPage& page, std::function<void(TForm&)> answer)
        : m_page(page), m_answer(std::move(answer)) {
        // The filter sits on the application because the form does not exist yet: the build
        // creates it later, so there is no widget to watch at this point.
        qApp->installEventFilter(this);
    }
    ~TFormWatch() override { qApp->removeEventFilter(this); }

    int Shows = 0;
    // The progress window showed while the form was answered.
    bool ProgressShownMeanwhile = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The page's form is looked up anew for every event, since it is null until the build
        // makes it and goes away with the build.
        if (event->type() == QEvent::Show && m_page.Form != nullptr &&
            watched == m_page.Form.get()) {
            ++Shows;
            // Queued, the answer runs from the modal loop that starts after this event. Answering
            // right here would set the result before the loop is there to be ended.
            QMetaObject::invokeMethod(
                this, [this] { Answer(); }, Qt::QueuedConnection);
        }
        // The event is only observed and goes on to the form.
        return false;
    }

private:
    void Answer() {
        TForm& form = *m_page.Form;
        // Taken before the answer, while the form is certainly still open.
        ProgressShownMeanwhile = Globals().ProgressDialog->Visible();
        // An exception must not pass through Qt's event loop, so it is turned into a test failure
        // here.
        try {
            m_answer(form);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        // A form left open would keep PrepareReport in its modal loop and hang the test, so it is
        // cancelled after the failure is noted.
        if (form.isVisible()) {
            ADD_FAILURE() << "the answer left the form open";
            form.SetModalResult(mrCancel);
        }
    }

    // Kept by reference: the page has to outlive the watch, which the fixture's pages do for a
    // watch local to a test.
    const TqvPage& m_page;
    std::function<void(TForm&)> m_answer;
};

// A report page whose title prints the text of the dialog page's input line, and the
// dialog page: the line "Input1" (holding "start"), the buttons "OkButton" (mrOk) and
// "CancelButton" (mrCancel).
class DialogPage : public ProgramDialogs, public BuildFixture {
protected:
    // The report page is page 0 and the dialog page follows as page 1. The title's memo names the
    // input line, so its printed text shows which value the line had when the report pages were
    // built.
    DialogPage() {
        AddBand(btReportTitle, "Title", 0, 30);
        AddMemo("Typed", 0, 0, 500, 20, "typed [Input1.Text]");
        Dialog().PageType = ptDialog;
        Add<TqvInputLine>("Input1", 16, 12, 200, 24).SetText("start");
        for (auto [name, left, result] :
             {std::tuple{"OkButton", 16, mrOk}, std::tuple{"CancelButton", 120, mrCancel}}) {
            auto& button = Add<TqvAnswerButton>(name, left, 60, 90, 28);
            button.SetCaption(name);
            button.ModalResult = result;
        }
        // Once one page begins without the progress window the flag stays false, so a test that
        // prepares several times has to set it back to true before each build.
        report->OnBeginPage = [this](int) {
            progressShownAtPages = progressShownAtPages && Globals().ProgressDialog->Visible();
        };
    }

    TqvPage& Dialog() { return Page(1); }

    // The reference returned stays valid after the move, because the unique pointer changes hands
    // and the object stays where it is.
    template <class T> T& Add(const std::string& name, int left, int top, int width, int height) {
        auto object = std::make_unique<T>();
        object->Name = name;
        object->SetBounds(left, top, width, height);
        T& added = *object;
        Dialog().Objects.push_back(std::move(object));
        return added;
    }

    // A control object of the dialog page, while the build runs.
    template <class T> T& Object(const std::string& name) {
        // A missing name and an object of another type both end as null and raise the same error.
        // Within a form's answer, TFormWatch reports that error as a failure.
        auto* object = dynamic_cast<T*>(Dialog().FindObject(name));
        if (object == nullptr) {
            throw Exception("the dialog page has no " + name);
        }
        return *object;
    }

    void Press(const std::string& button) {
        // The click goes to the real push button, so the result reaches the form by the same way
        // as a user's click.
        QTest::mouseClick(Object<TqvAnswerButton>(button).Button(), Qt::LeftButton);
    }

    // The lines of the text object "Typed" over the prepared pages.
    Strings TypedLines() {
        Strings lines;
        for (const auto& [page, object] : Find(Replay(), "Typed")) {
            lines.insert(lines.end(), object.Lines.begin(), object.Lines.end());
        }
        return lines;
    }

    bool progressShownAtPages = true;
    // Answers the error message of a build that fails.
    ScriptedDialogs messages;
};

// None stands for a form that must not show at all: the script has already given the answer.
enum class TAnswer { None, TypeAndOk, TypeAndCancel, CloseBox };

// One way of answering and what has to follow from it. A doublePass of -1 asks for two passes and
// 0 for one.
struct AnswerCase {
    const char* name;
    const char* script;
    std::int16_t doublePass;
    TAnswer answer;
    int shows;
    bool cancelled;
    // The typed line on the prepared pages; none when the build was cancelled.
    Strings typed;
};

// With two passes the form is still expected once, so the user is not asked again for the second
// pass. When the script sets the modal result itself, the form is not shown, and the result
// decides as a button would: mrOk goes on with the text the script put in, mrCancel ends the
// report.
const AnswerCase kAnswerCases[] = {
    {"Ok", "", 0, TAnswer::TypeAndOk, 1, false, {"typed Отчёт за май"}},
    {"OkInTwoPasses", "", -1, TAnswer::TypeAndOk, 1, false, {"typed Отчёт за май"}},
    {"Cancel", "", 0, TAnswer::TypeAndCancel, 1, true, {}},
    {"CancelInTwoPasses", "", -1, TAnswer::TypeAndCancel, 1, true, {}},
    {"CloseBox", "", 0, TAnswer::CloseBox, 1, true, {}},
    {"ScriptSaysOk",
     "BEGIN Input1.Text := 'scripted'; MODALRESULT := mrOk END",
     0,
     TAnswer::None,
     0,
     false,
     {"typed scripted"}},
    {"ScriptSaysCancel", "MODALRESULT := mrCancel", 0, TAnswer::None, 0, true, {}},
};

} // namespace

TEST_F(DialogPage, TheAnswerGoesOnWithTheReportOrEndsIt) {
    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture and one report, so every setting that a case varies is
        // written again before its build.
        report->DoublePass = c.doublePass;
        Dialog().Script.SetText(c.script);
        progressShownAtPages = true;
        // The watch is made before the build starts, because PrepareReport returns only after the
        // form has been answered from within it.
        TFormWatch watch(Dialog(), [&](TForm& form) {
            QLineEdit& edit = *Object<TqvInputLine>("Input1").Edit();
            switch (c.answer) {
            case TAnswer::TypeAndOk:
            case TAnswer::TypeAndCancel:
                // Ctrl+A selects the "start" already in the line, so the typed text replaces it
                // and is not added to it.
                QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
                TypeText(edit, QString::fromUtf8("Отчёт за май"));
                Press(c.answer == TAnswer::TypeAndOk ? "OkButton" : "CancelButton");
                break;
            case TAnswer::CloseBox:
                // Closes the window without pressing a button, which the table expects to count as
                // a cancel.
                form.close();
                break;
            case TAnswer::None:
                ADD_FAILURE() << "the form showed";
                // Ends the loop after noting the failure, so a form that shows by mistake fails
                // the test and does not stall it.
                form.SetModalResult(mrOk);
                break;
            }
        });
        EXPECT_EQ(report->PrepareReport(), !c.cancelled);
        EXPECT_EQ(watch.Shows, c.shows);
        // False also when the form never showed, so this says something only together with the
        // number of shows.
        EXPECT_FALSE(watch.ProgressShownMeanwhile);
        EXPECT_EQ(Engine.DialogCancelled, c.cancelled);
        // The table is written in UTF-8, while the report holds its texts in the ANSI code page.
        Strings typed;
        for (const std::string& line : c.typed) {
            typed.push_back(Utf8ToAnsi(line));
        }
        EXPECT_EQ(TypedLines(), typed);
        EXPECT_TRUE(progressShownAtPages) << "the progress window is back for the report pages";
        EXPECT_TRUE(messages.Shown().empty());
        EXPECT_EQ(Dialog().Form, nullptr) << "the form goes with the build";
    }
}

TEST_F(DialogPage, AFailingScriptEndsTheBuildWithoutAsking) {
    // The assignment has no value, so the script fails to compile and the build ends before the
    // form or a report page is made.
    Dialog().Script.SetText("BEGIN X := END");
    // The answer is there only for a form that shows by mistake: the test then fails on the count
    // and does not wait for a user.
    TFormWatch watch(Dialog(), [](TForm& form) { form.SetModalResult(mrOk); });
    EXPECT_FALSE(report->PrepareReport());
    EXPECT_EQ(watch.Shows, 0);
    // The failure reaches the user as one message, which the scripted dialogs answer and record.
    ASSERT_EQ(messages.Shown().size(), 1U);
    EXPECT_NE(messages.Shown()[0].text.find("does not compile"), std::string::npos)
        << messages.Shown()[0].text;
    EXPECT_EQ(report->EMFPages().Count(), 0);
}

// The two reasons for a dialog page not to show: it has no control objects, or it is not visible.
struct QuietCase {
    const char* name;
    bool controls;
    bool visible;
};

class QuietDialogPage : public DialogPage, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(QuietDialogPage, OnlyRunsItsScript) {
    const QuietCase& c = GetParam();
    // A text object takes the input line's place and name, so the page is not empty but still has
    // no control to show.
    if (!c.controls) {
        Dialog().Objects.clear();
        AddMemo("Input1", 0, 0, 100, 20, "a text object is no control", 1);
    }
    Dialog().Visible = c.visible;
    // The script asks for a cancel, yet the build is expected to succeed. The modal result counts
    // only on a page that could show its form; in the case "ScriptSaysCancel" the same line ends
    // the report.
    Dialog().Script.SetText("BEGIN Chosen := 42; MODALRESULT := mrCancel END");
    // The title prints the variable that the dialog's script sets, so the 42 proves that the
    // script ran, and ran before the report page was built.
    Page(0).FindObject("Typed")->Memo.SetText("chosen [Chosen]");
    TFormWatch watch(Dialog(), [](TForm& form) { form.SetModalResult(mrOk); });
    EXPECT_TRUE(report->PrepareReport());
    EXPECT_EQ(watch.Shows, 0);
    EXPECT_FALSE(Engine.DialogCancelled) << "nothing was shown to cancel";
    EXPECT_EQ(TypedLines(), Strings{"chosen 42"});
}

INSTANTIATE_TEST_SUITE_P(WithoutControlsOrInvisible, QuietDialogPage,
                         ::testing::Values(QuietCase{"NoControls", false, true},
                                           QuietCase{"Invisible", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The page's border style and position, with what each has to do to the form: whether its size is
// locked, and whether it is centred or placed at the page's Left and Top.
struct FormCase {
    const char* name;
    std::uint8_t borderStyle;
    std::uint8_t position;
    bool fixedSize;
    bool centred;
};

const FormCase kFormCases[] = {
    {"DialogFrameAtItsPlace", 3, 0, true, false},
    {"SizeableOnTheScreenCentre", 2, 4, false, true},
};

// What the form looked like when it showed.
struct TSeenForm {
    QString caption;
    QSize size;
    QSize minimum;
    QSize maximum;
    // The client area and the window with the desktop's frame, on the screen.
    QRect client;
    QRect frame;
    QRgb emptyCorner = 0;
    struct Control {
        bool onForm;
        QRect bounds;
        bool visible;
    };
    std::map<std::string, Control> controls;
};

} // namespace

TEST_F(DialogPage, TheFormTakesThePageSettingsAndHoldsTheControlsAtTheirPlaces) {
    // Added once, before the loop, so both cases have the same four controls. It is hidden by its
    // own property, while "CancelButton" is hidden by the page's script.
    auto& hidden = Add<TqvInputLine>("Hidden", 16, 100, 200, 24);
    hidden.Visible = 0;
    for (const FormCase& c : kFormCases) {
        SCOPED_TRACE(c.name);
        TqvPage& page = Dialog();
        page.Caption = Utf8ToAnsi("Период отчёта");
        page.Color = clTeal;
        page.BorderStyle = c.borderStyle;
        page.Position = c.position;
        page.Left = 40;
        page.Top = 30;
        page.Width = 320;
        page.Height = 180;
        // Runs once: a second run would add a second "+".
        page.Script.SetText(
            "BEGIN CancelButton.Visible := 0; Input1.Text := Input1.Text + '+' END");
        TSeenForm seen;
        TFormWatch watch(page, [&](TForm& form) {
            seen.caption = form.windowTitle();
            seen.size = form.size();
            seen.minimum = form.minimumSize();
            seen.maximum = form.maximumSize();
            seen.client = form.geometry();
            seen.frame = form.frameGeometry();
            // This pixel, two in from the lower right corner, is clear of the controls, the lowest
            // of which ends at 124 of the 180 pixels, so it shows the form's own colour.
            seen.emptyCorner = Render(form).pixel(form.width() - 2, form.height() - 2);
            for (const char* name : {"Input1", "OkButton", "CancelButton", "Hidden"}) {
                QWidget* control = Object<TqvControl>(name).Control();
                // The geometry is relative to the parent, so it can be compared with the object's
                // bounds once the parent is known to be the form. Visibility has a meaning only
                // now, while the form itself is showing.
                seen.controls[name] = {control->parentWidget() == &form, control->geometry(),
                                       control->isVisible()};
            }
            // Pressed last, since the answer closes the form and the controls would then no longer
            // count as visible.
            Press("OkButton");
        });
        ASSERT_TRUE(report->PrepareReport());
        // Without a showing, `seen` would hold nothing but defaults and the checks below would say
        // nothing useful.
        ASSERT_EQ(watch.Shows, 1);
        EXPECT_EQ(seen.caption, QString::fromUtf8("Период отчёта"));
        EXPECT_EQ(seen.size, QSize(320, 180));
        // A form of fixed size has its minimum and maximum both equal to its size; a sizeable one
        // must differ in at least one of them.
        EXPECT_EQ(seen.minimum == seen.size && seen.maximum == seen.size, c.fixedSize);
        EXPECT_EQ(seen.emptyCorner, Rgb(clTeal));
        if (c.centred) {
            // Centred as far as the desktop's frame, unknown before the window shows, lets.
            QPoint off = seen.client.center() -
                         QGuiApplication::primaryScreen()->availableGeometry().center();
            // The allowed deviation is the width that the frame adds to the client area, and below
            // it the height. With no frame at all, the centres have to match exactly.
            EXPECT_LE(std::abs(off.x()), seen.frame.width() - seen.client.width()) << off.x();
            EXPECT_LE(std::abs(off.y()), seen.frame.height() - seen.client.height()) << off.y();
        } else {
            // The page's Left and Top place the outer frame and not the client area.
            EXPECT_EQ(seen.frame.topLeft(), QPoint(40, 30));
        }
        struct Expected {
            const char* name;
            QRect bounds;
            bool visible;
        } expected[] = {{"Input1", {16, 12, 200, 24}, true},
                        {"OkButton", {16, 60, 90, 28}, true},
                        {"CancelButton", {120, 60, 90, 28}, false},
                        {"Hidden", {16, 100, 200, 24}, false}};
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.name);
            // Checked first because the lookup by index would add an empty entry for a missing
            // name and compare against that.
            ASSERT_EQ(seen.controls.count(e.name), 1U);
            const TSeenForm::Control& control = seen.controls[e.name];
            EXPECT_TRUE(control.onForm);
            EXPECT_EQ(control.bounds, e.bounds);
            EXPECT_EQ(control.visible, e.visible);
        }
        // One "+" in both cases: the script ran once per build, and the text it changed in the
        // first build did not carry over into the second, which would have printed "start++".
        EXPECT_EQ(TypedLines(), Strings{"typed start+"});
    }
}
