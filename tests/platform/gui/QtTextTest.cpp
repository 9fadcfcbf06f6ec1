/*
 * Checks the conversion between code-page strings and QString: all 256 byte values must survive
 * the round trip, and characters outside the code page become question marks.
 */
#include "platform/gui/QtText.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"

TEST(QtText, EveryCodePageByteCrossesTheBoundaryBothWays) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    QString text = ToQString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(FromQString(text), all);
    EXPECT_EQ(ToQString(Utf8ToAnsi("Не найден файл базы данных ")),
              QString::fromUtf8("Не найден файл базы данных "));
    EXPECT_EQ(text[0xB9], QChar(0x2116)); // №
    EXPECT_EQ(text[0xA8], QChar(0x0401)); // Ё
}

TEST(QtText, CharactersTheCodePageLacksBecomeQuestionMarks) {
    // A CJK character, a lone surrogate, and an emoji (one '?' for its pair).
    QString text = QString::fromUtf8("a\u4e2db") + QChar(0xD800) + QString::fromUtf8("c😀d");
    EXPECT_EQ(FromQString(text), "a?b?c?d");
}
