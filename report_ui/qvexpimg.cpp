/*
 * Turns each chosen page into one image and supplies the dialog that asks how. ShowModal settles
 * the options and the page list before the export. OnBeginDoc then restarts the page count, and
 * for each page OnBeginPage makes the bitmap, OnData paints the objects and widens their bounds,
 * and OnEndPage crops and hands the result to SaveBitmap. Bitmap itself tells the steps whether
 * the page is chosen: while it is null, OnData and OnEndPage do nothing.
 */
#include "report_ui/qvexpimg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/FileStream.h"
#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Jpeg.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrPageRange = 53044;
constexpr int kStrPages = 53047;
constexpr int kStrRangeHint = 53048;
constexpr int kStrDescription = 54877;
constexpr int kStrCaption = 54878;
constexpr int kStrImageSettings = 54879;
constexpr int kStrQuality = 54880;
constexpr int kStrCropPages = 54881;
constexpr int kStrMonochrome = 54882;

// Both limits must hold: a page of 65500 x 2049 has 134,209,500 pixels and fits under 2^27
// (134,217,728), while 65500 x 2050 has 134,275,000 and does not. The sides are tested first and
// the arguments are long long, so the product of two int-sized sides cannot overflow.
bool FitsAnImage(long long width, long long height) {
    return width <= TqvImgFltExport::kMaxImageSide && height <= TqvImgFltExport::kMaxImageSide &&
           width * height <= TqvImgFltExport::kMaxImagePixels;
}

} // namespace

TqvImgFltSet::TqvImgFltSet(TComponent* owner) : TForm(owner) {
    SetName("qvImgFltSet");
    setWindowTitle(EngineText(kStrCaption));
    const auto label = [](QWidget* parent, const char* name, const QString& text) {
        return Named(new QLabel(text, parent), name);
    };
    GroupPageRange = Named(new QGroupBox(EngineText(kStrPageRange), this), "GroupPageRange");
    Label7 = label(GroupPageRange, "Label7", EngineText(kStrPages));
    E_Range = Named(new QLineEdit(GroupPageRange), "E_Range");
    Label7->setBuddy(E_Range);
    Label1 = label(GroupPageRange, "Label1", EngineText(kStrRangeHint));
    Label1->setWordWrap(true);
    GroupBox1 = Named(new QGroupBox(EngineText(kStrImageSettings), this), "GroupBox1");
    Label2 = label(GroupBox1, "Label2", EngineText(kStrQuality));
    Quality = Named(new QLineEdit(GroupBox1), "Quality");
    Label2->setBuddy(Quality);
    CropPage = MakeCheckBox(GroupBox1, "CropPage", kStrCropPages);
    Mono = MakeCheckBox(GroupBox1, "Mono", kStrMonochrome);
    OK = MakeModalButton(this, this, "OK", EngineText(kStrOK), mrOk);
    OK->setDefault(true);
    Cancel = MakeModalButton(this, this, "Cancel", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, OK, Cancel);

    auto* range = new QGridLayout(GroupPageRange);
    range->addWidget(Label7, 0, 0);
    range->addWidget(E_Range, 0, 1);
    range->addWidget(Label1, 1, 0, 1, 2);
    auto* image = new QGridLayout(GroupBox1);
    image->addWidget(Label2, 0, 0);
    image->addWidget(Quality, 0, 1);
    image->addWidget(CropPage, 1, 0, 1, 2);
    image->addWidget(Mono, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupPageRange);
    layout->addWidget(GroupBox1);
    layout->addLayout(ButtonRow(OK, Cancel));
    MakeDialogWindow(this);
}

// The focus starts on OK rather than in the range field, so the options shown can be accepted with
// one key.
void TqvImgFltSet::FormShow() {
    OK->setFocus();
}

TqvImgFltExport::TqvImgFltExport(TComponent* owner) : TqvExportFilter(owner) {
    ShowDialog = true;
}

// The locals start from the filter's present options, so without a dialog the same values are
// stored back and only the page list is replaced, by one from an empty range.
int TqvImgFltExport::ShowModal() {
    int result = mrOk;
    int quality = Quality;
    bool crop = CropImages;
    bool monochrome = Monochrome;
    std::string range;
    if (ShowDialog) {
        TqvImgFltSet form(nullptr);
        form.Quality->setText(ToQString(IntToStr(Quality)));
        // Only the JPEG writer uses the quality. The disabled field still holds the number set
        // above, so reading it back below works for other writers too.
        form.Quality->setEnabled(dynamic_cast<TqvJPEGExport*>(this) != nullptr);
        form.CropPage->setChecked(CropImages);
        form.Mono->setChecked(Monochrome);
        result = form.ShowModal();
        quality = StrToInt(Trim(FromQString(form.Quality->text())));
        crop = form.CropPage->isChecked();
        monochrome = form.Mono->isChecked();
        range = FromQString(form.E_Range->text());
    }
    // Everything is read before anything changes, so a bad number leaves the filter as it was.
    TqvPageList pages;
    pages.SetText(range);
    Quality = quality;
    CropImages = crop;
    Monochrome = monochrome;
    PageList = std::move(pages);
    return result;
}

// The count restarts so that a filter used for a second export numbers its pages from 1 again. An
// image left by an export that stopped in mid-page goes as well.
void TqvImgFltExport::OnBeginDoc() {
    ExportPageNo = 0;
    Bitmap.reset();
}

// ExportPageNo counts from 1 and the prepared pages from 0, so page 3 reads Pages(2); call this
// only after OnBeginPage has raised the number. The result is at least 1 x 1, even where the page
// information holds zero.
TSize TqvImgFltExport::PageSize() const {
    TqvPrnInfo info;
    TqvReport* report = Engine.CurReport;
    if (report != nullptr && ExportPageNo <= report->EMFPages().Count()) {
        info = report->EMFPages().Pages(ExportPageNo - 1).PrnInfo;
    } else {
        EnginePrinter().GetPageMetrics(info);
    }
    return {std::max(info.Pgw, 1), std::max(info.Pgh, 1)};
}

void TqvImgFltExport::OnBeginPage() {
    // Pages that are not chosen are counted too, since the range names pages by their place in the
    // whole report.
    ++ExportPageNo;
    Bitmap.reset();
    if (!PageList.Selected(ExportPageNo)) {
        return;
    }
    const TSize page = PageSize();
    // Tested before any memory is taken. A page that is too large stops the export, whereas OnData
    // merely leaves out an object that would make the image too large.
    if (!FitsAnImage(page.cx, page.cy)) {
        throw Exception("Page " + IntToStr(ExportPageNo) + " is too large for an image (" +
                        IntToStr(page.cx) + " x " + IntToStr(page.cy) + " pixels)");
    }
    // Cropping or not, the objects draw on the page's area, grown when one lies beyond it;
    // the crop is cut out at the page's end.
    auto bitmap = std::make_unique<TBitmap>();
    // White is set before SetSize because nothing else here paints the background.
    bitmap->Canvas().Brush().SetColor(clWhite);
    bitmap->SetMonochrome(Monochrome);
    bitmap->SetSize(page.cx, page.cy);
    // Handed over only once complete, so a failure while it is being sized leaves Bitmap null.
    Bitmap = std::move(bitmap);
    // The bounds start inside out, so the first object on the page sets all four, and a page
    // without objects ends with right below left, which OnEndPage takes as nothing to crop.
    MaxX = 0;
    MaxY = 0;
    MinX = page.cx;
    MinY = page.cy;
}

void TqvImgFltExport::OnData(int x, int y, TqvView* view) {
    if (view == nullptr || !Bitmap) {
        return;
    }
    // One past the object's edge: at x 100 with width 200 the right bound is 301, so column 300,
    // where the edge line falls, is kept. The sum is made in long long because a damaged position
    // could overflow an int.
    const long long right = static_cast<long long>(x) + view->Width + 1;
    const long long bottom = static_cast<long long>(y) + view->Height + 1;
    if (CropImages) {
        // The larger of the object's reach and the present size, so the image grows but never
        // shrinks. Without cropping it keeps the page's size.
        const long long width = std::max<long long>(right, Bitmap->Width());
        const long long height = std::max<long long>(bottom, Bitmap->Height());
        if (!FitsAnImage(width, height)) {
            // Left before the bounds change, so an object that is not drawn does not widen the
            // crop either.
            return;
        }
        if (width > Bitmap->Width() || height > Bitmap->Height()) {
            // Objects drawn earlier may have changed the canvas brush, so it is set to solid white
            // again for the area that SetSize adds.
            TBrush& brush = Bitmap->Canvas().Brush();
            brush.SetStyle(bsSolid);
            brush.SetColor(clWhite);
            Bitmap->SetSize(static_cast<int>(width), static_cast<int>(height));
        }
    }
    MinX = std::min(MinX, x);
    MinY = std::min(MinY, y);
    // The lower limit keeps the bound from moving back. The upper one keeps the cast within int,
    // which matters without cropping, where no size test has been made. MaxX and MaxY start at 0
    // and stay within kMaxImageSide, so the limits given to clamp are in order.
    MaxX = static_cast<int>(std::clamp<long long>(right, MaxX, kMaxImageSide));
    MaxY = static_cast<int>(std::clamp<long long>(bottom, MaxY, kMaxImageSide));
    TqvEMFPages::DrawObject(*view, Bitmap->Canvas(), 1.0, 1.0, {0, 0}, false);
}

void TqvImgFltExport::OnEndPage() {
    if (!Bitmap) {
        return;
    }
    // Set up before the crop and the writing, so the image is freed even when SaveBitmap throws.
    const TOnExit freeBitmap([this] { Bitmap.reset(); });
    if (CropImages) {
        // Nothing lies left of or above the page's corner; a page whose objects cover none of
        // it keeps its white page.
        const int left = std::max(MinX, 0);
        const int top = std::max(MinY, 0);
        const int right = std::min(MaxX, Bitmap->Width());
        const int bottom = std::min(MaxY, Bitmap->Height());
        // With bounds 100 to 301 the copy is 201 pixels wide.
        if (right > left && bottom > top) {
            Bitmap->SetImage(Bitmap->Image().copy(left, top, right - left, bottom - top));
        }
    }
    SaveBitmap();
}

TqvJPEGExport::TqvJPEGExport(TComponent* owner) : TqvImgFltExport(owner) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription), "*.jpg");
}

// The registration holds this object's address, so it must end with the object.
TqvJPEGExport::~TqvJPEGExport() {
    UnregisterExportFilter(this);
}

// Only the last extension goes: page 3 of "a.b.jpg" becomes "a.b_3.jpg". The number is not padded
// with zeros.
std::string TqvJPEGExport::PageFileName(int pageNo) const {
    return ChangeFileExt(FileName, "") + "_" + IntToStr(pageNo) + ".jpg";
}

void TqvJPEGExport::OnBeginDoc() {
    TqvImgFltExport::OnBeginDoc();
    // The next export may go to another folder, so the list is made anew at its first page.
    m_stale.reset();
}

void TqvJPEGExport::SaveBitmap() {
    const std::string page = AnsiToFileName(PageFileName(ExportPageNo));
    // One list serves the whole export, since the page names differ only in their ending and share
    // a folder.
    if (!m_stale) {
        m_stale = std::make_unique<TStaleTempNames>(FolderOf(page));
    }
    // Encoded in full before the file is touched, so a failure here leaves an existing file alone.
    // The vector must outlive ReplaceFile, which gets only a view of its bytes.
    const std::vector<std::uint8_t> jpeg =
        EncodeJpeg(Bitmap->Image(), Quality, Bitmap->Monochrome());
    ReplaceFile(page, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()),
                *m_stale);
}
