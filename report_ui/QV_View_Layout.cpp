/*
 * Turns page sizes and a box size into a zoom and page rectangles, keeping no state between calls.
 * The steps build on each other: the zoom from ModeZoom goes into PagesPerRow, and both results go
 * into PlacePages. Its rectangles stay in page order, so the index PageAtLine finds is also the
 * page's index.
 */
#include "report_ui/QV_View_Layout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Rounding.h"

namespace {

int Scaled(int units, double zoom) {
    return static_cast<int>(Round(units * zoom));
}

} // namespace

double ModeZoom(TqvZoomMode mode, double zoom, TSize box, TSize pageSize) {
    double result = zoom;
    switch (mode) {
    case zmPageWidth:
        if (pageSize.cx > 0) {
            // A box 820 wide and a page of 1600 units give 800 / 1600, a zoom of 0.5.
            result = static_cast<double>(box.cx - 20) / pageSize.cx;
        }
        break;
    case zmWholePage:
        if (pageSize.cy > 0) {
            result = static_cast<double>(box.cy - 20) / pageSize.cy;
        }
        break;
    case zmTwoPages:
        if (pageSize.cx > 0) {
            result = static_cast<double>(box.cx - 30) / (2.0 * pageSize.cx);
        }
        break;
    case zmPercent:
        break;
    }
    // A box smaller than the deduction gives a negative zoom, which is raised to kMinZoom. The
    // finite test also catches a NaN handed in as zoom.
    return std::isfinite(result) ? std::max(result, kMinZoom) : kMinZoom;
}

int PagesPerRow(const std::vector<TSize>& pageSizes, double zoom, int boxWidth, TqvZoomMode mode) {
    if (mode == zmWholePage) {
        return 1;
    }
    if (mode == zmTwoPages) {
        return 2;
    }
    int best = 0;
    int count = 0;
    int x = kPageGap;
    for (const TSize& size : pageSizes) {
        // Pages of 300 pixels in a box of 950 move x to 320, 630 and 940; the fourth would need
        // 1250, so the row closes with 3.
        const int next = Scaled(size.cx, zoom) + x + kPageGap;
        if (next <= boxWidth) {
            x = next;
            ++count;
        } else {
            best = std::max(best, count);
            x = kPageGap;
            count = 0;
        }
    }
    // The last row is still open when the loop ends, so its count is compared too. The 1 covers an
    // empty list and pages wider than the box.
    return std::max({best, count, 1});
}

std::vector<TRect> PlacePages(const std::vector<TSize>& pageSizes, double zoom, int boxWidth,
                              int perRow) {
    std::vector<TRect> places;
    places.reserve(pageSizes.size());
    int y = kPageGap;
    std::size_t i = 0;
    while (i < pageSizes.size()) {
        int x = kPageGap;
        int tallest = 0;
        // perRow has to be at least 1, or i would never advance and the outer loop would not end.
        for (int inRow = 0; inRow < perRow && i < pageSizes.size(); ++inRow, ++i) {
            const int width = Scaled(pageSizes[i].cx, zoom);
            const int height = Scaled(pageSizes[i].cy, zoom);
            int left = x;
            if (perRow == 1 && width < boxWidth) {
                left = (boxWidth - width) / 2;
            }
            places.push_back(Rect(left, y, left + width, y + height));
            x += width + kPageGap;
            tallest = std::max(tallest, height);
        }
        y += tallest + kPageGap;
    }
    return places;
}

int ScrollMaximum(int extent, int boxSize) {
    // An extent of 1500 in a box of 600 gives 910.
    const int over = extent - boxSize;
    return over <= 0 ? 0 : over + kPageGap;
}

int PageAtLine(const std::vector<TRect>& places, int y) {
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Both edges count; of several pages in a row the leftmost is found.
        if (places[i].Top <= y && y <= places[i].Bottom) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
