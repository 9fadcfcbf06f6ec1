// The pages a range text chooses, as the exports with a page range read it.
#include "report_ui/QV_PageList.h"

#include <gtest/gtest.h>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

// An empty or blank text chooses every page, but "5-3" chooses none: a range that runs backwards
// is not the same as no range. The range up to 2000000000 has to be kept by its ends, since
// listing its pages would take billions of entries.
TEST(PageList, ChoosesNumbersAndRangesOrEveryPage) {
    struct Case {
        const char* text;
        std::vector<int> selected;
        std::vector<int> notSelected;
    } cases[] = {
        {"", {1, 2, 1000, 123456}, {}},
        {"   ", {1, 7}, {}},
        {" 7 ", {7}, {6, 8}},
        {"1, 3, 5-12", {1, 3, 5, 6, 10, 11, 12}, {0, 2, 4, 13}},
        {"2 - 3", {2, 3}, {1, 4}},
        {"5-3", {}, {1, 3, 4, 5}},
        {"4-4,2", {2, 4}, {3, 5}},
        {"12-12,2", {2, 12}, {11, 13}},
        {"1-99999999", {1, 50000000, 99999999}, {0, 100000000}},
        {"1-2000000000", {1, 1999999999, 2000000000}, {2000000001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TqvPageList list;
        list.SetText(c.text);
        for (int page : c.selected) {
            EXPECT_TRUE(list.Selected(page)) << page;
        }
        for (int page : c.notSelected) {
            EXPECT_FALSE(list.Selected(page)) << page;
        }
    }
}

// "1,,2" starts with a valid piece, and page 1 must still not be chosen afterwards. The new list
// may replace the old one only when the whole text has been read.
TEST(PageList, APieceThatIsNoNumberRaisesAndKeepsTheList) {
    for (const char* text : {"x", "1-", "5-", "-2", "-3", "1,,2", "1,,3", "2-b", "1.5", "1-2-3",
                             "1;2", "99999999999"}) {
        SCOPED_TRACE(text);
        TqvPageList list;
        list.SetText("7");
        EXPECT_THROW(list.SetText(text), EConvertError);
        EXPECT_TRUE(list.Selected(7));
        EXPECT_FALSE(list.Selected(1));
    }
}

TEST(PageList, ClearChoosesEveryPageAgain) {
    TqvPageList list;
    // A list that chooses nothing is set first, so that finding page 4 chosen is the work of
    // Clear.
    list.SetText("5-3");
    ASSERT_FALSE(list.Selected(4));
    list.Clear();
    EXPECT_TRUE(list.Selected(4));
    EXPECT_TRUE(list.Selected(1000000));
}

} // namespace
