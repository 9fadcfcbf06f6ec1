/*
 * Keeps a picture as a 32-bit QImage that can be drawn on, resized, loaded and saved. Drawing goes
 * through the bitmap's canvas, which opens a QPainter on the image at the first command and leaves
 * it open, so code that copies or replaces the image first ends that painter with Release. Drawing
 * and other changes drop the loaded file bytes; saving writes those bytes while they last and
 * encodes the image afterwards.
 */
#include "platform/gui/Bitmaps.h"

#include "platform/gui/BmpFormat.h"

namespace {

// ThresholdDither decides each pixel by itself, without a dither pattern; the second conversion
// returns to the RGB32 format that m_image uses.
QImage BlackAndWhite(const QImage& image) {
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

TBitmapCanvas::TBitmapCanvas(TBitmap& bitmap) : TCanvas(96), m_bitmap(bitmap) {}

TBitmapCanvas::~TBitmapCanvas() {
    Release();
}

// The painter refers to m_image, so it must end before that image is replaced. Without an open
// painter this does nothing.
void TBitmapCanvas::Release() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void TBitmapCanvas::Perform(const TCanvasCommand& command) {
    // No painter can be opened on a null image, so drawing on an empty bitmap is dropped.
    if (m_bitmap.m_image.isNull()) {
        return;
    }
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_bitmap.m_image);
    }
    PerformCommand(*m_painter, command);
    m_bitmap.Modified();
}

std::optional<QRegion> TBitmapCanvas::DeviceRegion() const {
    return QRegion(0, 0, m_bitmap.Width(), m_bitmap.Height());
}

TColor TBitmapCanvas::ReadPixel(int x, int y) {
    // This also covers an empty bitmap, whose width and height are 0.
    if (x < 0 || y < 0 || x >= m_bitmap.Width() || y >= m_bitmap.Height()) {
        return -1;
    }
    QRgb rgb = m_bitmap.m_image.pixel(x, y);
    if (m_bitmap.Monochrome()) {
        // qGray weighs green most: (200, 100, 50) gives 126 and turns black.
        rgb = qGray(rgb) >= 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    return FromQColor(QColor(rgb));
}

QImage TBitmapCanvas::GrabImage(const TRect& r) {
    Release();
    return m_bitmap.Image().copy(r.Left, r.Top, r.Width(), r.Height());
}

TBitmap::TBitmap() : m_canvas(std::make_unique<TBitmapCanvas>(*this)) {}

TBitmap::TBitmap(int width, int height) : TBitmap() {
    SetSize(width, height);
}

// other.Image() ends the painter of the source. The copy gets a canvas of its own, bound to
// itself, and does not take over the other canvas's pen, brush or font.
TBitmap::TBitmap(const TBitmap& other)
    : TGraphic(other), m_image(other.Image()), m_pixelFormat(other.m_pixelFormat),
      m_loadedBytes(other.m_loadedBytes), m_canvas(std::make_unique<TBitmapCanvas>(*this)) {}

TBitmap::~TBitmap() {
    // Ends the painter while m_image still exists.
    m_canvas.reset();
}

void TBitmap::SetSize(int width, int height) {
    // If either side is 0 the image becomes null, and Width and Height then both read 0.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == Width() && height == Height()) {
        return;
    }
    m_canvas->Release();
    QImage resized;
    if (width > 0 && height > 0) {
        resized = QImage(width, height, QImage::Format_RGB32);
        TBrush& brush = m_canvas->Brush();
        resized.fill(brush.Style() == bsClear || brush.Color() == clNone ? QColor(Qt::white)
                                                                         : ToQColor(brush.Color()));
        if (!m_image.isNull()) {
            QPainter painter(&resized);
            painter.drawImage(0, 0, m_image);
        }
    }
    m_image = resized;
    Modified();
}

// The pixels in m_image keep their colours, so leaving pf1bit again brings them back.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format != m_pixelFormat) {
        m_pixelFormat = format;
        Modified();
    }
}

QImage TBitmap::Image() const {
    m_canvas->Release();
    return Monochrome() && !m_image.isNull() ? BlackAndWhite(m_image) : m_image;
}

void TBitmap::SetImage(const QImage& image) {
    m_canvas->Release();
    m_image = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32);
    Modified();
}

void TBitmap::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    // Decoding comes before any member changes: a damaged file raises and leaves the bitmap as it
    // was.
    QImage image = bytes.empty() ? QImage() : DecodeBmp(bytes.data(), bytes.size());
    m_canvas->Release();
    m_image = image;
    m_pixelFormat = pfDevice;
    m_loadedBytes = std::move(bytes);
}

void TBitmap::SaveToStream(TStream& stream) const {
    if (!m_loadedBytes.empty()) {
        WriteBytes(stream, m_loadedBytes);
    } else if (!Empty()) {
        WriteBytes(stream, EncodeBmp24(Image()));
    }
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    return std::make_unique<TBitmap>(*this);
}

void TBitmap::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source)) {
        QImage image = bitmap->Image();
        m_canvas->Release();
        m_image = image;
        m_pixelFormat = bitmap->m_pixelFormat;
        // The loaded bytes go along, so the copy saves the same file as its source.
        m_loadedBytes = bitmap->m_loadedBytes;
        return;
    }
    m_canvas->Release();
    m_image = QImage();
    m_pixelFormat = pfDevice;
    Modified();
    if (source.Empty()) {
        return;
    }
    QImage image(source.Width(), source.Height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    m_image = image;
    m_canvas->StretchDraw(Bounds(0, 0, source.Width(), source.Height()), source);
    m_canvas->Release();
    Modified();
}

void TBitmap::Draw(TCanvas& canvas, const TRect& r) const {
    canvas.StretchDrawImage(r, Image());
}

std::vector<std::uint8_t> GraphicToBmp24(const TGraphic& graphic) {
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(&graphic)) {
        return EncodeBmp24(bitmap->Image());
    }
    TBitmap bitmap;
    bitmap.Assign(graphic);
    return EncodeBmp24(bitmap.Image());
}
