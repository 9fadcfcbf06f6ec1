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

#include "platform/core/FloatText.h"
#include "platform/core/OemText.h"
#include "platform/core/Rounding.h"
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

void PadRow(TqvTextRow& row, std::int64_t length) {
    if (length > static_cast<std::int64_t>(row.Text.size())) {
        row.Text.resize(static_cast<std::size_t>(length), ' ');
        row.Frame.resize(static_cast<std::size_t>(length), 0);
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
        if (row.Frame[i] == 0 && row.Text[i] != ' ') {
            return true;
        }
    }
    return false;
}

// Frame cells and text already on the row win; its blanks take the new text.
void MergeRow(TqvTextRow& row, const std::string& text) {
    PadRow(row, static_cast<std::int64_t>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (row.Frame[i] == 0 && row.Text[i] == ' ') {
            row.Text[i] = text[i];
        }
    }
}

} // namespace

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

void TqvTextExport::OnBeginPage() {
    ClearLines();
    Lines.resize(kPageSlots);
}

int TqvTextExport::SlotOf(int y) const {
    const std::int64_t slot = Round(static_cast<Extended>(y) / (14.0 / ExportScale(ScaleY)));
    return static_cast<int>(std::clamp<std::int64_t>(slot, 0, kMaxSlot));
}

std::int64_t TqvTextExport::ColumnOf(std::int64_t x, double unitsPerColumn) const {
    const std::int64_t column =
        Round(static_cast<Extended>(x) / (unitsPerColumn / ExportScale(ScaleX)));
    return std::clamp(column, -kMaxColumn, kMaxColumn);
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
    auto item = std::make_unique<TqvTextRec>();
    item->X = x;
    item->Text = text;
    if (auto* memo = dynamic_cast<TqvMemoView*>(view)) {
        item->FontName = memo->Font.Name().substr(0, 32);
        item->FontSize = memo->Font.Size();
        item->FontStyle = FontStyleToCode(memo->Font.Style());
        item->FontColor = memo->Font.Color();
        item->FontCharset = memo->Font.Charset();
        // The horizontal part of the alignment: rotation and vertical bits do not move
        // the text on a row.
        item->Alignment = memo->Alignment & kAlignHorizontal;
        if (item->Alignment == kAlignRight) {
            item->X = drawRect.Right;
        }
    }
    item->DrawRect = drawRect;
    item->FrameTyp = frameTyp;
    item->FillColor = view->FillColor;
    InsertTextRec(std::move(item), SlotOf(y));
}

void TqvTextExport::InsertTextRec(std::unique_ptr<TqvTextRec> item, int slot) {
    slot = std::clamp(slot, 0, kMaxSlot);
    if (static_cast<std::size_t>(slot) >= Lines.size()) {
        Lines.resize(static_cast<std::size_t>(slot) + 1);
    }
    std::unique_ptr<TqvTextRec>* link = &Lines[static_cast<std::size_t>(slot)];
    while (*link && (*link)->X < item->X) {
        link = &(*link)->Next;
    }
    item->Next = std::move(*link);
    *link = std::move(item);
}

void TqvTextExport::DrawFrame(const TqvTextRec& item, std::int64_t& current) {
    const std::int64_t left = ColumnOf(item.DrawRect.Left, 6.5);
    const std::int64_t width = ColumnOf(item.DrawRect.Right, 6.5) - left + 1;
    const int frame = item.FrameTyp;
    const auto rows = [this] { return static_cast<std::int64_t>(PageLines.size()); };
    if ((frame & kFrameTop) != 0) {
        if (PageLines.empty()) {
            PageLines.emplace_back();
            current = 1;
        } else if (current == 0) {
            // Sides drawn before on the page's first row: the top line goes above them.
            PageLines.emplace(PageLines.begin());
            current = 1;
        } else if (HoldsText(PageLines[static_cast<std::size_t>(current - 1)])) {
            PageLines.emplace_back();
            current = rows();
        }
        DrawBorder(PageLines[static_cast<std::size_t>(current - 1)], left, width, frame, kTopLeft,
                   kTopRight);
    }
    if ((frame & kFrameBottom) != 0) {
        while (rows() < current + 2) {
            PageLines.emplace_back();
        }
        DrawBorder(PageLines[static_cast<std::size_t>(current + 1)], left, width, frame,
                   kBottomLeft, kBottomRight);
    }
    if ((frame & (kFrameLeft | kFrameRight)) != 0) {
        if (current >= rows()) {
            PageLines.emplace_back();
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

void TqvTextExport::OnEndPage() {
    const int last = LastUsedSlot();
    PageLines.clear();
    std::string row;
    for (int slot = 0; slot <= last; ++slot) {
        row.clear();
        std::int64_t end = 0;
        auto current = static_cast<std::int64_t>(PageLines.size());
        bool empty = true;
        for (const TqvTextRec* item = Lines[static_cast<std::size_t>(slot)].get(); item != nullptr;
             item = item->Next.get()) {
            empty = false;
            const auto length = static_cast<std::int64_t>(item->Text.size());
            std::int64_t column = ColumnOf(item->X, 6.5);
            if (item->Alignment == kAlignRight) {
                column -= length;
            }
            if (column > end) {
                row.append(static_cast<std::size_t>(column - end), ' ');
            }
            row += item->Text;
            end = column + length;
            if (ExportFrames && item->FrameTyp != 0) {
                DrawFrame(*item, current);
            }
        }
        if (KillEmptyLines && empty) {
            continue;
        }
        if (current >= static_cast<std::int64_t>(PageLines.size())) {
            PageLines.push_back({row, std::string(row.size(), 0)});
        } else {
            MergeRow(PageLines[static_cast<std::size_t>(current)], row);
        }
    }
    if (PageBreaks) {
        PageLines.push_back({std::string(1, kFormFeed), std::string(1, 0)});
    }
    WriteToStream(PageText());
}

std::string TqvTextExport::PageText() const {
    std::string out;
    std::string bytes;
    for (const TqvTextRow& row : PageLines) {
        bytes = row.Text;
        if (ConvertToOEM) {
            CharToOemBuff(bytes.data(), bytes.data(), bytes.size());
        }
        // Frame characters after the conversion: box bytes are DOS bytes already.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (const int code = row.Frame[i]; code != 0) {
                bytes[i] =
                    UsePseudographic ? static_cast<char>(kBoxFrame[code]) : kAsciiFrame[code];
            }
        }
        out += bytes;
        out += "\r\n";
    }
    return out;
}
