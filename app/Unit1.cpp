#include "app/Unit1.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit2.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"

TForm1* Form1 = nullptr;

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    SetName("Form1");
    SetCaption(Utf8ToAnsi("Анализ syslog статистики для Ostrel Brevak"));
    SetKeyPreview(true);
    resize(1000, 680);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto addPage = [this](const char* name, const char* caption) {
        auto* page = new QWidget(PageControl1);
        page->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(page, Text(caption));
        return page;
    };
    TabSheet1 = addPage("TabSheet1", "Фильтрация (F5)");
    TabSheet2 = addPage("TabSheet2", "Отчеты (F7)");
    DNSRESolve = addPage("DNSRESolve", "DNS Resolve (F6)");
    // The page can be selected; its controls take no input.
    DNSRESolve->setEnabled(false);

    auto makeAction = [this](const char* name, const char* caption, const QKeySequence& shortcut) {
        auto* action = new QAction(Text(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        addAction(action);
        return action;
    };
    Help = makeAction("Help", "Помощь по настройке", QKeySequence(Qt::Key_F1));
    NativeImport = makeAction("NativeImport", "Импорт лога", QKeySequence(Qt::Key_F2));
    Analyze = makeAction("Analyze", "Analyze", QKeySequence(Qt::Key_F4));
    Filtering = makeAction("Filtering", "Filtering", QKeySequence(Qt::Key_F5));
    Reslove = makeAction("Reslove", "Reslove DNS", QKeySequence(Qt::Key_F6));
    Report = makeAction("Report", "Report", QKeySequence(Qt::Key_F7));
    EraseBase = makeAction("EraseBase", "Очистка базы (F8)", QKeySequence(Qt::Key_F8));
    Import = makeAction("Import", "Иимпорт лога", QKeySequence());
    for (QAction* pending : {Analyze, Filtering, Reslove, Report, EraseBase, Import}) {
        pending->setEnabled(false);
    }
    connect(Help, &QAction::triggered, this, &TForm1::HelpExecute);
    connect(NativeImport, &QAction::triggered, this, &TForm1::NativeImportExecute);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName("MainMenu1");
    OperationsMenu = MainMenu1->addMenu(Text("Операции"));
    HelpMenu = MainMenu1->addMenu(Text("Помощь"));
    // A menu item of an action under a caption of its own: it shows the action's key
    // and follows its state, while the key stays with the action.
    auto addItem = [](QMenu* menu, QAction* action, const char* caption) {
        QString text = caption != nullptr ? Text(caption) : action->text();
        if (!action->shortcut().isEmpty()) {
            text += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
        }
        QAction* item = menu->addAction(text);
        item->setEnabled(action->isEnabled());
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    };
    addItem(OperationsMenu, NativeImport, nullptr);
    addItem(OperationsMenu, Analyze, "Анализ");
    addItem(OperationsMenu, Filtering, "Фильтровать");
    addItem(OperationsMenu, Reslove, "IP в DNS");
    addItem(OperationsMenu, Report, "Отчет");
    addItem(OperationsMenu, EraseBase, "Очистка базы");
    Setup = OperationsMenu->addAction(Text("Настройка программы"));
    Setup->setObjectName("Setup");
    connect(Setup, &QAction::triggered, this, &TForm1::SetupClick);
    addItem(HelpMenu, Help, nullptr);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(PageControl1);

    FormCreate();
}

void TForm1::FormCreate() {
    PageControl1->setCurrentWidget(TabSheet1);
}

void TForm1::HelpExecute() {
    if (FormHelp != nullptr) {
        FormHelp->ShowModal();
    }
}

void TForm1::NativeImportExecute() {
    if (FormImport != nullptr) {
        FormImport->ShowModal();
    }
}

void TForm1::SetupClick() {
    if (FormSetup != nullptr) {
        FormSetup->ShowModal();
    }
}

void TForm1::FormClose(TCloseAction& /*action*/) {
    if (Application != nullptr) {
        Application->Terminate();
    }
}
