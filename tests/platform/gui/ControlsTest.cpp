// Controls: alignment in panels, inherited fonts and hints, mouse events in the
// platform's terms, the paint box, 3D frames, image lists and accelerator captions.
#include "platform/gui/Controls.h"

#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gui/Bevels.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "tests/platform/gui/CanvasTestSupport.h"

namespace {

QRect Geometry(const TControl& control) {
    return control.geometry();
}

// Sets the alignment before the parent, so the child is already aligned when the parent first lays
// it out. The sizes are only wishes: an alTop child made 5 by 10 keeps its height and takes the
// panel's width. `owner` and `parent` are separate roles and may be different objects.
TControl* Child(TComponent& owner, TWinControl& parent, TAlign align, int width, int height) {
    auto* control = new TPanel(&owner);
    control->SetBounds(0, 0, width, height);
    control->SetAlign(align);
    control->SetParent(&parent);
    return control;
}

// Resolves a platform colour to the opaque value that QImage::pixel gives, so the two can be
// compared with ==.
QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

// A control that records what reaches it.
class TRecordingControl : public TGraphicControl {
public:
    using TGraphicControl::SetControlStyle;
    using TGraphicControl::TGraphicControl;

    // One entry per handler call in the order of arrival, so a test checks the sequence as well as
    // the content.
    std::vector<std::string> Events;

protected:
    // Keeps the position in the control's own coordinates and marks a press that carries ssDouble,
    // which is how the second press of a double click differs from a plain one.
    void MouseDown(TMouseButton, TShiftState shift, int x, int y) override {
        Events.push_back("down " + std::to_string(x) + "," + std::to_string(y) +
                         ((shift & ssDouble) != 0 ? " double" : ""));
    }
    void MouseUp(TMouseButton, TShiftState, int x, int y) override {
        Events.push_back("up " + std::to_string(x) + "," + std::to_string(y));
    }
    void Click() override { Events.push_back("click"); }
    void DblClick() override { Events.push_back("dblclick"); }
};

} // namespace

TEST(ControlAlignment, PanelsShareTheirAreaInTheOrderOfAlignments) {
    TComponent owner;
    TPanel panel(nullptr);
    panel.SetBevelOuter(bvNone);
    panel.SetBounds(0, 0, 200, 100);
    // The client is added first and still gets what the others leave, so the order of alignments
    // counts here and not the order of creation.
    TControl* client = Child(owner, panel, alClient, 1, 1);
    TControl* left = Child(owner, panel, alLeft, 30, 5);
    TControl* top1 = Child(owner, panel, alTop, 5, 10);
    TControl* right = Child(owner, panel, alRight, 40, 5);
    TControl* bottom = Child(owner, panel, alBottom, 5, 20);
    TControl* top2 = Child(owner, panel, alTop, 5, 7);
    TControl* free = Child(owner, panel, alNone, 11, 12);
    // With alNone the bounds are the child's own; no later layout in this test may move it.
    free->SetBounds(50, 60, 11, 12);

    EXPECT_EQ(Geometry(*top1), QRect(0, 0, 200, 10));
    EXPECT_EQ(Geometry(*top2), QRect(0, 10, 200, 7));
    EXPECT_EQ(Geometry(*bottom), QRect(0, 80, 200, 20));
    // The tops take 10 + 7 and the bottom takes 20 of the 100 rows, which leaves 63 rows from y =
    // 17 for left, right and client.
    EXPECT_EQ(Geometry(*left), QRect(0, 17, 30, 63));
    EXPECT_EQ(Geometry(*right), QRect(160, 17, 40, 63));
    // The width left over is 200 - 30 - 40 = 130, starting after the left panel.
    EXPECT_EQ(Geometry(*client), QRect(30, 17, 130, 63));
    EXPECT_EQ(Geometry(*free), QRect(50, 60, 11, 12));

    // Hiding one, resizing one and resizing the panel lay the others out again.
    top1->SetVisible(false);
    left->SetWidth(50);
    panel.SetBounds(0, 0, 300, 120);
    // The hidden top1 gives up its 10 rows, so top2 moves to the upper edge.
    EXPECT_EQ(Geometry(*top2), QRect(0, 0, 300, 7));
    EXPECT_EQ(Geometry(*left), QRect(0, 7, 50, 93));
    // Now 300 - 50 - 40 = 210 wide and 120 - 7 - 20 = 93 high.
    EXPECT_EQ(Geometry(*client), QRect(50, 7, 210, 93));

    // A border and bevels take their width off every side.
    panel.SetBorderStyle(bsSingle);
    panel.SetBevelOuter(bvRaised);
    panel.SetBevelInner(bvLowered);
    // One pixel each for the border, the outer bevel and the inner bevel makes 3 a side, so the
    // width is 300 - 6 = 294.
    EXPECT_EQ(Geometry(*top2), QRect(3, 3, 294, 7));

    // Deleting a child takes it out of its parent and lays the rest out again: the left panel
    // starts at y = 3 and is 120 - 6 - 20 = 94 high.
    delete top2;
    EXPECT_EQ(Geometry(*left), QRect(3, 3, 50, 94));
    // Seven children less the deleted one; the hidden top1 still counts.
    EXPECT_EQ(panel.ControlCount(), 6);
}

TEST(ControlFonts, ParentFontFollowsTheParentUntilAFontIsSet) {
    TPanel outer(nullptr);
    TPanel middle(nullptr);
    middle.SetParent(&outer);
    TPanel inner(nullptr);
    inner.SetParent(&middle);
    // A changed copy has no effect until SetFont hands it back.
    TFont font = outer.Font();
    font.SetName("Courier New");
    font.SetSize(14);
    outer.SetFont(font);
    EXPECT_EQ(middle.Font().Name(), "Courier New");
    EXPECT_EQ(inner.Font().Size(), 14);
    // Setting a font ends the following of the parent, for the outermost panel too.
    EXPECT_FALSE(outer.ParentFont());

    // Starts from the inherited Courier New at 14 points. Once set on `middle` it cuts the chain
    // there, so the later Times New Roman of `outer` stops at `middle`, and `inner` follows the 9
    // points of its nearest parent.
    TFont own = middle.Font();
    own.SetSize(9);
    middle.SetFont(own);
    font.SetName("Times New Roman");
    outer.SetFont(font);
    EXPECT_EQ(middle.Font().Name(), "Courier New");
    EXPECT_EQ(inner.Font().Size(), 9);

    // Following again takes the parent's present font at once, without waiting for its next
    // change, and passes it on to `inner`.
    middle.SetParentFont(true);
    EXPECT_EQ(middle.Font().Name(), "Times New Roman");
    EXPECT_EQ(inner.Font().Name(), "Times New Roman");
}

TEST(ControlHints, ShowHintComesFromTheParentUnlessSet) {
    TPanel outer(nullptr);
    TPanel inner(nullptr);
    inner.SetParent(&outer);
    inner.SetHint("Print report");
    outer.SetShowHint(false);
    EXPECT_FALSE(inner.ShowHint());
    // The Qt tooltip holds the hint only while hints are shown. With ShowHint off it must be
    // empty, or Qt would still pop it up.
    EXPECT_TRUE(inner.toolTip().isEmpty());
    outer.SetShowHint(true);
    EXPECT_TRUE(inner.ShowHint());
    EXPECT_EQ(inner.toolTip(), "Print report");
    // The control's own setting wins over the parent, which still shows hints.
    inner.SetShowHint(false);
    EXPECT_TRUE(inner.toolTip().isEmpty());
}

TEST(ControlMouse, PressAndReleaseInsideMakeAClick) {
    TPanel parent(nullptr);
    parent.resize(100, 100);
    TRecordingControl control(nullptr);
    control.SetBounds(10, 10, 30, 20);
    control.SetParent(&parent);
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(7, 8));
    QTest::mousePress(&control, Qt::LeftButton, {}, QPoint(5, 6));
    // x = 35 lies outside the control's width of 30, so the release is reported but makes no
    // click.
    QTest::mouseRelease(&control, Qt::LeftButton, {}, QPoint(35, 8));
    EXPECT_EQ(control.Events,
              (std::vector<std::string>{"down 5,6", "up 7,8", "click", "down 5,6", "up 35,8"}));

    // The style decides what a double click becomes. csDoubleClicks marks the press as double, and
    // only together with csClickEvents does DblClick run, ahead of MouseDown. Without
    // csDoubleClicks it is one more plain press.
    struct Case {
        unsigned style;
        std::vector<std::string> events;
    } cases[] = {
        {csClickEvents | csDoubleClicks, {"dblclick", "down 4,4 double"}},
        {csDoubleClicks, {"down 4,4 double"}},
        {csClickEvents, {"down 4,4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        control.SetControlStyle(c.style);
        control.Events.clear();
        // A bare event is sent, because QTest's own double click would add presses and releases to
        // the record. The second point is the global position; the handlers must report the first,
        // local one.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(4, 4), QPointF(14, 14),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control, &event);
        EXPECT_EQ(control.Events, c.events);
    }
}

TEST(PaintBox, ItsOwnerPaintsOnItsCanvasOnlyWhilePainting) {
    TPanel parent(nullptr);
    parent.resize(60, 40);
    TPaintBox box(nullptr);
    // The size a paint box has before any bounds are set.
    EXPECT_EQ(box.size(), QSize(105, 105));
    box.SetBounds(5, 5, 30, 20);
    box.SetParent(&parent);
    int paints = 0;
    box.OnPaint = [&](TObject* sender) {
        EXPECT_EQ(sender, &box);
        ++paints;
        box.Canvas().Brush().SetColor(clRed);
        box.Canvas().FillRect(Rect(2, 3, 12, 8));
    };
    // Grabbing renders the widget straight away, so OnPaint has run by the next line, and exactly
    // once.
    QImage image = box.grab().toImage();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(image.pixel(2, 3), Rgb(clRed));
    // Right and bottom of a platform rectangle are exclusive: Rect(2, 3, 12, 8) fills up to pixel
    // (11, 7) and leaves (12, 8) alone.
    EXPECT_EQ(image.pixel(11, 7), Rgb(clRed));
    EXPECT_NE(image.pixel(12, 8), Rgb(clRed));
    // The canvas is there only during a paint; asking for it at another time throws instead of
    // drawing nowhere.
    EXPECT_THROW(box.Canvas(), ECanvasError);
}

TEST(Bevels, FramesOwnTheirCornersAndShrinkTheRectangle) {
    auto bitmap = WhiteBitmap(10, 10);
    // Covers the pixels x 1 to 5 and y 1 to 4, as the right and bottom edges are exclusive.
    TRect r = Rect(1, 1, 6, 5);
    Frame3D(bitmap->Canvas(), r, clRed, clBlue, 1);
    // The rectangle is passed by reference and comes back smaller by the frame's width, ready for
    // the next frame or the content.
    EXPECT_EQ(r, Rect(2, 2, 5, 4));
    QImage image = bitmap->Image();
    EXPECT_EQ(image.pixel(1, 1), Rgb(clRed));
    EXPECT_EQ(image.pixel(1, 3), Rgb(clRed));
    // The first colour runs along the top up to x = 4 and down the left side to y = 3. The
    // top-right and bottom-left corners belong to the second colour, so the order in which the
    // lines are drawn matters.
    EXPECT_EQ(image.pixel(4, 1), Rgb(clRed));
    EXPECT_EQ(image.pixel(5, 1), Rgb(clBlue));
    EXPECT_EQ(image.pixel(1, 4), Rgb(clBlue));
    EXPECT_EQ(image.pixel(5, 4), Rgb(clBlue));
    // Two rows of 5 pixels and two more pixels on either side between them make 14. A gap, or a
    // pixel outside the frame, would change the sum.
    EXPECT_EQ(CountColor(image, Rgb(clRed)) + CountColor(image, Rgb(clBlue)), 2 * 5 + 2 * 2);
    EXPECT_EQ(image.pixel(2, 2), Rgb(clWhite));

    // clNone as the inner colours stands for an edge of a single line, which also insets the
    // rectangle by 1 instead of 2.
    struct Case {
        unsigned edge;
        TColor outerTop, outerBottom, innerTop, innerBottom;
        int inset;
    } cases[] = {
        {EDGE_RAISED, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow, 2},
        {EDGE_SUNKEN, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight, 2},
        {BDR_SUNKENOUTER, clBtnShadow, clBtnHighlight, clNone, clNone, 1},
        {BDR_RAISEDINNER, clBtnHighlight, clBtnShadow, clNone, clNone, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        auto edged = WhiteBitmap(10, 10);
        TRect rect = Rect(0, 0, 10, 10);
        DrawEdge(edged->Canvas(), rect, c.edge);
        EXPECT_EQ(rect, Rect(c.inset, c.inset, 10 - c.inset, 10 - c.inset));
        QImage pixels = edged->Image();
        // Samples the middle of the sides, away from the corners: x = 0 and 9 are the outer lines,
        // y = 1 and 8 the inner ones.
        EXPECT_EQ(pixels.pixel(0, 5), Rgb(c.outerTop));
        EXPECT_EQ(pixels.pixel(9, 5), Rgb(c.outerBottom));
        if (c.innerTop != clNone) {
            EXPECT_EQ(pixels.pixel(5, 1), Rgb(c.innerTop));
            EXPECT_EQ(pixels.pixel(5, 8), Rgb(c.innerBottom));
        }
    }
}

TEST(Bevels, APressedButtonFaceShiftsItsContent) {
    for (bool pressed : {false, true}) {
        SCOPED_TRACE(pressed);
        auto bitmap = WhiteBitmap(22, 22);
        TRect content = DrawButtonFace(bitmap->Canvas(), Rect(0, 0, 22, 22), pressed);
        // Both contents are 18 by 18; the pressed one lies one pixel further right and down, so a
        // glyph seems to move with the button.
        EXPECT_EQ(content, pressed ? Rect(3, 3, 21, 21) : Rect(2, 2, 20, 20));
        QImage image = bitmap->Image();
        EXPECT_EQ(image.pixel(10, 10), Rgb(clBtnFace));
        // The outer line swaps from raised to sunken colours when pressed.
        EXPECT_EQ(image.pixel(0, 0), Rgb(pressed ? clBtnShadow : cl3DLight));
        EXPECT_EQ(image.pixel(21, 21), Rgb(pressed ? clBtnHighlight : cl3DDkShadow));
    }
}

TEST(ImageLists, MaskedPixelsLeaveTheCanvasAlone) {
    // Twelve pixels: two blue, one red and nine olive. Blue sits at the top left because clDefault
    // takes its mask colour from that pixel.
    TBitmap image(4, 3);
    image.Canvas().Brush().SetColor(clOlive);
    image.Canvas().FillRect(Rect(0, 0, 4, 3));
    image.Canvas().SetPixels(1, 1, clRed);
    image.Canvas().SetPixels(2, 1, clBlue);
    image.Canvas().SetPixels(0, 0, clBlue);

    TImageList list(4, 3);
    EXPECT_EQ(list.AddMasked(image, clOlive), 0);
    EXPECT_EQ(list.AddMasked(image, clDefault), 1);
    EXPECT_EQ(list.AddMasked(image, clNone), 2);
    struct Case {
        // `white` counts untouched pixels in the 4 by 3 area where the image lands. For image 0
        // three pixels are drawn and 9 stay white; for image 1 nine olive and one red are drawn
        // and 2 stay white.
        int index;
        TColor background;
        int white;
        int blue;
    } cases[] = {
        {0, clNone, 12 - 3, 2},  // olive masked
        {1, clNone, 12 - 10, 0}, // the top-left pixel's blue masked, olive kept
        {2, clNone, 0, 2},       // nothing masked
        {0, clLime, 0, 2},       // masked pixels show the background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto target = WhiteBitmap(6, 5);
        list.Draw(target->Canvas(), 1, 1, c.index, c.background);
        QImage drawn = target->Image();
        EXPECT_EQ(CountColor(drawn, Rgb(clWhite), QRect(1, 1, 4, 3)), c.white);
        EXPECT_EQ(CountColor(drawn, Rgb(clBlue)), c.blue);
        // The image's pixel (1, 1) lands at (2, 2), since the list draws at offset (1, 1).
        EXPECT_EQ(drawn.pixel(2, 2), Rgb(clRed));
        EXPECT_EQ(drawn.pixel(0, 0), Rgb(clWhite));
    }

    list.ReplaceMasked(0, image, clNone);
    // Olive pixel (3, 2) was transparent in image 0; replaced without a mask colour it is opaque.
    EXPECT_EQ(qAlpha(list.Image(0).pixel(3, 2)), 255);
    // Three images give the indices 0 to 2; anything outside throws.
    EXPECT_THROW(list.Image(3), EInvalidOperation);
    EXPECT_THROW(list.ReplaceMasked(-1, image, clNone), EInvalidOperation);
}

TEST(AcceleratorCaptions, AmpersandsMarkTheUnderlinedCharacter) {
    // `accel` is the index of the marked character in the resulting text, not in the caption, and
    // -1 when there is none. In "&&&x" the first pair becomes a literal ampersand and the third
    // marks x, now at index 1. A lone ampersand at the end is kept as text.
    struct Case {
        const char* caption;
        const char* text;
        int accel;
    } cases[] = {{"&Print", "Print", 0},  {"Pa&ge setup", "Page setup", 2},
                 {"A && B", "A & B", -1}, {"&&&x", "&x", 1},
                 {"End&", "End&", -1},    {"", "", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TPrefixText parsed = ParsePrefix(c.caption);
        EXPECT_EQ(parsed.Text, c.text);
        EXPECT_EQ(parsed.Accel, c.accel);
    }
    // The match ignores case on both sides.
    EXPECT_TRUE(IsAccel('p', "&Print"));
    EXPECT_TRUE(IsAccel('G', "Pa&ge"));
    EXPECT_FALSE(IsAccel('a', "Pa&ge"));
    // A doubled ampersand is text and marks no key.
    EXPECT_FALSE(IsAccel('&', "A && B"));

    auto bitmap = WhiteBitmap(80, 30);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Font().SetColor(clBlack);
    // A transparent text background leaves the white alone, so the two bitmaps can differ only by
    // the underline.
    canvas.SetBkMode(bkTransparent);
    // The marking ampersand takes no room.
    EXPECT_EQ(PrefixTextExtent(canvas, "&Print"), canvas.TextExtent("Print"));
    DrawPrefixText(canvas, 2, 2, "&Print");
    QImage underlined = bitmap->Image();
    auto plain = WhiteBitmap(80, 30);
    plain->Canvas().Font().SetColor(clBlack);
    plain->Canvas().SetBkMode(bkTransparent);
    plain->Canvas().TextOut(2, 2, "Print");
    QImage text = plain->Image();
    // The same text with a line under the first letter only.
    int width = canvas.TextWidth("P");
    EXPECT_GT(CountColor(underlined, Rgb(clBlack), QRect(2, 0, width, 30)),
              CountColor(text, Rgb(clBlack), QRect(2, 0, width, 30)));
    // From the end of the P to the bitmap's right edge, 80 - (2 + width) pixels, nothing may
    // differ.
    EXPECT_EQ(CountColor(underlined, Rgb(clBlack), QRect(2 + width, 0, 78 - width, 30)),
              CountColor(text, Rgb(clBlack), QRect(2 + width, 0, 78 - width, 30)));
}
