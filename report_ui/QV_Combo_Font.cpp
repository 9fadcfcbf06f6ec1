// The font list of the report engine's combo boxes and its sample window.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/FontList.h"
#include "report_ui/QV_Combo.h"

namespace {

constexpr int kMarkWidth = 15;
constexpr int kMarkHeight = 12;

// The TrueType mark: a grey T behind a black one on the transparent olive.
TBitmap TrueTypeMark() {
    static constexpr const char* kRows[kMarkHeight] = {
        "...............", "GGGGGGG........", "G..G..G........", "...G...........",
        "...G..KKKKKKK..", "...G..K..K..K..", "..GGG....K.....", ".........K.....",
        ".........K.....", ".........K.....", "........KKK....", "...............",
    };
    QImage image(kMarkWidth, kMarkHeight, QImage::Format_RGB32);
    for (int y = 0; y < kMarkHeight; ++y) {
        for (int x = 0; x < kMarkWidth; ++x) {
            TColor color = clOlive;
            if (kRows[y][x] == 'G') {
                color = clGray;
            } else if (kRows[y][x] == 'K') {
                color = clBlack;
            }
            image.setPixel(x, y, ToQColor(color).rgb());
        }
    }
    TBitmap mark;
    mark.SetImage(image);
    return mark;
}

std::string MRUName(int n) {
    return "Font" + std::to_string(n);
}

std::string MRUType(int n) {
    return "FontType" + std::to_string(n);
}

// The stored font type, or `fallback` when the value is missing or not an integer.
int ReadFontType(const TRegistry& reg, int n, int fallback) {
    return reg.GetDataType(MRUType(n)) == TRegDataType::rdInteger ? reg.ReadInteger(MRUType(n))
                                                                  : fallback;
}

// The name stored with the digit, "" when missing or not a string.
std::string ReadFontName(const TRegistry& reg, int n) {
    return reg.GetDataType(MRUName(n)) == TRegDataType::rdString ? reg.ReadString(MRUName(n))
                                                                 : std::string();
}

} // namespace

TqvFontPreview::TqvFontPreview(TComponent* owner, QWidget* combo)
    : TWinControl(owner), m_panel(new TPanel(this)) {
    // The flags make this a window of its own although the combo is its parent: it can reach
    // beyond the combo, and its bounds are screen coordinates, as ListShown passes them.
    setParent(combo, Qt::ToolTip | Qt::FramelessWindowHint);
    // Showing the sample must not take the activation away from the combo whose list is open.
    setAttribute(Qt::WA_ShowWithoutActivating);
    SetVisible(false);
    SetBounds(0, 0, 200, 50);
    m_panel->SetParent(this);
    m_panel->SetAlign(alClient);
    m_panel->SetBevelInner(bvNone);
    m_panel->SetBevelOuter(bvNone);
    m_panel->SetBorderStyle(bsSingle);
    m_panel->SetColor(clWindow);
    TFont font = m_panel->Font();
    font.SetColor(clWindowText);
    font.SetSize(18);
    m_panel->SetFont(font);
}

void TqvFontPreview::ShowFont(const std::string& name) {
    TFont font = m_panel->Font();
    font.SetName(name);
    m_panel->SetFont(font);
    m_panel->SetCaption(name);
}

// The base constructor has already sized the combo, but with the base FontItemHeight, since this
// class's part did not exist yet. The second FontChanged call applies the override, which needs
// m_mark.
TqvFontComboBox::TqvFontComboBox(TComponent* owner)
    : TqvCustomComboBox(owner), m_preview(new TqvFontPreview(this, this)),
      m_mark(kMarkWidth, kMarkHeight) {
    m_mark.AddMasked(TrueTypeMark(), clOlive);
    SetDropDownCount(12);
    SetBounds(Left(), Top(), 150, Height());
    SetEditOffset(16);
    SetReadOnly(true);
    FontChanged();
    // With the combo as the context object, the connection ends when the combo is destroyed.
    QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [this] { Refill(); });
}

void TqvFontComboBox::SetMRURegKey(const std::string& key) {
    // Only the key is changed; the entries shown stay as they are until the next Populate.
    m_mruRegKey = key.empty() ? std::string(kDefaultMRURegKey) : key;
}

int TqvFontComboBox::FontItemHeight() {
    // Leaves room for the mark and one more pixel: the mark is 12 high, so items are at least 13
    // even with a tiny font.
    return std::max(TqvCustomComboBox::FontItemHeight(), m_mark.Height() + 1);
}

void TqvFontComboBox::Loaded() {
    TqvCustomComboBox::Loaded();
    Refill();
}

void TqvFontComboBox::Refill() {
    // Set for the length of the refill so that Click, if the selection change below triggers it,
    // does not report a choice the user never made.
    TKeepValue<bool> updating(m_updating, true);
    Populate();
    // A current text that is still listed is kept; otherwise the first entry is taken, which is
    // the latest recent font when there is one.
    if (Items().Count() > 0 && Items().IndexOf(Text()) < 0) {
        SetItemIndex(0);
    }
}

void TqvFontComboBox::Populate() {
    // Doubles as the count less one: -1 means no recent entries, 4 a full set of five.
    m_numused = -1;
    Items().Clear();
    std::vector<TFontFamilyInfo> fonts;
    for (TFontFamilyInfo& font : ScreenFontFamilies()) {
        // Names that differ only in case count as one family, and the first one met is kept. This
        // must happen before the recent fonts are added, as those are meant to stand in the list
        // twice.
        bool known = std::any_of(fonts.begin(), fonts.end(), [&](const TFontFamilyInfo& f) {
            return AnsiSameText(f.Name, font.Name);
        });
        if (!known) {
            fonts.push_back(std::move(font));
        }
    }
    std::sort(fonts.begin(), fonts.end(), [](const TFontFamilyInfo& a, const TFontFamilyInfo& b) {
        return AnsiCompareText(a.Name, b.Name) < 0;
    });
    for (const TFontFamilyInfo& font : fonts) {
        Items().AddData(font.Name, font.FontType);
    }
    if (!m_showMRU) {
        return;
    }
    TRegistry reg;
    // Without the key the list simply stays alphabetical, with m_numused at -1.
    if (!reg.OpenKey(m_mruRegKey, true)) {
        return;
    }
    // Runs from the oldest slot to the latest because each hit is inserted at the top. With Font0
    // "Arial", Font1 "Courier" and an uninstalled Font2, "Courier" goes in first, then "Arial"
    // above it, and m_numused ends at 1. Slots whose font is not in the list are blanked in the
    // registry.
    for (int n = kMaxMRU - 1; n >= 0; --n) {
        std::string name = ReadFontName(reg, n);
        int listed = name.empty() ? -1 : Items().IndexOf(name);
        if (listed >= 0) {
            Items().InsertData(0, name, ReadFontType(reg, n, Items().Data(listed)));
            ++m_numused;
        } else {
            reg.WriteString(MRUName(n), "");
            reg.WriteInteger(MRUType(n), 0);
        }
    }
}

void TqvFontComboBox::Click() {
    TqvCustomComboBox::Click();
    if (!IsLoading() && !m_updating && OnClick) {
        OnClick(this);
    }
}

bool TqvFontComboBox::IsTrueType(int index) const {
    // The range check lets callers pass the -1 that IndexOf gives for an unknown name.
    return index >= 0 && index < Items().Count() && (Items().Data(index) & TRUETYPE_FONTTYPE) != 0;
}

void TqvFontComboBox::DrawMark(TCanvas& canvas, int x, const TRect& rect) {
    // Centred vertically: in a row 20 high the 12-pixel mark starts 4 below the top.
    m_mark.Draw(canvas, x, rect.Top + (rect.Height() - m_mark.Height()) / 2, 0);
}

void TqvFontComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect,
                               TOwnerDrawState state) {
    canvas.FillRect(rect);
    const std::string name = Items().Get(index);
    int textLeft = rect.Left + kMarkWidth + 2;
    if (IsTrueType(index)) {
        DrawMark(canvas, rect.Left + 1, rect);
        textLeft = rect.Left + m_mark.Width() + 2;
    }
    canvas.SetBkMode(bkTransparent);
    const int textTop = rect.Top + (rect.Height() - canvas.TextHeight(name)) / 2;
    canvas.TextRect(Rect(textLeft, rect.Top, rect.Right, rect.Bottom), textLeft, textTop, name);
    canvas.Pen().SetColor(clBtnShadow);
    // The last recent row and the first alphabetical one each draw half of a double line: one at
    // Bottom - 2, the other at the top of the next row, leaving a one-pixel gap.
    if (index == m_numused) {
        canvas.MoveTo(rect.Left, rect.Bottom - 2);
        canvas.LineTo(rect.Right, rect.Bottom - 2);
    } else if (m_numused >= 0 && index == m_numused + 1) {
        canvas.MoveTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Top);
    }
    // The sample follows the highlight through painting: whichever row is drawn as selected sets
    // the font shown.
    if ((state & odSelected) != 0) {
        m_preview->ShowFont(name);
    }
}

void TqvFontComboBox::DrawImage(TCanvas& canvas, int index, const TRect& rect) {
    TqvCustomComboBox::DrawImage(canvas, index, rect);
    // Looked up by the text shown rather than by the index passed in, so the mark belongs to the
    // name in the edit.
    if (IsTrueType(Items().IndexOf(Text()))) {
        DrawMark(canvas, rect.Left, rect);
    }
}

void TqvFontComboBox::ListShown() {
    if (ItemIndex() < kMaxMRU) {
        SetListItemIndex(0);
    }
    const QPoint comboTopLeft = mapToGlobal(QPoint(0, 0));
    int x = comboTopLeft.x() + Width();
    int y = comboTopLeft.y() + Height();
    const int w = m_preview->Width();
    if (QScreen* s = screen(); s != nullptr) {
        const QRect area = s->availableGeometry();
        // A combo at 1700 with width 150 would put the 200-pixel sample at 1850 to 2050; on a
        // screen ending at 1920 it moves to the left side, at 1700 - 200 - 1 = 1499.
        if (x + w > area.left() + area.width()) {
            x = comboTopLeft.x() - w - 1;
        }
    }
    // Relies on PositionList having set the direction for this opening. The sample then ends at
    // the combo's top edge, beside the list, instead of starting at its bottom edge.
    if (ListUpwards()) {
        y = comboTopLeft.y() - m_preview->Height();
    }
    m_preview->SetBounds(x, y, w, m_preview->Height());
    m_preview->SetVisible(true);
}

void TqvFontComboBox::CloseUp(bool selected) {
    m_preview->SetVisible(false);
    // Runs before the base CloseUp, so by then the chosen font already stands at index 0. Row 0
    // needs no move, being at the top already.
    if (selected && ItemIndex() >= 1 && m_showMRU) {
        ChooseRecent();
    }
    TqvCustomComboBox::CloseUp(selected);
}

void TqvFontComboBox::ChooseRecent() {
    const int chosen = ItemIndex();
    const std::string name = Items().Get(chosen);
    // A recent font is listed twice, and IndexOf finds the upper copy, so choosing its
    // alphabetical row also counts as choosing the recent one.
    const int first = Items().IndexOf(name);
    // Not yet recent: a copy goes on top and the alphabetical entry stays. With two recent fonts
    // m_numused goes from 1 to 2. With five, the insertion pushes the oldest to index 5, where it
    // is deleted, and m_numused stays 4.
    if (first > m_numused) {
        Items().InsertData(0, name, Items().Data(chosen));
        if (m_numused == kMaxMRU - 1) {
            Items().Delete(kMaxMRU);
        } else {
            ++m_numused;
        }
    } else {
        // Already recent, so only the order changes; inserting would list the font twice among the
        // recent ones.
        Items().Move(first, 0);
    }
    // The rows have shifted, so the old index may now name another font; the chosen one is at the
    // top in both cases.
    SetItemIndex(0);
    TRegistry reg;
    // Unlike in Populate, a key that cannot be opened is an error here, as the choice would
    // otherwise be lost without a sign.
    if (!reg.OpenKey(m_mruRegKey, true)) {
        throw ERegistryException("Failed to create key " + m_mruRegKey);
    }
    // All five slots are rewritten in list order, the unused ones blank, so no earlier entry
    // survives behind the current set and any gap left by Populate closes.
    for (int n = 0; n < kMaxMRU; ++n) {
        const bool used = n <= m_numused;
        reg.WriteString(MRUName(n), used ? Items().Get(n) : std::string());
        reg.WriteInteger(MRUType(n), used ? Items().Data(n) : 0);
    }
}
