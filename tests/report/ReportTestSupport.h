// Shared pieces of the report engine's tests: a list's lines, a script run by the
// engine's interpreter, and a report on a form with the in-memory data set "Query1"
// (NAME, QTY, PRICE, PAID, DAY) as its data set, the engine started and the parser's
// handlers set to the report's, as a build sets them.
#pragma once

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "tests/support/data/MemDataSet.h"

std::vector<std::string> Lines(const TStrings& list);
// Compiles the script with the engine's interpreter (a compile error fails the test) and
// runs it.
void RunScript(const std::string& source);

class ReportFixture : public ::testing::Test {
protected:
    ReportFixture();
    ~ReportFixture() override;

    // The report's page 1 with a view of that name, the current view.
    TqvView& AddView(const std::string& name);
    Variant Evaluate(const std::string& expression);

    TForm form{nullptr};
    TqvReport* report;
    TMemDataSet* query;
    TqvDBDataSet* source;
};
