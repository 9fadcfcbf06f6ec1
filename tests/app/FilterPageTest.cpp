// The main window's filter page on a LOG of known rows: the WHERE text and statements,
// counts and megabyte totals, errors, the filter lists, clearing the database, the grid,
// and the switched-off name resolution and script runner.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/ConnectionDM.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Screen.h"
#include "platform/gui/WindowKit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ImportData.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Rows enough for a clearing that takes a while.
constexpr int kLargeTable = 50000;

// The WHERE text the window builds pads its conditions with long runs of blanks and the tests
// compare it character by character, so the expected texts spell each run out as a number.
std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

// Rules and interfaces in mixed letter case, NULL byte counts and a row without any
// values; the three "big" rows hold 3 GiB received together.
const Strings kFixtureRows = {
    Insert("'2008-03-01 10:00:00', 'allow_all', 'TCP', 'lan', '10.0.0.1', 1000, 'wan', "
           "'192.168.1.1', 443, 1048576, 2097152"),
    Insert("'2008-06-01 00:00:00', 'Allow_All', 'UDP', 'LAN', '10.0.0.2', 1001, 'wan', "
           "'192.168.1.2', 53, 524288, NULL"),
    Insert("'2009-01-01 00:00:00', 'drop_smb', 'TCP', 'lan', '172.16.0.1', 1002, 'dmz', "
           "'192.168.2.1', 445, NULL, NULL"),
    Insert("'2009-01-01 12:00:00', 'nat_out', 'ICMP', 'wan', '10.1.0.1', NULL, 'lan', "
           "'10.0.0.5', NULL, 100, 200"),
    Insert("'2010-05-05 05:05:05', 'big', 'TCP', 'dmz', '10.9.0.1', 1, 'wan', '1.1.1.1', 80, 0, "
           "1073741824"),
    Insert("'2010-05-05 05:05:06', 'big', 'TCP', 'dmz', '10.9.0.2', 2, 'wan', '1.1.1.1', 80, 0, "
           "1073741824"),
    Insert("'2010-05-05 05:05:07', 'big', 'TCP', 'dmz', '10.9.0.3', 3, 'wan', '1.1.1.1', 80, 0, "
           "1073741824"),
    Insert("NULL, NULL, NULL, NULL, NULL, NULL, 'WAN', NULL, NULL, NULL, NULL"),
};

// The items come back in list order and in UTF-8, so a test can compare content, duplicates and
// order at once with plain literals. The empty item counts too: a list holding just that gives
// {""}, not an empty vector.
Strings Items(const QComboBox* list) {
    Strings items;
    for (int i = 0; i < list->count(); ++i) {
        items.push_back(list->itemText(i).toStdString());
    }
    return items;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own database
// copy, its own windows in their stored state and an empty LOG. Tests that need no connection use
// ProgramWindows directly instead of this class.
class FilterPage : public ::testing::Test {
protected:
    // Each row is committed on its own before the call returns, so the window's transactions can
    // see it. Without an argument the eight fixture rows go in, in the order written above.
    void Fill(const Strings& rows = kFixtureRows) { Execute(database, rows); }

    // The filter fields, all at once.
    void SetFields(bool allTime, QDate start, QDate end, const char* destPort, const char* destIp,
                   const char* srcIp, const char* proto, const char* recIf, const char* destIf,
                   const char* rule) {
        // The dates are entered even when allTime is set, so a case can show that they are then
        // ignored: with 2008 to 2009 in the pickers and allTime on, the rows of 2010 still count.
        form.CheckBox1->setChecked(allTime);
        form.StartDate->setDate(start);
        form.EndDate->setDate(end);
        form.DESTPORT->setText(Text(destPort));
        form.DESTIP->setText(Text(destIp));
        form.SOURCEIP->setText(Text(srcIp));
        // The combo boxes get their edit text instead of an index, so a case can use a value that
        // the list does not hold, or the F4 hint, which adds no condition.
        form.CB_PROTO->setEditText(Text(proto));
        form.CB_REC_IF->setEditText(Text(recIf));
        form.CB_DEST_IF->setEditText(Text(destIf));
        form.CB_RULE->setEditText(Text(rule));
    }

    // Count, sent and received as the page shows them.
    Strings Totals() const {
        // The texts are compared as shown, with a decimal comma and two places. The first two
        // fixture rows and the ICMP row send 1048576 + 524288 + 100 = 1572964 bytes; divided by
        // 1048576 that is 1.5001, shown as "1,50".
        return {form.RSCount->toPlainText().toStdString(), form.Sent->toPlainText().toStdString(),
                form.Downloaded->toPlainText().toStdString()};
    }

    // The two references below are initialised from this member, so it has to stay declared before
    // them. It also owns what they refer to, which makes them valid for the whole test and no
    // longer.
    ConnectedProgram program;
    TForm1& form = *program.windows.main;
    TDVXDatabase& database = *program.connection->dDatabase;
};

// Only the windows are created here, with no connection and no data module. What is checked is
// therefore the state the window has on its own, before a database is bound to it.
TEST(MainWindowFilterPage, HasItsControlsInTheirStoredState) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    EXPECT_EQ(form.GroupBox1->title(), Text("Период"));
    EXPECT_EQ(form.CheckBox1->text(), Text("Весь период"));
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.StartDate->date(), QDate(2008, 1, 1));
    EXPECT_EQ(form.EndDate->date(), QDate(2009, 1, 1));
    // A click sends the signals a user's click would send, so this covers the handler that greys
    // out the dates as well as the check mark. The second click has to bring both dates back.
    form.CheckBox1->click();
    EXPECT_FALSE(form.StartDate->isEnabled());
    EXPECT_FALSE(form.EndDate->isEnabled());
    form.CheckBox1->click();
    EXPECT_TRUE(form.StartDate->isEnabled());
    EXPECT_TRUE(form.EndDate->isEnabled());

    struct Labelled {
        QLabel* label;
        const char* caption;
        QString text;
    };
    const Labelled fields[] = {
        {form.Label1, "Порт назнач", form.DESTPORT->text()},
        {form.Label2, "IP назначения", form.DESTIP->text()},
        {form.Label3, "IP источника", form.SOURCEIP->text()},
        {form.Label4, "Протокол", form.CB_PROTO->currentText()},
        {form.Label5, "Интерфейс ист", form.CB_REC_IF->currentText()},
        {form.Label6, "Интерфейс назн", form.CB_DEST_IF->currentText()},
        {form.Label7, "Правило", form.CB_RULE->currentText()},
        {form.Label9, "Отобрано записей", form.RSCount->toPlainText()},
        {form.Label10, "Отправлено, Мб", form.Sent->toPlainText()},
        {form.Label11, "Получено, Мб", form.Downloaded->toPlainText()},
    };
    // These texts are paired with the table above by position, so both must keep the same order
    // and length of ten. Entry 2, "10.%", belongs to the source address; the three F4 hints belong
    // to the lists and the three F5 hints to the totals.
    const char* const texts[] = {"",           "",           "10.%",       "",
                                 "Нажмите F4", "Нажмите F4", "Нажмите F4", "Нажмите F5",
                                 "Нажмите F5", "Нажмите F5"};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].caption);
        EXPECT_EQ(fields[i].label->text(), Text(fields[i].caption));
        EXPECT_EQ(fields[i].text, Text(texts[i]));
    }
    for (QLineEdit* edit : {form.DESTPORT, form.DESTIP, form.SOURCEIP}) {
        EXPECT_EQ(edit->toolTip(), Text("В IP Можно использовать маску %"));
    }
    EXPECT_EQ(form.Label8->text(), Text("В IP Можно использовать маску %"));
    EXPECT_TRUE(form.Label8->font().bold());
    EXPECT_EQ(Items(form.CB_PROTO), (Strings{"", "TCP", "UDP", "ICMP", "ESP"}));
    EXPECT_EQ(form.bAnalyze->text(), Text("Заполнить фильтры (F4)"));
    EXPECT_EQ(form.BImport->text(), Text("Фильтровать (F5)"));
    EXPECT_EQ(form.StaticText1->text(), Text("SySLog is not a fake!"));

    QStringList titles;
    // The titles are read through the grid's model while no database is connected, so the columns
    // must exist before the data set has ever been opened. Their order matters to the tests below,
    // which address cells by column number: 5 is the source address, 9 is DNS.
    for (int column = 0; column < form.DBGrid1->model()->columnCount(); ++column) {
        titles << form.DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(titles, (QStringList{"ID", "DATE_TIME", "RULE", Text("Протокол"),
                                   Text("Интерфейс ист"), Text("IP источника"), Text("Порт исх"),
                                   Text("Интерфейс назнач"), Text("IP назначения"), "DNS",
                                   Text("Порт вх"), Text("Отправлено"), Text("Получено")}));
    EXPECT_EQ(form.DBGrid1->DataSource(), form.DataSource);
    EXPECT_EQ(form.DataSource->DataSet(), form.fdsSearch);
    EXPECT_EQ(form.fdsSearch->SelectSQL().Text(), "SELECT * FROM LOG\r\n");
    EXPECT_EQ(form.fdsSearch->FieldCount(), 13);
    const TpDVXDsOptions options{poTrimCharFields, poRefreshAfterPost, poStartTransaction,
                                 poAutoFormatFields};
    // The three data sets must share one set of options. They are compared as bits, so an
    // additional option fails the check just as a missing one does.
    for (TpDVXDataSet* dataSet : {form.fdsSearch, form.CBDataset, form.dsGetDESTIP}) {
        EXPECT_EQ(dataSet->Options().ToBits(), options.ToBits()) << dataSet->Name();
    }
    // "concurrency" gives wTran a snapshot: as long as it stays open it sees the rows as they were
    // when it began. It must therefore end after each use, or a later count would miss newer rows.
    // wUpdate reads committed rows and may write.
    EXPECT_EQ(form.wTran->TRParams().Text(), "read\r\nconcurrency\r\nnowait\r\n");
    EXPECT_EQ(form.wTran->TimeoutAction(), TACommit);
    EXPECT_EQ(form.wUpdate->TRParams().Text(),
              "write\r\nread_committed\r\nrec_version\r\nnowait\r\n");
    EXPECT_EQ(form.wUpdate->TimeoutAction(), TARollback);
    EXPECT_EQ(form.pERASEBASE->SQL().Text(), "Delete FROM LOG\r\n");
}

// The line edit shows `text` whole: with the cursor after its end, its first character is
// still at the left edge (a longer text would have scrolled away from it).
bool ShowsWhole(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    // Moving the cursor to the end makes the line edit scroll sideways if the text is wider than
    // the field. Without it a cut text could still show its beginning and pass.
    edit->end(false);
    const QRect area = edit->contentsRect();
    // The point lies one pixel inside the left edge, and the call gives the cursor position
    // nearest to it. Position 0 means nothing has scrolled; if the first three characters had
    // moved out of view, the result would be about 3.
    return edit->cursorPositionAt(QPoint(area.left() + 1, area.center().y())) == 0;
}

TEST(MainWindowFilterPage, TheFieldsAndListsShowTheirTextsWholeInEveryFont) {
    // The application's font is shared by the whole process, so it is kept here and put back at
    // the end for tests that run later in the same process.
    const QFont before = QApplication::font();
    const QFont fonts[] = {before, QFont("Liberation Sans", 10), QFont("Liberation Sans", 13),
                           QFont("DejaVu Sans", 11)};
    const QString longRule = QStringLiteral("allow_outbound_smtp_relay_2025"); // 30 characters
    for (const QFont& font : fonts) {
        SCOPED_TRACE(font.toString().toStdString());
        // The font is set before the windows are created, so that they are built and laid out with
        // it. The inner block destroys them again before the next font is set.
        QApplication::setFont(font);
        {
            ProgramWindows windows;
            TForm1& form = *windows.main;
            form.resize(1000, 680);
            form.Show();
            // Sizes are final only once the window is shown and laid out, which happens in the
            // event loop; measuring earlier would test provisional widths.
            ASSERT_TRUE(RunEventsUntil([&] { return form.isVisible(); }));
            const std::pair<QLineEdit*, QString> fields[] = {
                {form.DESTPORT, "65535"},
                {form.DESTIP, "255.255.255.255"},
                {form.SOURCEIP, "255.255.255.255"},
                {form.CB_PROTO->lineEdit(), "ICMP"},
                {form.CB_REC_IF->lineEdit(), Text("Нажмите F4")},
                {form.CB_DEST_IF->lineEdit(), Text("Нажмите F4")},
                {form.CB_RULE->lineEdit(), Text("Нажмите F4")},
            };
            for (auto [field, text] : fields) {
                SCOPED_TRACE(text.toStdString());
                EXPECT_TRUE(ShowsWhole(field, text));
            }
            // The totals still hold their F5 hint here. One layout line means the hint fits the
            // width of the field, as a longer text would wrap onto a second line that the field
            // may not show.
            for (QPlainTextEdit* total : {form.RSCount, form.Sent, form.Downloaded}) {
                EXPECT_EQ(total->document()->firstBlock().layout()->lineCount(), 1)
                    << total->objectName().toStdString();
            }
            // The list is filled by hand because there is no database here. The empty item comes
            // first, as it does when the window fills its lists.
            form.CB_RULE->addItem(QString());
            form.CB_RULE->addItem(longRule);
            form.CB_RULE->showPopup();
            QAbstractItemView& list = *form.CB_RULE->view();
            ASSERT_TRUE(RunEventsUntil([&] { return list.isVisible(); }));
            // The size hint of the column is the width of its widest item, here the rule of 30
            // characters. The popup may be wider than the combo box but must not be narrower than
            // that item.
            EXPECT_GE(list.viewport()->width(), list.sizeHintForColumn(0))
                << "the longest rule is not cut";
            form.CB_RULE->hidePopup();

            TFormImport& import = *windows.import;
            import.Show();
            ASSERT_TRUE(RunEventsUntil([&] { return import.isVisible(); }));
            EXPECT_TRUE(ShowsWhole(import.LogPath, Text("Выберете путь к файлам лога")));
            import.hide();
            form.hide();
        }
    }
    QApplication::setFont(before);
}

TEST(MainWindowFilterPage, TheNameResolutionPageIsSwitchedOff) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    EXPECT_FALSE(form.DNSRESolve->isEnabled());
    EXPECT_FALSE(form.Reslove->isEnabled());
    EXPECT_EQ(form.Label13->text(), "IP");
    EXPECT_EQ(form.Label14->text(), "DNS");
    EXPECT_EQ(form.IPAddr->text(), "");
    EXPECT_EQ(form.DNSAddr->text(), "");
    EXPECT_EQ(form.Resolve->text(), "Resolve");
    EXPECT_EQ(form.Button2->text(), Text("Обновить в БД"));
    EXPECT_EQ(form.MemoTest->toPlainText(), "MemoTest");
    // The grid has no data source, so it shows its one fixed column and no rows, and nothing is
    // read for it.
    EXPECT_EQ(form.DBGrid2->DataSource(), nullptr);
    EXPECT_EQ(form.DBGrid2->model()->columnCount(), 1);
    EXPECT_EQ(form.DBGrid2->model()->headerData(0, Qt::Horizontal).toString(), "CONNDESTIP");
    EXPECT_EQ(form.DBGrid2->model()->rowCount(), 0);
    EXPECT_EQ(form.AddDNStoTable->SQL().Text(),
              "UPDATE LOG\r\nSET DNS = ?DNS\r\nWHERE CONNDESTIP = ?IP\r\n");
}

// The split between the two transactions matters. The count, the lists and the address query read
// in wTran, which can end right after use; the grid's rows live in wUpdate and stay open
// meanwhile. Moving fdsSearch to wTran would tie the open grid to the end of each count.
TEST_F(FilterPage, TheConnectionBindsEveryStatementOfTheWindow) {
    EXPECT_EQ(form.wTran->DefaultDatabase(), &database);
    EXPECT_EQ(form.wUpdate->DefaultDatabase(), &database);
    EXPECT_EQ(form.fdsSearch->Database(), &database);
    EXPECT_EQ(form.fdsSearch->Transaction(), form.wUpdate);
    EXPECT_EQ(form.LinesNum->Database(), &database);
    EXPECT_EQ(form.LinesNum->Transaction(), form.wTran);
    EXPECT_EQ(form.CBDataset->Database(), &database);
    EXPECT_EQ(form.CBDataset->Transaction(), form.wTran);
    EXPECT_EQ(form.pERASEBASE->Database(), &database);
    EXPECT_EQ(form.pERASEBASE->Transaction(), form.wUpdate);
    EXPECT_EQ(form.AddDNStoTable->Transaction(), form.wUpdate);
    EXPECT_EQ(form.dsGetDESTIP->Database(), &database);
    EXPECT_EQ(form.dsGetDESTIP->Transaction(), form.wTran);
}

TEST_F(FilterPage, BuildsTheWhereTextAndStatementsWithTheirBlanks) {
    // The texts are put together the way the window does it: the period comes first, and each
    // further condition starts with "and" directly after the closing bracket before it, with no
    // blank between.
    const std::string period = Blanks(6) + "(LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE)";
    const std::string sourceIp =
        "and" + Blanks(31) + Blanks(6) + "(LOG.CONNSRCIP LIKE ?SRCIP)" + Blanks(23);
    struct Case {
        const char* name;
        std::function<void()> fields;
        std::string where;
    };
    // The order of the cases matters. The first one changes no field, so it must run before
    // another case has touched them, and the last one leaves the bound parameters that are checked
    // after the loop. With all time chosen, "1=1" stands in for the period so that a following
    // "and" still has something to join.
    const Case cases[] = {
        {"the stored state", [] {}, " WHERE    ( " + period + sourceIp + "    )    "},
        {"all time, every field empty",
         [&] { SetFields(true, QDate(2008, 1, 1), QDate(2009, 1, 1), "", "", "", "", "", "", ""); },
         " WHERE    ( 1=1    )    "},
        {"every field filled",
         [&] {
             SetFields(false, QDate(2008, 1, 1), QDate(2009, 1, 1), "443", "192.168.%", "10.%",
                       "TCP", "lan", "wan", "allow_all");
         },
         " WHERE    ( " + period + "and" + Blanks(32) + Blanks(6) +
             "(LOG.CONNDESTPORT = ?DESTPORT)" + Blanks(17) + "and" + Blanks(31) + Blanks(6) +
             "(LOG.CONNDESTIP LIKE ?DESTIP)" + Blanks(21) + sourceIp + "and" + Blanks(31) +
             Blanks(6) + "(LOG.CONNIPPROTO = ?CONNIPPROTO)" + Blanks(23) + "and" + Blanks(31) +
             Blanks(6) + "(LOG.CONNRECVIF LIKE ?CONNRECVIF)" + Blanks(23) + "and" + Blanks(31) +
             Blanks(6) + "(LOG.CONNDESTIF LIKE ?CONNDESTIF)" + Blanks(23) + "and" + Blanks(31) +
             Blanks(6) + "(LOG.RULE = ?RULE)" + Blanks(23) + "    )    "},
    };
    Fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fields();
        // ReadFilter takes the fields as they are now; AppliedFilter holds what the last filter
        // run used. Both are compared, so that the text shown for the fields and the text really
        // executed cannot drift apart.
        EXPECT_EQ(form.ReadFilter().Where, c.where);
        form.BImportClick();
        EXPECT_EQ(form.AppliedFilter().Where, c.where);
        EXPECT_EQ(form.fdsSearch->SelectSQL().Text(),
                  "SELECT * FROM LOG " + c.where + " ORDER BY LOG.DATE_TIME\r\n");
        // The count is a statement of its own with the same WHERE text, because the grid's data
        // set has read only its first rows and cannot give totals. Both statements must carry the
        // same condition, or the totals would describe other rows than the grid.
        EXPECT_EQ(form.LinesNum->SQL().Text(),
                  "SELECT COUNT( LOG.ID ) COUNT_OF_ID, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, "
                  "SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG\r\n" +
                      c.where + "\r\n");
        EXPECT_TRUE(form.fdsSearch->Active());
        EXPECT_TRUE(form.wUpdate->Active()) << "the grid's rows stay open";
        // The count's snapshot has ended while the grid's transaction is still open, so the next
        // filter counts what is committed by then.
        EXPECT_FALSE(form.wTran->Active());
    }
    // The last case bound every parameter as text, in the statement and in the count.
    const std::pair<const char*, const char*> bound[] = {
        {"DESTPORT", "443"},    {"DESTIP", "192.168.%"}, {"SRCIP", "10.%"},
        {"CONNIPPROTO", "TCP"}, {"CONNRECVIF", "lan"},   {"CONNDESTIF", "wan"},
        {"RULE", "allow_all"},
    };
    // The grid's statement and the count have separate parameters, so each value has to be bound
    // twice; one left out in the count would give totals for a different filter. The mask is
    // passed with its "%" unchanged, since LIKE interprets it.
    for (const auto& [name, value] : bound) {
        SCOPED_TRACE(name);
        EXPECT_EQ(form.fdsSearch->SelectParamByName(name).AsString(), value);
        EXPECT_EQ(form.LinesNum->ParamByName(name).AsString(), value);
    }
}

TEST_F(FilterPage, CountsAndTotalsCoverEveryMatchingRow) {
    struct Case {
        const char* name;
        bool allTime;
        QDate start;
        QDate end;
        const char* destPort;
        const char* destIp;
        const char* srcIp;
        const char* proto;
        const char* recIf;
        const char* destIf;
        const char* rule;
        Strings totals; // count, sent, received
    };
    const QDate y2008(2008, 1, 1);
    const QDate y2009(2009, 1, 1);
    const Case cases[] = {
        // The end date's rows are in, its noon row too.
        {"the stored state",
         false,
         y2008,
         y2009,
         "",
         "",
         "10.%",
         "",
         "Нажмите F4",
         "Нажмите F4",
         "Нажмите F4",
         {"3", "1,50", "2,00"}},
        {"every row", true, y2008, y2009, "", "", "", "", "", "", "", {"8", "1,50", "3074,00"}},
        {"3 GiB received",
         true,
         y2008,
         y2009,
         "",
         "1.1.1.1",
         "",
         "",
         "",
         "",
         "",
         {"3", "0,00", "3072,00"}},
        {"no matching row: sums are NULL",
         true,
         y2008,
         y2009,
         "9999",
         "",
         "",
         "",
         "",
         "",
         "",
         {"0", "0,00", "0,00"}},
        {"a day to the same day: the whole day",
         false,
         y2009,
         y2009,
         "",
         "",
         "",
         "",
         "",
         "",
         "",
         {"2", "0,00", "0,00"}},
        {"the rule compares with letter case",
         true,
         y2008,
         y2009,
         "",
         "",
         "",
         "",
         "",
         "",
         "Allow_All",
         {"1", "0,50", "0,00"}},
        {"protocol and interfaces",
         true,
         y2008,
         y2009,
         "",
         "",
         "",
         "TCP",
         "lan",
         "wan",
         "",
         {"1", "1,00", "2,00"}},
        {"address masks",
         true,
         y2008,
         y2009,
         "",
         "192.168.%",
         "10.0.%",
         "",
         "",
         "",
         "",
         {"2", "1,50", "2,00"}},
    };
    Fill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every field is set for every case, so no case depends on the one before it and new ones
        // can be added anywhere in the table.
        SetFields(c.allTime, c.start, c.end, c.destPort, c.destIp, c.srcIp, c.proto, c.recIf,
                  c.destIf, c.rule);
        form.BImportClick();
        EXPECT_EQ(Totals(), c.totals);
    }
}

// Each case connects a program of its own, because the second one replaces the table. 3000000000
// does not fit a 32-bit integer, whose limit is 2147483647, and gives 3000000000 / 1048576 =
// 2861.02; 2000000000 does fit and gives 1907.35.
TEST(FilterPageCounts, ByteCountsBeyondTwoGibibytesAndDatabasesWithIntegerCountsBothWork) {
    struct Case {
        const char* name;
        Strings ddl;
        const char* bytes;
        Strings totals;
    };
    const Case cases[] = {
        {"BIGINT counts", {}, "3000000000", {"1", "2861,02", "0,00"}},
        // A database made before the counts became BIGINT.
        {"INTEGER counts",
         {"DROP TRIGGER LOG_BI", "DROP TABLE LOG",
          "CREATE TABLE LOG (ID INTEGER NOT NULL, DATE_TIME TIMESTAMP, RULE VARCHAR(30), "
          "CONNIPPROTO VARCHAR(10), CONNRECVIF VARCHAR(10), CONNSRCIP VARCHAR(15), "
          "CONNSRCPORT INTEGER, CONNDESTIF VARCHAR(10), CONNDESTIP VARCHAR(15), "
          "CONNDESTPORT INTEGER, ORIGSENT INTEGER, TERMSENT INTEGER, DNS VARCHAR(100), "
          "CONSTRAINT PK_LOG PRIMARY KEY (ID))",
          "CREATE TRIGGER LOG_BI FOR LOG ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
          "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(LOG_ID, 1); END"},
         "2000000000",
         {"1", "1907,35", "0,00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectedProgram program;
        TForm1& form = *program.windows.main;
        TDVXDatabase& database = *program.connection->dDatabase;
        // The table is replaced after the start-up has connected and before the window has
        // prepared a filter on it. Each statement is committed separately, so the trigger finds
        // the new table. An empty list leaves the table as it is.
        Execute(database, c.ddl);
        Execute(database, {Insert(std::string("'2010-01-01 00:00:00', 'r', 'TCP', 'lan', "
                                              "'10.0.0.1', 1, 'wan', '1.1.1.1', 80, ") +
                                  c.bytes + ", 0")});
        // The row is dated 2010, outside the period the window starts with, so all time is needed
        // to reach it.
        form.CheckBox1->setChecked(true);
        form.SOURCEIP->clear();
        form.BImportClick();
        EXPECT_EQ((Strings{form.RSCount->toPlainText().toStdString(),
                           form.Sent->toPlainText().toStdString(),
                           form.Downloaded->toPlainText().toStdString()}),
                  c.totals);
        EXPECT_EQ(form.fdsSearch->FieldByName("ORIGSENT")->AsString(), c.bytes);
        // Both forms of the table have 13 columns, though in a different order: the older one has
        // DNS last. The fields must be found by name and not by the column's place in the table.
        EXPECT_EQ(form.fdsSearch->FieldCount(), 13);
    }
}

TEST_F(FilterPage, ThePeriodIncludesItsEndDate) {
    auto at = [](const char* stamp) {
        return Insert(std::string("'") + stamp +
                      "', 'r', 'TCP', 'lan', '10.0.0.1', 1, 'wan', '10.0.0.2', 80, 1, 1");
    };
    // The stamps lie on both sides of each midnight, one second apart where it matters, so an end
    // bound that is off by a second or by a day changes a count.
    Fill({at("2009-12-31 23:59:59"), at("2010-01-01 00:00:00"), at("2010-01-01 12:00:00"),
          at("2010-01-02 00:00:00"), at("2010-01-02 12:00:00"), at("2010-01-02 23:59:59"),
          at("2010-01-03 00:00:00")});
    struct Case {
        const char* name;
        QDate start;
        QDate end;
        const char* count;
    };
    // For January 1 to 2 the five middle stamps count, from 00:00:00 on the first to 23:59:59 on
    // the second. The stamp at 00:00:00 on the third stays out, so the upper bound must lie before
    // the next midnight. With the end before the start, BETWEEN matches nothing and no error is
    // raised.
    const Case cases[] = {
        {"two days: their first and last moments and noons", QDate(2010, 1, 1), QDate(2010, 1, 2),
         "5"},
        {"one day", QDate(2010, 1, 2), QDate(2010, 1, 2), "3"},
        {"the day before", QDate(2009, 12, 31), QDate(2009, 12, 31), "1"},
        {"an end before the start", QDate(2010, 1, 2), QDate(2010, 1, 1), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFields(false, c.start, c.end, "", "", "", "", "", "", "");
        form.BImportClick();
        EXPECT_EQ(Totals()[0], c.count);
        // The grid's data set fetches rows only as they are needed, so it is moved to its last row
        // before its record count is compared with the total.
        form.fdsSearch->Last();
        EXPECT_EQ(form.fdsSearch->RecordCount(), std::stoi(c.count)) << "the grid's rows too";
    }
}

TEST_F(FilterPage, AFailedFilterLeavesTheHintInTheTotalsAboveTheClosedGrid) {
    const std::string refused =
        Utf8ToAnsi("В поле \"Порт назнач\" должно быть целое число от 0 до 65535");
    struct Case {
        const char* name;
        const char* destPort;
        const char* protocol;
        std::string message; // the whole message, or a part of the server's
        bool beforeAnyStatement;
    };
    // The first three cases are refused by the window itself, before the database is asked. The
    // last one passes the window's own checks and fails in the server, because the protocol of 13
    // characters is too long. Both ways must end in the same state of the page.
    const Case cases[] = {
        {"a port that is no number", "abc", "", refused, true},
        {"a port beyond 65535", "65536", "", refused, true},
        {"a negative port", "-1", "", refused, true},
        {"a server error: a protocol longer than its column", "", "TCPUDPICMPESP",
         "string right truncation", false},
    };
    Fill();
    form.Show();
    // F5 is a shortcut, and shortcuts reach a window only while it is active, so the test waits
    // for that before sending keys.
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    const Strings filled = {"3", "1,50", "2,00"};
    const Strings hint(3, "Нажмите F5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round first runs a filter that succeeds, so there are totals and rows that the
        // failing one must take away. Without it the hints could simply be left over from the
        // round before.
        SetFields(false, QDate(2008, 1, 1), QDate(2009, 1, 1), "", "", "10.%", "", kPressF4,
                  kPressF4, kPressF4);
        QTest::keyClick(form.windowHandle(), Qt::Key_F5);
        ASSERT_EQ(Totals(), filled);
        ASSERT_GT(form.DBGrid1->model()->rowCount(), 0);

        form.DESTPORT->setText(Text(c.destPort));
        form.CB_PROTO->setEditText(Text(c.protocol));
        ScriptedDialogs dialogs;
        // The collector is created after the successful F5, so it holds only what the failing
        // filter executes. The dialogs start empty in each round for the same reason, which allows
        // the check for exactly one message.
        ExecutedStatements executed;
        QTest::keyClick(form.windowHandle(), Qt::Key_F5);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        if (c.beforeAnyStatement) {
            EXPECT_EQ(dialogs.Shown()[0].text, c.message);
            EXPECT_TRUE(executed.texts.empty());
        } else {
            EXPECT_NE(dialogs.Shown()[0].text.find(c.message), std::string::npos)
                << dialogs.Shown()[0].text;
        }
        // Old totals next to a refused filter would look like its result, so the hint has to
        // return in all three fields and the grid has to be empty.
        EXPECT_EQ(Totals(), hint);
        EXPECT_FALSE(form.fdsSearch->Active());
        EXPECT_EQ(form.DBGrid1->model()->rowCount(), 0);
        EXPECT_FALSE(form.wTran->Active()) << "a later filter counts in a snapshot of its own";
    }

    // The same rows are counted again once the fields are corrected, by the button and by
    // the menu item too.
    Execute(database, {kFixtureRows[0]});
    form.CB_PROTO->setEditText("");
    form.DESTPORT->setText("443");
    form.BImport->click();
    EXPECT_EQ(Totals(), (Strings{"2", "2,00", "4,00"}));
    Execute(database, {kFixtureRows[0]});
    // The menu item is found by its position: the third entry of the menu runs the filter.
    // Inserting an entry before it makes this line trigger something else.
    form.OperationsMenu->actions()[2]->trigger();
    EXPECT_EQ(Totals(), (Strings{"3", "3,00", "6,00"}));
    form.hide();
}

TEST_F(FilterPage, TheListsHoldEachStoredValueOnceInArrivalOrder) {
    form.bAnalyzeClick();
    for (QComboBox* list : {form.CB_RULE, form.CB_REC_IF, form.CB_DEST_IF}) {
        EXPECT_EQ(Items(list), Strings{""}) << "an empty table leaves the empty item";
        EXPECT_EQ(list->currentText(), "") << "the hint goes";
    }

    Fill();
    // The page is switched away first, so that the check after filling the lists shows that the
    // window comes back to the filter page by itself.
    form.PageControl1->setCurrentIndex(1);
    form.bAnalyzeClick();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    // DISTINCT delivers the rows sorted, NULL first; each spelling of a value is an item.
    EXPECT_EQ(Items(form.CB_RULE),
              (Strings{"", "Allow_All", "allow_all", "big", "drop_smb", "nat_out"}));
    EXPECT_EQ(Items(form.CB_REC_IF), (Strings{"", "LAN", "lan", "dmz", "wan"}));
    EXPECT_EQ(Items(form.CB_DEST_IF), (Strings{"", "WAN", "wan", "dmz", "lan"}));
    EXPECT_EQ(form.CB_RULE->currentText(), "");
    EXPECT_FALSE(form.wTran->Active());

    // Filled lists take part in the filter; their empty item adds no condition.
    form.SOURCEIP->setText("");
    form.CheckBox1->setChecked(true);
    // Item 3 is "big", after the empty item and the two spellings of allow_all. Its three rows
    // received 3 x 1073741824 bytes, shown as "3072,00".
    form.CB_RULE->setCurrentIndex(3);
    form.BImportClick();
    EXPECT_EQ(Totals(), (Strings{"3", "0,00", "3072,00"}));
    form.CB_RULE->setCurrentIndex(0);
    form.BImportClick();
    EXPECT_EQ(Totals()[0], "8");
}

// Two spellings of a rule and of each interface: every stored row is counted through
// the list's items, chosen from the list or typed and confirmed with Enter.
TEST_F(FilterPage, EveryStoredRowIsReachedThroughTheLists) {
    Fill({
        Insert("'2008-03-01 10:00:00', 'lan_to_wan', 'TCP', 'lan', '10.0.0.1', 1, 'wan', "
               "'1.1.1.1', 80, 1, 1"),
        Insert("'2008-03-01 10:00:01', 'lan_to_wan', 'TCP', 'lan', '10.0.0.1', 1, 'wan', "
               "'1.1.1.1', 80, 1, 1"),
        Insert("'2008-03-01 10:00:02', 'LAN_to_WAN', 'TCP', 'LAN', '10.0.0.1', 1, 'WAN', "
               "'1.1.1.1', 80, 1, 1"),
        Insert("'2008-03-01 10:00:03', 'LAN_to_WAN', 'TCP', 'LAN', '10.0.0.1', 1, 'WAN', "
               "'1.1.1.1', 80, 1, 1"),
        Insert("'2008-03-01 10:00:04', 'LAN_to_WAN', 'TCP', 'LAN', '10.0.0.1', 1, 'WAN', "
               "'1.1.1.1', 80, 1, 1"),
        Insert("'2008-03-01 10:00:05', 'drop', 'UDP', 'dmz', '10.0.0.1', 1, 'Wan', "
               "'1.1.1.1', 80, 1, 1"),
    });
    const int stored = 6;
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.bAnalyzeClick();
    const std::array<QComboBox*, 3> lists = {form.CB_RULE, form.CB_REC_IF, form.CB_DEST_IF};
    for (QComboBox* list : lists) {
        SCOPED_TRACE(list->objectName().toStdString());
        int counted = 0;
        // The walk starts at 1 because the empty item sets no condition and would count all six
        // rows. The other lists are put back to that item, so that only the list under test
        // narrows the result.
        for (int item = 1; item < list->count(); ++item) {
            for (QComboBox* other : lists) {
                other->setCurrentIndex(0);
            }
            list->setCurrentIndex(item);
            form.BImportClick();
            counted += std::stoi(Totals()[0]);
        }
        // For the rules the items give 2 + 3 + 1 = 6. If the filter ignored letter case, both
        // spellings would count 5 rows and the sum would be 11; if the list merged them into one
        // item, some rows would not be reached and the sum would be too small.
        EXPECT_EQ(counted, stored) << "the rows counted through the list are the rows stored";
        list->setCurrentIndex(0);
    }

    form.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    form.CB_RULE->setFocus();
    // Everything is selected first so that the typed text replaces what was there. Qt's editable
    // combo boxes complete text without regard to letter case by default, so the typed
    // "lan_to_wan" could turn into "LAN_to_WAN", which would count 3 rows instead of 2.
    form.CB_RULE->lineEdit()->selectAll();
    QTest::keyClicks(form.CB_RULE->lineEdit(), "lan_to_wan");
    QTest::keyClick(form.CB_RULE->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form.CB_RULE->currentText().toStdString(), "lan_to_wan");
    form.BImportClick();
    EXPECT_EQ(Totals()[0], "2");
    form.hide();
}

TEST_F(FilterPage, TheTotalsSeeRowsCommittedAfterTheListsWereFilled) {
    Fill();
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.bAnalyzeClick();
    // Filling the lists has read from wTran just before. Had that snapshot stayed open, this ninth
    // row would be invisible to the count, which would show 8 instead of 9; with it, sent grows
    // from 1,50 to 2,50 and received from 3074,00 to 3076,00.
    Execute(database, {kFixtureRows[0]});
    form.BImportClick();
    EXPECT_EQ(Totals(), (Strings{"9", "2,50", "3076,00"}));
}

TEST_F(FilterPage, ClearingDeletesEveryRowAndRestartsTheIds) {
    Fill();
    ScriptedDialogs dialogs;
    dialogs.Answer(IDNO);
    // The filter runs first so that the grid holds an open result. Answering No must leave this
    // result open as well as keep the rows.
    form.BImportClick();
    form.EraseBaseExecute();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TDialogRequest& question = dialogs.Shown()[0];
    EXPECT_EQ(question.kind, TDialogKind::dkMessageBox);
    EXPECT_EQ(question.caption, Utf8ToAnsi("ВНИМАНИЕ"));
    EXPECT_EQ(question.text,
              Utf8ToAnsi("База будет полностью очищена!!! ВЫ УВЕРЕНЫ, что хотите это сделать?"));
    EXPECT_EQ(question.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(question.defaultResult, IDNO) << "Enter keeps the rows";
    EXPECT_EQ(LogRows(database).size(), kFixtureRows.size()) << "No changes nothing";
    EXPECT_TRUE(form.fdsSearch->Active());

    // The lists leave no snapshot behind that would count the deleted rows.
    form.bAnalyzeClick();
    dialogs.Answer(IDYES);
    form.EraseBaseExecute();
    EXPECT_TRUE(LogRows(database).empty());
    EXPECT_EQ(Totals(), (Strings{"0", "0,00", "0,00"}));
    EXPECT_TRUE(form.fdsSearch->Active()) << "the filter ran again";
    EXPECT_EQ(form.pERASEBASE->SQL().Text(), "Delete FROM LOG\r\n");

    TempFolder logs;
    CopyFixture(logs, "firewall.txt");
    TFormImport& import = *program.windows.import;
    import.LogPath->setText(QString::fromStdString(logs.Path()));
    import.BtnImport->click();
    // The import works in the background and its worker is gone when it has finished, so events
    // have to run until then before the table is read.
    ASSERT_TRUE(RunEventsUntil([&] { return import.Worker() == nullptr; }));
    // Eight rows had been stored before the clearing. IDs 1 to 3 for the three imported rows show
    // that the numbering was restarted and not merely that the rows were deleted; otherwise they
    // would go on from 9.
    EXPECT_EQ(Column(database, "SELECT ID FROM LOG ORDER BY ID"), (Strings{"1", "2", "3"}));

    // A second clearing in the same run deletes and restarts again.
    dialogs.Answer(IDYES);
    form.EraseBaseExecute();
    EXPECT_TRUE(LogRows(database).empty());
    Execute(database, {kFixtureRows[0]});
    EXPECT_EQ(Column(database, "SELECT ID FROM LOG"), Strings{"1"});
}

TEST_F(FilterPage, ClearingALargeTableLeavesTheWindowWorkingAndTheControlsWaiting) {
    Execute(database, {FillLogSQL(kLargeTable)});
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    QTest::keyClick(form.windowHandle(), Qt::Key_F5);
    ASSERT_EQ(Totals()[0], std::to_string(kLargeTable));

    // What a timer of the main loop sees while the clearing runs. The clearing is held after
    // its DELETE until the timer has ticked a few times: it can end only if the main loop
    // runs on meanwhile.
    constexpr int kTicks = 10;
    bool busyShown = true;
    bool controlsWaited = true;
    // The flags only ever turn from true to false, so a single tick with a wrong state is kept
    // until the checks at the end. They are declared before the timer that refers to them and have
    // to outlive it.
    MainLoopTicks ticks([&] {
        busyShown = busyShown && form.StatusBar1->currentMessage() == Text("Очистка базы...") &&
                    Screen->Cursor() == crHourGlass;
        controlsWaited = controlsWaited && !form.Filtering->isEnabled() &&
                         !form.Analyze->isEnabled() && !form.EraseBase->isEnabled() &&
                         !form.NativeImport->isEnabled() && !form.DESTPORT->isEnabled() &&
                         !form.CB_RULE->isEnabled() && !form.BImport->isEnabled();
        EXPECT_EQ(Totals(), Strings(3, "Нажмите F5"));
    });
    bool held = false;
    bool ticksCame = false;
    // The hook is one global variable, and one may already be installed, so the present one is
    // kept and put back afterwards.
    const TDVXTraceHook traceHook = DVXTraceHook;
    DVXTraceHook = [&](TDVXTracePoint point, TComponent* source) {
        auto* query = dynamic_cast<TDVXQuery*>(source);
        // The source of a trace event can be a component other than a query, hence the cast that
        // may give null. The text is trimmed because the statement list ends each line with a line
        // break. Once `held` is set, a later DELETE is not held again.
        if (!held && point == TDVXTracePoint::Execute && query != nullptr &&
            Trim(query->SQL().Text()) == "Delete FROM LOG") {
            held = true;
            // The wait is relative to the ticks counted so far, since some may have come before
            // the DELETE. Its result tells whether the ten further ticks arrived or the wait gave
            // up.
            ticksCame = ticks.WaitFor(ticks.Count() + kTicks);
        }
    };
    ScriptedDialogs dialogs;
    dialogs.Answer(IDYES);
    form.EraseBaseExecute();
    // The ticks must stop before the checks: by now the filter has filled the totals again and the
    // controls are enabled, so a later tick would report a wrong state.
    ticks.Stop();
    // The hook refers to local variables of this test, so it has to be replaced before the next
    // ASSERT, which may leave the function early.
    DVXTraceHook = traceHook;

    ASSERT_TRUE(held) << "the clearing deleted the rows";
    EXPECT_TRUE(ticksCame) << "the main loop kept running";
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(controlsWaited);

    EXPECT_EQ(Totals(), (Strings{"0", "0,00", "0,00"}));
    EXPECT_TRUE(form.fdsSearch->Active()) << "the filter ran afterwards";
    EXPECT_TRUE(form.StatusBar1->currentMessage().isEmpty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    for (QAction* action : {form.Filtering, form.Analyze, form.EraseBase, form.NativeImport}) {
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    }
    EXPECT_TRUE(form.DESTPORT->isEnabled());
    EXPECT_EQ(form.pERASEBASE->SQL().Text(), "Delete FROM LOG\r\n");
    EXPECT_EQ(Column(database, "SELECT COUNT(*) FROM LOG"), Strings{"0"});
    form.hide();
}

TEST_F(FilterPage, F5FillsTheGridAndTheTotalsAndScrollingReadsFurtherRows) {
    Execute(database, {FillLogSQL(2000)});
    form.SOURCEIP->setText("10.0.0.%");
    form.CheckBox1->setChecked(true);
    form.resize(1000, 680);
    form.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    QTest::keyClick(form.windowHandle(), Qt::Key_F5);
    TDBGrid& grid = *form.DBGrid1;
    // A maximum above 0 means the grid has been laid out and holds more rows than fit, so there is
    // something to scroll to. The layout is done in the event loop, so the test has to wait for
    // it.
    ASSERT_TRUE(RunEventsUntil([&] { return grid.verticalScrollBar()->maximum() > 0; }));

    // Sources 10.0.0.1 .. 10.0.0.250: the first 250 rows.
    EXPECT_EQ(Totals(), (Strings{"250", "0,50", "0,92"}));
    // The totals cover all 250 matching rows while the grid has read just enough to fill its
    // window. The bounds 5 and 100 are wide because the exact number depends on the font and the
    // row height.
    const int firstScreen = grid.model()->rowCount();
    EXPECT_GT(firstScreen, 5);
    EXPECT_LT(firstScreen, 100);
    EXPECT_LT(form.fdsSearch->CachedRowCount(), 100) << "the first screen fetches no more";
    const TDBGridModel& model = grid.Model();
    EXPECT_EQ(model.CellText(0, 0), "1");
    EXPECT_EQ(model.CellText(1, 1), "05.03.2024 00:00:01");
    EXPECT_EQ(model.CellText(1, 2), "drop_smb");
    EXPECT_EQ(model.CellText(1, 5), "10.0.0.2");
    EXPECT_EQ(model.CellText(1, 9), "") << "DNS is NULL";
    EXPECT_EQ(model.CellText(1, 10), "53");
    EXPECT_EQ(grid.currentIndex().row(), 0);

    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    ASSERT_TRUE(RunEventsUntil([&] { return grid.model()->rowCount() > firstScreen; }));
    // The new rows are appended behind those already read. With 30 rows on the first screen, index
    // 30 is the first new one and holds ID 31, so none is skipped or read twice.
    EXPECT_EQ(model.CellText(firstScreen, 0), std::to_string(firstScreen + 1));
    EXPECT_LT(grid.model()->rowCount(), 250);

    // F8 answered "No" changes nothing.
    ScriptedDialogs dialogs;
    dialogs.Answer(IDNO);
    const int rows = grid.model()->rowCount();
    QTest::keyClick(form.windowHandle(), Qt::Key_F8);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].caption, Utf8ToAnsi("ВНИМАНИЕ"));
    EXPECT_EQ(grid.model()->rowCount(), rows);
    EXPECT_EQ(Totals(), (Strings{"250", "0,50", "0,92"}));
    EXPECT_EQ(Column(database, "SELECT COUNT(*) FROM LOG"), Strings{"2000"});
    form.hide();
}

TEST_F(FilterPage, CtrlEndAndTheScrollBarDraggedToItsEndGoToTheLastRowOfTheResult) {
    constexpr int kRows = 10000;
    Execute(database, {FillLogSQL(kRows)});
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.resize(1000, 680);
    form.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    TDBGrid& grid = *form.DBGrid1;
    QScrollBar& bar = *grid.verticalScrollBar();
    const std::string lastId = std::to_string(kRows);
    // The rows are one second apart from 00:00:00 on, counted from 0: 9999 seconds are 2 hours, 46
    // minutes and 39 seconds.
    const std::string lastTime = "05.03.2024 02:46:39"; // row 9999 of FillLogSQL
    struct Case {
        const char* name;
        std::function<void()> go;
    };
    const Case cases[] = {
        {"Ctrl+End",
         [&] {
             grid.setFocus();
             QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
         }},
        {"the thumb dragged to the end",
         [&] {
             // Marking the slider as held down makes this a drag, and letting it go ends the drag.
             // The same setValue without the two calls is an ordinary scroll, which the end of
             // this test expects to read only one more block.
             bar.setSliderDown(true);
             bar.setValue(bar.maximum());
             bar.setSliderDown(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(form.windowHandle(), Qt::Key_F5);
        ASSERT_TRUE(RunEventsUntil([&] { return bar.maximum() > 0; }));
        // A new F5 must return the grid to a first screen of few rows. Otherwise the second case
        // would start with all rows read by the first one and prove nothing.
        ASSERT_LT(grid.model()->rowCount(), 100);
        c.go();
        // No events are run between the action and this check, so all 10000 rows must have been
        // read by the time the action returns.
        ASSERT_EQ(grid.model()->rowCount(), kRows);
        EXPECT_EQ(grid.currentIndex().row(), kRows - 1);
        EXPECT_EQ(grid.currentIndex().column(), 0) << "the column stays";
        EXPECT_EQ(grid.Model().CellText(kRows - 1, 0), lastId);
        EXPECT_EQ(grid.Model().CellText(kRows - 1, 1), lastTime);
        EXPECT_EQ(form.fdsSearch->FieldByName("ID")->AsString(), lastId)
            << "the data set stands on the last record";
        // The grid lays itself out and scrolls on the event loop.
        const auto lastRowShown = [&] {
            // Both conditions are needed. The bar can stand at a maximum that is still going to
            // grow, and the last row can be in view although the bar has not reached its end.
            return bar.value() == bar.maximum() &&
                   grid.viewport()->rect().intersects(
                       grid.visualRect(grid.model()->index(kRows - 1, 0)));
        };
        ASSERT_TRUE(RunEventsUntil(lastRowShown));
        // Layout work that is still waiting could scroll the grid away again, so the position is
        // checked once more after it has been done.
        RunPendingEvents();
        EXPECT_TRUE(lastRowShown()) << "the last row stays shown";
    }

    // Scrolling to the end of what was read, as a wheel or the arrows do, reads one more
    // block only.
    QTest::keyClick(form.windowHandle(), Qt::Key_F5);
    ASSERT_TRUE(RunEventsUntil([&] { return bar.maximum() > 0; }));
    const int firstScreen = grid.model()->rowCount();
    bar.setValue(bar.maximum());
    ASSERT_TRUE(RunEventsUntil([&] { return grid.model()->rowCount() > firstScreen; }));
    EXPECT_LT(grid.model()->rowCount(), 3 * firstScreen);
    form.hide();
}

TEST_F(FilterPage, ReverseLookupAndTheStoringOfNames) {
    // The name of this address depends on the machine's own set-up, so it is looked up once and
    // used as the expected value instead of a fixed text. Input without a result gives an empty
    // text and no error.
    const std::string localhost = ReverseLookup("127.0.0.1");
    EXPECT_FALSE(localhost.empty());
    EXPECT_EQ(ReverseLookup("not an address"), "");
    EXPECT_EQ(ReverseLookup(""), "");

    Execute(database,
            {Insert("'2024-01-01 00:00:00', 'r', 'TCP', 'lan', '10.0.0.1', 1, 'wan', '127.0.0.1', "
                    "80, 1, 1"),
             Insert("'2024-01-01 00:00:01', 'r', 'TCP', 'lan', '10.0.0.2', 1, 'wan', '127.0.0.1', "
                    "80, 1, 1"),
             Insert("'2024-01-01 00:00:02', 'r', 'TCP', 'lan', '10.0.0.3', 1, 'wan', '127.0.0.2', "
                    "80, 1, 1"),
             "UPDATE LOG SET DNS = 'known' WHERE CONNDESTIP = '127.0.0.2'"});
    form.IPAddr->setText("127.0.0.1");
    form.ResolveClick();
    EXPECT_EQ(form.DNSAddr->text().toStdString(), localhost);
    form.DNSAddr->setText("stored.example");
    form.MemoTest->clear();
    // This stores the name from the two fields in every row with that destination address, here
    // the first two, and writes one line to the memo. The third row has another address and keeps
    // "known". The memo was cleared first because it starts with a text of its own.
    form.Button2Click();
    EXPECT_EQ(form.MemoTest->toPlainText(), "127.0.0.1 stored.example");
    EXPECT_EQ(Column(database, "SELECT DNS FROM LOG ORDER BY ID"),
              (Strings{"stored.example", "stored.example", "known"}));

    // The batch takes the filter's addresses whose rows have no name yet.
    Execute(database, {"UPDATE LOG SET DNS = NULL WHERE CONNDESTIP = '127.0.0.1'"});
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.DESTIP->setText("127.%");
    form.ResloveExecute();
    // The condition on DNS is placed inside the brackets of the filter's WHERE text: the final
    // bracket is taken off, the condition is added and the bracket is closed again. DISTINCT makes
    // two rows with one address a single lookup.
    EXPECT_EQ(Trim(form.dsGetDESTIP->SelectSQL().Text()),
              "SELECT DISTINCT CONNDESTIP FROM LOG  WHERE    ( 1=1and" + Blanks(31) + Blanks(6) +
                  "(LOG.CONNDESTIP LIKE ?DESTIP)" + Blanks(21) + "    " + " AND (DNS is NULL))");
    EXPECT_EQ(form.PageControl1->currentWidget(), form.DNSRESolve);
    // One line is left from the button above and one comes from the batch, so the address shared
    // by two rows was looked up and reported once.
    EXPECT_EQ(MemoLines(*form.MemoTest).size(), 2u);
    EXPECT_EQ(MemoLines(*form.MemoTest)[1], "127.0.0.1 " + localhost);
    EXPECT_EQ(Column(database, "SELECT DNS FROM LOG ORDER BY ID"),
              (Strings{localhost, localhost, "known"}));
    EXPECT_FALSE(form.wTran->Active());
}

TEST_F(FilterPage, TheScriptRunsInItsFolderAndIsAwaited) {
    TempFolder scripts;
    const std::string script = scripts.File("start.sh");
    // The script waits 0.2 seconds before it writes, so a program that did not wait for it would
    // find no file yet. It writes to a name without a path, so the file appears beside the script
    // only if it runs in that folder.
    TempFolder::Write(script, "#!/bin/sh\nsleep 0.2\npwd > ran.txt\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The path is written after the program has started and is changed again further down, so the
    // INI file has to be read anew each time the script is run.
    TIniFile(program.windows.ini.FileName()).WriteString("Main", "ScriptPath", script);
    const auto before = std::filesystem::current_path();
    ScriptedDialogs dialogs;
    form.ImportExecute();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, Utf8ToAnsi("Импорт завершен"));
    // The script prints its folder with a line break. The expected path is made canonical because
    // the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(TempFolder::Read(scripts.File("ran.txt")),
              std::filesystem::canonical(scripts.Path()).string() + "\n")
        << "the script had ended and ran in its folder";
    // The script gets its folder without a lasting change to the program's own current folder, on
    // which other relative paths depend.
    EXPECT_EQ(std::filesystem::current_path(), before);

    TIniFile(program.windows.ini.FileName())
        .WriteString("Main", "ScriptPath", scripts.File("none.cmd"));
    form.ImportExecute();
    // The dialogs add up over both runs, so the second message is at index 1. Its text is fixed
    // and says start.cmd, although the INI file names none.cmd.
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].text,
              Utf8ToAnsi("Файл скрипта импорта (start.cmd) не найден, проверьте настройки!"));
}

} // namespace
