#include "report_ui/qvRtfExp.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/FloatText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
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

constexpr char kBorderWords[][24] = {"\\clbrdrl\\brdrw15\\brdrs", "\\clbrdrr\\brdrw15\\brdrs",
                                     "\\clbrdrt\\brdrw15\\brdrs", "\\clbrdrb\\brdrw15\\brdrs"};

// The scale in whole percent (1 to 10000; 100 for a scale out of range).
std::int64_t PercentOf(double scale) {
    return Round(static_cast<Extended>(ExportScale(scale)) * 100);
}

// v report units at `percent` in twips: Round(v x percent x 15.05 / 100).
std::int64_t Twips(std::int64_t v, std::int64_t percent) {
    return RoundDiv(v * percent * 1505, 10000);
}

// A whole percentage from 1 to 10000, else EConvertError.
std::int64_t PercentFromText(const std::string& text) {
    const std::int32_t percent = StrToInt(text);
    if (percent < 1 || percent > 10000) {
        throw EConvertError("'" + text + "' is not a scale from 1 to 10000 %");
    }
    return percent;
}

} // namespace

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

void TqvRtfExpSet::FormShow() {
    OK->setFocus();
}

TqvRtfAdvExport::TqvRtfAdvExport(TComponent* owner) : TqvExportFilter(owner) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription), "*.rtf");
    ShowDialog = true;
}

TqvRtfAdvExport::~TqvRtfAdvExport() {
    UnregisterExportFilter(this);
}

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

TqvExportPaper TqvRtfAdvExport::PaperOf(int page) const {
    if (page >= 1 && static_cast<std::size_t>(page) <= PagePapers.size()) {
        return PagePapers[static_cast<std::size_t>(page) - 1];
    }
    const TqvPrinter& printer = EnginePrinter();
    return {printer.PaperWidth, printer.PaperHeight, printer.Orientation};
}

void TqvRtfAdvExport::OnBeginDoc() {
    BeginRtfDocument();
    PageObjects.clear();
    ExportPageNo = 0;
    // Twips of tenths of a millimetre: 5.67 a tenth.
    const TqvExportPaper paper = PaperOf(1);
    const std::string head = "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw" +
                             IntToStr(RoundDiv(std::int64_t{paper.Width} * 567, 100)) + "\\paperh" +
                             IntToStr(RoundDiv(std::int64_t{paper.Height} * 567, 100)) +
                             "\\margl0\\margr0\\margt600\\margb600\r\n";
    WriteToStream(head);
}

void TqvRtfAdvExport::OnBeginPage() {
    ++ExportPageNo;
}

void TqvRtfAdvExport::OnData(int x, int y, TqvView* view) {
    if (view == nullptr || !PageList.Selected(ExportPageNo)) {
        return;
    }
    if (auto* memo = dynamic_cast<TqvMemoView*>(view)) {
        if (memo->Memo.Count() > 0 || memo->FrameTyp != 0) {
            auto copy = std::make_unique<TqvMemoView>();
            copy->Assign(*memo);
            PageObjects.push_back(std::move(copy));
        }
        return;
    }
    if (auto* rich = dynamic_cast<TqvRichView*>(view)) {
        auto copy = std::make_unique<TqvRichView>();
        copy->Assign(*rich);
        PageObjects.push_back(std::move(copy));
        return;
    }
    const int width = view->Width;
    const int height = view->Height;
    const std::int64_t bitmapWidth = std::int64_t{width} + 1;
    const std::int64_t bitmapHeight = std::int64_t{height} + 1;
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || bitmapWidth * bitmapHeight > kMaxPicturePixels) {
        return;
    }
    TBitmap bitmap(static_cast<int>(bitmapWidth), static_cast<int>(bitmapHeight));
    const int left = view->Left;
    const int top = view->Top;
    view->Left = 0;
    view->Top = 0;
    const auto restore = [&] { view->SetBounds(left, top, width, height); };
    try {
        view->Draw(&bitmap.Canvas());
    } catch (...) {
        restore();
        throw;
    }
    restore();
    Pictures.push_back(
        {x, y, width, height, bitmap.Width(), bitmap.Height(), EncodeBmp24(bitmap.Image())});
}

void TqvRtfAdvExport::OnEndPage() {
    std::stable_sort(PageObjects.begin(), PageObjects.end(), [](const auto& a, const auto& b) {
        if (a->Top != b->Top) {
            return a->Top < b->Top;
        }
        if (a->Left != b->Left) {
            return a->Left < b->Left;
        }
        return a->Memo.Text().size() < b->Memo.Text().size();
    });
    if (PageList.Selected(ExportPageNo)) {
        WritePage();
    }
    PageObjects.clear();
    Pictures.clear();
}

void TqvRtfAdvExport::WritePage() {
    const std::int64_t percentX = PercentOf(ScaleX);
    const std::int64_t percentY = PercentOf(ScaleY);
    if (PageWritten && PageBreaks) {
        Body += "\\page\r\n";
    }
    if (PaperOf(ExportPageNo).Orientation == kLandscape) {
        Body += "\\lndscpsxn \r\n";
    }
    if (ExportPictures) {
        for (const TqvRtfPicture& picture : Pictures) {
            TqvRtfPictureFrame frame;
            frame.PosX = Twips(picture.X, percentX);
            frame.PosY = Twips(picture.Y, percentY);
            frame.Height = Twips(picture.Height, percentY);
            frame.Width = Twips(picture.Width, percentX);
            // 26.46875 hundredths of a millimetre a unit, scaled as the frame.
            frame.PicW = RoundDiv(std::int64_t{picture.Width} * percentX * 847, 3200);
            frame.PicH = RoundDiv(std::int64_t{picture.Height} * percentY * 847, 3200);
            AppendRtfPicture(Body, frame, picture);
        }
    }
    Body += "\\margtsxn0 \r\n\\par ";
    for (const std::unique_ptr<TqvView>& view : PageObjects) {
        if (auto* rich = dynamic_cast<TqvRichView*>(view.get())) {
            AppendRichRow(*rich);
        } else {
            AppendMemoRow(static_cast<TqvMemoView&>(*view));
        }
    }
    Body += "\\pard\r\n";
    PageWritten = true;
}

void TqvRtfAdvExport::AppendRowHead(const TqvView& view, int fillNumber) {
    const std::int64_t percentX = PercentOf(ScaleX);
    const std::int64_t percentY = PercentOf(ScaleY);
    const std::string width = IntToStr(Twips(view.Width, percentX));
    const std::string height = IntToStr(Twips(view.Height, percentY));
    std::string& out = Body;
    out += "\\trowd\\posx" + IntToStr(Twips(view.Left, percentX)) + "\\posy" +
           IntToStr(Twips(view.Top, percentY)) + "\\absw" + width + "\\absh" + height +
           "\\trgaph5\\trrh" + height;
    if (fillNumber >= 0) {
        out += "\\clcbpat" + IntToStr(fillNumber);
    }
    const int frameBits[] = {kFrameLeft, kFrameRight, kFrameTop, kFrameBottom};
    for (int i = 0; i < 4; ++i) {
        if ((view.FrameTyp & frameBits[i]) != 0) {
            out += kBorderWords[i];
        }
    }
    out += "\\cellx" + width;
}

void TqvRtfAdvExport::AppendMemoRow(TqvMemoView& memo) {
    const bool filled =
        memo.FillColor != clNone && (ColorToRGB(memo.FillColor) & 0xFFFFFF) != clWhite;
    AppendRowHead(memo, filled ? ColorNumber(memo.FillColor) : -1);
    std::string& out = Body;
    const char* alignmentWords[] = {"\\qr", "\\qc", "\\clvertalt", "\\clvertalc", "\\clvertalb"};
    bool aligned = false;
    for (int bit = 0; bit < 5; ++bit) {
        if ((memo.Alignment & (1 << bit)) != 0) {
            out += alignmentWords[bit];
            aligned = true;
        }
    }
    if (!aligned) {
        out += "\\ql";
    }
    const TColor color =
        (ColorToRGB(memo.Font.Color()) & 0xFFFFFF) == clWhite ? clBlack : memo.Font.Color();
    const int style = FontStyleToCode(memo.Font.Style());
    out += "{\\f" + IntToStr(FontNumber(memo.Font.Name(), memo.Font.Charset())) + "\\fs" +
           IntToStr(std::int64_t{memo.Font.Size()} * 2);
    if ((style & kBold) != 0) {
        out += "\\b";
    }
    if ((style & kItalic) != 0) {
        out += "\\i";
    }
    if ((style & kUnderline) != 0) {
        out += "\\ul";
    }
    out += "\\cf" + IntToStr(ColorNumber(color)) + " ";
    std::vector<std::string> lines;
    for (int i = 0; i < memo.Memo.Count(); ++i) {
        lines.push_back(memo.Memo[i]);
        std::erase(lines.back(), '\x01');
    }
    AppendLinesAndRowEnd(lines);
}

void TqvRtfAdvExport::AppendRichRow(TqvRichView& rich) {
    AppendRowHead(rich, -1);
    Body += '{';
    AppendLinesAndRowEnd(RichTextLines(rich.RichEditor->Document()));
}

void TqvRtfAdvExport::AppendLinesAndRowEnd(const std::vector<std::string>& lines) {
    // CR LF is no break in RTF: the lines are joined by line breaks of its own.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            Body += "\\line ";
        }
        AppendRtfText(Body, lines[i]);
    }
    Body += "}\\cell\\pard\\intbl\\intbl\\row\\pard";
}

void TqvRtfAdvExport::OnEndDoc() {
    EndRtfDocument([this](std::string_view bytes) { WriteToStream(bytes); });
}
