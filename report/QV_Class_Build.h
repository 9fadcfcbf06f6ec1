// What the build, band printing and prepared pages share: values put back however a
// scope ends, the report at work, and the band types the build treats alike.
#pragma once

#include <exception>
#include <utility>

class TqvCustomPreview;
class TqvReport;

// Gives a variable a value for the scope and puts the old one back at its end.
template <class T> class TKeepValue {
public:
    TKeepValue(T& value, T temporary) : m_value(value), m_kept(value) {
        m_value = std::move(temporary);
    }
    TKeepValue(const TKeepValue&) = delete;
    TKeepValue& operator=(const TKeepValue&) = delete;
    ~TKeepValue() { m_value = std::move(m_kept); }

private:
    T& m_value;
    T m_kept;
};

// Runs an action however the scope ends.
template <class F> class TOnExit {
public:
    explicit TOnExit(F action) : m_action(std::move(action)) {}
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;
    ~TOnExit() { m_action(); }

private:
    F m_action;
};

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
