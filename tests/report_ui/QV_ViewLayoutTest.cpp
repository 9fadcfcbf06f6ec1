// Where the preview puts pages: zoom of each mode, pages per row, places and scroll ranges.
#include "report_ui/QV_View_Layout.h"

#include <gtest/gtest.h>

namespace {

// A4 in report units.
constexpr TSize kA4{758, 1071};

// The count is cast to an unsigned size, so it must not be negative.
std::vector<TSize> A4Pages(int count) {
    return std::vector<TSize>(static_cast<std::size_t>(count), kA4);
}

} // namespace

TEST(PreviewLayout, PagesWiderThanTheBoxStandOnePerRowAndScrollTheirExcess) {
    const std::vector<TSize> pages = A4Pages(3);
    // A page needs 758 + 2 * 10 = 778 pixels and the box has 700, yet the answer is 1: a row is
    // never left without a page.
    const int perRow = PagesPerRow(pages, 1.0, 700, zmPercent);
    EXPECT_EQ(perRow, 1);
    const std::vector<TRect> places = PlacePages(pages, 1.0, 700, perRow);
    ASSERT_EQ(places.size(), 3U);
    // Each page starts 10 pixels below the one before: 10 + 1071 = 1081, then 1091 + 1071 = 2162,
    // then 2172.
    EXPECT_EQ(places[0], Rect(10, 10, 768, 1081));
    EXPECT_EQ(places[1], Rect(10, 1091, 768, 2162));
    EXPECT_EQ(places[2], Rect(10, 2172, 768, 3243));
    // The range is what sticks out of the box plus the closing gap: 768 - 700 + 10 = 78.
    EXPECT_EQ(ScrollMaximum(places[2].Right, 700), 758 + 10 - 700 + 10);
    EXPECT_EQ(ScrollMaximum(places[2].Bottom, 600), 3243 - 600 + 10);
    EXPECT_EQ(ScrollMaximum(690, 700), 0);
    // An edge that does not pass the box gives no range, even here, where the gap alone would add
    // 10.
    EXPECT_EQ(ScrollMaximum(700, 700), 0);
}

TEST(PreviewLayout, RowsTakeAsManyPagesAsFit) {
    struct RowCase {
        const char* name;
        std::vector<TSize> pages;
        double zoom;
        int box;
        TqvZoomMode mode;
        int perRow;
    } cases[] = {
        // 190 wide at a quarter: 210, 410, 610 fit in 700, 810 does not.
        {"a quarter of A4", A4Pages(5), 0.25, 700, zmPercent, 3},
        {"exactly the box", A4Pages(2), 0.25, 410, zmPercent, 2},
        {"one pixel short", A4Pages(2), 0.25, 409, zmPercent, 1},
        {"a wide page closes the row", {kA4, {3000, 1071}, kA4, kA4}, 0.25, 700, zmPercent, 2},
        {"whole page", A4Pages(5), 0.25, 700, zmWholePage, 1},
        {"two pages", A4Pages(5), 0.25, 2000, zmTwoPages, 2},
        {"no pages", {}, 1.0, 700, zmPercent, 1},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list still gives 1, so the result can serve as a row length without a check for
        // zero.
        EXPECT_EQ(PagesPerRow(c.pages, c.zoom, c.box, c.mode), c.perRow);
    }
}

TEST(PreviewLayout, ASinglePageNarrowerThanTheBoxIsCentredAndTwoPagesStandSideBySide) {
    std::vector<TRect> places = PlacePages(A4Pages(2), 0.5, 700, 1);
    // 379 wide: (700 - 379) / 2 = 160.
    EXPECT_EQ(places[0], Rect(160, 10, 539, 546));
    // Half of 1071 is rounded up to 536, so the first page ends at 546 and the second starts at
    // 556.
    EXPECT_EQ(places[1], Rect(160, 556, 539, 1092));

    const double zoom = ModeZoom(zmTwoPages, 1.0, {1546, 900}, kA4);
    // Three gaps of 10 go off the width before it is shared by two pages; the box is chosen so
    // that this comes to exactly 1.
    EXPECT_DOUBLE_EQ(zoom, (1546 - 30) / (2.0 * 758));
    places = PlacePages(A4Pages(3), zoom, 1546, PagesPerRow(A4Pages(3), zoom, 1546, zmTwoPages));
    EXPECT_EQ(places[0], Rect(10, 10, 768, 1081));
    EXPECT_EQ(places[1], Rect(778, 10, 1536, 1081));
    // With two in a row, the third page opens the second row at the left gap.
    EXPECT_EQ(places[2], Rect(10, 1091, 768, 2162));
}

TEST(PreviewLayout, ModesFitThePageAndTheZoomStaysPositive) {
    struct ZoomCase {
        const char* name;
        TqvZoomMode mode;
        TSize box;
        TSize page;
        double zoom;
    } cases[] = {
        {"page width", zmPageWidth, {778, 500}, kA4, 1.0},
        {"whole page", zmWholePage, {500, 1091}, kA4, 1.0},
        {"a percentage keeps its zoom", zmPercent, {10, 10}, kA4, 0.75},
        {"a box narrower than the gaps", zmPageWidth, {15, 10}, kA4, kMinZoom},
        {"no box at all", zmWholePage, {0, 0}, kA4, kMinZoom},
        {"a page without size keeps the zoom", zmPageWidth, {778, 500}, {0, 0}, 0.75},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.75 is the zoom before the call and comes back for a percentage and for a page without
        // size. Page width gives (778 - 20) / 758 = 1; whole page goes by height alone, (1091 -
        // 20) / 1071 = 1, though 500 pixels are too narrow for the page. A box smaller than its
        // gaps would give a negative zoom, so kMinZoom steps in.
        const double zoom = ModeZoom(c.mode, 0.75, c.box, c.page);
        EXPECT_DOUBLE_EQ(zoom, c.zoom);
        EXPECT_GT(zoom, 0.0);
    }
}

TEST(PreviewLayout, TheLineBelowTheViewsTopNamesTheCurrentPage) {
    const std::vector<TRect> places = PlacePages(A4Pages(3), 1.0, 700, 1);
    struct LineCase {
        int y;
        // Zero-based, with -1 for a line in a gap. Both edges belong to the page: 10 and 1081 are
        // on the first, 1085 lies between two, and 3243 is the last line of the third.
        int page;
    } cases[] = {{0, -1}, {10, 0}, {1081, 0}, {1085, -1}, {1091, 1}, {3243, 2}, {3300, -1}};
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(PageAtLine(places, c.y), c.page);
    }
}
