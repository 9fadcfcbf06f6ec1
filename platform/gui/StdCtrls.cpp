/*
 * Runs a combo box whose drop-down list is a separate pop-up window over a Qt model that reads the
 * combo's own items. A change to the lines may shift the chosen index and then resets the model,
 * so that the view reads the rows again. Opening goes from SetDroppedDown to OpenList; the list
 * view reports a choice or a cancel through its callback to CloseList, while a hide from outside
 * arrives at ListHidden. Whichever of the two closes the list clears m_droppedDown first, so
 * CloseUp runs once for an opening.
 */
#include "platform/gui/StdCtrls.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include "platform/gui/Canvas.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"

// The list's rows as a Qt model over the combo's items; any change resets it.
class TComboItemModel : public QAbstractListModel {
public:
    TComboItemModel(TCustomComboBox& combo, QObject* parent)
        : QAbstractListModel(parent), m_combo(combo) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : m_combo.Items().Count();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) {
            return {};
        }
        return ToQString(m_combo.Items().Get(index.row()));
    }
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TCustomComboBox& m_combo;
};

// Items are drawn by the combo, ItemHeight pixels high.
class TComboItemDelegate : public QAbstractItemDelegate {
public:
    TComboItemDelegate(TCustomComboBox& combo, QObject* parent)
        : QAbstractItemDelegate(parent), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for its rows, so what the canvas changes must be undone before
        // the next row.
        painter->save();
        TPainterCanvas canvas(*painter);
        canvas.Font().Assign(m_combo.Font());
        TOwnerDrawState state = 0;
        if (option.state & QStyle::State_Selected) {
            state |= odSelected;
            canvas.Brush().SetColor(clHighlight);
            canvas.Font().SetColor(clHighlightText);
        } else {
            canvas.Brush().SetColor(m_combo.Color());
        }
        const QRect& r = option.rect;
        m_combo.DrawItem(canvas, index.row(), Bounds(r.x(), r.y(), r.width(), r.height()), state);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option,
                   const QModelIndex& /*index*/) const override {
        return {option.rect.width(), m_combo.ItemHeight()};
    }

private:
    TCustomComboBox& m_combo;
};

namespace {

// The list follows the mouse with its highlight and chooses on release, as drop-down
// lists do; Enter and F4 choose, Escape closes.
class TComboListView : public QListView {
public:
    TComboListView(QWidget* parent, std::function<void(bool, int)> close)
        : QListView(parent), m_close(std::move(close)) {
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        // The view measures one row and takes its size for all, so a new ItemHeight shows only
        // after the model is reset.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QModelIndex index = indexAt(event->position().toPoint());
        // Setting the current row also selects it, which is what the delegate draws as the
        // highlight. Outside the rows the last highlight stays, and ItemIndex is not touched until
        // a row is chosen.
        if (index.isValid() && index != currentIndex()) {
            setCurrentIndex(index);
        }
    }
    // A press only highlights; the row under the release counts. Pressing on row 3 and letting go
    // on row 5 chooses 5.
    void mousePressEvent(QMouseEvent* event) override { mouseMoveEvent(event); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            m_close(true, index.row());
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F4:
            // An invalid index has row -1, so without a highlighted row this is m_close(false,
            // -1), the same as Escape.
            m_close(currentIndex().isValid(), currentIndex().row());
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (event->modifiers() & Qt::AltModifier) {
                m_close(currentIndex().isValid(), currentIndex().row());
                return;
            }
            break;
        case Qt::Key_Escape:
            m_close(false, -1);
            return;
        default:
            break;
        }
        QListView::keyPressEvent(event);
    }

private:
    std::function<void(bool, int)> m_close;
};

} // namespace

// The drop-down list's pop-up window: the list inside a frame the combo paints.
class TComboListWindow : public QWidget {
public:
    explicit TComboListWindow(TCustomComboBox& combo)
        : QWidget(&combo, Qt::Popup), m_combo(combo), m_model(new TComboItemModel(combo, this)),
          m_view(new TComboListView(
              this, [this](bool choose, int row) { m_combo.CloseList(choose, row); })) {
        // The click that closes the list outside it is not passed on, so a click on the
        // combo's button closes the list instead of opening it again.
        setAttribute(Qt::WA_NoMouseReplay);
        m_view->setModel(m_model);
        m_view->setItemDelegate(new TComboItemDelegate(combo, this));
        setFocusProxy(m_view);
    }

    QListView& View() { return *m_view; }
    void Reset() { m_model->Reset(); }
    void Place(const TRect& bounds, int frame) {
        m_frame = frame;
        setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        // A resize event comes only for a new size, and for a hidden window not before it is
        // shown, so a changed frame width needs the layout done here.
        LayOut();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        TPainterCanvas canvas(painter);
        m_combo.PaintListFrame(canvas, Rect(0, 0, width(), height()));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        LayOut();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        m_combo.ListHidden();
    }

private:
    void LayOut() {
        // With a frame of 1, a window 130 pixels high leaves 128 for the view, eight rows of 16. A
        // window smaller than its frame gives 0, not a negative size.
        m_view->setGeometry(m_frame, m_frame, std::max(width() - 2 * m_frame, 0),
                            std::max(height() - 2 * m_frame, 0));
    }

    TCustomComboBox& m_combo;
    TComboItemModel* m_model;
    TComboListView* m_view;
    int m_frame = 1;
};

std::string TComboBoxStrings::Get(int index) const {
    Check(index, Count());
    return m_items[static_cast<std::size_t>(index)].Text;
}

void TComboBoxStrings::Put(int index, const std::string& s) {
    Check(index, Count());
    m_items[static_cast<std::size_t>(index)].Text = s;
    m_combo.ItemsChanged();
}

void TComboBoxStrings::Insert(int index, const std::string& s) {
    InsertData(index, s, 0);
}

void TComboBoxStrings::InsertData(int index, const std::string& s, int data) {
    // One more than Count is let through so that index Count appends at the end.
    Check(index, Count() + 1);
    m_items.insert(m_items.begin() + index, Item{s, data});
    m_combo.ItemInserted(index);
}

int TComboBoxStrings::AddData(const std::string& s, int data) {
    InsertData(Count(), s, data);
    return Count() - 1;
}

void TComboBoxStrings::Delete(int index) {
    Check(index, Count());
    m_items.erase(m_items.begin() + index);
    m_combo.ItemDeleted(index);
}

void TComboBoxStrings::Clear() {
    m_items.clear();
    m_combo.m_itemIndex = -1;
    m_combo.ItemsChanged();
}

void TComboBoxStrings::Exchange(int a, int b) {
    Check(a, Count());
    Check(b, Count());
    std::swap(m_items[static_cast<std::size_t>(a)], m_items[static_cast<std::size_t>(b)]);
    m_combo.ItemsChanged();
}

void TComboBoxStrings::Move(int from, int to) {
    Check(from, Count());
    Check(to, Count());
    if (from == to) {
        return;
    }
    // A copy, since the erase removes the original. `to` is the place after the removal: moving
    // item 1 of A B C D to 3 gives A C D B, where 3 is the end of the three items left.
    Item item = m_items[static_cast<std::size_t>(from)];
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, item);
    m_combo.ItemMoved(from, to);
}

int TComboBoxStrings::Data(int index) const {
    Check(index, Count());
    return m_items[static_cast<std::size_t>(index)].Data;
}

void TComboBoxStrings::SetData(int index, int data) {
    Check(index, Count());
    m_items[static_cast<std::size_t>(index)].Data = data;
}

// Callers index the vector unchecked right after this, so they rely on IndexError not returning.
void TComboBoxStrings::Check(int index, int count) const {
    if (index < 0 || index >= count) {
        IndexError(index);
    }
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), m_edit(new QLineEdit(this)), m_list(new TComboListWindow(*this)) {
    // The colour is set before UpdateEditLook below, which copies it into the edit's palette.
    // EditRect is pure virtual and cannot be called from here, so the edit gets its place from
    // resizeEvent or from a PlaceEdit call in the subclass.
    SetColor(clWindow);
    // Click means an item was chosen, not a click on the frame.
    SetControlStyle(csDoubleClicks | csOpaque);
    m_edit->setFrame(false);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);
    // textChanged comes for a new text whether set by code or typed, textEdited only for the
    // user's typing. So SetText and SetItemIndex can repaint the combo without calling Change.
    QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] { update(); });
    QObject::connect(m_edit, &QLineEdit::textEdited, this, [this] { Change(); });
    UpdateEditLook();
}

TCustomComboBox::~TCustomComboBox() = default;

QWidget* TCustomComboBox::ListWindow() const {
    return m_list;
}

// Calls neither Click nor Change; where the user made the choice, Select follows, directly in
// EditKey and by way of CloseUp in CloseList.
void TCustomComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= m_items.Count()) {
        m_itemIndex = -1;
        m_edit->clear();
        return;
    }
    m_itemIndex = index;
    m_edit->setText(ToQString(m_items.Get(index)));
}

std::string TCustomComboBox::Text() const {
    return FromQString(m_edit->text());
}

void TCustomComboBox::SetText(const std::string& text) {
    m_edit->setText(ToQString(text));
}

void TCustomComboBox::SetItemHeight(int height) {
    m_itemHeight = std::max(height, 1);
    m_list->Reset();
}

void TCustomComboBox::SetDroppedDown(bool droppedDown) {
    if (droppedDown == m_droppedDown) {
        return;
    }
    if (droppedDown) {
        OpenList();
    } else {
        CloseList(false, -1);
    }
}

int TCustomComboBox::ListItemIndex() const {
    QModelIndex index = m_list->View().currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TCustomComboBox::SetListItemIndex(int index) {
    QListView& view = m_list->View();
    if (index < 0 || index >= m_items.Count()) {
        view.setCurrentIndex(QModelIndex());
        return;
    }
    view.setCurrentIndex(view.model()->index(index, 0));
}

int TCustomComboBox::ListTopIndex() const {
    QListView& view = m_list->View();
    QModelIndex top = view.indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void TCustomComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect,
                               TOwnerDrawState /*state*/) {
    canvas.FillRect(rect);
    canvas.SetBkMode(bkTransparent);
    canvas.TextOut(rect.Left + 2, rect.Top, m_items.Get(index));
}

void TCustomComboBox::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TCustomComboBox::Select() {
    Click();
    Change();
}

void TCustomComboBox::DropDown() {
    if (OnDropDown) {
        OnDropDown(this);
    }
}

void TCustomComboBox::CloseUp(bool selected) {
    if (selected) {
        Select();
    }
    if (OnCloseUp) {
        OnCloseUp(this);
    }
}

void TCustomComboBox::SetListTopIndex(int index) {
    if (index >= 0 && index < m_items.Count()) {
        QListView& view = m_list->View();
        view.scrollTo(view.model()->index(index, 0), QAbstractItemView::PositionAtTop);
    }
}

void TCustomComboBox::OpenList() {
    // First, because an OnDropDown handler may fill the items, and the row count below must
    // include them.
    DropDown();
    const int frame = ListFrameWidth();
    // At least one row, so an empty list still has a window to show. With 20 items, a
    // DropDownCount of 8, an ItemHeight of 16 and a frame of 1 the height is 8 * 16 + 2 = 130.
    const int rows = std::max(1, std::min(m_items.Count(), m_dropDownCount));
    QPoint corner = mapToGlobal(QPoint(0, height()));
    TRect bounds = Bounds(corner.x(), corner.y(), width(), rows * m_itemHeight + 2 * frame);
    PositionList(bounds);
    m_list->Place(bounds, frame);
    // Set before the window shows, since CloseList and ListHidden ignore a closing that finds it
    // false.
    m_droppedDown = true;
    m_list->show();
    m_list->View().setFocus(Qt::PopupFocusReason);
    SetListItemIndex(m_itemIndex);
    // Making a row current scrolls just far enough to show it, so the scroll that puts it on top
    // comes last. With no choice (-1) the call above clears the highlight and this one does
    // nothing.
    SetListTopIndex(m_itemIndex);
    ListShown();
    update();
}

void TCustomComboBox::CloseList(bool choose, int row) {
    if (!m_droppedDown) {
        return;
    }
    // Cleared before the hide, which calls back into ListHidden; with the flag still set that
    // would report a closing without a choice.
    m_droppedDown = false;
    m_list->hide();
    if (choose) {
        SetItemIndex(row);
    }
    update();
    CloseUp(choose);
}

void TCustomComboBox::ListHidden() {
    // Closed from outside (a click elsewhere, the window going away): no choice made.
    if (m_droppedDown) {
        m_droppedDown = false;
        update();
        CloseUp(false);
    }
}

void TCustomComboBox::ItemsChanged() {
    m_list->Reset();
}

void TCustomComboBox::ItemInserted(int index) {
    // An item inserted at or before the chosen one pushes it down: choice 2 and an insertion at 2
    // give 3. No choice stays -1, as the checked index is at least 0.
    if (m_itemIndex >= index) {
        ++m_itemIndex;
    }
    ItemsChanged();
}

void TCustomComboBox::ItemDeleted(int index) {
    // Deleting the chosen item leaves no choice; deleting one before it moves the choice up, so
    // choice 3 becomes 2 when item 1 goes.
    if (m_itemIndex == index) {
        m_itemIndex = -1;
    } else if (m_itemIndex > index) {
        --m_itemIndex;
    }
    ItemsChanged();
}

void TCustomComboBox::ItemMoved(int from, int to) {
    // The choice follows its item. Moving 1 to 3 shifts items 2 and 3 up, so choice 2 becomes 1;
    // moving 3 to 1 shifts 1 and 2 down, so choice 2 becomes 3. Outside that span it stays.
    if (m_itemIndex == from) {
        m_itemIndex = to;
    } else if (from < m_itemIndex && m_itemIndex <= to) {
        --m_itemIndex;
    } else if (to <= m_itemIndex && m_itemIndex < from) {
        ++m_itemIndex;
    }
    ItemsChanged();
}

void TCustomComboBox::PlaceEdit() {
    TRect r = EditRect();
    m_edit->setGeometry(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0));
}

void TCustomComboBox::UpdateEditLook() {
    m_edit->setFont(FontFaceOf(Font())->QtFont());
    QPalette palette = m_edit->palette();
    // Active and Inactive get the same colours so that the edit looks the same when its window is
    // not the active one.
    palette.setColor(QPalette::Active, QPalette::Base, ToQColor(Color()));
    palette.setColor(QPalette::Inactive, QPalette::Base, ToQColor(Color()));
    palette.setColor(QPalette::Disabled, QPalette::Base, ToQColor(clBtnFace));
    palette.setColor(QPalette::Active, QPalette::Text, ToQColor(Font().Color()));
    palette.setColor(QPalette::Inactive, QPalette::Text, ToQColor(Font().Color()));
    palette.setColor(QPalette::Disabled, QPalette::Text, ToQColor(clGrayText));
    m_edit->setPalette(palette);
}

void TCustomComboBox::EnabledChanged() {
    if (!Enabled()) {
        SetDroppedDown(false);
    }
    TWinControl::EnabledChanged();
}

void TCustomComboBox::FontChanged() {
    UpdateEditLook();
    TWinControl::FontChanged();
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseDown(button, shift, x, y);
    if (button == mbLeft && ButtonRect().Contains({x, y})) {
        m_edit->setFocus(Qt::MouseFocusReason);
        SetDroppedDown(!m_droppedDown);
    }
}

void TCustomComboBox::resizeEvent(QResizeEvent* event) {
    TWinControl::resizeEvent(event);
    PlaceEdit();
}

// True means the key is used up and the edit does not get it. The keys that open the list are
// tested first, so Alt+Down does not also step to the next item.
bool TCustomComboBox::EditKey(int key, Qt::KeyboardModifiers modifiers) {
    bool alt = (modifiers & Qt::AltModifier) != 0;
    if (key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        SetDroppedDown(!m_droppedDown);
        return true;
    }
    int next = m_itemIndex;
    if (key == Qt::Key_Down) {
        // With three items, Down goes from -1 to 0 and stays at 2 from 2, as min(3, 2) is 2; Up
        // stays at 0 from 0. A step that changes nothing does not call Select, yet the key is
        // still used up.
        next = std::min(m_itemIndex + 1, m_items.Count() - 1);
    } else if (key == Qt::Key_Up) {
        next = std::max(m_itemIndex - 1, 0);
    } else {
        return false;
    }
    if (next != m_itemIndex && next >= 0) {
        SetItemIndex(next);
        Select();
    }
    return true;
}

bool TCustomComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Updated before EditFocusChanged, so that an override reading EditFocused gets the
            // new state. The event still goes on to the edit.
            m_editFocused = event->type() == QEvent::FocusIn;
            EditFocusChanged();
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (EditKey(key->key(), key->modifiers())) {
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return TWinControl::eventFilter(watched, event);
}
