/*
 * Decodes JPEG bytes to RGB32 images and compresses images back, turning libjpeg's errors into
 * EInvalidGraphic. Decoding and encoding are split into small steps that return false when libjpeg
 * jumps out; the outer functions own the buffers and the libjpeg structures, and throw once a step
 * has failed. The steps must run in order: error handler, creation, header or parameters, then
 * rows. The graphic class on top keeps the file's bytes beside the decoded image, and saving
 * prefers those bytes to compressing again.
 */
#include "platform/gui/Jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Canvas.h"

// libjpeg's default error handler ends the process. Ours jumps back to the call that
// started the step, which then raises; the code between the jump's target and libjpeg
// holds no object with a destructor, so the jump skips none. Warnings (damaged data that
// libjpeg would paper over with grey) fail the same way.
namespace {

// libjpeg knows only the address of pub. It must stay the first member, because the error handler
// casts that address back to the whole structure to reach the jump buffer and the message.
struct TJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Negative levels are warnings and end the step like errors; levels from 0 up are trace messages
// and are dropped.
extern "C" void JpegEmitMessage(j_common_ptr info, int level) {
    if (level < 0) {
        JpegErrorExit(info);
    }
}

void InitError(TJpegError& error) {
    jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegErrorExit;
    error.pub.emit_message = JpegEmitMessage;
    error.message[0] = '\0';
}

[[noreturn]] void Fail(const TJpegError& error) {
    throw EInvalidGraphic(std::string("JPEG image is not valid: ") + error.message);
}

struct TDecoder {
    jpeg_decompress_struct info;
    TJpegError error;
    int components;
};

// Each step calls setjmp itself, because a jump into a function that has already returned is
// undefined. A new step that calls libjpeg needs its own setjmp first.
bool CreateDecoder(TDecoder& d) {
    if (setjmp(d.error.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&d.info);
    return true;
}

bool StartDecoding(TDecoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.error.jump) != 0) {
        return false;
    }
    // libjpeg reads straight from this memory without copying it, so the data must stay alive
    // until the last row is decoded.
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.info, TRUE);
    // The output space has to be chosen after the header is read and before decompression starts.
    // libjpeg turns YCCK into CMYK but not CMYK into RGB, so four-component images stay CMYK here
    // and ReadRows converts them.
    switch (d.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        d.info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        d.info.out_color_space = JCS_CMYK;
        break;
    default:
        d.info.out_color_space = JCS_RGB;
        break;
    }
    jpeg_start_decompress(&d.info);
    d.components = d.info.output_components;
    return true;
}

// Writes the decoded rows into `bits` (RGB32 rows `bytesPerLine` apart); `row` holds one
// decoded line.
bool ReadRows(TDecoder& d, std::uint8_t* bits, std::size_t bytesPerLine, JSAMPLE* row) {
    if (setjmp(d.error.jump) != 0) {
        return false;
    }
    const JDIMENSION width = d.info.output_width;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[1] = {row};
        // Taken before the read, which advances output_scanline; afterwards it would name the
        // following row.
        JDIMENSION y = d.info.output_scanline;
        jpeg_read_scanlines(&d.info, rows, 1);
        auto* out = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
        for (JDIMENSION x = 0; x < width; ++x) {
            const JSAMPLE* p = row + x * static_cast<JDIMENSION>(d.components);
            if (d.components == 1) {
                out[x] = qRgb(p[0], p[0], p[0]);
            } else if (d.components == 4) {
                // Adobe's inverted CMYK.
                int k = p[3];
                // The stored values are already inverted, so 255 means no ink and a plain product
                // gives the colour: a sample of 200 with k = 128 gives 25600 / 255 = 100.
                out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            } else {
                out[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

struct TEncoder {
    jpeg_compress_struct info;
    TJpegError error;
    unsigned char* buffer;
    unsigned long size;
};

bool CreateEncoder(TEncoder& e) {
    if (setjmp(e.error.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&e.info);
    return true;
}

bool Encode(TEncoder& e, const QImage& image, int quality, bool grayscale, JSAMPLE* row) {
    if (setjmp(e.error.jump) != 0) {
        return false;
    }
    // With a null buffer and size 0 libjpeg allocates the output itself and enlarges it as needed.
    jpeg_mem_dest(&e.info, &e.buffer, &e.size);
    e.info.image_width = static_cast<JDIMENSION>(image.width());
    e.info.image_height = static_cast<JDIMENSION>(image.height());
    e.info.input_components = grayscale ? 1 : 3;
    e.info.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; they also reset the quantisation
    // tables, so the quality comes after them.
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, quality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    while (e.info.next_scanline < e.info.image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(
            image.constScanLine(static_cast<int>(e.info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            if (grayscale) {
                row[x] = static_cast<JSAMPLE>(qGray(in[x]));
            } else {
                row[3 * x] = static_cast<JSAMPLE>(qRed(in[x]));
                row[3 * x + 1] = static_cast<JSAMPLE>(qGreen(in[x]));
                row[3 * x + 2] = static_cast<JSAMPLE>(qBlue(in[x]));
            }
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&e.info, rows, 1);
    }
    // Writes the end of the file and stores the final buffer address and length, so the caller may
    // use them only after this step succeeds.
    jpeg_finish_compress(&e.info);
    return true;
}

} // namespace

QImage DecodeJpeg(const std::uint8_t* data, std::size_t size) {
    // make_unique zeroes the structure, so the cleanup below finds a null memory manager and does
    // nothing if creation fails early. Being on the heap also keeps its fields valid across a
    // longjmp.
    auto decoder = std::make_unique<TDecoder>();
    TDecoder& d = *decoder;
    InitError(d.error);
    // Must be set before creation, which can already report an error through it.
    d.info.err = &d.error.pub;
    struct TDestroy {
        jpeg_decompress_struct* info;
        ~TDestroy() { jpeg_destroy_decompress(info); }
    } destroy{&d.info};
    if (!CreateDecoder(d)) {
        Fail(d.error);
    }
    if (size == 0) {
        std::strcpy(d.error.message, "Empty input");
        Fail(d.error);
    }
    if (!StartDecoding(d, data, size)) {
        Fail(d.error);
    }
    // The output size is known only once decompression has started. A null image means that Qt
    // could not allocate it.
    QImage image(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height),
                 QImage::Format_RGB32);
    if (image.isNull()) {
        std::strcpy(d.error.message, "Image too large");
        Fail(d.error);
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(d.info.output_width) *
                             static_cast<std::size_t>(d.components));
    if (!ReadRows(d, image.bits(), static_cast<std::size_t>(image.bytesPerLine()), row.data())) {
        Fail(d.error);
    }
    return image;
}

std::vector<std::uint8_t> EncodeJpeg(const QImage& source, int quality, bool grayscale) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto encoder = std::make_unique<TEncoder>();
    TEncoder& e = *encoder;
    InitError(e.error);
    e.info.err = &e.error.pub;
    e.buffer = nullptr;
    e.size = 0;
    struct TDestroy {
        TEncoder* e;
        ~TDestroy() {
            jpeg_destroy_compress(&e->info);
            // libjpeg allocates the memory destination with malloc, and jpeg_destroy_compress does
            // not release it.
            std::free(e->buffer);
        }
    } destroy{&e};
    if (!CreateEncoder(e)) {
        Fail(e.error);
    }
    // Allocated here, outside the function that libjpeg may jump out of, so its destructor still
    // runs. Three samples a pixel are enough for RGB and more than grey needs.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(std::max(image.width(), 1)) * 3);
    if (!Encode(e, image, std::clamp(quality, 1, 100), grayscale, row.data())) {
        Fail(e.error);
    }
    return std::vector<std::uint8_t>(e.buffer, e.buffer + e.size);
}

void TJPEGImage::SetCompressionQuality(int quality) {
    m_quality = std::clamp(quality, 1, 100);
}

void TJPEGImage::SetGrayscale(bool on) {
    m_grayscale = on;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    // Decoding comes before either member is changed, so damaged data leaves the previous image
    // and bytes in place.
    QImage image = bytes.empty() ? QImage() : DecodeJpeg(bytes.data(), bytes.size());
    m_image = image;
    m_bytes = std::move(bytes);
}

void TJPEGImage::SaveToStream(TStream& stream) const {
    // While loaded bytes are present, the quality and grey settings have no effect on what is
    // saved. An empty image writes nothing.
    if (!m_bytes.empty()) {
        WriteBytes(stream, m_bytes);
    } else if (!Empty()) {
        WriteBytes(stream, EncodeJpeg(m_image, m_quality, m_grayscale));
    }
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const {
    return std::make_unique<TJPEGImage>(*this);
}

void TJPEGImage::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        // The quality and grey settings of this object are kept; only the picture and its bytes
        // are taken over.
        m_image = jpeg->m_image;
        m_bytes = jpeg->m_bytes;
        return;
    }
    TBitmap bitmap;
    bitmap.Assign(source);
    m_image = bitmap.Image();
    // Without this, saving would write the bytes of the previously loaded file instead of the new
    // image.
    m_bytes.clear();
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& r) const {
    canvas.StretchDrawImage(r, m_image);
}
