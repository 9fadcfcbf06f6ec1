// The Filter text of the extended data set: rows that pass, with the filter options, beside
// OnFilterRecord; a text that does not compile leaves the old filter; re-opening with new
// default fields; evaluation errors reach the caller; a failing scroll handler leaves the grid
// live.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"
#include "platform/core/AnsiText.h"
#include "platform/data/ExprParser.h"

namespace {

// The five CITIES rows are made once and no test changes them; what a test may change is its own
// data set. SetUp hands that over still closed, because some tests need the filter in place before
// Open and others after it.
class FilterTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE CITIES (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "POP INTEGER)");
        // Rows 1 and 2 differ only by case, row 3 shares their first three letters, row 2 has a
        // NULL POP beside the 0 of row 5, and row 5 has no NAME.
        for (const char* row : {"1, 'Москва', 12", "2, 'МОСКВА', NULL", "3, 'Мосальск', 1",
                                "4, 'Тверь', 4", "5, NULL, 0"}) {
            shared->Execute(Utf8ToAnsi(std::string("INSERT INTO CITIES VALUES (") + row + ")"));
        }
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        ds = shared->NewPDataSet("select * from CITIES order by ID", "cities");
        ds->SetOptions(ds->Options() + TpDVXDsOptions{poVisibleRecno});
    }
    // The data set goes first, then the shared transaction is ended, so that the next test starts
    // without one.
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    // The literals here are UTF-8, like the inserted rows; both pass through Utf8ToAnsi, so that
    // filter and data compare in one encoding.
    void SetFilter(const char* utf8) { ds->SetFilter(Utf8ToAnsi(utf8)); }

    static DataSetDatabase* shared;
    TestPDataSet* ds = nullptr;
};

DataSetDatabase* FilterTexts::shared = nullptr;

TEST_F(FilterTexts, RowsThatPassTheFilter) {
    SetFilter("NAME = 'москва'");
    ds->SetFilterOptions(foCaseInsensitive);
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ds->RecordCount(), 2);

    // What the cases fix: the trailing * is a prefix match unless foNoPartialCompare makes it an
    // ordinary character; <> lets the NULL name of row 5 pass; AND binds tighter than OR, so row 1
    // passes by its ID alone, while grouping from the left would pass no row; a blank text filters
    // nothing.
    struct Case {
        const char* text;
        TFilterOptions options;
        std::vector<int> ids;
    } cases[] = {
        {"NAME = 'москва'", 0, {}},
        {"NAME = 'Мос*'", 0, {1, 3}},
        {"NAME = 'Мос*'", foCaseInsensitive, {1, 2, 3}},
        {"NAME = 'Мос*'", foNoPartialCompare, {}},
        {"NAME <> 'Москва'", 0, {2, 3, 4, 5}},
        {"NAME LIKE '%ква'", 0, {1}},
        {"POP IN (1, 4)", 0, {3, 4}},
        {"POP IS NULL", 0, {2}},
        {"ID = 1 OR ID = 2 AND POP = 0", 0, {1}},
        {"  ", 0, {1, 2, 3, 4, 5}},
    };
    // The data set stays open and filtered, so both setters must judge the rows again. The options
    // change first and for a moment meet the text of the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ds->SetFilterOptions(c.options);
        SetFilter(c.text);
        EXPECT_EQ(IntegerColumn(*ds, "ID"), c.ids);
        EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.ids.size()));
    }

    // The expression decides first, then OnFilterRecord.
    SetFilter("POP >= 1");
    // POP >= 1 passes rows 1, 3 and 4 (12, 1 and 4), and the handler then drops 4.
    ds->OnFilterRecord = [](TDataSet* dataSet, bool& accept) {
        accept = dataSet->FieldByName("ID")->AsInteger() != 4;
    };
    // Switching Filtered off and on has the rows judged again, now with the handler in place.
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 3}));
}

TEST_F(FilterTexts, ATextThatDoesNotCompileKeepsTheOldFilter) {
    ds->SetFilter("ID > 2");
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 5}));
    try {
        ds->SetFilter("ID >");
        ADD_FAILURE() << "accepted";
    } catch (const EExprParserError& error) {
        EXPECT_EQ(error.Position(), 4);
    }
    // Text and compiled expression must both survive the failure. The re-open shows that the old
    // filter still judges newly fetched rows, not just that the old rows were left standing.
    EXPECT_EQ(ds->Filter(), "ID > 2");
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 5}));
    ds->Close();
    ds->Open();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 5}));

    // A text set while closed judges the first rows of the next open.
    ds->Close();
    ds->SetFilter("ID < 3");
    ds->Open();
    // The record right after Open is row 1; under the old text it would be row 3.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2}));
}

// The expression keeps the fields it looked up; default fields are made anew at each open.
TEST_F(FilterTexts, ReopeningWithNewDefaultFields) {
    SetFilter("NAME = 'Тверь' OR POP = 12");
    ds->SetFiltered(true);
    // The second round repeats the same columns and the third moves NAME and POP, so an expression
    // that held on to earlier fields would fail or read the wrong column. Rows 1 (POP 12) and 4
    // (Тверь) pass in each round.
    for (const char* select :
         {"select * from CITIES order by ID", "select * from CITIES order by ID",
          "select POP, NAME, ID from CITIES order by ID"}) {
        SCOPED_TRACE(select);
        ds->Close();
        ds->SelectSQL().SetText(select);
        ds->Open();
        EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 4}));
    }
}

TEST_F(FilterTexts, AnEvaluationErrorReachesTheCaller) {
    // The unknown function is accepted here, outside the try; the error comes when Open evaluates
    // the text.
    ds->SetFilter("FOO(ID) = 1");
    ds->SetFiltered(true);
    try {
        ds->Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(), "Expression expected but FOO found");
    }
    EXPECT_FALSE(ds->Active());
}

TEST_F(FilterTexts, AScrollHandlerThatFailsAfterTheFilterLeavesTheControlsEnabled) {
    ds->Open();
    ASSERT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    ds->AfterScroll = [](TDataSet*) { throw EDatabaseError("no scrolling now"); };
    SetFilter("ID > 2");
    // The filter drops the current row 1, so SetFiltered must move the cursor, and AfterScroll
    // throws out of it. Controls disabled for the move have to be enabled on that way out too.
    EXPECT_THROW(ds->SetFiltered(true), EDatabaseError);
    EXPECT_FALSE(ds->ControlsDisabled());
    // Cleared before the walk over the rows, which scrolls as well. The filter is in force in
    // spite of the exception.
    ds->AfterScroll = nullptr;
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 5}));
}

} // namespace
