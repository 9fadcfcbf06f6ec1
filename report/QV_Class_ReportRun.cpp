// The report's build driver (one or two passes under the progress window), its progress
// lines, and showing the prepared pages.
#include <exception>

#include "platform/core/DateTime.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrFrom = 55199;
constexpr int kStrPreparing = 55203;
constexpr int kStrFirstPass = 55204;
constexpr int kStrProcessing = 55205;
constexpr int kStrError = 55206;
constexpr int kStrPreview = 55207;

// Empty until SetPreviewWindowFactory is called; ShowPreparedReport tests it before the call.
TqvPreviewWindowFactory g_previewWindowFactory;

// Gives null before the engine has started, so the globals are not touched then; callers take null
// as having no window.
TqvProgressDialog* ProgressWindow() {
    return ReportEngineStarted() ? Globals().ProgressDialog.get() : nullptr;
}

void ProcessMessages() {
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
}

} // namespace

void SetPreviewWindowFactory(TqvPreviewWindowFactory factory) {
    g_previewWindowFactory = std::move(factory);
}

const TqvPreviewWindowFactory& PreviewWindowFactory() {
    return g_previewWindowFactory;
}

std::string TqvReport::ProgressCaption() const {
    std::string caption = LoadLocalizedStr(kStrPreparing);
    if (!Title.empty()) {
        caption += " - " + Title;
    }
    return caption;
}

// Runs the work directly when OnProgress is set, progress is off or there is no window, and then
// returns true even if the work was cancelled. Otherwise the work runs as the window's OnShown
// inside RunModal, and the result the work left through SetWorkResult decides: only mrCancel gives
// false.
bool TqvReport::RunWork(int leadId, const std::function<void()>& work) {
    m_progressLead = LoadLocalizedStr(leadId);
    TqvProgressDialog* progress = ProgressWindow();
    if (OnProgress || !ShowProgress || progress == nullptr) {
        work();
        return true;
    }
    progress->SetCaption(ProgressCaption());
    progress->SetFirstCaption(m_progressLead + "  1");
    if (m_underProgress) {
        // The second of two passes runs inside the window of the first.
        work();
        return true;
    }
    TKeepValue<bool> under(m_underProgress, true);
    progress->OnShown = work;
    // The work often captures its caller's variables by reference, so the window must not keep it
    // after this call, even when RunModal throws.
    TOnExit forget([progress] { progress->OnShown = nullptr; });
    return progress->RunModal(this) != mrCancel;
}

// Does nothing when the work runs without the modal window, since there is no result to set then.
void TqvReport::SetWorkResult(int modalResult) {
    if (m_underProgress) {
        if (TqvProgressDialog* progress = ProgressWindow()) {
            progress->SetModalResult(modalResult);
        }
    }
}

// With an OnProgress handler the number goes to it alone: no line is shown and no messages are
// handled here.
void TqvReport::InternalOnProgress(int n) {
    if (OnProgress) {
        OnProgress(n);
        return;
    }
    if (!ShowProgress) {
        return;
    }
    // A report built inside another one takes the pass from the master, whose FinalPass tells
    // whether the page total is known.
    const TqvReport& master = Engine.MasterReport != nullptr ? *Engine.MasterReport : *this;
    std::string line = m_progressLead + "  " + IntToStr(n);
    // The total is added only once it is known: in the second of two passes, or in an export. Page
    // 3 of 12 gives the lead text, 3, the localized word and 12; the first pass shows just the
    // number.
    if ((DoublePass != 0 && master.FinalPass) || CurrentFilter != nullptr) {
        line += " " + LoadLocalizedStr(kStrFrom) + " " + IntToStr(Engine.TotalPages);
    }
    if (TqvProgressDialog* progress = ProgressWindow(); progress != nullptr && m_underProgress) {
        progress->SetFirstCaption(line);
    }
    ProcessMessages();
}

bool TqvReport::PrepareReport() {
    TqvWorkGuard work;
    SelectPrinter();
    Engine.RunTime = true;
    Engine.BuildDate = Date();
    Engine.BuildTime = Time();
    m_pages.ResetAlignedViews();
    Engine.CurPage = nullptr;
    Engine.CurBand = nullptr;
    Engine.CurReport = this;
    Engine.MasterReport = this;
    // DoBuildStep sets DoublePass to 0 between the passes, so the choice is kept here for the
    // second call of DoPrepareReport.
    m_savedDoublePass = DoublePass != 0;
    BindEngineParser();
    // The template is saved before the build and read back after it, so what the build or its
    // handlers change in it does not last.
    TMemoryStream saved;
    SaveToStream(saved);

    bool result = false;
    std::exception_ptr failure;
    try {
        if (OnBeginDoc) {
            OnBeginDoc();
        }
        result = DoPrepareReport();
    } catch (...) {
        failure = std::current_exception();
    }
    // OnEndDoc runs after a failed build too. The first failure is the one kept; one from the
    // handler counts only if the build had none.
    try {
        if (OnEndDoc) {
            OnEndDoc();
        }
    } catch (...) {
        if (!failure) {
            failure = std::current_exception();
        }
    }
    // Copied before the template is read back, so the message below does not depend on what
    // loading does to Engine.
    const bool errorFlag = Engine.ErrorFlag;
    const std::string errorText = Engine.ErrorText;
    // Done before the failure is thrown on, so that a failed build also gets its template back.
    saved.SetPosition(0);
    LoadFromStream(saved);
    FinalPass = false;
    Engine.FirstPass = false;
    Engine.CurBand = nullptr;
    if (failure) {
        // Whatever failed outside the evaluation of the template (a statement, a data
        // set that cannot close) leaves no half-built report; the caller shows it.
        m_emfPages->Clear();
        std::rethrow_exception(failure);
    }
    if (Engine.DialogCancelled) {
        result = false;
    }
    if (errorFlag) {
        EngineMessageBox(errorText, LoadLocalizedStr(kStrError), MB_OK | MB_ICONERROR);
        m_emfPages->Clear();
    } else if (Engine.DialogCancelled) {
        m_emfPages->Clear();
    }
    return result;
}

// Runs once for one pass and twice for two. With DoublePass set it starts a first pass, whose
// DoBuildStep counts the pages, sets DoublePass to 0 and calls this method again; that call clears
// the pages and builds the final ones.
bool TqvReport::DoPrepareReport() {
    Terminated = false;
    Engine.AppendToPrevPage = false;
    Engine.FirstPass = false;
    FinalPass = true;
    Engine.PageNo = 0;
    m_emfPages->Clear();
    if (DoublePass != 0) {
        Engine.FirstPass = true;
        FinalPass = false;
        return RunWork(kStrFirstPass, [this] { DoBuildStep(); });
    }
    if (!m_savedDoublePass) {
        // One pass counts no pages beforehand, however the build runs (the page count of
        // an earlier build of two passes must not show).
        Engine.TotalPages = 0;
    }
    // DoublePass is 0 by now. The condition matches the cases in which RunWork calls the work
    // directly; a second pass is among them and gets -1 back, which lets InternalOnProgress show
    // the page total.
    if (m_underProgress || OnProgress || !ShowProgress || ProgressWindow() == nullptr) {
        DoublePass = m_savedDoublePass ? -1 : 0;
    }
    return RunWork(kStrProcessing, [this] { DoBuildStep(); });
}

void TqvReport::DoBuildStep() {
    BuildReport();
    if (FinalPass) {
        SetWorkResult(Terminated ? mrCancel : mrOk);
        return;
    }
    // Set up before DoublePass becomes 0, so the two-pass setting returns on every way out, an
    // exception included.
    TOnExit secondPassDone([this] { DoublePass = -1; });
    // The count has to be taken here, because DoPrepareReport clears the pages: a first pass of 12
    // pages leaves only TotalPages 12 to the second.
    Engine.TotalPages = m_emfPages->Count();
    DoublePass = 0;
    if (Terminated) {
        m_emfPages->Clear();
        SetWorkResult(mrCancel);
    } else {
        DoPrepareReport();
    }
}

void TqvReport::ShowReport() {
    // The result is not needed: a build that left no pages shows nothing, as ShowPreparedReport
    // returns on a count of 0, and an exception skips the showing.
    PrepareReport();
    ShowPreparedReport();
}

void TqvReport::ShowPreparedReport() {
    Engine.CurReport = this;
    Engine.MasterReport = this;
    Engine.RunTime = true;
    Engine.CurBand = nullptr;
    if (m_emfPages->Count() == 0) {
        return;
    }
    std::string caption = LoadLocalizedStr(kStrPreview);
    if (!Title.empty()) {
        caption += " - " + Title;
    }
    // The report's own preview is used only outside the designer; in the designer, or without a
    // preview, the factory makes a window if one is set.
    if (IsDesigning() || m_preview == nullptr) {
        if (g_previewWindowFactory) {
            g_previewWindowFactory(*this, caption);
        }
        ProcessMessages();
    } else {
        m_preview->Connect(this);
    }
}
