// The progress window under which a report is built, printed or exported: two lines of
// text and a Cancel button that asks the report to stop.
#pragma once

#include <exception>

#include "platform/gui/Forms.h"
#include "report/QV_Globals.h"

class QLabel;
class QPushButton;

// The engine keeps one (Globals().ProgressDialog, made by the factory that
// InstallReportDialogs installs) and reuses it. See TqvProgressDialog for how the work
// runs inside it. Cancel, Escape and closing the window all cancel: the report's
// Terminated is set and the window ends with mrCancel.
class TqvProgressForm : public TForm, public TqvProgressDialog {
public:
    explicit TqvProgressForm(TComponent* owner);

    void SetCaption(const std::string& caption) override { TForm::SetCaption(caption); }
    void SetFirstCaption(const std::string& text) override;
    void SetSecondCaption(const std::string& text) override;
    // Sets Cancel's caption, clears the second line, posts itself the call of OnShown and
    // shows the window modally.
    int RunModal(TqvReport* report) override;
    void SetModalResult(int modalResult) override { TForm::SetModalResult(modalResult); }
    bool Visible() const override { return isVisible(); }
    void SetVisible(bool visible) override { setVisible(visible); }

    // The report whose Terminated Cancel sets, while RunModal runs.
    TqvReport* Report = nullptr;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

    void Button1Click();

protected:
    void FormClose(TCloseAction& action) override;

private:
    // The posted call: the work, once the modal loop runs.
    void DoShown();

    std::exception_ptr m_workError;
};
