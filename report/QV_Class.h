// The report model: the report component, its template pages with their run-time
// bands, the views on a page and the report's data dictionary, and the report's
// resolution of names and functions while it is built. Building, printing and the
// template stream add the rest.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/DateTime.h"
#include "platform/core/Geometry.h"
#include "report/QV_Class_Dictionary.h"
#include "report/QV_Class_Object.h"
#include "report/QV_Pars.h"
#include "report/QV_Prntr.h"

class TForm;
class TqvBand;
class TqvDataset;
class TqvPage;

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

// View flags read by the value resolution.
inline constexpr std::uint16_t kFlagHideZeros = 0x40;

// A view's format word by default: text, 2 decimals, the locale's decimal separator.
std::int32_t DefaultFormatWord();

// A report object on a template page.
class TqvView : public TqvObject {
public:
    TqvView();

    // The width the object's content needs (CALCWIDTH): its Width; a text object
    // measures its text.
    virtual int NeededWidth() { return Width; }

    // Scripts and expressions address objects by it.
    std::string Name;
    // Report units.
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::uint16_t Flags = 1;
    // The display format of values (category, variant, decimals, separator byte) and its
    // user format text; by default text with 2 decimals and the locale's separator.
    std::int32_t FormatWord;
    std::string FormatText;
    // 0 hidden.
    std::uint16_t Visible = 0xFFFF;
    TStringList Memo;
    // The band that prints the object (not owned).
    TqvBand* OwnerBand = nullptr;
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

    // The records the band walks; nil for bands without one. Not owned unless the band
    // made it from a count.
    TqvDataset* RecordSource() const { return m_recordSource; }
    void SetRecordSource(TqvDataset* source);
    void SetOwnedRecordSource(std::unique_ptr<TqvDataset> source);
    // Done on the source, which the band then forgets (freeing it when owned).
    void ReleaseRecordSource();

    TqvPage* const Page;
    const TqvBandType Type;
    // The name of the band view.
    std::string Name;
    // The next band of the same type (the chain, sorted by position); owned.
    std::unique_ptr<TqvBand> Next;
    // The band this band is the child of; nil for others.
    TqvBand* Parent = nullptr;
    // The views printed by the band (not owned).
    std::vector<TqvView*> Objects;
    // LINE# and LINETHROUGH#.
    int LineNo = 1;
    int LineThroughNo = 1;
    // The data band whose aggregate values this band shows; for a cross data cell the
    // row band being printed.
    TqvBand* AggregateSource = nullptr;
    // Aggregate values by key, and the rows accumulated since their last reset.
    TqvVariables Values;
    int AggregateRowCount = 0;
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
    TqvDataset* m_recordSource = nullptr;
    std::unique_ptr<TqvDataset> m_ownedRecordSource;
};

// Prints a band at its page's current position; installed by the page formation.
using TqvBandPrinter = std::function<void(TqvBand& band)>;
extern TqvBandPrinter PrintBand;

enum TqvPageType : std::uint8_t { ptReport, ptDialog };

// A template page.
class TqvPage : public TqvObject {
public:
    TqvPage();
    ~TqvPage() override;

    // The first object of that name, ignoring case; nil when there is none.
    TqvView* FindObject(std::string_view name) const;
    // The first band, over the band chains in type order, whose view has that name
    // (ignoring case); nil when there is none.
    TqvBand* FindBand(std::string_view name) const;
    // Prints the band now (nothing for nil). A band that is being printed already raises
    // EReportStateError: printing it inside its own print would never end.
    void ShowBand(TqvBand* band);
    void ShowBandByName(std::string_view name) { ShowBand(FindBand(name)); }

    // The page's bounds in report units. Without UseMargins the paper's edges; else the
    // margins, or the printable area's edges where a margin is 0.
    int LeftMargin() const;
    int TopMargin() const;
    int RightBound() const;

    TqvPageType PageType = ptReport;
    // The page's objects, band views among them; owned.
    std::vector<std::unique_ptr<TqvView>> Objects;
    // Left, top, right and bottom margins in report units; 0 takes the printer's edge.
    TRect Margins;
    // False: the page is stretched to the printable area.
    bool UseMargins = true;
    // The paper as the printer sees it.
    TqvPrnInfo PrnInfo;
    // The vertical position of the next band, and the bottom limit for bands.
    int CurY = 0;
    int CurBottomY = 0;
    // The running record counter (CURRENT#), from 1.
    int CurPos = 1;
    // The current cross column (COLUMN#), from 1.
    int ColPos = 1;
    // The form shown for a dialog page.
    std::unique_ptr<TForm> Form;
    // One band chain per band type while the report is built.
    std::array<std::unique_ptr<TqvBand>, kBandTypeCount> Bands;
};

// The report's template pages.
class TqvPages : public TObject {
public:
    int Count() const { return static_cast<int>(m_pages.size()); }
    // EListError outside 0 to Count - 1.
    TqvPage* Pages(int index) const;
    TqvPage& Append(std::unique_ptr<TqvPage> page);
    void Clear() { m_pages.clear(); }

private:
    std::vector<std::unique_ptr<TqvPage>> m_pages;
};

// Asked first for every name of an expression while a report is built; a value left
// Empty lets the engine resolve the name.
using TDetailEvent = std::function<void(const std::string& parName, Variant& parValue)>;

// The report component.
class TqvReport : public TComponent {
public:
    explicit TqvReport(TComponent* owner = nullptr);
    ~TqvReport() override;

    TqvDataDictionary& Dictionary() { return m_dictionary; }
    TqvPages& Pages() { return m_pages; }
    // The record source over which a multiple report repeats; cleared when it goes.
    TqvDataset* Dataset() const { return m_dataset; }
    void SetDataset(TqvDataset* dataset);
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

    TDetailEvent OnGetValue;
    TFunctionEvent OnUserFunction;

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

    // A request to stop the build, print or export.
    bool Terminated = false;
    // True while the pass that produces the kept pages runs.
    bool FinalPass = false;

    void Notification(TComponent* component, TOperation operation) override;

private:
    // The system names of the report and the engine state (PAGE#, LINE#, ...).
    bool SystemName(const std::string& name, Variant& value) const;

    TqvPages m_pages;
    TqvDataDictionary m_dictionary;
    TqvDataset* m_dataset = nullptr;
    bool m_useDefaultDataSetName = false;
};
