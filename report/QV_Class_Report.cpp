// The report's build pass, its information and its printer choice.
#include <exception>

#include "platform/core/DateTime.h"
#include "platform/gui/Application.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// Pages in page order, the ones of one type.
template <class F> void ForEachPage(TqvPages& pages, TqvPageType type, F action) {
    for (int i = 0; i < pages.Count(); ++i) {
        if (pages.Pages(i)->PageType == type) {
            action(*pages.Pages(i));
        }
    }
}

} // namespace

void TqvReport::BindEngineParser() {
    EngineParser().OnGetValue = [this](const std::string& name, Variant& value) {
        GetValue(name, value);
    };
    EngineParser().OnFunction = [this](const std::string& name, const Variant& p1,
                                       const Variant& p2, const Variant& p3,
                                       Variant& val) { ParserFunction(name, p1, p2, p3, val); };
}

void TqvReport::BuildReport() {
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
    CanRebuild = true;
    Engine.RunTime = true;
    Engine.CurReport = this;
    m_dictionary.ClearCache();
    BindEngineParser();
    Engine.ErrorFlag = false;
    bool multiple = m_dataset != nullptr && ReportType == rtMultiple;
    TqvReport& master = MasterOfWork();
    bool finalOfTwo = DoublePass != 0 && master.FinalPass;
    if (!finalOfTwo) {
        Globals().HookList.clear();
        for (int i = 0; i < m_pages.Count(); ++i) {
            m_pages.Pages(i)->Skip = false;
        }
        Engine.DialogCancelled = false;
    }
    try {
        if (multiple) {
            m_dataset->Init();
            m_dataset->First();
        }
        for (int i = 0; i < m_pages.Count() && !Engine.DialogCancelled; ++i) {
            if (m_pages.Pages(i)->PageType == ptDialog) {
                m_pages.Pages(i)->InitReport();
            }
        }
        if (!Engine.DialogCancelled) {
            ForEachPage(m_pages, ptReport, [](TqvPage& page) { page.InitReport(); });
            // Also in the final pass of two: the first leaves totals of footers that did
            // not print after their last rows, and the kept pages start from none.
            ForEachPage(m_pages, ptReport, [](TqvPage& page) {
                Engine.CurPage = &page;
                PrepareObjects(page);
            });
            do {
                InternalOnProgress(Engine.PageNo + 1);
                for (int j = 0; j < m_pages.Count(); ++j) {
                    TqvPage& page = *m_pages.Pages(j);
                    Engine.CurPage = &page;
                    page.PageNumber = j + 1;
                    if (!page.Visible) {
                        try {
                            page.RunScript(page.Script);
                        } catch (const std::exception& e) {
                            RaiseCalcError(e);
                        }
                    }
                    if (!page.Skip && page.PageType == ptReport && page.Visible) {
                        page.Mode = fmNormal;
                        page.FormPage();
                        Engine.AppendToPrevPage = false;
                        if (j + 1 < m_pages.Count() && m_pages.Pages(j + 1)->PrintToPrevPage) {
                            --Engine.PageNo;
                            Engine.AppendToPrevPage = true;
                        }
                        if (!Engine.AppendToPrevPage) {
                            Engine.PageNo = m_emfPages->Count();
                            InternalOnProgress(Engine.PageNo);
                        }
                    }
                    if (master.Terminated) {
                        break;
                    }
                }
                InternalOnProgress(Engine.PageNo);
                if (multiple) {
                    m_dataset->Next();
                }
            } while (!master.Terminated && multiple && !m_dataset->Eof());
        }
    } catch (const std::exception& e) {
        // A record source that fails, or a page or band that leads back to itself, ends
        // the build as an error of calculation does.
        Engine.CurView = nullptr;
        RaiseCalcError(e);
    }
    // Every page and the report's data set are finished even when one of them fails;
    // the first failure is raised afterwards.
    std::exception_ptr failure;
    auto finish = [&failure](const auto& action) {
        try {
            action();
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    ForEachPage(m_pages, ptReport, [&](TqvPage& page) { finish([&] { page.DoneReport(); }); });
    ForEachPage(m_pages, ptDialog, [&](TqvPage& page) { finish([&] { page.DoneReport(); }); });
    if (multiple) {
        finish([this] { m_dataset->Done(); });
    }
    m_emfPages->Trim();
    // The bands are gone and the template is read back after a build: nothing of the
    // work stays current.
    Engine.CurPage = nullptr;
    Engine.CurBand = nullptr;
    Engine.CurView = nullptr;
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TqvReport::ClearInfo() {
    ReportComment.clear();
    ReportName.clear();
    ReportAutor.clear();
    ReportVersionMajor.clear();
    ReportVersionMinor.clear();
    ReportVersionRelease.clear();
    ReportVersionBuild.clear();
    ReportPassword.clear();
    ReportCreateDate = Now();
    ReportLastChange = ReportCreateDate;
    ReportProtected = 0;
    GeneratorVersion = kGeneratorVersion;
}

void TqvReport::Clear() {
    m_pages.Clear();
    m_dictionary.Clear();
    DoublePass = 0;
    ClearInfo();
}

void TqvReport::SelectPrinter() {
    if (PrintToDefault) {
        return;
    }
    TqvPrinter& printer = EnginePrinter();
    int index = printer.Printers.IndexOf(PrnName);
    if (index >= 0) {
        printer.SetPrinterIndex(index);
    }
}
