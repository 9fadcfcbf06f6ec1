// The base of the image classes (bitmap, JPEG image, icon, metafile) and the error that
// damaged image data raises.
#pragma once

#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/core/Geometry.h"
#include "platform/core/Streams.h"

class TCanvas;

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// An image that loads from and saves to a stream in its own format and draws itself
// into a rectangle of a canvas. Bytes loaded from a stream are saved back unchanged
// while the image is not changed.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Reads the image from the stream's position to its end; damaged data raises
    // EInvalidGraphic and leaves the image as it was.
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    // A copy of the same class.
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

protected:
    TGraphic() = default;
    TGraphic(const TGraphic&) = default;
    TGraphic& operator=(const TGraphic&) = default;

    // Draws the image scaled into `r`.
    virtual void Draw(TCanvas& canvas, const TRect& r) const = 0;

    friend class TCanvas;
};

// The bytes from the stream's position to its end.
std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream);
// Writes the bytes at the stream's position (nothing for none).
void WriteBytes(TStream& stream, const std::vector<std::uint8_t>& bytes);
