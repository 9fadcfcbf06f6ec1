// The grid RTF export: every text object of the chosen pages becomes its own absolutely
// positioned one-cell table row with the object's place, size, fill, frame lines,
// alignment and font; every other object (pictures, lines) is drawn into a bitmap and
// embedded as a positioned picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "report/QV_Class_Export.h"
#include "report_ui/QV_E_RTF_Doc.h"
#include "report_ui/QV_PageList.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TqvMemoView;
class TqvRichView;

// The options dialog and page choice of the grid RTF export.
class TqvRtfExpSet : public TForm {
public:
    explicit TqvRtfExpSet(TComponent* owner);

    QGroupBox* GroupPageSettings;
    QLabel* TopM;
    QLineEdit* E_TMargin;
    QLabel* LeftM;
    QLineEdit* E_LMargin;
    QLabel* ScX;
    QLineEdit* E_ScaleX;
    QLabel* Label1;
    QLabel* ScY;
    QLineEdit* E_ScaleY;
    QLabel* Label2;
    QGroupBox* GroupPageRange;
    QLabel* Pages;
    QLineEdit* E_Range;
    QLabel* Descr;
    QGroupBox* GroupCellProp;
    QCheckBox* CB_PageBreaks;
    QCheckBox* CB_Pictures;
    QPushButton* OK;
    QPushButton* Cancel;

protected:
    void FormShow() override;
};

// Positions and sizes become Round(v x percent x 15.05 / 100) twips, computed exactly
// (percent = ScaleX or ScaleY x 100, 1 to 10000). Each page's paper and orientation are
// its own (PagePapers; the engine printer's paper for a page without one).
class TqvRtfAdvExport : public TqvExportFilter, public TqvRtfDocument {
public:
    // Registers the filter as "Rich text file advanced (*.rtf)".
    explicit TqvRtfAdvExport(TComponent* owner = nullptr);
    ~TqvRtfAdvExport() override;

    // The options dialog when ShowDialog is set (its result), else 1; then the page choice
    // (all pages without a dialog). A scale that is no whole number from 1 to 10000, a
    // margin that is no number or a range piece that is no number raises EConvertError and
    // changes nothing.
    int ShowModal() override;
    // The head with the first page's paper.
    void OnBeginDoc() override;
    void OnBeginPage() override;
    // On a chosen page: copies text objects that have lines or a frame and rich-text
    // objects, and draws any other object into a bitmap one pixel wider and higher than the
    // object.
    void OnData(int x, int y, TqvView* view) override;
    // Writes a chosen page; forgets the page's copies and pictures.
    void OnEndPage() override;
    void OnEndDoc() override;

    // Number of the page being exported, from 1.
    int ExportPageNo = 0;
    // Copies of the current page's text and rich-text objects.
    std::vector<std::unique_ptr<TqvView>> PageObjects;
    TqvPageList PageList;
    bool PageBreaks = true;
    bool ExportPictures = true;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // Edited by the dialog and kept; the output does not use them.
    double TopMargin = 0;
    double LeftMargin = 0;

private:
    // The paper of a page (from 1).
    TqvExportPaper PaperOf(int page) const;
    void WritePage();
    // The row's head (place and size), then the cell's fill (a colour number, or none when
    // negative) and frame lines, up to its \cellx.
    void AppendRowHead(const TqvView& view, int fillNumber);
    void AppendMemoRow(TqvMemoView& memo);
    // The rich text's lines without its formats, fill, alignment or font.
    void AppendRichRow(TqvRichView& rich);
    // The lines joined by RTF line breaks, escaped, and the end of the row.
    void AppendLinesAndRowEnd(const std::vector<std::string>& lines);
};
