// The report engine's flat combo boxes: a thin frame that lights up under the mouse or
// with the focus and a button of their own; the plain combo with a read-only option; and
// the font list with its TrueType mark, a sample window beside the open list and the
// five fonts chosen last at the top, remembered in the current user's registry.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"

// The frame and button are flat until the mouse is over the combo, its edit has the focus
// or its list is open. The list opens as wide as the combo less one pixel, with a raised
// edge, DropDownCount items high; above the combo, two pixels higher, when it would pass
// the screen's bottom. Items are ItemHeight high: the height of the font's text. EditOffset
// pixels left of the edit are an image area drawn by DrawImage.
class TqvCustomComboBox : public TCustomComboBox {
public:
    explicit TqvCustomComboBox(TComponent* owner);

    int ButtonWidth() const { return m_buttonWidth; }
    int EditOffset() const { return m_editOffset; }
    bool ReadOnly() const { return m_readOnly; }
    bool MouseInControl() const { return m_mouseInControl; }
    // Whether the list last opened above the combo.
    bool ListUpwards() const { return m_listUpwards; }

protected:
    // Paints the image area left of the edit; the default fills it with the window colour
    // when there is one.
    virtual void DrawImage(TCanvas& canvas, int index, const TRect& rect);
    // Sets the edit's read-only state.
    void SetReadOnly(bool readOnly);
    void SetEditOffset(int offset);

    void Paint() override;
    TRect EditRect() const override;
    TRect ButtonRect() const override;
    void PositionList(TRect& bounds) override;
    int ListFrameWidth() const override { return 2; }
    void PaintListFrame(TCanvas& canvas, const TRect& rect) override;
    void SetListTopIndex(int index) override;
    void EditFocusChanged() override;
    void MouseEnter() override;
    void MouseLeave() override;
    // The item height (and the combo's height with it) follows the font.
    void FontChanged() override;
    // The height of the items for the font.
    virtual int FontItemHeight();

private:
    void DrawArrow(TCanvas& canvas, int offset);

    int m_buttonWidth = 11;
    int m_editOffset = 0;
    bool m_mouseInControl = false;
    bool m_listUpwards = false;
    bool m_readOnly = false;
};

class TqvComboBox : public TqvCustomComboBox {
public:
    using TqvCustomComboBox::SetReadOnly;
    using TqvCustomComboBox::TqvCustomComboBox;
};

// The sample window of the font list: a 200 x 50 pop-up without caption or frame holding
// a panel with a single-line border that writes the font's name in 18 points.
class TqvFontPreview : public TWinControl {
public:
    TqvFontPreview(TComponent* owner, QWidget* combo);

    TPanel& Panel() { return *m_panel; }
    // Writes the name in that font.
    void ShowFont(const std::string& name);

private:
    TPanel* m_panel;
};

// The installed fonts in alphabetical order, each TrueType one with a mark; with ShowMRU
// the fonts chosen last (up to five, the latest first) stand also at the top of the list,
// kept under MRURegKey as "Font0".."Font4" and "FontType0".."FontType4". The list is filled
// when the combo has been loaded and again when the system's fonts change.
class TqvFontComboBox : public TqvCustomComboBox {
public:
    static constexpr char kDefaultMRURegKey[] = "\\Software\\Quorvel\\MRUFont";
    static constexpr int kMaxMRU = 5;

    explicit TqvFontComboBox(TComponent* owner);

    const std::string& MRURegKey() const { return m_mruRegKey; }
    // An empty key restores the default.
    void SetMRURegKey(const std::string& key);
    bool ShowMRU() const { return m_showMRU; }
    void SetShowMRU(bool showMRU) { m_showMRU = showMRU; }
    // The index of the last recently used entry at the top, -1 when there is none.
    int Numused() const { return m_numused; }
    TqvFontPreview& Preview() { return *m_preview; }

    // Fills the list (see the class comment).
    virtual void Populate();

    // Called when a font was chosen, except while the combo is loaded or filled.
    TNotifyEvent OnClick;

protected:
    void Loaded() override;
    void Click() override;
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) override;
    void DrawImage(TCanvas& canvas, int index, const TRect& rect) override;
    void ListShown() override;
    void CloseUp(bool selected) override;
    int FontItemHeight() override;

private:
    void Refill();
    void ChooseRecent();
    bool IsTrueType(int index) const;
    void DrawMark(TCanvas& canvas, int x, const TRect& rect);

    TqvFontPreview* m_preview;
    TImageList m_mark;
    std::string m_mruRegKey = kDefaultMRURegKey;
    bool m_showMRU = true;
    bool m_updating = false;
    int m_numused = -1;
};
