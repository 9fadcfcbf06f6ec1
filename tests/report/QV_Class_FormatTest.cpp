// Display formats: format words of every category and variant, and the format suffixes
// of bracketed groups.
#include "report/QV_Class_Format.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "report/QV_Globals.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Runs tables of values through FormatValue and compares the display text, with the report engine
// started and ended around each test. A format is a packed word plus an optional pattern text. The
// number and date tests pass both directly, while the suffix test first lets ApplyFormatSuffix
// rewrite them and then formats with the result. The separators come partly from the word and
// partly from the process-wide format settings, so a test that changes those settings has to put
// them back.
class FormatTest : public ::testing::Test {
protected:
    FormatTest() { StartReportEngine(); }
    ~FormatTest() override { EndReportEngine(); }
};

struct Case {
    const char* name;
    Variant value;
    // Packs category, variant, decimals and separator, one byte each from the top: 0x0103022C is
    // category 1, variant 3, 2 decimals and the code of a comma. Category 0 shows the value as
    // plain text.
    std::int32_t word;
    // The pattern, used by variant 4 of each category; the other variants have fixed layouts.
    const char* text;
    std::string shown;
};

void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatValue(c.value, c.word, c.text), c.shown);
    }
}

// Windows-1251 text of a UTF-8 literal.
std::string A(const char* utf8) {
    // Report text has one byte per character, so a Cyrillic literal in UTF-8 would never compare
    // equal without this conversion.
    return Utf8ToAnsi(utf8);
}

// Day 15 cannot be mistaken for a month, and the one-digit hour, minute and second show which
// formats add a leading zero.
const Variant kDate = VarFromDateTime(EncodeDate(2010, 12, 15) + EncodeTime(9, 5, 7, 0));

} // namespace

TEST_F(FormatTest, NumbersByVariantWithTheWordsSeparator) {
    // The no-break space that separates thousands. It is kept as a string of its own because a hex
    // escape takes in all hex digits after it, so "\xA0234" would not be this character followed
    // by 234.
    const std::string nbsp = "\xA0";
    // The word's separator governs the output only. The text "12,5" is read with the comma of the
    // settings and written with the word's point as 12.50. Halves round away from zero, so 1234.5
    // without decimals gives 1235, and a true Boolean counts as -1.
    Check({
        {"grouped, 2 decimals, comma", 1234567.891, 0x0103022C, "",
         "1" + nbsp + "234" + nbsp + "567,89"},
        {"the same as text", 1234567.891, 0x0000022C, "", "1234567,891"},
        {"variant 0", 1234.5, MakeFormatWord(1, 0, 2, ','), "", "1234,5"},
        {"variant 0 without decimals", 1234.5, MakeFormatWord(1, 0, 0, ','), "", "1235"},
        {"variant 1", 1234.5, MakeFormatWord(1, 1, 2, ','), "", "1234,50"},
        {"variant 2", 1234.5, MakeFormatWord(1, 2, 2, ','), "", "1" + nbsp + "234,5"},
        {"variant 3, point", 1234.5, MakeFormatWord(1, 3, 2, '.'), "", "1" + nbsp + "234.50"},
        {"variant 4", 1234.5, MakeFormatWord(1, 4, 2, '.'), "0.000", "1234.500"},
        {"variant 5", 1234.5, MakeFormatWord(1, 5, 2, '.'), "", ""},
        {"negative", -0.5, MakeFormatWord(1, 1, 1, ','), "", "-0,5"},
        {"text that is a number", Variant("12,5"), MakeFormatWord(1, 1, 2, '.'), "", "12.50"},
        {"text that is none", Variant("abc"), MakeFormatWord(1, 1, 2, ','), "", "abc"},
        {"a Boolean", true, MakeFormatWord(1, 1, 0, ','), "", "-1"},
    });
    // The process's settings are left as they were.
    EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
}

// Categories 2, 3 and 4 are dates, times and Booleans. A text that cannot be converted is shown
// unchanged, while an unknown category or variant gives an empty string.
TEST_F(FormatTest, DatesTimesAndBooleansByVariant) {
    // A date given as text is read day first and written month first, so 01.02.2003 becomes
    // 02.01.2003. A Boolean pattern is split at its first semicolon, false part first:
    // "off;on;really" gives "on;really" for 2, as any of the nonzero numbers here is true. Without
    // a semicolon the pattern is the true text and false shows nothing.
    Check({
        {"date 0", kDate, MakeFormatWord(2, 0, 0, 0), "", "12.15.10"},
        {"date 1", kDate, MakeFormatWord(2, 1, 0, 0), "", "12.15.2010"},
        {"date 2", kDate, MakeFormatWord(2, 2, 0, 0), "", A("15 дек 2010")},
        {"date 3, the system's long date", kDate, MakeFormatWord(2, 3, 0, 0), "",
         A("15 декабря 2010 г.")},
        {"date 4", kDate, MakeFormatWord(2, 4, 0, 0), "yyyy-mm-dd", "2010-12-15"},
        {"date 5", kDate, MakeFormatWord(2, 5, 0, 0), "", ""},
        {"time 0", kDate, MakeFormatWord(3, 0, 0, 0), "", "09:05:07"},
        {"time 1", kDate, MakeFormatWord(3, 1, 0, 0), "", "9:05:07"},
        {"time 2", kDate, MakeFormatWord(3, 2, 0, 0), "", "09:05"},
        {"time 3", kDate, MakeFormatWord(3, 3, 0, 0), "", "9:05"},
        {"time 4", kDate, MakeFormatWord(3, 4, 0, 0), "nn", "05"},
        {"date of a text", Variant("01.02.2003"), MakeFormatWord(2, 1, 0, 0), "", "02.01.2003"},
        {"date of no date", Variant("soon"), MakeFormatWord(2, 1, 0, 0), "", "soon"},
        {"boolean 0 true", 1, MakeFormatWord(4, 0, 0, 0), "", "1"},
        {"boolean 0 false", 0, MakeFormatWord(4, 0, 0, 0), "", "0"},
        {"boolean 1", true, MakeFormatWord(4, 1, 0, 0), "", "Yes"},
        {"boolean 1 false", false, MakeFormatWord(4, 1, 0, 0), "", "No"},
        {"boolean 2", 7, MakeFormatWord(4, 2, 0, 0), "", "x"},
        {"boolean 3", 0, MakeFormatWord(4, 3, 0, 0), "", "False"},
        {"boolean 4", 2, MakeFormatWord(4, 4, 0, 0), "off;on;really", "on;really"},
        {"boolean 4 without ';' true", 1, MakeFormatWord(4, 4, 0, 0), "on", "on"},
        {"boolean 4 without ';' false", 0, MakeFormatWord(4, 4, 0, 0), "on", ""},
        {"boolean of a word", Variant("maybe"), MakeFormatWord(4, 1, 0, 0), "", "maybe"},
        {"category 5", 1, MakeFormatWord(5, 0, 0, 0), "", ""},
        {"category 15", 1, MakeFormatWord(15, 0, 0, 0), "", ""},
        {"empty", Variant(), 0x0103022C, "", ""},
        {"null", Null(), 0x0103022C, "", ""},
        {"blank text", Variant("  "), 0x0000022C, "", ""},
        {"text", Variant(" a "), 0x0000022C, "", " a "},
    });
}

TEST_F(FormatTest, SuffixesOverrideTheViewsFormat) {
    // Plain text with 2 decimals and a comma. Suffixes that do not name these parts leave them in
    // the word.
    const std::int32_t view = 0x0000022C;
    const std::string nbsp = "\xA0";
    struct Suffix {
        // The leading letter picks the category, and a # right after N starts a pattern. Without
        // it the digits after the separator are the decimals: "N9.3" gives three, "5." none. A
        // time suffix yields category 2 with its own pattern, and an unknown letter changes
        // nothing.
        const char* suffix;
        Variant value;
        std::string shown;
        std::int32_t word;
    } cases[] = {
        {"N##0.00", 1234.5, "1234.50", MakeFormatWord(1, 4, 2, '.')},
        {"N#,##0.00", 1234.5, "1" + nbsp + "234.50", MakeFormatWord(1, 4, 2, '.')},
        {"n#-0", 2.25, "2-3", MakeFormatWord(1, 4, 2, '-')},
        {"n0-0", 2.25, "2", MakeFormatWord(1, 1, 0, '-')},
        {"9,2", 1234.5, "1234,50", MakeFormatWord(1, 1, 2, ',')},
        {"N9.3", 1234.5, "1234.500", MakeFormatWord(1, 1, 3, '.')},
        {"5.", 1234.5, "1235", MakeFormatWord(1, 1, 0, '.')},
        {"N5,12", 1.5, "1,500000000000", MakeFormatWord(1, 1, 12, ',')},
        {"N2", 1234.5, "1234,50", MakeFormatWord(1, 1, 2, ',')},
        {"N##0", 1234.5, "1235", MakeFormatWord(1, 4, 2, ',')},
        {"BNo;Yes", 1, "Yes", MakeFormatWord(4, 4, 2, ',')},
        {"bNo;Yes", 0, "No", MakeFormatWord(4, 4, 2, ',')},
        {"Ddd.mm.yyyy", kDate, "15.12.2010", MakeFormatWord(2, 4, 2, ',')},
        {"thh:nn", kDate, "09:05", MakeFormatWord(2, 4, 2, ',')},
        {"Xyz", 12, "12", view},
        {"", 12, "12", view},
    };
    for (const Suffix& c : cases) {
        SCOPED_TRACE(c.suffix);
        std::int32_t word = view;
        // Holds an old pattern, so a suffix that brings its own has to replace it.
        std::string text = "old";
        ApplyFormatSuffix(c.suffix, word, text);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(FormatValue(c.value, word, text), c.shown);
    }

    // More decimals than a format word holds are 255.
    std::int32_t word = view;
    std::string text;
    ApplyFormatSuffix("N5,9999", word, text);
    EXPECT_EQ(word, MakeFormatWord(1, 1, 255, ','));

    // A number suffix without a separator keeps the view's separator and decimals.
    word = MakeFormatWord(0, 0, 3, '.');
    ApplyFormatSuffix("N2", word, text);
    // The 2 in "N2" has no separator before it and is not read as decimals; the three places come
    // from the starting word.
    EXPECT_EQ(FormatValue(1234.5, word, text), "1234.500");

    // The thousand separator is the locale's.
    TFormatSettings comma = FormatSettings();
    // Copied before the change, so that the original separator can be restored.
    TFormatSettings saved = comma;
    comma.ThousandSeparator = ',';
    SetFormatSettings(comma);
    word = view;
    ApplyFormatSuffix("N#,##0.00", word, text);
    // Formatted while the changed settings are in force and compared only after they are restored,
    // so a failing comparison cannot leave them altered for other tests.
    std::string shown = FormatValue(1234.5, word, text);
    SetFormatSettings(saved);
    EXPECT_EQ(shown, "1,234.50");
}
