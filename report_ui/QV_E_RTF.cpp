/*
 * Turns each page's text records and pictures into RTF. OnBeginDoc writes only the head; OnData
 * gathers a page's pictures, and OnEndPage appends them and the page's line slots to Body, as
 * tabbed paragraphs or as table rows. Fonts and colours get their numbers while the rows are made,
 * so their tables are complete only at OnEndDoc, which writes them ahead of the body. Horizontal
 * positions pass through Twips, and m_twips keeps results as text until the scale or the paper
 * changes.
 */
#include "report_ui/QV_E_RTF.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/core/NumberText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 54820;
constexpr int kStrKillEmptyLines = 54801;
constexpr int kStrExportPictures = 54821;
constexpr int kStrConvertToTable = 54822;
constexpr int kStrPageBreaks = 54805;
constexpr int kStrDescription = 55218;

// Between table rows of different cells: readers take a run of rows for one table and
// would lay every row out on the cells of its first.
constexpr char kTableSeparator[] = "\\pard\\plain\\sl-1\\slmult0\\fs2\\par\r\n";
// The negative line spacing is an exact height, here one twip, so the paragraph takes almost no
// room. Unlike the separator above, it also carries the word that starts a paragraph on a new
// page.
constexpr char kTablePageBreak[] = "\\pard\\plain\\pagebb\\sl-1\\slmult0\\fs2\\par\r\n";

// Style codes of the text records.
constexpr int kItalic = 1;
constexpr int kBold = 2;
constexpr int kUnderline = 4;

// The style words that turn `from` into `to`: on words for new styles; off words for
// styles that end, since the slot's texts share one group. At most 20 bytes.
void PutStyleChange(TByteBuffer& out, int from, int to) {
    struct Word {
        int Bit;
        const char* On;
        const char* Off;
    };
    constexpr Word kWords[] = {
        {kItalic, "\\i", "\\i0"}, {kBold, "\\b", "\\b0"}, {kUnderline, "\\ul", "\\ulnone"}};
    // From italic (1) to bold (2) this writes \i0\b. A bit set on both sides, or on neither,
    // writes nothing.
    for (const Word& word : kWords) {
        if ((to & word.Bit) != 0 && (from & word.Bit) == 0) {
            out.Put(word.On);
        } else if ((to & word.Bit) == 0 && (from & word.Bit) != 0) {
            out.Put(word.Off);
        }
    }
}

// Room for the longest words an item can add besides its text.
constexpr std::size_t kItemWords = 128;

// White text (or text of no colour) is written in black.
TColor TextColor(TColor color) {
    // The colour is resolved before the comparison, so a system colour that shows as white turns
    // black too. Other colours are returned unresolved; ColorNumber resolves them.
    return color == clNone || (ColorToRGB(color) & 0xFFFFFF) == clWhite ? clBlack : color;
}

} // namespace

TqvRTFExportForm::TqvRTFExportForm(TComponent* owner)
    : TqvExportOptionsForm(owner, "qvRTFExportForm", kStrCaption) {
    CB1 = AddOption("CB1", kStrKillEmptyLines);
    CB2 = AddOption("CB2", kStrExportPictures);
    CB3 = AddOption("CB3", kStrConvertToTable);
    CB5 = AddOption("CB5", kStrPageBreaks);
    AddScales(true);
    FinishLayout();
}

TqvRTFExport::TqvRTFExport(TComponent* owner) : TqvTextExport(owner, false) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription) + " (*.rtf)", "*.rtf");
    ScaleX = 1.3;
}

TqvRTFExport::~TqvRTFExport() {
    UnregisterExportFilter(this);
}

int TqvRTFExport::ShowModal() {
    // Without the dialog the export uses the settings its fields already hold.
    if (!ShowDialog) {
        return mrOk;
    }
    TqvRTFExportForm form(nullptr);
    form.CB1->setChecked(KillEmptyLines);
    form.CB2->setChecked(ExportBitmaps);
    form.CB3->setChecked(ConvertToTable);
    form.CB5->setChecked(PageBreaks);
    form.ShowScales(ScaleX, ScaleY);
    const int result = form.ShowModal();
    form.ReadScales(ScaleX, ScaleY);
    KillEmptyLines = form.CB1->isChecked();
    ExportBitmaps = form.CB2->isChecked();
    ConvertToTable = form.CB3->isChecked();
    PageBreaks = form.CB5->isChecked();
    return result;
}

std::int64_t TqvRTFExport::Twips(std::int64_t x) const {
    // Far beyond any page: a damaged position gives no absurd number.
    constexpr std::int64_t kMaxTwips = std::int64_t{1} << 40;
    // With 2 in m_unitsPerTwentyTwips a unit is 10 twips, so x = 100 becomes 1000. With 1 it would
    // be 20 twips, more than the real size, so the second branch takes about 15.716 and 100
    // becomes 1572.
    const double twips = 20 / m_unitsPerTwentyTwips <= kRtfTwipsPerUnit
                             ? static_cast<double>(x) / m_unitsPerTwentyTwips * 20
                             : static_cast<double>(x) * kRtfTwipsPerUnit;
    // A position left of the page becomes 0 and one past the right edge becomes the paper's width.
    // Different positions can therefore give the same twips, which AppendTableRow allows for.
    return std::clamp<std::int64_t>(RoundWithin(twips, kMaxTwips), 0, m_paperTwips);
}

void TqvRTFExport::PutTwips(TByteBuffer& out, std::int64_t x) {
    // A position's place is its value modulo 64, so 5 and 69 share one and replace each other;
    // that is why X is compared too. An entry holds only for the present scale and paper, so code
    // that changes either must empty m_twips.
    TTwipsText& known = m_twips[static_cast<std::size_t>(x) % m_twips.size()];
    if (!known.Known || known.X != x) {
        std::string digits;
        AppendInt(digits, Twips(x));
        known.X = x;
        known.Length = static_cast<std::uint8_t>(digits.size());
        std::memcpy(known.Digits, digits.data(), digits.size());
        known.Known = true;
    }
    out.Put(std::string_view(known.Digits, known.Length));
}

void TqvRTFExport::OnBeginDoc() {
    BeginRtfDocument(FileName);
    m_previousPara.clear();
    const TqvExportPaper paper = ExportPaperOf(*this, 1);
    // The first page's paper serves the whole document. Its width is the upper limit in Twips, so
    // it must be set before a position is converted.
    m_paperTwips = TenthsToTwips(paper.Width);
    // Positions are kept on this paper.
    m_twips.fill({});
    WriteToStream("{\\rtf1\\ansi\\ansicpg1251\r\n" + RtfPaperWords(paper) +
                  "\\margl0\\margr0\\margt600\\margb600\r\n");
}

void TqvRTFExport::OnAbortDoc() noexcept {
    DiscardRtfDocument();
    TqvTextExport::OnAbortDoc();
}

void TqvRTFExport::OnData(int x, int y, TqvView* view) {
    auto* picture = dynamic_cast<TqvPictureView*>(view);
    if (!ExportBitmaps || picture == nullptr) {
        return;
    }
    const TGraphic* graphic = picture->Picture.Graphic();
    if (graphic != nullptr && !graphic->Empty()) {
        // The graphic is turned into BMP bytes here, so OnEndPage does not need the view.
        Pictures.push_back(MakeRtfPicture(x, y, view->Width, view->Height, *graphic));
    }
}

void TqvRTFExport::OnEndPage() {
    // The scale is read again at each page's end, so a changed ScaleX takes effect there; the kept
    // texts belong to the old scale and are dropped.
    const double unitsPerTwentyTwips = 1.3 / ExportScale(ScaleX);
    if (unitsPerTwentyTwips != m_unitsPerTwentyTwips) {
        m_unitsPerTwentyTwips = unitsPerTwentyTwips;
        m_twips.fill({});
    }
    // PageWritten is still false on the first page, so breaks stand between pages only.
    if (PageWritten && PageBreaks) {
        // Readers place a page break word that follows a table after the next table: a
        // table page begins with a paragraph made to begin a page.
        Body += ConvertToTable ? kTablePageBreak : "\\page\r\n";
    }
    for (const TqvRtfPicture& picture : Pictures) {
        TqvRtfPictureFrame frame;
        frame.PosX = Twips(picture.X);
        // 200 / 13 is about 15.38 twips a unit: Y = 26 becomes 400.
        frame.PosY = RoundDiv(std::int64_t{picture.Y} * 200, 13);
        frame.Height = std::int64_t{picture.Height} * 20;
        frame.Width = std::int64_t{picture.Width} * 20;
        // 26.46875 hundredths of a millimetre a unit.
        frame.PicW = RoundDiv(std::int64_t{picture.Width} * 847, 32);
        frame.PicH = RoundDiv(std::int64_t{picture.Height} * 847, 32);
        AppendRtfPicture(Body, frame, picture);
    }
    Pictures.clear();
    // Slots after the last used one write nothing even when empty lines are kept, so a page does
    // not end in a run of blank paragraphs.
    const int last = LastUsedSlot();
    for (int slot = 0; slot <= last; ++slot) {
        AppendRow(Lines[static_cast<std::size_t>(slot)].get());
    }
    if (ConvertToTable) {
        Body += "\\pard\r\n";
        // The next page's first row is then not compared with this page's last one and gets no
        // separator.
        m_previousPara.clear();
    }
    PageWritten = true;
    FlushBody();
}

void TqvRTFExport::AppendRow(const TqvTextRec* first) {
    // A slot dropped with KillEmptyLines leaves m_previousPara alone, so the rows on both sides
    // still count as neighbours. A written blank paragraph ends the run of rows itself, and the
    // next row needs no separator.
    if (first == nullptr) {
        if (!KillEmptyLines) {
            Body += "{\\pard \\par}\r\n";
            m_previousPara.clear();
        }
        return;
    }
    if (ConvertToTable) {
        AppendTableRow(first);
        return;
    }
    TByteBuffer& para = m_para;
    TByteBuffer& content = m_content;
    // Tab stops are paragraph properties and must stand before the text, so one pass over the
    // items fills two buffers, joined at the end: all the stops, then one group with a tab and a
    // text per item.
    BeginRowBuffers("\\pard");
    const TqvTextRec* previous = nullptr;
    for (const TqvTextRec* item = first; item != nullptr; item = item->Next.get()) {
        para.Room(kItemWords);
        content.Room(kItemWords + RtfTextRoom(item->Text));
        // This word applies to the stop named next, so it must come before \tx. Any other
        // alignment gets a left stop.
        if (item->Alignment == kAlignRight) {
            para.Put("\\tqr");
        }
        para.Put("\\tx");
        PutTwips(para, item->X);
        content.Put("\\tab");
        // The texts share one group, so the previous item's format is still in force and only
        // differences are written.
        PutFormat(content, *item, previous);
        content.Put(' ');
        PutRtfText(content, item->Text);
        previous = item;
    }
    para.Put('{');
    content.Room(16);
    content.Put("\\par}\r\n");
    Body += para.View();
    Body += content.View();
}

void TqvRTFExport::BeginRowBuffers(std::string_view head) {
    m_para.Clear();
    m_content.Clear();
    m_para.Room(64);
    m_para.Put(head);
}

void TqvRTFExport::AppendTableRow(const TqvTextRec* first) {
    TByteBuffer& para = m_para;
    TByteBuffer& content = m_content;
    BeginRowBuffers("\\trowd \\trgaph0\\trleft");
    // Each text's cell is its object's width, so a text that fits its object fits its cell,
    // and at least its text's; a cell keeps no room free beside its text.
    std::int64_t right = Twips(first->DrawRect.Left);
    // This is the edge reached so far; it begins at the first object's left side, where the row
    // begins too.
    para.PutInt(right);
    for (const TqvTextRec* item = first; item != nullptr; item = item->Next.get()) {
        para.Room(2 * kItemWords);
        content.Room(2 * kItemWords + RtfTextRoom(item->Text));
        const std::int64_t left = Twips(item->DrawRect.Left);
        // Each \cellx among the row's words needs its \cell among the contents, so both buffers
        // must grow together, here and below.
        if (left > right) {
            // An empty cell up to the object.
            para.Put("\\cellx");
            para.PutInt(left);
            content.Put("\\pard\\intbl\\cell ");
        }
        // Edges must rise from cell to cell, hence the one twip at least, even where Twips puts
        // several objects on the paper's edge. With left and right at 1000, an object ending at
        // 2000 and a text width of 1200, the cell ends at 2200. A next object at 2100 then gets no
        // empty cell, and its own cell starts at 2200.
        right = std::max({Twips(item->DrawRect.Right), std::max(left, right) + 1,
                          std::max(left, right) + TextWidth(*item)});
        para.Put("\\cellx");
        para.PutInt(right);
        constexpr const char* kAlignmentWords[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
        content.Put("\\pard\\intbl");
        content.Put(kAlignmentWords[item->Alignment & kAlignHorizontal]);
        // Every cell is a group of its own and repeats its formatting.
        content.Put('{');
        PutFormat(content, *item, nullptr);
        content.Put(' ');
        PutRtfText(content, item->Text);
        content.Put("}\\cell ");
    }
    content.Room(16);
    content.Put("\\row\r\n");
    // The words hold only the row's start and its cell edges, so equal words mean equal cells, and
    // such rows can stay one table.
    if (!m_previousPara.empty() && para.View() != m_previousPara) {
        Body += kTableSeparator;
    }
    m_previousPara.assign(para.View());
    Body += para.View();
    Body += content.View();
}

std::int64_t TqvRTFExport::TextWidth(const TqvTextRec& item) {
    m_font.SetName(item.FontName);
    m_font.SetSize(item.FontSize);
    m_font.SetStyle(CodeToFontStyle(item.FontStyle));
    m_font.SetCharset(item.FontCharset);
    m_textLine[0] = item.Text;
    // A text of 1000 twips gets 1000 + 20 + 20 = 1040.
    return TqvRtfTextMeasure::CellWidth(m_measure.Extent(m_font, m_textLine).first);
}

void TqvRTFExport::PutFormat(TByteBuffer& out, const TqvTextRec& item, const TqvTextRec* previous) {
    const bool all = previous == nullptr;
    if (all || item.FontName != previous->FontName) {
        out.Put("\\f");
        out.PutInt(FontNumber(item.FontName, item.FontCharset));
    }
    if (all || item.FontSize != previous->FontSize) {
        out.Put("\\fs");
        // RTF counts font sizes in half points: 10 points are written as 20.
        out.PutInt(std::int64_t{item.FontSize} * 2);
    }
    if (all || item.FontStyle != previous->FontStyle) {
        PutStyleChange(out, all ? 0 : previous->FontStyle, item.FontStyle);
    }
    const TColor color = TextColor(item.FontColor);
    // Both colours pass through TextColor first, so going from white to black writes nothing.
    if (all || color != TextColor(previous->FontColor)) {
        out.Put("\\cf");
        out.PutInt(ColorNumber(color));
    }
}

void TqvRTFExport::OnEndDoc() {
    // The body arrives in pieces and each goes on to the stream, so a long report is not gathered
    // in memory.
    EndRtfDocument([this](std::string_view bytes) { WriteToStream(bytes); });
    TqvTextExport::OnEndDoc();
}
