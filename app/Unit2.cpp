/*
 * Builds the settings window in code and carries the settings between its fields and the INI file.
 * The constructor makes the widgets, lays them out, connects the buttons and then calls
 * FormCreate, which fills the fields from ReadSetupSettings. From then on the fields hold the
 * edited state: OpenBaseClick changes just the path field, and nothing reaches the file until
 * SaveOptionsClick collects the values for WriteSetupSettings. Cancelling closes the window
 * without writing.
 */
#include "app/Unit2.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/Help.h"
#include "app/Unit2Settings.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"

// The constructor does not set this pointer, so it stays null until it is assigned from outside.
TFormSetup* FormSetup = nullptr;

namespace {

// How a database on a server is written.
const char* const kServerPathExample = "SERVER:c:/Traffic/Traffic.fdb";

} // namespace

// The order matters at the end: FormCreate writes into the fields, so they must exist by then. The
// widgets have this window as their parent, and Qt deletes them with it.
TFormSetup::TFormSetup(TComponent* owner) : TForm(owner) {
    SetName("FormSetup");
    SetCaption(Utf8ToAnsi("Настройка программы"));
    setGeometry(100, 160, 560, 330);

    Label2 = Named(new QLabel(Text("Настройка программы"), this), "Label2");
    QFont headingFont(QStringLiteral("Liberation Sans"), 14);
    Label2->setFont(headingFont);

    RichEdit1 = Named(new QTextEdit(this), "RichEdit1");
    RichEdit1->setPlainText(
        Text("Путь к удаленной базе должен быть записан в формате \"имя компа:диск:/путь_к "
             "файлу\". ") +
        Text(kServerPathExample));
    RichEdit1->setReadOnly(true);
    // Read-only text could still take the focus and be selected; disabled, it serves as a plain
    // note.
    RichEdit1->setEnabled(false);
    RichEdit1->setMaximumHeight(70);

    QFont bold = font();
    bold.setBold(true);
    Label1 = Named(new QLabel(Text("Путь к базе"), this), "Label1");
    Label1->setFont(bold);
    BasePath = Named(new QLineEdit(this), "BasePath");
    BasePath->setToolTip(Text("Пример:  ") + Text(kServerPathExample));
    OpenBase = MakeButton(this, "OpenBase", "...");

    Label3 = Named(new QLabel(Text("Путь скрипту импорта"), this), "Label3");
    Label3->setFont(bold);
    ScriptPath = Named(new QLineEdit(this), "ScriptPath");
    OpenScript = MakeButton(this, "OpenScript", "...");
    // Hidden, but still filled and saved: SaveOptionsClick takes the script path from this field,
    // so removing it would need another way to keep the stored value. Qt's layouts give hidden
    // widgets no room, so the grid rows below collapse.
    Label3->hide();
    ScriptPath->hide();
    OpenScript->hide();

    SaveOptions = MakeButton(this, "SaveOptions", "Сохранить");
    Cancel = MakeButton(this, "Cancel", "Отмена");
    ButtonHelp = MakeButton(this, "ButtonHelp", "Помощь");

    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->SetName("OpenDialog1");
    OpenDialog1->Filter = "*.fdb|*.fdb";

    auto* paths = new QGridLayout;
    // The label spans both columns, while the field and its "..." button below share them.
    paths->addWidget(Label1, 0, 0, 1, 2);
    paths->addWidget(BasePath, 1, 0);
    paths->addWidget(OpenBase, 1, 1);
    paths->addWidget(Label3, 2, 0, 1, 2);
    paths->addWidget(ScriptPath, 3, 0);
    paths->addWidget(OpenScript, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonHelp);
    // The stretch takes the free width, which keeps the help button on the left and the other two
    // on the right.
    buttons->addStretch();
    buttons->addWidget(SaveOptions);
    buttons->addWidget(Cancel);
    // Creating the layout with the window as its parent installs it there; the two inner layouts
    // get their owner through addLayout.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(RichEdit1);
    layout->addLayout(paths);
    // Takes the spare height, so the fields stay at the top and the buttons at the bottom when the
    // window grows.
    layout->addStretch();
    layout->addLayout(buttons);

    Connect(SaveOptions, &QPushButton::clicked, this, &TFormSetup::SaveOptionsClick);
    Connect(Cancel, &QPushButton::clicked, this, &TFormSetup::CancelClick);
    Connect(ButtonHelp, &QPushButton::clicked, this, &TFormSetup::ButtonHelpClick);
    Connect(OpenBase, &QPushButton::clicked, this, &TFormSetup::OpenBaseClick);

    FormCreate();
}

// Only the left edge and the maximised state are restored; the top and the size stay as the
// constructor set them. Absent keys arrive as defaults, so the fields need no checks here.
void TFormSetup::FormCreate() {
    TSetupSettings settings = ReadSetupSettings();
    BasePath->setText(ToQString(settings.BasePath));
    ScriptPath->setText(ToQString(settings.ScriptPath));
    SetLeft(settings.Left);
    SetWindowState(settings.InitMax ? wsMaximized : wsNormal);
}

// Fills every field of the structure before writing, since WriteSetupSettings stores them all. If
// the writing raises an exception, neither the message nor Close is reached, and the window stays
// open with what the user typed.
void TFormSetup::SaveOptionsClick() {
    TSetupSettings settings;
    settings.BasePath = FromQString(BasePath->text());
    settings.ScriptPath = FromQString(ScriptPath->text());
    settings.Left = Left();
    settings.InitMax = WindowState() == wsMaximized;
    WriteSetupSettings(settings, Caption());
    ShowMessage(Utf8ToAnsi("Для применения настроек следует перезапустить программу"));
    Close();
}

// The INI file keeps its earlier values, since only SaveOptionsClick writes them.
void TFormSetup::CancelClick() {
    Close();
}

// The help window may not have been created yet; the button then does nothing.
void TFormSetup::ButtonHelpClick() {
    if (FormHelp != nullptr) {
        FormHelp->Show();
    }
}

// A cancelled file dialog leaves the field as it was, and a local path is taken unchanged. For a
// network path the user names the server's drive: "//srv/base/t.fdb" with the offered "c:" becomes
// "srv:c:/base/t.fdb".
void TFormSetup::OpenBaseClick() {
    OpenDialog1->Filter = "*.fdb|*.fdb";
    if (!OpenDialog1->Execute()) {
        return;
    }
    std::string path = OpenDialog1->FileName;
    if (IsNetworkPath(path)) {
        std::string drive =
            InputBox(Utf8ToAnsi("Расположение базы на сервере"),
                     Utf8ToAnsi("На каком логическом диске сервера лежит база?"), "c:");
        path = ServerPathOfNetworkPath(path, drive);
    }
    BasePath->setText(ToQString(path));
}
