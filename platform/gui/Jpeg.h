// TJPEGImage: a JPEG image over libjpeg, whose errors become exceptions.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

#include "platform/gui/Graphic.h"

// Loading decodes the whole image (damaged or truncated data raises EInvalidGraphic with
// libjpeg's message) and keeps the bytes, which are saved back unchanged. An image
// assigned from another graphic is compressed when saved, at CompressionQuality, in
// grey levels when Grayscale is set.
class TJPEGImage : public TGraphic {
public:
    TJPEGImage() = default;
    TJPEGImage(const TJPEGImage&) = default;
    TJPEGImage& operator=(const TJPEGImage&) = delete;

    bool Empty() const override { return m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }

    // 1 to 100; 90 by default.
    int CompressionQuality() const { return m_quality; }
    void SetCompressionQuality(int quality);
    bool Grayscale() const { return m_grayscale; }
    void SetGrayscale(bool on);

    const QImage& Image() const { return m_image; }
    // An empty stream gives an empty image.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    // Another JPEG image's bytes, or any graphic drawn at its own size onto white.
    void Assign(const TGraphic& source);

protected:
    void Draw(TCanvas& canvas, const TRect& r) const override;

private:
    QImage m_image;
    std::vector<std::uint8_t> m_bytes;
    int m_quality = 90;
    bool m_grayscale = false;
};

// The decoded image (RGB32); raises EInvalidGraphic.
QImage DecodeJpeg(const std::uint8_t* data, std::size_t size);
// A baseline JPEG file of the image at `quality` (1-100).
std::vector<std::uint8_t> EncodeJpeg(const QImage& image, int quality, bool grayscale);
