// Totals over an in-memory data set: registration from the footers' memos, accumulation
// after each record, the reset after a footer prints; and the binding of objects to
// fields.
#include <gtest/gtest.h>

#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DBSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// A master data band over "Amounts" (column V) with a group footer and a master footer
// whose memos hold aggregate calls.
class Totals : public ReportFixture {
protected:
    Totals() {
        AddView("Title");
        page = report->Pages().Pages(0);
        Engine.CurPage = page;
        amounts = new TMemDataSet(&form);
        amounts->SetName("Amounts");
        amounts->AddColumn("V", ftFloat);
        amountsSource = new TqvDBDataSet(&form);
        amountsSource->SetName("AmountsSource");
        amountsSource->SetDataSet(amounts);
        data = Band(btMasterData, "MasterData1");
        data->SetRecordSource(amountsSource);
        group = Band(btGroupFooter, "GroupFooter1");
        footer = Band(btMasterFooter, "MasterFooter1");
    }

    TqvBand* Band(TqvBandType type, const std::string& name) {
        // The page owns one band per type here, so a second call with the same type destroys the
        // first band and leaves pointers to it dangling. Further bands of a type hang on Next
        // instead.
        page->Bands[type] = std::make_unique<TqvBand>(page, type, name);
        return page->Bands[type].get();
    }
    void AddMemo(TqvBand* band, const std::string& text) {
        // The page owns the memo and the band merely lists it, so the two lists have to be cleared
        // together.
        page->Objects.push_back(std::make_unique<TqvMemoView>());
        TqvView* memo = page->Objects.back().get();
        memo->Memo.SetText(text);
        memo->OwnerBand = band;
        band->Objects.push_back(memo);
    }
    void Rows(std::initializer_list<double> values) {
        for (double v : values) {
            amounts->AddRow({v});
        }
        // The rows are in place before the data set opens, and First puts it on the record that
        // the first PrintRecord adds.
        amounts->Open();
        amounts->First();
    }
    // The data band prints the current record, then moves on.
    void PrintRecord() {
        Engine.CurBand = data;
        // Accumulating reads the current record, so it has to come before Next; the other way
        // round the first record would be lost.
        AccumulateAggregates(*data);
        amounts->Next();
    }
    Variant Shown(TqvBand* band, const std::string& call) {
        // The current band decides whose total is read: the same call text gives different values
        // for the group footer and the master footer.
        Engine.CurBand = band;
        return EngineParser().Evaluate(call);
    }
    void Printed(TqvBand* band) { ResetAggregates(*band); }

    TqvPage* page;
    TMemDataSet* amounts;
    TqvDBDataSet* amountsSource;
    TqvBand* data;
    TqvBand* group;
    TqvBand* footer;
};

} // namespace

TEST_F(Totals, FootersKeepTheirOwnTotalsAndAverages) {
    AddMemo(group, "[SUM([Amounts.V])]");
    AddMemo(footer, "[SUM([Amounts.V])] [AVG([Amounts.V])]");
    Rows({1, 2, 3, 6});
    // This registers the aggregate calls found in the footers' memos, so it has to run after the
    // memos are added and before the first record is accumulated.
    PrepareObjects(*page);
    ASSERT_FALSE(Engine.ErrorFlag) << Engine.ErrorText;
    // One value for each call of each footer: the group's SUM and the master footer's SUM and AVG.
    // The two SUMs have the same text but are kept apart.
    EXPECT_EQ(data->Values.Count(), 3);
    EXPECT_EQ(group->AggregateSource, data);

    PrintRecord();
    PrintRecord();
    // The first two records give 1 + 2 = 3; after the reset the next two give 3 + 6 = 9.
    EXPECT_DOUBLE_EQ(Shown(group, "SUM([Amounts.V])").AsDouble(), 3);
    Printed(group);
    PrintRecord();
    PrintRecord();
    EXPECT_DOUBLE_EQ(Shown(group, "SUM([Amounts.V])").AsDouble(), 9);
    Printed(group);
    // The master footer counts every record since its own reset, whatever the group
    // footer did in between.
    EXPECT_DOUBLE_EQ(Shown(footer, "SUM([Amounts.V])").AsDouble(), 12);
    // Four records add up to 12, so the average is 12 / 4 = 3.
    EXPECT_DOUBLE_EQ(Shown(footer, "AVG([Amounts.V])").AsDouble(), 3);
    Printed(footer);
    // After a reset sums and averages are 0, unlike minima and maxima, which are Null again.
    EXPECT_EQ(Shown(footer, "SUM([Amounts.V])").AsInteger(), 0);
    EXPECT_EQ(Shown(footer, "AVG([Amounts.V])").AsInteger(), 0);
}

TEST_F(Totals, MinimaAndMaximaStartFromTheFirstValue) {
    AddMemo(footer, "[MIN([Amounts.V])] [MAX([Amounts.V])]");
    // Negative values show that nothing starts from 0: a maximum that did would stay 0 instead of
    // becoming -3.
    Rows({-5, -3});
    PrepareObjects(*page);
    EXPECT_TRUE(Shown(footer, "MIN([Amounts.V])").IsNull()); // over no record
    EXPECT_TRUE(Shown(footer, "MAX([Amounts.V])").IsNull());
    PrintRecord();
    PrintRecord();
    EXPECT_DOUBLE_EQ(Shown(footer, "MIN([Amounts.V])").AsDouble(), -5);
    EXPECT_DOUBLE_EQ(Shown(footer, "MAX([Amounts.V])").AsDouble(), -3);
    Printed(footer);
    EXPECT_TRUE(Shown(footer, "MAX([Amounts.V])").IsNull());
}

TEST_F(Totals, CountWithFlagOneCountsInvisibleRecordsToo) {
    AddMemo(footer, "[COUNT(MasterData1)] [COUNT(MasterData1, 1)] [SUM([Amounts.V])]");
    Rows({1, 2, 4});
    PrepareObjects(*page);
    PrintRecord();
    // From here on the band is hidden, so the records 2 and 4 count only for the call with flag 1.
    // COUNT and SUM both stay at 1, and the flagged COUNT reaches 3.
    data->Visible = false;
    PrintRecord();
    PrintRecord();
    EXPECT_EQ(Shown(footer, "COUNT(MasterData1)").AsInteger(), 1);
    EXPECT_EQ(Shown(footer, "COUNT(MasterData1, 1)").AsInteger(), 3);
    EXPECT_DOUBLE_EQ(Shown(footer, "SUM([Amounts.V])").AsDouble(), 1);
}

TEST_F(Totals, CrossCellsKeepOneCopyPerColumn) {
    TqvBand* cross = Band(btCrossData, "Cross1");
    AddMemo(footer, "[SUM([Amounts.V])]");
    // The same memo is listed in two bands, which is what makes it a cell where a row band and a
    // cross band meet.
    cross->Objects.push_back(footer->Objects.back()); // the footer's cell is a cross cell
    AddMemo(data, "[Amounts.V]");
    cross->Objects.push_back(data->Objects.back()); // and so is the row's
    Rows({1, 2});
    PrepareObjects(*page);
    ASSERT_EQ(data->Values.Count(), 1);
    // The value as registered carries column 0; the copies for real columns come with the first
    // accumulation in each.
    EXPECT_EQ(data->Values.Name(0).substr(0, 2), std::string("0\x01"));
    cross->AggregateSource = footer;
    // The first record is added in both columns, the second one below in column 2 alone. Column 1
    // ends at 1 and column 2 at 1 + 2 = 3.
    for (int column = 1; column <= 2; ++column) {
        page->ColPos = column;
        Engine.CurBand = data;
        AccumulateAggregates(*data);
    }
    amounts->Next();
    page->ColPos = 2;
    AccumulateAggregates(*data);
    // The registered value and one copy for each of the two columns.
    EXPECT_EQ(data->Values.Count(), 3);
    // Reading, like accumulating, goes by the page's current column.
    page->ColPos = 1;
    EXPECT_DOUBLE_EQ(Shown(cross, "SUM([Amounts.V])").AsDouble(), 1);
    page->ColPos = 2;
    EXPECT_DOUBLE_EQ(Shown(cross, "SUM([Amounts.V])").AsDouble(), 3);
}

TEST_F(Totals, GroupHeadersKeepTheirConditionsValue) {
    TqvBand* header = Band(btGroupHeader, "GroupHeader1");
    header->GroupCondition = TqvParser::ToPostfix("[Amounts.V] * 10");
    // The second header hangs on the first through Next, and resetting the first one evaluates the
    // conditions of both: 4 * 10 = 40 and 1 + 1 = 2.
    header->Next = std::make_unique<TqvBand>(page, btGroupHeader, "GroupHeader2");
    header->Next->GroupCondition = TqvParser::ToPostfix("1 + 1");
    Rows({4});
    ResetAggregates(*header);
    EXPECT_DOUBLE_EQ(header->GroupValue.AsDouble(), 40);
    EXPECT_EQ(header->Next->GroupValue.AsInteger(), 2);
}

TEST_F(Totals, AnErrorWhileRegisteringIsTheReportsCalculationError) {
    // The first call is valid; the second has four arguments and makes the registration fail.
    AddMemo(footer, "[SUM([Amounts.V])] [SUM([Amounts.V], MasterData1, 1, 4)]");
    Rows({1});
    PrepareObjects(*page);
    EXPECT_TRUE(Engine.ErrorFlag);
    // The collecting mode has to end on failure too, or later evaluations would still be taken as
    // registrations.
    EXPECT_FALSE(Engine.CollectingAggregates);
}

TEST_F(Totals, ObjectsWhoseTextIsAFieldAreBoundToIt) {
    struct Case {
        const char* text;
        bool textOnly;
        TDataSet* dataSet;
        const char* field;
    };
    const Case cases[] = {
        {"[Query1.NAME]", false, nullptr, "NAME"},
        {"[Query1.NAME]x", false, nullptr, "NAME"}, // what follows the last "]" is dropped
        {"[Query1.NAME]", true, nullptr, ""},       // text only: never bound
        {"Name: [Query1.NAME]", false, nullptr, ""},
        {"[Query1.NAME", false, nullptr, ""}, // no closing bracket
        {"[Query1.NOSUCH]", false, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The memos die with the page's list, so the footer's pointers to them are dropped before
        // anything reads them.
        page->Objects.clear();
        footer->Objects.clear();
        AddMemo(footer, c.text);
        auto* memo = static_cast<TqvMemoView*>(page->Objects.back().get());
        if (c.textOnly) {
            memo->Flags |= kFlagTextOnly;
        }
        // Starts out bound to another data set, so a null afterwards proves that an old binding is
        // removed when the text names no field.
        memo->BlobDataSet = amounts;
        PrepareObjects(*page);
        // An empty expected field stands for a memo that must stay unbound.
        bool bound = std::string(c.field).size() > 0;
        EXPECT_EQ(memo->BlobDataSet, bound ? static_cast<TDataSet*>(query) : nullptr);
        EXPECT_EQ(memo->BlobFieldName, c.field);
    }
}
