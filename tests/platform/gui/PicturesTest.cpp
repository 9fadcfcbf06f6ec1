// Images in their stream forms: BMP (our reader and writer), JPEG, icons, metafiles and
// the picture holder; damaged data raises and changes nothing.
#include "platform/gui/Pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <gtest/gtest.h>

#include "platform/gui/BmpFormat.h"
#include "platform/gui/Jpeg.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/gui/CanvasTestSupport.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kGreen = qRgb(0, 255, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);

// Appends the low `size` bytes of `v`, lowest first: Put(b, 0x0100, 2) adds 00 01. `size` may be
// at most 4, since shifting a 32-bit value by 32 or more is undefined.
void Put(TBytes& b, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// The parts of a BMP file that the cases vary. Cases fill it by position, so reordering the fields
// changes their meaning without necessarily failing to compile.
struct TBmpLayout {
    // 40 is the usual info header; 12 selects the older core header, which has 16-bit dimensions
    // and no compression or colour count.
    std::uint32_t infoSize = 40;
    int width = 2;
    int height = 2;
    int bitCount = 24;
    // 0 is uncompressed, 1 RLE8, 2 RLE4, 3 bit fields and 4 an embedded JPEG.
    std::uint32_t compression = 0;
    // 0 stands for the full palette of the depth, for example 2 colours at 1 bit.
    std::uint32_t colorsUsed = 0;
    std::vector<std::uint32_t> palette; // 0x00RRGGBB
    std::vector<std::uint32_t> masks;   // after a 40-byte header
    TBytes pixels;
};

// Writes the layout as a file without checking it, so the damaged cases can pass in contradictory
// values.
TBytes Bmp(const TBmpLayout& s) {
    // Palette entries take three bytes after a core header and four after the others.
    std::size_t entry = s.infoSize == 12 ? 3 : 4;
    // The pixels follow the 14-byte file header, the info header, the masks and the palette. A
    // 24-bit file has them at 54, one with four palette colours at 14 + 40 + 16 = 70.
    std::uint32_t offBits =
        static_cast<std::uint32_t>(14 + s.infoSize + s.masks.size() * 4 + s.palette.size() * entry);
    TBytes b;
    b.push_back('B');
    b.push_back('M');
    Put(b, offBits + static_cast<std::uint32_t>(s.pixels.size()), 4);
    Put(b, 0, 4);
    Put(b, offBits, 4);
    Put(b, s.infoSize, 4);
    if (s.infoSize == 12) {
        Put(b, static_cast<std::uint32_t>(s.width), 2);
        Put(b, static_cast<std::uint32_t>(s.height), 2);
        Put(b, 1, 2);
        Put(b, static_cast<std::uint32_t>(s.bitCount), 2);
    } else {
        Put(b, static_cast<std::uint32_t>(s.width), 4);
        // A negative height wraps to its two's complement form, which is how the file marks rows
        // stored from the top down.
        Put(b, static_cast<std::uint32_t>(s.height), 4);
        Put(b, 1, 2);
        Put(b, static_cast<std::uint32_t>(s.bitCount), 2);
        Put(b, s.compression, 4);
        Put(b, static_cast<std::uint32_t>(s.pixels.size()), 4);
        Put(b, 0, 4);
        Put(b, 0, 4);
        Put(b, s.colorsUsed, 4);
        Put(b, 0, 4);
        // Makes the header exactly as long as it claims. The fields above already fill 54 bytes
        // for a size of 40; a size of 20 cuts them off at 34.
        b.resize(14 + s.infoSize, 0);
    }
    for (std::uint32_t mask : s.masks) {
        Put(b, mask, 4);
    }
    for (std::uint32_t color : s.palette) {
        // 0x00RRGGBB written lowest byte first gives blue, green, red; a four-byte entry ends with
        // a zero.
        Put(b, color, static_cast<int>(entry));
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

TMemoryStream StreamOf(const TBytes& bytes) {
    TMemoryStream stream;
    if (!bytes.empty()) {
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // Writing leaves the position at the end, so it is rewound for the load to start at the first
    // byte.
    stream.SetPosition(0);
    return stream;
}

TBytes Saved(const TGraphic& graphic) {
    TMemoryStream stream;
    graphic.SaveToStream(stream);
    return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A picture of four colours: top red, white; bottom blue, green.
QImage FourColours() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, kRed);
    image.setPixel(1, 0, kWhite);
    image.setPixel(0, 1, kBlue);
    image.setPixel(1, 1, kGreen);
    return image;
}

TBytes IcoBytes(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    // EXPECT rather than ASSERT, because ASSERT can be used only in functions that return void. If
    // writing fails, the test is marked as failed but goes on with whatever bytes there are.
    EXPECT_TRUE(writer.write(image));
    return TBytes(data.begin(), data.end());
}

// Returns the message of the EInvalidGraphic that loading raises, or "no error". Other exceptions
// pass through and fail the calling test.
std::string GraphicError(TGraphic& graphic, const TBytes& bytes) {
    TMemoryStream stream = StreamOf(bytes);
    try {
        graphic.LoadFromStream(stream);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST(BmpFormat, ReadsEveryDepthAndLayout) {
    // Rows padded to 4 bytes; bottom-up unless the height is negative.
    struct Case {
        // The name also picks the expected pixels: the case called "1 bit" is compared with its
        // own colours, the others with FourColours().
        const char* name;
        // Pixels start with the bottom row unless the height is negative. In the 8-bit cases 2, 3,
        // 0, 0 is blue, green and two padding bytes, then 0, 1 is red, white. At 5-5-5, the bytes
        // 0, 0x7C form 0x7C00, all five red bits.
        TBmpLayout layout;
    } cases[] = {
        {"24 bit",
         {40,
          2,
          2,
          24,
          0,
          0,
          {},
          {},
          {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}}},
        {"24 bit top-down",
         {40,
          2,
          -2,
          24,
          0,
          0,
          {},
          {},
          {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0}}},
        {"1 bit", {40, 2, 2, 1, 0, 0, {0xFF0000, 0x0000FF}, {}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}}},
        {"4 bit",
         {40,
          2,
          2,
          4,
          0,
          4,
          {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF},
          {},
          {0x32, 0, 0, 0, 0x10, 0, 0, 0}}},
        {"8 bit, 4 colours used",
         {40,
          2,
          2,
          8,
          0,
          4,
          {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00},
          {},
          {2, 3, 0, 0, 0, 1, 0, 0}}},
        {"8 bit, core header",
         {12, 2, 2, 8, 0, 0, std::vector<std::uint32_t>(256, 0), {}, {2, 3, 0, 0, 0, 1, 0, 0}}},
        {"16 bit 5-5-5", {40, 2, 2, 16, 0, 0, {}, {}, {0x1F, 0, 0xE0, 0x03, 0, 0x7C, 0xFF, 0x7F}}},
        {"16 bit fields 5-6-5",
         {40,
          2,
          2,
          16,
          3,
          0,
          {},
          {0xF800, 0x07E0, 0x001F},
          {0x1F, 0, 0xE0, 0x07, 0, 0xF8, 0xFF, 0xFF}}},
        {"32 bit",
         {40,
          2,
          2,
          32,
          0,
          0,
          {},
          {},
          {0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}}},
        {"32 bit fields",
         {40,
          2,
          2,
          32,
          3,
          0,
          {},
          {0xFF000000, 0x00FF0000, 0x0000FF00},
          {0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF}}},
        // Two runs, line end, an absolute run of three whose third pixel lies past the edge.
        {"RLE8",
         {40,
          2,
          2,
          8,
          1,
          4,
          {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00},
          {},
          {1, 2, 1, 3, 0, 0, 0, 3, 0, 1, 2, 0, 0, 1}}},
        {"RLE4",
         {40,
          2,
          2,
          4,
          2,
          4,
          {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00},
          {},
          {2, 0x23, 0, 0, 2, 0x01, 0, 1}}},
    };
    // The core header's palette: index 0 red, 1 white, 2 blue, 3 green.
    cases[5].layout.palette[0] = 0xFF0000;
    // Index 5 is the core header case by its place in the array, so a case inserted before it
    // shifts the target. That header has no colour count, so all 256 entries are written although
    // four are used.
    cases[5].layout.palette[1] = 0xFFFFFF;
    cases[5].layout.palette[2] = 0x0000FF;
    cases[5].layout.palette[3] = 0x00FF00;
    // The one-bit case holds red and blue only: top row red, blue; bottom row blue, red.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBytes bytes = Bmp(c.layout);
        QImage image;
        // The image is declared outside the macro to outlive it. If decoding raises, it stays null
        // and the size assertion ends the test before a pixel is read.
        EXPECT_NO_THROW(image = DecodeBmp(bytes.data(), bytes.size()));
        ASSERT_EQ(image.size(), QSize(2, 2));
        if (std::string(c.name) == "1 bit") {
            // The top row's byte 0x40 has the bits 0, 1, so red then blue; the bottom row's 0x80
            // has 1, 0, so blue then red.
            EXPECT_EQ(image.pixel(0, 0), kRed);
            EXPECT_EQ(image.pixel(1, 0), kBlue);
            EXPECT_EQ(image.pixel(0, 1), kBlue);
            EXPECT_EQ(image.pixel(1, 1), kRed);
        } else {
            EXPECT_TRUE(SamePixels(image, FourColours()));
        }
    }
}

TEST(BmpFormat, DamagedFilesRaiseAndKeepTheBitmap) {
    // A valid file of 70 bytes: 54 of headers and two rows of 8, each holding 6 bytes of colour
    // and 2 of padding. The cases below are spoilt copies of it.
    TBmpLayout good{40, 2, 2, 24, 0, 0, {}, {}, TBytes(16, 0x7F)};
    // `change` edits a copy of the layout, so no case affects another.
    auto with = [&good](auto change) {
        TBmpLayout layout = good;
        change(layout);
        return Bmp(layout);
    };
    TBytes full = Bmp(good);
    TBytes truncated = full;
    truncated.pop_back();
    TBytes badMagic = Bmp(good);
    badMagic[1] = 'X';
    TBytes offBitsPastEnd = Bmp(good);
    // Byte 10 is the lowest of the pixel offset; this turns 54 into 255 in a file of 70 bytes.
    offBitsPastEnd[10] = 0xFF;
    TBytes planes = Bmp(good);
    // Offset 26 holds the plane count, after the file header and 12 bytes of size, width and
    // height.
    planes[26] = 2;
    struct Case {
        const char* name;
        TBytes bytes;
    } cases[] = {
        {"ten bytes", TBytes(full.begin(), full.begin() + 10)},
        {"magic", badMagic},
        {"pixels cut short", truncated},
        {"pixel offset past the end", offBitsPastEnd},
        {"two planes", planes},
        {"header size 20", with([](TBmpLayout& s) { s.infoSize = 20; })},
        {"width 0", with([](TBmpLayout& s) { s.width = 0; })},
        {"height 0", with([](TBmpLayout& s) { s.height = 0; })},
        {"7 bits", with([](TBmpLayout& s) { s.bitCount = 7; })},
        {"embedded JPEG", with([](TBmpLayout& s) { s.compression = 4; })},
        {"RLE8 of 24 bits", with([](TBmpLayout& s) { s.compression = 1; })},
        {"300 colours", with([](TBmpLayout& s) {
             s.bitCount = 8;
             s.colorsUsed = 300;
             // All 300 entries are present, so the count itself is at fault: 8 bits can address no
             // more than 256.
             s.palette.assign(300, 0);
         })},
        {"palette cut short", with([](TBmpLayout& s) {
             s.bitCount = 8;
             s.colorsUsed = 4;
             // Four colours are declared but two written, so the palette would run 8 bytes into
             // the pixels.
             s.palette.assign(2, 0);
         })},
        {"mask with a hole", with([](TBmpLayout& s) {
             s.bitCount = 32;
             s.compression = 3;
             s.masks = {0xF0F00000, 0x0000FF00, 0x000000FF};
         })},
        {"huge", with([](TBmpLayout& s) {
             // At 3 bytes a pixel this would need about 30 GB, and the size does not fit in 32
             // bits.
             s.width = 100000;
             s.height = 100000;
         })},
        {"RLE8 absolute run cut short", with([](TBmpLayout& s) {
             s.bitCount = 8;
             s.compression = 1;
             s.colorsUsed = 2;
             s.palette = {0, 0xFFFFFF};
             // The 0 announces an absolute run of 5 indexes, but only two bytes follow.
             s.pixels = {0, 5, 1, 1};
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap bitmap;
        // The bitmap holds a picture before the load, so the last check can show that a failed
        // load leaves it alone.
        bitmap.SetImage(FourColours());
        EXPECT_EQ(GraphicError(bitmap, c.bytes), "Bitmap image is not valid");
        EXPECT_TRUE(SamePixels(bitmap.Image(), FourColours()));
    }
}

TEST(Bitmap, WritesTwentyFourBitFilesAndReadsThemBack) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    bitmap.Canvas().Brush().SetColor(clRed);
    bitmap.Canvas().FillRect(Rect(0, 0, 5, 3));
    bitmap.Canvas().SetPixels(9, 9, clBlue);
    TBytes bytes = Saved(bitmap);
    ASSERT_EQ(bytes.size(), 374u); // 14 + 40 + 10 rows of 32 bytes
    EXPECT_EQ(bytes[0], 'B');
    // The low byte of the pixel offset, 14 + 40. Byte 28 holds the bit depth, and bytes 2 and 3
    // the low half of the file size: 118 + 256 = 374.
    EXPECT_EQ(bytes[10], 54);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 374);
    TBitmap copy;
    TMemoryStream stream = StreamOf(bytes);
    copy.LoadFromStream(stream);
    EXPECT_TRUE(SamePixels(copy.Image(), bitmap.Image()));
    EXPECT_EQ(Saved(copy), bytes);
}

TEST(Bitmap, LoadedBytesAreSavedUnchangedUntilDrawnOn) {
    TBytes eightBit = Bmp({40,
                           2,
                           2,
                           8,
                           0,
                           4,
                           {0xFF0000, 0xFFFFFF, 0x0000FF, 0x00FF00},
                           {},
                           {2, 3, 0, 0, 0, 1, 0, 0}});
    TBitmap bitmap;
    TMemoryStream stream = StreamOf(eightBit);
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(Saved(bitmap), eightBit);
    std::unique_ptr<TGraphic> clone = bitmap.Clone();
    EXPECT_EQ(Saved(*clone), eightBit);
    // Drawing makes the loaded bytes out of date, so the next save writes a new 24-bit file of 54
    // + 2 * 8 = 70 bytes instead of the 8-bit one of 78. The clone was taken earlier and keeps the
    // old bytes.
    bitmap.Canvas().SetPixels(0, 0, clBlack);
    TBytes redrawn = Saved(bitmap);
    EXPECT_EQ(redrawn.size(), 54u + 2 * 8);
    EXPECT_EQ(Saved(*clone), eightBit);
    // An empty stream is an empty bitmap, saved as nothing.
    TMemoryStream empty;
    bitmap.LoadFromStream(empty);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_TRUE(Saved(bitmap).empty());
}

TEST(Bitmap, GraphicFieldDataMayStartWithTheGraphicHeader) {
    TBytes bmp = Bmp({40,
                      2,
                      2,
                      24,
                      0,
                      0,
                      {},
                      {},
                      {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}});
    std::string plain(bmp.begin(), bmp.end());
    TBytes header;
    // Eight bytes precede the bitmap: two 16-bit values and the length of the data after them.
    // Loading must drop them, since the saved bytes have to equal the bare file.
    Put(header, 1, 2);
    Put(header, 0x0100, 2);
    Put(header, static_cast<std::uint32_t>(bmp.size()), 4);
    std::string withHeader = std::string(header.begin(), header.end()) + plain;
    for (const std::string& data : {plain, withHeader}) {
        SCOPED_TRACE(data.size());
        TBitmap bitmap;
        LoadBitmapFromFieldData(bitmap, data);
        EXPECT_TRUE(SamePixels(bitmap.Image(), FourColours()));
        EXPECT_EQ(Saved(bitmap), bmp);
    }
}

TEST(Jpeg, WritesAndReadsBack) {
    QImage source(32, 16, QImage::Format_RGB32);
    source.fill(kRed);
    for (int y = 0; y < 16; ++y) {
        for (int x = 16; x < 32; ++x) {
            source.setPixel(x, y, kBlue);
        }
    }
    TBitmap bitmap;
    bitmap.SetImage(source);
    for (bool grayscale : {false, true}) {
        SCOPED_TRACE(grayscale);
        TJPEGImage jpeg;
        jpeg.Assign(bitmap);
        jpeg.SetCompressionQuality(95);
        jpeg.SetGrayscale(grayscale);
        TBytes bytes = Saved(jpeg);
        ASSERT_GT(bytes.size(), 100u);
        // 0xFF 0xD8 is the marker that starts a JPEG stream.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        TJPEGImage read;
        TMemoryStream stream = StreamOf(bytes);
        read.LoadFromStream(stream);
        ASSERT_EQ(read.Width(), 32);
        ASSERT_EQ(read.Height(), 16);
        // Both points lie well inside their halves. JPEG is lossy and blurs the edge at x = 16, so
        // the colours are also compared with some tolerance.
        QRgb left = read.Image().pixel(4, 8);
        QRgb right = read.Image().pixel(28, 8);
        if (grayscale) {
            EXPECT_EQ(qRed(left), qBlue(left));
            // qGray weighs the channels 11, 16 and 5 out of 32, giving 87 for pure red and 39 for
            // pure blue.
            EXPECT_NEAR(qGray(left), qGray(kRed), 8);
            EXPECT_NEAR(qGray(right), qGray(kBlue), 8);
        } else {
            EXPECT_GT(qRed(left), 230);
            EXPECT_LT(qBlue(left), 25);
            EXPECT_GT(qBlue(right), 230);
            EXPECT_LT(qRed(right), 25);
        }
        // A loaded image saves the bytes it was read from; encoding it again could change them and
        // lose quality.
        EXPECT_EQ(Saved(read), bytes);
        // Drawn as a bitmap the image keeps its size.
        TBitmap drawn;
        drawn.Assign(read);
        EXPECT_EQ(drawn.Width(), 32);
        EXPECT_TRUE(SamePixels(drawn.Image(), read.Image()));
    }
}

TEST(Jpeg, DamagedDataRaisesTheLibrarysMessage) {
    TBitmap bitmap;
    bitmap.SetSize(40, 40);
    bitmap.Canvas().Brush().SetColor(clGreen);
    bitmap.Canvas().FillRect(Rect(5, 5, 30, 30));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    TBytes good = Saved(jpeg);
    TBytes half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    TBytes noMarker = good;
    noMarker[0] = 0;
    TBytes garbage(300, 0x5A);
    TBytes corrupted = good;
    // Changes every seventh byte of the second half, leaving the headers at the front and the
    // two-byte end marker intact. XOR with a value other than 0 alters each byte it touches.
    for (std::size_t i = good.size() / 2; i < good.size() - 2; i += 7) {
        corrupted[i] = static_cast<std::uint8_t>(corrupted[i] ^ 0xA5);
    }
    struct Case {
        const char* name;
        TBytes bytes;
    } cases[] = {{"half", half},
                 {"no start marker", noMarker},
                 {"garbage", garbage},
                 {"corrupted entropy data", corrupted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage target;
        target.Assign(bitmap);
        std::string error = GraphicError(target, c.bytes);
        // rfind with position 0 tests for a prefix. The check after it requires some text behind
        // the prefix, where the library's own message belongs.
        EXPECT_EQ(error.rfind("JPEG image is not valid: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("JPEG image is not valid: ").size());
        EXPECT_EQ(target.Width(), 40);
    }
}

TEST(Icon, ReadsTheLargestImageAndSavesTheBytes) {
    TBytes ico = IcoBytes(24);
    TIcon icon;
    TMemoryStream stream = StreamOf(ico);
    icon.LoadFromStream(stream);
    EXPECT_EQ(icon.Width(), 24);
    EXPECT_EQ(icon.Height(), 24);
    EXPECT_EQ(Saved(icon), ico);
    auto bitmap = WhiteBitmap(30, 30);
    bitmap->Canvas().Draw(3, 3, icon);
    EXPECT_EQ(InkBounds(bitmap->Image()), QRect(3, 3, 24, 24));
    EXPECT_EQ(bitmap->Image().pixel(10, 10), kBlue);
    // The icon's directory takes 6 + 16 = 22 bytes, so 30 bytes cut the file shortly after the
    // image data begins.
    TBytes damaged(ico.begin(), ico.begin() + 30);
    EXPECT_EQ(GraphicError(icon, damaged), "Icon image is not valid");
    EXPECT_EQ(icon.Width(), 24);
}

TEST(Metafile, KeepsItsBytesAndChecksTheHeader) {
    // A placeable Windows metafile of 1 x 0.5 inch at 1440 units per inch.
    TBytes wmf;
    // The placeable header: its signature, a handle, the left, top, right and bottom edges, and
    // the units per inch.
    Put(wmf, 0x9AC6CDD7, 4);
    Put(wmf, 0, 2);
    Put(wmf, 0, 2);
    Put(wmf, 0, 2);
    Put(wmf, 1440, 2);
    Put(wmf, 720, 2);
    Put(wmf, 1440, 2);
    // Filler stands where the rest of the header and the drawing records would be, so loading must
    // accept the file without playing it.
    wmf.resize(40, 0x11);
    TMetafile metafile;
    TMemoryStream stream = StreamOf(wmf);
    metafile.LoadFromStream(stream);
    // At 96 pixels per inch, 1440 / 1440 inch gives 96 pixels and 720 / 1440 inch gives 48.
    EXPECT_EQ(metafile.Width(), 96);
    EXPECT_EQ(metafile.Height(), 48);
    EXPECT_EQ(Saved(metafile), wmf);
    EXPECT_EQ(GraphicError(metafile, TBytes(50, 0x33)), "Metafile is not valid");
    EXPECT_EQ(Saved(metafile), wmf);
}

TEST(Picture, LoadsFilesByTheirExtension) {
    TempFolder folder;
    TBitmap bitmap;
    bitmap.SetImage(FourColours());
    bitmap.SaveToFile(folder.File("a.bmp"));
    TJPEGImage jpeg;
    jpeg.Assign(bitmap);
    jpeg.SaveToFile(folder.File("b.JPG"));
    TBytes ico = IcoBytes(16);
    // Building the string from a range keeps the zero bytes of the icon, at which a C string would
    // end.
    TempFolder::Write(folder.File("c.ico"), std::string(ico.begin(), ico.end()));
    TempFolder::Write(folder.File("d.txt"), "text");
    TempFolder::Write(folder.File("e.jpeg"), "not a jpeg");

    TPicture picture;
    picture.LoadFromFile(folder.File("a.bmp"));
    EXPECT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    picture.LoadFromFile(folder.File("b.JPG"));
    EXPECT_NE(dynamic_cast<TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 2);
    picture.LoadFromFile(folder.File("c.ico"));
    EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Height(), 16);

    // Caught by hand rather than with EXPECT_THROW so that the message can be compared;
    // ADD_FAILURE covers the case that nothing is raised.
    try {
        picture.LoadFromFile(folder.File("d.txt"));
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Unknown picture file extension (.txt)");
    }
    EXPECT_THROW(picture.LoadFromFile(folder.File("e.jpeg")), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(folder.File("missing.bmp")), EOSError);
    // The unknown extension, the bad content and the missing file must each leave the icon loaded
    // before them in place.
    EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);

    TPicture copy;
    copy.Assign(picture);
    ASSERT_NE(copy.Graphic(), nullptr);
    // Assign makes a graphic of its own for the copy: a different object with the same bytes, so
    // clearing one holder does not empty the other.
    EXPECT_NE(copy.Graphic(), picture.Graphic());
    EXPECT_EQ(Saved(*copy.Graphic()), ico);
    copy.Clear();
    EXPECT_EQ(copy.Graphic(), nullptr);
    EXPECT_EQ(copy.Width(), 0);
}
