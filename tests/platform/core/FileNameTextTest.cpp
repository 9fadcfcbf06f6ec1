#include "platform/core/FileNameText.h"

#include <gtest/gtest.h>

TEST(FileNameText, NamesBecomeCodePageTextAndBack) {
    EXPECT_EQ(FileNameToAnsi("a.txt"), "a.txt");
    EXPECT_EQ(FileNameToAnsi("журнал.txt"), "\xE6\xF3\xF0\xED\xE0\xEB.txt");
    EXPECT_EQ(AnsiToFileName("\xE6\xF3\xF0\xED\xE0\xEB.txt"), "журнал.txt");
    // Bytes that are no UTF-8 are taken as the code page's already.
    EXPECT_EQ(FileNameToAnsi("\xE6\xF3\xF0.txt"), "\xE6\xF3\xF0.txt");
    // An overlong form, a surrogate and a cut sequence are no UTF-8 either.
    EXPECT_EQ(FileNameToAnsi("\xC0\x80.txt"), "\xC0\x80.txt");
    EXPECT_EQ(FileNameToAnsi("\xED\xA0\x80"), "\xED\xA0\x80");
    EXPECT_EQ(FileNameToAnsi("a\xD0"), "a\xD0");
    // A character the code page lacks.
    EXPECT_EQ(FileNameToAnsi("€✓"), "\x88?");
}
