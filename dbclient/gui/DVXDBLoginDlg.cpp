// The database login dialog and its installation as the library's login function.
#include "dbclient/gui/DVXDBLoginDlg.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "dbclient/DVXDatabase.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/QtText.h"

namespace {

// Builds a modal login window in code and passes what the user types back through reference
// parameters. The constructor creates the widgets, lays them out and wires the buttons to accept
// and reject; FormCreate then replaces the captions, so it must run after every label and button
// exists. DVXDBLoginDialog fills the fields, runs the dialog and copies the fields out on
// acceptance alone. InstallDVXDBLoginDlg puts that function in the library's DVXLoginFunction
// pointer, through which the library reaches it. Widgets belong to their Qt parents, so nothing
// here deletes them.
QFrame* FramedBox(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

QLabel* NamedLabel(const char* name, const char* caption, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QLineEdit* NamedEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TfrmDVXDBLoginDlg::TfrmDVXDBLoginDlg() {
    setObjectName(QStringLiteral("frmDVXDBLoginDlg"));
    setWindowTitle(QStringLiteral("Database login"));

    QFrame* databaseBox = FramedBox(this);
    m_label1 = NamedLabel("Label1", "Database :", databaseBox);
    m_lbDBName = NamedLabel("lbDBName", "", databaseBox);
    m_lbDBName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* databaseLayout = new QHBoxLayout(databaseBox);
    databaseLayout->addWidget(m_label1);
    // The stretch factor gives all spare width to the database name, so its caption stays narrow.
    databaseLayout->addWidget(m_lbDBName, 1);

    QFrame* loginBox = FramedBox(this);
    m_label2 = NamedLabel("Label2", "User Name :", loginBox);
    m_edUserName = NamedEdit("EdUserName", loginBox);
    m_label3 = NamedLabel("Label3", "Password :", loginBox);
    m_edPassword = NamedEdit("EdPassword", loginBox);
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_label4 = NamedLabel("Label4", "Role :", loginBox);
    m_edRole = NamedEdit("EdRole", loginBox);
    // A buddy makes the "&" in a label's caption work as a shortcut: with the caption "&User
    // name", Alt+U moves the focus to the user name field.
    m_label2->setBuddy(m_edUserName);
    m_label3->setBuddy(m_edPassword);
    m_label4->setBuddy(m_edRole);
    auto* loginLayout = new QGridLayout(loginBox);
    loginLayout->addWidget(m_label2, 0, 0);
    loginLayout->addWidget(m_edUserName, 0, 1);
    loginLayout->addWidget(m_label3, 1, 0);
    loginLayout->addWidget(m_edPassword, 1, 1);
    loginLayout->addWidget(m_label4, 2, 0);
    loginLayout->addWidget(m_edRole, 2, 1);

    m_button1 = new QPushButton(QStringLiteral("&OK"), this);
    m_button1->setObjectName(QStringLiteral("Button1"));
    // As the default button, OK is also triggered by Enter in one of the fields.
    m_button1->setDefault(true);
    m_button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    m_button2->setObjectName(QStringLiteral("Button2"));
    connect(m_button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_button2, &QPushButton::clicked, this, &QDialog::reject);
    // Created without a parent; addLayout below hands it to the window's main layout, which then
    // owns it.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_button1);
    buttons->addWidget(m_button2);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(databaseBox);
    layout->addWidget(loginBox);
    layout->addLayout(buttons);

    // The final captions must be in place before adjustSize, and the size must be settled before
    // the centring below, which uses it.
    FormCreate();
    setMinimumWidth(320);
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        // The window's centre in its own coordinates is subtracted from the screen's centre to get
        // the top left corner. For an area of 1920 by 1040 at the origin and a window of 320 by
        // 200, (959, 519) minus (159, 99) gives (800, 420).
        move(area.center() - rect().center());
    }
    m_edPassword->setFocus();
}

void TfrmDVXDBLoginDlg::FormCreate() {
    setWindowTitle(QStringLiteral("Database login"));
    m_label1->setText(QStringLiteral("Database"));
    m_label2->setText(QStringLiteral("&User name"));
    m_label3->setText(QStringLiteral("&Password"));
    m_label4->setText(QStringLiteral("Rol&e"));
    m_button1->setText(QStringLiteral("&OK"));
    m_button2->setText(QStringLiteral("&Cancel"));
}

bool DVXDBLoginDialog(const std::string& databaseName, std::string& userName, std::string& password,
                      std::string& roleName) {
    // Qt cannot create a widget without an application object and would abort the program, so this
    // is tested before the dialog is constructed.
    if (QApplication::instance() == nullptr) {
        throw Exception("No application object to show the database login dialog");
    }
    TfrmDVXDBLoginDlg dialog;
    dialog.m_lbDBName->setText(ToQString(databaseName));
    dialog.m_edUserName->setText(ToQString(userName));
    dialog.m_edRole->setText(ToQString(roleName));
    // Returning before the assignments keeps the caller's three strings unchanged on Cancel.
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    userName = FromQString(dialog.m_edUserName->text());
    password = FromQString(dialog.m_edPassword->text());
    roleName = FromQString(dialog.m_edRole->text());
    return true;
}

void InstallDVXDBLoginDlg() {
    DVXLoginFunction = DVXDBLoginDialog;
}
