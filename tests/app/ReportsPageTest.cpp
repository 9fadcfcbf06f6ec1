// The main window's reports page on a LOG of known rows: the three reports built through
// the window (statements, period, the report variables, totals, TopCount), their pages
// recorded line by line, the page's controls, the templates the program carries, and the
// rules report printed into a PDF file as the preview paints it.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/Unit1.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Export.h"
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
#include "tests/app/AppTestSupport.h"
#include "tests/app/ReportsTestSupport.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// Megabytes as bytes.
std::string Mb(double megabytes) {
    // Halves of a megabyte are whole bytes, so the cast loses nothing for the figures used here:
    // 1234.5 gives 1294467072.
    return std::to_string(static_cast<long long>(megabytes * 1048576));
}

// An insert into LOG with the interfaces and ports fixed, since the reports' sums do not depend on
// them here. Sent comes before received in the arguments, while the reports show received first.
std::string Row(const char* stamp, const char* rule, const char* protocol, const char* source,
                const char* destination, double sent, double received) {
    return Insert(std::string("'") + stamp + "', '" + rule + "', '" + protocol + "', 'lan', '" +
                  source + "', 1000, 'wan', '" + destination + "', 80, " + Mb(sent) + ", " +
                  Mb(received));
}

// Four rows inside 2008 (the last on 1 January 2009, the period's end date), one before and
// one after it. Received megabytes: 2 + 1 + 1234.5 + 4 inside, 10 and 5 outside; sent
// 1 + 0.5 + 0 + 3 inside, 10 and 5 outside.
const Strings kRows = {
    Row("2008-03-01 10:00:00", "allow_web", "TCP", "10.0.0.1", "192.168.1.1", 1, 2),
    Row("2008-06-01 00:00:00", "allow_web", "TCP", "10.0.0.1", "192.168.1.1", 0.5, 1),
    Row("2008-07-01 12:00:00", "allow_web", "UDP", "10.0.0.2", "192.168.1.2", 0, 1234.5),
    Row("2009-01-01 23:00:00", "drop_all", "ICMP", "10.1.0.1", "10.0.0.5", 3, 4),
    Row("2007-12-31 23:59:59", "allow_web", "TCP", "10.0.0.1", "192.168.1.1", 10, 10),
    Row("2009-01-02 00:00:00", "drop_all", "TCP", "10.1.0.1", "192.168.1.9", 5, 5),
    "UPDATE LOG SET DNS = 'one.example' WHERE CONNDESTIP = '192.168.1.1'",
    "UPDATE LOG SET DNS = 'two.example' WHERE CONNDESTIP = '192.168.1.2'",
};

} // namespace

// Each object's lines among `objects`, in the order the pages hold them, as "Object: text".
Strings Body(const std::vector<TLine>& lines, std::initializer_list<const char*> objects) {
    Strings body;
    // The pages' lines drive the outer loop, so the order of `objects` does not matter and the
    // result shows how the values of one row follow each other.
    for (const TLine& line : lines) {
        for (const char* object : objects) {
            if (line.Object == object) {
                body.push_back(line.Object + ": " + line.Text);
            }
        }
    }
    return body;
}

// Checks the page as the form stores it, then the controls' reaction to each other, then the links
// from report to data set that the builds rely on.
TEST(ReportsPageControls, AreAsStoredAndTheReportsShowInThePagesPreview) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    EXPECT_EQ(form.Button1->text(), Text("Сформировать (F7)"));
    EXPECT_TRUE(form.Button1->isEnabled());
    QStringList items;
    for (int i = 0; i < form.CB_Report->count(); ++i) {
        items << form.CB_Report->itemText(i);
    }
    // The first item is empty; choosing it builds nothing, as a later test shows.
    EXPECT_EQ(items, (QStringList{"", Text("По протоколам"), Text("По правилам и IP"),
                                  Text("По IP получателя")}));
    EXPECT_EQ(form.CB_Report->currentText(), Text("По протоколам"));
    EXPECT_EQ(form.Label12->text(), Text("Кол-во записей"));
    EXPECT_EQ(form.TopCount->text(), "20");
    // isHidden() asks for the widget's own state. isVisible() would also be false because a parent
    // window or another tab hides it.
    EXPECT_TRUE(form.TopCount->isHidden());
    EXPECT_TRUE(form.Label12->isHidden());
    EXPECT_EQ(form.repStartDate->date(), QDate(2008, 1, 1));
    EXPECT_EQ(form.repEndDate->date(), QDate(2009, 1, 1));
    EXPECT_EQ(form.repAllTime->text(), Text("Весь период"));
    EXPECT_FALSE(form.repAllTime->isChecked());
    EXPECT_TRUE(form.qvPreview1->ShowToolbar());
    EXPECT_EQ(form.qvPreview1->ScrollBars(), TqvPreview::ssBoth);
    EXPECT_EQ(form.qvPreview1->parentWidget(), form.TabSheet2);

    // The count belongs to the destinations report alone, and changing the box's text is enough to
    // show or hide it with its label.
    form.CB_Report->setEditText(Text("По IP получателя"));
    EXPECT_FALSE(form.TopCount->isHidden());
    EXPECT_FALSE(form.Label12->isHidden());
    form.CB_Report->setEditText(Text("По правилам и IP"));
    EXPECT_TRUE(form.TopCount->isHidden());
    EXPECT_TRUE(form.Label12->isHidden());
    // The dates have no meaning for the whole period, so they are disabled while the box is
    // checked; the second click restores the unchecked state.
    form.repAllTime->click();
    EXPECT_FALSE(form.repStartDate->isEnabled());
    EXPECT_FALSE(form.repEndDate->isEnabled());
    form.repAllTime->click();
    EXPECT_TRUE(form.repStartDate->isEnabled());
    EXPECT_TRUE(form.repEndDate->isEnabled());

    // One report with the component that feeds it and the data set behind that, each with the name
    // it must have, since the templates refer to data by name.
    struct ReportCase {
        TqvReport* report;
        const char* name;
        TqvDBDataSet* source;
        const char* sourceName;
        TpDVXDataSet* dataSet;
        const char* dataSetName;
    };
    // The numbers of the sources do not follow the order of the reports: the rules report reads
    // qvDBDataSet3 and the destinations report qvDBDataSet2, as their master data bands say.
    const ReportCase reports[] = {
        {form.qvReportPROTO, "qvReportPROTO", form.qvDBDataSet1, "qvDBDataSet1",
         form.FDSReporsPROTO, "FDSReporsPROTO"},
        {form.qvReportRULES, "qvReportRULES", form.qvDBDataSet3, "qvDBDataSet3",
         form.FDSReporsRULEIP, "FDSReporsRULEIP"},
        {form.qvReportDESTIP, "qvReportDESTIP", form.qvDBDataSet2, "qvDBDataSet2",
         form.FDSReporsDESTIP, "FDSReporsDESTIP"},
    };
    for (const ReportCase& c : reports) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.report->Name(), c.name);
        EXPECT_EQ(c.report->Owner(), &form);
        EXPECT_EQ(c.report->Preview(), form.qvPreview1);
        EXPECT_EQ(c.report->PreviewButtons,
                  (TqvPreviewButtons{pbZoom, pbLoad, pbSave, pbPrint, pbFind, pbHelp, pbExit}));
        EXPECT_EQ(c.report->InitialZoom, pzDefault);
        EXPECT_TRUE(c.report->StoreInDFM);
        EXPECT_FALSE(c.report->RebuildPrinter);
        // Without this handler the bracketed names in the titles would have nobody to answer them.
        EXPECT_TRUE(c.report->OnGetValue);
        EXPECT_EQ(c.report->Pages().Count(), 1) << "the template is read from the program";
        EXPECT_EQ(c.source->Name(), c.sourceName);
        EXPECT_EQ(c.source->DataSet(), c.dataSet);
        EXPECT_EQ(c.dataSet->Name(), c.dataSetName);
    }
    for (TpDVXDataSet* dataSet :
         {form.FDSReporsPROTO, form.FDSReporsRULEIP, form.FDSReporsDESTIP, form.FDSReporsSUM}) {
        SCOPED_TRACE(dataSet->Name());
        EXPECT_EQ(dataSet->Owner(), &form);
        EXPECT_EQ(dataSet->Transaction(), form.wTran);
        EXPECT_EQ(dataSet->DataSource(), form.DataSource);
        EXPECT_EQ(dataSet->Options(), (TpDVXDsOptions{poTrimCharFields, poRefreshAfterPost,
                                                      poStartTransaction, poAutoFormatFields}));
        EXPECT_TRUE(dataSet->PrepareOptions().Contains(psSQLINT64ToBCD));
    }
    // The totals' stored statement has no condition. A build over a period adds one, and a build
    // over the whole time must come back to this text.
    EXPECT_EQ(form.FDSReporsSUM->SelectSQL().Text(),
              "SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT\r\n"
              "FROM LOG\r\n");
}

// A date typed whole over the selected date of a picker, key by key, is the date the page
// filters or reports with; text that is no date is refused where the user sees it.
TEST(ReportsPageControls, BothPagesDatePickersTakeADateTypedOverTheirSelection) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    form.Show();
    // Keyboard focus needs an active window, so the typing waits for it.
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    // Reads the first page's filter as a query would use it; parameters 0 and 1 are the start and
    // the end date.
    auto filterValue = [&form](std::size_t param) {
        return form.ReadFilter().Params.at(param).Value;
    };
    // Asks the report's own value handler, so what is checked is the text that would stand in the
    // title.
    auto reportValue = [&form](const char* name) {
        Variant value;
        form.qvReportPROTOGetValue(name, value);
        return VarToStr(value);
    };
    // `used` is called after the typing and reads the date back by the way its page uses it.
    // `refused` says whether a tooltip must be showing then.
    struct Case {
        const char* name;
        QWidget* page;
        TDateTimePicker* picker;
        std::function<std::string()> used;
        const char* typed;
        std::string expected;
        bool refused;
    } cases[] = {
        {"StartDate", form.TabSheet1, form.StartDate, [&] { return filterValue(0); }, "12.12.2010",
         "12.12.2010", false},
        {"EndDate", form.TabSheet1, form.EndDate, [&] { return filterValue(1); }, "12.12.2010",
         "12.12.2010 23:59:59.9999", false},
        {"repStartDate", form.TabSheet2, form.repStartDate,
         [&] { return reportValue("repStartDate"); }, "12.12.2010", "12.12.2010", false},
        {"repEndDate", form.TabSheet2, form.repEndDate, [&] { return reportValue("repEndDate"); },
         "12.12.2010", "- 12.12.2010", false},
        {"repStartDate refused", form.TabSheet2, form.repStartDate,
         [&] { return reportValue("repStartDate"); }, "31.02.2010", "12.12.2010", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The picker's tab has to be the current one before the picker can take the focus.
        form.PageControl1->setCurrentWidget(c.page);
        c.picker->setFocus();
        ASSERT_TRUE(RunEventsUntil([&] { return c.picker->hasFocus(); }));
        // Selects the whole date, so the keys that follow replace it instead of editing one part.
        QTest::keyClick(c.picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.picker, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.used(), c.expected);
        EXPECT_EQ(QToolTip::isVisible(), c.refused);
        // Takes the message away, so that the next case does not find the tooltip of this one.
        QToolTip::hideText();
    }
}

// The list of filters is global to the program, so the test expects the window's seven in this
// order and nothing else.
TEST(ReportsPageControls, TheWindowsExportFiltersAreRegisteredWithTheirSettings) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    const std::pair<TqvExportFilter*, const char*> filters[] = {
        {form.qvRTFExport1, "qvRTFExport1"},           {form.qvHTMExport1, "qvHTMExport1"},
        {form.qvOLEExcelExport1, "qvOLEExcelExport1"}, {form.qvRtfAdvExport1, "qvRtfAdvExport1"},
        {form.qvJPEGExport1, "qvJPEGExport1"},         {form.qvTextExport1, "qvTextExport1"},
        {form.qvCSVExport1, "qvCSVExport1"},
    };
    const std::vector<TqvExportFilterEntry>& entries = ExportFilters();
    // Fatal, because the loop indexes `filters` by the entries' count.
    ASSERT_EQ(entries.size(), std::size(filters)) << "one entry a filter";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(filters[i].second);
        EXPECT_EQ(entries[i].Filter, filters[i].first);
        EXPECT_EQ(filters[i].first->Name(), filters[i].second);
        EXPECT_EQ(filters[i].first->Owner(), &form);
        EXPECT_TRUE(filters[i].first->ShowDialog);
    }
    EXPECT_EQ(form.qvRTFExport1->ScaleX, 1.3);
    EXPECT_EQ(form.qvRTFExport1->ScaleY, 1.0);
    // The casts bring the pointers to their common base, so the list has one element type and the
    // loop can read the scales they share.
    for (TqvTextExport* grid : {static_cast<TqvTextExport*>(form.qvHTMExport1), form.qvTextExport1,
                                static_cast<TqvTextExport*>(form.qvCSVExport1)}) {
        SCOPED_TRACE(grid->Name());
        EXPECT_EQ(grid->ScaleX, 1.0);
        EXPECT_EQ(grid->ScaleY, 1.0);
    }
    EXPECT_EQ(form.qvCSVExport1->Delimiter, ';');
    EXPECT_EQ(form.qvRtfAdvExport1->ScaleX, 1.0);
    EXPECT_TRUE(form.qvRtfAdvExport1->PageBreaks);
    EXPECT_EQ(form.qvJPEGExport1->Quality, 90);
    EXPECT_TRUE(form.qvJPEGExport1->CropImages);

    // Before a spreadsheet export: the warning, then the export goes on.
    ScriptedDialogs dialogs;
    std::string name = "book.xlsx";
    // Starts as false, so the true checked below can come from the handler alone.
    bool proceed = false;
    ASSERT_TRUE(form.qvOLEExcelExport1->OnBeforeExport);
    form.qvOLEExcelExport1->OnBeforeExport(name, proceed);
    EXPECT_TRUE(proceed);
    // The name is passed by reference and the handler must leave it as it was.
    EXPECT_EQ(name, "book.xlsx");
    ASSERT_EQ(dialogs.Shown().size(), 1U);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkMessage);
    EXPECT_EQ(dialogs.Shown()[0].text,
              Utf8ToAnsi("ВНИМАНИЕ! Если количество страниц больше 1 - экспорт в Excel может "
                         "занять продолжительное время"));
}

// Builds the same report twice on the same window, first over the period and then over everything,
// so the second build also shows that the condition of the first has gone from the statement.
TEST_F(ReportsPage, ProtocolsOverThePeriodAndOverTheWholeTable) {
    Execute(Database(), kRows);
    Choose("По протоколам");
    Form().Button1Click();
    EXPECT_EQ(Form().PageControl1->currentWidget(), Form().TabSheet2);
    // Column 3 of the statement is the received sum, so the order is by received bytes, the most
    // first.
    EXPECT_EQ(Form().FDSReporsPROTO->SelectSQL().Text(),
              "SELECT LOG.CONNIPPROTO, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) "
              "SUM_OF_TERMSENT FROM LOG \r\n"
              " WHERE (LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE) \r\n"
              " GROUP BY LOG.CONNIPPROTO  ORDER BY 3 DESC \r\n");
    // A transaction left open would keep the read going after the report is done.
    EXPECT_FALSE(Form().wTran->Active()) << "committed after the build";
    EXPECT_EQ(Form().qvPreview1->ConnectedReport(), Form().qvReportPROTO);
    std::vector<TLine> lines = Shown(*Form().qvReportPROTO);
    // The heights on paper come from the template's: the header band moves from 51 to the top of
    // the printable area at 18, so Memo7 goes from 56 to 56 - 51 + 18 = 23 and the headings from
    // 111 to 78.
    const std::vector<TLine> heading = {
        {1, "Memo7", 32, 23, "Отчет по протоколам 01.01.2008 - 01.01.2009"},
        {1, "Memo1", 156, 78, "Протокол"},
        {1, "Memo5", 260, 78, "Получено, мб"},
        {1, "Memo3", 388, 78, "Отправлено, мб"},
    };
    ASSERT_GE(lines.size(), heading.size());
    EXPECT_EQ(std::vector<TLine>(lines.begin(), lines.begin() + 4), heading);
    // Received megabytes first, the most first; the sent ones keep the template's blank.
    EXPECT_EQ(
        Body(lines, {"Memo2", "Memo6", "Memo4"}),
        (Strings{"Memo2: UDP", "Memo6: 1\u00A0234,50", "Memo4: 0,00 ", "Memo2: ICMP", "Memo6: 4,00",
                 "Memo4: 3,00 ", "Memo2: TCP", "Memo6: 3,00", "Memo4: 1,50 "}));
    // The header takes 80 from 18 on, so the rows stand at 98, 118 and 138; the third is the last.
    EXPECT_EQ(lines.back().Y, 138) << "one band of 20 below the other";

    Choose("По протоколам", true);
    Form().Button1Click();
    EXPECT_EQ(Form().FDSReporsPROTO->SelectSQL().Text(),
              "SELECT LOG.CONNIPPROTO, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) "
              "SUM_OF_TERMSENT FROM LOG \r\n"
              " GROUP BY LOG.CONNIPPROTO  ORDER BY 3 DESC \r\n");
    lines = Shown(*Form().qvReportPROTO);
    EXPECT_EQ(Texts(lines, "Memo7"), Strings{"Отчет по протоколам за весь период "});
    // The two rows outside the period are both TCP: 3 + 10 + 5 = 18 received and 1.5 + 10 + 5 =
    // 16.5 sent. That lifts TCP above ICMP, so the order changes along with the sums.
    EXPECT_EQ(
        Body(lines, {"Memo2", "Memo6", "Memo4"}),
        (Strings{"Memo2: UDP", "Memo6: 1\u00A0234,50", "Memo4: 0,00 ", "Memo2: TCP", "Memo6: 18,00",
                 "Memo4: 16,50 ", "Memo2: ICMP", "Memo6: 4,00", "Memo4: 3,00 "}));
}

TEST_F(ReportsPage, RulesWithTheirSourcesTotalsPerRuleAndTheGrandTotal) {
    Execute(Database(), kRows);
    Choose("По правилам и IP");
    Form().Button1Click();
    // Sorting by rule comes first because the group header starts a new group when the rule
    // changes; within a rule, column 4 puts the source that received most on top.
    EXPECT_EQ(Form().FDSReporsRULEIP->SelectSQL().Text(),
              "SELECT LOG.RULE, LOG.CONNSRCIP, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( "
              "LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG \r\n"
              " WHERE (LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE) \r\n"
              " GROUP BY LOG.RULE, LOG.CONNSRCIP ORDER BY LOG.RULE, 4 DESC\r\n");
    const std::vector<TLine> lines = Shown(*Form().qvReportRULES);
    EXPECT_EQ(Texts(lines, "Memo13"),
              Strings{"Отчет по правилам и IP источника 01.01.2008 - 01.01.2009"});
    // The group footers add up one rule, 1234.5 + 3 = 1237.5 and then 4, starting again for the
    // second. The master footer adds both: 1241.5 received and 1.5 + 3 = 4.5 sent.
    EXPECT_EQ(Body(lines, {"Memo12", "Memo10", "Memo5", "Memo2", "Memo6", "Memo4", "Memo14",
                           "Memo8", "Memo7"}),
              (Strings{"Memo12: allow_web", "Memo10: 10.0.0.2", "Memo5: 1\u00A0234,50",
                       "Memo2: 0,00", "Memo10: 10.0.0.1", "Memo5: 3,00", "Memo2: 1,50",
                       "Memo6: 1\u00A0237,50", "Memo4: 1,50", "Memo12: drop_all",
                       "Memo10: 10.1.0.1", "Memo5: 4,00", "Memo2: 3,00", "Memo6: 4,00",
                       "Memo4: 3,00", "Memo14: ВСЕГО:", "Memo8: 1\u00A0241,50", "Memo7: 4,50"}));
}

TEST_F(ReportsPage, DestinationsCountTheRestAndTheWholeOverTheChosenPeriod) {
    Execute(Database(), kRows);
    // With room for two of the period's three destinations, one is left over to fill the line of
    // the other addresses.
    Choose("По IP получателя", false, "2");
    Form().Button1Click();
    EXPECT_EQ(Form().FDSReporsDESTIP->SelectSQL().Text(),
              "SELECT \r\n"
              " FIRST 2\r\n"
              " LOG.CONNDESTIP, LOG.CONNDESTIF, LOG.CONNIPPROTO, DNS, SUM( LOG.ORIGSENT ) "
              "SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG \r\n"
              " WHERE (LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE) \r\n"
              " GROUP BY LOG.CONNDESTIP, DNS, LOG.CONNDESTIF, LOG.CONNIPPROTO ORDER BY 6 DESC\r\n");
    // The totals must run over the same period as the list. Otherwise the difference between them
    // would count rows the report does not cover.
    EXPECT_EQ(Form().FDSReporsSUM->SelectSQL().Text(),
              "SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT\r\n"
              "FROM LOG\r\n"
              " WHERE (LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE) \r\n");
    std::vector<TLine> lines = Shown(*Form().qvReportDESTIP);
    EXPECT_EQ(Texts(lines, "Memo13"), Strings{"Отчет по IP получателя 01.01.2008 - 01.01.2009"});
    EXPECT_EQ(Texts(lines, "Memo21"), Strings{"Top - 2"});
    EXPECT_EQ(Body(lines, {"Memo10", "Memo23", "Memo12", "Memo5", "Memo2"}),
              (Strings{"Memo10: 192.168.1.2", "Memo23: two.example", "Memo12: UDP",
                       "Memo5: 1\u00A0234,50", "Memo2: 0,00", "Memo10: 10.0.0.5", "Memo12: ICMP",
                       "Memo5: 4,00", "Memo2: 3,00"}));
    // The selected, the rest of the period (1,241.5 - 1,238.5 received, 4.5 - 3 sent) and
    // the period's whole; the rows outside the period count nowhere.
    EXPECT_EQ(Body(lines, {"Memo14", "Memo8", "Memo7", "Memo20", "Memo19", "Memo18", "Memo17",
                           "Memo16", "Memo15"}),
              (Strings{"Memo14: Всего выбрано:", "Memo8: 1\u00A0238,50", "Memo7: 3,00",
                       "Memo20: Прочие адреса:", "Memo19: 3,00", "Memo18: 1,50",
                       "Memo17: Всего:", "Memo16: 1\u00A0241,50", "Memo15: 4,50"}));

    // Builds again over everything, after the totals' statement was given a condition by the first
    // build.
    Choose("По IP получателя", true, "2");
    Form().Button1Click();
    EXPECT_EQ(Form().FDSReporsSUM->SelectSQL().Text(),
              "SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT\r\n"
              "FROM LOG\r\n")
        << "the stored statement";
    lines = Shown(*Form().qvReportDESTIP);
    EXPECT_EQ(Texts(lines, "Memo13"), Strings{"Отчет по IP получателя за весь период "});
    EXPECT_EQ(Body(lines, {"Memo10", "Memo5", "Memo2"}),
              (Strings{"Memo10: 192.168.1.2", "Memo5: 1\u00A0234,50", "Memo2: 0,00",
                       "Memo10: 192.168.1.1", "Memo5: 13,00", "Memo2: 11,50"}));
    EXPECT_EQ(Body(lines, {"Memo8", "Memo7", "Memo19", "Memo18", "Memo16", "Memo15"}),
              (Strings{"Memo8: 1\u00A0247,50", "Memo7: 11,50", "Memo19: 9,00", "Memo18: 8,00",
                       "Memo16: 1\u00A0256,50", "Memo15: 19,50"}));
}

TEST_F(ReportsPage, TopCountChoosesHowManyDestinationsAreListed) {
    Execute(Database(), kRows);
    // `listed` is the number of destination rows expected, and `warned` whether the message about
    // a long run must appear.
    struct TopCase {
        const char* top;
        std::size_t listed;
        bool warned;
    } cases[] = {{"2", 2, false}, {"$2", 2, false}, {" 1", 1, false},
                 {"0", 3, false}, {"-1", 3, false}, {"", 3, true}};
    for (const TopCase& c : cases) {
        SCOPED_TRACE(std::string("TopCount \"") + c.top + "\"");
        // Made anew for each case, so the messages counted belong to this build.
        ScriptedDialogs dialogs;
        Choose("По IP получателя", false, c.top);
        Form().Button1Click();
        EXPECT_EQ(Texts(Shown(*Form().qvReportDESTIP), "Memo10").size(), c.listed);
        // The label repeats the field as typed, "Top - $2" and not the number it stands for.
        EXPECT_EQ(Texts(Shown(*Form().qvReportDESTIP), "Memo21"),
                  Strings{std::string("Top - ") + c.top});
        const bool warned = std::any_of(
            dialogs.Shown().begin(), dialogs.Shown().end(), [](const TDialogRequest& request) {
                return request.kind == TDialogKind::dkMessage &&
                       request.text == Utf8ToAnsi("Это может занять долгое время");
            });
        EXPECT_EQ(warned, c.warned);
        // Rules out further messages besides the expected one.
        EXPECT_EQ(dialogs.Shown().size(), c.warned ? 1U : 0U);
    }

    // Text that is no number stops before anything is built: the preview keeps its pages.
    Choose("По протоколам");
    Form().Button1Click();
    const std::vector<TLine> before = Shown(*Form().qvReportPROTO);
    // One text that is no number and one just past the largest 32-bit number.
    for (const char* top : {"abc", "2147483648"}) {
        SCOPED_TRACE(top);
        Choose("По IP получателя", false, top);
        try {
            Form().Button1Click();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), Utf8ToAnsi("В поле \"Кол-во записей\" должно быть целое число "
                                              "от -2147483648 до 2147483647"));
        }
        // The error must come before the transaction is started and before the preview is given
        // another report.
        EXPECT_FALSE(Form().wTran->Active());
        EXPECT_EQ(Form().qvPreview1->ConnectedReport(), Form().qvReportPROTO);
        EXPECT_EQ(Shown(*Form().qvReportPROTO), before);
    }
}

TEST_F(ReportsPage, TheEmptyItemBuildsNothingAndKeepsThePages) {
    Execute(Database(), kRows);
    Choose("По правилам и IP");
    Form().Button1Click();
    const std::vector<TLine> before = Shown(*Form().qvReportRULES);
    // Starts recording after the first build, so the list holds what the empty choice would
    // execute.
    ExecutedStatements statements;
    Choose("");
    Form().Button1Click();
    EXPECT_TRUE(statements.texts.empty());
    // The empty choice still leaves the user on the reports page.
    EXPECT_EQ(Form().PageControl1->currentWidget(), Form().TabSheet2);
    EXPECT_EQ(Form().qvPreview1->ConnectedReport(), Form().qvReportRULES);
    EXPECT_EQ(Shown(*Form().qvReportRULES), before);
}

// Works out from the bands' heights where the pages must break and compares that with the rows
// found on each.
TEST_F(ReportsPage, OneRuleOfManySourcesRunsOverPagesAsItsBandsFill) {
    Execute(Database(), {OneRuleOfManySources(120)});
    Choose("По правилам и IP");
    Form().Button1Click();
    const std::vector<TLine> lines = Shown(*Form().qvReportRULES);
    // A4 on the virtual printer: 1071 units high, 18 of them unprintable at either edge, so
    // bands lie from 18 to 1053. Page 1: the page header (74) and the group header (20), then
    // rows of 20 while one more fits; later pages: the page header, then rows.
    const int top = 18;
    const int bottom = 1071 - 18;
    // Whole rows that fit: (1053 - 112) / 20 = 941 / 20 gives 47 on the first page and (1053 - 92)
    // / 20 = 961 / 20 gives 48 on a full later one. The checks below pin these numbers, so a
    // changed band height is noticed here first.
    const int firstRows = (bottom - (top + 74 + 20)) / 20;
    const int fullRows = (bottom - (top + 74)) / 20;
    ASSERT_EQ(firstRows, 47);
    ASSERT_EQ(fullRows, 48);
    std::map<int, int> rowsPerPage;
    for (const TLine& line : lines) {
        if (line.Object == "Memo10") {
            ++rowsPerPage[line.Page];
        }
    }
    // The third page takes what is left, 120 - 47 - 48 = 25 rows.
    EXPECT_EQ(rowsPerPage,
              (std::map<int, int>{{1, firstRows}, {2, fullRows}, {3, 120 - firstRows - fullRows}}));
    EXPECT_EQ(Form().qvPreview1->Window->Pages->Count(), 3);
    // Headers on every page; the totals after the last row.
    EXPECT_EQ(Texts(lines, "Memo11"), (Strings{"RULE", "RULE", "RULE"}));
    for (const TLine& line : lines) {
        if (line.Object == "Memo14" || line.Object == "Memo6") {
            EXPECT_EQ(line.Page, 3) << line;
        }
    }
    // Searches from the end for the last data row, as the totals come after it.
    const TLine& lastRow = *std::find_if(lines.rbegin(), lines.rend(),
                                         [](const TLine& line) { return line.Object == "Memo10"; });
    // The group header is not repeated on page 3, so its 25th row stands at 18 + 74 + 20 * 24 =
    // 572.
    EXPECT_EQ(lastRow.Y, top + 74 + 20 * (120 - firstRows - fullRows - 1));
    EXPECT_EQ(Texts(lines, "Memo10").front(), "10.3.0.0") << "the most received first";
}

// Rule "A" fills the first page with its 47 sources; its footer moves to the second page
// and totals rule "A" there, as the rule "B" after it and the grand total do theirs.
TEST_F(ReportsPage, ARuleWhoseTotalsMoveToTheNextPageShowsItsOwnSums) {
    // With 47 rows the first page is used up to 112 + 940 = 1052 of 1053, which leaves no room for
    // a footer of 20.
    Execute(Database(), {RuleOfManySources("A", 47, 100), RuleOfManySources("B", 1, 5)});
    Choose("По правилам и IP", true);
    Form().Button1Click();
    const std::vector<TLine> lines = Shown(*Form().qvReportRULES);
    // The page number goes into each entry, because where a total lands matters here as much as
    // its sum. Sums taken after the page break must not be mixed with those of rule "B", whose
    // header follows on the same page.
    std::vector<std::string> totals;
    for (const TLine& line : lines) {
        if (line.Object == "Memo12" || line.Object == "Memo6" || line.Object == "Memo4" ||
            line.Object == "Memo8" || line.Object == "Memo7") {
            totals.push_back(std::to_string(line.Page) + " " + line.Object + ": " + line.Text);
        }
    }
    // Received 100 down to 54 MB over rule "A": 3 619; sent 1 MB each.
    EXPECT_EQ(totals, (Strings{"1 Memo12: A", "2 Memo6: 3\u00A0619,00", "2 Memo4: 47,00",
                               "2 Memo12: B", "2 Memo6: 5,00", "2 Memo4: 1,00",
                               "2 Memo8: 3\u00A0624,00", "2 Memo7: 48,00"}));
    EXPECT_EQ(Texts(lines, "Memo10").size(), 48U);
}

namespace {

// The pixels of an image darker than mid-grey.
class TInk {
public:
    // Reduces the image to one bit a pixel, so that later comparisons ignore colour and the grey
    // levels of smoothed edges.
    explicit TInk(const QImage& image)
        : m_width(image.width()), m_height(image.height()),
          m_ink(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height)) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                m_ink[Index(x, y)] = qGray(image.pixel(x, y)) < 128;
            }
        }
    }

    std::size_t Pixels() const { return m_ink.size(); }
    std::size_t Count() const { return static_cast<std::size_t>(std::ranges::count(m_ink, true)); }

    // The share of all pixels that are ink in one and have no ink within a pixel (a quarter
    // of a millimetre at 96 per inch) in the other: rasterisers differ in where an edge
    // falls, and the screen's text is a little larger than the paper's.
    friend double Unmatched(const TInk& a, const TInk& b) {
        std::size_t unmatched = 0;
        for (int y = 0; y < a.m_height; ++y) {
            for (int x = 0; x < a.m_width; ++x) {
                // A pixel adds at most one: ink in one image is also near itself, so both
                // conditions cannot hold together. Counting both directions finds ink that is
                // missing as well as ink that is extra.
                unmatched += (a.At(x, y) && !b.Near(x, y)) + (b.At(x, y) && !a.Near(x, y));
            }
        }
        // The share is of all pixels, not of the inked ones, so the limit depends on how full a
        // page is. Both images must have the same size, as the loops run over the first one's.
        return static_cast<double>(unmatched) / static_cast<double>(a.Pixels());
    }

private:
    // Rows lie one after another; in an image 794 wide the pixel (3, 2) is at 2 * 794 + 3 = 1591.
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
               static_cast<std::size_t>(x);
    }
    // Tests the bounds before the index, so Near() may ask beyond the edges and gets no ink there.
    bool At(int x, int y) const {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && m_ink[Index(x, y)];
    }
    // Looks at the pixel and its eight neighbours.
    bool Near(int x, int y) const {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (At(x + dx, y + dy)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The sizes are declared before m_ink because members are initialised in this order and the
    // vector's length is computed from them.
    int m_width;
    int m_height;
    std::vector<bool> m_ink;
};

// A prepared page as the preview's painter draws it into a white image of `size`.
QImage Painted(TqvEMFPages& pages, int index, QSize size) {
    TBitmap bitmap(size.width(), size.height());
    // The page is drawn over this background; without it the unpainted parts would not be sure to
    // count as free of ink.
    bitmap.Canvas().Brush().SetColor(clWhite);
    bitmap.Canvas().FillRect(Rect(0, 0, size.width(), size.height()));
    pages.DrawShownPage(index, bitmap.Canvas(), Rect(0, 0, size.width(), size.height()));
    // Frees what drawing the page has loaded, once the bitmap holds the result.
    pages.ReleasePageObjects(index);
    return bitmap.Image();
}

// Text with its no-break spaces and runs of white space as single blanks.
QString Blanks(QString text) {
    // Recorded lines and text from the PDF both go through this, so that a number such as 1 234,50
    // compares equal whichever blank parts its thousands.
    return text.replace(QChar(0xA0), ' ').simplified();
}

// A word of a PDF page and its box in report units (96 to the inch, from the page's top
// left), as pdftotext finds it.
struct TPdfWord {
    QString Text;
    QRectF Box;
};

// Pages count from 1 here, as pdftotext counts them, while the preview's pages count from 0.
std::vector<TPdfWord> PdfWords(const QString& pdf, int page) {
    const QString number = QString::number(page);
    const QString xml = RunTool("pdftotext", {"-bbox", "-f", number, "-l", number, pdf, "-"});
    // Captures the four edges and then the text. The expression is static, so it is compiled once
    // for all pages.
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    // PDF coordinates are points of 1/72 inch: a page 595 points wide is 793.3 report units.
    const double unitsPerPoint = 96.0 / 72.0;
    std::vector<TPdfWord> words;
    for (const QRegularExpressionMatch& match : word.globalMatch(xml)) {
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        words.push_back(
            {match.captured(5), QRectF(topLeft * unitsPerPoint, bottomRight * unitsPerPoint)});
    }
    return words;
}

} // namespace

// Compares the printed file with the prepared pages in three steps for each page: the text is all
// there, the words of the header fit their boxes, and the picture matches the one the preview
// draws.
TEST_F(ReportsPage, TheRulesReportPrintsIntoAPdfAsThePreviewPaintsIt) {
    Execute(Database(), {OneRuleOfManySources(120)});
    Choose("По правилам и IP");
    Form().Button1Click();
    const std::vector<TLine> lines = Shown(*Form().qvReportRULES);
    TempFolder folder;
    const std::string pdf = folder.File("rules.pdf");
    const QString pdfName = QString::fromStdString(pdf);
    // The output name belongs to the shared printer, so it is set just before the job and changed
    // again after it, to keep other prints from this file.
    Printer().SetOutputFileName(pdf);
    Form().qvReportRULES->PrintPreparedReport("", 1, true, ppAll);
    Printer().SetOutputFileName("");
    EXPECT_EQ(PdfField(pdf, "Pages"), "3");
    // A4 in points, on each of the three pages.
    EXPECT_EQ(PdfPageSizes(pdf), (std::vector<std::pair<int, int>>(3, {595, 842}))) << "A4";
    EXPECT_TRUE(RunTool("pdftotext", {pdfName, "-"})
                    .contains(Text("Отчет по правилам и IP источника 01.01.2008 - 01.01.2009")));

    // At 96 dots to the inch one pixel is one report unit, so the PNG files have the size at which
    // the preview's painter is asked to draw.
    RunTool("pdftoppm", {"-r", "96", "-png", pdfName, QString::fromStdString(folder.File("page"))});
    TqvEMFPages& pages = *Form().qvPreview1->Window->Pages;
    ASSERT_EQ(pages.Count(), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const QString number = QString::number(page);
        const QString text =
            Blanks(RunTool("pdftotext", {"-f", number, "-l", number, pdfName, "-"}));
        // Looks for each recorded line of this page in the page's text as a whole, so the order in
        // which pdftotext puts out the columns does not matter.
        for (const TLine& line : lines) {
            if (line.Page == page) {
                EXPECT_TRUE(text.contains(Blanks(QString::fromStdString(line.Text)))) << line;
            }
        }
        // The words of the title and the headings lie whole inside their boxes on paper,
        // where the page's printable area fills the sheet.
        const std::vector<TPdfWord> words = PdfWords(pdfName, page);
        const TqvView* header = Form().qvReportRULES->FindObject("Band1");
        const TqvPrnInfo& area = pages.Pages(page - 1).PrnInfo;
        // Stretches the page's printable area to the full sheet, 595 points = 793.3 units across
        // and 842 points = 1122.7 units down. Recorded positions times these factors can be
        // compared with the boxes of the PDF's words.
        const double kx = 595 * 96.0 / 72 / area.Pgw;
        const double ky = 842 * 96.0 / 72 / area.Pgh;
        for (const TLine& line : lines) {
            const TqvView* object = Form().qvReportRULES->FindObject(line.Object);
            // Goes on with the title and headings of this page. The header ends at 33 + 74 = 107
            // in the template, above the group header at 136; data and totals are left to the
            // other checks.
            if (line.Page != page || object->Top >= header->Top + header->Height) {
                continue;
            }
            SCOPED_TRACE(line.Object);
            const QRectF box(line.X * kx, line.Y * ky, object->Width * kx, object->Height * ky);
            // pdftotext gives boxes for single words, so a heading is split at its blanks and each
            // part is looked for by itself.
            for (const QString& part : Text(line.Text.c_str()).split(' ', Qt::SkipEmptyParts)) {
                EXPECT_TRUE(std::ranges::any_of(words, [&](const TPdfWord& w) {
                    // The same word may stand elsewhere on the page, so text and place must both
                    // fit. A word reaching over the edge of its box by any amount does not count.
                    return w.Text == part && box.contains(w.Box);
                })) << part.toStdString();
            }
        }
        const QImage printed(
            QString::fromStdString(folder.File("page-" + number.toStdString() + ".png")));
        // A4 at 96 to the inch, rounded up. Fatal, because the comparison below needs two images
        // of one size.
        ASSERT_EQ(printed.size(), QSize(794, 1123));
        const TInk painted(Painted(pages, page - 1, printed.size()));
        // Two blank images would match perfectly, so the painted page must first prove to hold
        // something: more than 891662 / 50 = 17833 dark pixels.
        EXPECT_GT(painted.Count(), painted.Pixels() / 50) << "a table of ink";
        // Up to 2 in 100 of all pixels may lack a counterpart, which leaves room for the
        // differences between the two rasterisers but not for a table that is missing or moved.
        EXPECT_LT(Unmatched(TInk(printed), painted), 0.02);
    }
}
