/*
 * Shows local HTML pages in a text browser and steers it with four actions. Each action is tied to
 * a button and, apart from Forward, to a key, so both routes reach the same handler. The home page
 * is held as a file-system name and converted to Qt text at each use. Activating the window loads
 * it only if the file exists, while Home navigates without that check and may end at the
 * substitute page.
 */
#include "app/Help.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/FileNames.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"

TFormHelp* FormHelp = nullptr;

// fromUserInput accepts an absolute path as well as a URL, so "/opt/x.html" becomes a file URL
// that the browser can load.
void TWebBrowser::Navigate(const QString& url) {
    QUrl target = QUrl::fromUserInput(url);
    setSource(target);
}

// Only a missing page is replaced; a missing image or style sheet stays invalid. The name is
// HTML-escaped because it is placed inside markup.
QVariant TWebBrowser::loadResource(int type, const QUrl& name) {
    QVariant resource = QTextBrowser::loadResource(type, name);
    if (resource.isValid() || type != QTextDocument::HtmlResource) {
        return resource;
    }
    return Text("<html><body><h3>Страница не найдена</h3><p>") +
           name.toDisplayString().toHtmlEscaped() + Text("</p></body></html>");
}

TFormHelp::TFormHelp(TComponent* owner)
    : TForm(owner), HomePage(ProgramDir() + "Help/mainHelp.html") {
    SetName("FormHelp");
    SetCaption(FromQString(Text("Помощь")));
    resize(760, 560);

    Label1 = Named(new QLabel(Text("Помощь"), this), "Label1");
    QFont headingFont(QStringLiteral("Liberation Sans"), 16);
    Label1->setFont(headingFont);

    Panel1 = Named(new QWidget(this), "Panel1");
    WebBrowserMain = Named(new TWebBrowser(Panel1), "WebBrowserMain");
    WebBrowserMain->setOpenExternalLinks(true);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(WebBrowserMain);

    auto makeAction = [this](const char* name, const char* caption, const QKeySequence& shortcut,
                             void (TFormHelp::*handler)()) {
        auto* action = Named(new QAction(Text(caption), this), name);
        action->setShortcut(shortcut);
        // Adding the action to the window makes its shortcut work there without a menu.
        addAction(action);
        Connect(action, &QAction::triggered, this, handler);
        return action;
    };
    Back = makeAction("Back", "Назад", QKeySequence(Qt::Key_Backspace), &TFormHelp::BackExecute);
    Forward = makeAction("Forward", "Вперед", QKeySequence(), &TFormHelp::ForwardExecute);
    Home = makeAction("Home", "В начало", QKeySequence(Qt::Key_H), &TFormHelp::HomeExecute);
    Exit = makeAction("Exit", "Выход", QKeySequence(Qt::Key_Escape), &TFormHelp::ExitExecute);

    auto makeButton = [this](const char* name, QAction* action) {
        auto* button = MakeButton(this, name, action, action->text());
        // A click on a button leaves the keyboard focus where it was, for instance in the browser.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    BitBtnBack = makeButton("BitBtnBack", Back);
    BitBtnNext = makeButton("BitBtnNext", Forward);
    BitBtnHome = makeButton("BitBtnHome", Home);
    BitBtnExit = makeButton("BitBtnExit", Exit);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnBack);
    buttons->addWidget(BitBtnNext);
    buttons->addWidget(BitBtnHome);
    buttons->addStretch();
    buttons->addWidget(BitBtnExit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Panel1, 1);
    layout->addLayout(buttons);
}

void TFormHelp::BackExecute() {
    WebBrowserMain->GoBack();
}

void TFormHelp::ForwardExecute() {
    WebBrowserMain->GoForward();
}

void TFormHelp::HomeExecute() {
    WebBrowserMain->Navigate(QString::fromLocal8Bit(HomePage));
}

void TFormHelp::ExitExecute() {
    Close();
}

// Coming back to the window replaces the page being read with the home page. If the file is
// missing, the browser keeps what it shows.
void TFormHelp::FormActivate() {
    QString home = QString::fromLocal8Bit(HomePage);
    if (QFileInfo(home).isFile()) {
        WebBrowserMain->Navigate(home);
    }
}
