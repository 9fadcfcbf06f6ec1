#include "fuzz/ReportFuzzing.h"

#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"
#include "report/QV_Rich.h"
#include "report/QV_State.h"

namespace {

// A damaged file met with clear refusals warns a handful of times; thousands of warnings
// mean a loop driven by a value read from the file.
constexpr int kMaxWarningsPerInput = 1000;
// Warnings printed per input; the rest are only counted, so a flood does not drown the log.
constexpr int kPrintedWarnings = 5;

std::atomic<int> g_warnings{0};

void CountMessage(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) {
        return;
    }
    if (g_warnings.fetch_add(1) < kPrintedWarnings) {
        std::fprintf(stderr, "Qt: %s\n", text.toLocal8Bit().constData());
    }
    if (type == QtFatalMsg) {
        std::abort();
    }
}

} // namespace

TReportFuzzing& TReportFuzzing::Instance() {
    static TReportFuzzing instance;
    return instance;
}

TReportFuzzing::TReportFuzzing() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "traffic_fuzz";
    static char* argv[] = {name, nullptr};
    m_application = new TApplication(argc, argv);
    qInstallMessageHandler(CountMessage);
    SetDialogResponder([this](const TDialogRequest& request) {
        ++m_messages;
        return TDialogAnswer(request.kind == TDialogKind::dkInputBox ? mrCancel
                                                                     : request.defaultResult);
    });
    // The engine's boxes as the program shows them, so that the responder answers them.
    SetEngineMessageBox(ShowMessageBox);
    SetEngineInputBox(InputBox);
    StartReportEngine();
    // The add-in objects the program registers at its start.
    InitRichUnit();
    m_form = std::make_unique<TForm>(nullptr);
    m_form->SetName("FuzzForm");
    m_report = new TqvReport(m_form.get());
    m_report->SetName("FuzzReport");
}

TReportFuzzing::~TReportFuzzing() {
    m_form.reset();
    EndReportEngine();
    SetEngineMessageBox(nullptr);
    SetEngineInputBox(nullptr);
    SetDialogResponder(nullptr);
    qInstallMessageHandler(nullptr);
}

void TReportFuzzing::BeginInput() {
    ResetEngineState();
    m_messages = 0;
    g_warnings = 0;
}

void TReportFuzzing::EndInput() const {
    int warnings = g_warnings.load();
    if (warnings > kMaxWarningsPerInput) {
        std::fprintf(stderr, "One input caused %d Qt warnings (%d at most)\n", warnings,
                     kMaxWarningsPerInput);
        std::abort();
    }
}

void FillStream(TMemoryStream& stream, const std::uint8_t* data, std::size_t size) {
    if (size > 0) {
        stream.WriteBuffer(data, static_cast<std::int64_t>(size));
    }
    stream.SetPosition(0);
}
