// The preview's commands that call the report or a dialog: find, load, save or export,
// print and page set-up.
#include <QCheckBox>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Application.h"
#include "platform/gui/MetafileCanvas.h"
#include "platform/gui/Printers.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Prntr.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Combo.h"
#include "report_ui/QV_PrDlg.h"
#include "report_ui/QV_Srch.h"
#include "report_ui/QV_View.h"

namespace {

constexpr int kStrReportFile = 55211;

std::string ReportFileFilter() {
    return LoadLocalizedStr(kStrReportFile) + " (*.qvp)|*.qvp";
}

// Margins in report units and in hundredths of a millimetre, as the page set-up dialog
// takes them.
int UnitsToHundredths(int units) {
    // 18 units are 5 mm, so 72 units give 2000 hundredths, or 20 mm.
    return static_cast<int>(Round(units * 500.0 / 18.0));
}

int HundredthsToUnits(double hundredths) {
    // The inverse: 2000 hundredths give 72 units. One unit is about 28 hundredths, so rounding to
    // whole hundredths on the way out still brings back the same unit.
    return static_cast<int>(Round(hundredths * 18.0 / 500.0));
}

// The extension of an entry's file mask ("*.txt" gives ".txt").
std::string MaskExtension(const std::string& mask) {
    // Only the first character is dropped, so a mask has to be one star followed by one extension;
    // "*" alone gives an empty text.
    return mask.empty() ? std::string() : mask.substr(1);
}

// The file a Save writes: a name ending in the chosen entry's extension (in any case) is
// the name the dialog confirmed; one ending in another entry's extension, or in none,
// takes the chosen one; any other ending belongs to the name ("Отчет 01.05.2008"), so the
// extension is added rather than put over it, which would make another day's report of
// the same name.
std::string SavedFileName(const std::string& chosen, const std::string& extension,
                          const std::vector<std::string>& offered) {
    // With ".qvp" chosen and ".txt" also offered, "Sales.QVP" stays as it is, "Sales.txt" becomes
    // "Sales.qvp", and "Sales 01.05.2008" becomes "Sales 01.05.2008.qvp".
    const std::string current = ExtractFileExt(chosen);
    if (!current.empty() && SameText(current, extension)) {
        return chosen;
    }
    const bool anEntrys = std::ranges::any_of(
        offered, [&](const std::string& known) { return SameText(current, known); });
    // A size of 1 is a bare dot at the end: "Sales." becomes "Sales.qvp" here, where appending
    // would give two dots.
    if (current.size() <= 1 || anEntrys) {
        return ChangeFileExt(chosen, extension);
    }
    return chosen + extension;
}

} // namespace

// The area, in report units, that a page's content is drawn into. Without UseMargins each margin
// cuts into it: Ofx 10, Pw 700 and side margins of 20 give 30 to 690.
TRect TqvPreviewForm::ContentUnits(int index) const {
    const TqvPageInfo& info = Pages->Pages(index);
    const TqvPrnInfo& p = info.PrnInfo;
    if (info.UseMargins) {
        return Rect(0, 0, p.Pgw, p.Pgh);
    }
    const TRect& m = info.Margins;
    return Rect(p.Ofx + m.Left, p.Ofy + m.Top, p.Ofx + p.Pw - m.Right, p.Ofy + p.Ph - m.Bottom);
}

void TqvPreviewForm::FindBtnClick() {
    if (!HasPages()) {
        return;
    }
    TqvPreviewSearchForm dialog(nullptr);
    if (dialog.ShowModal() != mrOk) {
        return;
    }
    SearchCaseSensitive = dialog.CB1->isChecked();
    SearchText = FromQString(dialog.Edit1->text());
    // FindNext puts the page's text in upper case in the same way, so both sides have to be
    // converted for a search that ignores case.
    if (!SearchCaseSensitive) {
        SearchText = AnsiUpperCase(SearchText);
    }
    // RB1 starts from the first page. Otherwise the search starts at the top of the current page,
    // unless that page holds the last hit: then SearchPage and SearchRecord stay, and the search
    // goes on behind that hit. CurrentPage counts from 1 and HitPage from 0, hence the
    // subtraction.
    if (dialog.RB1->isChecked()) {
        SearchPage = 0;
        SearchRecord = 0;
    } else if (CurrentPage - 1 != HitPage) {
        SearchPage = CurrentPage - 1;
        SearchRecord = 0;
    }
    FindNext();
}

// Each page is drawn into a recording canvas and the recorded texts are searched one by one, so
// words split over two texts are not found as one phrase. The recording is not zoomed, which
// leaves HitBounds in report units. A search without success returns false and keeps the earlier
// hit and search position.
bool TqvPreviewForm::FindNext() {
    if (!HasPages() || SearchText.empty()) {
        return false;
    }
    bool found = false;
    {
        // Painting stays off until this block ends, so that Paint cannot release pages while they
        // are being recorded.
        TKeepValue<bool> noPainting(PaintEnabled, false);
        int record = SearchRecord;
        // The starting record holds for the first page only; the step sets it to 0 for the pages
        // after it.
        for (int i = SearchPage; i < Pages->Count() && !found; ++i, record = 0) {
            const TqvPageInfo& info = Pages->Pages(i);
            TMetafileCanvas recording(info.PrnInfo.Pgw, info.PrnInfo.Pgh);
            Pages->DrawShownPage(i, recording, ContentUnits(i));
            for (const TMetafileText& text : recording.Texts()) {
                if (text.Index < record) {
                    continue;
                }
                const std::string seen = SearchCaseSensitive ? text.Text : AnsiUpperCase(text.Text);
                if (seen.find(SearchText) != std::string::npos) {
                    found = true;
                    HitBounds = text.Bounds;
                    HitPage = i;
                    SearchPage = i;
                    // The next call starts behind this text: after a hit at index 14 it begins
                    // with 15.
                    SearchRecord = text.Index + 1;
                    break;
                }
            }
            if (!found) {
                // A page searched in vain gives its objects up; painting brings back those
                // in view.
                Pages->ReleasePageObjects(i);
            }
        }
        // Pending messages are handled while painting is still off; ShowHit asks for the repaint
        // that shows the hit.
        if (found && Application != nullptr) {
            Application->ProcessMessages();
        }
    }
    if (!found) {
        return false;
    }
    SearchHit = true;
    ShowHit();
    return true;
}

// Works in places before scrolling, which are also the values of the scroll bars, so no current
// scroll position enters the sums.
void TqvPreviewForm::ShowHit() {
    const TRect& place = m_places.at(static_cast<std::size_t>(HitPage));
    auto scaled = [this](int units) { return static_cast<int>(Round(units * Zoom)); };
    const int hitBottom = place.Top + scaled(HitBounds.Bottom);
    const int hitRight = place.Left + scaled(HitBounds.Right);
    // The page's top is shown if the hit then fits; otherwise the hit's lower edge goes to the
    // bottom of the box. With the page at 1000, the hit ending at 1900 and a box of 600, top is
    // first 990, then 1300. The left edge is found in the same way.
    int top = place.Top - kPageGap;
    if (hitBottom - top > PBox->height()) {
        top = hitBottom - PBox->height();
    }
    int left = place.Left - kPageGap;
    if (hitRight - left > PBox->width()) {
        left = hitRight - PBox->width();
    }
    VScrollBar->setValue(std::clamp(top, 0, VScrollBar->maximum()));
    HScrollBar->setValue(std::clamp(left, 0, HScrollBar->maximum()));
    SetCurrentPage(HitPage + 1);
    PBox->update();
}

void TqvPreviewForm::LoadBtnClick() {
    if (!HasPages()) {
        return;
    }
    OpenDialog.Filter = ReportFileFilter();
    if (!OpenDialog.Execute()) {
        return;
    }
    bool loaded = false;
    // The report keeps the pages it has when the file cannot be read.
    WithPagesLent([&](TqvReport& report) {
        report.LoadPreparedReport(OpenDialog.FileName);
        // Set only once the load has returned, so a load that throws leaves the hit, the current
        // page and the layout alone.
        loaded = true;
    });
    if (loaded) {
        // The old hit points into pages that are gone, so it is dropped before the new layout. A
        // HitPage of -1 also makes the next search start at the top of the current page.
        SearchHit = false;
        HitPage = -1;
        CurrentPage = 1;
        LayOut();
    }
}

void TqvPreviewForm::SaveBtnClick() {
    if (!HasPages()) {
        return;
    }
    const std::vector<TqvExportFilterEntry>& filters = ExportFilters();
    std::string filter = ReportFileFilter();
    // Filter positions count from 1, and 1 is the report file itself, so filters[0] stands at
    // position 2. The first filter marked as default wins, because the test needs preselected to
    // be still 1.
    int preselected = 1;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        filter += "|" + filters[i].Description + "|" + filters[i].Mask;
        if (preselected == 1 && filters[i].Filter != nullptr && filters[i].Filter->Default) {
            preselected = static_cast<int>(i) + 2;
        }
    }
    SaveDialog.Filter = filter;
    SaveDialog.FilterIndex = preselected;
    if (!SaveDialog.Execute()) {
        return;
    }
    const std::size_t entry = static_cast<std::size_t>(std::max(SaveDialog.FilterIndex, 1));
    const std::string fileName = SaveDialog.FileName;
    std::vector<std::string> extensions = {".qvp"};
    for (const TqvExportFilterEntry& known : filters) {
        extensions.push_back(MaskExtension(known.Mask));
    }
    WithPagesLent([&](TqvReport& report) {
        // Position 1, a position past the list and an entry without a filter all save a prepared
        // report. The test for less than 2 has to come first: entry is unsigned, and entry - 2
        // would wrap round.
        if (entry < 2 || entry - 2 >= filters.size() || filters[entry - 2].Filter == nullptr) {
            report.SavePreparedReport(SavedFileName(fileName, ".qvp", extensions));
            return;
        }
        const TqvExportFilterEntry& chosen = filters[entry - 2];
        report.ExportTo(*chosen.Filter,
                        SavedFileName(fileName, MaskExtension(chosen.Mask), extensions));
    });
    LayOut(true);
}

void TqvPreviewForm::PrintBtnClick() {
    if (!HasPages()) {
        return;
    }
    std::string pageNumbers;
    int copies = Report->DefaultCopies;
    bool collate = Report->DefaultCollate;
    TqvPrintPages which = ppAll;
    if (Report->ShowPrintDialog) {
        TqvPrintForm dialog(nullptr);
        // The dialog shows at least one copy; without the dialog DefaultCopies is passed on
        // unchanged.
        dialog.E1->setText(ToQString(IntToStr(std::max(copies, 1))));
        dialog.CollateCB->setChecked(collate);
        if (dialog.ShowModal() != mrOk) {
            return;
        }
        TqvPrinter& printer = EnginePrinter();
        // Another printer can change the page layout, so the report is prepared again before
        // printing. If ChangePrinter refuses or the preparation does not finish, rebuilt stays
        // false and nothing is printed.
        if (Report->RebuildPrinter && printer.PrinterIndex != dialog.OldIndex &&
            Report->CanRebuild) {
            bool rebuilt = false;
            WithPagesLent([&](TqvReport& report) {
                if (report.ChangePrinter(dialog.OldIndex, printer.PrinterIndex)) {
                    report.PrepareReport();
                    rebuilt = true;
                }
            });
            if (!rebuilt) {
                return;
            }
            // The pages are new, so their places are worked out again before the dialog's page
            // choice is used.
            LayOut();
        }
        if (dialog.RB2->isChecked()) {
            pageNumbers = IntToStr(CurrentPage);
        } else if (dialog.RB3->isChecked()) {
            pageNumbers = FromQString(dialog.E2->text());
        }
        copies = StrToInt(FromQString(dialog.E1->text()));
        collate = dialog.CollateCB->isChecked();
        // An index of -1, for no choice, becomes 0, so the cast gets a value from 0 to 2.
        which = static_cast<TqvPrintPages>(std::clamp(dialog.CB2->ItemIndex(), 0, 2));
    }
    WithPagesLent([&](TqvReport& report) {
        report.PrintPreparedReport(pageNumbers, copies, collate, which);
    });
    PBox->update();
}

void TqvPreviewForm::PageSetupBtnClick() {
    if (!HasPages()) {
        return;
    }
    TPrinter& platform = ::Printer();
    QPrinter settings(QPrinter::HighResolution);
    platform.ConfigureQPrinter(settings);
    const TRect& margins = Pages->Pages(0).Margins;
    // The first page's margins are the dialog's starting values, in millimetres: 72 units give
    // 2000 hundredths and so 20.0.
    settings.setPageMargins(QMarginsF(UnitsToHundredths(margins.Left) / 100.0,
                                      UnitsToHundredths(margins.Top) / 100.0,
                                      UnitsToHundredths(margins.Right) / 100.0,
                                      UnitsToHundredths(margins.Bottom) / 100.0),
                            QPageLayout::Millimeter);
    if (!RunPageSetupDialog(settings)) {
        return;
    }
    platform.TakeQPrinterSettings(settings);
    TqvPrinter& printer = EnginePrinter();
    // Comes after the platform printer has taken the settings, because the paper, orientation and
    // bin used below are read from this object.
    printer.Update();
    if (!Report->CanRebuild) {
        // Pages loaded from a prepared-report file have no template to be built again
        // from: they stay, and the printer keeps the choice for printing them.
        PBox->update();
        return;
    }
    const QMarginsF chosen = settings.pageLayout().margins(QPageLayout::Millimeter);
    const TRect units =
        Rect(HundredthsToUnits(chosen.left() * 100), HundredthsToUnits(chosen.top() * 100),
             HundredthsToUnits(chosen.right() * 100), HundredthsToUnits(chosen.bottom() * 100));
    TqvPages& templatePages = Report->Pages();
    // Margins and paper go into the template first, since PrepareReport builds the new pages from
    // it. Template pages of other types keep their settings.
    for (int i = 0; i < templatePages.Count(); ++i) {
        TqvPage& page = *templatePages.Pages(i);
        if (page.PageType != ptReport) {
            continue;
        }
        page.Margins = units;
        page.ChangePaper(printer.PaperSize, 0, 0, printer.Orientation, printer.Bin);
    }
    WithPagesLent([](TqvReport& report) { report.PrepareReport(); });
    ResetView();
}
