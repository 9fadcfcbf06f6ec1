/*
 * Reads BMP files into RGB32 images and writes images as 24-bit BMP files. DecodeBmp wraps the
 * data in TBytes, which checks offsets against the size; ReadHeader validates the header and
 * collects the masks, the palette and the pixel offset; then DecodeRle or DecodeRows fills the
 * image. The row loops rely on limits that ReadHeader has already enforced, so a new format must
 * be admitted there first. A failed check throws through Invalid, and no partial image is
 * returned.
 */
#include "platform/gui/BmpFormat.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/gui/Graphic.h"

namespace {

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
// Larger images are refused rather than allocated.
constexpr std::int64_t kMaxSide = 1 << 15;
// Two sides of kMaxSide would make 2^30 pixels, so the area needs its own limit: 2^27 pixels of
// four bytes take 512 MiB.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 27;

[[noreturn]] void Invalid() {
    throw EInvalidGraphic("Bitmap image is not valid");
}

// A view of the file that does not own the data, which must outlive it. Numbers are put together
// byte by byte, low byte first, so neither the alignment nor the byte order of the machine
// matters.
class TBytes {
public:
    TBytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t Size() const { return m_size; }
    std::uint8_t U8(std::size_t at) const {
        Need(at, 1);
        return m_data[at];
    }
    std::uint16_t U16(std::size_t at) const {
        Need(at, 2);
        return static_cast<std::uint16_t>(m_data[at] | (m_data[at + 1] << 8));
    }
    std::uint32_t U32(std::size_t at) const {
        Need(at, 4);
        // The casts come before the shifts because a byte of 0x80 or more, promoted to int and
        // shifted by 24, would reach the sign bit.
        return static_cast<std::uint32_t>(m_data[at]) |
               (static_cast<std::uint32_t>(m_data[at + 1]) << 8) |
               (static_cast<std::uint32_t>(m_data[at + 2]) << 16) |
               (static_cast<std::uint32_t>(m_data[at + 3]) << 24);
    }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }
    const std::uint8_t* At(std::size_t at, std::size_t count) const {
        Need(at, count);
        return m_data + at;
    }

private:
    void Need(std::size_t at, std::size_t count) const {
        // Subtracts instead of testing at + count, which could wrap around. With 10 bytes, at 8
        // and count 4, 4 is more than the 2 bytes left and the read is refused.
        if (at > m_size || count > m_size - at) {
            Invalid();
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
};

// One colour channel of a bit-field pixel.
class TChannel {
public:
    // Splits the mask into a shift and a largest value: 0x07E0 gives shift 5 and maximum 63. A
    // mask of 0 is accepted and leaves the maximum at 0, so Value returns 0 for the channel.
    explicit TChannel(std::uint32_t mask) : m_mask(mask) {
        if (mask == 0) {
            return;
        }
        m_shift = std::countr_zero(mask);
        std::uint32_t bits = mask >> m_shift;
        // A run of ones plus one shares no bit with the run: 63 & 64 is 0. The mask 0x0500 gives
        // bits 5, and 5 & 6 is 4, so it is refused.
        if ((bits & (bits + 1)) != 0) {
            Invalid(); // the mask's bits must be contiguous
        }
        m_max = bits;
    }
    std::uint32_t Value(std::uint32_t pixel) const {
        if (m_max == 0) {
            return 0;
        }
        std::uint32_t v = (pixel & m_mask) >> m_shift;
        // Scales to 0..255 with rounding: 16 of 31 gives (4080 + 15) / 31 = 132, and 31 gives 255.
        // The product is 64-bit because a mask may span up to 32 bits.
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(v) * 255 + m_max / 2) /
                                          m_max);
    }

private:
    std::uint32_t m_mask;
    int m_shift = 0;
    std::uint32_t m_max = 0;
};

// The header in one form for every header size. The height is positive once ReadHeader returns,
// with the direction kept in bottomUp; masks are in the order red, green, blue, and the palette
// stays empty above 8 bits per pixel.
struct THeader {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool bottomUp = true;
    unsigned bitCount = 0;
    std::uint32_t compression = kRgb;
    std::uint32_t masks[3] = {0, 0, 0};
    std::vector<QRgb> palette;
};

// Reads the fields at their offsets from the start of the file, checks them, and sets offBits to
// where the pixels begin. 26 bytes is the least possible: 14 of file header and 12 of the smallest
// info header.
THeader ReadHeader(const TBytes& bytes, std::uint32_t& offBits) {
    if (bytes.Size() < 26 || bytes.U8(0) != 'B' || bytes.U8(1) != 'M') {
        Invalid();
    }
    offBits = bytes.U32(10);
    std::uint32_t infoSize = bytes.U32(14);
    THeader h;
    std::size_t paletteAt = 14 + static_cast<std::size_t>(infoSize);
    std::size_t entrySize = 4;
    std::uint32_t colorsUsed = 0;
    unsigned planes = 0;
    // The 12-byte header has unsigned 16-bit sizes, three-byte palette entries and no compression
    // or colour count, so the defaults stand: uncompressed, bottom-up, full palette.
    if (infoSize == 12) {
        h.width = bytes.U16(18);
        h.height = bytes.U16(20);
        planes = bytes.U16(22);
        h.bitCount = bytes.U16(24);
        entrySize = 3;
    } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 ||
               infoSize == 124) {
        // Called only for its check that the whole header is present.
        bytes.At(14, infoSize);
        h.width = bytes.I32(18);
        // Held in 64 bits so that negating the lowest 32-bit value cannot overflow. A negative
        // height means top-down rows; 0 is refused below.
        std::int64_t height = bytes.I32(22);
        h.bottomUp = height > 0;
        h.height = height < 0 ? -height : height;
        planes = bytes.U16(26);
        h.bitCount = bytes.U16(28);
        h.compression = bytes.U32(30);
        colorsUsed = bytes.U32(46);
        if (h.compression == kBitFields) {
            // 54 is 14 + 40: the larger headers hold the masks as fields at this place, and after
            // a 40-byte header they follow at the same offset. Only in the second case do they
            // push paletteAt on, from 54 to 66.
            std::size_t masksAt = 54;
            if (infoSize == 40) {
                paletteAt += 12; // the masks follow the header
            }
            for (int i = 0; i < 3; ++i) {
                h.masks[i] = bytes.U32(masksAt + 4 * static_cast<std::size_t>(i));
            }
        }
    } else {
        Invalid();
    }
    if (planes != 1 || h.width <= 0 || h.height <= 0 || h.width > kMaxSide || h.height > kMaxSide ||
        h.width * h.height > kMaxPixels) {
        Invalid();
    }
    bool valid = false;
    switch (h.compression) {
    case kRgb:
        valid = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 16 ||
                h.bitCount == 24 || h.bitCount == 32;
        break;
    case kRle8:
        // Run-length data must be bottom-up, since DecodeRle counts its lines from the bottom.
        valid = h.bitCount == 8 && h.bottomUp;
        break;
    case kRle4:
        valid = h.bitCount == 4 && h.bottomUp;
        break;
    case kBitFields:
        valid = h.bitCount == 16 || h.bitCount == 32;
        break;
    default:
        break;
    }
    if (!valid) {
        Invalid();
    }
    // Uncompressed 16-bit pixels have five bits per channel and an unused top bit. Setting the
    // masks here lets DecodeRows treat them like bit fields.
    if (h.compression == kRgb && h.bitCount == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    }
    if (h.bitCount <= 8) {
        std::uint32_t maxColors = 1u << h.bitCount;
        // A colour count of 0 means the full palette, 16 entries at 4 bits. A smaller count is
        // allowed, so pixels may name entries that do not exist; PaletteColor deals with those.
        std::uint32_t count = colorsUsed == 0 ? maxColors : colorsUsed;
        if (count > maxColors) {
            Invalid();
        }
        const std::uint8_t* entries = bytes.At(paletteAt, count * entrySize);
        // The pixels may not begin inside the palette; a gap between the two is accepted.
        if (offBits < paletteAt + count * entrySize) {
            Invalid();
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries + i * entrySize;
            h.palette.push_back(qRgb(e[2], e[1], e[0]));
        }
    } else if (offBits < paletteAt) {
        Invalid();
    }
    // An offset equal to the size passes. DecodeRows then fails on its own check, while DecodeRle
    // finds no commands and leaves the image in palette colour 0.
    if (offBits > bytes.Size()) {
        Invalid();
    }
    return h;
}

// An index past the palette gives black: with 10 colours in a 4-bit file, index 12 is black.
QRgb PaletteColor(const THeader& h, unsigned index) {
    return index < h.palette.size() ? h.palette[index] : qRgb(0, 0, 0);
}

void DecodeRows(const TBytes& bytes, std::uint32_t offBits, const THeader& h, QImage& image) {
    // Rows are padded to four bytes: 5 pixels of 24 bits make 120 bits, (120 + 31) / 32 * 4 = 16
    // bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(h.width) * h.bitCount + 31) / 32 * 4;
    // This one check covers all rows, which is why the loops below index without checks.
    const std::uint8_t* pixels =
        bytes.At(offBits, static_cast<std::size_t>(stride * static_cast<std::uint64_t>(h.height)));
    // Built for every format because the constructor also validates the masks; where there are
    // none they are zero and the channels go unused.
    TChannel red(h.masks[0]);
    TChannel green(h.masks[1]);
    TChannel blue(h.masks[2]);
    const int width = static_cast<int>(h.width);
    for (int y = 0; y < static_cast<int>(h.height); ++y) {
        int sourceRow = h.bottomUp ? static_cast<int>(h.height) - 1 - y : y;
        const std::uint8_t* row = pixels + static_cast<std::uint64_t>(sourceRow) * stride;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (h.bitCount) {
            case 1:
                // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by
                // 5.
                out[x] = PaletteColor(h, (row[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                out[x] = PaletteColor(h, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F);
                break;
            case 8:
                out[x] = PaletteColor(h, row[x]);
                break;
            case 16: {
                std::uint32_t p = static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
                out[x] = qRgb(static_cast<int>(red.Value(p)), static_cast<int>(green.Value(p)),
                              static_cast<int>(blue.Value(p)));
                break;
            }
            case 24:
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            // Only 32 bits gets here, as ReadHeader refuses other depths. Without bit fields the
            // fourth byte is ignored.
            default: {
                const std::uint8_t* q = row + 4 * x;
                std::uint32_t p = static_cast<std::uint32_t>(q[0]) |
                                  (static_cast<std::uint32_t>(q[1]) << 8) |
                                  (static_cast<std::uint32_t>(q[2]) << 16) |
                                  (static_cast<std::uint32_t>(q[3]) << 24);
                if (h.compression == kBitFields) {
                    out[x] = qRgb(static_cast<int>(red.Value(p)), static_cast<int>(green.Value(p)),
                                  static_cast<int>(blue.Value(p)));
                } else {
                    out[x] = qRgb(q[2], q[1], q[0]);
                }
                break;
            }
            }
        }
    }
}

// Run-length data: pairs (count, index) and escapes (0, 0 line end; 0, 1 image end; 0, 2
// delta; 0, n absolute run of n pixels padded to a 16-bit boundary). Runs that leave the
// image are cut at its edge; data that ends inside a command is damaged.
void DecodeRle(const TBytes& bytes, std::uint32_t offBits, const THeader& h, QImage& image) {
    const bool four = h.compression == kRle4;
    const int width = static_cast<int>(h.width);
    const int height = static_cast<int>(h.height);
    // Pixels that the data skips by a line end, a delta or an early end keep palette colour 0.
    image.fill(PaletteColor(h, 0));
    int x = 0;
    int line = 0; // counted from the bottom
    // x advances even outside the image, so a run that is too long is cut and does not wrap onto
    // the next line.
    auto put = [&](unsigned index) {
        if (x < width && line < height) {
            reinterpret_cast<QRgb*>(image.scanLine(height - 1 - line))[x] = PaletteColor(h, index);
        }
        ++x;
    };
    std::size_t at = offBits;
    while (at < bytes.Size()) {
        std::uint8_t count = bytes.U8(at);
        std::uint8_t value = bytes.U8(at + 1);
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                // In RLE4 the two halves of the byte alternate, high half first: count 5 with
                // value 0x12 gives 1, 2, 1, 2, 1.
                put(four ? ((i & 1) ? value & 0x0F : value >> 4) : value);
            }
        } else if (value == 0) {
            x = 0;
            ++line;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            x += bytes.U8(at);
            line += bytes.U8(at + 1);
            at += 2;
        } else {
            // value is at least 3 here. Five 4-bit pixels take 3 bytes, and at then moves on by 4;
            // the padding byte itself is not checked, so the data may end without it.
            std::size_t dataBytes = four ? (value + 1u) / 2 : value;
            const std::uint8_t* data = bytes.At(at, dataBytes);
            for (int i = 0; i < value; ++i) {
                put(four ? ((i & 1) ? data[i / 2] & 0x0F : data[i / 2] >> 4) : data[i]);
            }
            at += (dataBytes + 1) & ~std::size_t{1};
        }
        // Anything after the top line is ignored. Data that stops between commands without an
        // image end is accepted too.
        if (line >= height) {
            return;
        }
    }
}

// Low byte first, the order in which TBytes reads.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

} // namespace

QImage DecodeBmp(const std::uint8_t* data, std::size_t size) {
    TBytes bytes(data, size);
    std::uint32_t offBits = 0;
    THeader header = ReadHeader(bytes, offBits);
    QImage image(static_cast<int>(header.width), static_cast<int>(header.height),
                 QImage::Format_RGB32);
    // QImage comes back null when its memory cannot be allocated.
    if (image.isNull()) {
        Invalid();
    }
    if (header.compression == kRle8 || header.compression == kRle4) {
        DecodeRle(bytes, offBits, header, image);
    } else {
        DecodeRows(bytes, offBits, header, image);
    }
    return image;
}

std::vector<std::uint8_t> EncodeBmp24(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    // Rounds the row up to four bytes: 5 pixels are 15 bytes, (15 + 3) & ~3 = 16, and one zero
    // byte is added after each row.
    const std::uint32_t stride = (width * 3 + 3) & ~3u;
    const std::uint32_t imageSize = stride * height;
    std::vector<std::uint8_t> out;
    out.reserve(54 + imageSize);
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + imageSize);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, width);
    // A positive height declares bottom-up rows, so the loop below must write the last row first.
    Put32(out, height);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, kRgb);
    Put32(out, imageSize);
    // The two resolutions and the two colour counts are left at 0.
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = static_cast<int>(height) - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            out.push_back(static_cast<std::uint8_t>(qBlue(row[x])));
            out.push_back(static_cast<std::uint8_t>(qGreen(row[x])));
            out.push_back(static_cast<std::uint8_t>(qRed(row[x])));
        }
        out.insert(out.end(), stride - width * 3, 0);
    }
    return out;
}
