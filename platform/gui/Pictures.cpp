/*
 * Loads and saves icons, metafiles and pictures in general, choosing the graphic class from the
 * file extension. Icons are decoded through Qt, while metafiles are only checked and measured from
 * their headers; both keep the original bytes and write them back unchanged. A picture owns one
 * graphic and replaces it only after the new one has loaded. Bitmaps from blob fields first lose
 * the small header that may precede the image.
 */
#include "platform/gui/Pictures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <cstdlib>

#include "platform/core/AnsiText.h"
#include "platform/data/FieldClasses.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Jpeg.h"

namespace {

// Reads little-endian whatever the machine's byte order. Nothing here checks the range, so callers
// must first make sure that at + 3 lies inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(U32(b, at));
}

// The cast brings back the sign of coordinates: bytes FF FF read as -1, not 65535.
std::int16_t I16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int16_t>(U16(b, at));
}

constexpr std::uint32_t kEmfSignature = 0x464D4520;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

// The extension with its dot, "" when the last path part has none.
std::string Extension(const std::string& fileName) {
    std::size_t slash = fileName.find_last_of('/');
    std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/photo" has no extension, while
    // "a.b/photo.bmp" gives ".bmp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return fileName.substr(dot);
}

std::unique_ptr<TGraphic> GraphicForExtension(const std::string& fileName) {
    std::string ext = AnsiLowerCase(Extension(fileName));
    if (ext == ".bmp") {
        return std::make_unique<TBitmap>();
    }
    if (ext == ".jpg" || ext == ".jpeg") {
        return std::make_unique<TJPEGImage>();
    }
    if (ext == ".ico") {
        return std::make_unique<TIcon>();
    }
    if (ext == ".emf" || ext == ".wmf") {
        return std::make_unique<TMetafile>();
    }
    throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
}

} // namespace

void TIcon::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    QImage best;
    if (!bytes.empty()) {
        QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        // At least one read is tried even when the reader reports no images, so that bad data ends
        // in the exception below.
        int count = std::max(reader.imageCount(), 1);
        for (int i = 0; i < count; ++i) {
            if (i > 0 && !reader.jumpToImage(i)) {
                break;
            }
            QImage image = reader.read();
            // Keeps the image with the largest area; among equal areas the first one stays.
            if (!image.isNull() &&
                (best.isNull() || image.width() * image.height() > best.width() * best.height())) {
                best = image;
            }
        }
        if (best.isNull()) {
            throw EInvalidGraphic("Icon image is not valid");
        }
    }
    // The members change only after decoding has succeeded, so a bad icon leaves the old one
    // intact. An empty stream clears both.
    m_image = best.isNull() ? QImage() : best.convertToFormat(QImage::Format_ARGB32);
    m_bytes = std::move(bytes);
}

void TIcon::SaveToStream(TStream& stream) const {
    WriteBytes(stream, m_bytes);
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    return std::make_unique<TIcon>(*this);
}

void TIcon::Draw(TCanvas& canvas, const TRect& r) const {
    canvas.StretchDrawImage(r, m_image);
}

void TMetafile::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    int width = 0;
    int height = 0;
    // The length tests come first in each condition, so the header reads stay inside the data.
    if (bytes.size() >= 88 && U32(bytes, 0) == 1 && U32(bytes, 40) == kEmfSignature) {
        // The frame, in hundredths of a millimetre.
        width = MulDiv(I32(bytes, 32) - I32(bytes, 24), 96, 2540);
        height = MulDiv(I32(bytes, 36) - I32(bytes, 28), 96, 2540);
    } else if (bytes.size() >= 40 && U32(bytes, 0) == kPlaceableKey) {
        int inch = U16(bytes, 14);
        // The header gives its units per inch. With 0, MulDiv would answer -1 and the size would
        // end up as 1 by 1.
        if (inch == 0) {
            throw EInvalidGraphic("Metafile is not valid");
        }
        // At 1440 units per inch, a box 2880 wide gives 2880 * 96 / 1440 = 192 pixels.
        width = MulDiv(I16(bytes, 10) - I16(bytes, 6), 96, inch);
        height = MulDiv(I16(bytes, 12) - I16(bytes, 8), 96, inch);
    } else if (bytes.size() >= 18 && (U16(bytes, 0) == 1 || U16(bytes, 0) == 2) &&
               U16(bytes, 2) == 9) {
        // A plain Windows metafile does not say its size.
    } else if (!bytes.empty()) {
        throw EInvalidGraphic("Metafile is not valid");
    }
    m_bytes = std::move(bytes);
    // A frame whose corners are given in reverse order yields negative differences; the size is
    // kept positive.
    m_width = std::abs(width);
    m_height = std::abs(height);
}

void TMetafile::SaveToStream(TStream& stream) const {
    WriteBytes(stream, m_bytes);
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    return std::make_unique<TMetafile>(*this);
}

// Draws a grey frame with both diagonals in the rectangle, not the recorded content. Right and
// Bottom lie just outside the rectangle, hence the - 1. The caller's pen settings are saved first
// and put back at the end.
void TMetafile::Draw(TCanvas& canvas, const TRect& r) const {
    TPen saved;
    saved.Assign(canvas.Pen());
    canvas.Pen().SetColor(clGray);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetMode(pmCopy);
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Top);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Bottom - 1);
    canvas.LineTo(r.Left, r.Top);
    canvas.LineTo(r.Right - 1, r.Bottom - 1);
    canvas.MoveTo(r.Right - 1, r.Top);
    canvas.LineTo(r.Left, r.Bottom - 1);
    canvas.Pen().Assign(saved);
}

void TPicture::LoadFromFile(const std::string& fileName) {
    // The new graphic is held locally until it has loaded, so an unknown extension or a bad file
    // leaves the current picture as it was.
    std::unique_ptr<TGraphic> graphic = GraphicForExtension(fileName);
    graphic->LoadFromFile(fileName);
    m_graphic = std::move(graphic);
}

void TPicture::SaveToFile(const std::string& fileName) const {
    // Without a graphic no file is written. The extension does not select a format here; the
    // graphic saves itself as what it is.
    if (m_graphic) {
        m_graphic->SaveToFile(fileName);
    }
}

void LoadBitmapFromFieldData(TBitmap& bitmap, const std::string& data) {
    std::size_t start = 0;
    if (data.size() >= 8) {
        std::vector<std::uint8_t> head(data.begin(), data.begin() + 8);
        // Skips an 8-byte header made of the words 1 and 0x0100 and a 32-bit image size, but only
        // if that size fits in the rest: with 108 bytes of data, a size of 100 is accepted and 101
        // is not. A bare bitmap file begins with "BM", so it does not match and is read from its
        // first byte.
        if (U16(head, 0) == 1 && U16(head, 2) == 0x0100 &&
            static_cast<std::uint64_t>(U32(head, 4)) <= data.size() - 8) {
            start = 8;
        }
    }
    TMemoryStream stream;
    stream.WriteBuffer(data.data() + start, static_cast<std::int64_t>(data.size() - start));
    // Writing leaves the position at the end, where the bitmap would find nothing to read.
    stream.SetPosition(0);
    bitmap.LoadFromStream(stream);
}

void TPicture::AssignBlobField(TBlobField& field) {
    auto bitmap = std::make_unique<TBitmap>();
    LoadBitmapFromFieldData(*bitmap, field.AsString());
    m_graphic = std::move(bitmap);
}
