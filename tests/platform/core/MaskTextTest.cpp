// Formatting a raw value through an edit mask.
#include "platform/core/MaskText.h"

#include <gtest/gtest.h>

// The field after the first semicolon says whether the value already holds the mask's own
// characters: with 1, or with no such field, they are matched, and a value without them still
// formats. The last field fills empty places, so "12" in 000-000 gives "12_-___".
TEST(MaskText, FillsTheTypedPlacesAndInsertsTheMasksCharacters) {
    TFormatSettings settings;
    // A slash in the mask prints this, so 1231 in 99/99 becomes 12.31.
    settings.DateSeparator = '.';
    settings.TimeSeparator = ':';
    struct Case {
        const char* mask;
        const char* value;
        const char* text;
    } cases[] = {
        {"99-99;0; ", "1234", "12-34"},
        {"(999)000-0000;0;_", "5551234567", "(555)123-4567"},
        {"000-000;0;_", "12", "12_-___"},
        {"000-000;0;*", "1234567", "123-456"},
        {"!999;0;*", "7", "**7"},
        {"!999;0;*", "12345", "123"},
        {">LL<ll;0;_", "aBcD", "ABcd"},
        {">L<>l;0;_", "ab", "Ab"},
        {"\\L0;0;_", "5", "L5"},
        {"99/99;0;_", "1231", "12.31"},
        {"99:99;0;_", "0930", "09:30"},
        {"_99;0;_", "12", " 12"},
        {"99-99;1;_", "12-34", "12-34"},
        {"99-99", "12-34", "12-34"},
        {"99-99;1;_", "1234", "12-34"},
        {"A\\;a;0;_", "x", "x;_"},
        {"", "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(FormatMaskText(c.mask, c.value, settings), c.text);
    }
}
