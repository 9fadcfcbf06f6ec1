// What the export filters' tests share: text objects with their font, picture objects,
// and a filter fed page by page as an export feeds it, into a memory stream.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Streams.h"
#include "platform/gui/Bitmaps.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Class_Views.h"

// A text object at (left, top) of width x height with its font; charset 1 (the default).
std::unique_ptr<TqvMemoView> MakeMemo(TRect bounds, const std::string& font = "Arial",
                                      int size = 10, TFontStyles style = {}, TColor color = clBlack,
                                      int alignment = 0);
// A picture object holding the graphic.
std::unique_ptr<TqvPictureView> MakePicture(TRect bounds, std::unique_ptr<TGraphic> graphic);
// A bitmap whose pixel (x, y) has the colour RGB(17 x, 23 y, 40 + x + y).
std::unique_ptr<TBitmap> PatternBitmap(int width, int height);
// The colour PatternBitmap gives the pixel.
QRgb PatternPixel(int x, int y);

// Sets the filter's stream and begins the document; pages are begun and ended in turn.
class FilterFeed {
public:
    explicit FilterFeed(TqvExportFilter& filter);
    FilterFeed(const FilterFeed&) = delete;
    FilterFeed& operator=(const FilterFeed&) = delete;

    // Ends the page under way, if any, and begins the next.
    FilterFeed& Page();
    // One line of the text object at (x, y): its drawing rectangle is the object's bounds.
    FilterFeed& Line(TqvMemoView& memo, int x, int y, const std::string& text, int frame = 0);
    // The object at its place (OnData).
    FilterFeed& Object(TqvView& view);
    // Ends the page under way and the document: the bytes written.
    std::string Finish();
    // The bytes written so far.
    std::string Written();

    TMemoryStream Stream;

private:
    TqvExportFilter& m_filter;
    bool m_inPage = false;
};
