// The report model: the report component, its template pages with their run-time
// bands, the views on a page and the report's data dictionary. Each class holds what the
// engine's parser, interpreter and function libraries read of it; building, printing
// and the template stream add the rest.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "report/QV_Pars.h"

class TForm;
class TqvBand;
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

// A report object on a template page.
class TqvView : public TObject {
public:
    // Scripts and expressions address objects by it.
    std::string Name;
    // The band that prints the object (not owned).
    TqvBand* OwnerBand = nullptr;
};

// A band of a page while the report is built, made from a band view.
class TqvBand : public TObject {
public:
    TqvBand(TqvPage* page, TqvBandType type, std::string name);

    // Whether the band holds cross-tab cells: objects that a cross band of its page
    // lists as well.
    bool HoldsCrossCells() const;

    TqvPage* const Page;
    const TqvBandType Type;
    // The name of the band view.
    std::string Name;
    // The views printed by the band (not owned).
    std::vector<TqvView*> Objects;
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
};

enum TqvPageType : std::uint8_t { ptReport, ptDialog };

// A template page.
class TqvPage : public TObject {
public:
    TqvPage();
    TqvPage(const TqvPage&) = delete;
    TqvPage& operator=(const TqvPage&) = delete;
    ~TqvPage() override;

    TqvPageType PageType = ptReport;
    // The vertical position of the next band.
    int CurY = 0;
    // The current cross column (COLUMN#), from 1.
    int ColPos = 1;
    // The form shown for a dialog page.
    std::unique_ptr<TForm> Form;
    // One band per band type while the report is built.
    std::array<std::unique_ptr<TqvBand>, kBandTypeCount> Bands;
};

// The report's dictionary: its variables (name to expression text).
class TqvDataDictionary : public TObject {
public:
    TqvVariables Variables;
};

// The report component.
class TqvReport : public TComponent {
public:
    explicit TqvReport(TComponent* owner = nullptr);

    TqvDataDictionary& Dictionary() { return m_dictionary; }
    // A field name without data set resolves against the current band's data set.
    bool UseDefaultDataSetName() const { return m_useDefaultDataSetName; }
    void SetUseDefaultDataSetName(bool value) { m_useDefaultDataSetName = value; }

private:
    TqvDataDictionary m_dictionary;
    bool m_useDefaultDataSetName = false;
};
