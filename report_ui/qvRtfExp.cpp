/*
 * Writes report pages as an RTF document: memos and rich texts become cells of table rows, other
 * objects become bitmaps. OnData queues each object of a selected page, and the OnText calls that
 * follow replace a memo's own lines with the lines shown. OnEndPage sorts the queue, and WritePage
 * turns it into cells and then rows in Body. A running position in twips, flowY, decides how much
 * empty room goes above each row. OnBeginDoc has to run first, as it sets the page counter and the
 * paper that later pages are compared with; OnEndDoc or OnAbortDoc closes the run. The settings
 * come from the dialog that ShowModal opens.
 */
#include "report_ui/qvRtfExp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/core/AnsiText.h"
#include "platform/core/FloatText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/BmpFormat.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Prntr.h"
#include "report/QV_Rich.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_E_TXT.h"
#include "report_ui/QV_RichForm.h"

namespace {

constexpr int kStrCaption = 54871;
constexpr int kStrPageProperties = 54845;
constexpr int kStrTopMargin = 54846;
constexpr int kStrLeftMargin = 54847;
constexpr int kStrScaleX = 54848;
constexpr int kStrScaleY = 54849;
constexpr int kStrPageRange = 53044;
constexpr int kStrPages = 53047;
constexpr int kStrRangeHint = 53048;
constexpr int kStrQuality = 54850;
constexpr int kStrPageBreaks = 54860;
constexpr int kStrPictures = 54863;
constexpr int kStrDescription = 54870;

// An object drawn larger than this many pixels is left out: no page holds one, and a
// damaged size must not ask for gigabytes.
constexpr std::int64_t kMaxPicturePixels = std::int64_t{1} << 27;

// Style codes of the engine.
constexpr int kItalic = 1;
constexpr int kBold = 2;
constexpr int kUnderline = 4;

// The order must match frameBits in AppendBorderWords, since one index picks both. An entry holds
// 23 characters and the terminator; these have 22.
constexpr char kBorderWords[][24] = {"\\clbrdrl\\brdrw15\\brdrs", "\\clbrdrr\\brdrw15\\brdrs",
                                     "\\clbrdrt\\brdrw15\\brdrs", "\\clbrdrb\\brdrw15\\brdrs"};

// The frame lines of a cell (left, right, top, bottom).
void AppendBorderWords(std::string& out, int frameTyp) {
    const int frameBits[] = {kFrameLeft, kFrameRight, kFrameTop, kFrameBottom};
    for (int i = 0; i < 4; ++i) {
        if ((frameTyp & frameBits[i]) != 0) {
            out += kBorderWords[i];
        }
    }
}

// The lines joined by RTF line breaks (CR LF is none in RTF), escaped.
void AppendLines(std::string& out, const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so three lines give two breaks and the
        // cell does not end in a blank line.
        if (i > 0) {
            out += "\\line ";
        }
        AppendRtfText(out, lines[i]);
    }
}

// The scale in whole percent (1 to 10000; 100 for a scale out of range).
std::int64_t PercentOf(double scale) {
    // Rounding matters because a scale such as 0.29 is stored slightly below its value: times 100
    // it is a little under 29 and would be cut to 28.
    return Round(static_cast<Extended>(ExportScale(scale)) * 100);
}

// v report units at `percent` in twips: Round(v x percent x 15.05 / 100), but no more than
// the unit's real size.
std::int64_t Twips(std::int64_t v, std::int64_t percent) {
    if (static_cast<double>(percent) * 15.05 / 100 > kRtfTwipsPerUnit) {
        return Round(static_cast<Extended>(v) * kRtfTwipsPerUnit);
    }
    // Whole numbers keep the product exact: 1505 is 15.05 times 100, and the other 100 in the
    // divisor turns the percent into a factor. 200 units at 50 % give 200 x 50 x 1505 / 10000 =
    // 1505 twips.
    return RoundDiv(v * percent * 1505, 10000);
}

// Hundredths of a millimetre of twips.
std::int64_t TwipsToHundredths(std::int64_t twips) {
    // An inch is 1440 twips or 2540 hundredths of a millimetre, so 720 twips give 1270.
    return RoundDiv(twips * 2540, 1440);
}

// Ends a page's last table: a paragraph of no height to speak of, which also carries the
// page or section break to the next page.
constexpr char kPageEnd[] = "\\pard\\plain\\sl-1\\slmult0\\fs2";
// Between table rows of different cells: readers take a run of rows for one table and
// would lay every row out on the cells of its first.
constexpr char kTableSeparator[] = "\\pard\\plain\\sl-1\\slmult0\\fs2\\par\r\n";
// The height readers give a blank paragraph at least.
constexpr std::int64_t kSeparatorTwips = 2;

// A whole percentage from 1 to 10000, else EConvertError.
std::int64_t PercentFromText(const std::string& text) {
    const std::int32_t percent = StrToInt(text);
    if (percent < 1 || percent > 10000) {
        throw EConvertError("'" + text + "' is not a scale from 1 to 10000 %");
    }
    return percent;
}

} // namespace

// Each widget gets a parent as it is made, so Qt deletes it with the form. The texts and ticks set
// here are only defaults: TqvRtfAdvExport::ShowModal overwrites all of them but the empty page
// range before the form is shown.
TqvRtfExpSet::TqvRtfExpSet(TComponent* owner) : TForm(owner) {
    SetName("qvRtfExpSet");
    setWindowTitle(EngineText(kStrCaption));
    GroupPageSettings =
        Named(new QGroupBox(EngineText(kStrPageProperties), this), "GroupPageSettings");
    const auto label = [](QWidget* parent, const char* name, const QString& text) {
        return Named(new QLabel(text, parent), name);
    };
    const auto edit = [](QWidget* parent, const char* name, const char* text) {
        return Named(new QLineEdit(Text(text), parent), name);
    };
    TopM = label(GroupPageSettings, "TopM", EngineText(kStrTopMargin));
    E_TMargin = edit(GroupPageSettings, "E_TMargin", "0");
    LeftM = label(GroupPageSettings, "LeftM", EngineText(kStrLeftMargin));
    E_LMargin = edit(GroupPageSettings, "E_LMargin", "0");
    ScX = label(GroupPageSettings, "ScX", EngineText(kStrScaleX));
    E_ScaleX = edit(GroupPageSettings, "E_ScaleX", "100");
    Label1 = label(GroupPageSettings, "Label1", Text("%"));
    ScY = label(GroupPageSettings, "ScY", EngineText(kStrScaleY));
    E_ScaleY = edit(GroupPageSettings, "E_ScaleY", "100");
    Label2 = label(GroupPageSettings, "Label2", Text("%"));
    GroupPageRange = Named(new QGroupBox(EngineText(kStrPageRange), this), "GroupPageRange");
    Pages = label(GroupPageRange, "Pages", EngineText(kStrPages));
    E_Range = edit(GroupPageRange, "E_Range", "");
    Pages->setBuddy(E_Range);
    Descr = label(GroupPageRange, "Descr", EngineText(kStrRangeHint));
    Descr->setWordWrap(true);
    GroupCellProp = Named(new QGroupBox(EngineText(kStrQuality), this), "GroupCellProp");
    CB_PageBreaks = MakeCheckBox(GroupCellProp, "CB_PageBreaks", kStrPageBreaks);
    CB_PageBreaks->setChecked(true);
    CB_Pictures = MakeCheckBox(GroupCellProp, "CB_Pictures", kStrPictures);
    CB_Pictures->setChecked(true);
    OK = MakeModalButton(this, this, "OK", EngineText(kStrOK), mrOk);
    OK->setDefault(true);
    Cancel = MakeModalButton(this, this, "Cancel", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, OK, Cancel);

    // Three columns: label, field and percent sign. The margin rows leave the third one empty.
    auto* settings = new QGridLayout(GroupPageSettings);
    settings->addWidget(TopM, 0, 0);
    settings->addWidget(E_TMargin, 0, 1);
    settings->addWidget(LeftM, 1, 0);
    settings->addWidget(E_LMargin, 1, 1);
    settings->addWidget(ScX, 2, 0);
    settings->addWidget(E_ScaleX, 2, 1);
    settings->addWidget(Label1, 2, 2);
    settings->addWidget(ScY, 3, 0);
    settings->addWidget(E_ScaleY, 3, 1);
    settings->addWidget(Label2, 3, 2);
    auto* range = new QGridLayout(GroupPageRange);
    range->addWidget(Pages, 0, 0);
    range->addWidget(E_Range, 0, 1);
    range->addWidget(Descr, 1, 0, 1, 2);
    auto* quality = new QVBoxLayout(GroupCellProp);
    quality->addWidget(CB_PageBreaks);
    quality->addWidget(CB_Pictures);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupPageSettings);
    layout->addWidget(GroupPageRange);
    layout->addWidget(GroupCellProp);
    layout->addLayout(ButtonRow(OK, Cancel));
    MakeDialogWindow(this);
}

// The focus starts on OK instead of the first field, so the values shown can be accepted with one
// key.
void TqvRtfExpSet::FormShow() {
    OK->setFocus();
}

// The registration made here is undone in the destructor; otherwise the list of filters would keep
// a pointer to a destroyed object.
TqvRtfAdvExport::TqvRtfAdvExport(TComponent* owner) : TqvExportFilter(owner) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription), "*.rtf");
    ShowDialog = true;
}

TqvRtfAdvExport::~TqvRtfAdvExport() {
    UnregisterExportFilter(this);
}

// Without the dialog the run goes on with the settings as they stand, but a page list left from an
// earlier run is dropped.
int TqvRtfAdvExport::ShowModal() {
    if (!ShowDialog) {
        PageList.Clear();
        return mrOk;
    }
    TqvRtfExpSet form(nullptr);
    // Rounded: a scale kept as percent / 100 shows its percent again.
    form.E_ScaleX->setText(ToQString(IntToStr(PercentOf(ScaleX))));
    form.E_ScaleY->setText(ToQString(IntToStr(PercentOf(ScaleY))));
    form.E_TMargin->setText(ToQString(FloatToStr(TopMargin)));
    form.E_LMargin->setText(ToQString(FloatToStr(LeftMargin)));
    form.CB_Pictures->setChecked(ExportPictures);
    form.CB_PageBreaks->setChecked(PageBreaks);
    const int result = form.ShowModal();
    // Every text is converted into a local before the first setting is changed. A conversion that
    // raises therefore leaves all the settings as they were, not half of them replaced.
    const std::int64_t percentX = PercentFromText(Trim(FromQString(form.E_ScaleX->text())));
    const std::int64_t percentY = PercentFromText(Trim(FromQString(form.E_ScaleY->text())));
    const auto topMargin = static_cast<double>(StrToFloat(FromQString(form.E_TMargin->text())));
    const auto leftMargin = static_cast<double>(StrToFloat(FromQString(form.E_LMargin->text())));
    TqvPageList pages;
    pages.SetText(FromQString(form.E_Range->text()));
    ScaleX = static_cast<double>(percentX) / 100;
    ScaleY = static_cast<double>(percentY) / 100;
    TopMargin = topMargin;
    LeftMargin = leftMargin;
    ExportPictures = form.CB_Pictures->isChecked();
    PageBreaks = form.CB_PageBreaks->isChecked();
    PageList = std::move(pages);
    return result;
}

// What MakeCell prepares for one object and AppendRow places. The two texts are kept apart because
// RTF wants the definitions of all cells of a row before the content of the first.
struct TqvRtfAdvExport::TCell {
    // The cell's words before its \cellx, and its paragraph.
    std::string Words;
    std::string Paragraph;
    // The width and the height its lines need, in twips.
    std::int64_t NeededWidth = 0;
    // Both needs stay 0 for a rich text, whose cell then starts from the size of the object alone.
    std::int64_t NeededHeight = 0;
};

void TqvRtfAdvExport::OnBeginDoc() {
    BeginRtfDocument(FileName);
    PageObjects.clear();
    m_lineSource = nullptr;
    m_previousCells.clear();
    ExportPageNo = 0;
    // The paper of the first page written.
    int first = 1;
    // The search ends at the last known page even if that one is not selected. With five papers
    // and only page 3 selected it stops at 3; with no page selected it stops at 5; with no papers
    // it stays at 1.
    while (static_cast<std::size_t>(first) < PagePapers.size() && !PageList.Selected(first)) {
        ++first;
    }
    m_sectionPaper = ExportPaperOf(*this, first);
    // The page margins are zero because the positions of the objects already count from the edge
    // of the paper.
    WriteToStream("{\\rtf1\\ansi\\ansicpg1251\r\n" + RtfPaperWords(m_sectionPaper) +
                  "\\margl0\\margr0\\margt0\\margb0\r\n");
}

// m_lineSource is reset as well, so no pointer to a view of the abandoned report is kept.
void TqvRtfAdvExport::OnAbortDoc() noexcept {
    DiscardRtfDocument();
    PageObjects.clear();
    m_lineSource = nullptr;
}

// Pages that are not selected are counted too, so ExportPageNo is the page's number in the report,
// which is what PageList.Selected is asked about.
void TqvRtfAdvExport::OnBeginPage() {
    ++ExportPageNo;
}

void TqvRtfAdvExport::OnData(int x, int y, TqvView* view) {
    // Reset before anything else: if this object is not queued as a memo, the OnText calls that
    // follow must not add their lines to the memo before it.
    m_lineSource = nullptr;
    if (view == nullptr || !PageList.Selected(ExportPageNo)) {
        return;
    }
    // Copies the place and frame out of the view, since the row is not written until the page ends
    // and the view may have changed by then. TextSize only serves as the last sort key in
    // OnEndPage.
    const auto keep = [&](TqvRtfGridObject object) {
        object.Left = view->Left;
        object.Top = view->Top;
        object.Width = view->Width;
        object.Height = view->Height;
        object.GapX = view->GapX;
        object.FrameTyp = view->FrameTyp;
        object.TextSize = view->Memo.Text().size();
        PageObjects.push_back(std::move(object));
    };
    if (auto* memo = dynamic_cast<TqvMemoView*>(view)) {
        // A memo without lines is kept only for its frame.
        if (memo->Memo.Count() > 0 || memo->FrameTyp != 0) {
            TqvRtfGridObject object;
            object.FillColor = memo->FillColor;
            object.Alignment = memo->Alignment;
            object.Font = memo->Font;
            // The object's own lines, until OnText gives those the page shows.
            for (int line = 0; line < memo->Memo.Count(); ++line) {
                object.Lines.push_back(memo->Memo[line]);
                std::erase(object.Lines.back(), kLineEndMark);
            }
            keep(std::move(object));
            m_lineSource = view;
            // An index and not a pointer, because PageObjects may move its elements as it grows.
            // It holds only until OnEndPage sorts the list.
            m_lineObject = PageObjects.size() - 1;
        }
        return;
    }
    if (auto* rich = dynamic_cast<TqvRichView*>(view)) {
        // Only the lines of a rich text are taken over. Font, colour and alignment stay unset, and
        // MakeCell does not read them for such an object.
        TqvRtfGridObject object;
        object.Rich = true;
        object.Lines = RichTextLines(rich->RichEditor->Document());
        keep(std::move(object));
        return;
    }
    const int width = view->Width;
    const int height = view->Height;
    // One pixel more than the object each way, so a line drawn at its right or bottom edge still
    // fits: 100 x 50 units need 101 x 51 pixels. The sum and the product are made in 64 bits, as
    // the largest int plus 1 would overflow. An object of 20000 x 10000 gives 200,030,001 pixels
    // and is left out.
    const std::int64_t bitmapWidth = std::int64_t{width} + 1;
    const std::int64_t bitmapHeight = std::int64_t{height} + 1;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || bitmapWidth * bitmapHeight > kMaxPicturePixels) {
        return;
    }
    TBitmap bitmap(static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight));
    const int left = view->Left;
    const int top = view->Top;
    // The view draws at its own position, so it is moved to the corner of the bitmap for the
    // drawing.
    view->Left = 0;
    view->Top = 0;
    {
        // Puts the view back at the end of this block, also when Draw raises; otherwise the report
        // would go on with the object at the corner of the page.
        TOnExit placed([&] { view->SetBounds(left, top, width, height); });
        view->Draw(&bitmap.Canvas());
    }
    Pictures.push_back(
        {x, y, width, height, bitmap.Width(), bitmap.Height(), EncodeBmp24(bitmap.Image())});
}

void TqvRtfAdvExport::OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/,
                             const std::string& text, int /*frameTyp*/, TqvView* view) {
    // A line counts only if it comes from the memo queued last.
    if (view != nullptr && view == m_lineSource && m_lineObject < PageObjects.size()) {
        TqvRtfGridObject& object = PageObjects[m_lineObject];
        // The first line shown throws away the lines copied in OnData, and later ones are added. A
        // memo of two lines that the page wraps into three ends with those three; one that gets no
        // call keeps its own lines.
        if (!object.Shown) {
            object.Lines.clear();
            object.Shown = true;
        }
        object.Lines.push_back(text);
    }
}

void TqvRtfAdvExport::OnEndPage() {
    // The sort below moves the objects, so m_lineObject would no longer point at the right one.
    m_lineSource = nullptr;
    // Top to bottom, then left to right. WritePage needs objects of the same Top side by side to
    // find its rows, and AppendRow needs them by rising Left. Objects at (Top 10, Left 50), (10,
    // 0) and (5, 80) come out as (5, 80), (10, 0), (10, 50).
    const auto before = [](const TqvRtfGridObject& a, const TqvRtfGridObject& b) {
        if (a.Top != b.Top) {
            return a.Top < b.Top;
        }
        if (a.Left != b.Left) {
            return a.Left < b.Left;
        }
        // For objects at the same place the shorter text comes first; the stable sort leaves full
        // ties in the order they arrived.
        return a.TextSize < b.TextSize;
    };
    // A page's objects mostly come in that order already.
    if (!std::is_sorted(PageObjects.begin(), PageObjects.end(), before)) {
        std::stable_sort(PageObjects.begin(), PageObjects.end(), before);
    }
    if (PageList.Selected(ExportPageNo)) {
        WritePage();
    }
    PageObjects.clear();
    Pictures.clear();
}

// Like YTwips, this uses the percent that WritePage sets at its start, so it is of use only from
// there on.
std::int64_t TqvRtfAdvExport::XTwips(std::int64_t v) const {
    return Twips(v, m_percentX);
}

std::int64_t TqvRtfAdvExport::YTwips(std::int64_t v) const {
    return Twips(v, m_percentY);
}

// Moves from the page before to a new one and returns the twips already used at its top, from
// which WritePage starts flowY. The first page written needs nothing, as OnBeginDoc has already
// given its paper.
std::int64_t TqvRtfAdvExport::AppendPageStart(const TqvExportPaper& paper) {
    if (!PageWritten) {
        return 0;
    }
    const bool samePaper = paper.Width == m_sectionPaper.Width &&
                           paper.Height == m_sectionPaper.Height &&
                           paper.Orientation == m_sectionPaper.Orientation;
    if (!samePaper) {
        // Another paper needs a section of its own, even with PageBreaks off, because RTF keeps
        // the paper size per section. \sectd drops the values of the section before, so size,
        // orientation and margins are all stated again.
        Body += "\\sect\\sectd\\pgwsxn" + IntToStr(TenthsToTwips(paper.Width)) + "\\pghsxn" +
                IntToStr(TenthsToTwips(paper.Height)) +
                (paper.Orientation == kLandscape ? "\\lndscpsxn" : "") +
                "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\r\n";
        m_sectionPaper = paper;
        return 0;
    }
    // Without page breaks the page follows straight on. Its positions still count from 0, so a
    // first row at 300 twips gets 300 twips of room below the page before.
    if (!PageBreaks) {
        return 0;
    }
    // The paragraph that ends the page before, made to begin a page: readers place a page
    // break word in a paragraph after the table that follows it.
    Body += "\\pard\\plain\\pagebb\\sl-1\\slmult0\\fs2\\par\r\n";
    return kSeparatorTwips;
}

// Expects PageObjects sorted by OnEndPage. The percents are set first, because every position
// below is scaled by them.
void TqvRtfAdvExport::WritePage() {
    m_percentX = PercentOf(ScaleX);
    m_percentY = PercentOf(ScaleY);
    std::int64_t flowY = AppendPageStart(ExportPaperOf(*this, ExportPageNo));
    if (ExportPictures) {
        // Pictures get a position of their own in their frames, so they take no room in the flow
        // and leave flowY alone.
        for (const TqvRtfPicture& picture : Pictures) {
            TqvRtfPictureFrame frame;
            frame.PosX = XTwips(picture.X);
            frame.PosY = YTwips(picture.Y);
            frame.Height = YTwips(picture.Height);
            frame.Width = XTwips(picture.Width);
            frame.PicW = TwipsToHundredths(frame.Width);
            frame.PicH = TwipsToHundredths(frame.Height);
            AppendRtfPicture(Body, frame, picture);
        }
    }
    // The cells first: the objects of one place (a column of the report) get the width the
    // widest text among them needs, so the column keeps its edges from row to row.
    std::vector<TCell> cells;
    cells.reserve(PageObjects.size());
    // The key is the object's Left and Width in report units. Two objects at Left 10 and Width 80
    // that need 900 and 1300 twips both get 1300. This takes a second pass, as the widest is known
    // only when all cells are made.
    std::map<std::pair<int, int>, std::int64_t> columnNeeds;
    for (const TqvRtfGridObject& object : PageObjects) {
        cells.push_back(MakeCell(object));
        std::int64_t& need = columnNeeds[{object.Left, object.Width}];
        need = std::max(need, cells.back().NeededWidth);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        cells[i].NeededWidth = columnNeeds[{PageObjects[i].Left, PageObjects[i].Width}];
    }
    // Empty means there is no table row directly above, so the first row of the page gets no
    // separator.
    m_previousCells.clear();
    for (std::size_t first = 0; first < PageObjects.size();) {
        std::size_t last = first + 1;
        // Only equal Tops share a row; objects at 10 and 11 make two.
        while (last < PageObjects.size() && PageObjects[last].Top == PageObjects[first].Top) {
            ++last;
        }
        AppendRow(first, last, cells, flowY);
        first = last;
    }
    // kPageEnd has no \par, so its paragraph stays open, and what the next page begins with
    // finishes it.
    Body += kPageEnd;
    Body += "\r\n";
    m_previousCells.clear();
    PageWritten = true;
    FlushBody();
}

// Writes the objects from first up to, but not including, last as one table row. They must share
// one Top and be sorted by Left, and cells must run parallel to PageObjects. flowY comes in as the
// end of what is already on the page and leaves as the end of this row.
void TqvRtfAdvExport::AppendRow(std::size_t first, std::size_t last,
                                const std::vector<TCell>& cells, std::int64_t& flowY) {
    const TqvRtfGridObject& head = PageObjects[first];
    const std::int64_t top = YTwips(head.Top);
    // Half the room between cells, which readers keep free on either side of a cell's text.
    int gapUnits = head.GapX;
    // RTF has one gap for the whole row, so the smallest of the objects is taken; a negative one
    // counts as 0.
    for (std::size_t i = first; i < last; ++i) {
        gapUnits = std::min(gapUnits, PageObjects[i].GapX);
    }
    const std::int64_t gap = XTwips(std::max(gapUnits, 0));
    std::string words = "\\trgaph" + IntToStr(gap);
    std::string paragraphs;
    std::int64_t height = 0;
    std::int64_t right = 0;
    for (std::size_t i = first; i < last; ++i) {
        const TqvRtfGridObject& view = PageObjects[i];
        const TCell& cell = cells[i];
        // Cells of a row cannot overlap or leave holes. If the last cell ended at 1000 twips, an
        // object at 1500 first gets an empty cell up to 1500, while one at 900 is moved to start
        // at 1000.
        std::int64_t left = XTwips(view.Left);
        if (i == first) {
            // The gap is added to every edge of the row alike, so the cells keep their widths.
            words += "\\trleft" + IntToStr(left + gap);
        } else if (left > right) {
            // An empty cell up to the object.
            words += "\\cellx" + IntToStr(left + gap);
            paragraphs += "\\pard\\intbl\\plain\\fs2\\cell";
        } else {
            left = right;
        }
        // The furthest of the object's own edge, the room its text needs with a gap on both sides,
        // and one twip, which keeps the edges rising. With left 300, an own edge of 1500, a need
        // of 1400 and a gap of 30, the text wins with 300 + 1400 + 60 = 1760.
        right = std::max({XTwips(std::int64_t{view.Left} + view.Width),
                          left + cell.NeededWidth + 2 * gap, left + 1});
        words += cell.Words + "\\cellx" + IntToStr(right + gap);
        paragraphs += cell.Paragraph + "\\cell";
        // The row is as high as its tallest cell. The bottom edge is scaled and the top taken off,
        // instead of scaling the height alone, so rounding does not add up down the page.
        height = std::max(
            {height, YTwips(std::int64_t{view.Top} + view.Height) - top, cell.NeededHeight});
    }
    // With flowY at 1000 and a row at 1300, a paragraph of exactly 300 twips fills the room (a
    // negative \sl is an exact height). It also ends the table above, so no separator is needed. A
    // row whose place is already passed follows at once, and later room is shortened by the delay.
    if (top > flowY) {
        // The room above the row.
        Body += "\\pard\\plain\\sl-" + IntToStr(top - flowY) + "\\slmult0\\fs2\\par\r\n";
        flowY = top;
        m_previousCells.clear();
    } else if (!m_previousCells.empty() && words != m_previousCells) {
        Body += kTableSeparator;
        flowY += kSeparatorTwips;
    }
    // At least 1, because a height of 0 leaves the choice to the reader.
    Body += "\\trowd\\trrh" + IntToStr(std::max<std::int64_t>(height, 1)) + words;
    Body += paragraphs;
    Body += "\\row\r\n";
    m_previousCells = std::move(words);
    flowY += height;
}

// Builds the cell text of one object and measures the room it needs. It does not look at the
// neighbours: WritePage evens out the widths, and AppendRow sets the edges.
TqvRtfAdvExport::TCell TqvRtfAdvExport::MakeCell(const TqvRtfGridObject& object) {
    TCell cell;
    if (object.Rich) {
        AppendBorderWords(cell.Words, object.FrameTyp);
        cell.Paragraph = "\\pard\\intbl\\plain ";
        AppendLines(cell.Paragraph, object.Lines);
        return cell;
    }
    // No colour and white both leave the cell without a fill. The mask keeps just the three colour
    // bytes for the comparison.
    if (object.FillColor != clNone && (ColorToRGB(object.FillColor) & 0xFFFFFF) != clWhite) {
        cell.Words += "\\clcbpat" + IntToStr(ColorNumber(object.FillColor));
    }
    AppendBorderWords(cell.Words, object.FrameTyp);
    const char* verticalWords[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb"};
    // Bits 2, 3 and 4 of Alignment stand for top, centre and bottom. An Alignment of 10 (8 + 2)
    // has bit 3 set and gives \clvertalc.
    for (int bit = 2; bit < 5; ++bit) {
        if ((object.Alignment & (1 << bit)) != 0) {
            cell.Words += verticalWords[bit - 2];
        }
    }
    std::string& out = cell.Paragraph;
    out = "\\pard\\intbl";
    const char* alignmentWords[] = {"\\ql", "\\qr", "\\qc", "\\qj"};
    // The masked value is used as an index, so it must stay within 0 to 3, one for each word.
    out += alignmentWords[object.Alignment & kAlignHorizontal];
    const TFont& font = object.Font;
    // White text is written in black so that it shows on white paper.
    const TColor color = (ColorToRGB(font.Color()) & 0xFFFFFF) == clWhite ? clBlack : font.Color();
    const int style = FontStyleToCode(font.Style());
    // \plain clears the character format of the cell before, so only the styles that are set need
    // a word below. \fs counts half points: size 10 becomes \fs20.
    out += "\\plain\\f" + IntToStr(FontNumber(font.Name(), font.Charset())) + "\\fs" +
           IntToStr(std::int64_t{font.Size()} * 2);
    if ((style & kBold) != 0) {
        out += "\\b";
    }
    if ((style & kItalic) != 0) {
        out += "\\i";
    }
    if ((style & kUnderline) != 0) {
        out += "\\ul";
    }
    // The space ends the control word and is not shown. Without it a text such as 25 after \cf1
    // would be read as \cf125.
    out += "\\cf" + IntToStr(ColorNumber(color)) + " ";
    AppendLines(out, object.Lines);
    const auto [width, height] = m_measure.Extent(font, object.Lines);
    // An object without lines, kept for its frame, needs no room of its own and so does not widen
    // its column.
    cell.NeededWidth = object.Lines.empty() ? 0 : TqvRtfTextMeasure::CellWidth(width);
    cell.NeededHeight = object.Lines.empty() ? 0 : height;
    return cell;
}

// The lambda passes what EndRtfDocument produces on to this filter's stream, behind the opening
// words that OnBeginDoc wrote there.
void TqvRtfAdvExport::OnEndDoc() {
    EndRtfDocument([this](std::string_view bytes) { WriteToStream(bytes); });
}
