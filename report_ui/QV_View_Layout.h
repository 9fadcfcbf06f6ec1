// Where the preview puts the prepared pages: the zoom of a zoom mode, how many pages
// stand in a row, each page's place in the paint box, and the scroll ranges. Pure
// functions of sizes, in pixels and report units.
#pragma once

#include <vector>

#include "platform/core/Geometry.h"

// Zoom modes: a fixed percentage, the page's width, the whole page, two pages side by side.
enum TqvZoomMode : int { zmPercent, zmPageWidth, zmWholePage, zmTwoPages };

// No zoom goes below this, however small the box or the page: pages never vanish or turn.
inline constexpr double kMinZoom = 0.01;
// Pixels between pages and around them.
inline constexpr int kPageGap = 10;

// The zoom of a mode for a page of `pageSize` report units in a box of `box` pixels:
// mode 1 fits the width less 20, mode 2 the height less 20, mode 3 two widths in the width
// less 30; mode 0 (and a page without size) keeps `zoom`. At least kMinZoom.
double ModeZoom(TqvZoomMode mode, double zoom, TSize box, TSize pageSize);

// How many pages stand in a row: walking the pages with x from 10, each needs its width
// at the zoom plus 10; a page that does not fit closes the row (and is not counted). The
// widest row, at least 1; the whole page 1, two pages 2.
int PagesPerRow(const std::vector<TSize>& pageSizes, double zoom, int boxWidth, TqvZoomMode mode);

// Each page's place in pixels before scrolling: rows from y 10, pages from x 10 with 10
// between them, the next row 10 below the tallest; one page a row narrower than the box is
// centred.
std::vector<TRect> PlacePages(const std::vector<TSize>& pageSizes, double zoom, int boxWidth,
                              int perRow);

// A scroll bar's maximum: what passes the box, 0 when nothing does, else 10 more.
int ScrollMaximum(int extent, int boxSize);

// The index of the first page whose place spans the line y (pixels before scrolling); -1
// when none does.
int PageAtLine(const std::vector<TRect>& places, int y);
