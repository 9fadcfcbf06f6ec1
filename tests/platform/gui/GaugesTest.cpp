// The gauge's bar and percentage as they are painted.
#include "platform/gui/Gauges.h"

#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/gui/GuiTestApplication.h"

namespace {

struct Pixels {
    int light = 0; // near white
    int dark = 0;  // near the fore colour
};

// The light and dark pixels of `image` in columns [from, to) of its middle rows, where the
// percentage is drawn.
Pixels Count(const QImage& image, int from, int to) {
    Pixels pixels;
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        for (int x = from; x < to; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() > 200) {
                ++pixels.light;
            } else if (c.blue() > 64 && c.red() < 64 && c.green() < 64) {
                ++pixels.dark;
            }
        }
    }
    return pixels;
}

TEST(Gauge, ThePercentageReadsOnTheFilledAndOnTheEmptyPart) {
    TGauge gauge;
    gauge.SetForeColor(QColor(0, 0, 128));
    gauge.setRange(0, 200);
    gauge.resize(300, 24);
    struct Case {
        int value;
        const char* text;
    };
    for (const Case& c : {Case{0, "0%"}, Case{100, "50%"}, Case{200, "100%"}}) {
        SCOPED_TRACE(c.text);
        gauge.setValue(c.value);
        EXPECT_EQ(gauge.text(), c.text);
        const QImage image = gauge.grab().toImage();
        // The text's columns, centred; the bar ends at the middle for 50%.
        const QFontMetrics metrics(gauge.font());
        const int width = metrics.horizontalAdvance(QString::fromLatin1(c.text));
        const int left = (image.width() - width) / 2;
        const int middle = image.width() / 2;
        const Pixels textLeft = Count(image, left, middle);
        const Pixels textRight = Count(image, middle, left + width);
        const Pixels bareLeft = Count(image, 2, left - 2);
        const Pixels bareRight = Count(image, left + width + 2, image.width() - 2);
        if (c.value == 0) {
            // Empty: dark text on white.
            EXPECT_GT(textLeft.dark + textRight.dark, 0);
            EXPECT_EQ(bareLeft.dark, 0);
        } else if (c.value == 200) {
            // Full: white text on the fore colour.
            EXPECT_GT(textLeft.light + textRight.light, 0);
            EXPECT_EQ(bareRight.light, 0);
        } else {
            // Half: the text's left part is white on the bar, its right part dark on white.
            EXPECT_GT(textLeft.light, 0);
            EXPECT_GT(textRight.dark, 0);
            EXPECT_EQ(bareLeft.light, 0) << "filled";
            EXPECT_EQ(bareRight.dark, 0) << "empty";
        }
    }
}

} // namespace
