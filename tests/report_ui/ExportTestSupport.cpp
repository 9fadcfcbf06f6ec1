/*
 * Feeds an export filter its document events by hand and builds the text and picture objects
 * passed to it. Page and Finish share m_inPage, so that each page begun is ended before the next
 * one or the document's end. Page, Line and Object return the feed for chaining, and Finish comes
 * last.
 */
#include "tests/report_ui/ExportTestSupport.h"

FilterFeed::FilterFeed(TqvExportFilter& filter) : m_filter(filter) {
    // The filter holds a pointer to this feed's own stream, so the feed must outlive the filter's
    // writing.
    m_filter.Stream = &Stream;
    m_filter.OnBeginDoc();
}

FilterFeed& FilterFeed::Page() {
    if (m_inPage) {
        m_filter.OnEndPage();
    }
    m_filter.OnBeginPage();
    m_inPage = true;
    return *this;
}

FilterFeed& FilterFeed::Line(TqvMemoView& memo, int x, int y, const std::string& text, int frame) {
    // TRect takes edges, not sizes: Left 30 and Width 300 give a right edge of 330.
    const TRect bounds{memo.Left, memo.Top, memo.Left + memo.Width, memo.Top + memo.Height};
    m_filter.OnText(bounds, x, y, text, frame, &memo);
    return *this;
}

FilterFeed& FilterFeed::Object(TqvView& view) {
    m_filter.OnData(view.Left, view.Top, &view);
    return *this;
}

std::string FilterFeed::Finish() {
    if (m_inPage) {
        m_filter.OnEndPage();
        m_inPage = false;
    }
    m_filter.OnEndDoc();
    return Written();
}

std::string FilterFeed::Written() {
    // The length is passed explicitly, so zero bytes in binary output don't cut the result short.
    return {reinterpret_cast<const char*>(Stream.Memory()),
            static_cast<std::size_t>(Stream.Size())};
}

std::unique_ptr<TqvMemoView> MakeMemo(TRect bounds, const std::string& font, int size,
                                      TFontStyles style, TColor color, int alignment) {
    auto memo = std::make_unique<TqvMemoView>();
    memo->SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left,
                    bounds.Bottom - bounds.Top);
    memo->Font.SetName(font);
    memo->Font.SetSize(size);
    memo->Font.SetStyle(style);
    memo->Font.SetColor(color);
    memo->Font.SetCharset(1);
    memo->Alignment = alignment;
    return memo;
}

std::unique_ptr<TqvPictureView> MakePicture(TRect bounds, std::unique_ptr<TGraphic> graphic) {
    auto picture = std::make_unique<TqvPictureView>();
    picture->SetBounds(bounds.Left, bounds.Top, bounds.Right - bounds.Left,
                       bounds.Bottom - bounds.Top);
    picture->Picture.SetGraphic(std::move(graphic));
    return picture;
}

QRgb PatternPixel(int x, int y) {
    // The masks wrap each channel at 256: x = 15 gives red 255, x = 16 gives 272 & 0xFF = 16.
    return qRgb((17 * x) & 0xFF, (23 * y) & 0xFF, (40 + x + y) & 0xFF);
}

std::unique_ptr<TBitmap> PatternBitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, PatternPixel(x, y));
        }
    }
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetImage(image);
    return bitmap;
}
