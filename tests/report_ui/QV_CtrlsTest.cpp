// The speed button: groups, glyph images per state, layout of glyph and caption, the
// states as painted, mouse handling and hot-tracking.
#include "report_ui/QV_Ctrls.h"

#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gui/ExtCtrls.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The glyph tests look for this exact colour: their strips carry a red square on a background that
// is masked out, and counting or probing red in a rendered button tells where the glyph went and
// whether it was drawn in colour, greyed or embossed. The tests start with the button's groups and
// mouse handling, go on to the pure layout calculation and the cache of glyph images, and end with
// whole buttons as painted, which rest on both.
constexpr QRgb kRed = qRgb(255, 0, 0);
// The grey of pure red: (77 * 255) div 256.
constexpr QRgb kRedAsGrey = qRgb(76, 76, 76);

// Clicks the left button at a point of the control.
void ClickAt(QWidget& widget, QPoint point = QPoint(5, 5)) {
    QTest::mouseClick(&widget, Qt::LeftButton, {}, point);
}

// The first two buttons form group 1 and the third is group 2 on the same panel, so a test can
// show both that a change reaches the group and that it stops there.
class SpeedButtonGroups : public ::testing::Test {
protected:
    SpeedButtonGroups() {
        m_panel.SetBounds(0, 0, 200, 40);
        for (TqvSpeedButton* button : {&m_first, &m_second, &m_other}) {
            button->SetParent(&m_panel);
        }
        m_first.SetGroupIndex(1);
        m_second.SetGroupIndex(1);
        m_other.SetGroupIndex(2);
    }

    // Declared first so that it outlives the buttons, which take themselves off the panel when
    // they are destroyed.
    TPanel m_panel{nullptr};
    TqvSpeedButton m_first{nullptr};
    TqvSpeedButton m_second{nullptr};
    TqvSpeedButton m_other{nullptr};
};

} // namespace

TEST(SpeedButton, StartsAsTheControlOfItsKind) {
    TqvSpeedButton button(nullptr);
    EXPECT_EQ(button.geometry(), QRect(0, 0, 22, 22));
    EXPECT_EQ(button.Layout(), blGlyphLeft);
    // A margin of -1 asks for centring, it is not a distance; the layout cases below show the
    // effect.
    EXPECT_EQ(button.Margin(), -1);
    EXPECT_EQ(button.Spacing(), 4);
    EXPECT_TRUE(button.GrayedInactive());
    EXPECT_TRUE(button.ParentFont());
    EXPECT_EQ(button.NumGlyphs(), 1);
    // The transparent colour is olive even before a bitmap is set.
    EXPECT_EQ(button.ButtonGlyph().TransparentColor(), clOlive);
}

TEST(SpeedButton, WithoutAGroupItNeverStaysDown) {
    TqvSpeedButton button(nullptr);
    // Setting Down has no effect on a button without a group, and a click leaves it up as well,
    // though OnClick still runs.
    button.SetDown(true);
    EXPECT_FALSE(button.Down());
    int clicks = 0;
    button.OnClick = [&](TObject*) { ++clicks; };
    ClickAt(button);
    EXPECT_FALSE(button.Down());
    EXPECT_EQ(button.State(), bsUp);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SpeedButtonGroups, PressingOneReleasesTheOtherOfItsGroup) {
    ClickAt(m_first);
    // Set before the second click, so that the check further down can tell whether the release
    // went beyond group 1.
    m_other.SetDown(true);
    EXPECT_TRUE(m_first.Down());
    EXPECT_EQ(m_first.State(), bsExclusive);

    ClickAt(m_second);
    EXPECT_TRUE(m_second.Down());
    EXPECT_FALSE(m_first.Down());
    EXPECT_EQ(m_first.State(), bsUp);
    // Another group is not concerned.
    EXPECT_TRUE(m_other.Down());

    // Setting Down from code releases the others just as a click does.
    m_first.SetDown(true);
    EXPECT_FALSE(m_second.Down());
}

TEST_F(SpeedButtonGroups, TheDownButtonStaysDownUnlessAllUpIsAllowed) {
    int clicks = 0;
    m_second.OnClick = [&](TObject*) { ++clicks; };
    ClickAt(m_second);
    ClickAt(m_second);
    EXPECT_TRUE(m_second.Down());
    EXPECT_EQ(m_second.State(), bsExclusive);
    // The second click changes no state but is still reported.
    EXPECT_EQ(clicks, 2);
    // While all-up is not allowed, code cannot release the group's down button either.
    m_second.SetDown(false);
    EXPECT_TRUE(m_second.Down());

    // The setting spreads through the group from the button it is set on.
    m_first.SetAllowAllUp(true);
    EXPECT_TRUE(m_second.AllowAllUp());
    EXPECT_FALSE(m_other.AllowAllUp());
    // Now the same click releases the button, and no other of the group goes down in its place.
    ClickAt(m_second);
    EXPECT_FALSE(m_second.Down());
    EXPECT_FALSE(m_first.Down());
}

// A press starts a drag that lasts until the release. In between, the state follows the pointer,
// down inside and up outside, and a click counts only if the release falls inside.
TEST(SpeedButton, PressingFollowsThePointerUntilRelease) {
    TqvSpeedButton button(nullptr);
    int clicks = 0;
    button.OnClick = [&](TObject*) { ++clicks; };
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.State(), bsDown);
    EXPECT_TRUE(button.Dragging());
    // A move event names no button as its cause but carries the left one as held; sendEvent
    // delivers it before returning. The x of 30 lies beyond the 22 pixels of the button.
    QMouseEvent outside(QEvent::MouseMove, QPointF(30, 5), QPointF(30, 5), Qt::NoButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &outside);
    // The look goes up but the drag goes on, which is what lets the next move press the button
    // again.
    EXPECT_EQ(button.State(), bsUp);
    // The lower border counts as inside: rows run from 0 to 21, and y 22 still presses the button.
    QMouseEvent back(QEvent::MouseMove, QPointF(21, 22), QPointF(21, 22), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &back);
    EXPECT_EQ(button.State(), bsDown);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(button.State(), bsUp);
    EXPECT_FALSE(button.Dragging());
    // The release at x 40 was outside, so the press ends without a click.
    EXPECT_EQ(clicks, 0);

    // A disabled button does not react.
    button.SetEnabled(false);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.State(), bsUp);
    EXPECT_FALSE(button.Dragging());
}

TEST_F(SpeedButtonGroups, ADoubleClickCountsOnlyWhileDown) {
    int doubles = 0;
    m_first.OnDblClick = [&](TObject*) { ++doubles; };
    // Sends the double-click message alone, without the press and release that come before it in
    // real use, and then a release to end whatever it began.
    auto doubleClick = [this] {
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&m_first, &event);
        QTest::mouseRelease(&m_first, Qt::LeftButton, {}, QPoint(5, 5));
    };
    doubleClick();
    EXPECT_EQ(doubles, 0);
    // Makes the button down for certain, however the first double click left it.
    m_first.SetDown(true);
    doubleClick();
    EXPECT_EQ(doubles, 1);
}

// A width that is a whole multiple of the height gives the number of images, and more than four
// are taken as one wide image: 64x16 is 4, 80x16 would be 5 and becomes 1. For other sizes the
// number stays as it was, as with 50x16, 16x32 and the empty bitmap.
TEST(SpeedButton, AGlyphBitmapSaysHowManyImagesItHolds) {
    struct Case {
        int width;
        int height;
        int expected;
    } cases[] = {{64, 16, 4}, {80, 16, 1}, {50, 16, 3}, {16, 16, 1},
                 {48, 16, 3}, {32, 16, 2}, {0, 0, 3},   {16, 32, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TqvSpeedButton button(nullptr);
        // Starting from 3 makes "left as it was" differ from a fall back to 1.
        button.SetNumGlyphs(3);
        button.SetGlyph(TBitmap(c.width, c.height));
        EXPECT_EQ(button.NumGlyphs(), c.expected);
    }
    TqvSpeedButton button(nullptr);
    // Numbers outside 1 to 4 are moved to the nearer end.
    for (auto [set, expected] : {std::pair{7, 4}, {0, 1}, {-3, 1}, {2, 2}}) {
        button.SetNumGlyphs(set);
        EXPECT_EQ(button.NumGlyphs(), expected) << set;
    }
    // Margins below -1 are ignored, not limited, so the order of the pairs matters: -2 leaves the
    // initial -1, and -7 leaves the 6 set just before it.
    for (auto [set, expected] : {std::pair{-2, -1}, {0, 0}, {-1, -1}, {6, 6}, {-7, 6}}) {
        button.SetMargin(set);
        EXPECT_EQ(button.Margin(), expected) << set;
    }
}

// The cases need no widget, as the calculation takes sizes and returns places. Across the layout's
// direction glyph and text are centred separately, with half pixels rounded up: a glyph of 16 in a
// height of 30 starts at (30 - 16 + 1) div 2 = 7, a text of 13 at 9.
TEST(ButtonLayout, GlyphAndCaptionShareTheSpace) {
    struct Case {
        const char* name;
        TRect client;
        // Added to both results at the end. In the pressed case the face starts at 2, centring
        // adds 1 and the offset 1 more, so the glyph is at 4.
        TPoint offset;
        TSize glyph;
        TSize text;
        TButtonLayout layout;
        // The distance from the side the glyph is on. At -1 the whole group is centred: 16 + 4 +
        // 40 = 60 in a width of 100 leaves 20 on the left. For a glyph on the right, a margin of 5
        // gives 100 - 5 - 16 = 79.
        int margin;
        // At -1 with a margin given, the text is centred in what the glyph leaves: 80 - 2 - 16 =
        // 62, (62 - 13) div 2 = 24, so the text starts at 2 + 16 + 24 = 42. With both at -1 the
        // free space is split in three: (80 - 16 - 13) div 3 = 17. Without a glyph or without a
        // text, no spacing is used.
        int spacing;
        TPoint glyphPos;
        // An empty text still gets a place, right behind the glyph: 3 + 16 = 19, with no size.
        TRect textBounds;
    } cases[] = {
        {"glyph alone centred",
         Rect(0, 0, 22, 22),
         {},
         {16, 16},
         {},
         blGlyphLeft,
         -1,
         4,
         {3, 3},
         Bounds(19, 11, 0, 0)},
        {"group centred",
         Rect(0, 0, 100, 30),
         {},
         {16, 16},
         {40, 13},
         blGlyphLeft,
         -1,
         4,
         {20, 7},
         Bounds(40, 9, 40, 13)},
        {"mirrored from the right",
         Rect(0, 0, 100, 30),
         {},
         {16, 16},
         {40, 13},
         blGlyphRight,
         5,
         4,
         {79, 7},
         Bounds(35, 9, 40, 13)},
        {"text centred after the glyph",
         Rect(0, 0, 60, 80),
         {},
         {16, 16},
         {40, 13},
         blGlyphTop,
         2,
         -1,
         {22, 2},
         Bounds(10, 42, 40, 13)},
        {"thirds",
         Rect(0, 0, 60, 80),
         {},
         {16, 16},
         {40, 13},
         blGlyphBottom,
         -1,
         -1,
         {22, 47},
         Bounds(10, 17, 40, 13)},
        {"caption alone, no spacing",
         Rect(0, 0, 100, 30),
         {},
         {0, 0},
         {40, 13},
         blGlyphLeft,
         3,
         4,
         {3, 15},
         Bounds(3, 9, 40, 13)},
        {"inside a face, pressed",
         Rect(2, 2, 20, 20),
         {1, 1},
         {16, 16},
         {},
         blGlyphLeft,
         -1,
         4,
         {4, 4},
         Bounds(20, 12, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TButtonLayoutResult r =
            CalcButtonLayout(c.client, c.offset, c.glyph, c.text, c.layout, c.margin, c.spacing);
        EXPECT_EQ(r.GlyphPos, c.glyphPos);
        EXPECT_EQ(r.TextBounds, c.textBounds);
    }
}

TEST(ButtonGlyphs, EachStateGetsItsImageOnce) {
    // Image 0 red, image 1 (disabled) white and grey on olive.
    TBitmap bitmap = GlyphStrip({clRed, clWhite}, 8);
    // The second image starts at x 8, so this is its own pixel (5, 5), within the white square.
    bitmap.Canvas().SetPixels(8 + 5, 5, clGray);
    TButtonGlyph glyph;
    glyph.SetGlyph(bitmap);
    glyph.SetNumGlyphs(2);
    int up = glyph.CreateButtonGlyph(bsUp);
    // Asking again returns the stored index and draws nothing new.
    EXPECT_EQ(glyph.CreateButtonGlyph(bsUp), up);
    // With fewer than three images the down state is the up image.
    EXPECT_EQ(glyph.CreateButtonGlyph(bsDown), up);
    // The request for the down state was answered with the up image, and nothing was stored under
    // the down state itself.
    EXPECT_EQ(glyph.ImageIndex(bsDown), -1);
    int exclusive = glyph.CreateButtonGlyph(bsExclusive);
    int disabled = glyph.CreateButtonGlyph(bsDisabled);
    // The exclusive state takes a slot of its own although its pixels are the same as the up
    // image's, as checked below.
    EXPECT_NE(exclusive, up);
    EXPECT_NE(disabled, up);

    // There is a list only once an image has been created, so this must come after the calls
    // above.
    const TGlyphList& list = *glyph.GlyphList();
    EXPECT_EQ(list.Width(), 8);
    EXPECT_EQ(list.Height(), 8);
    EXPECT_EQ(list.Image(up).pixel(4, 4), kRed | 0xFF000000u);
    EXPECT_EQ(qAlpha(list.Image(up).pixel(0, 0)), 0);
    EXPECT_EQ(list.Image(exclusive).pixel(4, 4), list.Image(up).pixel(4, 4));
    // Its own disabled image: white stays the highlight, grey the shadow, olive turned into
    // the button face and masked as the top-left pixel's colour.
    QImage own = list.Image(disabled);
    EXPECT_EQ(own.pixel(4, 4), Rgb(clBtnHighlight) | 0xFF000000u);
    EXPECT_EQ(own.pixel(5, 5), Rgb(clBtnShadow) | 0xFF000000u);
    EXPECT_EQ(qAlpha(own.pixel(0, 7)), 0);
}

TEST(ButtonGlyphs, ASingleImageIsEmbossedWhenDisabledAndGreyWhenInactive) {
    TBitmap bitmap = GlyphStrip({clRed}, 6);
    // A white and a face-coloured pixel beside the red square; each is treated differently from
    // the red in the two looks made below.
    bitmap.Canvas().SetPixels(1, 4, clWhite);
    bitmap.Canvas().SetPixels(4, 1, clBtnFace);
    TButtonGlyph glyph;
    glyph.SetGlyph(bitmap);
    // The comma operator creates the up image first. Before that the glyph has no list, and the
    // dereference would be of a null pointer.
    const TGlyphList& list = *(glyph.CreateButtonGlyph(bsUp), glyph.GlyphList());

    QImage embossed = list.Image(glyph.CreateButtonGlyph(bsDisabled));
    // The red square (2..3) in the shadow colour, its copy one pixel down-right in the
    // highlight; white and the olive count as no ink.
    EXPECT_EQ(embossed.pixel(2, 2), Rgb(clBtnShadow) | 0xFF000000u);
    EXPECT_EQ(embossed.pixel(3, 3), Rgb(clBtnShadow) | 0xFF000000u);
    // This highlight is the copy of the ink at (3, 3). Where shadow and highlight overlap the
    // shadow wins, as (3, 3) itself shows.
    EXPECT_EQ(embossed.pixel(4, 4), Rgb(clBtnHighlight) | 0xFF000000u);
    EXPECT_EQ(embossed.pixel(4, 2), Rgb(clBtnHighlight) | 0xFF000000u);
    EXPECT_EQ(qAlpha(embossed.pixel(1, 4)), 0);
    EXPECT_EQ(qAlpha(embossed.pixel(0, 0)), 0);

    QImage grey = list.Image(glyph.CreateButtonGlyph(bsInactive));
    EXPECT_EQ(grey.pixel(2, 2), kRedAsGrey | 0xFF000000u);
    // White vanishes from the embossed image but stays visible in the grey one.
    EXPECT_EQ(grey.pixel(1, 4), qRgb(255, 255, 255));
    // The button face and the olive are masked.
    EXPECT_EQ(qAlpha(grey.pixel(4, 1)), 0);
    EXPECT_EQ(qAlpha(grey.pixel(0, 0)), 0);
}

TEST(ButtonGlyphs, GlyphsOfOneSizeShareAListThatGoesWithTheLast) {
    auto first = std::make_unique<TButtonGlyph>();
    auto second = std::make_unique<TButtonGlyph>();
    // Another size, so this glyph has to get a list of its own.
    TButtonGlyph other;
    first->SetGlyph(GlyphStrip({clRed}, 16));
    second->SetGlyph(GlyphStrip({clBlue}, 16));
    other.SetGlyph(GlyphStrip({clBlue}, 12));
    EXPECT_EQ(first->GlyphList(), nullptr);
    // The indices 0 and 1 hold only while no other living glyph has images in the list for 16x16,
    // so a glyph kept alive by another test would upset them.
    EXPECT_EQ(first->CreateButtonGlyph(bsUp), 0);
    EXPECT_EQ(second->CreateButtonGlyph(bsUp), 1);
    other.CreateButtonGlyph(bsUp);
    EXPECT_EQ(first->GlyphList(), second->GlyphList());
    EXPECT_NE(first->GlyphList(), other.GlyphList());
    EXPECT_EQ(first->GlyphList()->Used(), 2);

    // A new bitmap gives the images back; a freed slot is taken again first.
    first->SetGlyph(GlyphStrip({clLime}, 16));
    // Setting a bitmap drops the stored indices and the hold on the list at once; the new image is
    // made at the next request.
    EXPECT_EQ(first->GlyphList(), nullptr);
    EXPECT_EQ(first->ImageIndex(bsUp), -1);
    EXPECT_EQ(second->GlyphList()->Used(), 1);
    EXPECT_EQ(first->CreateButtonGlyph(bsUp), 0);
    // Slot 0 was taken again, so the list has not grown to three. Reading the lime image through
    // the second glyph proves that both use one list.
    EXPECT_EQ(second->GlyphList()->Count(), 2);
    EXPECT_EQ(second->GlyphList()->Image(0).pixel(8, 8), Rgb(clLime) | 0xFF000000u);
}

TEST(SpeedButtonPainting, AFlatButtonIsGreyUntilTheMouseIsOverIt) {
    TPanel parent(nullptr);
    TqvSpeedButton button(nullptr);
    button.SetParent(&parent);
    button.SetFlat(true);
    button.SetGlyph(GlyphStrip({clRed}, 16));
    int enters = 0;
    int leaves = 0;
    button.OnMouseEnter = [&](TObject*) { ++enters; };
    button.OnMouseLeave = [&](TObject*) { ++leaves; };

    QImage inactive = Render(button);
    // The glyph of 16 is centred at 3 in the 22 pixel button, which puts (11, 11) well inside the
    // red square.
    EXPECT_EQ(inactive.pixel(11, 11), kRedAsGrey);
    EXPECT_EQ(CountColor(inactive, kRed), 0);
    EXPECT_EQ(inactive.pixel(0, 0), Rgb(clBtnFace));

    SendEnter(button);
    EXPECT_TRUE(button.MouseInControl());
    QImage hovered = Render(button);
    // The square has half the glyph's side: 8 * 8 = 64 pixels, all of them in full colour.
    EXPECT_EQ(CountColor(hovered, kRed), 16 * 16 / 4);
    EXPECT_EQ(CountColor(hovered, kRedAsGrey), 0);
    // A raised frame.
    EXPECT_EQ(hovered.pixel(0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(hovered.pixel(21, 21), Rgb(clBtnShadow));

    SendLeave(button);
    EXPECT_FALSE(button.MouseInControl());
    // Leaving must restore the whole picture, frame included, not just the glyph's colours.
    EXPECT_TRUE(SamePixels(Render(button), inactive));
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);

    // With greying off, the glyph keeps its colour although the mouse is away.
    button.SetGrayedInactive(false);
    EXPECT_EQ(CountColor(Render(button), kRed), 16 * 16 / 4);

    // A disabled flat button neither tracks the mouse nor shows a frame.
    button.SetEnabled(false);
    SendEnter(button);
    EXPECT_FALSE(button.MouseInControl());
    // The count is still the one from the first visit: a disabled button does not call the
    // handler.
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(Render(button).pixel(0, 0), Rgb(clBtnFace));
}

TEST(SpeedButtonPainting, StatesAsDrawn) {
    struct Case {
        const char* name;
        bool flat;
        // Down in a group, without the mouse; pressed is the left button held on it. Both shift
        // the glyph of a raised button by one pixel, from 9 to 10, but a flat one that is down
        // with the mouse away keeps it at 9.
        bool down;
        bool pressed;
        bool enabled;
        // Where the glyph's red square starts, and pixels expected elsewhere.
        QPoint square;
        // The two checkered cases probe neighbouring rows, (4, 4) and (4, 5), since one pixel
        // alone could not tell a pattern from a plain fill.
        QPoint probe;
        QRgb probeColor;
    } cases[] = {
        // A glyph of 8 centred in the face's content: 2 + (18 - 8 + 1) div 2 = 7, and the
        // square 2 pixels into it.
        {"up", false, false, false, true, {9, 9}, {0, 0}, Rgb(cl3DLight)},
        {"pressed", false, false, true, true, {10, 10}, {0, 0}, Rgb(clBtnShadow)},
        {"down in a group: checkered",
         false,
         true,
         false,
         true,
         {10, 10},
         {4, 4},
         qRgb(255, 255, 255)},
        {"down in a group: checkered, other parity",
         false,
         true,
         false,
         true,
         {10, 10},
         {4, 5},
         Rgb(clBtnFace)},
        {"flat, pressed: shifted", true, false, true, true, {10, 10}, {0, 0}, Rgb(clBtnShadow)},
        {"flat, down, away from the mouse: sunken and checkered",
         true,
         true,
         false,
         true,
         {9, 9},
         {2, 2},
         qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanel parent(nullptr);
        TqvSpeedButton button(nullptr);
        button.SetParent(&parent);
        button.SetFlat(c.flat);
        // Otherwise the flat button that the mouse is not over would draw its glyph grey, and no
        // red would be found.
        button.SetGrayedInactive(false);
        // The group must be set before Down, because a button without one refuses to stay down.
        button.SetGroupIndex(c.down ? 1 : 0);
        button.SetDown(c.down);
        button.SetGlyph(GlyphStrip({clRed}, 8));
        if (c.pressed) {
            // The mouse enters first, as it would in real use, so the flat button is hovered when
            // the press comes.
            SendEnter(button);
            QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        }
        QImage image = Render(button);
        EXPECT_EQ(image.pixel(c.square), kRed);
        // Red at the square and none diagonally before it fix the corner exactly; the 16 red
        // pixels then confirm a square of 4 by 4.
        EXPECT_NE(image.pixel(c.square - QPoint(1, 1)), kRed);
        EXPECT_EQ(CountColor(image, kRed), 16);
        EXPECT_EQ(image.pixel(c.probe), c.probeColor);
        if (c.pressed) {
            // Ends the press before the button is destroyed at the end of the case.
            QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
        }
    }
}

TEST(SpeedButtonPainting, CaptionsAndTheDisabledLook) {
    TPanel parent(nullptr);
    TqvSpeedButton button(nullptr);
    button.SetParent(&parent);
    button.SetBounds(0, 0, 120, 30);
    button.SetCaption("Print");
    TFont font = button.Font();
    font.SetColor(clBlack);
    font.SetSize(14);
    button.SetFont(font);
    // The area inside the two pixel frame, so that the frame's own light and dark lines are not
    // counted as text.
    const QRect face(2, 2, 116, 26);
    auto count = [&](const QImage& image, auto test) {
        int n = 0;
        // QRect's bottom() and right() are the last row and column inside, hence the comparison
        // with <=.
        for (int y = face.top(); y <= face.bottom(); ++y) {
            for (int x = face.left(); x <= face.right(); ++x) {
                n += test(image.pixel(x, y)) ? 1 : 0;
            }
        }
        return n;
    };
    // The tests for colours allow some tolerance, since smoothed text has pixels between the text
    // colour and the background.
    auto dark = [](QRgb p) { return qGray(p) < 60; };
    auto white = [](QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; };
    auto grey = [](QRgb p) {
        return std::abs(qRed(p) - 128) < 12 && std::abs(qGreen(p) - 128) < 12 &&
               std::abs(qBlue(p) - 128) < 12;
    };
    QImage enabled = Render(button);
    QRect ink = InkBounds(enabled, Rgb(clBtnFace), face);
    ASSERT_FALSE(ink.isEmpty());
    // The caption alone is centred.
    EXPECT_NEAR(ink.center().x(), 60, 2);
    EXPECT_GT(count(enabled, dark), 20);
    // No white while enabled, so the white found in the disabled picture must come from the
    // disabled look.
    EXPECT_EQ(count(enabled, white), 0);

    button.SetEnabled(false);
    QImage disabled = Render(button);
    EXPECT_EQ(count(disabled, dark), 0);
    EXPECT_GT(count(disabled, grey), 20);
    EXPECT_GT(count(disabled, white), 20);
    // The white copy lies one pixel right and down of the grey one.
    QRect greyInk = InkBounds(disabled, Rgb(clBtnFace), face);
    EXPECT_EQ(greyInk.topLeft(), ink.topLeft());
    // Nothing moves at the top left, where the grey text lies; only the far corner grows by the
    // one pixel of the copy.
    EXPECT_EQ(greyInk.bottomRight(), ink.bottomRight() + QPoint(1, 1));
}

TEST(SpeedButtonPainting, LargeButtonsPaintAlikeWithoutTheOffscreenBitmap) {
    // The same checks must hold for all three widths. 100 and 101 are neighbours, so a limit lying
    // between them would show up as a difference.
    for (int width : {100, 101, 160}) {
        SCOPED_TRACE(width);
        TPanel parent(nullptr);
        TqvSpeedButton button(nullptr);
        button.SetParent(&parent);
        button.SetBounds(0, 0, width, 30);
        button.SetGroupIndex(1);
        button.SetDown(true);
        button.SetGlyph(GlyphStrip({clRed}, 8));
        QImage image = Render(button);
        EXPECT_EQ(CountColor(image, kRed), 16);
        EXPECT_EQ(image.pixel(4, 4), qRgb(255, 255, 255));
        // The last pixel at the lower right is light, as on a sunken frame.
        EXPECT_EQ(image.pixel(width - 1, 29), Rgb(clBtnHighlight));
    }
}

TEST(SpeedButton, TheAcceleratorClicksAnEnabledButton) {
    QWidget window;
    window.resize(200, 100);
    TqvSpeedButton button(nullptr);
    button.SetParent(&window);
    button.SetCaption("&Print");
    int clicks = 0;
    button.OnClick = [&](TObject*) { ++clicks; };
    window.show();
    // Qt matches shortcuts against the active window, so the keys below would do nothing without
    // this and the wait.
    window.activateWindow();
    ASSERT_TRUE(WaitForWindowActive(&window));
    // The key goes to the window and not to the button, which shows that the button needs no focus
    // for its accelerator.
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(true);
    // Without the ampersand the caption has no accelerator, and the old Alt+P must be gone with
    // it. The button is enabled again first, so that being disabled cannot be the reason for the
    // missing click.
    button.SetCaption("Print");
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}
