// The CSV export fed directly: fields by column, leading delimiters, texts of one column
// joined, quoting, empty rows, the DOS code page and pages that follow each other.
#include "report_ui/QV_E_CSV.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

class CSVExportTest : public ::testing::Test {
protected:
    TqvCSVExport filter;
    std::unique_ptr<TqvMemoView> memo = MakeMemo({0, 0, 200, 14});
};

// Fields are 64 units wide at ScaleX 1: x = 192 is field 3.
TEST_F(CSVExportTest, ATextStandsAfterAsManyDelimitersAsItsColumn) {
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 192, 0, "third")
        .Line(*memo, 0, 14, "first")
        .Line(*memo, 128, 14, "second")
        .Line(*memo, 300, 14, "end");
    EXPECT_EQ(feed.Finish(), ";;;third\r\n"
                             "first;;second;;;end\r\n");
}

TEST_F(CSVExportTest, TextsOfOneColumnAreJoinedWithoutDelimiter) {
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 0, 0, "a").Line(*memo, 20, 0, "b").Line(*memo, 70, 0, "c");
    EXPECT_EQ(feed.Finish(), "ab;c\r\n");
}

TEST_F(CSVExportTest, QuotesValuesThatHoldTheDelimiterAQuoteOrALineEnd) {
    struct Case {
        char delimiter;
        const char* text;
        const char* field;
    } cases[] = {
        {';', "plain", "plain"},           {';', "a;b", "\"a;b\""},
        {';', "a\"b", "\"a\"\"b\""},       {';', "\"quoted\"", "\"\"\"quoted\"\"\""},
        {';', "cr\rlf\n", "\"cr\rlf\n\""}, {';', "a,b", "a,b"},
        {',', "a,b", "\"a,b\""},           {',', "a;b", "a;b"},
        {'\t', "a\tb", "\"a\tb\""},        {';', "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        filter.Delimiter = c.delimiter;
        FilterFeed feed(filter);
        feed.Page().Line(*memo, 64, 0, c.text);
        EXPECT_EQ(feed.Finish(), std::string(1, c.delimiter) + c.field + "\r\n");
    }
}

TEST_F(CSVExportTest, AFieldASpreadsheetWouldTakeForAFormulaIsMarkedAsText) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"=1+1", "'=1+1"},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+7", "'+7"},
        {"@x", "'@x"},
        {"\tx", "'\tx"},
        {"\r=1", "\"'\r=1\""},
        {"=a;b", "\"'=a;b\""},
        {"-x", "'-x"},
        {"-", "'-"},
        {"--5", "'--5"},
        // Negative figures as the report shows them stay numbers.
        {"-5", "-5"},
        {"-1\xA0"
         "234,50",
         "-1\xA0"
         "234,50"},
        {"-0,5", "-0,5"},
        {"1 234,50", "1 234,50"},
        {"a=1", "a=1"},
        {" =1", " =1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FilterFeed feed(filter);
        feed.Page().Line(*memo, 64, 0, c.text);
        EXPECT_EQ(feed.Finish(), std::string(";") + c.field + "\r\n");
    }
}

TEST_F(CSVExportTest, TextsJoinedInOneFieldAreQuotedAndMarkedAsOne) {
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 0, 0, "a;")
        .Line(*memo, 10, 0, "b")
        .Line(*memo, 64, 0, "=1")
        .Line(*memo, 70, 0, "+1")
        .Line(*memo, 128, 0, "x")
        .Line(*memo, 130, 0, "=y");
    EXPECT_EQ(feed.Finish(), "\"a;b\";'=1+1;x=y\r\n");
}

TEST_F(CSVExportTest, ARightAlignedTextIsPlacedByTheRightEdgeOfItsObject) {
    auto right = MakeMemo({0, 0, 128, 14}, "Arial", 10, {}, clBlack, kAlignRight);
    FilterFeed feed(filter);
    feed.Page().Line(*right, 10, 0, "12,50");
    EXPECT_EQ(feed.Finish(), ";;12,50\r\n");
}

TEST_F(CSVExportTest, EmptySlotsAndEmptyTextsAtTheFirstColumnAreEmptyRows) {
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "KillEmptyLines" : "empty lines kept");
        TqvCSVExport csv;
        csv.KillEmptyLines = kill;
        FilterFeed feed(csv);
        feed.Page().Line(*memo, 0, 0, "top").Line(*memo, 0, 28, "").Line(*memo, 0, 42, "end");
        EXPECT_EQ(feed.Finish(), kill ? "top\r\nend\r\n" : "top\r\n\r\n\r\nend\r\n");
    }
}

TEST_F(CSVExportTest, PagesFollowEachOtherAndFramesAndPageBreaksDoNothing) {
    filter.ExportFrames = true;
    filter.PageBreaks = true;
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 0, 0, "one", kFrameLeft | kFrameTop)
        .Page()
        .Page()
        .Line(*memo, 64, 14, "two");
    EXPECT_EQ(feed.Finish(), "one\r\n;two\r\n");
}

TEST_F(CSVExportTest, ConvertsRowsToTheDosCodePageAndFollowsTheScale) {
    filter.ConvertToOEM = true;
    filter.ScaleX = 2;
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 0, 0, Utf8ToAnsi("Ёж")).Line(*memo, 64, 0, Utf8ToAnsi("ёж"));
    EXPECT_EQ(feed.Finish(), "\xF0\xA6;;\xF1\xA6\r\n");
}

} // namespace
