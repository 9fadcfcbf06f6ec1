// The report model: the report component, its template pages with their run-time
// bands, the views on a page and the report's data dictionary, and the report's
// resolution of names and functions while it is built. Building, printing and the
// template stream add the rest.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/DateTime.h"
#include "platform/core/Geometry.h"
#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"
#include "report/QV_Class_Dictionary.h"
#include "report/QV_Class_Object.h"
#include "report/QV_Class_Preview.h"
#include "report/QV_Pars.h"
#include "report/QV_Prntr.h"

class TDataSet;
class TField;
class TForm;
class TqvBandView;
class TqvExportFilter;
class TqvBand;
class TqvDataset;
class TqvPage;
class TqvReport;

// Band types: the index into a page's band array.
enum TqvBandType : std::uint8_t {
    btReportTitle,
    btReportSummary,
    btPageHeader,
    btPageFooter,
    btMasterHeader,
    btMasterData,
    btMasterFooter,
    btDetailHeader,
    btDetailData,
    btDetailFooter,
    btSubdetailHeader,
    btSubdetailData,
    btSubdetailFooter,
    btOverlay,
    btColumnHeader,
    btColumnFooter,
    btGroupHeader,
    btGroupFooter,
    btCrossHeader,
    btCrossData,
    btCrossFooter,
    btChild,
    btNone,
};
inline constexpr int kBandTypeCount = 23;

// View flags (bit 0 stretched is common; the others are the text object's, bit 15 a hook).
inline constexpr std::uint16_t kFlagStretched = 0x01;
inline constexpr std::uint16_t kFlagWordWrap = 0x02;
inline constexpr std::uint16_t kFlagWordBreak = 0x04;
inline constexpr std::uint16_t kFlagAutoWidth = 0x08;
inline constexpr std::uint16_t kFlagTextOnly = 0x10;
inline constexpr std::uint16_t kFlagSuppress = 0x20;
inline constexpr std::uint16_t kFlagHideZeros = 0x40;
inline constexpr std::uint16_t kFlagUnderlines = 0x80;
inline constexpr std::uint16_t kFlagRTLReading = 0x100;
inline constexpr std::uint16_t kFlagHook = 0x8000;

// Band options (a band view's and its band's Flags).
inline constexpr std::uint16_t kBandStretched = 0x01;
inline constexpr std::uint16_t kBandFormNewPage = 0x02;
inline constexpr std::uint16_t kBandPrintIfSubsetEmpty = 0x04;
inline constexpr std::uint16_t kBandBreaked = 0x08;
inline constexpr std::uint16_t kBandOnFirstPage = 0x10;
inline constexpr std::uint16_t kBandOnLastPage = 0x20;
inline constexpr std::uint16_t kBandRepeatHeader = 0x40;
inline constexpr std::uint16_t kBandPrintChildIfInvisible = 0x80;

// Frame lines (FrameTyp bits).
inline constexpr std::uint16_t kFrameRight = 1;
inline constexpr std::uint16_t kFrameBottom = 2;
inline constexpr std::uint16_t kFrameLeft = 4;
inline constexpr std::uint16_t kFrameTop = 8;
// FrameStyle 5: two lines with the fill between them.
inline constexpr std::uint16_t kFrameStyleDouble = 5;

// Object type codes, the first byte of an object entry in a stream.
inline constexpr std::uint8_t kObjectMemo = 0;
inline constexpr std::uint8_t kObjectPicture = 1;
inline constexpr std::uint8_t kObjectBand = 2;
inline constexpr std::uint8_t kObjectSubReport = 3;
inline constexpr std::uint8_t kObjectLine = 4;
// An add-in class, named by a class-name string after the code.
inline constexpr std::uint8_t kObjectAddIn = 10;

enum TqvBandAlign : std::uint8_t {
    baNone,
    baLeft,
    baRight,
    baCenter,
    baWidth,
    baBottom,
    baTop,
    baRest
};

// A view's format word by default: text, 2 decimals, the locale's decimal separator.
std::int32_t DefaultFormatWord();

// FrameWidth as stored: a whole width up to 10 as itself, any other width in
// thousandths; a fraction whose thousandths round to 10 or less is stored as 0, since
// those values read back as whole widths.
std::int32_t EncodeFrameWidth(float width);
// Stored values up to 10 are whole widths, others thousandths.
float DecodeFrameWidth(std::int32_t stored);

// A report object on a template page or in a prepared page.
class TqvView : public TqvObject {
public:
    TqvView();
    ~TqvView() override;

    // The width the object's content needs (CALCWIDTH): its Width; a text object
    // measures its text.
    virtual int NeededWidth() { return Width; }

    // Fills the background (nothing while the first pass runs; in printing mode
    // nothing without fill).
    virtual void DrawBackground();
    // The frame lines of FrameTyp in the frame's style.
    virtual void DrawFrame();
    // Loads the content from a field before printing; nothing here.
    virtual void LoadFromBlob(TField* field);
    // Called on hook objects after each printed text object; nothing here.
    virtual void OnHook(TqvView* view);
    // Called on every object when a template has been loaded; nothing here.
    virtual void AfterTemplateLoad();
    // The geometry in device pixels for drawing (saved first); sets DrawRect.
    virtual void ScaleCoords();
    virtual void RestoreCoords();
    // Each class draws itself; the base draws nothing.
    virtual void Draw(TCanvas* canvas);
    // Evaluates the object and appends it (type byte, class name for add-ins, record)
    // to a prepared page's object stream; nothing for an invisible object.
    virtual void Print(TStream& stream);
    // OnData of the current report's export filter with (Left, Top, this).
    virtual void ExportData();
    // The object record (after the type byte of an entry), in the form of the engine's
    // StreamVersion; written always in the current form.
    virtual void LoadFromStream(TStream& stream);
    virtual void SaveToStream(TStream& stream);

    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override;
    void RegisterProperties() override;

    // Makes this object a copy of `source` (of the same class) through its record.
    void Assign(TqvView& source);
    void SetBounds(int left, int top, int width, int height);
    // BaseName followed by the first number from 1 to 10000 that no object of the
    // current report carries; Name stays empty when all are taken.
    void CreateUniqueName();
    // Replaces every [expression] by its text under the current view's format; the
    // inserted text is not expanded again.
    void ExpandTag(std::string& text);
    // The next [expression] of `text` from `pos` evaluated in the current report: `pos` and
    // `finish` are left at its brackets. False when no complete one is left; raises
    // EReportStateError outside a report.
    static bool EvaluateNextTag(std::string_view text, std::size_t& pos, std::size_t& finish,
                                std::string& value);
    // Stores the canvas, makes the object the current view and places it by BandAlign
    // (not without a current page).
    void ApplyBandAlign(TCanvas* canvas);
    // Runs the compiled script, if any (all a view does in the first of two passes).
    void RunScript();

    // The type byte of the object's entries, and for add-ins the class name after it.
    std::string ClassName() const;

    // Band printing: a stretched object continued on a new page, printed once the
    // band's height is known.
    bool Deferred = false;
    // Height before the band measured its objects.
    int SavedHeight = 0;
    struct TSavedCoords {
        int Left = 0;
        int Top = 0;
        int Width = 0;
        int Height = 0;
        int GapX = 0;
        int GapY = 0;
        float FrameWidth = 0;
    };
    // What ScaleCoords changed.
    TSavedCoords SavedCoords;
    // Stem of generated names.
    std::string BaseName = "View";
    // The canvas of the current drawing (not owned).
    TCanvas* Canvas = nullptr;
    // Drawing rectangle set by ScaleCoords.
    TRect DrawRect;
    // Memo after expansion; in a prepared page the final text.
    TStringList ExpandedMemo;
    // A field whose content the object loads before printing (not owned).
    TDataSet* BlobDataSet = nullptr;
    std::string BlobFieldName;
    // The object lives in, or is printed into, a prepared page: its record leaves out
    // the template-only fields.
    bool InPrepared = false;
    // Scripts and expressions address objects by it.
    std::string Name;
    // The object factory's creation counter when it made the object.
    int ID = 0;
    std::uint8_t ObjectType = kObjectAddIn;
    std::uint8_t RecordVersion = 0;
    std::uint8_t ClassVersion = 0;
    // Band printing: not yet printed on the current page.
    bool Pending = false;
    // Band printing: Left, Top, Width, Height while a band is split.
    TRect SavedRect;
    // Drawing scale and offset in device pixels (prepared-page drawing sets them).
    double ScaleFactorX = 1.0;
    double ScaleFactorY = 1.0;
    int DrawOffsetX = 0;
    int DrawOffsetY = 0;
    // The canvas is the printer's during printing.
    bool OnPrinter = false;
    // Report units (pixels between ScaleCoords and RestoreCoords).
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::uint16_t Flags = 1;
    // Frame lines (a band view keeps its band type here).
    std::uint16_t FrameTyp = 0;
    float FrameWidth = 1.0F;
    TColor FrameColor = clBlack;
    // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 double.
    std::uint16_t FrameStyle = 0;
    // clNone: no fill.
    TColor FillColor = clNone;
    // The display format of values (category, variant, decimals, separator byte) and its
    // user format text; by default text with 2 decimals and the locale's separator. A
    // band view keeps its data source or group condition in FormatText.
    std::int32_t FormatWord;
    std::string FormatText;
    // 0 hidden.
    std::uint16_t Visible = 0xFFFF;
    // Inner margins between frame and content.
    int GapX = 2;
    int GapY = 1;
    // Kept for a designer; the engine never reads them.
    std::uint16_t Restrictions = 0;
    // Free text whose [expression] parts are expanded when the object is printed.
    std::string Tag;
    TStringList Memo;
    // Compiled script run before the object is printed.
    TStringList Script;
    std::uint8_t BandAlign = baNone;
    // The band that prints the object, and the page of a dialog object (not owned).
    TqvBand* OwnerBand = nullptr;
    TqvPage* OwnerPage = nullptr;

protected:
    // The right and bottom edges in pixels from the saved geometry.
    int ScaledRight() const;
    int ScaledBottom() const;
    // One frame line (vertical when x1 = x2) by the frame's style.
    void DrawFrameLine(int x1, int y1, int x2, int y2);
    // The object's entry: type byte, class name for add-ins, record.
    void WriteEntry(TStream& stream);
    // The report's before-print step: blob loading, then OnBeforePrint.
    void BeforePrint();
};

// An object whose height follows its content and which band printing can split over
// pages.
class TqvStretcheable : public TqvView {
public:
    // The height the content needs.
    virtual int CalcHeight() = 0;
    // The smallest part that can be split off.
    virtual int MinHeight() = 0;
    // The height lost when the object is cut at a page end.
    virtual int RemainHeight() = 0;

    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override;

    // 0 whole object, 1 measuring, 2 printing the part that fits.
    std::uint8_t SplitMode = 0;
};

class TControl;

// An object hosting a control on a dialog page. A subclass makes the control and hands it
// over with SetControl; until a dialog page places it on its form (TqvPage::InitReport) the
// control's Qt parent is the engine's hidden DialogForm.
class TqvControl : public TqvView {
public:
    TqvControl();
    // Deletes the control, unless the window it was on has deleted it already.
    ~TqvControl() override;

    // Places the object by BandAlign, sizes the control to Width x Height, then paints it
    // at the object's scaled place (PaintControl).
    void Draw(TCanvas* canvas) override;
    // Paints the control into a bitmap of (Width + 1) x (Height + 1) filled with the
    // button-face colour and draws the bitmap on Canvas at (Left, Top). Nothing without a
    // control or a canvas.
    virtual void PaintControl();

    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void RegisterProperties() override;

    // The hosted control; nil before a subclass set it or once its window deleted it. Its
    // visibility follows Visible.
    TControl* Control() const;

protected:
    // Takes ownership of the control (with no owning component) and gives it the
    // engine's hidden DialogForm as its parent while the engine runs.
    void SetControl(TControl* control);

private:
    QPointer<TControl> m_control;
};

// A band of a page while the report is built, made from a band view.
class TqvBand : public TObject {
public:
    TqvBand(TqvPage* page, TqvBandType type, std::string name);
    TqvBand(const TqvBand&) = delete;
    TqvBand& operator=(const TqvBand&) = delete;
    // Frees the next band of the chain and an owned record source (without Done).
    ~TqvBand() override;

    // Whether the band holds cross-tab cells: objects that a cross band of its page
    // lists as well.
    bool HoldsCrossCells() const;
    // It has a band view, or it is the band of objects outside any band and holds some.
    bool Used() const;

    // Prints the band at its page's CurY: script, breaks, stretching or splitting, child
    // band, band columns, subreports, cross cells, aggregates. True when it started a new
    // page or column (on a page shown only through subreports: when it needs one, before
    // printing anything) or when its subreports continue on a later page. Raises
    // EReportStateError when the band is being printed already.
    bool Print();
    // Places the objects at CurY and advances CurY.
    void DrawObject();
    // The height the band needs now (at least the one computed before in this print).
    int CalculatedHeight();
    // Whether y + height + the column footer's height passes CurBottomY; then, unless
    // testOnly, the page moves to a new column or page. A column footer never breaks.
    bool CheckPageBreak(int y, int height, bool testOnly);

    // The records the band walks; nil for bands without one. Not owned unless the band
    // made it from a count.
    TqvDataset* RecordSource() const { return m_recordSource; }
    void SetRecordSource(TqvDataset* source);
    void SetOwnedRecordSource(std::unique_ptr<TqvDataset> source);
    // Done on the source, which the band then forgets (freeing it when owned).
    void ReleaseRecordSource();

    // The column source of a band with cross cells; owned when made from a count.
    TqvDataset* ColumnSource() const { return m_columnSource; }
    void SetColumnSource(TqvDataset* source);
    void SetOwnedColumnSource(std::unique_ptr<TqvDataset> source);

    TqvPage* const Page;
    // The band view it was built from; nil for a band without view.
    TqvBandView* View = nullptr;
    // The band view's options (bit 0 Stretched, 1 FormNewPage, 2 PrintIfSubsetEmpty,
    // 3 Breaked, 4 OnFirstPage, 5 OnLastPage, 6 RepeatHeader, 7 PrintChildIfInvisible).
    std::uint16_t Flags = 0;
    const TqvBandType Type;
    // The name of the band view.
    std::string Name;
    // The next band of the same type (the chain, sorted by position); owned.
    std::unique_ptr<TqvBand> Next;
    TqvBand* Previous = nullptr;
    // The groups of a data band in position order.
    TqvBand* NextGroup = nullptr;
    TqvBand* PreviousGroup = nullptr;
    TqvBand* FirstGroup = nullptr;
    TqvBand* LastGroup = nullptr;
    // Printed right after this band.
    TqvBand* Child = nullptr;
    // The band this band is the child of; nil for others.
    TqvBand* Parent = nullptr;
    // Level links (a group header's footer is its group footer).
    TqvBand* Header = nullptr;
    TqvBand* Footer = nullptr;
    TqvBand* DataBand = nullptr;
    // The chain's last band, kept by its first.
    TqvBand* LastBand = nullptr;
    // The views printed by the band (not owned).
    std::vector<TqvView*> Objects;
    // The band view's memo and script.
    TStringList Memo;
    TStringList Script;
    // A group header's condition in postfix form, and its value at the last print.
    std::string GroupCondition;
    Variant GroupValue;
    // Subreports: the first subreport object's index in Objects, the lowest CurY they
    // reached, and whether all were printed completely.
    int SubReportIndex = 0;
    int SubReportBottom = 0;
    bool SubReportsDone = false;
    // LINE# and LINETHROUGH#.
    int LineNo = 1;
    int LineThroughNo = 1;
    // The data band whose aggregate values this band shows; for a cross data cell the
    // row band being printed.
    TqvBand* AggregateSource = nullptr;
    // Aggregate values by key, the rows accumulated since their last reset, and per key
    // how many values it took since its own reset (AVG divides by it; MIN and MAX take
    // their first value).
    TqvVariables Values;
    int AggregateRowCount = 0;
    std::unordered_map<std::string, int> ValueCounts;
    // A repeated print does not reset aggregates.
    bool KeepValues = false;
    // -1 before, then the largest height computed for this print.
    int ComputedHeight = -1;
    // Band columns.
    int BandColumn = 0;
    int SavedOffset = 0;
    // The band script is not run by the next print (a print continued on a new page).
    bool SkipScript = false;
    // Geometry (X and Width for cross bands, Y and Height for all).
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    // Height used by a split or stretched print.
    int PrintedHeight = 0;
    // Printed split over pages.
    bool SplitMode = false;
    bool FormNewPage = false;
    bool Stretched = false;
    // The page-break switch (FormNewPage and Breaked are False on a skipped page).
    bool Breaked = false;
    bool PrintChildIfInvisible = false;
    bool Visible = true;
    bool PrintIfSubsetEmpty = false;
    // Cross data band: the most columns printed.
    int ColumnCountSeen = 0;
    // NEWPAGE and NEWCOLUMN calls since the band's print started.
    int NewPageRequests = 0;
    int NewColumnRequests = 0;
    // A script assigned CURY while a page or column request was pending: the band goes
    // back to that position after the break.
    bool BreakHandled = false;
    // Set while the band is printed, so that a script of its own cannot print it again
    // inside that print.
    bool Showing = false;

private:
    void PrintChild();
    void PlaceObjects();
    void PrintObject(TqvView& view);
    int StretchedHeight();
    void PrintSplit();
    void PrintSubReports(std::size_t first);
    // Replays the subreports until all are done (true), or until a page they wait for is
    // started by the band showing this band's own page as a subreport (false).
    bool ReplaySubReports();
    bool ContinueSubReports();
    void FinishSubReports();
    void PrintCrossCells();
    int CrossCellsHeight();
    void PrintCell(TqvBand& cell, int x);
    void CheckCrossRoom(int& x, int width, int rowPage);
    // A subreport ended the objects' printing: the band's height is not added again.
    bool m_subReportEnded = false;
    // The subreport pages being replayed for this band.
    struct TSubReport {
        TqvPage* Page;
        bool Done;
    };
    std::vector<TSubReport> m_subReports;
    int m_replayRound = 0;

    TqvDataset* m_recordSource = nullptr;
    std::unique_ptr<TqvDataset> m_ownedRecordSource;
    TqvDataset* m_columnSource = nullptr;
    std::unique_ptr<TqvDataset> m_ownedColumnSource;
};

enum TqvPageType : std::uint8_t { ptReport, ptDialog };

// How a page is formed: into prepared pages, or as a subreport whose band prints and
// record moves are recorded and replayed by the band that shows it.
enum TqvFormMode : std::uint8_t { fmNormal, fmSubReport };

// A band operation recorded while a page is formed as a subreport.
enum TqvBandOperationCode : std::uint8_t { boPrint, boFirst, boNext };
struct TqvBandOperation {
    TqvBandOperationCode Code = boPrint;
    TqvBand* Band = nullptr;
};

// The bin a page keeps when the printer's default bin was asked for.
inline constexpr int kPageDefaultBin = 65535;

// A template page: a report page formed into prepared pages by walking its bands over
// their record sources, or a dialog page shown as a modal form, with its control objects
// on it, before the report pages are formed.
// Paper sizes are tenths of a millimetre, everything else report units.
class TqvPage : public TqvObject {
public:
    // The engine printer's current paper (A4 when the printer has none of its own).
    TqvPage();
    TqvPage(int size, int width, int height, int bin, std::uint8_t orientation);
    ~TqvPage() override;

    // Applies the paper to the engine printer and fills PrnInfo; a paper the printer
    // refuses is applied as the custom size 256 of the same width and height with the
    // default bin. The page then keeps the paper the printer took, and its bin
    // (kPageDefaultBin when the default bin was asked for).
    void ChangePaper(int size, int width, int height, std::uint8_t orientation, int bin);

    // The first object of that name, ignoring case; nil when there is none.
    TqvView* FindObject(std::string_view name) const;
    // The first band, over the band chains in type order, whose view has that name
    // (ignoring case); nil when there is none.
    TqvBand* FindBand(std::string_view name) const;
    // Nothing for nil; records the print while the page is formed as a subreport,
    // otherwise prints the band (TqvBand::Print, which refuses a band being printed).
    void ShowBand(TqvBand* band);
    void ShowBandByName(std::string_view name) { ShowBand(FindBand(name)); }

    // The page's bounds in report units. Without UseMargins the paper's edges; else the
    // margins, or the printable area's edges where a margin is 0. While a report runs
    // the bottom bound leaves room for a page footer that is used.
    int LeftMargin() const;
    int TopMargin() const;
    int RightBound() const;
    int BottomBound() const;

    // A build's steps (see TqvReport::BuildReport): making the bands or showing a dialog
    // page, forming the page, and freeing what InitReport made.
    //
    // A dialog page with control objects, when Visible, places them on its form, hides the
    // progress window, runs its script and, unless the script set MODALRESULT, has the
    // form shown modally (ShowDialogPage); mrCancel (the script's or the form's) sets
    // Engine.DialogCancelled. A dialog page without controls, or not Visible, only runs its
    // script. Script errors are recorded (RaiseCalcError).
    void InitReport();
    void FormPage();
    void DoneReport();
    // The next page (column footer, page footers, a new prepared page, overlay, page and
    // column headers), or the next column when there is one; repeated headers follow.
    void NewPage();
    void NewColumn(TqvBand* band);
    // The page footers of the prepared pages from PageNo to the last.
    void PrintPageFooters();
    // Compiles and runs a script text (nothing when empty) with no current view;
    // EReportStateError for a script that does not compile.
    void RunScript(const TStrings& lines);

    // The page record of the template stream (without its introducing byte). Reading
    // applies the paper read (ChangePaper).
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void RegisterProperties() override;

    TqvPageType PageType = ptReport;
    std::string Name;
    // The page's objects, band views among them; owned.
    std::vector<std::unique_ptr<TqvView>> Objects;
    // The paper: code, size, orientation and bin.
    int PaperSize = 0;
    int PaperWidth = 0;
    int PaperHeight = 0;
    std::uint8_t Orientation = 0;
    int Bin = kPageDefaultBin;
    // Left, top, right and bottom margins in report units; 0 takes the printer's edge.
    TRect Margins;
    // False: the page is stretched to the printable area.
    bool UseMargins = true;
    // The paper as the printer sees it.
    TqvPrnInfo PrnInfo;
    // The page continues on the last prepared page of the previous template page.
    bool PrintToPrevPage = false;
    // Page columns (at least 1 while a report runs), their gap and computed width.
    int ColCount = 1;
    int ColGap = 0;
    int ColWidth = 0;
    // The dialog form's settings.
    std::uint8_t BorderStyle = 3;
    std::string Caption = "Form";
    TColor Color = clBtnFace;
    int Left = 220;
    int Top = 120;
    int Width = 380;
    int Height = 300;
    std::uint8_t Position = 4;
    TStringList Script;
    bool Visible = true;
    // Printed only through a subreport object.
    bool Skip = false;
    // The bands (or the dialog form) exist.
    bool Initialised = false;
    TqvFormMode Mode = fmNormal;
    // The vertical position of the next band, and the bottom limit for bands.
    int CurY = 0;
    int CurBottomY = 0;
    // Added to every printed object's x (page columns, band columns, subreports).
    int XAdjust = 0;
    // The page column, from 0, and where the column header started.
    int CurColumn = 0;
    int LastStaticColumnY = 0;
    // The running record counter (CURRENT#), from 1.
    int CurPos = 1;
    // The current cross column (COLUMN#), from 1.
    int ColPos = 1;
    // Operations recorded while formed as a subreport, and the next one to replay.
    std::vector<TqvBandOperation> RecordedOperations;
    std::size_t ReplayPosition = 0;
    // A band of this subreport page whose own subreports wait for the next page.
    TqvBand* WaitingBand = nullptr;
    // The band placed last (band columns).
    TqvBand* LastPrintedBand = nullptr;
    // While the summary prints, repeated headers are not printed.
    bool HeaderRepeatSuppressed = false;
    // The page's position in the report, from 1, set before each formation.
    int PageNumber = 0;
    // The form shown for a dialog page, from InitReport to DoneReport; its client area is
    // Width x Height.
    std::unique_ptr<TForm> Form;
    // One band chain per band type while the report is built.
    std::array<std::unique_ptr<TqvBand>, kBandTypeCount> Bands;
    // Set while the page forms, or while its subreport prints: a subreport leading back to
    // it would never end.
    bool Forming = false;
    // Bands printed while a new page or column is started: one that does not fit is split
    // there instead of breaking again.
    int BreakDepth = 0;

private:
    void InitBands();
    void InitDialog();
    void DoLoop(int level, int deepest);
    void PrintPending();
    void ShowBreakBand(TqvBand* band);
    void SetLineNo(TqvBand& band, int value);

    // Bands waiting for the deepest level to print a record.
    std::vector<TqvBand*> m_pending;
};

// The report's template pages.
class TqvPages : public TObject {
public:
    explicit TqvPages(TqvReport& report) : m_report(report) {}

    int Count() const { return static_cast<int>(m_pages.size()); }
    // EListError outside 0 to Count - 1.
    TqvPage* Pages(int index) const;
    // A new report page with the printer's default paper.
    TqvPage& Add();
    void Clear() { m_pages.clear(); }
    // Every view whose BandAlign is set is drawn once onto the engine's work bitmap.
    void ResetAlignedViews();
    // Exchanges the pages with another list.
    void Swap(std::vector<std::unique_ptr<TqvPage>>& pages) { m_pages.swap(pages); }

    // The pages block of the template stream (the report writes the byte 252 after it).
    // Reading raises ETemplateDamaged for a stream that cannot be a template, and
    // EClassNotFound listing unregistered add-in classes after reading what it could.
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

private:
    void ReadObject(TStream& stream, std::uint8_t typeCode);

    TqvReport& m_report;
    std::vector<std::unique_ptr<TqvPage>> m_pages;
};

// A template stream that cannot be read: unknown introducing bytes, positions and counts
// outside the stream, an object on no page.
class ETemplateDamaged : public EReadError {
public:
    using EReadError::EReadError;
};

// Asked first for every name of an expression while a report is built; a value left
// Empty lets the engine resolve the name.
using TDetailEvent = std::function<void(const std::string& parName, Variant& parValue)>;
// Receives a view's expanded memo, which it may change, and the view.
using TEnterRectEvent = std::function<void(TStringList& memo, TqvView* view)>;
// A prepared page was appended, or is finished; its zero-based index.
using TBeginPageEvent = std::function<void(int pgNo)>;
using TEndPageEvent = std::function<void(int pgNo)>;
// Around every print of a band, and before a band's cross columns are walked.
using TBeginBandEvent = std::function<void(TqvBand* band)>;
using TEndBandEvent = std::function<void(TqvBand* band)>;
using TBeginColumnEvent = std::function<void(TqvBand* band)>;
// Each cross column; the handler may change the column's width.
using TPrintColumnEvent = std::function<void(int colNo, int& width)>;
// Replaces the data loop of every report page.
using TManualBuildEvent = std::function<void(TqvPage* page)>;
using TProgressEvent = std::function<void(int n)>;
// A prepared object clicked or under the mouse in the preview.
using TObjectClickEvent = std::function<void(TqvView* view)>;
using TMouseOverObjectEvent = std::function<void(TqvView* view, int& cursor)>;
// Around a build (OnEndDoc also when it fails), and just before a print job starts.
using TBeginDocEvent = std::function<void()>;
using TEndDocEvent = std::function<void()>;
using TPrintReportEvent = std::function<void()>;

// Which prepared pages a print takes, from the page-number text of the print dialog.
enum TqvPrintPages : std::uint8_t { ppAll, ppOdd, ppEven };

enum TqvReportType : std::uint8_t { rtSimple, rtMultiple };

// The generator version a template and a prepared report are written with.
inline constexpr std::uint8_t kGeneratorVersion = 88;

class TqvEMFPages;

// The report password as the template stores it: two upper-case hexadecimal digits per
// character, high nibble first. Decoding takes pairs in either case; a last single
// digit is ignored.
std::string EncodeReportPassword(std::string_view password);
std::string DecodeReportPassword(std::string_view hex);

// The report component: it owns a template, builds it into prepared pages (one or two
// passes, under the engine's progress window unless OnProgress or ShowProgress says
// otherwise), shows them in its preview panel or a preview window, prints them through
// the engine printer, exports them through export filters, and reads and writes
// templates and prepared-report files.
//
// One report works at a time: a build, print or export begun while another runs raises
// EReportBusy.
class TqvReport : public TComponent {
public:
    explicit TqvReport(TComponent* owner = nullptr);
    ~TqvReport() override;

    TqvDataDictionary& Dictionary() { return m_dictionary; }
    TqvPages& Pages() { return m_pages; }
    // The prepared pages of the last build or prepared-report file (an empty list while
    // a preview holds them).
    TqvEMFPages& EMFPages() { return *m_emfPages; }
    // Hands the prepared pages over (the report keeps a new empty list), and back.
    std::unique_ptr<TqvEMFPages> TakeEMFPages();
    void SetEMFPages(std::unique_ptr<TqvEMFPages> pages);
    // The record source over which a multiple report repeats; cleared when it goes.
    TqvDataset* Dataset() const { return m_dataset; }
    void SetDataset(TqvDataset* dataset);
    // The panel that shows the pages instead of a preview window; cleared when it goes.
    TqvCustomPreview* Preview() const { return m_preview; }
    void SetPreview(TqvCustomPreview* preview);
    // A field name without data set resolves against the current band's data set.
    bool UseDefaultDataSetName() const { return m_useDefaultDataSetName; }
    void SetUseDefaultDataSetName(bool value) { m_useDefaultDataSetName = value; }
    // The first view of that name over all pages in page order (ignoring case), or nil.
    TqvView* FindObject(std::string_view name) const;

    // The parser's name handler while the report is built: OnGetValue, the dictionary,
    // VALUE, the system names, script variables, GetSystemValue, then the name as an
    // expression. A name that nothing knows raises EParserError 'Undefined symbol
    // "NAME"' (not while aggregates are collected, when it gives 0). Names needing a
    // page or a band raise EReportStateError without one.
    void GetValue(const std::string& name, Variant& value);
    // CURY, FREESPACE, FINALPASS, PAGEHEIGHT, PAGEWIDTH, an object's property, a script
    // constant; Empty for anything else.
    void GetSystemValue(const std::string& name, Variant& value);
    // The parser's function handler: "0", then the function libraries in turn, else the
    // built-in functions followed by OnUserFunction.
    void ParserFunction(const std::string& name, const Variant& p1, const Variant& p2,
                        const Variant& p3, Variant& val);
    // Points the engine's parser at this report's GetValue and ParserFunction.
    void BindEngineParser();
    // STOPREPORT, NEWPAGE, NEWCOLUMN, SHOWBAND, INC, DEC, SETARRAY, GETARRAY, and the
    // methods of objects. The arguments are texts as written.
    void DoBuiltinFunction(const std::string& name, const Variant& p1, const Variant& p2,
                           const Variant& p3, Variant& val);
    // The display text of one bracketed group (its text without the brackets), with an
    // optional format suffix after " #"; sets CurValue. Empty while aggregates are
    // collected.
    std::string EvaluateBracketed(std::string_view text);
    // "Object.Property": the object (a view, or "PAGEn" the n-th page) and the property;
    // a name without a point is a property of the current view. Nil when there is no
    // such object. The object's property list is built. A page number outside the report
    // raises EListError.
    TqvObject* FindObjectAndProperty(const std::string& name, std::string& propName);
    // Records a calculation error in ErrorFlag and ErrorText (with the current view's
    // memo and name, and this report's name) and stops the build.
    void RaiseCalcError(const std::exception& e);

    // The report's before-print step for a view: a bound blob field is loaded into it,
    // then OnBeforePrint receives its expanded memo.
    void BeforePrint(TqvView& view);

    // Builds the prepared pages: the template is saved before and read back after the
    // build, so nothing a script changed stays. False when the build was cancelled (a
    // cancelled first of two passes leaves no page) or a dialog page was cancelled. A
    // calculation error is shown in a message box and leaves no page. Any other
    // exception leaves no page either and propagates once the build's pages, data sets
    // and progress window are finished with.
    bool PrepareReport();
    // PrepareReport, then ShowPreparedReport.
    void ShowReport();
    // Nothing without prepared pages. Connects the preview panel, or, without one, has
    // the preview library make a preview window ("Preview" + " - " + Title).
    void ShowPreparedReport();
    // Prints the prepared pages under the progress window: `pageNumbers` as the print
    // dialog's range ("1,3,5-12", "5-"; empty: all), copies (at least 1), collated or
    // not, all, odd or even pages. Raises EConvertError for a range that holds no
    // numbers, and what the printer raises; a cancelled print aborts the job.
    void PrintPreparedReport(const std::string& pageNumbers, int copies, bool collate,
                             TqvPrintPages printPages);
    // Exports the prepared pages into the file through the filter, unless its
    // OnBeforeExport or ShowModal stops it. The file is written beside the name and put
    // in its place only once the filter has ended the document, so an error or Cancel
    // (between pages) leaves an existing file as it was and calls no OnAfterExport; a
    // filter that writes its own files gets no file and FinishExport once all pages went.
    void ExportTo(TqvExportFilter& filter, const std::string& fileName);
    // Switches the engine printer and re-applies every template page's paper; on failure
    // "Printer selected is not valid", the old printer back, and False.
    bool ChangePrinter(int oldIndex, int newIndex);
    // The prepared-report file (file names are library text). Loading reads into a new
    // list and checks every page's objects, so a file that cannot be read raises and
    // leaves the pages as they were; CanRebuild is False afterwards. Saving writes beside
    // the name and renames.
    void LoadPreparedReport(const std::string& fileName);
    void SavePreparedReport(const std::string& fileName);

    // One build pass over all pages into EMFPages (the caller has cleared them): dialog
    // pages run, report pages are made into bands, formed, repeated over Dataset for a
    // multiple report, and freed. Errors of evaluation stop it as calculation errors
    // (ErrorFlag, ErrorText), so do errors of record sources and pages that would never
    // end; the pages formed so far stay.
    virtual void BuildReport();
    // The print loop over the prepared pages (see PrintPreparedReport).
    virtual void DoPrintReport(const std::string& pageNumbers, int copies, TqvPrintPages printPages,
                               bool collate);
    // A progress step with the number of the page being formed: OnProgress when assigned,
    // else the progress window's line (with "from" and the page count in the second of two
    // passes and while exporting), then pending events, so that Cancel can be pressed.
    void InternalOnProgress(int n);

    // Removes the pages, empties the dictionary, DoublePass := 0 and resets the
    // information (ClearInfo).
    void Clear();
    // The information texts and the password emptied, both dates now, no protection,
    // generator version 88.
    void ClearInfo();
    // Unless PrintToDefault, the engine printer takes the printer named PrnName when its
    // list holds it.
    void SelectPrinter();

    // The template stream. Writing records the time of writing as the last change.
    // Reading shows its own messages ("Unsupported VOV format", the add-in classes that
    // are not registered) and keeps the template it had when the stream cannot be read;
    // a protected template asks for its password unless the stream is a memory stream,
    // and a wrong one leaves an empty page.
    void SaveToStream(TStream& stream);
    void LoadFromStream(TStream& stream);

    // The form property ReportForm: the integer 25, then with StoreInDFM the template
    // stream's size and bytes. Reading keeps the template bytes until Loaded reads them
    // (EReadError for a size the stream cannot hold).
    void WriteReportForm(TStream& stream);
    void ReadReportForm(TStream& stream);

    TDetailEvent OnGetValue;
    TFunctionEvent OnUserFunction;
    // Before a view is evaluated and printed: its expanded memo and the view.
    TEnterRectEvent OnBeforePrint;
    // The export filter in use while the report exports; nil otherwise (not owned).
    TqvExportFilter* CurrentFilter = nullptr;

    // The report information.
    std::string ReportComment;
    std::string ReportName;
    std::string ReportAutor;
    std::string ReportVersionMajor;
    std::string ReportVersionMinor;
    std::string ReportVersionRelease;
    std::string ReportVersionBuild;
    TDateTime ReportCreateDate = 0;
    TDateTime ReportLastChange = 0;

    // 0 / 1, and the password (kept in plain text in memory).
    std::uint8_t ReportProtected = 0;
    std::string ReportPassword;
    std::uint8_t GeneratorVersion = kGeneratorVersion;

    // A request to stop the build, print or export.
    bool Terminated = false;
    // True while the pass that produces the kept pages runs.
    bool FinalPass = false;
    // From the template: the printer is not chosen by name, and two passes (0 or -1).
    bool PrintToDefault = false;
    std::int16_t DoublePass = 0;
    // The template's printer.
    std::string PrnName;
    std::string FileName;
    // True after a build, False after a prepared-report file was loaded.
    bool CanRebuild = false;
    // A page is formed even when its master data band has no record.
    bool PrintIfEmpty = true;
    TqvReportType ReportType = rtSimple;

    // Published settings: the print dialog's presets, the preview's toolbar, zoom and
    // window, whether the preview shows the print dialog, shows progress, stores the
    // template in the form, the print job's title, and whether another printer chosen in
    // the preview rebuilds the report.
    int DefaultCopies = 1;
    bool DefaultCollate = true;
    bool GrayedButtons = false;
    TqvPreviewZoom InitialZoom = pzDefault;
    bool MDIPreview = false;
    bool ModalPreview = true;
    // Editing prepared pages needs a designer, which this program does not have.
    bool ModifyPrepared = true;
    TqvPreviewButtons PreviewButtons = kDefaultPreviewButtons;
    bool ShowPrintDialog = true;
    bool ShowProgress = true;
    bool StoreInDFM = false;
    std::string Title;
    bool RebuildPrinter = false;

    TBeginDocEvent OnBeginDoc;
    TEndDocEvent OnEndDoc;
    TBeginPageEvent OnBeginPage;
    TEndPageEvent OnEndPage;
    TBeginBandEvent OnBeginBand;
    TEndBandEvent OnEndBand;
    TBeginColumnEvent OnBeginColumn;
    TPrintColumnEvent OnPrintColumn;
    TManualBuildEvent OnManualBuild;
    TProgressEvent OnProgress;
    TObjectClickEvent OnObjectClick;
    TMouseOverObjectEvent OnMouseOverObject;
    TPrintReportEvent OnPrintReport;
    // Stored and published; the engine never fires it.
    TNotifyEvent OnCustomizeObject;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    // Reads the template kept by ReadReportForm.
    void Loaded() override;

private:
    // The system names of the report and the engine state (PAGE#, LINE#, ...).
    bool SystemName(const std::string& name, Variant& value) const;

    void ReadTrailer(TStream& stream);
    void WriteTrailer(TStream& stream);

    // One or two passes; False when the progress window was cancelled.
    bool DoPrepareReport();
    // A pass, and after a first pass the second.
    void DoBuildStep();
    // Runs the work under the progress window (caption "Preparing report" [- Title], the
    // first line `lead` + "  1"), or directly when OnProgress is set, ShowProgress is
    // off or there is no progress window. False when the window was cancelled.
    bool RunWork(int leadId, const std::function<void()>& work);
    // Ends the progress window's modal loop, when the work runs under it.
    void SetWorkResult(int modalResult);
    std::string ProgressCaption() const;
    // The pages of one export, replayed into the filter; False when stopped.
    bool ExportPages(TqvExportFilter& filter);

    TqvPages m_pages{*this};
    std::unique_ptr<TqvEMFPages> m_emfPages;
    TqvDataDictionary m_dictionary;
    TqvDataset* m_dataset = nullptr;
    TqvCustomPreview* m_preview = nullptr;
    bool m_useDefaultDataSetName = false;
    // DoublePass when the build began.
    bool m_savedDoublePass = false;
    // The progress window's leading text, and whether the work runs under it.
    std::string m_progressLead;
    bool m_underProgress = false;
    // The template read by ReadReportForm, until Loaded.
    std::unique_ptr<TMemoryStream> m_pendingForm;
};
