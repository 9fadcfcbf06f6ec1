// Fonts: sizes and heights, the families that draw them, and measured widths.
#include "platform/gui/FontFaces.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <climits>
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/QtText.h"

TEST(Font, PointSizesGiveNegativeEmHeights) {
    struct Case {
        int pixelsPerInch;
        int size;
        int height;
    } cases[] = {{96, 10, -13}, {96, 20, -27},  {96, 8, -11},     {96, 12, -16},
                 {96, 9, -12},  {600, 10, -83}, {1200, 10, -167}, {72, 10, -10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " pt at " << c.pixelsPerInch);
        TFont font;
        font.SetPixelsPerInch(c.pixelsPerInch);
        font.SetSize(c.size);
        EXPECT_EQ(font.Height(), c.height);
        EXPECT_EQ(font.Size(), c.size);
    }
}

// Results beyond an int give the platform's overflow answer, -1, which callers may negate.
TEST(Font, MulDivAnswersMinusOneBeyondAnInt) {
    struct Case {
        int a, b, c, result;
    } cases[] = {{10, 96, 72, 13},
                 {-10, 96, 72, -13},
                 {7, 1, 2, 4},
                 {-7, 1, 2, -4},
                 {1, 1, 0, -1},
                 {INT_MAX, 1, 1, INT_MAX},
                 {-INT_MAX, 1, 1, -INT_MAX},
                 {INT_MIN, 1, 1, -1},
                 {INT_MIN, 72, 72, -1},
                 {INT_MAX, 2, 1, -1},
                 {INT_MIN, 96, 1, -1},
                 {INT_MIN, -1, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b << " / " << c.c);
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result);
    }
}

// Heights and sizes far beyond any page (a damaged file, a script) convert without passing
// an int, and their face is one of a size that can be drawn.
TEST(Font, ExtremeHeightsAndSizesStayWithinAnInt) {
    for (int height : {INT_MIN, -1'000'000'000, 1'000'000'000, INT_MAX}) {
        SCOPED_TRACE(height);
        TFont font;
        font.SetHeight(height);
        const int em = FontFaceOf(font)->EmPixels();
        EXPECT_GE(em, 1);
        EXPECT_LE(em, 32768);
    }
    struct SizeCase {
        int size, height, sizeBack;
    } sizes[] = {{INT_MIN, 1, -1}, {INT_MAX, -INT_MAX, INT_MAX}, {-INT_MAX, INT_MAX, -INT_MAX}};
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.size);
        TFont font;
        font.SetPixelsPerInch(72);
        font.SetSize(c.size);
        EXPECT_EQ(font.Height(), c.height);
        EXPECT_EQ(font.Size(), c.sizeBack);
    }
}

TEST(Font, AssignKeepsThePointSizeOnAnotherResolution) {
    TFont screen;
    screen.SetName("Times New Roman");
    screen.SetSize(10);
    screen.SetStyle({fsBold, fsUnderline});
    screen.SetColor(clRed);
    screen.SetCharset(RUSSIAN_CHARSET);
    screen.SetEscapement(900);
    TFont printer;
    printer.SetPixelsPerInch(600);
    printer.Assign(screen);
    EXPECT_EQ(printer.Height(), -83);
    EXPECT_EQ(printer.Size(), 10);
    EXPECT_EQ(printer.Name(), "Times New Roman");
    EXPECT_EQ(printer.Style(), TFontStyles({fsBold, fsUnderline}));
    EXPECT_EQ(printer.Color(), clRed);
    EXPECT_EQ(printer.Charset(), RUSSIAN_CHARSET);
    EXPECT_EQ(printer.Escapement(), 900);
    // Same resolution: the pixel height itself is copied.
    TFont other;
    screen.SetHeight(-14);
    other.Assign(screen);
    EXPECT_EQ(other.Height(), -14);
}

TEST(Font, ColoursResolveSystemIndexesThroughTheFixedPalette) {
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FF);
    EXPECT_EQ(ColorToRGB(clWindowText), 0x000000);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC8D0D4);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0xFF0000C8u)), clBlack);
    EXPECT_EQ(ToQColor(0x123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(FromQColor(QColor(0x56, 0x34, 0x12)), 0x123456);
}

TEST(Font, MetricCompatibleFamiliesDrawTheWindowsNames) {
    struct Case {
        const char* name;
        const char* family;
    } cases[] = {{"Arial", "Liberation Sans"},
                 {"ARIAL", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveFontFamily(c.name), QString(c.family));
        TFont font;
        font.SetName(c.name);
        EXPECT_EQ(QFontInfo(FontFaceOf(font)->QtFont()).family(), QString(c.family));
    }
}

TEST(Font, FacesFollowHeightAndStyle) {
    TFont font;
    font.SetSize(10);
    auto regular = FontFaceOf(font);
    EXPECT_EQ(regular->EmPixels(), 13);
    EXPECT_EQ(FontFaceOf(font), regular);
    font.SetStyle({fsUnderline});
    EXPECT_EQ(FontFaceOf(font), regular);
    font.SetStyle({fsBold});
    EXPECT_NE(FontFaceOf(font), regular);
    EXPECT_GT(FontFaceOf(font)->Width("Wide text"), regular->Width("Wide text"));
    // A positive height is the cell: a smaller em than the same negative height.
    font.SetStyle({});
    font.SetHeight(15);
    EXPECT_EQ(FontFaceOf(font)->EmPixels(), 13);
    EXPECT_EQ(FontFaceOf(font)->Height(), 15);
}

TEST(Font, TextWidthIsTheSumOfQtsCharacterAdvances) {
    // Each character's advance is Qt's own for the face; a text is their sum even where
    // a kerned layout would be narrower ("AV", "To").
    TFont font;
    font.SetSize(10);
    auto face = FontFaceOf(font);
    QFontMetrics metrics(face->QtFont());
    const std::string texts[] = {"AVAWAY To", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0!",
                                 "1 234 567,89", "Total: 100%"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        int sum = 0;
        for (char c : text) {
            char byte[1] = {c};
            sum += metrics.horizontalAdvance(ToQString(std::string_view(byte, 1)));
        }
        EXPECT_EQ(face->Width(text), sum);
    }
}

TEST(Font, PinnedWidthsAtNinetySixPixelsPerInch) {
    // Liberation Sans, which has Arial's widths: these numbers break lines in every
    // report, so a change of them (another font, hinting, rounding) must not go unseen.
    struct Case {
        int size;
        TFontStyles style;
        const char* text;
        int width;
        int height;
    } cases[] = {{10, {}, "Hello, World!", 74, 15},
                 {10, {}, "\xC2\xD1\xC5\xC3\xCE:", 48, 15},
                 {10, {fsBold}, "Hello, World!", 81, 15},
                 {20, {}, "Hello, World!", 156, 30},
                 {8, {}, "1 234 567,89", 63, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.size);
        TBitmap bitmap;
        bitmap.SetSize(8, 8);
        TCanvas& canvas = bitmap.Canvas();
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(c.size);
        canvas.Font().SetStyle(c.style);
        EXPECT_EQ(canvas.TextWidth(c.text), c.width);
        EXPECT_EQ(canvas.TextHeight(c.text), c.height);
    }
}
