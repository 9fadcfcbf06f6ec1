// Line breaking and Russian hyphenation over a fixed-width measure.
#include <gtest/gtest.h>

#include <random>

#include "platform/core/AnsiText.h"
#include "platform/core/Strings.h"
#include "report/QV_Class_MemoWrap.h"

namespace {

std::string Ansi(const char* utf8) {
    return Utf8ToAnsi(utf8);
}

TCharWidths EqualWidths(int width) {
    TCharWidths widths;
    widths.fill(width);
    return widths;
}

std::vector<std::string> Wrapped(const std::string& text, int width, bool wordBreak,
                                 const TCharWidths& widths = EqualWidths(1)) {
    TStringList lines;
    WrapLine(text, width, wordBreak, widths, lines);
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) {
        result.push_back(lines[i]);
    }
    return result;
}

std::string Marked(const char* utf8) {
    return Ansi(utf8) + kLineEndMark;
}

} // namespace

TEST(Hyphenation, BreaksAfterTheRussianRules) {
    struct Case {
        const char* word;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"перевозка", {2, 4, 7}}, // vowels before vowels, consonant pairs before a vowel
        {"ПЕРЕВОЗКА", {2, 4, 7}},
        {"подъезд", {4}}, // after the hard sign
        {"пришли", {4}},
        {"при", {}},           // too short
        {"international", {}}, // no Russian letters
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(HyphenationPositions(Ansi(c.word)), c.positions);
    }
}

TEST(WrapLine, BreaksAtBlanksLineEndsAndInsideLongWords) {
    struct Case {
        const char* name;
        const char* text;
        int width;
        bool wordBreak;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits", "abc def", 7, false, {Marked("abc def")}},
        {"one character wider than the width", "x", 0, false, {Marked("x")}},
        {"at the last blank", "abc def gh", 8, false, {"abc def", Marked("gh")}},
        {"a long word piece by piece", "abcdefgh", 3, false, {"abc", "def", Marked("gh")}},
        {"a Latin word is never hyphenated",
         "ab internationalization",
         8,
         true,
         {"ab", "internat", "ionaliza", Marked("tion")}},
        {"CR LF pairs", "ab\r\ncd\r\nef", 10, false, {Marked("ab"), Marked("cd"), Marked("ef")}},
        {"a trailing CR LF adds no line", "ab\r\ncd\r\n", 10, false, {Marked("ab"), Marked("cd")}},
        {"hyphenated at the last position that fits",
         "ок перевозка",
         8,
         true,
         {Ansi("ок пере-"), Marked("возка")}},
        {"without word break the word is cut",
         "ок перевозка",
         8,
         false,
         {Ansi("ок"), Ansi("перевозк"), Marked("а")}},
        // No position fits: cut as without word break (the naive walk never ends here).
        {"no position fits after a blank",
         "мы пришли",
         3,
         true,
         {Ansi("мы"), Ansi("при"), Marked("шли")}},
        // ... and here it lost the first letter.
        {"no position fits at the line start",
         "пришли",
         2,
         true,
         {Ansi("пр"), Ansi("иш"), Marked("ли")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wrapped(Ansi(c.text), c.width, c.wordBreak), c.lines);
    }
}

// A word is hyphenated at its own break points whether it starts the line or follows a
// blank; at the start the walk once worked them out without the word's first letter.
TEST(WrapLine, RussianWordsAreHyphenatedWholeAtTheStartAndInTheMiddleOfALine) {
    struct Case {
        const char* text;
        int width;
        std::vector<const char*> lines;
    };
    const Case cases[] = {
        {"перевозка", 4, {"пе-", "ре-", "воз-", "ка"}},
        {"мы перевозка", 6, {"мы пе-", "ревоз-", "ка"}},
        {"источника", 5, {"ис-", "точ-", "ника"}},
        {"IP источника", 8, {"IP ис-", "точника"}},
        {"получено", 4, {"по-", "лу-", "чено"}},
        {"мб получено", 7, {"мб по-", "лучено"}},
        {"отчеты", 4, {"от-", "четы"}},
        {"все отчеты", 7, {"все от-", "четы"}},
        {"строка", 4, {"ст-", "рока"}},
        {"эта строка", 7, {"эта ст-", "рока"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines;
        for (const char* line : c.lines) {
            lines.push_back(Ansi(line));
        }
        lines.back() += kLineEndMark;
        EXPECT_EQ(Wrapped(Ansi(c.text), c.width, true), lines);
    }
}

TEST(WrapLine, MeasuresWithEachCharactersWidth) {
    TCharWidths widths = EqualWidths(5);
    widths[static_cast<unsigned char>('i')] = 2;
    widths[static_cast<unsigned char>('W')] = 9;
    EXPECT_EQ(Wrapped("iiii WWW", 19, false, widths),
              (std::vector<std::string>{"iiii", "WW", Marked("W")}));
    // After a break at a blank, the rest of the word is measured again on the new line.
    EXPECT_EQ(Wrapped("i iW", 10, false, widths),
              (std::vector<std::string>{"i", "i", Marked("W")}));
}

// Random texts of Russian and Latin letters, blanks and punctuation at random widths:
// the walk ends, every line fits unless it is one character, and the lines give back
// the text but for the blanks at breaks and the hyphens added.
TEST(WrapLine, AnyTextWrapsIntoLinesThatFitAndKeepTheText) {
    std::mt19937 random(20261212);
    const std::string alphabet = Ansi("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАЕИОУЯ") + "abcxyz  ,.";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int length = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < length; ++i) {
            text += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() -
                                                                               1)(random)];
        }
        int width = std::uniform_int_distribution<int>(1, 40)(random);
        bool wordBreak = random() % 2 == 0;
        TCharWidths widths = EqualWidths(2);
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = 1 + static_cast<int>((c * 7) % 4);
        }
        SCOPED_TRACE("text \"" + text + "\" width " + std::to_string(width) +
                     (wordBreak ? " with word break" : ""));
        std::vector<std::string> lines = Wrapped(text, width, wordBreak, widths);
        ASSERT_FALSE(lines.empty());
        std::string joined;
        std::size_t blanksInLines = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            bool last = i + 1 == lines.size();
            ASSERT_EQ(!line.empty() && line.back() == kLineEndMark, last) << "line " << i;
            if (last) {
                line.pop_back();
            }
            // Blanks before a break are not measured (only the last one is dropped).
            std::string measured = line.substr(0, line.find_last_not_of(' ') + 1);
            int lineWidth = 0;
            for (char c : measured) {
                lineWidth += widths[static_cast<unsigned char>(c)];
            }
            EXPECT_TRUE(lineWidth <= width || measured.size() <= 1) << "line \"" << line << "\"";
            if (!last && !line.empty() && line.back() == '-') {
                line.pop_back();
            }
            blanksInLines += static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
            joined += line;
        }
        auto withoutBlanks = [](std::string s) {
            s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
            return s;
        };
        EXPECT_EQ(withoutBlanks(joined), withoutBlanks(text));
        std::size_t blanks = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
        EXPECT_LE(blanks - blanksInLines, lines.size() - 1);
    }
}
