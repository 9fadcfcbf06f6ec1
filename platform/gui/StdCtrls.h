// The drop-down combo box with an edit: its items, the edit, and the drop-down list
// window whose items the combo draws itself.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Controls.h"

class QLineEdit;
class TCanvas;
class TCustomComboBox;
class TComboListWindow;

// States of an item drawn by its owner.
enum TOwnerDrawStateFlag : unsigned {
    odSelected = 1u << 0,
};
using TOwnerDrawState = unsigned;

// The lines of a combo box, each with an integer its owner keeps with it (0 unless
// given); moving, exchanging and replacing a line keep its integer.
class TComboBoxStrings : public TStrings {
public:
    explicit TComboBoxStrings(TCustomComboBox& combo) : m_combo(combo) {}

    int Count() const override { return static_cast<int>(m_items.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int a, int b) override;
    void Move(int from, int to) override;

    int Data(int index) const;
    void SetData(int index, int data);
    void InsertData(int index, const std::string& s, int data);
    int AddData(const std::string& s, int data);

private:
    struct Item {
        std::string Text;
        int Data = 0;
    };
    void Check(int index, int count) const;

    TCustomComboBox& m_combo;
    std::vector<Item> m_items;
};

// A drop-down combo box: an edit beside a button that opens a list of the items below
// the combo (above it when there is no room), drawn item by item by DrawItem with
// ItemHeight pixels each. Choosing an item in the list (a click, Enter, F4) sets
// ItemIndex and the edit's text, and calls Click and Change; Escape or a click elsewhere
// closes the list without a choice. Up and Down in the edit choose the neighbouring item,
// F4 and Alt+Down open the list. Typing calls Change.
//
// Subclasses decide the look: where the edit and the button go, the list's place and
// frame, and the painting of the combo itself.
class TCustomComboBox : public TWinControl {
public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TComboBoxStrings& Items() { return m_items; }
    const TComboBoxStrings& Items() const { return m_items; }
    // -1 for none. Setting it puts the item's text into the edit (an index outside the
    // items clears the text and gives -1).
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    std::string Text() const;
    // Sets the edit's text; ItemIndex stays.
    void SetText(const std::string& text);
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int count) { m_dropDownCount = std::max(count, 0); }
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);
    bool DroppedDown() const { return m_droppedDown; }
    void SetDroppedDown(bool droppedDown);

    QLineEdit* Edit() const { return m_edit; }
    // The list's window: a pop-up, shown while the list is open.
    QWidget* ListWindow() const;
    // The item highlighted in the open list (-1 for none) and the first one it shows.
    int ListItemIndex() const;
    void SetListItemIndex(int index);
    int ListTopIndex() const;
    // Whether the edit has the keyboard focus.
    bool EditFocused() const { return m_editFocused; }

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    // Draws an item of the list. The canvas's brush and font colour are the selection's
    // colours for a selected item, else Color and the font's. The default fills the
    // rectangle and writes the text 2 pixels in.
    virtual void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state);
    // Fires OnChange.
    virtual void Change();
    // An item was chosen: Click, then Change.
    virtual void Select();
    // Before the list opens: fires OnDropDown.
    virtual void DropDown();
    // After the list was placed, shown and scrolled.
    virtual void ListShown() {}
    // After the list closed; `selected` when by choosing an item (ItemIndex holds it
    // already): Select then. Fires OnCloseUp.
    virtual void CloseUp(bool selected);
    // Scrolls the open list so that the item is its first (as far as it goes).
    virtual void SetListTopIndex(int index);
    // The edit gained or lost the focus.
    virtual void EditFocusChanged() {}

    // Where the edit goes and which area opens the list, in client coordinates.
    virtual TRect EditRect() const = 0;
    virtual TRect ButtonRect() const = 0;
    // The list's bounds in screen coordinates; `bounds` comes in below the combo, as
    // wide as it and as high as the frame and the items up to DropDownCount.
    virtual void PositionList(TRect& bounds) = 0;
    // The list's frame: its width on each side, and its painting around `rect`.
    virtual int ListFrameWidth() const = 0;
    virtual void PaintListFrame(TCanvas& canvas, const TRect& rect) = 0;

    // Moves the edit to EditRect.
    void PlaceEdit();

    void EnabledChanged() override;
    void FontChanged() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TComboBoxStrings;
    friend class TComboListWindow;
    friend class TComboItemDelegate;

    void ItemsChanged();
    void ItemInserted(int index);
    void ItemDeleted(int index);
    void ItemMoved(int from, int to);
    void OpenList();
    // Closes the open list; with a row, chooses it.
    void CloseList(bool choose, int row);
    void ListHidden();
    void UpdateEditLook();
    bool EditKey(int key, Qt::KeyboardModifiers modifiers);

    TComboBoxStrings m_items{*this};
    QLineEdit* m_edit = nullptr;
    TComboListWindow* m_list = nullptr;
    int m_itemIndex = -1;
    int m_dropDownCount = 8;
    int m_itemHeight = 16;
    bool m_droppedDown = false;
    bool m_editFocused = false;
};
