/*
 * Supports report tests in three steps: SQL builders fill the LOG table with rows whose traffic
 * figures are predictable, ReportsPage brings up the program and sets the report form, and a
 * recorder turns an exported report into a flat list of lines. A test can then compare those
 * lines, or just the texts of one named report object, with what the inserted rows should give.
 * Recorded text is UTF-8, while the report engine works with ANSI text.
 */
#include "tests/app/ReportsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/core/AnsiText.h"
#include "platform/gui/Printers.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report_ui/QV_Dialogs.h"

std::ostream& operator<<(std::ostream& out, const TLine& line) {
    return out << line.Page << " " << line.Object << " (" << line.X << ", " << line.Y << ") \""
               << line.Text << "\"";
}

// Keeps the position and name for the OnText calls that follow, which store these instead of their
// own coordinates; several texts after one OnData therefore share one position.
void TLineRecorder::OnData(int x, int y, TqvView* view) {
    m_x = x;
    m_y = y;
    m_object = view->Name;
}

void TLineRecorder::OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/, const std::string& text,
                           int /*frameTyp*/, TqvView* /*view*/) {
    Lines.push_back({m_page, m_object, m_x, m_y, AnsiToUtf8(text)});
}

std::string RuleOfManySources(const std::string& rule, int count, int mostReceived) {
    return "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(count) +
           ") DO BEGIN INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNSRCIP, ORIGSENT, "
           "TERMSENT) VALUES ('2008-05-05 10:00:00', '" +
           rule + "', 'TCP', '10.3.0.' || :I, 1048576, 1048576 * (" + std::to_string(mostReceived) +
           " - :I)); I = I + 1; END END";
}

std::string OneRuleOfManySources(int count) {
    return RuleOfManySources("one_rule", count, 1000);
}

std::string RuleOfManyPairs(const std::string& rule, int net, int count) {
    const std::string text = Utf8ToAnsi(rule);
    const std::string n = std::to_string(net);
    return "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(count) +
           ") DO BEGIN INSERT INTO LOG (DATE_TIME, RULE, CONNIPPROTO, CONNSRCIP, CONNDESTIF, "
           "CONNDESTIP, DNS, ORIGSENT, TERMSENT) VALUES ('2008-05-05 10:00:00', '" +
           text + "', '" + text + "', '10." + n + ".0.' || :I, '" + text + "', '192.168." + n +
           ".' || :I, '" + text +
           "', 1048576 * :I + 5000, 1048576 * (1700 - :I) + 325000); I = I + 1; END END";
}

ReportsPage::ReportsPage() {
    // The engine's virtual printer lays the pages out (5 mm unprintable edges), whatever
    // printers this machine has.
    Printer().SetPrinterDescriptions({});
    InstallReportDialogs();
    program = std::make_unique<ConnectedProgram>();
    EnginePrinter().BindPrinter(&Printer());
}

ReportsPage::~ReportsPage() {
    // Reset explicitly because members are otherwise destroyed only after this body, when the
    // printers and the dialog factory would already have been switched back.
    program.reset();
    Printer().UseSystemPrinters();
    SetProgressDialogFactory(nullptr);
}

void ReportsPage::Choose(const char* report, bool allTime, const char* top) {
    // Sets the edit text only, without selecting a list entry by index.
    Form().CB_Report->setEditText(Text(report));
    Form().repAllTime->setChecked(allTime);
    Form().TopCount->setText(Text(top));
}

std::vector<TLine> ReportsPage::Shown(TqvReport& report) {
    TLineRecorder recorder;
    report.ExportTo(recorder, "");
    return recorder.Lines;
}

// Matches the object name exactly, including case, and keeps the recorded order and duplicates; an
// unknown name gives an empty list.
std::vector<std::string> ReportsPage::Texts(const std::vector<TLine>& lines,
                                            const std::string& object) {
    std::vector<std::string> texts;
    for (const TLine& line : lines) {
        if (line.Object == object) {
            texts.push_back(line.Text);
        }
    }
    return texts;
}
