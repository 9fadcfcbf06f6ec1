/*
 * Turns bitmaps into ARGB images of one fixed size whose masked pixels are transparent, and draws
 * them on a canvas. Adding and replacing share one masking routine, so the mask colour matters
 * only while an image is being stored; drawing relies on alpha alone. Lookups by index are
 * range-checked before the vector is touched.
 */
#include "platform/gui/ImgList.h"

#include <QPainter>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"

TImageList::TImageList(int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)) {}

QImage TImageList::Masked(const TBitmap& image, TColor maskColor) const {
    QImage source = image.Image();
    QImage result(m_width, m_height, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    if (source.isNull()) {
        return result;
    }
    // Reading the top-left pixel needs the null test above. clNone passes through ColorToRGB
    // unchanged, so it can still be recognised in the loop.
    TColor mask =
        maskColor == clDefault ? FromQColor(QColor(source.pixel(0, 0))) : ColorToRGB(maskColor);
    const QRgb maskRgb = mask == clNone ? 0 : ToQColor(mask).rgb();
    for (int y = 0; y < std::min(m_height, source.height()); ++y) {
        for (int x = 0; x < std::min(m_width, source.width()); ++x) {
            // QColor::rgb() has alpha 0xFF, so the pixel gets it too; otherwise a translucent
            // pixel could not match the mask.
            QRgb pixel = source.pixel(x, y) | 0xFF000000u;
            if (mask == clNone || pixel != maskRgb) {
                result.setPixel(x, y, pixel);
            }
        }
    }
    return result;
}

int TImageList::AddMasked(const TBitmap& image, TColor maskColor) {
    m_images.push_back(Masked(image, maskColor));
    return Count() - 1;
}

void TImageList::ReplaceMasked(int index, const TBitmap& image, TColor maskColor) {
    CheckIndex(index);
    m_images[static_cast<std::size_t>(index)] = Masked(image, maskColor);
}

void TImageList::Draw(TCanvas& canvas, int x, int y, int index, TColor background) const {
    const QImage& image = Image(index);
    if (background == clNone) {
        canvas.StretchDrawImage(Bounds(x, y, m_width, m_height), image);
        return;
    }
    // Masked pixels take the background here, off the canvas, which then receives one opaque
    // image.
    QImage opaque(m_width, m_height, QImage::Format_RGB32);
    opaque.fill(ToQColor(background));
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    painter.end();
    canvas.StretchDrawImage(Bounds(x, y, m_width, m_height), opaque);
}

const QImage& TImageList::Image(int index) const {
    CheckIndex(index);
    return m_images[static_cast<std::size_t>(index)];
}

void TImageList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) {
        throw EInvalidOperation("Invalid image list index " + std::to_string(index));
    }
}
