// What the build, band printing and prepared pages share: the scope guards, the report at
// work, and the band types the build treats alike.
#pragma once

#include <exception>

#include "platform/core/ScopeGuard.h"

class TqvCustomPreview;
class TqvReport;

// The report being built (EReportStateError without one).
TqvReport& WorkingReport();
// The master report whose Terminated stops the work (the working report without one).
TqvReport& MasterOfWork();
bool WorkStopped();
// Records the error as the working report's calculation error.
void RecordCalcError(const std::exception& e);

// While a preview panel holds the report's pages, printing and exporting take them back
// for their scope and return them afterwards, keeping the panel's zoom and position.
class TBorrowedPages {
public:
    explicit TBorrowedPages(TqvReport& report);
    TBorrowedPages(const TBorrowedPages&) = delete;
    TBorrowedPages& operator=(const TBorrowedPages&) = delete;
    ~TBorrowedPages();

private:
    TqvReport& m_report;
    TqvCustomPreview* m_preview = nullptr;
};

// Master, detail and subdetail data bands.
inline bool IsDataBandType(int type) {
    return type == 5 || type == 8 || type == 11;
}
