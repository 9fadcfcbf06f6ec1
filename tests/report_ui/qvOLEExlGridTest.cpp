// The spreadsheet export's pure steps: the cells an object spans, the cut of
// merged areas, cell texts and numbers, alignment codes and cell names.
#include "report_ui/qvOLEExl_Grid.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "report_ui/qvOLEExl_Excel.h"
#include "report_ui/qvOLEExl_Values.h"

namespace {

// Changes a copy, so the program's own settings stay as they are for the other tests. Only the two
// separators differ from them.
TFormatSettings PointSettings() {
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    settings.ThousandSeparator = ',';
    return settings;
}

} // namespace

TEST(Grid, EdgesAreSortedOnce) {
    // 100 and 200 come twice and are kept once, while 100 and 101 differ by one unit and both
    // stay.
    std::vector<TObjCell> edges{200, 100, 101, 100, 0, 200};
    SortEdges(edges);
    EXPECT_EQ(edges, (std::vector<TObjCell>{0, 100, 101, 200}));
}

TEST(Grid, AnObjectSpansTheCellsUpToItsFarEdgeButNotANarrowLastOne) {
    // The edges bound five columns, numbered from 0: 0-100, 100-101, 101-200, 200-205 and 205-300.
    // A span is the first column and the number of columns. An object from 100 to 205 reaches the
    // end of column 3, but enters it by only 5 units, so it keeps columns 1 and 2. At least one
    // column always remains in these cases, even for a size of 0.
    const std::vector<TObjCell> edges{0, 100, 101, 200, 205, 300};
    struct Case {
        int start;
        int size;
        std::pair<int, int> span;
    } cases[] = {
        {100, 100, {1, 2}},                   // over the one-unit column
        {101, 99, {2, 1}},                    // from the one-unit column's right edge
        {100, 105, {1, 2}},                   // the 5-unit column past 200 is left out
        {0, 300, {0, 5}},   {200, 5, {3, 1}}, // 5 units wide: still one cell
        {0, 101, {0, 1}}, // the one-unit column is entered by less than 10 units
        {50, 20, {0, 1}}, // not on an edge
        {300, 0, {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.size));
        EXPECT_EQ(CellSpan(edges, c.start, c.size), c.span);
    }
}

// After its first number a position holds column, row, number of columns and number of rows. In
// the first case the later object starts at column 2 of the same row, so 3 columns by 3 rows
// become 2 by 1. In the second it starts at row 2, so the width stays and 2 rows are left. Objects
// that start outside the area change nothing.
TEST(Grid, MergedCellsStopBeforeLaterObjectsTopLeftCells) {
    struct Case {
        const char* what;
        std::vector<TObjPos> positions;
        TObjPos cut;
    } cases[] = {
        {"a later one on the first row ends the columns and the rows",
         {{0, 0, 0, 3, 3}, {1, 2, 0, 1, 1}},
         {0, 0, 0, 2, 1}},
        {"a later one further down ends the rows",
         {{0, 0, 0, 3, 3}, {1, 1, 2, 1, 1}},
         {0, 0, 0, 3, 2}},
        {"both, in order",
         {{0, 1, 0, 3, 4}, {1, 5, 0, 1, 1}, {1, 2, 2, 1, 1}, {2, 1, 3, 1, 1}},
         {0, 1, 0, 3, 2}},
        {"outside its columns",
         {{0, 1, 0, 2, 2}, {1, 0, 1, 1, 1}, {2, 3, 1, 1, 1}},
         {0, 1, 0, 2, 2}},
        {"below its rows", {{0, 0, 0, 2, 2}, {1, 0, 2, 1, 1}}, {0, 0, 0, 2, 2}},
        {"the same top-left cell leaves no columns",
         {{0, 0, 0, 2, 2}, {1, 0, 0, 1, 1}},
         {0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TObjPos> positions = c.positions;
        CutByLaterPositions(positions, 0);
        EXPECT_EQ(positions[0], c.cut);
        // Only the position at the given index may change; the later ones must come through as
        // they were.
        EXPECT_TRUE(std::equal(positions.begin() + 1, positions.end(), c.positions.begin() + 1));
    }
}

// The first two cases meet column 2 on row 1 and keep columns 0 and 1, with a single row even
// where three were asked for. The third starts at row 3 and would cover row 5 in column 1, so rows
// 3 and 4 remain. The last ends at row 4, just above the second area, and stays whole.
TEST(Grid, AMergedAreaNeverOverlapsAnEarlierOne) {
    TqvMergedAreas merged;
    merged.Add({0, 2, 0, 1, 2}); // column 2, rows 0 and 1
    merged.Add({1, 0, 5, 2, 1}); // columns 0 and 1, row 5
    struct Case {
        TObjPos position;
        TObjPos cut;
    } cases[] = {
        {{2, 0, 1, 4, 1}, {2, 0, 1, 2, 1}}, // on its first row: columns end before column 2
        {{2, 0, 1, 4, 3}, {2, 0, 1, 2, 1}},
        {{2, 1, 3, 2, 4}, {2, 1, 3, 2, 2}}, // further down: rows end above row 5
        {{2, 3, 0, 2, 2}, {2, 3, 0, 2, 2}}, // beside them
        {{2, 0, 2, 2, 3}, {2, 0, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position.Column) + "," + std::to_string(c.position.Row));
        // Cut changes its argument in place, so each case works on a copy.
        TObjPos position = c.position;
        merged.Cut(position);
        EXPECT_EQ(position, c.cut);
    }
}

// Line feeds go only from the end: those inside a text remain as its line breaks, and leading ones
// are kept too.
TEST(CellText, DropsCarriageReturnsCodeOneAndTrailingLineFeeds) {
    struct Case {
        std::string memo;
        std::string cell;
    } cases[] = {
        {"Total\r\n", "Total"}, {"a\r\nb\r\n", "a\nb"}, {"\x01x\x01y\n\n\n", "xy"},
        {"\n\nz", "\n\nz"},     {"\r\n\r\n", ""},       {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        EXPECT_EQ(CleanCellText(c.memo), c.cell);
    }
}

// `comma` is the answer under the program's settings, `point` the one with a full stop as decimal
// separator, where none of these texts needs the format. One full stop among digits is enough, as
// in ".5" or "1."; two, as in a date, are not.
TEST(CellText, TextsExcelWouldTakeForNumbersAfterAFullStopGetTheTextFormat) {
    struct Case {
        const char* text;
        bool comma;
        bool point;
    } cases[] = {
        {"1.5", true, false},         {"15", false, false},    {"1,5", false, false},
        {"-2.25", true, false},       {"1.5.2", false, false}, {"a.b", false, false},
        {"10.05.2008", false, false}, {".5", true, false},     {"1.", true, false},
        {"1.5E3", true, false},       {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NeedsTextFormat(c.text), c.comma);
        EXPECT_EQ(NeedsTextFormat(c.text, PointSettings()), c.point);
    }
}

// The low two bits choose the horizontal code and bits 8 and 16 the vertical one; 4 affects
// neither. With both vertical bits set, as in 24 + 1, centring wins over bottom.
TEST(CellText, AlignmentBitsGiveExcelsCodes) {
    struct Case {
        int alignment;
        int horizontal;
        int vertical;
    } cases[] = {
        {0, xlHAlignLeft, xlVAlignTop},
        {1, xlHAlignRight, xlVAlignTop},
        {2, xlCenter, xlVAlignTop},
        {3, xlHAlignJustify, xlVAlignTop},
        {4, xlHAlignLeft, xlVAlignTop},
        {8, xlHAlignLeft, xlCenter},
        {16, xlHAlignLeft, xlVAlignBottom},
        {24 + 1, xlHAlignRight, xlCenter},
        {16 + 4 + 2, xlCenter, xlVAlignBottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        EXPECT_EQ(HorizontalAlignment(c.alignment), c.horizontal);
        EXPECT_EQ(VerticalAlignment(c.alignment), c.vertical);
    }
}

// A text counts as a number only if a person would read it as one, so "007" and "1,5E3" stay
// texts. Groups need exactly three digits: "1 234" passes, "1 23" and "1 2345" do not. Fifteen
// digits are accepted and sixteen refused, since a cell keeps no more than fifteen. The literals
// with \xA0 are split because the digits after it would otherwise be read as part of the escape.
TEST(CellNumber, ReportTextsReadAsThePersonReadsThem) {
    struct Case {
        std::string text;
        bool number;
        double value;
        int decimals;
        bool grouped;
    } cases[] = {
        {"15", true, 15, 0, false},
        {"1 234,56", true, 1234.56, 2, true},
        {"1\xA0"
         "234\xA0"
         "567",
         true, 1234567, 0, true},
        {"-1 234,5", true, -1234.5, 1, true},
        // A plus sign is no figure's: a rule named so stays its name.
        {"+7", false, 0, 0, false},
        {" 12,30 ", true, 12.3, 2, false},
        {"0,5", true, 0.5, 1, false},
        {"0", true, 0, 0, false},
        {"-0,00", true, 0, 2, false},
        {"123456789012345", true, 123456789012345.0, 0, false},
        {"0,000000000000001", true, 1e-15, 15, false},
        {"007", false, 0, 0, false},
        {"0 123", false, 0, 0, false},
        {"1 23", false, 0, 0, false},
        {"1234 567", false, 0, 0, false},
        {"1 2345", false, 0, 0, false},
        {"1 234 ", true, 1234, 0, true},
        {"1,5E3", false, 0, 0, false},
        {"1,", false, 0, 0, false},
        {",5", false, 0, 0, false},
        {"1.5", false, 0, 0, false},
        {"=1+1", false, 0, 0, false},
        {"1234567890123456", false, 0, 0, false},
        {"1 234,56-", false, 0, 0, false},
        {"", false, 0, 0, false},
        {"-", false, 0, 0, false},
        {"12 %", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        // The brackets make leading and trailing blanks visible in a failure message.
        SCOPED_TRACE("[" + c.text + "]");
        std::optional<TqvCellNumber> number = ReadCellNumber(c.text);
        // A mismatch here ends the whole test, so the cases after it are not run.
        ASSERT_EQ(number.has_value(), c.number);
        if (number) {
            EXPECT_DOUBLE_EQ(number->Value, c.value);
            EXPECT_EQ(number->Decimals, c.decimals);
            EXPECT_EQ(number->Grouped, c.grouped);
        }
    }
}

// The separators change roles with the settings: the comma now groups and the full stop starts the
// decimals. Grouping by spaces, accepted by default, is refused here.
TEST(CellNumber, OtherSettingsReadTheirOwnSeparators) {
    std::optional<TqvCellNumber> number = ReadCellNumber("1,234.5", PointSettings());
    ASSERT_TRUE(number);
    EXPECT_DOUBLE_EQ(number->Value, 1234.5);
    EXPECT_EQ(number->Decimals, 1);
    EXPECT_TRUE(number->Grouped);
    EXPECT_FALSE(ReadCellNumber("1 234,5", PointSettings()));
}

// The codes use a comma and a full stop whatever separators the text had: 1234.56 with two
// decimals and grouping gives "#,##0.00".
TEST(CellNumber, FormatCodesShowTheSameDecimalsAndGrouping) {
    struct Case {
        TqvCellNumber number;
        const char* code;
    } cases[] = {
        {{15, 0, false}, "0"},
        {{1.5, 1, false}, "0.0"},
        {{1234.56, 2, true}, "#,##0.00"},
        {{1234, 0, true}, "#,##0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(NumberFormatCode(c.number), c.code);
    }
}

// Column letters count in base 26 without a zero, so Z is followed by AA. 703 is 676 + 26 + 1,
// "AAA", and the last column, 16384, is 24 x 676 + 6 x 26 + 4, "XFD". Each name is also parsed
// back, which ties the two functions together.
TEST(CellNames, ColumnsGoOnPastZZ) {
    struct Case {
        int column;
        const char* name;
    } cases[] = {{1, "A7"},   {26, "Z7"},   {27, "AA7"},   {52, "AZ7"},
                 {53, "BA7"}, {702, "ZZ7"}, {703, "AAA7"}, {16384, "XFD7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(CellName(c.column, 7), c.name);
        int column = 0;
        int row = 0;
        ASSERT_TRUE(ParseCellName(c.name, column, row));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, 7);
    }
}

// XFE is column 16385 and 1048577 is a row too many, each one past the sheet's limit. The others
// break the form: row 0, a small letter, a missing part, a letter after the digits, a leading
// zero, or no text.
TEST(CellNames, NamesOutsideTheSheetAreRefused) {
    for (const char* name : {"XFE1", "A0", "A1048577", "a1", "A", "1", "A1B", "A01", ""}) {
        SCOPED_TRACE(name);
        int column = 0;
        int row = 0;
        EXPECT_FALSE(ParseCellName(name, column, row));
    }
    int column = 0;
    int row = 0;
    // The last cell of the sheet is accepted, which fixes both limits exactly.
    EXPECT_TRUE(ParseCellName("XFD1048576", column, row));
    EXPECT_EQ(column, 16384);
    EXPECT_EQ(row, 1048576);
}
