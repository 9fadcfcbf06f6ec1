// The main window's filter page: the WHERE text, the parameters, the grid's data set,
// the count and totals, the filter lists and the clearing of the database.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <array>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/Format.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"

namespace {

const char* const kCountSelect = "SELECT COUNT( LOG.ID ) COUNT_OF_ID, SUM( LOG.ORIGSENT ) "
                                 "SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG";
const char* const kListSelect =
    "SELECT DISTINCT LOG.RULE, LOG.CONNRECVIF, LOG.CONNDESTIF FROM LOG ";
const char* const kEraseRows = "Delete FROM LOG";
const char* const kResetGenerator = "SET GENERATOR LOG_ID TO 0";

std::string Blanks(std::size_t count) {
    return std::string(count, ' ');
}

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

} // namespace

void TForm1::CheckBox1Click() {
    const bool allTime = CheckBox1->isChecked();
    StartDate->setEnabled(!allTime);
    EndDate->setEnabled(!allTime);
}

std::string TForm1::FilterWhere() const {
    struct Condition {
        std::string text;
        bool isList; // a filter list, which shows kPressF4 until it is filled
        const char* condition;
        std::size_t trailing;
        std::size_t connective;
    };
    const Condition conditions[] = {
        {TextOf(DESTPORT), false, "(LOG.CONNDESTPORT = ?DESTPORT)", 17, 32},
        {TextOf(DESTIP), false, "(LOG.CONNDESTIP LIKE ?DESTIP)", 21, 31},
        {TextOf(SOURCEIP), false, "(LOG.CONNSRCIP LIKE ?SRCIP)", 23, 31},
        {TextOf(CB_PROTO), false, "(LOG.CONNIPPROTO = ?CONNIPPROTO)", 23, 31},
        {TextOf(CB_REC_IF), true, "(LOG.CONNRECVIF LIKE ?CONNRECVIF)", 23, 31},
        {TextOf(CB_DEST_IF), true, "(LOG.CONNDESTIF LIKE ?CONNDESTIF)", 23, 31},
        {TextOf(CB_RULE), true, "(LOG.RULE = ?RULE)", 23, 31},
    };
    const std::string pressF4 = Utf8ToAnsi(kPressF4);
    std::string where = " WHERE    ( ";
    where += CheckBox1->isChecked() ? "1=1"
                                    : Blanks(6) + "(LOG.DATE_TIME BETWEEN ?STARTDATE and ?ENDDATE)";
    for (const Condition& c : conditions) {
        if (c.text.empty() || (c.isList && c.text == pressF4)) {
            continue;
        }
        where += "and" + Blanks(c.connective) + Blanks(6) + c.condition + Blanks(c.trailing);
    }
    where += "    )    ";
    return where;
}

void TForm1::BImportClick() {
    PageControl1->setCurrentWidget(TabSheet1);
    ScopedScreenCursor hourglass(crHourGlass);
    if (fdsSearch->Active()) {
        fdsSearch->Close();
    }
    WHERE = FilterWhere();
    TStringList select;
    select.Add("SELECT * FROM LOG " + WHERE + " ORDER BY LOG.DATE_TIME");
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
}

void TForm1::fdsSearchBeforeOpen(TDataSet* dataSet) {
    dsAssignParams(dataSet);
}

void TForm1::fdsSearchAfterOpen(TDataSet* /*dataSet*/) {
    LinesNum->Close();
    TStringList sql;
    sql.Add(kCountSelect);
    sql.Add(WHERE);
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

namespace {

// The date of a picker, without time.
TDateTime DateOf(const QDateEdit* picker) {
    const QDate date = picker->date();
    return EncodeDate(static_cast<std::uint16_t>(date.year()),
                      static_cast<std::uint16_t>(date.month()),
                      static_cast<std::uint16_t>(date.day()));
}

// The filter's parameters by name, as text.
std::array<std::pair<const char*, std::string>, 9> FilterParams(const TForm1& form) {
    return {{
        {"StartDate", DateToStr(DateOf(form.StartDate))},
        {"EndDate", DateToStr(DateOf(form.EndDate))},
        {"DESTPORT", TextOf(form.DESTPORT)},
        {"DESTIP", TextOf(form.DESTIP)},
        {"SRCIP", TextOf(form.SOURCEIP)},
        {"CONNIPPROTO", TextOf(form.CB_PROTO)},
        {"RULE", TextOf(form.CB_RULE)},
        {"CONNRECVIF", TextOf(form.CB_REC_IF)},
        {"CONNDESTIF", TextOf(form.CB_DEST_IF)},
    }};
}

} // namespace

void TForm1::dsAssignParams(TDataSet* dataSet) {
    auto* search = dynamic_cast<TpDVXDataSet*>(dataSet);
    if (search == nullptr) {
        return;
    }
    for (const auto& [name, value] : FilterParams(*this)) {
        if (search->FindSelectParam(name) != nullptr) {
            search->SelectParamByName(name).SetAsString(value);
        }
    }
}

void TForm1::qAssignParams(TDVXQuery* query) {
    for (const auto& [name, value] : FilterParams(*this)) {
        if (query->FindParam(name) != nullptr) {
            query->ParamByName(name).SetAsString(value);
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
    // Each list's items as the combo box searches them, letter case ignored.
    std::array<std::vector<std::string>, 3> items;
    auto add = [&](std::size_t list, const std::string& value) {
        for (const std::string& item : items[list]) {
            if (AnsiSameText(item, value)) {
                return;
            }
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
    const int answer = Application != nullptr ? Application->MessageBox(text, caption, MB_YESNO)
                                              : ShowMessageBox(text, caption, MB_YESNO);
    if (answer != IDYES) {
        return;
    }
    {
        ScopedScreenCursor hourglass(crHourGlass);
        wUpdate->StartTransaction();
        pERASEBASE->ExecQuery();
        wUpdate->Commit();
        pERASEBASE->Close();
        TStringList sql;
        sql.Add(kResetGenerator);
        pERASEBASE->SetSQL(sql);
        // The statement is the clearing's own: whatever happens, the next clearing
        // deletes the rows again.
        auto restore = [this] {
            TStringList erase;
            erase.Add(kEraseRows);
            pERASEBASE->SetSQL(erase);
        };
        try {
            wUpdate->StartTransaction();
            pERASEBASE->ExecQuery();
            wUpdate->Commit();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }
    BImportClick();
}
