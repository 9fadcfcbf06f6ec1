// The spreadsheet export: the selected prepared pages stacked into one worksheet whose
// columns and rows are the edges of the objects; text objects become cells with their
// values, fonts, colours, alignment and frames, every other object a picture. The
// pages' objects are collected while they are replayed (into a spool, page by page); the
// sheet is built and saved as an .xlsx workbook once the replay is complete, its rows
// handed on in bands as they are done, so that memory does not grow with the report.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Geometry.h"
#include "report/QV_Class_Export.h"
#include "report_ui/QV_PageList.h"
#include "report_ui/qvOLEExl_Excel.h"
#include "report_ui/qvOLEExl_Grid.h"
#include "report_ui/qvOLEExl_Objects.h"

class TqvView;

// What the sheet's page set-up takes from the last prepared page: its orientation, its
// margins in report units (91.6256157635468 to the inch) and its paper's code (the
// printer's numbering: 9 is A4; 0 none).
struct TqvSheetPageSetup {
    bool Landscape = false;
    TRect Margins;
    int PaperSize = 0;
};

// The orientation, margins and paper of the current report's last prepared page, whose
// pages an export replays; portrait without margins or paper when there is no such page.
TqvSheetPageSetup LastPreparedPageSetup();

class TqvOLEExcelExport : public TqvExportFilter {
public:
    // Registers the filter as "Excel file (*.xlsx)" with the mask "*.xlsx".
    explicit TqvOLEExcelExport(TComponent* owner = nullptr);
    ~TqvOLEExcelExport() override;

    // The options dialog (when ShowDialog is on) and the page range: 1 continues, any
    // other result cancels. A scale, margin or page number that is no number raises
    // EConvertError, a scale of 0 or below Exception; either before any file is made.
    int ShowModal() override;
    // Starts the program with a new workbook (its cells not wrapping without
    // CellsWrapWords) and forgets an earlier export's objects. Raises for a scale of 0 or
    // below.
    void OnBeginDoc() override;
    void OnBeginPage() override;
    // Hands the page's objects to the spool.
    void OnEndPage() override;
    // Collects what the sheet needs of an object of a selected page (text objects as they
    // are, other objects drawn into pictures, or left out without ExportPictures) and its
    // edges. An object above its page's top (a negative y) is placed at the top, and a
    // negative width or height counts as 0, so that pages stay stacked.
    void OnData(int x, int y, TqvView* view) override;
    // The filter writes the workbook itself, at FinishExport.
    bool WritesOwnFiles() const override { return true; }
    // Builds the sheet from the collected objects under the progress window and saves it
    // under the name. Cancel stops the work: nothing is saved, the program is quit and
    // EAbort raised, so that an existing file of the name stays as it was. Raises for a
    // grid larger than a sheet, and when the workbook cannot be saved (an existing file of
    // the name is then left as it was).
    void FinishExport(const std::string& fileName) override;
    // The export failed: the collected objects and the workbook are forgotten.
    void OnAbortDoc() noexcept override;

    // Whether the page (from 1) is exported.
    bool PageSelected(int pageNo) const { return PageList.Selected(pageNo); }

    // The page being replayed, from 1.
    int ExportPageNo = 0;
    // Sheet rows used before this export's grid.
    int RowOffset = 0;
    // Column and row boundaries in report units (rows with the pages' offsets); sorted and
    // without repeats once the sheet is built.
    std::vector<TObjCell> XEdges;
    std::vector<TObjCell> YEdges;
    // The grid position of each object of the band being placed, in its order.
    std::vector<TObjPos> Positions;
    // The collected objects: text objects, and pictures holding drawings of the others.
    TqvSheetObjects PageObjects;
    std::unique_ptr<TQvExcel> Excel;
    // Added to the objects of the current page.
    int YOffset = 0;
    // The lowest bottom edge (with offset) collected so far.
    int MaxY = 0;
    // The selected pages; empty: all.
    TqvPageList PageList;
    // MaxY at the end of every selected page, where page breaks are placed.
    std::vector<int> PageEnds;
    int PictureCount = 0;

    // Quality options (published).
    bool CellsMerged = true;
    // Every cell wraps its text.
    bool CellsWrapWords = true;
    bool CellsFillColor = true;
    bool CellsBorders = true;
    bool CellsAlign = true;
    bool PageBreaks = true;
    bool CellsFontName = true;
    bool CellsFontSize = true;
    bool CellsFontStyle = true;
    bool CellsFontColor = true;
    // Objects other than text objects are placed as pictures; without it they are left out.
    bool ExportPictures = true;
    // Opens the workbook with the desktop's handler once it is saved (published).
    bool OpenExcelAfterExport = false;
    // Horizontal and vertical scale, edited in percent.
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // Edited and stored (published); the sheet's margins come from the last page.
    double TopMargin = 0;
    double LeftMargin = 0;

    // The last prepared page's orientation, margins and paper: LastPreparedPageSetup
    // unless replaced; without it the sheet is portrait with no margins on the program's
    // paper. Either way the print is scaled to the paper's width, so that a report page
    // prints on one page.
    std::function<TqvSheetPageSetup()> LastPageSetup;
    // The rows whose cells are complete are handed to the program (values and CompleteRows)
    // once there are at least this many of them; the rest at the end.
    int RowsPerBand = 1000;

private:
    // Steps of FinishExport.
    void BuildGrid();
    void CheckSheetSize() const;
    void PrepareSheet();
    // Places the objects band by band; false when Cancel stopped it.
    bool PlaceObjects();

    void CheckScales() const;
    // Adds a row edge of the page being collected.
    void AddYEdge(int edge) { m_pageYEdges.push_back(edge); }
    void AddXEdge(int edge);
    // The page's row edges to YEdges.
    void EndPageEdges();

    // The row edges of the page being collected.
    std::vector<TObjCell> m_pageYEdges;
    // The number of X edges sorted and without repeats at the start of XEdges.
    std::size_t m_sortedXEdges = 0;
};
