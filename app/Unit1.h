// The main window: its frame (pages, menus, the actions with their shortcuts), the
// filter page with its grid and totals, the filling of the filter lists, the clearing
// of the database, the reports page with its three reports and their preview, and the
// switched-off name-resolution page with the script runner.
#pragma once

#include <string>
#include <vector>

#include "app/import/LogFilter.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/gui/Forms.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TDBGrid;
class TDateTimePicker;
class TDataSet;
class TDataSource;
class TDVXDatabase;
class TDVXQuery;
class TpDVXDataSet;
class TpDVXQuery;
class TpDVXTransaction;
class TqvCSVExport;
class TqvDBDataSet;
class TqvHTMExport;
class TqvJPEGExport;
class TqvOLEExcelExport;
class TqvPreview;
class TqvReport;
class TqvRTFExport;
class TqvRtfAdvExport;
class TqvTextExport;

// Reslove and the page "DNS Resolve (F6)" are disabled as stored and nothing enables
// them; Import (the import script) is on no menu, button or key. Their handlers work when
// called.
//
// The statements, data sets and transactions are components of the window; SetDatabase
// binds them to the connection (the data module does, when it is created). The window
// uses the report engine while it lives (it starts it, counted, and ends it).
class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner);
    ~TForm1() override;

    // Binds every statement, data set and transaction of the window to `database`.
    void SetDatabase(TDVXDatabase* database);

    QMenuBar* MainMenu1;
    QMenu* OperationsMenu;
    QMenu* HelpMenu;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* DNSRESolve;
    // What the window is busy with ("Очистка базы..."), below the pages.
    QStatusBar* StatusBar1;

    // ActionList1
    QAction* Help;
    QAction* NativeImport;
    QAction* Analyze;
    QAction* Filtering;
    QAction* Reslove;
    QAction* Report;
    QAction* EraseBase;
    QAction* Import;
    // The menu item of the settings window.
    QAction* Setup;

    // --- the filter page ---------------------------------------------------------------
    QGroupBox* GroupBox1;
    QCheckBox* CheckBox1;
    TDateTimePicker* StartDate;
    TDateTimePicker* EndDate;
    QLabel* Label1;
    QLineEdit* DESTPORT;
    QLabel* Label2;
    QLineEdit* DESTIP;
    QLabel* Label3;
    QLineEdit* SOURCEIP;
    QLabel* Label4;
    QComboBox* CB_PROTO;
    QLabel* Label5;
    QComboBox* CB_REC_IF;
    QLabel* Label6;
    QComboBox* CB_DEST_IF;
    QLabel* Label7;
    QComboBox* CB_RULE;
    // The bold hint above the edits.
    QLabel* Label8;
    QPushButton* bAnalyze;
    QPushButton* BImport;
    QLabel* Label9;
    QPlainTextEdit* RSCount;
    QLabel* Label10;
    QPlainTextEdit* Sent;
    QLabel* Label11;
    QPlainTextEdit* Downloaded;
    TDBGrid* DBGrid1;
    QLabel* StaticText1;

    TpDVXDataSet* fdsSearch;
    TDataSource* DataSource;
    TpDVXQuery* LinesNum;
    // Read, concurrency, nowait; commits when the connection goes.
    TpDVXTransaction* wTran;
    // Write, read committed, nowait; rolls back when the connection goes.
    TpDVXTransaction* wUpdate;
    TpDVXDataSet* CBDataset;
    TpDVXQuery* pERASEBASE;

    // --- the reports page -----------------------------------------------------------------
    QPushButton* Button1;
    QComboBox* CB_Report;
    QLabel* Label12;
    QLineEdit* TopCount;
    TDateTimePicker* repStartDate;
    TDateTimePicker* repEndDate;
    QCheckBox* repAllTime;
    TqvPreview* qvPreview1;
    // Their templates come from the program's resources, read as the form property
    // ReportForm; all three show their pages in qvPreview1.
    TqvReport* qvReportPROTO;
    TqvReport* qvReportRULES;
    TqvReport* qvReportDESTIP;
    TqvDBDataSet* qvDBDataSet1;
    TqvDBDataSet* qvDBDataSet2;
    TqvDBDataSet* qvDBDataSet3;
    // In wTran; the 64-bit sums arrive as BCD fields. FDSReporsSUM is the third report's
    // totals, found by its name.
    TpDVXDataSet* FDSReporsPROTO;
    TpDVXDataSet* FDSReporsRULEIP;
    TpDVXDataSet* FDSReporsDESTIP;
    TpDVXDataSet* FDSReporsSUM;
    // The export filters the preview's save dialog offers, one entry each, in this order.
    TqvRTFExport* qvRTFExport1;
    TqvHTMExport* qvHTMExport1;
    TqvOLEExcelExport* qvOLEExcelExport1;
    TqvRtfAdvExport* qvRtfAdvExport1;
    TqvJPEGExport* qvJPEGExport1;
    TqvTextExport* qvTextExport1;
    TqvCSVExport* qvCSVExport1;

    // F7: builds the report CB_Report names (nothing for another text) over the period of
    // repStartDate to the end of repEndDate, or the whole table with "Весь период", in
    // wTran, shows it in qvPreview1 and commits wTran. Any error ends wTran before it
    // propagates, so the next report reads a new snapshot. The third report's totals
    // ("Прочие адреса:", "Всего:") cover the same period. An empty TopCount first says
    // that this may take long; one that is no number raises EConvertError before anything
    // is built.
    void Button1Click();
    // TopCount and its caption show for "По IP получателя" only.
    void CB_ReportChange();
    // "Весь период": the report's date pickers take input only while it is unchecked.
    void repAllTimeClick();
    // The reports' variables repStartDate, repEndDate and TOP; other names stay unset.
    void qvReportPROTOGetValue(const std::string& parName, Variant& parValue);
    // Before a spreadsheet export: warns that many pages take long; the export goes on.
    void qvOLEExcelExport1BeforeExport(std::string& fileName, bool& bContinue);

    // --- the name-resolution page -------------------------------------------------------
    QLabel* Label13;
    QLineEdit* IPAddr;
    QLabel* Label14;
    QLineEdit* DNSAddr;
    QPushButton* Resolve;
    QPushButton* Button2;
    TDBGrid* DBGrid2;
    QPlainTextEdit* MemoTest;
    TpDVXQuery* AddDNStoTable;
    TpDVXDataSet* dsGetDESTIP;
    TDataSource* DataSource1;

    // Makes the filter page the active one.
    void FormCreate();
    // F1: the help window, modally.
    void HelpExecute();
    // F2: the import window, modally.
    void NativeImportExecute();
    // "Настройка программы": the settings window, modally.
    void SetupClick();

    // F5: reads the filter from the fields (it becomes AppliedFilter), opens fdsSearch on
    // its WHERE text in wUpdate (the grid reads its rows as it scrolls) and fills the
    // count and totals in wTran, which is committed afterwards, also when opening fails.
    // Errors (EFilterField for a refused port, before any statement runs; the server's)
    // propagate with the grid closed and "Нажмите F5" in the totals.
    void BImportClick();
    // The filter of the fields as they are now.
    TFilter ReadFilter() const;
    // The filter of the last F5 (empty before the first): the totals and the name
    // resolution work on it.
    const TFilter& AppliedFilter() const { return m_filter; }
    // "Весь период": the date pickers take input only while it is unchecked.
    void CheckBox1Click();
    void fdsSearchBeforeOpen(TDataSet* dataSet);
    void fdsSearchAfterOpen(TDataSet* dataSet);
    void LinesNumBeforeExecute();
    // The applied filter's parameters, as text, for those the statement has.
    void dsAssignParams(TDataSet* dataSet);
    void qAssignParams(TDVXQuery* query);

    // F4: the rule and interface lists from every row of LOG, each value once (letter
    // case ignored), in the order the rows arrive, after an empty item.
    void bAnalyzeClick();
    // F8: after "Yes" to the warning ("Нет" is its default button), deletes every row of
    // LOG, resets LOG_ID and reads the table once, which collects the deleted rows, then
    // runs the filter. The grid closes first; the statements run on a worker thread in
    // wUpdate while this window goes on painting, shows "Очистка базы..." and the busy
    // cursor, and the filter's controls (fields, F2, F4, F5, F8) wait. Errors propagate
    // after the worker has ended, with the totals at "Нажмите F5".
    void EraseBaseExecute();

    // The name-resolution page's handlers (see the page).
    void ResolveClick();
    void Button2Click();
    // F6: resolves the distinct destination addresses of the filter's rows whose DNS is
    // NULL and stores each name for every row of its address.
    void ResloveExecute();
    // Runs the import script of [Main] ScriptPath in its folder and waits for its end.
    void ImportExecute();

protected:
    // Closing the main window ends the program.
    void FormClose(TCloseAction& action) override;

private:
    void BuildFilterPage();
    void BuildReportsPage();
    void BuildResolvePage();
    void BuildComponents();
    void BuildReports();
    void BuildExports();
    // Puts the statement into the data set (closed first) and binds the period's
    // parameters that it has.
    void SetReportStatement(TpDVXDataSet& dataSet, const std::vector<std::string>& lines,
                            const TFilter& period);
    // The period condition of the report statements, with its blanks; empty for "Весь
    // период".
    std::string PeriodCondition() const;
    // The period of the report page as filter parameters (the end date's last moment).
    TFilter ReportPeriod() const;
    // Gives fdsSearch's byte counts the field class of their columns: BIGINT in databases
    // made now, INTEGER in older ones, which keep working.
    void MatchByteCountFields();
    // "Нажмите F5" in the count and both totals: no filter result stands there.
    void ShowTotalsHint();
    // The clearing's statements; runs on the clearing's worker thread.
    void EraseLogRows();
    // Stores the host name of an address through AddDNStoTable in wUpdate; on an error
    // wUpdate is rolled back and the error raised.
    void StoreHostName(const std::string& ip, const std::string& hostName);

    TFilter m_filter;
};

// The date of a picker, without time.
TDateTime PickerDate(const QDateEdit* picker);

// The host name of an IPv4 or IPv6 address through the system resolver; empty when the
// text is no address or the address has no name.
std::string ReverseLookup(const std::string& address);

extern TForm1* Form1;
