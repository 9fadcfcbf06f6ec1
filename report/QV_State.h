// The state of the report work under way: the report, page, band and view being
// built, printed, previewed or exported, and the flags every part of the engine reads
// and writes. One report works at a time, on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variant.h"

class TqvReport;
class TqvPage;
class TqvBand;
class TqvView;

struct TqvEngineState {
    TqvReport* CurReport = nullptr;
    // The outermost report; in this program always CurReport.
    TqvReport* MasterReport = nullptr;
    // The template page being formed.
    TqvPage* CurPage = nullptr;
    // The band being printed; nil outside band printing.
    TqvBand* CurBand = nullptr;
    // The view being evaluated or printed.
    TqvView* CurView = nullptr;
    // The value of the bracketed expression last evaluated (the name VALUE).
    Variant CurValue;
    // Zero-based index of the prepared page being formed (PAGE# is PageNo + 1).
    int PageNo = 0;
    // Prepared pages counted by the first of two passes (TOTALPAGES).
    int TotalPages = 0;
    // True from the start of a build, preview, print or export; False after a
    // template load. Views print in this mode and are designed otherwise.
    bool RunTime = false;
    // The first of two passes: views run their scripts but write nothing.
    bool FirstPass = false;
    // A build or load error was recorded, with its message.
    bool ErrorFlag = false;
    std::string ErrorText;
    // Taken at the start of a build (DATE, TIME).
    TDateTime BuildDate = 0;
    TDateTime BuildTime = 0;
    // A dialog page was closed with Cancel.
    bool DialogCancelled = false;
    // Version byte of the template or object stream being read or written.
    std::uint8_t StreamVersion = 0;

    // The name being evaluated as an expression; guards a name that names itself.
    std::string EvaluatingName;
    // While aggregate calls are collected before a build: the data band scanned.
    bool CollectingAggregates = false;
    TqvBand* AggregateBand = nullptr;
    // Continuing a template page on the previous one's last prepared page.
    bool AppendToPrevPage = false;
    int PrevPageCurY = 0;
    int PrevPageBottomY = 0;
    bool PrevPageFooterDone = false;

    // A build, print or export is running (see TqvWorkGuard).
    bool WorkRunning = false;
};

// The one engine state; everything starts as nil, False, 0 or empty.
extern TqvEngineState Engine;

// Puts every variable back to its start value (tests, and a program that starts over).
// Not while a work runs.
void ResetEngineState();

// Raised when a build, print or export is begun while another one runs: the state
// above is shared, so the second would corrupt the first.
class EReportBusy : public Exception {
public:
    EReportBusy();
};

// An engine value was used where the work under way does not provide it (CURY with no
// page being formed, an aggregate outside a band, ...).
class EReportStateError : public Exception {
public:
    using Exception::Exception;
};

// Marks a build, print or export as running for its scope. Raises EReportBusy when
// one runs already (a handler of the running work starting another report).
class TqvWorkGuard {
public:
    TqvWorkGuard();
    TqvWorkGuard(const TqvWorkGuard&) = delete;
    TqvWorkGuard& operator=(const TqvWorkGuard&) = delete;
    ~TqvWorkGuard();
};
