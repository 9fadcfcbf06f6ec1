// The grid RTF export: the text objects of each chosen page become table rows, one row for
// the objects that share a top edge, each object a cell at its place with its fill, frame
// lines, alignment and font, and empty cells between them; blank paragraphs of the height
// between rows place the rows as the page does. Every other object (pictures, lines) is
// drawn into a bitmap and embedded as a positioned picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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

// What a cell needs of a text or rich-text object of the page: its place, its looks and the
// lines it shows (those the object's OnText calls give, else its own; a rich-text object's
// without their formats).
struct TqvRtfGridObject {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int GapX = 0;
    int FrameTyp = 0;
    // The length of the object's text, which orders the objects of one place.
    std::size_t TextSize = 0;
    // A rich-text object: a cell of frame lines and plain lines only.
    bool Rich = false;
    TColor FillColor = clNone;
    int Alignment = 0;
    TFont Font;
    std::vector<std::string> Lines;
    // OnText gave the lines.
    bool Shown = false;
};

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
// (percent = ScaleX or ScaleY x 100, 1 to 10000), but never more than the unit's real size
// (kRtfTwipsPerUnit), so a page fits its paper; the document has no margins. A cell is at
// least as wide as its lines need in its font. Each page's paper and orientation are its
// own (PagePapers; the engine printer's paper for a page without one): a page of another
// paper than the one before starts a section.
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
    // The head with the paper of the first page chosen.
    void OnBeginDoc() override;
    void OnBeginPage() override;
    // On a chosen page: keeps what the cells need of text objects that have lines or a frame
    // and of rich-text objects, and draws any other object into a bitmap one pixel wider and
    // higher than the object.
    void OnData(int x, int y, TqvView* view) override;
    // A line of the text object met last: the lines its cell shows.
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;
    // Writes a chosen page; forgets the page's copies and pictures.
    void OnEndPage() override;
    void OnEndDoc() override;
    void OnAbortDoc() noexcept override;

    // Number of the page being exported, from 1.
    int ExportPageNo = 0;
    // The current page's text and rich-text objects.
    std::vector<TqvRtfGridObject> PageObjects;
    TqvPageList PageList;
    bool PageBreaks = true;
    bool ExportPictures = true;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // Edited by the dialog and kept; the output does not use them.
    double TopMargin = 0;
    double LeftMargin = 0;

private:
    struct TCell;
    void WritePage();
    // The break before a page of `paper`: a new section for another paper than the page
    // before's, else a page break when PageBreaks is on. The height it takes on the page.
    std::int64_t AppendPageStart(const TqvExportPaper& paper);
    // The objects [first, last) of PageObjects, which share their top edge, with their
    // `cells`, as one row below the flow's position `flowY` (twips from the page's top),
    // which moves past it.
    void AppendRow(std::size_t first, std::size_t last, const std::vector<TCell>& cells,
                   std::int64_t& flowY);
    // The cell of a text object: its fill, frame lines and vertical alignment, and its
    // paragraph with alignment, font and lines; of a rich-text object: frame lines and its
    // lines.
    TCell MakeCell(const TqvRtfGridObject& object);

    // Twips of horizontal and vertical report units on the page being written.
    std::int64_t XTwips(std::int64_t v) const;
    std::int64_t YTwips(std::int64_t v) const;

    std::int64_t m_percentX = 100;
    std::int64_t m_percentY = 100;
    // The paper of the section being written.
    TqvExportPaper m_sectionPaper;
    // The object whose lines OnText gives (an index of PageObjects), or none.
    TqvView* m_lineSource = nullptr;
    std::size_t m_lineObject = 0;
    TqvRtfTextMeasure m_measure;
    // The cells of the table row written last, empty after anything else.
    std::string m_previousCells;
};
