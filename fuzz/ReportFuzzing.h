// What the fuzz targets of the report engine's files share: the Qt application (offscreen),
// the engine started once for the process, a form holding one report, message boxes
// answered by their default button, and a bound on the Qt warnings one input may cause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Streams.h"

class TApplication;
class TForm;
class TqvReport;

// Made on first use and kept for the whole process, as libFuzzer runs one input after another.
class TReportFuzzing {
public:
    static TReportFuzzing& Instance();
    // Ends the engine before the statics it uses go, at the process's exit. The Qt
    // application stays: its teardown would reach caches that are gone by then.
    ~TReportFuzzing();
    TReportFuzzing(const TReportFuzzing&) = delete;
    TReportFuzzing& operator=(const TReportFuzzing&) = delete;

    TqvReport& Report() { return *m_report; }
    // The message boxes shown since the last BeginInput.
    int MessagesShown() const { return m_messages; }

    // Puts the engine's state back for the next input and forgets the counts.
    void BeginInput();
    // Aborts (a finding) when the input caused more Qt warnings than a damaged file may:
    // a reader that refuses bad values early warns a few times at most.
    void EndInput() const;

private:
    TReportFuzzing();

    TApplication* m_application = nullptr;
    std::unique_ptr<TForm> m_form;
    TqvReport* m_report = nullptr;
    int m_messages = 0;
};

// The bytes as a memory stream positioned at its start.
void FillStream(TMemoryStream& stream, const std::uint8_t* data, std::size_t size);
