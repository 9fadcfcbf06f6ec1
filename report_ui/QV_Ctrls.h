// The report engine's speed button: a graphic button whose glyph images are built once
// per drawing state and shared in image lists, flat with hot-tracking if wanted, grey
// while a flat button is inactive, and grouped so that one button of a group is down.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImgList.h"

class QShortcut;

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// The drawing states, in the order of the images of a glyph bitmap (up, disabled, down,
// exclusive), and the grey image of an inactive flat button.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive, bsInactive };
// How many images a glyph bitmap holds side by side: 1 to 4.
using TNumGlyphs = int;

// An image list of one glyph size whose slots are taken and given back one by one; a
// slot given back is used again before the list grows.
class TGlyphList : public TImageList {
public:
    TGlyphList(int width, int height) : TImageList(width, height) {}

    // Stores the image, masked as AddMasked does, in a free slot; answers the slot.
    int AddGlyph(const TBitmap& image, TColor maskColor);
    // Gives the slot back.
    void Delete(int index);
    // How many slots are taken.
    int Used() const { return m_used; }

private:
    std::vector<bool> m_taken;
    int m_used = 0;
};

// The glyph lists of all buttons of the process, one per glyph size.
class TGlyphCache {
public:
    // The list of that size, made when there is none.
    TGlyphList* GetList(int width, int height);
    // Frees the list once none of its slots is taken.
    void ReturnList(TGlyphList* list);
    bool Empty() const { return m_lists.empty(); }

private:
    std::vector<std::unique_ptr<TGlyphList>> m_lists;
};

// Where a button's glyph and caption go: the glyph's top-left corner and the caption's
// bounds, for glyph and text of the given sizes inside `client`, shifted by `offset`.
// Margin -1 and Spacing -1 share out the space as described at TqvSpeedButton.
struct TButtonLayoutResult {
    TPoint GlyphPos;
    TRect TextBounds;
};
TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint offset, TSize glyph, TSize text,
                                     TButtonLayout layout, int margin, int spacing);

// A button's glyph: the source bitmap with NumGlyphs images side by side (up, disabled,
// down, exclusive) and the images built from it per drawing state, kept in the shared
// glyph list of its size until the bitmap or NumGlyphs changes. Pixels of the
// transparent colour (olive, $008080) are left out when drawing.
class TButtonGlyph : public TObject {
public:
    TButtonGlyph();
    ~TButtonGlyph() override;
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    const TBitmap& Glyph() const { return m_original; }
    void SetGlyph(const TBitmap& glyph);
    TNumGlyphs NumGlyphs() const { return m_numGlyphs; }
    // 1 to 4; values beyond are taken as the nearest.
    void SetNumGlyphs(TNumGlyphs numGlyphs);
    TColor TransparentColor() const { return m_transparentColor; }

    // The list holding the built images (null while none is built) and a state's
    // index in it (-1 while not built).
    const TGlyphList* GlyphList() const { return m_glyphList; }
    int ImageIndex(TButtonState state) const { return m_indexs[state]; }
    // Builds the state's image unless built; answers its index (-1 without a glyph).
    // The down state of a bitmap with fewer than three images is the up image.
    int CreateButtonGlyph(TButtonState state);

    // Lays out and draws glyph and caption inside `client`; the glyph over what is
    // there (`transparent`) or over the button face. Answers the caption's bounds.
    TRect Draw(TCanvas& canvas, const TRect& client, TPoint offset, const std::string& caption,
               TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent);

    // Called after the bitmap or NumGlyphs changed.
    std::function<void()> OnChange;

private:
    void Invalidate();
    void Changed();

    TBitmap m_original;
    TColor m_transparentColor = clOlive;
    TNumGlyphs m_numGlyphs = 1;
    std::array<int, 5> m_indexs{-1, -1, -1, -1, -1};
    TGlyphList* m_glyphList = nullptr;
};

// A speed button, 22 x 22 at first. The glyph and caption are laid out by Layout:
// perpendicular to it both are centred; along it the glyph sits Margin pixels from the
// edge and the caption Spacing pixels after it. Margin -1 centres glyph, spacing and
// caption together; Spacing -1 centres the caption in what follows the glyph; both -1
// make margin and spacing each a third of the free space.
//
// Down stays set only with a GroupIndex other than 0; a button going down releases the
// down button of its group among the controls of its parent; with AllowAllUp off the
// down button of a group cannot go up by itself. A flat button shows no frame until the
// mouse is over it (OnMouseEnter and OnMouseLeave are fired then), and with
// GrayedInactive its glyph is grey until then.
class TqvSpeedButton : public TGraphicControl {
public:
    explicit TqvSpeedButton(TComponent* owner);
    ~TqvSpeedButton() override;

    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool allowAllUp);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int groupIndex);
    bool Down() const { return m_down; }
    void SetDown(bool down);
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    const TBitmap& Glyph() const { return m_glyph->Glyph(); }
    // A bitmap whose width is 1 to 4 times its height holds that many images.
    void SetGlyph(const TBitmap& glyph);
    bool GrayedInactive() const { return m_grayedInactive; }
    void SetGrayedInactive(bool grayedInactive);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout layout);
    // -1 or more; smaller values are ignored.
    int Margin() const { return m_margin; }
    void SetMargin(int margin);
    TNumGlyphs NumGlyphs() const { return m_glyph->NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs numGlyphs);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);

    bool MouseInControl() const { return m_mouseInControl; }
    bool Dragging() const { return m_dragging; }
    TButtonState State() const { return m_state; }
    const TButtonGlyph& ButtonGlyph() const { return *m_glyph; }

    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;

protected:
    void Loaded() override;
    void Paint() override;

    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseDoubleClick(TShiftState shift, int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void ButtonPressed(int groupIndex, TControl* sender) override;

private:
    void UpdateExclusive();
    void UpdateAccelerator();
    void DialogChar();
    bool Inside(int x, int y) const;

    std::unique_ptr<TButtonGlyph> m_glyph;
    bool m_down = false;
    bool m_dragging = false;
    bool m_flat = false;
    bool m_allowAllUp = false;
    int m_groupIndex = 0;
    TButtonLayout m_layout = blGlyphLeft;
    int m_spacing = 4;
    int m_margin = -1;
    bool m_grayedInactive = true;
    bool m_mouseInControl = false;
    TButtonState m_state = bsUp;
    QShortcut* m_accelerator = nullptr;
};
