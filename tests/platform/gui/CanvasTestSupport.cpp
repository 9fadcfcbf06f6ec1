/*
 * Backs the drawing tests with white bitmaps and with pixel scans that compare only red, green and
 * blue, so alpha never decides a match.
 */
#include "tests/platform/gui/CanvasTestSupport.h"

std::unique_ptr<TBitmap> WhiteBitmap(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(width, height);
    return bitmap;
}

QRect InkBounds(const QImage& image, QRgb background) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                // Uniting with a null rectangle gives the other one, so the first differing pixel
                // starts the box.
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

int CountColor(const QImage& image, QRgb color, QRect area) {
    if (area.isNull()) {
        area = image.rect();
    }
    int count = 0;
    // QRect's bottom and right are the last pixels inside, hence <= here.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
                ++count;
            }
        }
    }
    return count;
}

bool SamePixels(const QImage& a, const QImage& b) {
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}
