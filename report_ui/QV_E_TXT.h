// The text export: every text line of a prepared page placed on a character grid (one
// line slot per row), written with CR LF line ends, optionally with frames in ASCII or DOS
// box characters and a form feed after every page. The CSV, HTML and RTF exports build on
// its page grid.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "report/QV_Class_Export.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Scales of the text-grid exports are finite numbers from 0.01 to 100.
inline constexpr double kMinExportScale = 0.01;
inline constexpr double kMaxExportScale = 100.0;
// The scale, or 1.0 for a value outside that range (no number, zero, infinite), so that
// no division by zero and no absurdly wide grid can follow.
double ExportScale(double scale);
// A scale as typed in an options dialog, either "," or "." as decimal separator; 1.0 when
// the text is no number or the number is out of range.
double ScaleFromText(const std::string& text);
// A scale as an options dialog shows it: the platform's float-to-text.
std::string ScaleToText(double scale);

// value (finite) within +-limit (below 2^51), rounded to the nearest integer with a tie
// going to the even one.
std::int64_t RoundWithin(double value, std::int64_t limit);
// Appends the decimal digits of the value.
void AppendInt(std::string& out, std::int64_t value);

// The form of every byte in an output format: the byte itself, or an escape of up to 7
// bytes.
struct TByteForm {
    char Bytes[8];
    std::uint8_t Length;
};
using TByteForms = std::array<TByteForm, 256>;
// Every byte as itself.
TByteForms PlainByteForms();

// A growable run of bytes whose room is not filled beforehand, for the exports' hot loops:
// Room makes room for so many bytes, which the Put calls then write without checks of
// their own.
class TByteBuffer {
public:
    void Clear() { m_size = 0; }
    void Room(std::size_t bytes) {
        if (m_capacity - m_size < bytes) {
            Grow(bytes);
        }
    }
    void Put(char c) { m_data[m_size++] = c; }
    void Put(std::string_view bytes) {
        std::memcpy(m_data.get() + m_size, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void PutFill(char c, std::size_t count) {
        std::memset(m_data.get() + m_size, c, count);
        m_size += count;
    }
    // Up to 20 bytes.
    void PutInt(std::int64_t value);
    // The text's bytes in their forms, into room for 8 bytes a byte.
    void PutForms(const TByteForms& forms, std::string_view text) {
        char* to = m_data.get() + m_size;
        for (char c : text) {
            const TByteForm& form = forms[static_cast<unsigned char>(c)];
            std::memcpy(to, form.Bytes, sizeof form.Bytes);
            to += form.Length;
        }
        m_size = static_cast<std::size_t>(to - m_data.get());
    }
    std::string_view View() const { return {m_data.get(), m_size}; }
    std::size_t Size() const { return m_size; }
    char* Data() { return m_data.get(); }

private:
    void Grow(std::size_t bytes);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Where the exports that lay texts out in columns (CSV, HTML) place an item: by its object,
// not by where its characters start (a right-aligned text starts at its object's right
// edge, a centred one inside it), so that a figure stands under the heading of its column
// whatever the alignment of either. The left and right edges of the object's drawing
// rectangle, a picture item's from its place and size; at least one unit wide.
inline std::pair<int, int> ObjectEdges(const TqvTextRec& item) {
    const int left = item.DrawRect.Left;
    const long long right = item.FrameTyp == -1 ? static_cast<long long>(left) + item.DrawRect.Right
                                                : item.DrawRect.Right;
    return {left, static_cast<int>(std::clamp<long long>(right, static_cast<long long>(left) + 1,
                                                         std::numeric_limits<int>::max()))};
}

// The items of a slot's chain in the order of their objects' left edges, of equal edges in
// chain order, into `items` (kept for its room).
void ItemsByObject(const TqvTextRec* first, std::vector<const TqvTextRec*>& items);

// One output row of a page: its characters, and per character the frame code drawn there
// (0 for text); Frame is empty on a row without frame cells. Frame cells hold a blank in
// Text.
struct TqvTextRow {
    std::string Text;
    std::string Frame;
};

// What the options dialogs of the text-grid exports share: the options in the group box
// GroupBox1, the scaling factor (the caption Label1, "X" Label2 with E1 where the export has
// a horizontal scale, "Y" Label3 with E2) below them, and under the box Button1 "OK"
// (default, modal result 1) and Button2 "Cancel" (modal result 2).
class TqvExportOptionsForm : public TForm {
public:
    QGroupBox* GroupBox1;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* E1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* E2 = nullptr;
    QPushButton* Button1;
    QPushButton* Button2;

    // Shows the scales (ScaleX only where there is E1).
    void ShowScales(double scaleX, double scaleY);
    // Reads the scales back (ScaleFromText).
    void ReadScales(double& scaleX, double& scaleY) const;

protected:
    // The window named `name` with the caption of `captionId`, the group box and buttons.
    TqvExportOptionsForm(TComponent* owner, const char* name, int captionId);

    // A check box with the text of `stringId` as the next option, indented under the
    // option before when `indented`.
    QCheckBox* AddOption(const char* name, int stringId, bool indented = false);
    // The scaling factor after the options.
    void AddScales(bool withX);
    // Lays the window out once its options are added.
    void FinishLayout();

    QVBoxLayout* m_options;
};

// The options dialog of the text export. Clicking CB3 enables CB4 exactly when CB3 is
// checked.
class TqvTXTExportForm : public TqvExportOptionsForm {
public:
    explicit TqvTXTExportForm(TComponent* owner);

    QCheckBox* CB1;
    QCheckBox* CB2;
    QCheckBox* CB3;
    QCheckBox* CB4;
    QCheckBox* CB5;

    void CB3Click();
};

// Per page Lines holds at least 201 line slots; a line's slot is Round(y / (14 / ScaleY)),
// its column Round(x / (6.5 / ScaleX)). Every page is written to Stream at its end (which
// must be set by then); nothing is written at the start or the end of the document.
class TqvTextExport : public TqvExportFilter {
public:
    // Registers the filter as "ASCII Text file (*.txt)".
    explicit TqvTextExport(TComponent* owner = nullptr);
    ~TqvTextExport() override;

    // The options dialog when ShowDialog is set (its result), else 1.
    int ShowModal() override;
    // Empties Lines and gives it 201 empty slots.
    void OnBeginPage() override;
    // Empties Lines; the records are kept for the next page's lines.
    void ClearLines() override;
    // The records kept for later pages are freed.
    void OnEndDoc() override;
    // Lays the page out on the grid and writes its rows.
    void OnEndPage() override;
    // Stores one text line of a text object (nothing without a view).
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;

    // Links the item into the slot's chain before the first item whose X is not smaller
    // (so of equal X the later item comes first). A slot past the list grows it; a slot
    // below 0 is slot 0.
    void InsertTextRec(std::unique_ptr<TqvTextRec> item, int slot);

    double ScaleX = 1.0;
    double ScaleY = 1.0;
    bool KillEmptyLines = true;
    bool ConvertToOEM = false;
    bool ExportFrames = false;
    bool UsePseudographic = false;
    bool PageBreaks = true;
    // The rows of the page written last.
    std::vector<TqvTextRow> PageLines;

protected:
    // For the exports built on the page grid: no "ASCII Text file" entry.
    TqvTextExport(TComponent* owner, bool registerFilter);

    // The line slot of a vertical position: Round(y / (14 / ScaleY)) as ScaleY was at
    // OnBeginPage, from 0 to a bound that keeps a damaged position from asking for an
    // absurd number of slots.
    int SlotOf(int y) { return m_lastSlot >= 0 && y == m_lastY ? m_lastSlot : ComputeSlot(y); }
    // The width of a grid column of `units` report units at ScaleX 1, at ScaleX.
    double ColumnWidth(double units) const;
    // The grid column Round(x / columnWidth), within bounds that keep a damaged position
    // from asking for an absurdly wide row.
    static std::int64_t ColumnAt(std::int64_t x, double columnWidth);
    // The bytes of the page being written, kept for their room.
    TByteBuffer m_page;
    // ColumnAt of one column width, kept for the positions met lately: the texts of a
    // report column share their position on every row.
    class TColumns {
    public:
        explicit TColumns(double columnWidth) : m_width(columnWidth) {}
        std::int64_t operator()(std::int64_t x) {
            TEntry& entry = m_entries[static_cast<std::size_t>(x) % m_entries.size()];
            if (!entry.Known || entry.X != x) {
                entry = {x, ColumnAt(x, m_width), true};
            }
            return entry.Column;
        }

    private:
        struct TEntry {
            std::int64_t X = 0;
            std::int64_t Column = 0;
            bool Known = false;
        };
        double m_width;
        std::array<TEntry, 64> m_entries{};
    };
    // The last slot that holds an item; -1 for none.
    int LastUsedSlot() const;
    // A zeroed text record (one of an earlier page's, or a new one).
    std::unique_ptr<TqvTextRec> NewTextRec();
    // A text record as an earlier page left it, or a new one.
    std::unique_ptr<TqvTextRec> TakeTextRec();

private:
    // Draws the item's frame lines around row `current` (moving it when rows are added).
    void DrawFrame(const TqvTextRec& item, std::int64_t& current, TColumns& columns);
    // The point size of a font (kept for fonts of the same height and resolution).
    int FontSize(const TFont& font);
    // The page's rows as bytes (into m_page): OEM conversion, frame characters, CR LF.
    void MakePageText();
    // A new empty row at the end of the page's rows (reusing the room of an earlier page's
    // row).
    TqvTextRow& AddRow();

    bool m_registered;
    // InsertTextRec; lines come mostly from left to right, so an item after the last of
    // its slot is linked at once.
    void Link(std::unique_ptr<TqvTextRec>&& item, int slot) {
        const auto index = static_cast<std::size_t>(slot);
        if (index < Lines.size() && m_tails.size() == Lines.size()) {
            TqvTextRec*& tail = m_tails[index];
            if (tail != nullptr && tail->X < item->X) {
                tail->Next = std::move(item);
                tail = tail->Next.get();
                return;
            }
        }
        LinkAnywhere(std::move(item), slot);
    }
    void LinkAnywhere(std::unique_ptr<TqvTextRec>&& item, int slot);
    // SlotOf of a position other than the last one.
    int ComputeSlot(int y);
    // Gives the records kept for later pages back.
    void ReleaseSpareRecords() noexcept;

    // Records of earlier pages of the export, chained, for the next pages' lines.
    std::unique_ptr<TqvTextRec> m_spare;
    // The number of rows of the page being laid out (PageLines may hold more, of the page
    // before, until the end of the page), and the row being made.
    std::size_t m_rowCount = 0;
    TByteBuffer m_row;
    // The last item of each slot's chain (nil for an empty slot).
    std::vector<TqvTextRec*> m_tails;
    // A line slot's height in report units.
    double m_slotHeight = 14.0;
    // The last position whose slot was computed (the lines of a row share it), and its slot.
    int m_lastY = 0;
    int m_lastSlot = -1;
    // Font sizes computed lately, by height and resolution.
    struct TSizeCache {
        int Height = 0;
        int Resolution = 0;
        int Size = 0;
    };
    std::array<TSizeCache, 4> m_sizes{};
    std::size_t m_nextSize = 0;
    std::size_t m_lastSize = 0;
};
