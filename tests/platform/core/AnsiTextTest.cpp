/*
 * Checks the conversion between UTF-8 and the one-byte ANSI code page, and the case, comparison
 * and search helpers that work on ANSI text. The literals here are UTF-8, so Cyrillic input passes
 * through Utf8ToAnsi before a helper sees it, and results come back through AnsiToUtf8 before they
 * are compared.
 */
#include "platform/core/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, Utf8RoundTripCoversTheWholeCodePage) {
    for (int c = 1; c < 256; ++c) {
        std::string ansi(1, static_cast<char>(c));
        if (c == 0x98) {
            continue;  // no character in the code page
        }
        EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(ansi)), ansi) << c;
    }
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("Загружено строк: ёЁ №")), "Загружено строк: ёЁ №");
}

TEST(AnsiText, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // The literal is split because a hex escape swallows every hex digit after it, and b is one.
    // The three bytes of the character give a single question mark, not three.
    EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD" "b"), "a?b");   // a CJK character
    EXPECT_EQ(Utf8ToAnsi("a\xC3"), "a?");             // cut-off sequence
}

TEST(AnsiText, CaseFoldingKnowsCyrillic) {
    EXPECT_EQ(AnsiToUtf8(AnsiUpperCase(Utf8ToAnsi("привет ёж, hello ї"))), "ПРИВЕТ ЁЖ, HELLO Ї");
    EXPECT_EQ(AnsiToUtf8(AnsiLowerCase(Utf8ToAnsi("ПРИВЕТ ЁЖ"))), "привет ёж");
    EXPECT_EQ(AnsiToUtf8(UpperCase(Utf8ToAnsi("abc где"))), "ABC где");
}

TEST(AnsiText, ComparisonOrdersAsTheUserExpects) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"abc", "ABC", 0},   {"abc", "abd", -1}, {"Яблоко", "яблоко", 0},
        {"ёж", "жук", -1},   {"ель", "ёж", -1},  {"zebra", "арбуз", -1},
        {"ab", "abc", -1},   {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        int r = AnsiCompareText(Utf8ToAnsi(c.a), Utf8ToAnsi(c.b));
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before the check.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
    EXPECT_NE(AnsiCompareStr("abc", "ABC"), 0);
}

TEST(AnsiText, TrimPosCopy) {
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Pos("lo", "hello"), 4u);
    // Positions count from 1, which leaves 0 free to mean "not found".
    EXPECT_EQ(Pos("x", "hello"), 0u);
    EXPECT_EQ(Copy("hello", 2, 3), "ell");
    EXPECT_EQ(Copy("hello", 4, 100), "lo");
    EXPECT_EQ(Copy("hello", 9, 1), "");
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
}
