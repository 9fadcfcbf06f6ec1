// The engine's printer: the virtual printer's papers and metrics, real printers read
// through the platform printer (described by the tests, printing into PDF files), paper
// comparison, and the page set-up dialog.
#include "report/QV_Prntr.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <cmath>
#include <gtest/gtest.h>

#include "tests/platform/core/TempFolder.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

// The bins of the test printer's device mode can be set.
TPrinterDescription TestPrinter(const std::string& name, int resolution = 1200) {
    TPrinterDescription d = TestPrinterDescription(name, resolution);
    // A setting in the device mode counts once its bit stands in Fields, so the bin needs the flag
    // as well as the value. The engine reads bin 7 back as the current one.
    d.Defaults.Fields |= dmDefaultSource;
    d.Defaults.DefaultSource = 7;
    return d;
}

// The engine goes on using the platform printer it was started with, so a test can change the
// printers later and have them read again. The member order matters: the engine is declared after
// the platform and so is destroyed before it.
class PrinterFixture : public ::testing::Test {
protected:
    // An engine printer bound to a platform printer with these printers.
    TqvPrinter& Bind(std::vector<TPrinterDescription> printers) {
        // The printers are described before StartUp, which reads them into the engine's list. An
        // empty list leaves the engine with its virtual printer alone.
        platform.SetPrinterDescriptions(std::move(printers));
        engine.StartUp(&platform);
        return engine;
    }

    TPrinter platform;
    TqvPrinter engine;
};

using EnginePrinterTest = PrinterFixture;

// Lets a brace list stand inside the EXPECT macros: the preprocessor would split {-1, 7, 4} at its
// commas, but the parentheses of this call hold it together.
std::vector<int> Ints(const std::vector<int>& v) {
    return v;
}

// Tenths of a millimetre in PDF points, rounded.
int Points(int tenths) {
    // An inch has 254 tenths of a millimetre and 72 points: 2100 gives 595.28, so 595, and 2970
    // gives 841.89, so 842.
    return static_cast<int>(std::lround(tenths * 72.0 / 254.0));
}

} // namespace

// One inch, be it 254 tenths or 96 pixels at 96 per inch, makes 92 units. Both conversions have to
// agree, because a real printer's page is known in pixels and the virtual one's in tenths. A
// negative length mirrors the positive one.
TEST(ReportUnits, TenthsOfMillimetresAndPixels) {
    struct Case {
        int tenths;
        int units;
    } cases[] = {{2100, 758}, {2970, 1071}, {50, 18}, {254, 92}, {0, 0}, {-2100, -758}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tenths);
        EXPECT_EQ(TenthsToUnits(c.tenths), c.units);
    }
    EXPECT_EQ(PixelsToUnits(96, 96), 92);
    // At 1200 pixels per inch 9921 pixels are 210 mm and 236 are 5 mm, so they give the same 758
    // and 18 units as 2100 and 50 tenths do above.
    EXPECT_EQ(PixelsToUnits(9921, 1200), 758);
    EXPECT_EQ(PixelsToUnits(236, 1200), 18);
}

TEST(PaperTable, HoldsTheEngineCodesInOrder) {
    const std::vector<TqvPaperInfo>& table = PaperTable();
    ASSERT_EQ(table.size(), 67u);
    EXPECT_EQ(table.front().Code, 1);
    // Row 8 holds code 9 and row 46 code 47, but 48 and 49 are left out, so row 47 holds code 50.
    // A code less one therefore does not serve as an index for the whole table.
    EXPECT_EQ(table[8].Code, 9);
    EXPECT_EQ(table[8].Width, 2100);
    EXPECT_EQ(table[8].Height, 2970);
    EXPECT_EQ(table[46].Code, 47);
    EXPECT_EQ(table[47].Code, 50);
    EXPECT_EQ(table.back().Code, 256);
    EXPECT_EQ(table.back().Width, 0);
    for (const TqvPaperInfo& row : table) {
        EXPECT_NE(row.Code, 48);
        EXPECT_NE(row.Code, 49);
        EXPECT_EQ(row.Name, "") << row.Code;
    }
}

TEST_F(EnginePrinterTest, WithoutPrintersTheVirtualPrinterLaysOutA4) {
    TqvPrinter& printer = Bind({});
    EXPECT_EQ(Lines(printer.Printers), (std::vector<std::string>{"Virtual printer"}));
    EXPECT_EQ(printer.PrinterIndex, 0);
    EXPECT_EQ(printer.VirtualPrinterIndex, 0);
    EXPECT_TRUE(printer.IsVirtual());
    // No paper is chosen yet, which -1 shows, though the whole table is already on offer. The one
    // bin entry is the -1 that also heads a real printer's bins.
    EXPECT_EQ(printer.PaperSize, -1);
    EXPECT_EQ(printer.PaperSizesNum, 67);
    EXPECT_EQ(printer.PaperIDs.front(), 1);
    EXPECT_EQ(printer.BinIDs, Ints({-1}));
    EXPECT_EQ(printer.BinsNum, 1);

    // A4 portrait: 758 x 1071 units, 5 mm (18 units) unprintable at every side.
    printer.SetPaper(9, 0, 0, kDefaultBin, kPortrait, false);
    EXPECT_EQ(printer.PaperWidth, 2100);
    EXPECT_EQ(printer.PaperHeight, 2970);
    TqvPrnInfo info;
    // A mark that must survive the call: GetPageMetrics leaves this pixel field as the caller had
    // it when the printer is virtual.
    info.PPgw = 77;
    printer.GetPageMetrics(info);
    EXPECT_EQ(info.Pgw, 758);
    EXPECT_EQ(info.Pgh, 1071);
    EXPECT_EQ(info.Ofx, 18);
    EXPECT_EQ(info.Ofy, 18);
    // The printable size is the page less the margin on both sides: 758 - 2 * 18 = 722 and 1071 -
    // 2 * 18 = 1035.
    EXPECT_EQ(info.Pw, 722);
    EXPECT_EQ(info.Ph, 1035);
    EXPECT_EQ(info.PPgw, 77) << "the virtual printer has no pixels";

    // For a code in the table the zero sizes passed here are not used: the sides come from the
    // table and landscape swaps them.
    printer.SetPaper(9, 0, 0, kDefaultBin, kLandscape, false);
    EXPECT_EQ(printer.PaperWidth, 2970);
    EXPECT_EQ(printer.PaperHeight, 2100);

    // A size of its own keeps what it was given.
    printer.SetPaper(kPaperUser, 1000, 1500, kDefaultBin, kPortrait, false);
    EXPECT_EQ(printer.PaperWidth, 1000);
    EXPECT_EQ(printer.PaperHeight, 1500);
    // A code the table does not hold keeps the size it was given.
    printer.SetPaper(48, 1234, 2345, kDefaultBin, kPortrait, false);
    EXPECT_EQ(printer.PaperSize, 48);
    EXPECT_EQ(printer.PaperWidth, 1234);
    EXPECT_EQ(printer.PaperHeight, 2345);
}

// Two rules are checked. For a size of its own the sides may differ by one tenth of a millimetre
// and the bin is not compared; for a coded paper the bin counts and the sides do not. Code and
// orientation must match in both.
TEST_F(EnginePrinterTest, IsSamePaperComparesCodeOrientationAndSizeOrBin) {
    TqvPrinter& printer = Bind({});
    printer.SetPaper(kPaperUser, 2100, 2970, 7, kPortrait, true);
    struct Case {
        int size;
        int width;
        int height;
        int bin;
        int orientation;
        bool same;
    } custom[] = {
        {kPaperUser, 2101, 2969, 3, kPortrait, true},
        {kPaperUser, 2099, 2971, kDefaultBin, kPortrait, true},
        {kPaperUser, 2101, 2969, 7, kLandscape, false},
        {kPaperUser, 2102, 2970, 7, kPortrait, false},
        {kPaperUser, 2100, 2968, 7, kPortrait, false},
        {9, 2100, 2970, 7, kPortrait, false},
    };
    for (const Case& c : custom) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " bin " +
                     std::to_string(c.bin));
        EXPECT_EQ(printer.IsSamePaper(c.size, c.width, c.height, c.bin, c.orientation), c.same);
    }

    printer.SetPaper(9, 0, 0, 7, kPortrait, true);
    // The paper set has bin 7. Asking with kDefaultBin or 0xFFFF accepts it, while bin 3 does not
    // match. The sides 123 and 456 are ignored because code 9 already fixes the size.
    Case coded[] = {
        {9, 0, 0, kDefaultBin, kPortrait, true},   {9, 0, 0, 0xFFFF, kPortrait, true},
        {9, 123, 456, 7, kPortrait, true},         {9, 0, 0, 3, kPortrait, false},
        {9, 0, 0, kDefaultBin, kLandscape, false}, {10, 0, 0, 7, kPortrait, false},
    };
    for (const Case& c : coded) {
        SCOPED_TRACE(std::to_string(c.size) + " bin " + std::to_string(c.bin));
        EXPECT_EQ(printer.IsSamePaper(c.size, c.width, c.height, c.bin, c.orientation), c.same);
    }
}

TEST_F(EnginePrinterTest, ReadsARealPrintersPapersAndBins) {
    TPrinterDescription second = TestPrinter("Second", 600);
    // A name longer than 64 characters, to see it cut. It becomes the fourth paper of the second
    // printer, hence PaperNames[3] below.
    second.Papers.push_back({0, std::string(70, 'x'), 1000, 1000});
    TqvPrinter& printer = Bind({TestPrinter("First"), second});
    EXPECT_EQ(Lines(printer.Printers),
              (std::vector<std::string>{"First", "Second", "Virtual printer"}));
    EXPECT_EQ(printer.PrinterIndex, 0);
    // The virtual printer is listed after the real ones, so its index equals their number and
    // moves when printers are added.
    EXPECT_EQ(printer.VirtualPrinterIndex, 2);
    EXPECT_TRUE(printer.DeviceModeRead());
    EXPECT_EQ(printer.Device, "First");
    EXPECT_EQ(printer.PaperSize, 9);
    EXPECT_EQ(printer.PaperWidth, 2100);
    EXPECT_EQ(printer.PaperHeight, 2970);
    EXPECT_EQ(printer.Orientation, kPortrait);
    EXPECT_EQ(printer.PaperIDs, Ints({9, 11, kPaperUser}));
    EXPECT_EQ(printer.PaperSizesNum, 3);
    EXPECT_EQ(Lines(printer.PaperNames), (std::vector<std::string>{"A4", "A5", "Odd"}));
    EXPECT_EQ(printer.Bin, 7);
    // The bins start with an extra entry, -1 with an empty name, so the two bins of the driver
    // make three. BinIDs and BinNames run in parallel and need the same offset.
    EXPECT_EQ(printer.BinIDs, Ints({-1, 7, 4}));
    EXPECT_EQ(Lines(printer.BinNames), (std::vector<std::string>{"", "Auto", "Manual"}));
    EXPECT_EQ(printer.BinsNum, 3);

    printer.SetPrinterIndex(1);
    EXPECT_EQ(platform.PrinterIndex(), 1);
    EXPECT_EQ(printer.Device, "Second");
    EXPECT_EQ(printer.PaperNames[3], std::string(64, 'x')) << "driver names are cut";

    // A bin is written where the printer takes one; the default bin keeps the driver's.
    printer.SetPaper(11, 0, 0, 4, kLandscape, false);
    EXPECT_EQ(printer.PaperSize, 11);
    EXPECT_EQ(printer.Bin, 4);
    EXPECT_EQ(printer.Orientation, kLandscape);
    // A5 is 1480 by 2100 upright, and the engine's fields hold the sides as turned by the
    // orientation.
    EXPECT_EQ(printer.PaperWidth, 2100);
    EXPECT_EQ(printer.PaperHeight, 1480);
    printer.SetPaper(9, 0, 0, kDefaultBin, kPortrait, false);
    EXPECT_EQ(printer.Bin, 4);

    printer.SetPrinterIndex(2);
    EXPECT_TRUE(printer.IsVirtual());
    EXPECT_EQ(printer.PaperSizesNum, 67);
    EXPECT_EQ(printer.BinsNum, 1);
    // With three entries the valid indexes are 0 to 2. A refused index leaves the selection where
    // it was, on the virtual printer.
    EXPECT_THROW(printer.SetPrinterIndex(3), EPrinter);
    EXPECT_THROW(printer.SetPrinterIndex(-1), EPrinter);
    EXPECT_EQ(printer.PrinterIndex, 2);
}

TEST_F(EnginePrinterTest, APrinterThatCannotBeReadGivesWayToTheVirtualPrinter) {
    TqvPrinter& printer = Bind({TestPrinter("First"), TestPrinter("Second")});
    printer.SetPaper(11, 0, 0, kDefaultBin, kPortrait, false);
    // The printers vanish while the engine still has one selected. ReadSettings then finds no
    // device mode and falls back to the virtual printer, keeping the chosen paper: code 11 with
    // its width of 1480.
    platform.SetPrinterDescriptions({});
    printer.ReadSettings();
    EXPECT_TRUE(printer.IsVirtual());
    EXPECT_FALSE(printer.DeviceModeRead());
    EXPECT_EQ(printer.PaperSize, 11);
    EXPECT_EQ(printer.PaperWidth, 1480);
    EXPECT_EQ(printer.PaperSizesNum, 67);
}

TEST_F(EnginePrinterTest, EveryTablePaperReadsBackAndPrintsAtItsSize) {
    TempFolder folder;
    TqvPrinter& printer = Bind({TestPrinter("Pdf")});
    std::string file = folder.File("papers.pdf");
    platform.SetOutputFileName(file);
    struct Paper {
        int code;
        int orientation;
        int width;
        int height;
    };
    std::vector<Paper> papers;
    for (const TqvPaperInfo& row : PaperTable()) {
        // kPaperUser stands for no fixed size, so it is left out here and tried below with a size
        // given by the test.
        if (row.Code != kPaperUser) {
            papers.push_back({row.Code, kPortrait, row.Width, row.Height});
            papers.push_back({row.Code, kLandscape, row.Height, row.Width});
        }
    }
    papers.push_back({kPaperUser, kPortrait, 1000, 1500});
    papers.push_back({kPaperUser, kLandscape, 1500, 1000});

    std::vector<std::pair<int, int>> expected;
    for (std::size_t i = 0; i < papers.size(); ++i) {
        const Paper& p = papers[i];
        SCOPED_TRACE(std::to_string(p.code) + (p.orientation == kLandscape ? " landscape" : ""));
        // The first paper goes through SetPaper before the document starts, because SetPaper
        // changes nothing once printing has begun.
        if (i == 0) {
            printer.SetPaper(p.code, p.width, p.height, kDefaultBin, p.orientation, true);
            platform.BeginDoc();
        } else {
            // While printing, a new paper is written directly and takes the next page.
            printer.PaperSize = p.code;
            printer.PaperWidth = p.width;
            printer.PaperHeight = p.height;
            printer.Orientation = static_cast<std::uint8_t>(p.orientation);
            // The fields must be applied before NewPage, or the new page would still take the
            // paper before it. The checks below show that the fields keep the code and
            // orientation, and the sides to within a tenth of a millimetre.
            printer.ApplySettings();
            platform.NewPage();
        }
        EXPECT_EQ(printer.PaperSize, p.code);
        EXPECT_EQ(printer.Orientation, p.orientation);
        EXPECT_NEAR(printer.PaperWidth, p.width, 1);
        EXPECT_NEAR(printer.PaperHeight, p.height, 1);
        platform.Canvas().TextOut(10, 10, std::to_string(p.code));
        expected.emplace_back(Points(p.width), Points(p.height));
    }
    // The page sizes are read from the file once the document is ended. Pages and papers have the
    // same order, so page i + 1 belongs to papers[i].
    platform.EndDoc();
    std::vector<std::pair<int, int>> sizes = PdfPageSizes(file);
    ASSERT_EQ(sizes.size(), expected.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1) + ", code " + std::to_string(papers[i].code));
        EXPECT_NEAR(sizes[i].first, expected[i].first, 1);
        EXPECT_NEAR(sizes[i].second, expected[i].second, 1);
    }
}

TEST_F(EnginePrinterTest, A4MetricsOfA1200DpiPrinterMatchTheVirtualOnes) {
    TqvPrinter& printer = Bind({TestPrinter("Pdf")});
    printer.SetPaper(9, 0, 0, kDefaultBin, kPortrait, true);
    TqvPrnInfo real;
    printer.GetPageMetrics(real);
    // 210 mm at 1200 pixels per inch are 9921.3 pixels, 297 mm are 14031.5 and the 5 mm margin is
    // 236.2. The expected values are whole pixels, and the printable width is the page less two
    // margins.
    EXPECT_EQ(real.PPgw, 9921);
    EXPECT_EQ(real.PPgh, 14031);
    EXPECT_EQ(real.POfx, 236);
    EXPECT_EQ(real.PPw, 9921 - 2 * 236);

    TqvPrinter virtualPrinter;
    TPrinter none;
    none.SetPrinterDescriptions({});
    virtualPrinter.StartUp(&none);
    virtualPrinter.SetPaper(9, 0, 0, kDefaultBin, kPortrait, true);
    TqvPrnInfo virtualInfo;
    virtualPrinter.GetPageMetrics(virtualInfo);
    const std::pair<int, int> pairs[] = {{real.Pgw, virtualInfo.Pgw}, {real.Pgh, virtualInfo.Pgh},
                                         {real.Ofx, virtualInfo.Ofx}, {real.Ofy, virtualInfo.Ofy},
                                         {real.Pw, virtualInfo.Pw},   {real.Ph, virtualInfo.Ph}};
    // One unit of difference is allowed, since the real page is rounded to pixels before it
    // becomes units and the virtual one is not.
    for (const auto& [measured, laidOut] : pairs) {
        EXPECT_NEAR(measured, laidOut, 1);
    }
}

TEST_F(EnginePrinterTest, PaperStaysWhileThePrinterPrints) {
    TempFolder folder;
    TqvPrinter& printer = Bind({TestPrinter("Pdf")});
    platform.SetOutputFileName(folder.File("one.pdf"));
    platform.BeginDoc();
    // Ignored during a document: the paper stays upright A4. The same paper is taken after EndDoc.
    printer.SetPaper(11, 0, 0, kDefaultBin, kLandscape, true);
    EXPECT_EQ(printer.PaperSize, 9);
    EXPECT_EQ(printer.Orientation, kPortrait);
    platform.EndDoc();
    printer.SetPaper(11, 0, 0, kDefaultBin, kLandscape, false);
    EXPECT_EQ(printer.PaperSize, 11);
}

TEST_F(EnginePrinterTest, PropertiesDialogWorksOnACopy) {
    TqvPrinter& printer = Bind({TestPrinter("Pdf")});
    QSizeF shown;
    // Stands in for the user at the dialog. It notes the paper the dialog opens with, changes the
    // copy and returns false for Cancel, so a change that leaked from the copy would show in the
    // engine.
    SetPageSetupRunner([&shown](QPrinter& copy) {
        shown = copy.pageLayout().pageSize().size(QPageSize::Millimeter);
        copy.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                       QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        return false;
    });
    printer.PropertiesDlg();
    printer.Update();
    EXPECT_NEAR(shown.width(), 210, 0.5);
    EXPECT_NEAR(shown.height(), 297, 0.5);
    EXPECT_EQ(printer.PaperSize, 9) << "a cancelled dialog changes nothing";

    SetPageSetupRunner([](QPrinter& copy) {
        copy.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                                       QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
        return true;
    });
    printer.PropertiesDlg();
    printer.Update();
    // The runner is set outside this test's objects, so it is taken away again before it can
    // answer for another test.
    SetPageSetupRunner(nullptr);
    EXPECT_EQ(printer.PaperSize, 11);
    EXPECT_EQ(printer.Orientation, kLandscape);
    // Qt describes A5 as an upright size plus an orientation, whereas the engine's sides come back
    // already turned, 2100 by 1480.
    EXPECT_EQ(printer.PaperWidth, 2100);
    EXPECT_EQ(printer.PaperHeight, 1480);
}
