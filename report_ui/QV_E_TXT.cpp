#include "report_ui/QV_E_TXT.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <typeinfo>

#include "platform/core/FloatText.h"
#include "platform/core/OemText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 54800;
constexpr int kStrKillEmptyLines = 54801;
constexpr int kStrConvertToDos = 54802;
constexpr int kStrExportFrames = 54803;
constexpr int kStrPseudographic = 54804;
constexpr int kStrPageBreaks = 54805;
constexpr int kStrScalingFactor = 54806;
constexpr int kStrDescription = 55212;

constexpr int kPageSlots = 201;
// A page is far smaller: these bounds only keep a damaged position from asking for
// millions of slots or blanks.
constexpr int kMaxSlot = 65535;
constexpr std::int64_t kMaxColumn = 1 << 20;

// Frame cells: one bit per direction of a line leaving the cell (1 up, 2 right, 4 down,
// 8 left).
constexpr char kVertical = 5;
constexpr char kHorizontal = 10;
constexpr char kTopLeft = 6;
constexpr char kTopRight = 12;
constexpr char kBottomLeft = 3;
constexpr char kBottomRight = 9;

// The characters of the frame codes: ASCII, and the DOS box bytes. A single direction
// never arises from the drawn codes; it would show as its line.
constexpr char kAsciiFrame[16] = {' ', '|', '-', '+', '|', '|', '+', '+',
                                  '-', '+', '-', '+', '+', '+', '+', '+'};
constexpr unsigned char kBoxFrame[16] = {0x20, 0xB3, 0xC4, 0xC0, 0xB3, 0xB3, 0xDA, 0xC3,
                                         0xC4, 0xD9, 0xC4, 0xC1, 0xBF, 0xB4, 0xC2, 0xC5};

constexpr char kFormFeed = 12;

// No font and no alignment: the line is no text object's.
void ClearFont(TqvTextRec& item) {
    item.FontName.clear();
    item.FontSize = 0;
    item.FontStyle = 0;
    item.FontColor = 0;
    item.FontCharset = 0;
    item.Alignment = 0;
}

// The frame code of a character (Frame is empty on a row without frame cells).
char FrameAt(const TqvTextRow& row, std::size_t i) {
    return row.Frame.empty() ? 0 : row.Frame[i];
}

void PadRow(TqvTextRow& row, std::int64_t length) {
    if (length > static_cast<std::int64_t>(row.Text.size())) {
        row.Text.resize(static_cast<std::size_t>(length), ' ');
        if (!row.Frame.empty()) {
            row.Frame.resize(static_cast<std::size_t>(length), 0);
        }
    }
}

// A run of `count` cells of one code from the 1-based position `first`: the row is padded
// to first + count, and each cell takes the code, OR-ed with a frame code already there.
// Cells at position 0 or less have no place on the row and are left out.
void DrawRun(TqvTextRow& row, std::int64_t first, std::int64_t count, char code) {
    if (count <= 0) {
        return;
    }
    PadRow(row, first + count);
    row.Frame.resize(row.Text.size(), 0);
    for (std::int64_t position = std::max<std::int64_t>(first, 1); position < first + count;
         ++position) {
        const auto i = static_cast<std::size_t>(position - 1);
        row.Frame[i] = static_cast<char>(row.Frame[i] | code);
        row.Text[i] = ' ';
    }
}

// A top or bottom line over the frame's cells, with its corners where the sides meet it.
void DrawBorder(TqvTextRow& row, std::int64_t left, std::int64_t width, int frame, char leftCorner,
                char rightCorner) {
    std::int64_t first = left;
    std::int64_t count = width;
    if ((frame & kFrameLeft) != 0) {
        DrawRun(row, left, 1, leftCorner);
        ++first;
        --count;
    }
    if ((frame & kFrameRight) != 0) {
        DrawRun(row, left + width - 1, 1, rightCorner);
        --count;
    }
    DrawRun(row, first, count, kHorizontal);
}

// The row holds a character other than a blank or a frame cell.
bool HoldsText(const TqvTextRow& row) {
    for (std::size_t i = 0; i < row.Text.size(); ++i) {
        if (FrameAt(row, i) == 0 && row.Text[i] != ' ') {
            return true;
        }
    }
    return false;
}

// Frame cells and text already on the row win; its blanks take the new text.
void MergeRow(TqvTextRow& row, std::string_view text) {
    PadRow(row, static_cast<std::int64_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (FrameAt(row, i) == 0 && row.Text[i] == ' ') {
            row.Text[i] = text[i];
        }
    }
}

} // namespace

std::int64_t RoundWithin(double value, std::int64_t limit) {
    // Adding and taking away 2^52 leaves the value rounded so by the processor's default
    // rounding, which the program never changes.
    constexpr double kShift = 4503599627370496.0;
    const auto bound = static_cast<double>(limit);
    const double clamped = std::clamp(value, -bound, bound);
    const double rounded = clamped < 0 ? clamped - kShift + kShift : clamped + kShift - kShift;
    return static_cast<std::int64_t>(rounded);
}

namespace {

// The decimal digits of the value, written backwards from `end`; the first of them.
char* IntDigits(std::int64_t value, char* end) {
    char* first = end;
    auto magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *--first = '-';
    }
    return first;
}

} // namespace

TByteForms PlainByteForms() {
    TByteForms forms{};
    for (std::size_t c = 0; c < forms.size(); ++c) {
        forms[c] = {{static_cast<char>(c)}, 1};
    }
    return forms;
}

void TByteBuffer::PutInt(std::int64_t value) {
    char digits[20];
    const char* first = IntDigits(value, std::end(digits));
    Put(std::string_view(first, static_cast<std::size_t>(std::end(digits) - first)));
}

void TByteBuffer::Grow(std::size_t bytes) {
    const std::size_t capacity = std::max({2 * m_capacity, m_size + bytes, std::size_t{256}});
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0) {
        std::memcpy(data.get(), m_data.get(), m_size);
    }
    m_data = std::move(data);
    m_capacity = capacity;
}

void AppendInt(std::string& out, std::int64_t value) {
    char digits[20];
    const char* first = IntDigits(value, std::end(digits));
    out.append(first, static_cast<std::size_t>(std::end(digits) - first));
}

void ItemsByObject(const TqvTextRec* first, std::vector<const TqvTextRec*>& items) {
    items.clear();
    // The chain is mostly in this order already (a right-aligned item sorts by its right
    // edge): an insertion sort, which keeps the chain order of equal edges.
    for (const TqvTextRec* item = first; item != nullptr; item = item->Next.get()) {
        items.push_back(item);
        for (std::size_t k = items.size() - 1;
             k > 0 && items[k]->DrawRect.Left < items[k - 1]->DrawRect.Left; --k) {
            std::swap(items[k], items[k - 1]);
        }
    }
}

double ExportScale(double scale) {
    return std::isfinite(scale) && scale >= kMinExportScale && scale <= kMaxExportScale ? scale
                                                                                        : 1.0;
}

double ScaleFromText(const std::string& text) {
    try {
        return ExportScale(static_cast<double>(StrToFloatAnySep(text)));
    } catch (const EConvertError&) {
        return 1.0;
    }
}

std::string ScaleToText(double scale) {
    return FloatToStr(scale);
}

TqvExportOptionsForm::TqvExportOptionsForm(TComponent* owner, const char* name, int captionId)
    : TForm(owner) {
    SetName(name);
    setWindowTitle(EngineText(captionId));
    GroupBox1 = Named(new QGroupBox(this), "GroupBox1");
    m_options = new QVBoxLayout(GroupBox1);
    Button1 = MakeModalButton(this, this, "Button1", EngineText(kStrOK), mrOk);
    Button1->setDefault(true);
    Button2 = MakeModalButton(this, this, "Button2", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, Button1, Button2);
}

QCheckBox* TqvExportOptionsForm::AddOption(const char* name, int stringId, bool indented) {
    auto* option = MakeCheckBox(GroupBox1, name, stringId);
    if (indented) {
        auto* row = new QHBoxLayout;
        row->addSpacing(16);
        row->addWidget(option);
        m_options->addLayout(row);
    } else {
        m_options->addWidget(option);
    }
    return option;
}

void TqvExportOptionsForm::AddScales(bool withX) {
    Label1 = Named(new QLabel(EngineText(kStrScalingFactor), GroupBox1), "Label1");
    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0, 1, 4);
    const auto addEdit = [&](const char* labelName, const char* caption, const char* editName,
                             int column, QLabel*& label, QLineEdit*& edit) {
        label = Named(new QLabel(Text(caption), GroupBox1), labelName);
        edit = Named(new QLineEdit(GroupBox1), editName);
        label->setBuddy(edit);
        grid->addWidget(label, 1, column);
        grid->addWidget(edit, 1, column + 1);
    };
    if (withX) {
        addEdit("Label2", "X", "E1", 0, Label2, E1);
    }
    addEdit("Label3", "Y", "E2", 2, Label3, E2);
    m_options->addLayout(grid);
}

void TqvExportOptionsForm::FinishLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(ButtonRow(Button1, Button2));
    MakeDialogWindow(this);
}

void TqvExportOptionsForm::ShowScales(double scaleX, double scaleY) {
    if (E1 != nullptr) {
        E1->setText(ToQString(ScaleToText(scaleX)));
    }
    E2->setText(ToQString(ScaleToText(scaleY)));
}

void TqvExportOptionsForm::ReadScales(double& scaleX, double& scaleY) const {
    if (E1 != nullptr) {
        scaleX = ScaleFromText(FromQString(E1->text()));
    }
    scaleY = ScaleFromText(FromQString(E2->text()));
}

TqvTXTExportForm::TqvTXTExportForm(TComponent* owner)
    : TqvExportOptionsForm(owner, "qvTXTExportForm", kStrCaption) {
    CB1 = AddOption("CB1", kStrKillEmptyLines);
    CB2 = AddOption("CB2", kStrConvertToDos);
    CB3 = AddOption("CB3", kStrExportFrames);
    CB4 = AddOption("CB4", kStrPseudographic, true);
    CB5 = AddOption("CB5", kStrPageBreaks);
    AddScales(true);
    FinishLayout();
    Connect(CB3, &QCheckBox::clicked, this, &TqvTXTExportForm::CB3Click);
}

void TqvTXTExportForm::CB3Click() {
    CB4->setEnabled(CB3->isChecked());
}

TqvTextExport::TqvTextExport(TComponent* owner) : TqvTextExport(owner, true) {}

TqvTextExport::TqvTextExport(TComponent* owner, bool registerFilter)
    : TqvExportFilter(owner), m_registered(registerFilter) {
    if (m_registered) {
        RegisterExportFilter(this, LoadLocalizedStr(kStrDescription) + " (*.txt)", "*.txt");
    }
    ShowDialog = true;
}

TqvTextExport::~TqvTextExport() {
    ReleaseSpareRecords();
    // A descendant removed its own entry; this class's entry is only this filter's when
    // it made one.
    if (m_registered) {
        UnregisterExportFilter(this);
    }
}

int TqvTextExport::ShowModal() {
    if (!ShowDialog) {
        return mrOk;
    }
    TqvTXTExportForm form(nullptr);
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ConvertToOEM);
    form.CB3->setChecked(ExportFrames);
    form.CB4->setChecked(UsePseudographic);
    form.CB5->setChecked(PageBreaks);
    form.ShowScales(ScaleX, ScaleY);
    form.CB3Click();
    const int result = form.ShowModal();
    form.ReadScales(ScaleX, ScaleY);
    KillEmptyLines = form.CB1->isChecked();
    ConvertToOEM = form.CB2->isChecked();
    ExportFrames = form.CB3->isChecked();
    UsePseudographic = form.CB4->isChecked();
    PageBreaks = form.CB5->isChecked();
    return result;
}

void TqvTextExport::OnEndDoc() {
    ReleaseSpareRecords();
}

void TqvTextExport::OnBeginPage() {
    ClearLines();
    Lines.resize(kPageSlots);
    m_slotHeight = 14.0 / ExportScale(ScaleY);
    m_lastSlot = -1;
}

void TqvTextExport::ClearLines() {
    // Whole chains go onto the spare list, by their last item.
    m_tails.resize(Lines.size());
    for (std::size_t slot = 0; slot < Lines.size(); ++slot) {
        std::unique_ptr<TqvTextRec>& head = Lines[slot];
        if (!head) {
            continue;
        }
        TqvTextRec* last = m_tails[slot];
        if (last == nullptr) {
            for (last = head.get(); last->Next; last = last->Next.get()) {
            }
        }
        last->Next = std::move(m_spare);
        m_spare = std::move(head);
    }
    Lines.clear();
    m_tails.clear();
}

void TqvTextExport::ReleaseSpareRecords() noexcept {
    // One at a time: freeing the head of a long list would free its rest recursively.
    while (m_spare) {
        m_spare = std::move(m_spare->Next);
    }
}

std::unique_ptr<TqvTextRec> TqvTextExport::TakeTextRec() {
    if (!m_spare) {
        return std::make_unique<TqvTextRec>();
    }
    std::unique_ptr<TqvTextRec> item = std::move(m_spare);
    m_spare = std::move(item->Next);
    return item;
}

std::unique_ptr<TqvTextRec> TqvTextExport::NewTextRec() {
    std::unique_ptr<TqvTextRec> item = TakeTextRec();
    // The strings keep their room for the new texts.
    item->Text.clear();
    item->X = 0;
    item->DrawRect = {};
    item->FrameTyp = 0;
    item->FillColor = 0;
    ClearFont(*item);
    return item;
}

int TqvTextExport::ComputeSlot(int y) {
    m_lastY = y;
    m_lastSlot =
        static_cast<int>(std::max<std::int64_t>(RoundWithin(y / m_slotHeight, kMaxSlot), 0));
    return m_lastSlot;
}

double TqvTextExport::ColumnWidth(double units) const {
    return units / ExportScale(ScaleX);
}

std::int64_t TqvTextExport::ColumnAt(std::int64_t x, double columnWidth) {
    return RoundWithin(static_cast<double>(x) / columnWidth, kMaxColumn);
}

int TqvTextExport::FontSize(const TFont& font) {
    const TSizeCache& last = m_sizes[m_lastSize];
    if (last.Height == font.Height() && last.Resolution == font.PixelsPerInch()) {
        return last.Size;
    }
    for (std::size_t i = 0; i < m_sizes.size(); ++i) {
        const TSizeCache& known = m_sizes[i];
        if (known.Height == font.Height() && known.Resolution == font.PixelsPerInch()) {
            m_lastSize = i;
            return known.Size;
        }
    }
    m_lastSize = m_nextSize;
    m_sizes[m_nextSize] = {font.Height(), font.PixelsPerInch(), font.Size()};
    m_nextSize = (m_nextSize + 1) % m_sizes.size();
    return m_sizes[m_lastSize].Size;
}

int TqvTextExport::LastUsedSlot() const {
    for (int slot = static_cast<int>(Lines.size()) - 1; slot >= 0; --slot) {
        if (Lines[static_cast<std::size_t>(slot)]) {
            return slot;
        }
    }
    return -1;
}

void TqvTextExport::OnText(const TRect& drawRect, int x, int y, const std::string& text,
                           int frameTyp, TqvView* view) {
    if (view == nullptr) {
        return;
    }
    // Every field is set here, so a record of an earlier page needs no zeroing first.
    std::unique_ptr<TqvTextRec> item = TakeTextRec();
    item->X = x;
    item->Text.assign(text);
    item->DrawRect = drawRect;
    item->FrameTyp = frameTyp;
    item->FillColor = view->FillColor;
    // Text objects are mostly of the class itself, which needs no search of the hierarchy.
    auto* memo = typeid(*view) == typeid(TqvMemoView) ? static_cast<TqvMemoView*>(view)
                                                      : dynamic_cast<TqvMemoView*>(view);
    if (memo != nullptr) {
        const std::string& name = memo->Font.Name();
        item->FontName.assign(name.data(), std::min<std::size_t>(name.size(), 32));
        item->FontSize = FontSize(memo->Font);
        item->FontStyle = FontStyleToCode(memo->Font.Style());
        item->FontColor = memo->Font.Color();
        item->FontCharset = memo->Font.Charset();
        // The horizontal part of the alignment: rotation and vertical bits do not move
        // the text on a row.
        item->Alignment = memo->Alignment & kAlignHorizontal;
        if (item->Alignment == kAlignRight) {
            item->X = drawRect.Right;
        }
    } else {
        ClearFont(*item);
    }
    Link(std::move(item), SlotOf(y));
}

void TqvTextExport::InsertTextRec(std::unique_ptr<TqvTextRec> item, int slot) {
    Link(std::move(item), slot);
}

void TqvTextExport::LinkAnywhere(std::unique_ptr<TqvTextRec>&& item, int slot) {
    const auto index = static_cast<std::size_t>(std::clamp(slot, 0, kMaxSlot));
    if (index >= Lines.size()) {
        Lines.resize(index + 1);
    }
    if (m_tails.size() != Lines.size()) {
        m_tails.resize(Lines.size());
    }
    // Lines mostly come from left to right: the chain's last item is looked at first.
    TqvTextRec*& tail = m_tails[index];
    std::unique_ptr<TqvTextRec>* link = &Lines[index];
    if (*link && tail != nullptr && tail->X < item->X) {
        link = &tail->Next;
    }
    while (*link && (*link)->X < item->X) {
        link = &(*link)->Next;
    }
    if (!*link) {
        tail = item.get();
    }
    item->Next = std::move(*link);
    *link = std::move(item);
}

void TqvTextExport::DrawFrame(const TqvTextRec& item, std::int64_t& current, TColumns& columns) {
    const std::int64_t left = columns(item.DrawRect.Left);
    const std::int64_t width = columns(item.DrawRect.Right) - left + 1;
    const int frame = item.FrameTyp;
    const auto rows = [this] { return static_cast<std::int64_t>(m_rowCount); };
    if ((frame & kFrameTop) != 0) {
        if (m_rowCount == 0) {
            AddRow();
            current = 1;
        } else if (current == 0) {
            // Sides drawn before on the page's first row: the top line goes above them.
            PageLines.emplace(PageLines.begin());
            ++m_rowCount;
            current = 1;
        } else if (HoldsText(PageLines[static_cast<std::size_t>(current - 1)])) {
            AddRow();
            current = rows();
        }
        DrawBorder(PageLines[static_cast<std::size_t>(current - 1)], left, width, frame, kTopLeft,
                   kTopRight);
    }
    if ((frame & kFrameBottom) != 0) {
        while (rows() < current + 2) {
            AddRow();
        }
        DrawBorder(PageLines[static_cast<std::size_t>(current + 1)], left, width, frame,
                   kBottomLeft, kBottomRight);
    }
    if ((frame & (kFrameLeft | kFrameRight)) != 0) {
        if (current >= rows()) {
            AddRow();
            current = rows() - 1;
        }
        TqvTextRow& row = PageLines[static_cast<std::size_t>(current)];
        if ((frame & kFrameLeft) != 0) {
            DrawRun(row, left, 1, kVertical);
        }
        if ((frame & kFrameRight) != 0) {
            DrawRun(row, left + width - 1, 1, kVertical);
        }
    }
}

TqvTextRow& TqvTextExport::AddRow() {
    if (m_rowCount == PageLines.size()) {
        PageLines.emplace_back();
    } else {
        PageLines[m_rowCount].Text.clear();
        PageLines[m_rowCount].Frame.clear();
    }
    return PageLines[m_rowCount++];
}

void TqvTextExport::OnEndPage() {
    const int last = LastUsedSlot();
    TColumns columns(ColumnWidth(6.5));
    // The rows of the page before are reused for their room; the rest go at the end.
    m_rowCount = 0;
    TByteBuffer& row = m_row;
    for (int slot = 0; slot <= last; ++slot) {
        row.Clear();
        std::int64_t end = 0;
        auto current = static_cast<std::int64_t>(m_rowCount);
        bool empty = true;
        for (const TqvTextRec* item = Lines[static_cast<std::size_t>(slot)].get(); item != nullptr;
             item = item->Next.get()) {
            empty = false;
            const auto length = static_cast<std::int64_t>(item->Text.size());
            std::int64_t column = columns(item->X);
            if (item->Alignment == kAlignRight) {
                column -= length;
            }
            const auto pad = static_cast<std::size_t>(std::max<std::int64_t>(column - end, 0));
            row.Room(pad + item->Text.size());
            row.PutFill(' ', pad);
            char* text = row.Data() + row.Size();
            row.Put(item->Text);
            // A text's control characters (a tab from a log line) are blanks: a text must not
            // move the columns after it, and only frame cells draw frames.
            std::replace_if(
                text, text + item->Text.size(),
                [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
            end = column + length;
            if (ExportFrames && item->FrameTyp != 0) {
                DrawFrame(*item, current, columns);
            }
        }
        if (KillEmptyLines && empty) {
            continue;
        }
        if (current >= static_cast<std::int64_t>(m_rowCount)) {
            AddRow().Text.assign(row.View());
        } else {
            MergeRow(PageLines[static_cast<std::size_t>(current)], row.View());
        }
    }
    if (PageBreaks) {
        AddRow().Text.assign(1, kFormFeed);
    }
    PageLines.resize(m_rowCount);
    MakePageText();
    WriteToStream(m_page.View());
}

void TqvTextExport::MakePageText() {
    TByteBuffer& out = m_page;
    out.Clear();
    for (const TqvTextRow& row : PageLines) {
        out.Room(row.Text.size() + 2);
        const std::size_t start = out.Size();
        out.Put(row.Text);
        char* bytes = out.Data() + start;
        if (ConvertToOEM) {
            CharToOemBuff(bytes, bytes, row.Text.size());
        }
        // Frame characters after the conversion: box bytes are DOS bytes already.
        for (std::size_t i = 0; i < row.Frame.size(); ++i) {
            if (const int code = row.Frame[i]; code != 0) {
                bytes[i] =
                    UsePseudographic ? static_cast<char>(kBoxFrame[code]) : kAsciiFrame[code];
            }
        }
        out.Put("\r\n");
    }
}
