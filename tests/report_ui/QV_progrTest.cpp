// The progress window: the work runs from the call it posts itself, once its modal loop
// runs and the window has been painted; Cancel in its forms raises the report's stop flag;
// an error of the work closes it and reaches the caller.
#include "report_ui/QV_progr.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/HangLimit.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// GoogleTest builds a new fixture for each test, so window state carries over only between runs
// inside one test, where several tests reuse the form on purpose.
class ProgressFormTest : public ::testing::Test {
protected:
    // RunModal; a window that the work leaves open is a hang, closed with mrAbort.
    int RunModal(TqvReport* runFor) {
        // The timer is not cancelled when the work ends. A shot that comes after the window has
        // closed finds it hidden and does nothing, and with the form as context it cannot fire
        // once the form is destroyed.
        QTimer::singleShot(kHangLimit, &form, [this] {
            if (form.isVisible()) {
                ADD_FAILURE() << HangMessage("the work to close the window");
                form.SetModalResult(mrAbort);
            }
        });
        return form.RunModal(runFor);
    }

    // Declared before the form and so destroyed after it: the form holds a pointer to the report
    // during a run.
    TqvReport report{nullptr};
    TqvProgressForm form{nullptr};
};

using Strings = std::vector<std::string>;

// Keeps the window system from showing a window, as a window manager that never maps it.
class NeverExposed : public QObject {
protected:
    // Returning true drops the event before the window handles it. Only Expose is held back;
    // everything else, timers and posted calls included, passes through.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return event->type() == QEvent::Expose;
    }
};

} // namespace

TEST_F(ProgressFormTest, HasTwoCentredLinesAndOnlyCancelToEndIt) {
    EXPECT_EQ(form.findChild<QLabel*>("Label1"), form.Label1);
    EXPECT_EQ(form.findChild<QLabel*>("Label2"), form.Label2);
    EXPECT_EQ(form.findChild<QPushButton*>("Button1"), form.Button1);
    EXPECT_EQ(form.Label1->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form.Label2->alignment(), Qt::AlignCenter);
    EXPECT_EQ(form.Button1->text(), "Cancel");
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    form.SetCaption("Preparing report - Rules");
    form.SetFirstCaption("Processing page:  1");
    form.SetSecondCaption("Rows: 40");
    EXPECT_EQ(form.windowTitle(), "Preparing report - Rules");
    EXPECT_EQ(form.Label1->text(), "Processing page:  1");
    EXPECT_EQ(form.Label2->text(), "Rows: 40");
}

TEST_F(ProgressFormTest, TheWorkRunsOnceTheModalLoopRunsAndClosesTheWindow) {
    form.SetFirstCaption("Processing page:  1");
    // Stale texts on purpose: the work must find the second line empty and the button back at
    // "Cancel", so RunModal has to reset both before it calls OnShown.
    form.SetSecondCaption("left from the last work");
    form.Button1->setText("Stop");
    int calls = 0;
    bool modal = false;
    QString secondLine;
    QString cancelCaption;
    TqvReport* reportDuring = nullptr;
    // These values hold only while the modal loop runs, so they are captured inside the work and
    // compared after RunModal returns.
    form.OnShown = [&] {
        ++calls;
        modal = form.Modal() && form.isVisible() && QApplication::activeModalWidget() == &form;
        secondLine = form.Label2->text();
        cancelCaption = form.Button1->text();
        reportDuring = form.Report;
        form.SetFirstCaption("Processing page:  2");
        form.SetModalResult(mrOk);
    };
    EXPECT_EQ(RunModal(&report), mrOk);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(secondLine, "");
    EXPECT_EQ(cancelCaption, "Cancel");
    EXPECT_EQ(reportDuring, &report);
    EXPECT_EQ(form.Report, nullptr);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(report.Terminated);
    // The first line is the caller's: what the work wrote last is still there after the window
    // closes.
    EXPECT_EQ(form.Label1->text(), "Processing page:  2");

    // The engine's one window serves the next work too.
    form.OnShown = [&] {
        ++calls;
        form.SetModalResult(mrOk);
    };
    EXPECT_EQ(RunModal(nullptr), mrOk);
    EXPECT_EQ(calls, 2);
}

TEST_F(ProgressFormTest, TheWindowIsPaintedBeforeTheWorkStarts) {
    // Only a hang starts the work unseen, however slow the machine.
    form.UnpaintedWait = kHangLimit;
    form.SetCaption("Preparing report - Rules");
    // The engine's one window, shown again for the next work, waits for its paint again.
    for (const char* line : {"Processing page:  1", "Performing 1st pass:  1"}) {
        SCOPED_TRACE(line);
        // A new recorder for each round, so that paints of the first round cannot satisfy the
        // second.
        ProgressPaints paints(form);
        form.SetFirstCaption(line);
        Strings beforeWork;
        int calls = 0;
        form.OnShown = [&] {
            ++calls;
            // Copied on entry to the work, so later paints cannot slip into the list.
            beforeWork = paints.Events;
            form.SetModalResult(mrOk);
        };
        EXPECT_EQ(RunModal(&report), mrOk);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(beforeWork, (Strings{"window: Preparing report - Rules",
                                       std::string("Label1: ") + line, "Button1: Cancel"}));
    }
}

TEST_F(ProgressFormTest, AWindowNeverShownStillGetsItsWork) {
    NeverExposed unmapped;
    // Asking for the id forces the native window into being; before that windowHandle() is null
    // and there is nothing to install the filter on.
    form.winId();
    form.windowHandle()->installEventFilter(&unmapped);
    ProgressPaints paints(form);
    // The marker tells work that never ran from work that ran with no paint before it, which
    // leaves an empty list.
    Strings beforeWork{"not started"};
    int calls = 0;
    form.OnShown = [&] {
        ++calls;
        beforeWork = paints.Events;
        form.SetModalResult(mrOk);
    };
    EXPECT_EQ(RunModal(&report), mrOk);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(beforeWork, Strings{}) << "the window was painted: the wait was not tried";
}

TEST_F(ProgressFormTest, CancelRaisesTheReportsStopFlagWhichTheWorkSees) {
    struct Case {
        const char* name;
        std::function<void(TqvProgressForm&)> cancel;
    } cases[] = {
        {"Cancel", [](TqvProgressForm& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }},
        {"Escape",
         [](TqvProgressForm& f) {
             EXPECT_TRUE(WaitForWindowActive(&f));
             QTest::keyClick(&f, Qt::Key_Escape);
         }},
        {"closing the window", [](TqvProgressForm& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag stays raised after the previous case. Without this reset the loop would stop at
        // step 0 and answer mrCancel with nothing cancelled.
        report.Terminated = false;
        int steps = 0;
        // As a build: a step, the pending events, and a look at the flag.
        form.OnShown = [&] {
            // Queued from within the work, so the cancel arrives through ProcessMessages while the
            // loop is already stepping.
            QTimer::singleShot(0, &form, [&] { c.cancel(form); });
            // The limit ends the loop if the flag is never raised: steps reaches 1000, the result
            // is mrOk, and the checks below fail instead of hanging.
            for (; steps < 1000 && !report.Terminated; ++steps) {
                Application->ProcessMessages();
            }
            form.SetModalResult(report.Terminated ? mrCancel : mrOk);
        };
        EXPECT_EQ(RunModal(&report), mrCancel);
        EXPECT_TRUE(report.Terminated);
        EXPECT_LT(steps, 1000);
        EXPECT_FALSE(form.isVisible());
    }
}

TEST_F(ProgressFormTest, AnErrorOfTheWorkClosesTheWindowAndReachesTheCaller) {
    form.OnShown = [] { throw Exception("Missing Dataset"); };
    try {
        RunModal(&report);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Missing Dataset");
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Report, nullptr);
    EXPECT_FALSE(report.Terminated);

    // The same form must take new work after an error, so nothing of the failed run may linger.
    form.OnShown = [&] { form.SetModalResult(mrOk); };
    EXPECT_EQ(RunModal(&report), mrOk);
}

TEST_F(ProgressFormTest, AShowingWindowRunsNoWork) {
    int calls = 0;
    form.OnShown = [&] { ++calls; };
    form.Show();
    EXPECT_THROW(form.RunModal(&report), EInvalidOperation);
    // Gives any call posted by Show or by the refused RunModal its chance to run; without it the
    // zero count would prove nothing.
    RunPendingEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(form.Report, nullptr);
}
