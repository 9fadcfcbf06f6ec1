// The main window's reports page: the three statements, their period, the report
// variables and the building of the chosen report into the page's preview.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "app/Unit1.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report_ui/QV_View.h"

namespace {

// The stored statement of FDSReporsSUM, before its period.
const char* const kSumLines[] = {
    "SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT", "FROM LOG"};

// The statement's lines without the empty ones (the period's, with "Весь период").
std::vector<std::string> Present(std::vector<std::string> lines) {
    // The order of the remaining lines is kept, which matters because they form one statement. The
    // list is taken by value, so the caller's own is not changed.
    std::erase_if(lines, [](const std::string& line) { return line.empty(); });
    return lines;
}

} // namespace

// Shows the row limit and its label for the report by destination address alone, since
// Button1Click reads TopCount in that branch and in no other.
void TForm1::CB_ReportChange() {
    const bool destinations = CB_Report->currentText() == Text("По IP получателя");
    TopCount->setVisible(destinations);
    Label12->setVisible(destinations);
}

// The dates stay readable while disabled: ReportPeriod still takes them, and PeriodCondition
// decides by the check box whether the statement uses them.
void TForm1::repAllTimeClick() {
    const bool allTime = repAllTime->isChecked();
    repStartDate->setEnabled(!allTime);
    repEndDate->setEnabled(!allTime);
}

// Answers the report's questions about its variables by name. A name other than these three leaves
// parValue as it came.
void TForm1::qvReportPROTOGetValue(const std::string& parName, Variant& parValue) {
    const bool allTime = repAllTime->isChecked();
    if (parName == "repStartDate") {
        parValue =
            Variant(allTime ? Utf8ToAnsi("за весь период") : DateToStr(PickerDate(repStartDate)));
    } else if (parName == "repEndDate") {
        // Empty for the whole period, because repStartDate then already carries the full phrase.
        // Otherwise the leading dash joins this text to the start date printed before it.
        parValue = Variant(allTime ? std::string() : "- " + DateToStr(PickerDate(repEndDate)));
    } else if (parName == "TOP") {
        // The text as typed, not the parsed number: "10" gives "Top - 10", and an empty field
        // leaves "Top - ".
        parValue = Variant("Top - " + FromQString(TopCount->text()));
    }
}

// Only warns about the duration: the export goes on whatever the number of pages.
void TForm1::qvOLEExcelExport1BeforeExport(std::string& /*fileName*/, bool& bContinue) {
    ShowMessage(Utf8ToAnsi("ВНИМАНИЕ! Если количество страниц больше 1 - экспорт в Excel может "
                           "занять продолжительное время"));
    bContinue = true;
}

// The dates stand in the condition as parameters, which SetReportStatement fills after the text is
// set. The blanks at both ends keep it apart from the neighbouring lines. An empty result is
// dropped by Present.
std::string TForm1::PeriodCondition() const {
    return repAllTime->isChecked() ? std::string()
                                   : " WHERE (LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE) ";
}

// Passes the period's three fields to MakeFilter and leaves the other filter fields at their
// defaults. The result supplies the values for the parameters that PeriodCondition names, so both
// must read the same controls.
TFilter TForm1::ReportPeriod() const {
    TFilterFields fields;
    fields.AllTime = repAllTime->isChecked();
    fields.StartDate = PickerDate(repStartDate);
    fields.EndDate = PickerDate(repEndDate);
    return MakeFilter(fields);
}

// Gives a dataset its statement and then its period, leaving it closed. The order matters: the
// parameters belong to the new statement, so they can be looked up only after SetSelectSQL.
void TForm1::SetReportStatement(TpDVXDataSet& dataSet, const std::vector<std::string>& lines,
                                const TFilter& period) {
    if (dataSet.Active()) {
        dataSet.Close();
    }
    TStringList sql;
    for (const std::string& line : lines) {
        sql.Add(line);
    }
    dataSet.SetSelectSQL(sql);
    // Only the two dates are passed on, and only where the statement has them: for the whole
    // period the text holds neither ?STARTDATE nor ?ENDDATE, so there is nothing to set.
    for (const TFilterParam& param : period.Params) {
        if ((param.Name == "StartDate" || param.Name == "EndDate") &&
            dataSet.FindSelectParam(param.Name) != nullptr) {
            dataSet.SelectParamByName(param.Name).SetAsString(param.Value);
        }
    }
}

// Builds the chosen report in three steps: the statement from its fixed parts and the period, the
// parameters, then the report inside a transaction. The choice is compared with the combo box's
// texts, so a caption changed there must be changed here and in CB_ReportChange too.
void TForm1::Button1Click() {
    PageControl1->setCurrentWidget(TabSheet2);
    const std::string choice = FromQString(CB_Report->currentText());
    const std::string period = PeriodCondition();
    // The datasets must have their statements before this runs. If ShowReport throws, Commit is
    // skipped and the handler below ends the transaction.
    auto build = [this](TqvReport& report) {
        wTran->StartTransaction();
        report.ShowReport();
        wTran->Commit();
    };
    try {
        if (choice == Utf8ToAnsi("По протоколам")) {
            // ORDER BY 3 counts the selected columns: CONNIPPROTO, SUM_OF_ORIGSENT,
            // SUM_OF_TERMSENT. The largest SUM_OF_TERMSENT comes first, and a column added before
            // it would shift the number.
            const std::vector<std::string> lines = {
                "SELECT LOG.CONNIPPROTO, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( "
                "LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG ",
                period, " GROUP BY LOG.CONNIPPROTO  ORDER BY 3 DESC "};
            SetReportStatement(*FDSReporsPROTO, Present(lines), ReportPeriod());
            build(*qvReportPROTO);
        }
        if (choice == Utf8ToAnsi("По правилам и IP")) {
            // Here SUM_OF_TERMSENT is the fourth column, so the rows stand by rule and, within a
            // rule, from the largest sum down.
            const std::vector<std::string> lines = {
                "SELECT LOG.RULE, LOG.CONNSRCIP, SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( "
                "LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG ",
                period, " GROUP BY LOG.RULE, LOG.CONNSRCIP ORDER BY LOG.RULE, 4 DESC"};
            SetReportStatement(*FDSReporsRULEIP, Present(lines), ReportPeriod());
            build(*qvReportRULES);
        }
        if (choice == Utf8ToAnsi("По IP получателя")) {
            std::vector<std::string> lines = {"SELECT "};
            const std::string top = FromQString(TopCount->text());
            // Three outcomes: an empty field warns and sets no limit, text that is no integer
            // stops the build, and a number above zero adds FIRST. With "10" the statement begins
            // "SELECT", "FIRST 10", "LOG.CONNDESTIP"; with 0 or -5 no limit is added and no
            // warning shown.
            if (top.empty()) {
                ShowMessage(Utf8ToAnsi("Это может занять долгое время"));
            } else if (std::int32_t count = 0; !TryStrToInt(top, count)) {
                throw EConvertError(Utf8ToAnsi("В поле \"Кол-во записей\" должно быть целое число "
                                               "от -2147483648 до 2147483647"));
            } else if (count > 0) {
                // The number as the statement's own digits: the field also takes hex and blanks.
                lines.push_back(" FIRST " + IntToStr(count));
            }
            // Follows FIRST because Firebird expects the limit between SELECT and the column list.
            // SUM_OF_TERMSENT is the sixth column, which ORDER BY 6 below relies on.
            lines.push_back(" LOG.CONNDESTIP, LOG.CONNDESTIF, LOG.CONNIPPROTO, DNS, SUM( "
                            "LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT "
                            "FROM LOG ");
            lines.push_back(period);
            lines.push_back(" GROUP BY LOG.CONNDESTIP, DNS, LOG.CONNDESTIF, LOG.CONNIPPROTO "
                            "ORDER BY 6 DESC");
            // Taken once, so that the rows and the totals are given the same dates.
            const TFilter params = ReportPeriod();
            SetReportStatement(*FDSReporsDESTIP, Present(lines), params);
            // The rest of the traffic and the whole are of the same period as the rows.
            SetReportStatement(*FDSReporsSUM, Present({kSumLines[0], kSumLines[1], period}),
                               params);
            build(*qvReportDESTIP);
        }
    } catch (...) {
        // No snapshot of this build serves the next one.
        if (wTran->Active()) {
            // An error may come before StartTransaction, as the one for a bad TopCount does, and
            // then there is no transaction to roll back.
            wTran->Rollback();
        }
        // Passed on to the caller, so the preview below is not shown after a failed build.
        throw;
    }
    qvPreview1->show();
}
