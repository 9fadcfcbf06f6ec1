// Icons, metafiles and TPicture, the holder of any one graphic.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphic.h"

class TBlobField;

// An icon file read by Qt's reader; the largest of its images is drawn. The file's bytes
// are saved unchanged.
class TIcon : public TGraphic {
public:
    TIcon() = default;
    TIcon(const TIcon&) = default;
    TIcon& operator=(const TIcon&) = delete;

    bool Empty() const override { return m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    const QImage& Image() const { return m_image; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    void Draw(TCanvas& canvas, const TRect& r) const override;

private:
    QImage m_image;
    std::vector<std::uint8_t> m_bytes;
};

// An enhanced or Windows metafile kept as its bytes (checked by their header) and
// drawn as a placeholder: a grey frame with its diagonals. Its size comes from the
// header (pixels at 96 per inch).
class TMetafile : public TGraphic {
public:
    TMetafile() = default;
    TMetafile(const TMetafile&) = default;
    TMetafile& operator=(const TMetafile&) = delete;

    bool Empty() const override { return m_bytes.empty(); }
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    std::unique_ptr<TGraphic> Clone() const override;

protected:
    void Draw(TCanvas& canvas, const TRect& r) const override;

private:
    std::vector<std::uint8_t> m_bytes;
    int m_width = 0;
    int m_height = 0;
};

// Holds one graphic (or none) and owns it.
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    TGraphic* Graphic() const { return m_graphic.get(); }
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { m_graphic = std::move(graphic); }
    // A copy of the graphic (none empties the picture).
    void SetGraphic(const TGraphic* graphic) { m_graphic = graphic ? graphic->Clone() : nullptr; }
    void Assign(const TPicture& source) { SetGraphic(source.Graphic()); }
    void Clear() { m_graphic.reset(); }

    int Width() const { return m_graphic ? m_graphic->Width() : 0; }
    int Height() const { return m_graphic ? m_graphic->Height() : 0; }

    // The graphic class is chosen by the file's extension (.bmp, .jpg/.jpeg, .ico,
    // .emf/.wmf, case-insensitive); another extension raises EInvalidGraphic. The
    // picture changes only when the file loads.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // A bitmap from a graphic field's bytes: BMP data, after the 8-byte graphic header
    // (count 1, type 0x0100, data size) when the bytes start with one.
    void AssignBlobField(TBlobField& field);

private:
    std::unique_ptr<TGraphic> m_graphic;
};

// A bitmap from graphic-field bytes (see TPicture::AssignBlobField).
void LoadBitmapFromFieldData(TBitmap& bitmap, const std::string& data);
