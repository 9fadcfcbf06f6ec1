// The progress window under which a report is built, printed or exported: two lines of
// text and a Cancel button that asks the report to stop.
#pragma once

#include <QTimer>
#include <chrono>
#include <exception>

#include "platform/gui/Forms.h"
#include "report/QV_Globals.h"

class QLabel;
class QPushButton;
class QPaintEvent;

// The engine keeps one (Globals().ProgressDialog, made by the factory that
// InstallReportDialogs installs) and reuses it. See TqvProgressDialog for how the work
// runs inside it. The work starts once the window has been painted: it keeps the main thread
// from the first step on, and a window not painted by then would stay blank. Cancel, Escape
// and closing the window all cancel: the report's Terminated is set and the window ends with
// mrCancel.
class TqvProgressForm : public TForm, public TqvProgressDialog {
public:
    explicit TqvProgressForm(TComponent* owner);

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    void SetFirstCaption(const std::string& text) override;
    void SetSecondCaption(const std::string& text) override;
    // Sets Cancel's caption, clears the second line, posts itself the call of OnShown and
    // shows the window modally. OnShown runs once the window has been painted.
    int RunModal(TqvReport* report) override;
    void SetModalResult(int modalResult) override { TForm::SetModalResult(modalResult); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }

    // The report whose Terminated Cancel sets, while RunModal runs.
    TqvReport* Report = nullptr;
    // How long the work waits for the window's first paint. A window that is shown paints
    // within a moment; one that the window manager never maps (its application minimised)
    // must not hold the work for ever, so then the work starts unseen.
    static constexpr std::chrono::milliseconds kUnpaintedWait{2000};
    std::chrono::milliseconds UnpaintedWait = kUnpaintedWait;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

    void Button1Click();

protected:
    void FormClose(TCloseAction& action) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The posted call, once the modal loop runs: the work, or the wait for the first paint.
    void DoShown();
    // The work, at most once a RunModal, and only inside its modal loop.
    void StartWork();

    std::exception_ptr m_workError;
    bool m_workWaiting = false;
    bool m_painted = false;
    QTimer m_unpainted;
};
