// The main window's filter page: reading the filter, the parameters, the grid's data set,
// the count and totals, the filter lists and the clearing of the database.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "app/Unit1.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Format.h"
#include "platform/gui/Application.h"
#include "platform/gui/BackgroundWork.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"
#include "platform/gui/WindowKit.h"

namespace {

const char* const kCountSelect = "SELECT COUNT( LOG.ID ) COUNT_OF_ID, SUM( LOG.ORIGSENT ) "
                                 "SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG";
const char* const kListSelect =
    "SELECT DISTINCT LOG.RULE, LOG.CONNRECVIF, LOG.CONNDESTIF FROM LOG ";
const char* const kEraseRows = "Delete FROM LOG";
const char* const kResetGenerator = "SET GENERATOR LOG_ID TO 0";
// Reads every row: the first read after the delete's commit removes the deleted rows' old
// versions, work that would otherwise fall on the filter that follows.
const char* const kCollectGarbage = "SELECT COUNT(*) FROM LOG";

std::string TextOf(const QLineEdit* edit) {
    return FromQString(edit->text());
}

std::string TextOf(const QComboBox* combo) {
    return FromQString(combo->currentText());
}

void SetText(QPlainTextEdit* memo, const std::string& text) {
    memo->setPlainText(ToQString(text));
}

// A sum of the count statement; NULL (no rows) counts as 0.
std::int64_t Sum(TDVXQuery& query, const char* column) {
    TDVXXSQLVAR& value = query.FieldByName(column);
    return value.IsNull() ? 0 : value.AsInt64();
}

std::string Megabytes(std::int64_t bytes) {
    return Format("%.2f", {static_cast<double>(bytes) / 1048576.0});
}

void SetStatement(TDVXQuery& query, const char* text) {
    TStringList sql;
    sql.Add(text);
    query.SetSQL(sql);
}

// Disables widgets and actions for a scope and gives each its state back afterwards.
class TDisabled {
public:
    TDisabled(std::initializer_list<QWidget*> widgets, std::initializer_list<QAction*> actions) {
        for (QWidget* widget : widgets) {
            m_widgets.emplace_back(widget, widget->isEnabled());
            widget->setEnabled(false);
        }
        for (QAction* action : actions) {
            m_actions.emplace_back(action, action->isEnabled());
            action->setEnabled(false);
        }
    }
    TDisabled(const TDisabled&) = delete;
    TDisabled& operator=(const TDisabled&) = delete;
    ~TDisabled() {
        for (auto [widget, enabled] : m_widgets) {
            widget->setEnabled(enabled);
        }
        for (auto [action, enabled] : m_actions) {
            action->setEnabled(enabled);
        }
    }

private:
    std::vector<std::pair<QWidget*, bool>> m_widgets;
    std::vector<std::pair<QAction*, bool>> m_actions;
};

} // namespace

TDateTime PickerDate(const QDateEdit* picker) {
    const QDate date = picker->date();
    return EncodeDate(static_cast<std::uint16_t>(date.year()),
                      static_cast<std::uint16_t>(date.month()),
                      static_cast<std::uint16_t>(date.day()));
}

void TForm1::CheckBox1Click() {
    const bool allTime = CheckBox1->isChecked();
    StartDate->setEnabled(!allTime);
    EndDate->setEnabled(!allTime);
}

TFilter TForm1::ReadFilter() const {
    TFilterFields fields;
    fields.AllTime = CheckBox1->isChecked();
    fields.StartDate = PickerDate(StartDate);
    fields.EndDate = PickerDate(EndDate);
    fields.DestPort = TextOf(DESTPORT);
    fields.DestIp = TextOf(DESTIP);
    fields.SourceIp = TextOf(SOURCEIP);
    fields.Protocol = TextOf(CB_PROTO);
    fields.ReceivingIf = TextOf(CB_REC_IF);
    fields.DestinationIf = TextOf(CB_DEST_IF);
    fields.Rule = TextOf(CB_RULE);
    return MakeFilter(fields);
}

void TForm1::ShowTotalsHint() {
    for (QPlainTextEdit* total : {RSCount, Sent, Downloaded}) {
        total->setPlainText(Text("Нажмите F5"));
    }
}

void TForm1::BImportClick() {
    PageControl1->setCurrentWidget(TabSheet1);
    ScopedScreenCursor hourglass(crHourGlass);
    if (fdsSearch->Active()) {
        fdsSearch->Close();
    }
    try {
        m_filter = ReadFilter();
        TStringList select;
        select.Add("SELECT * FROM LOG " + m_filter.Where + " ORDER BY LOG.DATE_TIME");
        fdsSearch->SetSelectSQL(select);
        wTran->StartTransaction();
        try {
            fdsSearch->Open();
        } catch (...) {
            // The count's snapshot must not outlive this filter: a later one would count
            // the rows of this moment.
            if (wTran->Active()) {
                wTran->Rollback();
            }
            throw;
        }
        wTran->Commit();
    } catch (...) {
        // The grid is closed: an earlier filter's count would stand above no rows.
        ShowTotalsHint();
        throw;
    }
}

void TForm1::fdsSearchBeforeOpen(TDataSet* dataSet) {
    MatchByteCountFields();
    dsAssignParams(dataSet);
}

void TForm1::fdsSearchAfterOpen(TDataSet* /*dataSet*/) {
    LinesNum->Close();
    TStringList sql;
    sql.Add(kCountSelect);
    sql.Add(m_filter.Where);
    LinesNum->SetSQL(sql);
    wTran->StartTransaction();
    LinesNum->ExecQuery();
    SetText(RSCount, LinesNum->FieldByName("COUNT_OF_ID").AsString());
    SetText(Downloaded, Megabytes(Sum(*LinesNum, "SUM_OF_TERMSENT")));
    SetText(Sent, Megabytes(Sum(*LinesNum, "SUM_OF_ORIGSENT")));
}

void TForm1::LinesNumBeforeExecute() {
    qAssignParams(LinesNum);
}

void TForm1::dsAssignParams(TDataSet* dataSet) {
    auto* search = dynamic_cast<TpDVXDataSet*>(dataSet);
    if (search == nullptr) {
        return;
    }
    for (const TFilterParam& param : m_filter.Params) {
        if (search->FindSelectParam(param.Name) != nullptr) {
            search->SelectParamByName(param.Name).SetAsString(param.Value);
        }
    }
}

void TForm1::qAssignParams(TDVXQuery* query) {
    for (const TFilterParam& param : m_filter.Params) {
        if (query->FindParam(param.Name) != nullptr) {
            query->ParamByName(param.Name).SetAsString(param.Value);
        }
    }
}

void TForm1::bAnalyzeClick() {
    PageControl1->setCurrentWidget(TabSheet1);
    const std::array<QComboBox*, 3> lists = {CB_RULE, CB_REC_IF, CB_DEST_IF};
    for (QComboBox* list : lists) {
        list->clear();
        list->clearEditText();
    }
    ScopedScreenCursor hourglass(crHourGlass);
    // Every stored spelling once: the filter compares with letter case, so a spelling
    // folded into another would leave its rows out of reach.
    std::array<std::vector<std::string>, 3> items;
    auto add = [&](std::size_t list, const std::string& value) {
        if (std::find(items[list].begin(), items[list].end(), value) != items[list].end()) {
            return;
        }
        items[list].push_back(value);
        lists[list]->addItem(ToQString(value));
    };
    for (std::size_t list = 0; list < lists.size(); ++list) {
        add(list, std::string());
    }
    if (CBDataset->Active()) {
        CBDataset->Close();
    }
    TStringList select;
    select.Add(kListSelect);
    CBDataset->SetSelectSQL(select);
    CBDataset->Open();
    CBDataset->First();
    const std::array<TField*, 3> fields = {CBDataset->FieldByName("RULE"),
                                           CBDataset->FieldByName("CONNRECVIF"),
                                           CBDataset->FieldByName("CONNDESTIF")};
    while (!CBDataset->Eof()) {
        for (std::size_t list = 0; list < lists.size(); ++list) {
            add(list, VarToStr(fields[list]->AsVariant()));
        }
        CBDataset->Next();
    }
    for (QComboBox* list : lists) {
        list->update();
    }
    // The lists' read transaction is a snapshot: left open, it would be the one the
    // next filter counts in (it is started only when inactive), and the totals would
    // leave out rows imported or deleted since.
    wTran->Commit();
}

void TForm1::EraseBaseExecute() {
    const std::string text =
        Utf8ToAnsi("База будет полностью очищена!!! ВЫ УВЕРЕНЫ, что хотите это сделать?");
    const std::string caption = Utf8ToAnsi("ВНИМАНИЕ");
    // Enter must not wipe the database.
    const int flags = MB_YESNO | MB_DEFBUTTON2;
    const int answer = Application != nullptr ? Application->MessageBox(text, caption, flags)
                                              : ShowMessageBox(text, caption, flags);
    if (answer != IDYES) {
        return;
    }
    {
        ScopedScreenCursor hourglass(crHourGlass);
        TDisabled waiting(
            {GroupBox1, DESTPORT, DESTIP, SOURCEIP, CB_PROTO, CB_REC_IF, CB_DEST_IF, CB_RULE},
            {NativeImport, Analyze, Filtering, EraseBase});
        // The rows shown go before the worker ends their transaction, so that closing
        // the grid's data set happens here, on the windows' thread.
        if (fdsSearch->Active()) {
            fdsSearch->Close();
        }
        ShowTotalsHint();
        StatusBar1->showMessage(Text("Очистка базы..."));
        std::exception_ptr error;
        try {
            RunOffMainThread([this] { EraseLogRows(); });
        } catch (...) {
            error = std::current_exception();
        }
        // Whatever happened, every later clearing deletes the rows again.
        SetStatement(*pERASEBASE, kEraseRows);
        StatusBar1->clearMessage();
        if (error) {
            std::rethrow_exception(error);
        }
    }
    BImportClick();
}

void TForm1::EraseLogRows() {
    wUpdate->StartTransaction();
    pERASEBASE->ExecQuery();
    wUpdate->Commit();
    pERASEBASE->Close();
    SetStatement(*pERASEBASE, kResetGenerator);
    wUpdate->StartTransaction();
    pERASEBASE->ExecQuery();
    wUpdate->Commit();
    pERASEBASE->Close();
    SetStatement(*pERASEBASE, kCollectGarbage);
    wUpdate->StartTransaction();
    pERASEBASE->ExecQuery();
    wUpdate->Commit();
    pERASEBASE->Close();
}
