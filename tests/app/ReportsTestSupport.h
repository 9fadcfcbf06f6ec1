// The main window's reports page as its tests use it: the program connected to a fresh LOG
// database with the engine laying pages out on its virtual printer, the choice of a report,
// and the lines of a built report's pages as an export receives them.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "report/QV_Class_Export.h"
#include "tests/app/AppTestSupport.h"

// A line of a text object as an export receives it: the page (from 1), the object, its
// place in report units and the line (UTF-8).
struct TLine {
    int Page = 0;
    std::string Object;
    int X = 0;
    int Y = 0;
    std::string Text;
    friend bool operator==(const TLine&, const TLine&) = default;
};

std::ostream& operator<<(std::ostream& out, const TLine& line);

// Records every line of every text object of the pages exported; writes no file.
class TLineRecorder : public TqvExportFilter {
public:
    bool WritesOwnFiles() const override { return true; }
    void OnBeginPage() override { ++m_page; }
    void OnData(int x, int y, TqvView* view) override;
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;

    std::vector<TLine> Lines;

private:
    int m_page = 0;
    std::string m_object;
    int m_x = 0;
    int m_y = 0;
};

// A statement that stores `count` rows of `rule` on 5 May 2008, each from a source address
// of its own ("10.3.0." + i), 1 MB sent and `mostReceived` - i MB received.
std::string RuleOfManySources(const std::string& rule, int count, int mostReceived);
// The rule "one_rule" with received megabytes from 1000 down: the rules report runs over
// several pages.
std::string OneRuleOfManySources(int count);
// A statement that stores `count` rows of `rule` (UTF-8) on 5 May 2008, the rule also as
// protocol, destination interface and DNS name, each row from a source and to a destination
// of its own ("10." + net + ".0." + i, "192.168." + net + "." + i): received figures with a
// thousands separator ("1 700,31" MB down), sent ones from "0,00".
std::string RuleOfManyPairs(const std::string& rule, int net, int count);

class ReportsPage : public ::testing::Test {
protected:
    ReportsPage();
    ~ReportsPage() override;

    TForm1& Form() { return *program->windows.main; }
    TDVXDatabase& Database() { return *program->connection->dDatabase; }

    // The report (UTF-8), "Весь период" and TopCount as the user sets them.
    void Choose(const char* report, bool allTime = false, const char* top = "20");

    // The lines of the pages the preview shows, through the report that made them.
    static std::vector<TLine> Shown(TqvReport& report);

    // The lines of one object.
    static std::vector<std::string> Texts(const std::vector<TLine>& lines,
                                          const std::string& object);

    std::unique_ptr<ConnectedProgram> program;
};
