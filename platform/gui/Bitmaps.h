// TBitmap: an image held in memory with a canvas to draw on it, stored in the BMP
// format.
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "platform/gui/Canvas.h"
#include "platform/gui/Graphic.h"

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

class TBitmap;

// The canvas of a bitmap: draws into its image at 96 pixels per inch.
class TBitmapCanvas : public TCanvas {
public:
    explicit TBitmapCanvas(TBitmap& bitmap);
    ~TBitmapCanvas() override;

    // Ends painting so that the image can be read or resized; the next drawing resumes.
    void Release();

protected:
    void Perform(const TCanvasCommand& command) override;
    std::optional<QRegion> DeviceRegion() const override;
    TColor ReadPixel(int x, int y) override;
    QImage GrabImage(const TRect& r) override;

private:
    TBitmap& m_bitmap;
    std::unique_ptr<QPainter> m_painter;
};

// The image is 32-bit RGB in memory whatever PixelFormat says; pf1bit (Monochrome) maps
// every pixel to black or white (by brightness) when the image is read, drawn or saved.
// Saving writes a 24-bit BMP file, or the bytes it was loaded from while unchanged.
class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height);
    TBitmap(const TBitmap& other);
    ~TBitmap() override;
    TBitmap& operator=(const TBitmap&) = delete;

    bool Empty() const override { return m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }
    // Keeps the pixels that still fit; new ones take the canvas's brush colour.
    void SetSize(int width, int height);

    TPixelFormat PixelFormat() const { return m_pixelFormat; }
    void SetPixelFormat(TPixelFormat format);
    bool Monochrome() const { return m_pixelFormat == pf1bit; }
    void SetMonochrome(bool on) { SetPixelFormat(on ? pf1bit : pfDevice); }

    TCanvas& Canvas() { return *m_canvas; }

    // The pixels as they are now (black and white for a monochrome bitmap).
    QImage Image() const;
    // Replaces the pixels (converted to 32-bit RGB).
    void SetImage(const QImage& image);

    // An empty stream gives an empty bitmap.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;
    // A copy of another image: a bitmap's pixels and format, or any graphic drawn at its
    // own size onto white.
    void Assign(const TGraphic& source);

protected:
    void Draw(TCanvas& canvas, const TRect& r) const override;

private:
    friend class TBitmapCanvas;
    // Something drew on the bitmap: the loaded bytes no longer describe it.
    void Modified() { m_loadedBytes.clear(); }

    QImage m_image;
    TPixelFormat m_pixelFormat = pfDevice;
    std::vector<std::uint8_t> m_loadedBytes;
    std::unique_ptr<TBitmapCanvas> m_canvas;
};

// A 24-bit BMP file of any graphic: a bitmap's pixels (black and white for a monochrome
// one), any other graphic drawn at its own size onto white.
std::vector<std::uint8_t> GraphicToBmp24(const TGraphic& graphic);
