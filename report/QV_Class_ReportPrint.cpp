// Printing the prepared pages through the platform printer, and changing the printer.
#include <algorithm>
#include <exception>
#include <optional>

#include "platform/core/Rounding.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Printers.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_PageNumbers.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr int kStrError = 55206;
constexpr int kStrPrinting = 55208;
constexpr int kStrUntitled = 55209;
constexpr int kStrPrinterNotValid = 55210;

// The paper of a prepared page, given to the platform printer for the next page printed.
void SetJobPaper(TPrinter& printer, const TqvPageInfo& page) {
    TDeviceMode mode;
    // Fields tells the driver which members carry a value, so the size and bin bits are added only
    // where the page sets them.
    mode.Fields = dmPaperSize | dmOrientation;
    mode.PaperSize = page.PaperSize;
    const bool landscape = page.Orientation == kLandscape;
    mode.Orientation = landscape ? dmoLandscape : dmoPortrait;
    if (page.PaperSize == kPaperUser) {
        // The record holds the portrait sheet.
        mode.Fields |= dmPaperLength | dmPaperWidth;
        // A landscape page 2970 wide and 2100 high therefore gives PaperWidth 2100 and PaperLength
        // 2970; the turn itself is told by Orientation alone.
        mode.PaperWidth = landscape ? page.Height : page.Width;
        mode.PaperLength = landscape ? page.Width : page.Height;
    }
    if (!IsDefaultBin(page.Bin)) {
        mode.Fields |= dmDefaultSource;
        mode.DefaultSource = page.Bin;
    }
    printer.SetPrinter("", "", "", mode);
}

// The bin counts as well as the size, so two equal sheets from different bins still make
// DoPrintReport set the job's paper again.
bool SamePaper(const TqvPageInfo& a, const TqvPageInfo& b) {
    return a.PaperSize == b.PaperSize && a.Width == b.Width && a.Height == b.Height &&
           a.Orientation == b.Orientation && a.Bin == b.Bin;
}

// Where a page goes on the printer's canvas, whose origin is the printable area's corner.
TRect PrintRect(const TqvPageInfo& page) {
    const TqvPrnInfo& p = page.PrnInfo;
    // With UseMargins the rectangle is the whole sheet, moved back by the offset of the printable
    // area: POfx 100 and PPgw 5000 give left -100 and right 4900.
    if (page.UseMargins) {
        return Rect(-p.POfx, -p.POfy, p.PPgw - p.POfx, p.PPgh - p.POfy);
    }
    // Turns a margin into printer pixels by the ratio of pixels to units: a margin of 50 with 4000
    // pixels over 2000 units gives 100. The product is taken in double, so it cannot overflow an
    // int, and zero units give 0 instead of a division by zero.
    auto scaled = [](int margin, int pixels, int units) {
        return units > 0 ? static_cast<int>(Round(static_cast<double>(margin) * pixels / units))
                         : 0;
    };
    return Rect(scaled(page.Margins.Left, p.PPw, p.Pw), scaled(page.Margins.Top, p.PPh, p.Ph),
                p.PPw - scaled(page.Margins.Right, p.PPw, p.Pw),
                p.PPh - scaled(page.Margins.Bottom, p.PPh, p.Ph));
}

} // namespace

// Disconnects the preview only when the report itself has no pages and the preview is connected to
// this very report. m_preview then tells the destructor that there is something to reconnect, so
// the object has to be created before the pages are counted and outlive their use.
TBorrowedPages::TBorrowedPages(TqvReport& report) : m_report(report) {
    TqvCustomPreview* preview = report.Preview();
    if (preview != nullptr && report.EMFPages().Count() == 0 &&
        preview->ConnectedReport() == &report) {
        preview->Disconnect();
        m_preview = preview;
    }
}

TBorrowedPages::~TBorrowedPages() {
    if (m_preview != nullptr) {
        // An exception that left a destructor would end the program, so the call goes through
        // RunGuarded.
        RunGuarded([this] { m_preview->Reconnect(&m_report); });
    }
}

void TqvReport::PrintPreparedReport(const std::string& pageNumbers, int copies, bool collate,
                                    TqvPrintPages printPages) {
    TqvWorkGuard work;
    Engine.CurReport = this;
    Engine.MasterReport = this;
    Terminated = false;
    TBorrowedPages borrowed(*this);
    auto print = [&] {
        DoPrintReport(pageNumbers, copies, printPages, collate);
        SetWorkResult(mrOk);
    };
    // DoPrintReport handles messages between pages, so mouse events can arrive in the middle of
    // the job. The hover handler is emptied when no progress window is wanted; the optional lets
    // the keeper be made on a condition and still last until the function returns.
    std::optional<TKeepValue<TMouseOverObjectEvent>> noHover;
    if (OnProgress || !ShowProgress) {
        noHover.emplace(OnMouseOverObject, nullptr);
    }
    RunWork(kStrPrinting, print);
}

void TqvReport::DoPrintReport(const std::string& pageNumbers, int copies, TqvPrintPages printPages,
                              bool collate) {
    TPrinter& printer = ::Printer();
    const int count = m_emfPages->Count();
    const TqvPageNumbers numbers(pageNumbers, count);
    // Zero or a negative number of copies prints one.
    copies = std::max(copies, 1);
    // Takes page numbers from 1, while the loops count from 0. Odd and even go by the page's
    // number, not its place in the selection: pages 2 to 5 with ppOdd print 3 and 5.
    auto chosen = [&](int pageNo) {
        return numbers.Contains(pageNo) && !(printPages == ppOdd && pageNo % 2 == 0) &&
               !(printPages == ppEven && pageNo % 2 == 1);
    };
    // Looked up before BeginDoc, because the job needs the first page's paper at its start and a
    // selection without pages must start no job at all.
    int first = 0;
    while (first < count && !chosen(first + 1)) {
        ++first;
    }
    if (first == count) {
        return;
    }
    // The job starts on the paper of the first page it prints; a page of another paper
    // changes the paper of the page it starts, in the same job.
    const TqvPageInfo* current = &m_emfPages->Pages(first);
    SetJobPaper(printer, *current);
    printer.SetTitle(Title.empty() ? LoadLocalizedStr(kStrUntitled) : Title);
    if (OnPrintReport) {
        OnPrintReport();
    }
    // Collated copies are made by the loop and the others by the printer. Three copies of pages 1
    // and 2 run as 1 2 1 2 1 2 with SetCopies(1) when collated, and as one round with SetCopies(3)
    // otherwise.
    printer.SetCopies(collate ? 1 : copies);
    const int rounds = collate ? copies : 1;
    printer.BeginDoc();
    try {
        bool started = false;
        for (int round = 0; round < rounds; ++round) {
            for (int i = first; i < count; ++i) {
                if (!chosen(i + 1)) {
                    continue;
                }
                TqvPageInfo& page = m_emfPages->Pages(i);
                if (started) {
                    // The paper must be set before NewPage, which starts the page it applies to.
                    // In a later round the first page is compared with the last one of the round
                    // before.
                    if (!SamePaper(page, *current)) {
                        SetJobPaper(printer, page);
                        current = &page;
                    }
                    printer.NewPage();
                }
                started = true;
                // Fills the page's own PrnInfo for the printer as it is now set, so it comes after
                // the paper change and before PrintRect, which reads it.
                PlatformPageMetrics(printer, page.PrnInfo);
                m_emfPages->DrawShownPage(i, printer.Canvas(), PrintRect(page));
                // Released page by page, so that a long report does not keep the objects of all
                // its pages while it prints.
                m_emfPages->ReleasePageObjects(i);
                InternalOnProgress(i + 1);
                if (Application != nullptr) {
                    Application->ProcessMessages();
                }
                // Terminated is looked at after the messages are handled, since a cancel can come
                // in with them; the job is then aborted instead of ended.
                if (Terminated) {
                    printer.Abort();
                    return;
                }
            }
        }
    } catch (...) {
        // The failure may have already ended the job, so it is aborted only while the printer
        // still prints. A failure of BeginDoc does not come here, as that call stands before the
        // try.
        if (printer.Printing()) {
            printer.Abort();
        }
        throw;
    }
    printer.EndDoc();
}

bool TqvReport::ChangePrinter(int oldIndex, int newIndex) {
    TqvPrinter& printer = EnginePrinter();
    auto select = [&](int index) {
        printer.SetPrinterIndex(index);
        PrnName = printer.Printers[index];
        printer.PaperSize = -1;
        for (int i = 0; i < m_pages.Count(); ++i) {
            TqvPage& page = *m_pages.Pages(i);
            // Each page gets its own paper settings again, which makes it take them over for the
            // printer just selected.
            page.ChangePaper(page.PaperSize, page.PaperWidth, page.PaperHeight, page.Orientation,
                             page.Bin);
        }
    };
    try {
        select(newIndex);
        return true;
    } catch (const std::exception&) {
        EngineMessageBox(LoadLocalizedStr(kStrPrinterNotValid), LoadLocalizedStr(kStrError),
                         MB_OK | MB_ICONERROR);
        // The failed attempt may have changed the index, PrnName and some of the pages, so the old
        // printer goes through the same full selection. An exception from this second selection
        // reaches the caller.
        select(oldIndex);
        return false;
    }
}
