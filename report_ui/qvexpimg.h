// The image exports: every chosen prepared page drawn into a bitmap by its objects, one
// report unit a pixel, cropped to what the objects cover when asked, and handed to a
// writer; the JPEG export writes one file per page beside the chosen name. Also their options
// dialog.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class_Export.h"
#include "report_ui/QV_PageList.h"

class QCheckBox;
class TStaleTempNames;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The options dialog and page choice of the image exports; the filter fills it and reads
// every control back after either button.
class TqvImgFltSet : public TForm {
public:
    explicit TqvImgFltSet(TComponent* owner);

    QGroupBox* GroupPageRange;
    QLabel* Label7;
    QLineEdit* E_Range;
    QLabel* Label1;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLineEdit* Quality;
    QCheckBox* CropPage;
    QCheckBox* Mono;
    QPushButton* OK;
    QPushButton* Cancel;

protected:
    void FormShow() override;
};

// The replay draws each object of a chosen page onto Bitmap (with the prepared pages'
// painter, TqvEMFPages::DrawObject) and tracks the objects' bounds; the page's end crops
// Bitmap and calls SaveBitmap. The filter writes its own files: the export makes no file of
// the chosen name.
class TqvImgFltExport : public TqvExportFilter {
public:
    // Does not register itself: the writers do.
    explicit TqvImgFltExport(TComponent* owner = nullptr);

    // The options dialog when ShowDialog is set (its result, whichever button closed it),
    // else 1; then the page choice (every page without a dialog). A quality or range that is
    // no number raises EConvertError and changes nothing.
    int ShowModal() override;
    void OnBeginDoc() override;
    // A chosen page gets a white Bitmap (black and white with Monochrome), of the page's
    // size in report units unless cropping; the bounds start empty.
    void OnBeginPage() override;
    // On a chosen page: the object widens the bounds and draws itself at its place. While
    // cropping, an object that would make the image larger than kMaxImageSide a side or
    // kMaxImagePixels in all is left out, as a damaged position must not ask for gigabytes.
    void OnData(int x, int y, TqvView* view) override;
    // On a chosen page: crops Bitmap to the bounds (nothing drawn: the white page) and calls
    // SaveBitmap. Bitmap is freed either way.
    void OnEndPage() override;
    bool WritesOwnFiles() const override { return true; }
    // Writes Bitmap as the image of page ExportPageNo.
    virtual void SaveBitmap() = 0;

    // JPEG's largest side, and the most pixels a page image may have.
    static constexpr int kMaxImageSide = 65500;
    static constexpr long long kMaxImagePixels = 1LL << 27;

    // The page being replayed, from 1.
    int ExportPageNo = 0;
    // The current chosen page's image (nil between pages and on pages not chosen).
    std::unique_ptr<TBitmap> Bitmap;
    // The objects' bounds on the page, in report units (pixels): the right and bottom one
    // past their edges, the left and top starting at the page's width and height.
    int MaxX = 0;
    int MaxY = 0;
    int MinX = 0;
    int MinY = 0;
    // The chosen pages; a new list chooses every page.
    TqvPageList PageList;
    // JPEG quality, used as 1 to 100 (published).
    int Quality = 90;
    // Each image cropped to the objects' bounds (published).
    bool CropImages = true;
    // Black and white pixels (published).
    bool Monochrome = false;

private:
    // The page's width and height in report units: the printer information of the current
    // report's prepared page, else the engine printer's paper.
    TSize PageSize() const;
};

// Each chosen page is written whole under its name or not at all (ReplaceFile), in place of a
// file of that name; no other file is touched. An export that stops, killed or failing,
// leaves the pages written so far and the files of the other names as they were.
class TqvJPEGExport : public TqvImgFltExport {
public:
    // Registers the filter as "JPEG file (*.jpg)" with the mask "*.jpg".
    explicit TqvJPEGExport(TComponent* owner = nullptr);
    ~TqvJPEGExport() override;

    void OnBeginDoc() override;
    // A JPEG of Bitmap at Quality (1 to 100), greyscale when Monochrome, written as the file
    // PageFileName(ExportPageNo), which keeps the mode of the file it replaces; EFCreateError
    // with the page's file name and the system's reason on failure.
    void SaveBitmap() override;

    // FileName with its extension replaced by "_" + the page number + ".jpg".
    std::string PageFileName(int pageNo) const;

private:
    // What killed writers left in the pages' folder, listed at the export's first page.
    std::unique_ptr<TStaleTempNames> m_stale;
};
