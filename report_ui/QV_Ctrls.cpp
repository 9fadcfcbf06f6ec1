/*
 * Draws a push button with glyph and caption and turns mouse, accelerator and group events into
 * its state. Setters and mouse handlers change the button's fields and ask for a repaint; Paint
 * picks the state to show, fills the background and hands glyph and caption to TButtonGlyph, which
 * lays them out, builds the image for that state on first need and remembers its slot. Slots live
 * in lists shared by glyphs of equal size, so a glyph gives its slots back before its list can go.
 * The cache, pattern and off-screen bitmap are process-wide and have no locks, so everything here
 * belongs on the GUI thread.
 */
#include "report_ui/QV_Ctrls.h"

#include <QKeySequence>
#include <QShortcut>

#include "platform/gui/Bevels.h"
#include "platform/gui/QtText.h"

namespace {

// One cache for all glyphs: made with the first image built, freed when the last list
// is given back.
std::unique_ptr<TGlyphCache>& GlyphCache() {
    static std::unique_ptr<TGlyphCache> cache;
    return cache;
}

// Drawing resources shared by all speed buttons: made at the first paint, freed with the
// last button.
int g_buttonCount = 0;
std::unique_ptr<TBitmap> g_pattern;
std::unique_ptr<TBitmap> g_offscreen;

constexpr int kOffscreenSize = 100;

QRgb Rgb(TColor color) {
    return ToQColor(color).rgb();
}

// Button face, white where row and column parity agree.
std::unique_ptr<TBitmap> MakeCheckeredPattern() {
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            image.setPixel(x, y, (x % 2) == (y % 2) ? Rgb(clWhite) : Rgb(clBtnFace));
        }
    }
    auto pattern = std::make_unique<TBitmap>();
    pattern->SetImage(image);
    return pattern;
}

// The mask drawn once one pixel down-right in the highlight colour and once in place in
// the shadow colour, on the button face. Every pixel but white and the transparent
// colour counts as ink, as in a monochrome copy on a white background.
QImage Embossed(const QImage& image, QRgb transparent) {
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(Rgb(clBtnFace));
    auto ink = [&](int x, int y) {
        // The alpha byte is forced to opaque because Rgb() yields opaque values; otherwise equal
        // colours could compare as different.
        QRgb pixel = image.pixel(x, y) | 0xFF000000u;
        return pixel != transparent && pixel != Rgb(clWhite);
    };
    // Highlight goes first so that the shadow pass overwrites it where ink overlaps: ink at (3,3)
    // and (4,4) leaves shadow on both and highlight only at (5,5). Ink shifted past the right or
    // bottom edge is dropped.
    for (QRgb color : {Rgb(clBtnHighlight), Rgb(clBtnShadow)}) {
        int shift = color == Rgb(clBtnHighlight) ? 1 : 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (ink(x, y) && x + shift < image.width() && y + shift < image.height()) {
                    result.setPixel(x + shift, y + shift, color);
                }
            }
        }
    }
    return result;
}

// A disabled image of the bitmap's own: white turns into the highlight, grey into the
// shadow, the transparent colour into the button face.
QImage OwnDisabled(QImage image, QRgb transparent) {
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            if (pixel == Rgb(clWhite)) {
                image.setPixel(x, y, Rgb(clBtnHighlight));
            } else if (pixel == Rgb(clGray)) {
                image.setPixel(x, y, Rgb(clBtnShadow));
            } else if (pixel == transparent) {
                image.setPixel(x, y, Rgb(clBtnFace));
            }
        }
    }
    return image;
}

// The grey image of an inactive button: every pixel but the button face becomes grey of
// its luminance; the transparent colour becomes the button face, which is masked.
QImage Greyed(QImage image, QRgb transparent) {
    image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y) | 0xFF000000u;
            if (pixel == transparent) {
                image.setPixel(x, y, Rgb(clBtnFace));
            } else if (pixel != Rgb(clBtnFace)) {
                // The weights add up to 256, so white stays 255 and the result cannot leave 0 to
                // 255; pure red gives 77 * 255 / 256 = 76.
                int grey = (77 * qRed(pixel) + 150 * qGreen(pixel) + 29 * qBlue(pixel)) / 256;
                image.setPixel(x, y, qRgb(grey, grey, grey));
            }
        }
    }
    return image;
}

void DrawCaption(TCanvas& canvas, const std::string& caption, const TRect& bounds,
                 TButtonState state) {
    canvas.Brush().SetStyle(bsClear);
    canvas.SetBkMode(bkTransparent);
    if (state == bsDisabled) {
        TColor color = canvas.Font().Color();
        // The highlight copy lies one pixel down-right and must be drawn before the shadow copy,
        // which covers it. The font colour is put back afterwards because the canvas belongs to
        // the caller.
        canvas.Font().SetColor(clBtnHighlight);
        DrawPrefixText(canvas, bounds.Left + 1, bounds.Top + 1, caption);
        canvas.Font().SetColor(clBtnShadow);
        DrawPrefixText(canvas, bounds.Left, bounds.Top, caption);
        canvas.Font().SetColor(color);
        return;
    }
    DrawPrefixText(canvas, bounds.Left, bounds.Top, caption);
}

} // namespace

// Takes the lowest free slot and overwrites its image, or appends one. m_taken runs parallel to
// the images of the list, so images must be added through this method only; a direct AddMasked
// would shift the two against each other.
int TGlyphList::AddGlyph(const TBitmap& image, TColor maskColor) {
    for (std::size_t i = 0; i < m_taken.size(); ++i) {
        if (!m_taken[i]) {
            m_taken[i] = true;
            ++m_used;
            ReplaceMasked(static_cast<int>(i), image, maskColor);
            return static_cast<int>(i);
        }
    }
    m_taken.push_back(true);
    ++m_used;
    return AddMasked(image, maskColor);
}

// Only the flag and the count change; the image stays until the slot is reused, so the indexes
// held by other glyphs remain valid. An index out of range or a slot already free is ignored,
// which keeps m_used from being counted down twice.
void TGlyphList::Delete(int index) {
    if (index >= 0 && index < static_cast<int>(m_taken.size()) &&
        m_taken[static_cast<std::size_t>(index)]) {
        m_taken[static_cast<std::size_t>(index)] = false;
        --m_used;
    }
}

TGlyphList* TGlyphCache::GetList(int width, int height) {
    for (const auto& list : m_lists) {
        if (list->Width() == width && list->Height() == height) {
            return list.get();
        }
    }
    m_lists.push_back(std::make_unique<TGlyphList>(width, height));
    return m_lists.back().get();
}

// The caller must drop its pointer afterwards, since the list may be gone. A list with taken slots
// survives, because other glyphs of that size still draw from it.
void TGlyphCache::ReturnList(TGlyphList* list) {
    if (list == nullptr || list->Used() != 0) {
        return;
    }
    std::erase_if(m_lists, [list](const auto& owned) { return owned.get() == list; });
}

TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint offset, TSize glyph, TSize text,
                                     TButtonLayout layout, int margin, int spacing) {
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    TPoint glyphPos;
    TPoint textPos;
    if (horizontal) {
        // The added 1 rounds an odd remainder up: a glyph 15 high in a client height of 22 starts
        // at (22 - 15 + 1) / 2 = 4.
        glyphPos.Y = (client.Height() - glyph.cy + 1) / 2;
        textPos.Y = (client.Height() - text.cy + 1) / 2;
    } else {
        glyphPos.X = (client.Width() - glyph.cx + 1) / 2;
        textPos.X = (client.Width() - text.cx + 1) / 2;
    }
    // With only one of the two present there is nothing to space apart. This has to come before
    // the margin cases, as it also turns a spacing of -1 into 0 and so selects plain centring.
    if (text.cx == 0 || glyph.cx == 0) {
        spacing = 0;
    }
    const int total = horizontal ? client.Width() : client.Height();
    const int glyphSize = horizontal ? glyph.cx : glyph.cy;
    const int textSize = horizontal ? text.cx : text.cy;
    // For a width of 100, glyph 16 and text 30, both at -1 give (100 - 46) / 3 = 18: glyph at 18,
    // text at 52. With spacing 4 the margin is (100 - 50 + 1) / 2 = 25. Content larger than the
    // client makes the margin negative, so the glyph then starts outside.
    if (margin == -1) {
        if (spacing == -1) {
            margin = (total - (glyphSize + textSize)) / 3;
            spacing = margin;
        } else {
            margin = (total - (glyphSize + spacing + textSize) + 1) / 2;
        }
    } else if (spacing == -1) {
        // Half of what is left after glyph and text: width 100, margin 4, glyph 16 and text 30
        // give 25, so the text runs from 45 to 75 within the 20 to 100 left over.
        spacing = (total - (margin + glyphSize) - textSize) / 2;
    }
    int& glyphAt = horizontal ? glyphPos.X : glyphPos.Y;
    int& textAt = horizontal ? textPos.X : textPos.Y;
    if (layout == blGlyphLeft || layout == blGlyphTop) {
        glyphAt = margin;
        textAt = glyphAt + glyphSize + spacing;
    } else {
        // Mirrored, measured from the far edge: width 100, margin 4, spacing 4, glyph 16 and text
        // 30 put the glyph at 80 and the text at 46.
        glyphAt = total - margin - glyphSize;
        textAt = glyphAt - spacing - textSize;
    }
    const int dx = client.Left + offset.X;
    const int dy = client.Top + offset.Y;
    return {{glyphPos.X + dx, glyphPos.Y + dy},
            Bounds(textPos.X + dx, textPos.Y + dy, text.cx, text.cy)};
}

TButtonGlyph::TButtonGlyph() = default;

// Calls Invalidate rather than Changed, so OnChange does not reach an owner that is itself being
// destroyed.
TButtonGlyph::~TButtonGlyph() {
    Invalidate();
}

void TButtonGlyph::Invalidate() {
    // Slots go back first, because ReturnList keeps a list that still has any taken. A glyph
    // holding a list implies that the cache exists, so the cache needs no null test further down.
    for (int& index : m_indexs) {
        if (index != -1 && m_glyphList != nullptr) {
            m_glyphList->Delete(index);
        }
        index = -1;
    }
    if (m_glyphList == nullptr) {
        return;
    }
    std::unique_ptr<TGlyphCache>& cache = GlyphCache();
    cache->ReturnList(m_glyphList);
    m_glyphList = nullptr;
    if (cache->Empty()) {
        cache.reset();
    }
}

void TButtonGlyph::Changed() {
    // Old images must be dropped before the listener runs, or a repaint started by it could still
    // find the old indexes.
    Invalidate();
    if (OnChange) {
        OnChange();
    }
}

void TButtonGlyph::SetGlyph(const TBitmap& glyph) {
    m_original.Assign(glyph);
    Changed();
}

void TButtonGlyph::SetNumGlyphs(TNumGlyphs numGlyphs) {
    // No image at all would leave nothing to divide the bitmap by.
    numGlyphs = std::clamp(numGlyphs, 1, 4);
    if (numGlyphs != m_numGlyphs) {
        m_numGlyphs = numGlyphs;
        Changed();
    }
}

int TButtonGlyph::CreateButtonGlyph(TButtonState state) {
    // Mapped before the index lookup, so that down and up share one slot and the entry for bsDown
    // stays -1.
    if (state == bsDown && m_numGlyphs < 3) {
        state = bsUp;
    }
    int& index = m_indexs[state];
    if (index != -1) {
        return index;
    }
    // Integer division drops surplus columns: a bitmap 50 wide with 3 images gives 16 each and
    // leaves 2 unused.
    const int width = m_original.Width() / m_numGlyphs;
    const int height = m_original.Height();
    if (width <= 0 || height <= 0) {
        return -1;
    }
    if (m_glyphList == nullptr) {
        std::unique_ptr<TGlyphCache>& cache = GlyphCache();
        if (!cache) {
            cache = std::make_unique<TGlyphCache>();
        }
        // The list fits later states too, since image size changes only through setters that call
        // Invalidate. A slot is taken right below, so each glyph that holds a list has a slot in
        // it; that is what stops ReturnList from freeing a list still in use elsewhere.
        m_glyphList = cache->GetList(width, height);
    }
    const QRgb transparent = Rgb(m_transparentColor);
    // A state without an image of its own falls back to the up image. With 2 images of width 16,
    // bsDisabled copies from x = 16, while bsExclusive, value 3, copies from x = 0.
    int source = state != bsInactive && static_cast<int>(state) < m_numGlyphs ? state : 0;
    QImage image = m_original.Image().copy(source * width, 0, width, height);
    TColor mask = m_transparentColor;
    // With several images the second one is the disabled picture and only needs recolouring; a
    // single image is embossed from the up picture. Both helpers already replace the transparent
    // colour, so it no longer serves as the mask.
    if (state == bsDisabled) {
        image = m_numGlyphs > 1 ? OwnDisabled(image, transparent) : Embossed(image, transparent);
        mask = clDefault;
    } else if (state == bsInactive) {
        image = Greyed(image, transparent);
        mask = clBtnFace;
    }
    TBitmap bitmap;
    bitmap.SetImage(image);
    index = m_glyphList->AddGlyph(bitmap, mask);
    return index;
}

TRect TButtonGlyph::Draw(TCanvas& canvas, const TRect& client, TPoint offset,
                         const std::string& caption, TButtonLayout layout, int margin, int spacing,
                         TButtonState state, bool transparent) {
    // m_numGlyphs is kept at 1 or more by SetNumGlyphs, so the division holds. The caption is
    // measured with the canvas font, which the caller must set beforehand.
    TSize glyphSize{m_original.Width() / m_numGlyphs, m_original.Height()};
    TSize textSize = caption.empty() ? TSize{} : PrefixTextExtent(canvas, caption);
    TButtonLayoutResult placed =
        CalcButtonLayout(client, offset, glyphSize, textSize, layout, margin, spacing);
    int index = CreateButtonGlyph(state);
    if (index != -1) {
        m_glyphList->Draw(canvas, placed.GlyphPos.X, placed.GlyphPos.Y, index,
                          transparent ? clNone : clBtnFace);
    }
    if (!caption.empty()) {
        DrawCaption(canvas, caption, placed.TextBounds, state);
    }
    return placed.TextBounds;
}

TqvSpeedButton::TqvSpeedButton(TComponent* owner)
    : TGraphicControl(owner), m_glyph(std::make_unique<TButtonGlyph>()) {
    SetBounds(0, 0, 22, 22);
    SetControlStyle(csDoubleClicks | csOpaque);
    // The glyph is owned by this button and goes with it, so the captured pointer does not outlive
    // its target.
    m_glyph->OnChange = [this] { Invalidate(); };
    ++g_buttonCount;
}

TqvSpeedButton::~TqvSpeedButton() {
    // The last button frees both bitmaps; Paint makes them again if a button is created later.
    if (--g_buttonCount == 0) {
        g_pattern.reset();
        g_offscreen.reset();
    }
}

void TqvSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    // Builds the likely first image ahead of the first paint; Paint then finds the index already
    // stored.
    m_glyph->CreateButtonGlyph(Enabled() ? bsUp : bsDisabled);
}

void TqvSpeedButton::SetAllowAllUp(bool allowAllUp) {
    if (allowAllUp != m_allowAllUp) {
        m_allowAllUp = allowAllUp;
        UpdateExclusive();
    }
}

void TqvSpeedButton::SetGroupIndex(int groupIndex) {
    if (groupIndex != m_groupIndex) {
        m_groupIndex = groupIndex;
        UpdateExclusive();
    }
}

void TqvSpeedButton::SetDown(bool down) {
    if (m_groupIndex == 0) {
        down = false;
    }
    // A down button in a group without AllowAllUp ignores SetDown(false). It comes up only when
    // another button goes down, through ButtonPressed, which writes m_down directly and so
    // bypasses this test.
    if (down == m_down || (m_down && !m_allowAllUp)) {
        return;
    }
    // Set before the broadcast below, because the receivers read m_down of the sender to decide
    // whether to come up.
    m_down = down;
    m_state = down ? bsExclusive : bsUp;
    Invalidate();
    if (down) {
        UpdateExclusive();
    }
}

void TqvSpeedButton::UpdateExclusive() {
    if (m_groupIndex != 0) {
        // Also sent when AllowAllUp or the group changes, so that the group takes over the
        // sender's AllowAllUp and a down button joining a group releases the one already down.
        BroadcastButtonPressed(m_groupIndex);
    }
}

void TqvSpeedButton::ButtonPressed(int groupIndex, TControl* sender) {
    auto* other = dynamic_cast<TqvSpeedButton*>(sender);
    if (groupIndex != m_groupIndex || other == nullptr || other == this) {
        return;
    }
    if (other->m_down && m_down) {
        m_down = false;
        m_state = bsUp;
        Invalidate();
    }
    // Written to the field, not through SetAllowAllUp, which would broadcast again from each
    // receiver.
    m_allowAllUp = other->m_allowAllUp;
}

void TqvSpeedButton::SetFlat(bool flat) {
    if (flat != m_flat) {
        m_flat = flat;
        Invalidate();
    }
}

void TqvSpeedButton::SetGlyph(const TBitmap& glyph) {
    m_glyph->SetGlyph(glyph);
    const int width = glyph.Width();
    const int height = glyph.Height();
    // A 64 x 16 bitmap gives 4 images and 80 x 16 falls back to 1. When the width is no multiple
    // of the height, as with 40 x 16, the count stays as it was.
    if (width > 0 && height > 0 && width % height == 0) {
        int count = width / height;
        SetNumGlyphs(count < 5 ? count : 1);
    }
}

void TqvSpeedButton::SetGrayedInactive(bool grayedInactive) {
    if (grayedInactive != m_grayedInactive) {
        m_grayedInactive = grayedInactive;
        Invalidate();
    }
}

void TqvSpeedButton::SetLayout(TButtonLayout layout) {
    if (layout != m_layout) {
        m_layout = layout;
        Invalidate();
    }
}

void TqvSpeedButton::SetMargin(int margin) {
    if (margin != m_margin && margin >= -1) {
        m_margin = margin;
        Invalidate();
    }
}

void TqvSpeedButton::SetNumGlyphs(TNumGlyphs numGlyphs) {
    m_glyph->SetNumGlyphs(numGlyphs);
}

void TqvSpeedButton::SetSpacing(int spacing) {
    if (spacing != m_spacing) {
        m_spacing = spacing;
        Invalidate();
    }
}

bool TqvSpeedButton::Inside(int x, int y) const {
    // The bottom row counts one past the last, as the pointer test has it.
    return x >= 0 && x < Width() && y >= 0 && y <= Height();
}

void TqvSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && Enabled()) {
        if (!m_down) {
            m_state = bsDown;
            Repaint();
        }
        // Set for a button that is already down as well; MouseUp ignores a release without it, so
        // the button could not be toggled up.
        m_dragging = true;
    }
}

void TqvSpeedButton::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (!m_dragging) {
        return;
    }
    // Dragging off the button lets it rise and dragging back presses it again; a button that is
    // down keeps its look throughout.
    TButtonState state = m_down ? bsExclusive : (Inside(x, y) ? bsDown : bsUp);
    if (state != m_state) {
        m_state = state;
        Invalidate();
    }
}

void TqvSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    const bool inside = Inside(x, y);
    if (m_groupIndex == 0) {
        m_state = bsUp;
        m_mouseInControl = false;
    } else if (inside) {
        SetDown(!m_down);
    }
    // A release away from the button leaves it as it was before the press.
    if (!inside) {
        m_state = m_down ? bsExclusive : bsUp;
    }
    if (m_flat) {
        // Hover is worked out anew from the release point, since the pointer may have left during
        // the drag.
        m_mouseInControl = Enabled() && rect().contains(x, y);
    }
    Invalidate();
    // Click comes last, so a handler sees the settled state and this method touches no member
    // after it.
    if (inside) {
        Click();
    }
}

void TqvSpeedButton::MouseDoubleClick(TShiftState shift, int x, int y) {
    TGraphicControl::MouseDoubleClick(shift, x, y);
    // The first click of the pair has already toggled m_down: double-clicking a raised group
    // button finds it down, whereas one raised by that first click does not fire DblClick here.
    if (m_down) {
        DblClick();
    }
}

void TqvSpeedButton::MouseEnter() {
    if (m_flat && !m_mouseInControl && Enabled()) {
        if (OnMouseEnter) {
            OnMouseEnter(this);
        }
        // Set after the handler, which therefore still sees MouseInControl() as false. The flag
        // also limits the event to one per entry.
        m_mouseInControl = true;
        Repaint();
    }
}

void TqvSpeedButton::MouseLeave() {
    if (m_flat && m_mouseInControl) {
        if (OnMouseLeave) {
            OnMouseLeave(this);
        }
        m_mouseInControl = false;
        Repaint();
    }
}

void TqvSpeedButton::EnabledChanged() {
    m_glyph->CreateButtonGlyph(Enabled() ? bsUp : bsDisabled);
    if (m_flat) {
        // A button enabled under a resting pointer may get no enter event, so hover is read from
        // the widget; OnMouseEnter and OnMouseLeave are not fired for this.
        m_mouseInControl = Enabled() && underMouse();
    }
    TGraphicControl::EnabledChanged();
}

void TqvSpeedButton::TextChanged() {
    UpdateAccelerator();
    TGraphicControl::TextChanged();
}

void TqvSpeedButton::UpdateAccelerator() {
    QKeySequence key = QKeySequence::mnemonic(ToQString(Caption()));
    if (key.isEmpty()) {
        delete m_accelerator;
        m_accelerator = nullptr;
        return;
    }
    if (m_accelerator == nullptr) {
        // Created and connected once; later captions only change the key, so one keystroke does
        // not run several connections. A caption of "E&xit" gives Alt+X, and one without a
        // mnemonic removes the shortcut.
        m_accelerator = new QShortcut(this);
        QObject::connect(m_accelerator, &QShortcut::activated, this, [this] { DialogChar(); });
    }
    m_accelerator->setKey(key);
}

void TqvSpeedButton::DialogChar() {
    if (Enabled() && isVisible()) {
        // Goes straight to Click without passing through MouseUp, so the accelerator does not
        // itself toggle Down.
        Click();
    }
}

void TqvSpeedButton::Paint() {
    // bsInactive and bsDisabled are put into m_state for this paint only. The saved value is
    // restored at the end and also tells the frame and pattern tests whether a greyed button is
    // really down.
    const TButtonState saved = m_state;
    if (Enabled() && m_flat && m_grayedInactive && !m_mouseInControl) {
        m_state = bsInactive;
    }
    if (!Enabled()) {
        m_state = bsDisabled;
        // Ends a press on a button disabled in the meantime, so that the later release does not
        // click.
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = m_down && m_groupIndex != 0 ? bsExclusive : bsUp;
    }
    const bool buffered = Width() <= kOffscreenSize && Height() <= kOffscreenSize;
    // Both bitmaps are made and freed together, so testing one is enough.
    if (!g_pattern) {
        g_pattern = MakeCheckeredPattern();
        g_offscreen = std::make_unique<TBitmap>(kOffscreenSize, kOffscreenSize);
    }
    TCanvas& canvas = buffered ? g_offscreen->Canvas() : Canvas();
    // The off-screen canvas is shared, so font, clip and brush may still be those of the button
    // painted before and are set afresh.
    canvas.Font().Assign(Font());
    canvas.SetClipRegion(std::nullopt);
    canvas.Brush().SetBitmap(nullptr);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clBtnFace);

    const TRect client = ClientRect();
    TRect content = client;
    TPoint offset;
    if (m_flat) {
        canvas.FillRect(client);
        if (m_state == bsDown) {
            offset = {1, 1};
        }
    } else {
        content = DrawButtonFace(canvas, client, m_state == bsDown || m_state == bsExclusive);
    }
    // A flat down button shows the pattern only while the pointer is away. If it is also greyed,
    // m_state has become bsInactive, which is why the second case looks at the saved state.
    const bool checkered = m_flat ? (Enabled() && !m_mouseInControl && m_state == bsExclusive) ||
                                        (saved == bsExclusive && m_state == bsInactive)
                                  : m_state == bsExclusive;
    if (checkered) {
        canvas.Brush().SetBitmap(g_pattern.get());
        canvas.FillRect(content);
        canvas.Brush().SetBitmap(nullptr);
    }
    // Over the pattern the glyph is drawn transparent; filling its masked pixels with the button
    // face would cut a plain square out of the pattern.
    m_glyph->Draw(canvas, content, offset, Caption(), m_layout, m_margin, m_spacing, m_state,
                  checkered);
    if (m_flat && Enabled() && (m_mouseInControl || saved == bsExclusive)) {
        TRect frame = client;
        if (saved == bsDown || saved == bsExclusive) {
            Frame3D(canvas, frame, clBtnShadow, clBtnHighlight, 1);
        } else {
            Frame3D(canvas, frame, clBtnHighlight, clBtnShadow, 1);
        }
    }
    // The finished picture is copied in one step to avoid flicker. A button larger than the buffer
    // in either direction has been drawn directly.
    if (buffered) {
        Canvas().CopyRect(client, canvas, client);
    }
    m_state = saved;
}
