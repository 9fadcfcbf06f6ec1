// The CSV export fed directly: fields by column, leading delimiters, texts of one column
// joined, quoting, empty rows, the DOS code page and pages that follow each other.
#include "report_ui/QV_E_CSV.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

class CSVExportTest : public ::testing::Test {
protected:
    // A line of a left-aligned text object 40 units wide whose left edge is `left`, its
    // text starting two units inside, as a text object exports it.
    void Line(FilterFeed& feed, int left, int y, const std::string& text, int frame = 0) {
        TqvMemoView& memo = *memos.emplace_back(MakeMemo({left, y, left + 40, y + 14}));
        feed.Line(memo, left + 2, y, text, frame);
    }

    TqvCSVExport filter;
    std::vector<std::unique_ptr<TqvMemoView>> memos;
};

// Fields are 64 units wide at ScaleX 1: an object at x = 192 is in field 3.
TEST_F(CSVExportTest, ATextStandsAfterAsManyDelimitersAsItsColumn) {
    FilterFeed feed(filter);
    feed.Page();
    Line(feed, 192, 0, "third");
    Line(feed, 0, 14, "first");
    Line(feed, 128, 14, "second");
    Line(feed, 300, 14, "end");
    EXPECT_EQ(feed.Finish(), ";;;third\r\n"
                             "first;;second;;;end\r\n");
}

TEST_F(CSVExportTest, TextsOfOneColumnAreJoinedWithoutDelimiter) {
    FilterFeed feed(filter);
    feed.Page();
    Line(feed, 0, 0, "a");
    Line(feed, 20, 0, "b");
    Line(feed, 70, 0, "c");
    EXPECT_EQ(feed.Finish(), "ab;c\r\n");
}

// The protocols report's columns: left-aligned headings over right-aligned figures of the
// same objects' places, under a centred title; and a row whose right-aligned text ends
// where the next object's text starts (an object without inner gap).
TEST_F(CSVExportTest, EveryTextStandsInTheFieldOfItsObjectWhateverItsAlignment) {
    const auto text = [&](int left, int right, int alignment) -> TqvMemoView& {
        return *memos.emplace_back(
            MakeMemo({left, 0, right, 20}, "Arial", 10, {}, clBlack, alignment));
    };
    FilterFeed feed(filter);
    feed.Page()
        .Line(text(32, 728, kAlignCenter), 300, 0, "Title")
        .Line(text(156, 260, 0), 158, 28, "Protocol")
        .Line(text(260, 388, 0), 262, 28, "Received")
        .Line(text(388, 544, 0), 390, 28, "Sent")
        .Line(text(156, 260, 0), 158, 56, "TCP")
        .Line(text(260, 388, kAlignRight), 300, 56, "3 009 305,98")
        .Line(text(388, 544, kAlignRight), 480, 56, "3 015 159,65")
        .Line(text(156, 260, kAlignRight), 230, 84, "Total")
        .Line(text(260, 388, 0), 260, 84, "6 024 465,63");
    EXPECT_EQ(feed.Finish(), "Title\r\n"
                             ";;Protocol;;Received;;Sent\r\n"
                             ";;TCP;;3 009 305,98;;3 015 159,65\r\n"
                             ";;Total;;6 024 465,63\r\n");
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
        Line(feed.Page(), 64, 0, c.text);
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
        Line(feed.Page(), 64, 0, c.text);
        EXPECT_EQ(feed.Finish(), std::string(";") + c.field + "\r\n");
    }
}

TEST_F(CSVExportTest, TextsJoinedInOneFieldAreQuotedAndMarkedAsOne) {
    FilterFeed feed(filter);
    feed.Page();
    Line(feed, 0, 0, "a;");
    Line(feed, 10, 0, "b");
    Line(feed, 64, 0, "=1");
    Line(feed, 70, 0, "+1");
    Line(feed, 128, 0, "x");
    Line(feed, 130, 0, "=y");
    EXPECT_EQ(feed.Finish(), "\"a;b\";'=1+1;x=y\r\n");
}

TEST_F(CSVExportTest, EmptySlotsAndEmptyTextsAtTheFirstColumnAreEmptyRows) {
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "KillEmptyLines" : "empty lines kept");
        TqvCSVExport csv;
        csv.KillEmptyLines = kill;
        FilterFeed feed(csv);
        feed.Page();
        Line(feed, 0, 0, "top");
        Line(feed, 0, 28, "");
        Line(feed, 0, 42, "end");
        EXPECT_EQ(feed.Finish(), kill ? "top\r\nend\r\n" : "top\r\n\r\n\r\nend\r\n");
    }
}

TEST_F(CSVExportTest, PagesFollowEachOtherAndFramesAndPageBreaksDoNothing) {
    filter.ExportFrames = true;
    filter.PageBreaks = true;
    FilterFeed feed(filter);
    Line(feed.Page(), 0, 0, "one", kFrameLeft | kFrameTop);
    Line(feed.Page().Page(), 64, 14, "two");
    EXPECT_EQ(feed.Finish(), "one\r\n;two\r\n");
}

TEST_F(CSVExportTest, ConvertsRowsToTheDosCodePageAndFollowsTheScale) {
    filter.ConvertToOEM = true;
    filter.ScaleX = 2;
    FilterFeed feed(filter);
    feed.Page();
    Line(feed, 0, 0, Utf8ToAnsi("Ёж"));
    Line(feed, 64, 0, Utf8ToAnsi("ёж"));
    EXPECT_EQ(feed.Finish(), "\xF0\xA6;;\xF1\xA6\r\n");
}

} // namespace
