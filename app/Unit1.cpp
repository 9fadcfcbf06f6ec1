// The main window's construction: frame, pages, controls and components.
#include "app/Unit1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit2.h"
#include "datasets/DVXDataSet_Fields.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "report/QV_Globals.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/QV_E_TXT.h"
#include "report_ui/QV_View.h"
#include "report_ui/qvOLEExl.h"
#include "report_ui/qvRtfExp.h"
#include "report_ui/qvexpimg.h"

// Null until CreateProgramWindows stores the finished window here. The constructor does not set
// it, so code that runs during construction has to use `this`.
TForm1* Form1 = nullptr;

namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
    TStringList list;
    for (const char* line : lines) {
        list.Add(line);
    }
    return list;
}

// A persistent field of `dataSet`, owned by the window.
template <class F>
F* AddField(TComponent* owner, TpDVXDataSet* dataSet, const char* name, int size = 0) {
    auto* field = new F(owner);
    // The data set's name is part of the field's, so one column can have a field in several data
    // sets: RULE becomes fdsSearchRULE and CBDatasetRULE. The data set must therefore have its
    // name before fields are added.
    field->SetName(dataSet->Name() + name);
    field->SetFieldName(name);
    // A size of 0 leaves the field class's own size; the integer, date and BCD fields are made
    // this way.
    if (size > 0) {
        field->SetSize(size);
    }
    field->SetDataSet(dataSet);
    return field;
}

// The data sets of the search, the filter lists and the reports are all made here, so a change to
// these options reaches each of them.
TpDVXDataSet* NewDataSet(TComponent* owner, const char* name) {
    auto* dataSet = new TpDVXDataSet(owner);
    dataSet->SetName(name);
    dataSet->SetOptions(
        {poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields});
    return dataSet;
}

// A report's data set: in `transaction`, linked to the filter page's data source (none of
// its parameters is a column there, so the link gives no values), 64-bit sums as BCD.
TpDVXDataSet* NewReportDataSet(TComponent* owner, const char* name, TpDVXTransaction* transaction,
                               TDataSource* master) {
    TpDVXDataSet* dataSet = NewDataSet(owner, name);
    dataSet->SetTransaction(transaction);
    // Adds to the options the data set already has; assigning the one option alone would drop the
    // others.
    dataSet->SetPrepareOptions(dataSet->PrepareOptions() + TpPrepareOptions{psSQLINT64ToBCD});
    dataSet->SetDataSource(master);
    return dataSet;
}

// A report component with its template read from the program's resources as the form
// property ReportForm, showing its pages in `preview`.
TqvReport* NewReport(TComponent* owner, const char* name, TqvPreview* preview) {
    auto* report = new TqvReport(owner);
    report->SetName(name);
    report->SetPreview(preview);
    report->PreviewButtons = {pbZoom, pbLoad, pbSave, pbPrint, pbFind, pbHelp, pbExit};
    report->InitialZoom = pzDefault;
    report->StoreInDFM = true;
    report->RebuildPrinter = false;
    // The component's name is also the resource's name: qvReportPROTO reads
    // ":/reports/qvReportPROTO". Renaming a report means renaming its resource too. A missing
    // resource raises an exception, which leaves the window's constructor, so the window is not
    // created without its templates.
    QFile resource(QStringLiteral(":/reports/") + QString::fromLatin1(name));
    if (!resource.open(QIODevice::ReadOnly)) {
        throw Exception(std::string("The program lacks the template of ") + name);
    }
    const QByteArray bytes = resource.readAll();
    TMemoryStream form;
    form.WriteBuffer(bytes.constData(), bytes.size());
    // Writing leaves the position at the end of the stream, so it goes back to the start before
    // the report reads.
    form.SetPosition(0);
    report->BeginLoading();
    report->ReadReportForm(form);
    report->EndLoading();
    return report;
}

TqvDBDataSet* NewRecordSource(TComponent* owner, const char* name, TDataSet* dataSet) {
    auto* source = new TqvDBDataSet(owner);
    source->SetName(name);
    source->SetDataSet(dataSet);
    return source;
}

// `params` are the transaction's parameters, one to a line, and `timeoutAction` says what becomes
// of a transaction that is still open when its time runs out.
TpDVXTransaction* NewTransaction(TComponent* owner, const char* name,
                                 std::initializer_list<const char*> params,
                                 TTransactionAction timeoutAction) {
    auto* transaction = new TpDVXTransaction(owner);
    transaction->SetName(name);
    transaction->SetTPBMode(tpbDefault);
    transaction->SetTRParams(Lines(params));
    transaction->SetTimeoutAction(timeoutAction);
    return transaction;
}

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
    // Comes before the preview, the reports and the exports are made. The destructor makes the
    // matching EndReportEngine call after it has destroyed them.
    StartReportEngine();
    SetName("Form1");
    // The form's caption takes ANSI text, so the UTF-8 literal is converted; the Qt controls below
    // get a QString from Text() instead.
    SetCaption(Utf8ToAnsi("Анализ syslog статистики для Ostrel Brevak"));
    SetKeyPreview(true);
    resize(1000, 680);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    auto addPage = [this](const char* name, const char* caption) {
        auto* page = Named(new QWidget(PageControl1), name);
        PageControl1->addTab(page, Text(caption));
        return page;
    };
    TabSheet1 = addPage("TabSheet1", "Фильтрация (F5)");
    TabSheet2 = addPage("TabSheet2", "Отчеты (F7)");
    DNSRESolve = addPage("DNSRESolve", "DNS Resolve (F6)");
    // The page can be selected; its controls take no input.
    DNSRESolve->setEnabled(false);

    auto makeAction = [this](const char* name, const char* caption, const QKeySequence& shortcut) {
        auto* action = Named(new QAction(Text(caption), this), name);
        action->setShortcut(shortcut);
        // Qt delivers a shortcut only through a widget the action has been added to. Adding it to
        // the window makes the key work whichever page is shown.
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
    // Disabled before the menu is built, because addItem copies the state the action has at that
    // moment. While it is disabled, F6 does nothing.
    Reslove->setEnabled(false);
    Connect(Help, &QAction::triggered, this, &TForm1::HelpExecute);
    Connect(NativeImport, &QAction::triggered, this, &TForm1::NativeImportExecute);
    Connect(Analyze, &QAction::triggered, this, &TForm1::bAnalyzeClick);
    // BImportClick does the filtering, whatever its name suggests: the button BImport is made from
    // this same Filtering action. The log import is under NativeImport.
    Connect(Filtering, &QAction::triggered, this, &TForm1::BImportClick);
    Connect(Reslove, &QAction::triggered, this, &TForm1::ResloveExecute);
    Connect(Report, &QAction::triggered, this, &TForm1::Button1Click);
    Connect(EraseBase, &QAction::triggered, this, &TForm1::EraseBaseExecute);
    Connect(Import, &QAction::triggered, this, &TForm1::ImportExecute);

    MainMenu1 = Named(new QMenuBar(this), "MainMenu1");
    OperationsMenu = MainMenu1->addMenu(Text("Операции"));
    HelpMenu = MainMenu1->addMenu(Text("Помощь"));
    // A menu item of an action under a caption of its own: it shows the action's key
    // and follows its state, while the key stays with the action.
    auto addItem = [](QMenu* menu, QAction* action, const char* caption) {
        QString text = caption != nullptr ? Text(caption) : action->text();
        if (!action->shortcut().isEmpty()) {
            // Qt shows what follows a tab in the menu's shortcut column without registering a key.
            // Giving the item the shortcut as well would make the key ambiguous, and Qt would then
            // trigger neither action.
            text += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
        }
        QAction* item = menu->addAction(text);
        // enabledChanged reports only later changes, so the present state is copied by hand first.
        // Without this the item for Reslove would start enabled.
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
    Setup = Named(OperationsMenu->addAction(Text("Настройка программы")), "Setup");
    Connect(Setup, &QAction::triggered, this, &TForm1::SetupClick);
    addItem(HelpMenu, Help, nullptr);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(PageControl1);
    layout->addWidget(StatusBar1);

    // The order matters. The filter page's grid needs DataSource, and the report data sets need
    // wTran and DataSource, all from BuildComponents. The reports show their pages in qvPreview1,
    // so the reports page has to be built before BuildReports.
    BuildComponents();
    BuildFilterPage();
    BuildReportsPage();
    BuildReports();
    BuildExports();
    BuildResolvePage();
    FormCreate();
}

TForm1::~TForm1() {
    // The reports go while the engine they use is still there.
    DestroyComponents();
    EndReportEngine();
}

// Makes the transactions, the data sets and the statements, but opens nothing: they have no
// database until SetDatabase gives them one.
void TForm1::BuildComponents() {
    // The reading transaction: "concurrency" gives its statements one stable snapshot, so rows
    // committed later are not seen until a new transaction starts. Committing on a timeout loses
    // nothing, as it cannot write.
    wTran = NewTransaction(this, "wTran", {"read", "concurrency", "nowait"}, TACommit);
    // The writing transaction sees what others have committed meanwhile. With "rec_version" it
    // reads the last committed version of a row that is being changed, and with "nowait" a lock
    // conflict is an error at once instead of a wait. Changes left unfinished at a timeout are
    // undone.
    wUpdate = NewTransaction(this, "wUpdate", {"write", "read_committed", "rec_version", "nowait"},
                             TARollback);

    fdsSearch = NewDataSet(this, "fdsSearch");
    // The search shares this transaction with pERASEBASE and AddDNStoTable, so it sees their
    // changes before they are committed, and ending the transaction concerns all three.
    fdsSearch->SetTransaction(wUpdate);
    fdsSearch->SetSelectSQL(Lines({"SELECT * FROM LOG"}));
    fdsSearch->BeforeOpen = [this](TDataSet* dataSet) { fdsSearchBeforeOpen(dataSet); };
    fdsSearch->AfterOpen = [this](TDataSet* dataSet) { fdsSearchAfterOpen(dataSet); };
    // The field names are the columns of LOG, and DBGrid1 finds its columns by the same names, so
    // a column renamed here has to be renamed there.
    AddField<TDVXIntegerField>(this, fdsSearch, "ID");
    AddField<TDVXDateTimeField>(this, fdsSearch, "DATE_TIME")
        ->SetDisplayFormat("dd.mm.yyyy hh:mm:ss");
    AddField<TDVXStringField>(this, fdsSearch, "RULE", 30);
    AddField<TDVXStringField>(this, fdsSearch, "CONNIPPROTO", 10);
    AddField<TDVXStringField>(this, fdsSearch, "CONNRECVIF", 10);
    AddField<TDVXStringField>(this, fdsSearch, "CONNSRCIP", 15);
    AddField<TDVXIntegerField>(this, fdsSearch, "CONNSRCPORT");
    AddField<TDVXStringField>(this, fdsSearch, "CONNDESTIF", 10);
    AddField<TDVXStringField>(this, fdsSearch, "CONNDESTIP", 15);
    AddField<TDVXIntegerField>(this, fdsSearch, "CONNDESTPORT");
    // The two byte counts start as BCD fields, which suit 64-bit columns. MatchByteCountFields
    // replaces them when the database turns out to store 32-bit ones.
    AddField<TDVXBCDField>(this, fdsSearch, "ORIGSENT");
    AddField<TDVXBCDField>(this, fdsSearch, "TERMSENT");
    AddField<TDVXStringField>(this, fdsSearch, "DNS", 100);
    DataSource = new TDataSource(this);
    DataSource->SetName("DataSource");
    DataSource->SetDataSet(fdsSearch);

    LinesNum = new TpDVXQuery(this);
    LinesNum->SetName("LinesNum");
    LinesNum->SetTransaction(wTran);
    LinesNum->BeforeExecute = [this](TObject*) { LinesNumBeforeExecute(); };

    CBDataset = NewDataSet(this, "CBDataset");
    CBDataset->SetTransaction(wTran);
    AddField<TDVXStringField>(this, CBDataset, "RULE", 30);
    AddField<TDVXStringField>(this, CBDataset, "CONNRECVIF", 10);
    AddField<TDVXStringField>(this, CBDataset, "CONNDESTIF", 10);

    pERASEBASE = new TpDVXQuery(this);
    pERASEBASE->SetName("pERASEBASE");
    pERASEBASE->SetTransaction(wUpdate);
    // There is no condition: one execution deletes every row of LOG.
    pERASEBASE->SetSQL(Lines({"Delete FROM LOG"}));

    AddDNStoTable = new TpDVXQuery(this);
    AddDNStoTable->SetName("AddDNStoTable");
    AddDNStoTable->SetTransaction(wUpdate);
    // One execution sets the name in every row with that destination address, not in a single
    // record.
    AddDNStoTable->SetSQL(Lines({"UPDATE LOG", "SET DNS = ?DNS", "WHERE CONNDESTIP = ?IP"}));

    dsGetDESTIP = NewDataSet(this, "dsGetDESTIP");
    dsGetDESTIP->SetTransaction(wTran);
    dsGetDESTIP->SetSelectSQL(Lines({"SELECT * FROM LOG"}));
    // The same two handlers serve fdsSearch, so they have to work on the data set they are given
    // and not assume which one is opening.
    dsGetDESTIP->BeforeOpen = [this](TDataSet* dataSet) { fdsSearchBeforeOpen(dataSet); };
    dsGetDESTIP->AfterOpen = [this](TDataSet* dataSet) { fdsSearchAfterOpen(dataSet); };
    DataSource1 = new TDataSource(this);
    DataSource1->SetName("DataSource1");
    DataSource1->SetDataSet(dsGetDESTIP);
}

void TForm1::BuildFilterPage() {
    GroupBox1 = Named(new QGroupBox(Text("Период"), TabSheet1), "GroupBox1");
    CheckBox1 = Named(new QCheckBox(Text("Весь период"), GroupBox1), "CheckBox1");
    StartDate = Named(new TDateTimePicker(QDate(2008, 1, 1), GroupBox1), "StartDate");
    EndDate = Named(new TDateTimePicker(QDate(2009, 1, 1), GroupBox1), "EndDate");
    auto* period = new QVBoxLayout(GroupBox1);
    period->addWidget(CheckBox1);
    period->addWidget(StartDate);
    period->addWidget(EndDate);
    Connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);

    const QString ipHint = Text("В IP Можно использовать маску %");
    auto makeLabel = [this](const char* name, const char* caption) {
        return Named(new QLabel(Text(caption), TabSheet1), name);
    };
    auto makeEdit = [this, &ipHint](const char* name, const char* text) {
        auto* edit = Named(new QLineEdit(Text(text), TabSheet1), name);
        edit->setToolTip(ipHint);
        return edit;
    };
    auto makeCombo = [this](const char* name, const char* text) {
        auto* combo = Named(new QComboBox(TabSheet1), name);
        combo->setEditable(true);
        // Text typed into the list and confirmed is not added as an item, so the items remain
        // those the program put there.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setEditText(Text(text));
        return combo;
    };
    Label1 = makeLabel("Label1", "Порт назнач");
    DESTPORT = makeEdit("DESTPORT", "");
    Label2 = makeLabel("Label2", "IP назначения");
    DESTIP = makeEdit("DESTIP", "");
    Label3 = makeLabel("Label3", "IP источника");
    // The % is the mask that Label8 describes: this starting value stands for the addresses that
    // begin with "10.".
    SOURCEIP = makeEdit("SOURCEIP", "10.%");
    Label4 = makeLabel("Label4", "Протокол");
    CB_PROTO = makeCombo("CB_PROTO", "");
    for (const char* item : {"", "TCP", "UDP", "ICMP", "ESP"}) {
        CB_PROTO->addItem(Text(item));
    }
    CB_PROTO->setEditText(QString());
    Label5 = makeLabel("Label5", "Интерфейс ист");
    // The hint is ordinary edit text, here and in the two lists below. Code that reads these
    // filters therefore meets the hint, not an empty text, until something replaces it.
    CB_REC_IF = makeCombo("CB_REC_IF", kPressF4);
    Label6 = makeLabel("Label6", "Интерфейс назн");
    CB_DEST_IF = makeCombo("CB_DEST_IF", kPressF4);
    Label7 = makeLabel("Label7", "Правило");
    CB_RULE = makeCombo("CB_RULE", kPressF4);
    Label8 = makeLabel("Label8", "В IP Можно использовать маску %");
    QFont bold = Label8->font();
    bold.setBold(true);
    Label8->setFont(bold);
    // The fields show a port, an address, a protocol or the lists' hint whole; the lists
    // open as wide as their longest rule or interface.
    const QString address = QStringLiteral("255.255.255.255");
    FitTextWidth(DESTPORT, {QStringLiteral("65535")});
    FitTextWidth(DESTIP, {address});
    FitTextWidth(SOURCEIP, {address});
    FitTextWidth(CB_PROTO, {QStringLiteral("ICMP")});
    for (QComboBox* list : {CB_REC_IF, CB_DEST_IF, CB_RULE}) {
        FitTextWidth(list, {Text(kPressF4)});
        // A list holds each stored spelling of a value: a spelling typed and confirmed
        // with Enter stays that spelling instead of becoming the first one folded alike.
        list->completer()->setCaseSensitivity(Qt::CaseSensitive);
    }

    bAnalyze = MakeButton(TabSheet1, "bAnalyze", Analyze, Text("Заполнить фильтры (F4)"));
    BImport = MakeButton(TabSheet1, "BImport", Filtering, Text("Фильтровать (F5)"));

    auto makeTotal = [this](const char* name) {
        auto* memo = Named(new QPlainTextEdit(Text("Нажмите F5"), TabSheet1), name);
        memo->setFixedHeight(memo->fontMetrics().height() * 2);
        // One value each, as the platform's memo without scroll bars shows it.
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FitTextWidth(memo, {Text("Нажмите F5")});
        return memo;
    };
    Label9 = makeLabel("Label9", "Отобрано записей");
    RSCount = makeTotal("RSCount");
    Label10 = makeLabel("Label10", "Отправлено, Мб");
    Sent = makeTotal("Sent");
    Label11 = makeLabel("Label11", "Получено, Мб");
    Downloaded = makeTotal("Downloaded");

    DBGrid1 = Named(new TDBGrid(TabSheet1), "DBGrid1");
    // Titles go through Utf8ToAnsi because the grid's columns hold ANSI text, unlike the Qt labels
    // around them.
    auto column = [](const char* field, const char* title) {
        return TColumn{field, Utf8ToAnsi(title)};
    };
    DBGrid1->SetColumns({column("ID", ""), column("DATE_TIME", ""), column("RULE", ""),
                         column("CONNIPPROTO", "Протокол"), column("CONNRECVIF", "Интерфейс ист"),
                         column("CONNSRCIP", "IP источника"), column("CONNSRCPORT", "Порт исх"),
                         column("CONNDESTIF", "Интерфейс назнач"),
                         column("CONNDESTIP", "IP назначения"), column("DNS", ""),
                         column("CONNDESTPORT", "Порт вх"), column("ORIGSENT", "Отправлено"),
                         column("TERMSENT", "Получено")});
    DBGrid1->SetDataSource(DataSource);
    StaticText1 = makeLabel("StaticText1", "SySLog is not a fake!");

    auto* filters = new QGridLayout;
    filters->addWidget(Label8, 0, 0, 1, 4);
    const std::pair<QLabel*, QWidget*> cells[] = {
        {Label1, DESTPORT},  {Label2, DESTIP},     {Label3, SOURCEIP}, {Label4, CB_PROTO},
        {Label5, CB_REC_IF}, {Label6, CB_DEST_IF}, {Label7, CB_RULE},
    };
    for (int i = 0; i < static_cast<int>(std::size(cells)); ++i) {
        // Row 0 belongs to the hint, and the seven filters fill four columns with each label above
        // its control. Filters 0 to 3 give row 1 with controls in row 2; filters 4 to 6 give 1 + 1
        // * 2 = 3 with controls in row 4. The integer division must come before the
        // multiplication.
        const int row = 1 + i / 4 * 2;
        filters->addWidget(cells[i].first, row, i % 4);
        filters->addWidget(cells[i].second, row + 1, i % 4);
    }
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(bAnalyze);
    buttons->addWidget(BImport);
    buttons->addStretch();
    auto* totals = new QGridLayout;
    const std::pair<QLabel*, QPlainTextEdit*> results[] = {
        {Label9, RSCount}, {Label10, Sent}, {Label11, Downloaded}};
    for (int i = 0; i < 3; ++i) {
        totals->addWidget(results[i].first, i, 0);
        totals->addWidget(results[i].second, i, 1);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBox1);
    top->addLayout(filters, 1);
    top->addLayout(buttons);
    top->addLayout(totals);
    auto* page = new QVBoxLayout(TabSheet1);
    page->addLayout(top);
    // The grid is the one widget here with a stretch factor, so it takes the height that is left
    // when the window grows.
    page->addWidget(DBGrid1, 1);
    page->addWidget(StaticText1);
}

void TForm1::BuildReportsPage() {
    Button1 = MakeButton(TabSheet2, "Button1", Report, Text("Сформировать (F7)"));
    CB_Report = Named(new QComboBox(TabSheet2), "CB_Report");
    CB_Report->setEditable(true);
    CB_Report->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : {"", "По протоколам", "По правилам и IP", "По IP получателя"}) {
        CB_Report->addItem(Text(item));
    }
    // Set after the items are added, because adding the first item to an empty list makes it
    // current and replaces the edit text with that item's, here an empty one.
    CB_Report->setEditText(Text("По протоколам"));
    FitTextWidth(CB_Report, {Text("По правилам и IP"), Text("По IP получателя")});
    Label12 = Named(new QLabel(Text("Кол-во записей"), TabSheet2), "Label12");
    TopCount = Named(new QLineEdit(Text("20"), TabSheet2), "TopCount");
    FitTextWidth(TopCount, {QStringLiteral("0000000")});
    Label12->hide();
    TopCount->hide();
    repStartDate = Named(new TDateTimePicker(QDate(2008, 1, 1), TabSheet2), "repStartDate");
    repEndDate = Named(new TDateTimePicker(QDate(2009, 1, 1), TabSheet2), "repEndDate");
    repAllTime = Named(new QCheckBox(Text("Весь период"), TabSheet2), "repAllTime");
    // Connected only after the starting text is set, so CB_ReportChange does not run for it. That
    // is why the record count and its label are hidden explicitly above; a different starting
    // report would need their visibility looked at again.
    Connect(CB_Report, &QComboBox::currentTextChanged, this, &TForm1::CB_ReportChange);
    Connect(repAllTime, &QCheckBox::toggled, this, &TForm1::repAllTimeClick);
    qvPreview1 = new TqvPreview(this);
    qvPreview1->SetName("qvPreview1");
    // Owner and parent differ: the window owns the preview as a component, while the reports page
    // is where it is shown.
    qvPreview1->SetParent(TabSheet2);
    qvPreview1->SetShowToolbar(true);
    qvPreview1->SetScrollBars(TqvPreview::ssBoth);

    auto* controls = new QHBoxLayout;
    controls->addWidget(Button1);
    controls->addWidget(CB_Report);
    controls->addWidget(Label12);
    controls->addWidget(TopCount);
    controls->addWidget(repStartDate);
    controls->addWidget(repEndDate);
    controls->addWidget(repAllTime);
    controls->addStretch();
    auto* page = new QVBoxLayout(TabSheet2);
    page->addLayout(controls);
    page->addWidget(qvPreview1, 1);
}

void TForm1::BuildReports() {
    FDSReporsPROTO = NewReportDataSet(this, "FDSReporsPROTO", wTran, DataSource);
    FDSReporsRULEIP = NewReportDataSet(this, "FDSReporsRULEIP", wTran, DataSource);
    FDSReporsDESTIP = NewReportDataSet(this, "FDSReporsDESTIP", wTran, DataSource);
    FDSReporsSUM = NewReportDataSet(this, "FDSReporsSUM", wTran, DataSource);
    // Without grouping this returns one row even when LOG is empty, with both sums null, so
    // whatever reads the sums has to expect nulls. The two aliases are the names under which the
    // sums are found.
    FDSReporsSUM->SetSelectSQL(
        Lines({"SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT",
               "FROM LOG"}));
    // The numbers do not follow the order of the data sets above: 2 goes with DESTIP and 3 with
    // RULEIP. A template's band refers to its record source by text, so these names have to agree
    // with the templates.
    qvDBDataSet1 = NewRecordSource(this, "qvDBDataSet1", FDSReporsPROTO);
    qvDBDataSet2 = NewRecordSource(this, "qvDBDataSet2", FDSReporsDESTIP);
    qvDBDataSet3 = NewRecordSource(this, "qvDBDataSet3", FDSReporsRULEIP);
    qvReportPROTO = NewReport(this, "qvReportPROTO", qvPreview1);
    qvReportRULES = NewReport(this, "qvReportRULES", qvPreview1);
    qvReportDESTIP = NewReport(this, "qvReportDESTIP", qvPreview1);
    for (TqvReport* report : {qvReportPROTO, qvReportRULES, qvReportDESTIP}) {
        // One handler answers for all three reports, although it is named after the first. It is
        // given only the value's name, not the report that asks.
        report->OnGetValue = [this](const std::string& name, Variant& value) {
            qvReportPROTOGetValue(name, value);
        };
    }
}

void TForm1::BuildExports() {
    // Being generic, it returns the filter under its own class, so each result goes into its
    // member without a cast.
    const auto named = [](auto* filter, const char* name) {
        filter->SetName(name);
        return filter;
    };
    qvRTFExport1 = named(new TqvRTFExport(this), "qvRTFExport1");
    qvRTFExport1->ScaleX = 1.3;
    qvRTFExport1->ScaleY = 1.0;
    qvHTMExport1 = named(new TqvHTMExport(this), "qvHTMExport1");
    qvHTMExport1->ScaleX = 1.0;
    qvHTMExport1->ScaleY = 1.0;
    qvOLEExcelExport1 = named(new TqvOLEExcelExport(this), "qvOLEExcelExport1");
    // Both arguments are references, so the handler can change the file name and can decide
    // through `bContinue` whether the export goes on.
    qvOLEExcelExport1->OnBeforeExport = [this](std::string& fileName, bool& bContinue) {
        qvOLEExcelExport1BeforeExport(fileName, bContinue);
    };
    qvRtfAdvExport1 = named(new TqvRtfAdvExport(this), "qvRtfAdvExport1");
    qvJPEGExport1 = named(new TqvJPEGExport(this), "qvJPEGExport1");
    qvTextExport1 = named(new TqvTextExport(this), "qvTextExport1");
    qvTextExport1->ScaleX = 1.0;
    qvTextExport1->ScaleY = 1.0;
    qvCSVExport1 = named(new TqvCSVExport(this), "qvCSVExport1");
    qvCSVExport1->ScaleX = 1.0;
    qvCSVExport1->ScaleY = 1.0;
    qvCSVExport1->Delimiter = ';';
}

// The constructor has already disabled this page. Qt disables widgets that are created under a
// disabled parent, so the controls made here are disabled without a call of their own, and
// enabling the page would enable them together.
void TForm1::BuildResolvePage() {
    Label13 = Named(new QLabel(Text("IP"), DNSRESolve), "Label13");
    IPAddr = Named(new QLineEdit(DNSRESolve), "IPAddr");
    Label14 = Named(new QLabel(Text("DNS"), DNSRESolve), "Label14");
    DNSAddr = Named(new QLineEdit(DNSRESolve), "DNSAddr");
    Resolve = Named(new QPushButton(Text("Resolve"), DNSRESolve), "Resolve");
    Button2 = Named(new QPushButton(Text("Обновить в БД"), DNSRESolve), "Button2");
    DBGrid2 = Named(new TDBGrid(DNSRESolve), "DBGrid2");
    DBGrid2->SetColumns({TColumn{"CONNDESTIP", ""}});
    MemoTest = Named(new QPlainTextEdit(Text("MemoTest"), DNSRESolve), "MemoTest");
    Connect(Resolve, &QPushButton::clicked, this, &TForm1::ResolveClick);
    Connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);

    auto* fields = new QGridLayout;
    fields->addWidget(Label13, 0, 0);
    fields->addWidget(IPAddr, 0, 1);
    fields->addWidget(Resolve, 0, 2);
    fields->addWidget(Label14, 1, 0);
    fields->addWidget(DNSAddr, 1, 1);
    fields->addWidget(Button2, 1, 2);
    auto* lower = new QHBoxLayout;
    lower->addWidget(DBGrid2);
    lower->addWidget(MemoTest);
    auto* page = new QVBoxLayout(DNSRESolve);
    page->addLayout(fields);
    page->addLayout(lower, 1);
}

// Each component that talks to the database has to be listed here: the two transactions, the seven
// data sets and the three queries. One that is added to BuildComponents or BuildReports but not to
// these lists is left without a database.
void TForm1::SetDatabase(TDVXDatabase* database) {
    wTran->SetDefaultDatabase(database);
    wUpdate->SetDefaultDatabase(database);
    for (TpDVXDataSet* dataSet : {fdsSearch, CBDataset, dsGetDESTIP, FDSReporsPROTO,
                                  FDSReporsRULEIP, FDSReporsDESTIP, FDSReporsSUM}) {
        dataSet->SetDatabase(database);
    }
    for (TpDVXQuery* query : {LinesNum, pERASEBASE, AddDNStoTable}) {
        query->SetDatabase(database);
    }
}

// Fits the classes of the two byte-count fields to the column type this database has. Only
// ORIGSENT is looked up, and TERMSENT is taken to have the same type. Fields that do not fit are
// deleted and made anew, so no pointer to them may be kept across a call. Without a database it
// changes nothing.
void TForm1::MatchByteCountFields() {
    TDVXDatabase* database = fdsSearch->Database();
    if (database == nullptr) {
        return;
    }
    // RDB$FIELD_TYPE 16 is a 64-bit integer, 8 a 32-bit one.
    Variant type;
    database->QueryValue("SELECT F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F "
                         "ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = "
                         "'LOG' AND R.RDB$FIELD_NAME = 'ORIGSENT'",
                         0, type);
    // The kind of value is tested first, so a result that is no whole number, such as null, is
    // never converted and counts as 32-bit. A type of 16 gives true and 8 gives false.
    const bool bigint = VarIsOrdinal(type) && type.AsInt64() == 16;
    for (const char* name : {"ORIGSENT", "TERMSENT"}) {
        TField* field = fdsSearch->FindField(name);
        // Compares what the field is with what it should be. A BCD field on a 64-bit column is
        // left alone; a BCD field on a 32-bit one differs and is replaced. A second call on the
        // same database therefore changes nothing.
        if (field == nullptr || (dynamic_cast<TDVXBCDField*>(field) != nullptr) == bigint) {
            continue;
        }
        // The old field goes first because the new one takes over its column and its component
        // name, such as fdsSearchORIGSENT. The grid lists its columns by name, so their order on
        // the screen does not depend on where the new field ends up.
        delete field;
        if (bigint) {
            AddField<TDVXBCDField>(this, fdsSearch, name);
        } else {
            AddField<TDVXIntegerField>(this, fdsSearch, name);
        }
    }
}

void TForm1::FormCreate() {
    PageControl1->setCurrentWidget(TabSheet1);
}

void TForm1::HelpExecute() {
    // The main window is created before the others, so the globals of the help, import and
    // settings windows can still be null while it exists. The handlers then do nothing.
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

// Closing the main window ends the whole application, whatever `action` holds. The check covers a
// window that is used without an application object.
void TForm1::FormClose(TCloseAction& /*action*/) {
    if (Application != nullptr) {
        Application->Terminate();
    }
}
