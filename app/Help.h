// The help window: the program's HTML help in a browser with back, forward, home
// and exit.
#pragma once

#include <QTextBrowser>
#include <string>

#include "platform/gui/Forms.h"

class QAction;
class QLabel;
class QPushButton;

// The browser control: a text browser that shows its own error page for a page
// that cannot be found, so that the user sees why nothing came.
class TWebBrowser : public QTextBrowser {
public:
    explicit TWebBrowser(QWidget* parent) : QTextBrowser(parent) {}

    // Shows the page of `url` (a file name or a URL) and adds it to the history.
    void Navigate(const QString& url);
    void GoBack() { backward(); }
    void GoForward() { forward(); }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

class TFormHelp : public TForm {
public:
    explicit TFormHelp(TComponent* owner);

    // The home page: the program's folder + "Help/mainHelp.html" (a file-system
    // name); tests point it elsewhere.
    std::string HomePage;

    QLabel* Label1;
    QWidget* Panel1;
    TWebBrowser* WebBrowserMain;
    QPushButton* BitBtnBack;
    QPushButton* BitBtnNext;
    QPushButton* BitBtnHome;
    QPushButton* BitBtnExit;
    // ActionList1
    QAction* Back;
    QAction* Forward;
    QAction* Home;
    QAction* Exit;

    void BackExecute();
    void ForwardExecute();
    void HomeExecute();
    void ExitExecute();

protected:
    // Each time the window becomes active it shows the home page, if that exists.
    void FormActivate() override;
};

extern TFormHelp* FormHelp;
