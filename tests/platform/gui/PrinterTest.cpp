// The printer: printer lists, device-mode records with paper codes, page metrics, and
// print jobs into PDF files read back with poppler's tools.
#include "platform/gui/Printers.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/core/EndedProcess.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

// Part of the paper table the report engine installs.
std::vector<TPaperSize> PaperTable() {
    // Sizes are in tenths of a millimetre, so A4 is 2100 x 2970. Codes 9 and 10 share one size on
    // purpose: a lookup by size has to settle on the first, 9, while a code set by a caller must
    // survive as 10. The kPaperUser entry has no size of its own; custom sizes come from the
    // device-mode record.
    return {{9, "A4", 2100, 2970},
            {10, "A4 Small", 2100, 2970},
            {11, "A5", 1480, 2100},
            {8, "A3", 2970, 4200},
            {kPaperUser, "", 0, 0}};
}

// A printer with the engine's paper table and the test printers (the first current).
std::unique_ptr<TPrinter> TestPrinters(std::vector<TPrinterDescription> printers) {
    auto printer = std::make_unique<TPrinter>();
    // The table goes in before the printers, so the default paper can be matched to a code at
    // once. The opposite order has its own test, which builds a TPrinter directly.
    printer->SetPaperTable(PaperTable());
    printer->SetPrinterDescriptions(std::move(printers));
    return printer;
}

// Builds a record for a paper known by its code. The Fields bits tell which members count, so
// width and length stay unmarked and the size has to come from the paper table.
TDeviceMode Paper(int code, int orientation = dmoPortrait) {
    TDeviceMode mode;
    mode.Fields = dmPaperSize | dmOrientation;
    mode.PaperSize = code;
    mode.Orientation = orientation;
    return mode;
}

// Builds a record for a size outside the table, given in tenths of a millimetre: 1000 x 1500 is
// 100 x 150 mm.
TDeviceMode CustomPaper(int width, int length) {
    TDeviceMode mode = Paper(kPaperUser);
    // The bits are added to those Paper() set; plain assignment would drop the paper code and
    // orientation from the record.
    mode.Fields |= dmPaperWidth | dmPaperLength;
    mode.PaperWidth = width;
    mode.PaperLength = length;
    return mode;
}

// Turns a raised EPrinter into its message so that a test can compare the text. A call that raises
// nothing gives "no error", which matches no expected message. Exceptions of other types pass
// through and fail the test.
template <typename F> std::string PrinterError(F f) {
    try {
        f();
    } catch (const EPrinter& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

// With an empty printer list, BeginDoc is refused until an output file name is set. Page metrics
// are still available, from a default A4 page.
TEST(Printer, WithoutPrintersOnlyAFileCanBePrinted) {
    TempFolder folder;
    auto printer = TestPrinters({});
    EXPECT_TRUE(printer->Printers().empty());
    EXPECT_EQ(printer->PrinterIndex(), -1);
    std::string device, driver, port;
    TDeviceMode mode;
    EXPECT_FALSE(printer->GetPrinter(device, driver, port, mode));
    EXPECT_EQ(PrinterError([&] { printer->BeginDoc(); }),
              "There is no default printer currently selected");
    EXPECT_EQ(PrinterError([&] { printer->Canvas().FillRect(Rect(0, 0, 1, 1)); }),
              "Printer is not currently printing");

    // A4 at 1200 pixels per inch with 5 mm margins.
    EXPECT_EQ(printer->PhysicalWidth(), 9921);
    EXPECT_EQ(printer->PhysicalHeight(), 14031);
    EXPECT_EQ(printer->PhysicalOffsetX(), 236);
    // The margin is taken off both sides as whole pixels: 5 mm is 236.2, rounded to 236, which
    // leaves 9921 - 472 = 9449.
    EXPECT_EQ(printer->PageWidth(), 9921 - 2 * 236);
    printer->SetOutputFileName(folder.File("alone.pdf"));
    printer->BeginDoc();
    printer->Canvas().TextOut(100, 100, "x");
    printer->EndDoc();
    // PDF sizes are in points, 72 to the inch: 210 mm gives 595.3 and 297 mm gives 841.9, rounded
    // to 595 x 842.
    EXPECT_EQ(PdfPageSizes(folder.File("alone.pdf")),
              (std::vector<std::pair<int, int>>{{595, 842}}));
}

// Selecting a printer also changes the resolution of the canvas font, so text measured before a
// job matches the selected device.
TEST(Printer, ListsAndSelectsPrinters) {
    auto printer =
        TestPrinters({TestPrinterDescription("First", 600), TestPrinterDescription("Second")});
    EXPECT_EQ(printer->Printers(), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(printer->PrinterIndex(), 0);
    EXPECT_EQ(printer->PixelsPerInchX(), 600);
    EXPECT_EQ(printer->Canvas().Font().PixelsPerInch(), 600);
    printer->SetPrinterIndex(1);
    EXPECT_EQ(printer->PixelsPerInchY(), 1200);
    EXPECT_EQ(printer->Canvas().Font().PixelsPerInch(), 1200);
    printer->Canvas().Font().SetSize(10);
    // The height is negative and follows from the size and resolution: 10 * 1200 / 72 = 166.7,
    // rounded to 167.
    EXPECT_EQ(printer->Canvas().Font().Height(), -167);
    // Measuring text works with no job open, unlike drawing, which raises.
    EXPECT_GT(printer->Canvas().TextWidth("Measured"), 300);
    // Index -1 selects the default printer, here the first. The refused selections that follow
    // leave it current, which is why the BeginDoc message names "First".
    printer->SetPrinterIndex(-1);
    EXPECT_EQ(printer->PrinterIndex(), 0);
    EXPECT_EQ(PrinterError([&] { printer->SetPrinterIndex(2); }), "Printer index out of range");
    EXPECT_EQ(PrinterError([&] { printer->SetPrinter("Third", "", "", Paper(9)); }),
              "Printer \"Third\" is not installed");
    EXPECT_EQ(PrinterError([&] { printer->BeginDoc(); }),
              "Printer \"First\" can only print to a file");

    // Of the five table entries three are offered. Code 10 repeats the size of 9 and is left out,
    // and A3 is not listed for this test printer either.
    std::vector<TPaperSize> papers = printer->Papers();
    ASSERT_EQ(papers.size(), 3u);
    EXPECT_EQ(papers[0].Code, 9);
    EXPECT_EQ(papers[1].Code, 11);
    EXPECT_EQ(papers[2].Code, kPaperUser);
    EXPECT_EQ(printer->Bins().size(), 2u);
}

// Each record is set and then read back: the code must return unchanged, while the page metrics
// follow the paper's size and orientation.
TEST(Printer, DeviceModesKeepTheirCodesAndGiveTheSizes) {
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    std::string device, driver, port;
    TDeviceMode mode;
    ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
    EXPECT_EQ(device, "PDF");
    EXPECT_EQ(mode.PaperSize, 9); // the first code of the default's size
    // A paper with a table code needs no explicit size, so the width and length bits stay clear.
    EXPECT_EQ(mode.Fields & (dmPaperWidth | dmPaperLength), 0u);

    // Pixels are tenths of a millimetre / 254 * 1200, rounded: 1000 gives 4724.4, so 4724, and
    // 1500 gives 7086.6, so 7087. Landscape swaps the two results, not the width and length in the
    // record.
    struct Case {
        const char* name;
        TDeviceMode mode;
        int code;
        int width; // pixels at 1200 per inch
        int height;
    } cases[] = {
        {"A4", Paper(9), 9, 9921, 14031},
        {"A4 small keeps its own code", Paper(10), 10, 9921, 14031},
        {"A5 landscape", Paper(11, dmoLandscape), 11, 9921, 6992},
        {"A3", Paper(8), 8, 14031, 19843},
        {"custom 1000 x 1500", CustomPaper(1000, 1500), kPaperUser, 4724, 7087},
        {"custom landscape",
         [] {
             TDeviceMode m = CustomPaper(1000, 1500);
             m.Orientation = dmoLandscape;
             return m;
         }(),
         kPaperUser, 7087, 4724},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer->SetPrinter(device, driver, port, c.mode);
        // GetPrinter overwrites all four variables, so mode now holds the printer's answer and not
        // the record passed in.
        ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
        EXPECT_EQ(mode.PaperSize, c.code);
        EXPECT_EQ(mode.Orientation, c.mode.Orientation);
        EXPECT_EQ(printer->PhysicalWidth(), c.width);
        EXPECT_EQ(printer->PhysicalHeight(), c.height);
        EXPECT_EQ(printer->Orientation(),
                  c.mode.Orientation == dmoLandscape ? poLandscape : poPortrait);
    }
    // An unknown code is kept; the paper stays as it was.
    printer->SetPrinter("", "", "", Paper(9));
    // A4 is set just before, so a width of 9921 afterwards shows that code 77 did not disturb the
    // size in use.
    printer->SetPrinter("", "", "", Paper(77));
    ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
    EXPECT_EQ(mode.PaperSize, 77);
    EXPECT_EQ(printer->PhysicalWidth(), 9921);
    // Bins and copies travel in the record.
    TDeviceMode bin;
    // No paper bits are set here, so this record carries just the bin and the number of copies.
    bin.Fields = dmDefaultSource | dmCopies;
    bin.DefaultSource = 4;
    bin.Copies = 3;
    printer->SetPrinter("", "", "", bin);
    ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
    EXPECT_EQ(mode.DefaultSource, 4);
    EXPECT_EQ(mode.Copies, 3);
    EXPECT_EQ(printer->Copies(), 3);
}

// Covers a printer list that arrives before the paper table: the default paper reads as kPaperUser
// until a table with a matching size gives it code 9.
TEST(Printer, APaperTableInstalledLaterGivesTheSystemsPaperItsCode) {
    TPrinter printer;
    printer.SetPrinterDescriptions({TestPrinterDescription("PDF")});
    std::string device, driver, port;
    TDeviceMode mode;
    ASSERT_TRUE(printer.GetPrinter(device, driver, port, mode));
    EXPECT_EQ(mode.PaperSize, kPaperUser);
    printer.SetPaperTable(PaperTable());
    ASSERT_TRUE(printer.GetPrinter(device, driver, port, mode));
    EXPECT_EQ(mode.PaperSize, 9);
    EXPECT_EQ(mode.Fields & (dmPaperWidth | dmPaperLength), 0u);

    // A code a caller set stays whatever table comes.
    printer.SetPrinter("", "", "", CustomPaper(2100, 2970));
    printer.SetPaperTable(PaperTable());
    ASSERT_TRUE(printer.GetPrinter(device, driver, port, mode));
    // The size equals A4, yet the code is not turned into 9, because a caller chose kPaperUser
    // explicitly.
    EXPECT_EQ(mode.PaperSize, kPaperUser);
    EXPECT_EQ(printer.PhysicalWidth(), 9921);
}

// A paper set during a job takes effect at the next NewPage, so SetPrinter has to come before
// NewPage for the page it is meant for.
TEST(Printer, PrintsPagesOfDifferentPapersIntoOnePdf) {
    TempFolder folder;
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    std::string file = folder.File("report.pdf");
    printer->SetOutputFileName(file);
    printer->SetTitle("\xCE\xF2\xF7\xE5\xF2"); // "Отчет"
    printer->SetPrinter("", "", "", Paper(9));
    printer->BeginDoc();
    EXPECT_TRUE(printer->Printing());
    EXPECT_EQ(printer->PageNumber(), 1);
    // This one reference is used for the pages that follow too; NewPage does not invalidate it.
    TCanvas& canvas = printer->Canvas();
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(14);
    // Strings handed to the printer are in the ANSI code page, one byte per Cyrillic letter; the
    // checks below expect the same text from the PDF in UTF-8.
    canvas.TextOut(0, 0, "\xC2\xD1\xC5\xC3\xCE: 1 234,50");
    // The next page's paper changes within the job.
    printer->SetPrinter("", "", "", Paper(11, dmoLandscape));
    printer->NewPage();
    canvas.TextOut(0, 0, "Second page");
    printer->SetPrinter("", "", "", CustomPaper(1000, 1500));
    printer->NewPage();
    EXPECT_EQ(printer->PageNumber(), 3);
    printer->EndDoc();
    EXPECT_FALSE(printer->Printing());

    // In points: A4, then A5 landscape (210 x 148 mm), then 100 x 150 mm, which is 283.5 x 425.2
    // before rounding.
    std::vector<std::pair<int, int>> expected{{595, 842}, {595, 420}, {283, 425}};
    EXPECT_EQ(PdfPageSizes(file), expected);
    EXPECT_EQ(PdfField(file, "Title"), "\xD0\x9E\xD1\x82\xD1\x87\xD0\xB5\xD1\x82");
    QString text = RunTool("pdftotext", {QString::fromStdString(file), "-"});
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("\xD0\x92\xD0\xA1\xD0\x95\xD0\x93\xD0\x9E: 1 234,50")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Second page"));
    // The listing ends each name with a semicolon. A single entry shows that the finished job left
    // no working file behind.
    EXPECT_EQ(folder.Listing(), "report.pdf;");
}

// Drawing coordinates start at the printable area, so the paper's own corner lies at minus the
// physical offset, (-236, -236).
TEST(Printer, CanvasOriginIsThePrintableAreasCorner) {
    TempFolder folder;
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    std::string file = folder.File("corner.pdf");
    printer->SetOutputFileName(file);
    printer->BeginDoc();
    TCanvas& canvas = printer->Canvas();
    // The margins are not clipped away: a rectangle touching the paper's corner is visible, while
    // one ending at -237 lies wholly off the paper.
    EXPECT_TRUE(canvas.RectVisible(Rect(-236, -236, -200, -200)));
    EXPECT_FALSE(canvas.RectVisible(Rect(-300, -300, -237, -237)));
    canvas.Brush().SetColor(clBlack);
    // One inch square from the paper's corner; one from the printable area's corner.
    canvas.FillRect(Bounds(-printer->PhysicalOffsetX(), -printer->PhysicalOffsetY(), 1200, 1200));
    canvas.FillRect(Bounds(2400, 0, 1200, 1200));
    printer->EndDoc();
    // At 20 pixels per inch a 1200-unit square becomes 20 pixels wide, so a few pixel probes can
    // locate its edges. The tool adds .png to the output name it is given.
    RunTool("pdftoppm", {"-r", "20", "-png", "-singlefile", QString::fromStdString(file),
                         QString::fromStdString(folder.File("corner"))});
    QImage page(QString::fromStdString(folder.File("corner.png")));
    ASSERT_FALSE(page.isNull());
    // A threshold well below mid-grey keeps partly covered edge pixels from counting as dark; the
    // probes also stay a pixel or more away from the edges.
    auto dark = [&page](int x, int y) { return qGray(page.pixel(x, y)) < 64; };
    EXPECT_TRUE(dark(0, 0));
    EXPECT_TRUE(dark(18, 18));
    EXPECT_FALSE(dark(21, 21));
    // 5 mm is 4 pixels at 20 per inch: the second square starts at 2 inches + 5 mm.
    EXPECT_FALSE(dark(42, 10));
    EXPECT_TRUE(dark(45, 10));
    // The second square spans about 44 to 64 across and 4 to 24 down, so (62, 22) is just inside
    // its far corner and x = 66 is past it.
    EXPECT_TRUE(dark(62, 22));
    EXPECT_FALSE(dark(66, 10));
}

TEST(Printer, AbortLeavesNoFileAndKeepsAnOlderOne) {
    TempFolder folder;
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    std::string file = folder.File("out.pdf");
    TempFolder::Write(file, "older contents");
    printer->SetOutputFileName(file);
    printer->BeginDoc();
    printer->Canvas().TextOut(10, 10, "never seen");
    printer->NewPage();
    // Calls refused during a job raise without ending it, so Abort still has a job to cancel.
    EXPECT_EQ(PrinterError([&] { printer->BeginDoc(); }), "Printing in progress");
    EXPECT_EQ(PrinterError([&] { printer->SetPrinterIndex(0); }), "Printing in progress");
    printer->Abort();
    EXPECT_FALSE(printer->Printing());
    EXPECT_TRUE(printer->Aborted());
    EXPECT_EQ(TempFolder::Read(file), "older contents");
    EXPECT_EQ(folder.Listing(), "out.pdf;");
    EXPECT_EQ(PrinterError([&] { printer->NewPage(); }), "Printer is not currently printing");
    EXPECT_EQ(PrinterError([&] { printer->EndDoc(); }), "Printer is not currently printing");

    // A later job replaces the file.
    printer->BeginDoc();
    // Aborted() stays true after the job ends and is cleared by the next BeginDoc. The output file
    // name also carries over, so it is not set again.
    EXPECT_FALSE(printer->Aborted());
    printer->EndDoc();
    EXPECT_EQ(PdfPageSizes(file).size(), 1u);
    EXPECT_EQ(folder.Listing(), "out.pdf;");
}

// Working files are named after the output file, a process id and a counter. A new job removes
// those whose process has ended and must leave those of a running process alone.
TEST(Printer, AJobIntoAnEarlierFileKeepsItsModeAndClearsWhatAKilledJobLeft) {
    TempFolder folder;
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    const std::string file = folder.File("out.pdf");
    TempFolder::Write(file, "older contents");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::string killed = "out.pdf." + std::to_string(EndedProcessId()) + ".0.tmp";
    // The parent process is alive while the test runs, so its id stands for another job still at
    // work.
    const std::string working = "out.pdf." + std::to_string(::getppid()) + ".0.tmp";
    TempFolder::Write(folder.File(killed), "left by a killed job");
    TempFolder::Write(folder.File(working), "a job at work");
    printer->SetOutputFileName(file);
    printer->BeginDoc();
    printer->EndDoc();
    EXPECT_EQ(PdfPageSizes(file).size(), 1u);
    struct stat written {};
    ASSERT_EQ(::stat(file.c_str(), &written), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions, which must be
    // those of the replaced file.
    EXPECT_EQ(written.st_mode & 07777, 0640U);
    EXPECT_EQ(folder.Listing(), "out.pdf;" + working + ";");
}

// The folder "missing" does not exist, so opening the output fails with ENOENT. The error comes
// from BeginDoc, and no job is left open.
TEST(Printer, AFileThatCannotBeCreatedRaises) {
    TempFolder folder;
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    printer->SetOutputFileName(folder.File("missing/out.pdf"));
    EXPECT_EQ(PrinterError([&] { printer->BeginDoc(); }), "Cannot create file \"" +
                                                              folder.File("missing/out.pdf") +
                                                              "\". " + std::strerror(ENOENT));
    EXPECT_FALSE(printer->Printing());
    EXPECT_EQ(folder.Listing(), "");
}

TEST(Printer, QtDialogSettingsTravelBothWays) {
    auto printer = TestPrinters({TestPrinterDescription("PDF")});
    printer->SetPrinter("", "", "", Paper(10, dmoLandscape));
    QPrinter qt(QPrinter::HighResolution);
    qt.setOutputFormat(QPrinter::PdfFormat);
    printer->ConfigureQPrinter(qt);
    EXPECT_EQ(qt.pageLayout().orientation(), QPageLayout::Landscape);
    // QPageSize describes the sheet upright whatever the layout's orientation, so the width stays
    // 210 mm although the page is landscape.
    QSizeF mm = qt.pageLayout().pageSize().size(QPageSize::Millimeter);
    EXPECT_NEAR(mm.width(), 210.0, 0.05);
    EXPECT_NEAR(mm.height(), 297.0, 0.05);

    // Unchanged, the code stays 10 although 9 is the first code of A4.
    printer->TakeQPrinterSettings(qt);
    std::string device, driver, port;
    TDeviceMode mode;
    ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
    EXPECT_EQ(mode.PaperSize, 10);
    EXPECT_EQ(mode.Orientation, dmoLandscape);

    // Once the dialog's paper differs from the current one, the code is looked up by size: A4 now
    // gives 9, not the earlier 10, and a size outside the table gives kPaperUser.
    struct Case {
        QPageSize size;
        int code;
    } cases[] = {{QPageSize(QPageSize::A5), 11},
                 {QPageSize(QPageSize::A4), 9},
                 {QPageSize(QSizeF(100, 150), QPageSize::Millimeter), kPaperUser}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        qt.setPageLayout(QPageLayout(c.size, QPageLayout::Portrait, QMarginsF()));
        printer->TakeQPrinterSettings(qt);
        ASSERT_TRUE(printer->GetPrinter(device, driver, port, mode));
        EXPECT_EQ(mode.PaperSize, c.code);
        EXPECT_EQ(mode.Orientation, dmoPortrait);
    }
    // mode still holds the last case, 100 x 150 mm, read back in tenths of a millimetre.
    EXPECT_EQ(mode.PaperWidth, 1000);
    EXPECT_EQ(mode.PaperLength, 1500);
}
