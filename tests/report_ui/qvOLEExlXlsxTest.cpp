// The spreadsheet export's workbook as written to disk and read back as a spreadsheet
// program reads it: rows, columns, merged cells, page breaks, page set-up, fonts,
// frames, fills, values and pictures, and how saving fails.
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/gui/Desktop.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report_ui/qvOLEExl.h"
#include "report_ui/qvOLEExl_Xlsx.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report_ui/ExcelTestSupport.h"
#include "tests/report_ui/XlsxReader.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The page owns the new object; the reference stays valid while more objects are added, since the
// page moves only pointers. The default frame 15 sets all four sides, read back below as "LRTB".
TqvMemoView& AddMemo(ExcelPage& page, int x, int y, int width, int height, const std::string& text,
                     int alignment = 0, int frame = 15) {
    page.push_back(MakeMemo(x, y, width, height, text, alignment, frame));
    // The unchecked cast holds because the last object of the page is the memo added one line
    // above.
    return static_cast<TqvMemoView&>(*page.back());
}

class ExcelWorkbook : public ::testing::Test {
protected:
    // No dialog may open, since nobody is there to answer it.
    ExcelWorkbook() { filter.ShowDialog = false; }

    // Replays the pages into the filter and saves the workbook under `name` (library
    // text) in the folder; answers the file-system name.
    std::string Export(const std::vector<ExcelPage>& pages, const std::string& name = "out.xlsx") {
        // The filter takes names in library text while the folder gives UTF-8, so the name is
        // converted on its way in and the unconverted one is returned for opening the file.
        ReplayAndFinish(filter, pages, Utf8ToAnsi(folder.File(name)));
        return folder.File(name);
    }
    // A page holds owning pointers and cannot be copied, so the list is built by moving the page
    // in; an initializer list would copy it.
    std::string ExportOne(ExcelPage page) {
        std::vector<ExcelPage> pages;
        pages.push_back(std::move(page));
        return Export(pages);
    }

    // Declared before the filter and so destroyed after it: the filter is gone when its output
    // folder is removed. Each test gets a fresh pair.
    TempFolder folder;
    TqvOLEExcelExport filter;
};

} // namespace

TEST_F(ExcelWorkbook, RowsColumnsMergesBreaksAndPageSetUpAreWritten) {
    // The margins stand in the order left, top, right, bottom, all four different, so that two
    // exchanged sides would show in the checks below.
    filter.LastPageSetup = [] { return TqvSheetPageSetup{true, TRect{288, 144, 0, 72}, 9}; };
    std::vector<ExcelPage> pages(2);
    // The title runs from 0 to 200 while the texts below it meet at 100. That edge splits it into
    // columns A and B, which gives the merge A1:B1.
    AddMemo(pages[0], 0, 0, 200, 26, "Title", 2, 0);
    AddMemo(pages[0], 0, 26, 100, 20, "left");
    AddMemo(pages[0], 100, 26, 100, 20, "right");
    // Starting 10 units down the page leaves a strip without objects, which becomes sheet row 3
    // and moves this text to row 4.
    AddMemo(pages[1], 0, 10, 100, 20, "second page");
    const XlsxBook book(Export(pages));

    // A row is 10/13 of its height in units: 26 give 20 points, 20 give 15.38 and 10 give 7.69.
    EXPECT_NEAR(book.RowHeights().at(1), 20, 0.01);    // 26 units
    EXPECT_NEAR(book.RowHeights().at(2), 15.38, 0.01); // 20 units
    EXPECT_NEAR(book.RowHeights().at(3), 7.69, 0.01);  // the 10 units above page 2's text
    EXPECT_NEAR(book.RowHeights().at(4), 15.38, 0.01);
    // 100 units are 12.5 characters; the file adds the program's cell padding.
    ASSERT_EQ(book.ColumnWidths().size(), 2U);
    // The expected width is 100 / 8 = 12.5 characters plus 5/7, about 13.21.
    EXPECT_NEAR(book.ColumnWidths().at(1), 12.5 + 5.0 / 7, 0.1);
    EXPECT_NEAR(book.ColumnWidths().at(2), 12.5 + 5.0 / 7, 0.1);
    EXPECT_EQ(book.Merges(), (std::vector<std::string>{"A1:B1"}));
    // Page 1 ends at edge 2: the break stands above sheet row 4 (from 0: 3), and page 2's
    // end above row 6.
    EXPECT_EQ(book.RowBreaks(), (std::vector<int>{3, 5}));
    EXPECT_EQ(book.Orientation(), "landscape");
    EXPECT_EQ(book.PaperSize(), "9");
    EXPECT_EQ(book.FitToPages(), "1x0") << "one page wide, as tall as the rows need";
    // The page's margins in report units, as inches: 288 units are 3.14 inches.
    EXPECT_NEAR(book.Margin("left"), 288 / kReportUnitsPerInch, 1e-9);
    EXPECT_NEAR(book.Margin("top"), 144 / kReportUnitsPerInch, 1e-9);
    // A margin of zero has to be written as zero and not left to the spreadsheet program's
    // default.
    EXPECT_DOUBLE_EQ(book.Margin("right"), 0);
    EXPECT_NEAR(book.Margin("bottom"), 72 / kReportUnitsPerInch, 1e-9);
    EXPECT_EQ(book.Cell("A1").Text, "Title");
    EXPECT_EQ(book.Cell("A4").Text, "second page");
}

TEST_F(ExcelWorkbook, ThePagesPaperIsNamedWhereTheWorkbookHasItsCode) {
    // The printer's codes: 1 Letter, 9 A4, 68 A3 extra transverse; 256 a paper of its own
    // size, 0 none.
    const std::pair<int, const char*> cases[] = {{1, "1"}, {9, "9"},  {68, "68"},
                                                 {69, ""}, {256, ""}, {0, ""}};
    // The filter and the file name are the same for all codes, so each round also replaces the
    // workbook of the round before.
    for (const auto& [code, written] : cases) {
        SCOPED_TRACE(code);
        // The code is captured by value because the filter keeps the callback after this round's
        // variables are gone.
        filter.LastPageSetup = [code] { return TqvSheetPageSetup{false, TRect{}, code}; };
        ExcelPage page;
        AddMemo(page, 0, 0, 100, 20, "x");
        const XlsxBook book(ExportOne(std::move(page)));
        // An empty answer means the workbook names no paper; the fit to one page wide must be
        // there all the same.
        EXPECT_EQ(book.PaperSize(), written);
        EXPECT_EQ(book.FitToPages(), "1x0");
    }
}

TEST_F(ExcelWorkbook, CellsCarryTheObjectsFontsFramesFillAndAlignment) {
    ExcelPage page;
    // As the checks below show, alignment 2 centres across and 8 centres down, while frame 8 | 2
    // draws the top and bottom sides only.
    TqvMemoView& title = AddMemo(page, 0, 0, 200, 30, "Title", 2 | 8, 8 | 2);
    title.Font.SetSize(14);
    title.Font.SetStyle(TFontStyles{fsBold, fsItalic});
    title.FillColor = clYellow;
    TqvMemoView& number = AddMemo(page, 0, 30, 100, 20, "1 234,56", 1);
    number.Font.SetColor(clRed);
    // The object reaches from 30 to 70 and the text "3" in column A begins at 50, so this one
    // covers sheet rows 2 and 3 and is merged as B2:B3.
    TqvMemoView& rotated = AddMemo(page, 100, 30, 100, 40, "up", 4 | 16, 4);
    rotated.Font.SetName("Times New Roman");
    rotated.Font.SetStyle(TFontStyles{fsUnderline});
    AddMemo(page, 0, 50, 100, 20, "3", 3);
    const XlsxBook book(ExportOne(std::move(page)));

    const XlsxCellStyle a1 = book.Style("A1");
    EXPECT_EQ(a1.FontName, "Arial");
    EXPECT_EQ(a1.FontSize, 14);
    EXPECT_TRUE(a1.Bold);
    EXPECT_TRUE(a1.Italic);
    EXPECT_FALSE(a1.Underline);
    EXPECT_EQ(a1.Horizontal, "center");
    EXPECT_EQ(a1.Vertical, "center");
    EXPECT_EQ(a1.Borders, "TB");
    // The library keeps blue in the highest colour byte and the file wants alpha, red, green,
    // blue. Yellow alone would not tell red from green, so the red font of A2 checks the order as
    // well.
    EXPECT_EQ(a1.FillColor, "FFFFFF00");
    EXPECT_TRUE(a1.Wrap);
    EXPECT_EQ(book.Style("B1").Borders, "TB") << "the frame runs along the merged cells";

    const XlsxCellStyle a2 = book.Style("A2");
    EXPECT_EQ(a2.FontSize, 10);
    EXPECT_FALSE(a2.Bold);
    EXPECT_EQ(a2.FontColor, "FFFF0000");
    EXPECT_EQ(a2.Horizontal, "right");
    EXPECT_EQ(a2.Vertical, "top");
    EXPECT_EQ(a2.Borders, "LRTB");
    // A memo whose fill is not set has no fill in the file, not a white one.
    EXPECT_EQ(a2.FillColor, "");

    const XlsxCellStyle b2 = book.Style("B2");
    EXPECT_EQ(b2.FontName, "Times New Roman");
    EXPECT_TRUE(b2.Underline);
    EXPECT_EQ(b2.Rotation, 90);
    // No vertical alignment is written here; the file format then takes the bottom.
    EXPECT_EQ(b2.Vertical, "");
    EXPECT_EQ(b2.Borders, "L");
    // B3 is the lower half of the merged object, and a program draws the left frame down both rows
    // only if both cells carry it.
    EXPECT_EQ(book.Style("B3").Borders, "L");
    EXPECT_EQ(book.Style("A3").Horizontal, "justify");
    EXPECT_EQ(book.Merges(), (std::vector<std::string>{"A1:B1", "B2:B3"}));
}

TEST_F(ExcelWorkbook, NumbersAsTheReportShowsThemAndEveryOtherTextAsWritten) {
    // The report holds Cyrillic in its single-byte code page, the workbook in UTF-8, so the text
    // given and the text read back differ in bytes.
    const std::string cyrillic = Utf8ToAnsi("Всего:");
    // Longer than the 32767 characters a spreadsheet cell can hold; the rest is expected to be cut
    // off.
    const std::string longText(40000, 'x');
    struct Case {
        // The text as the report shows it, with a decimal comma and a space or non-breaking space
        // (A0) between thousands. Literals are split after a hex escape because the escape would
        // otherwise swallow following digits or letters such as "048" and "b".
        std::string text;
        // "n" for a number and "s" for text. "007" must stay text, since as a number it would lose
        // its zeros, and "=1+1" must not turn into a formula.
        std::string type;
        double number;
        // The format repeats the look of the text: "12,50" becomes 12.5 and needs "0.00" to keep
        // its last zero, while "1 234,56" needs the thousands mark as well.
        std::string format;
        // Checked for texts only. The control character must survive the trip, "_x0041_" must not
        // come back as the letter A although the file format uses that form as an escape, and the
        // line break at the end is dropped.
        std::string readBack;
    } cases[] = {
        {"1 234,56", "n", 1234.56, "#,##0.00", ""},
        {"-1\xA0"
         "048\xA0"
         "576",
         "n", -1048576, "#,##0", ""},
        {"12,50", "n", 12.5, "0.00", ""},
        {"15", "n", 15, "0", ""},
        {"1.5", "s", 0, "@", "1.5"},
        {"=1+1", "s", 0, "General", "=1+1"},
        {"007", "s", 0, "General", "007"},
        {"a\x02"
         "b\tc",
         "s", 0, "General",
         "a\x02"
         "b\tc"},
        {"_x0041_", "s", 0, "General", "_x0041_"},
        {cyrillic, "s", 0, "General", "Всего:"},
        {longText, "s", 0, "General", std::string(32767, 'x')},
        {"two\r\nlines\r\n", "s", 0, "General", "two\nlines"},
    };
    ExcelPage page;
    int y = 0;
    for (const Case& c : cases) {
        AddMemo(page, 0, y, 100, 20, c.text);
        // Each text stands directly under the one before, so the cases fill column A without empty
        // rows and the n-th case is read from row n.
        y += 20;
    }
    const XlsxBook book(ExportOne(std::move(page)));
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        const std::string name = "A" + std::to_string(row++);
        const XlsxCell cell = book.Cell(name);
        EXPECT_EQ(cell.Type, c.type);
        EXPECT_FALSE(cell.Formula);
        if (c.type == "n") {
            EXPECT_DOUBLE_EQ(cell.Number, c.number);
        } else {
            // Compared as a plain condition, because a failed EXPECT_EQ would print both texts, up
            // to 32767 characters each.
            EXPECT_TRUE(cell.Text == c.readBack)
                << cell.Text.size() << " bytes: " << cell.Text.substr(0, 40);
        }
        EXPECT_EQ(book.Style(name).NumberFormat, c.format);
    }
}

TEST_F(ExcelWorkbook, OtherObjectsArePicturesOfTwoThirdsTheirSizeAtTheirCell) {
    ExcelPage page;
    AddMemo(page, 0, 0, 60, 20, "text");
    auto line = std::make_unique<TqvLineView>();
    // The text ends at 60 across and 20 down, so the line begins in the second column and second
    // row, cell B2. Two thirds of 150 x 30 are the 100 x 20 checked below.
    line->SetBounds(60, 20, 150, 30);
    page.push_back(std::move(line));
    const XlsxBook book(ExportOne(std::move(page)));
    EXPECT_TRUE(book.Has("xl/media/image1.png"));
    const std::vector<XlsxBook::Picture> pictures = book.Pictures();
    ASSERT_EQ(pictures.size(), 1U);
    EXPECT_EQ(pictures[0].Cell, "B2");
    EXPECT_NEAR(pictures[0].Width, 100, 0.1);
    EXPECT_NEAR(pictures[0].Height, 20, 0.1);
}

TEST_F(ExcelWorkbook, AnExistingFileIsReplacedWholeAndNoTemporaryFileStays) {
    // The old content is no workbook at all, so reading the cell succeeds only if it was replaced
    // completely.
    TempFolder::Write(folder.File("out.xlsx"), "an older file");
    ExcelPage page;
    AddMemo(page, 0, 0, 60, 20, "new");
    const XlsxBook book(ExportOne(std::move(page)));
    EXPECT_EQ(book.Cell("A1").Text, "new");
    // The listing names every entry followed by a semicolon; a leftover temporary file would
    // appear in it.
    EXPECT_EQ(folder.Listing(), "out.xlsx;");
}

TEST_F(ExcelWorkbook, ACyrillicNameIsTheFileSystemsName) {
    std::vector<ExcelPage> pages(1);
    AddMemo(pages[0], 0, 0, 60, 20, "x");
    // The returned name is the UTF-8 one, while the filter was given the converted one. The file
    // is found only if the filter turned the name back before creating it.
    const std::string file = Export(pages, "отчёт.xlsx");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(XlsxBook(file).Cell("A1").Text, "x");
}

TEST_F(ExcelWorkbook, OpenAfterExportHandsTheSavedFileToTheDesktop) {
    std::vector<std::string> opened;
    // Takes the place of the desktop, so no program is started by the test.
    SetDocumentOpener([&](const QUrl& url) {
        const std::string path = url.toLocalFile().toStdString();
        // The file is looked for during the call itself, which shows that it is complete under its
        // final name before the desktop hears of it.
        opened.push_back(path + (std::filesystem::exists(path) ? " saved" : " missing"));
        return true;
    });
    // The round with the option off must add nothing, so exactly one entry is expected after both.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        filter.OpenExcelAfterExport = open;
        ExcelPage page;
        AddMemo(page, 0, 0, 60, 20, "x");
        ExportOne(std::move(page));
    }
    // The opener is global and refers to a local list, so it has to be removed before the test
    // returns.
    SetDocumentOpener(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{folder.File("out.xlsx") + " saved"}));
}

namespace {

// A folder nothing can be written into, holding one file: a read-only file system of its
// own for root (whom permissions do not stop), else a folder without write permission.
class ReadOnlyFolder {
public:
    // In both ways the file is written first and the folder closed afterwards; the other way round
    // the file could not be made.
    ReadOnlyFolder() {
        if (::geteuid() != 0) {
            TempFolder::Write(m_folder.File("out.xlsx"), "kept");
            // This mode bars making, renaming and deleting entries, but not writing into the file
            // already there. An export that opened the old file in place would therefore change
            // "kept".
            m_ready = ::chmod(m_folder.Path().c_str(), 0555) == 0;
            return;
        }
        // Fails where root lacks the right to mount, as in many containers; the folder then stays
        // not ready and the test is skipped.
        m_mounted = ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs", 0, "size=1m") == 0;
        if (m_mounted) {
            TempFolder::Write(m_folder.File("out.xlsx"), "kept");
            m_ready = ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY,
                              nullptr) == 0;
        }
    }
    // A copy would undo the mount or the permissions a second time.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    ~ReadOnlyFolder() {
        // Has to happen before the member folder is destroyed, which follows this body, because
        // its content could not be deleted otherwise. The detaching unmount works even if
        // something still uses the mount.
        if (m_mounted) {
            ::umount2(m_folder.Path().c_str(), MNT_DETACH);
        } else {
            ::chmod(m_folder.Path().c_str(), 0755);
        }
    }

    bool Ready() const { return m_ready; }
    const TempFolder& Folder() const { return m_folder; }

private:
    TempFolder m_folder;
    // Kept apart from readiness: if the mount succeeds and the remount fails, the folder is not
    // ready but must still be unmounted.
    bool m_mounted = false;
    bool m_ready = false;
};

} // namespace

TEST_F(ExcelWorkbook, AReadOnlyFolderGivesAnErrorAndLeavesItsFileAsItWas) {
    ReadOnlyFolder readOnly;
    if (!readOnly.Ready()) {
        GTEST_SKIP() << "no read-only folder could be made";
    }
    std::vector<ExcelPage> pages(1);
    AddMemo(pages[0], 0, 0, 60, 20, "x");
    const std::string name = readOnly.Folder().File("out.xlsx");
    try {
        // Called directly because Export writes into the fixture's own folder.
        ReplayAndFinish(filter, pages, name);
        FAIL() << "saved into a read-only folder";
    } catch (const EOSError& e) {
        // Only the beginning is compared, since the system's reason after it differs between
        // missing permission and a read-only file system.
        EXPECT_EQ(e.Message().rfind("Cannot create file \"" + name + "\". ", 0), 0U) << e.Message();
    }
    EXPECT_EQ(TempFolder::Read(name), "kept");
    EXPECT_EQ(readOnly.Folder().Listing(), "out.xlsx;");
}

namespace {

// Everything a reader sees of a cell: its value and its style.
std::string Shown(const XlsxBook& book, const std::string& name) {
    // Numbers are printed with six decimals, so smaller differences do not count. Bold, italic and
    // underline become three digits, "110" for bold italic.
    const XlsxCell cell = book.Cell(name);
    const XlsxCellStyle style = book.Style(name);
    return cell.Type + "|" + cell.Text + "|" + std::to_string(cell.Number) + "|" + style.FontName +
           "|" + std::to_string(style.FontSize) + "|" + std::to_string(style.Bold) +
           std::to_string(style.Italic) + std::to_string(style.Underline) + "|" + style.FontColor +
           "|" + style.Horizontal + "|" + style.Vertical + "|" + std::to_string(style.Rotation) +
           "|" + std::to_string(style.Wrap) + "|" + style.Borders + "|" + style.FillColor + "|" +
           style.NumberFormat;
}

// The workbook as a reader sees it, one line per cell and per row, column, merge, break
// and picture.
std::vector<std::string> Everything(const XlsxBook& book) {
    // Paper, margins and orientation are not part of the list; two workbooks that differ only
    // there compare as equal.
    std::vector<std::string> lines;
    for (const auto& [name, cell] : book.Cells()) {
        lines.push_back(name + " " + Shown(book, name));
    }
    for (const auto& [row, height] : book.RowHeights()) {
        lines.push_back("row " + std::to_string(row) + " " + std::to_string(height));
    }
    for (const auto& [column, width] : book.ColumnWidths()) {
        lines.push_back("column " + std::to_string(column) + " " + std::to_string(width));
    }
    for (const std::string& merge : book.Merges()) {
        lines.push_back("merge " + merge);
    }
    for (int row : book.RowBreaks()) {
        lines.push_back("break " + std::to_string(row));
    }
    for (const XlsxBook::Picture& picture : book.Pictures()) {
        lines.push_back("picture " + picture.Cell + " " + std::to_string(picture.Width) + "x" +
                        std::to_string(picture.Height));
    }
    return lines;
}

// Pages with what crosses rows: a title over all columns, a text two rows high beside two
// one-row texts, a framed figure, a filled and a rotated text, a line at the foot of a page
// beside the next page's first text.
std::vector<ExcelPage> PagesAcrossRows(int count) {
    std::vector<ExcelPage> pages(static_cast<std::size_t>(count));
    for (int p = 0; p < count; ++p) {
        ExcelPage& page = pages[static_cast<std::size_t>(p)];
        // The page number goes into the title, the number and the formula-like text, so that a row
        // written for the wrong page changes the result.
        AddMemo(page, 0, 0, 300, 30, "Title " + std::to_string(p), 2, 0).Font.SetSize(14);
        // Covers the rows from 30 to 50 and from 50 to 70, so a band ending between them cuts
        // through a merged cell.
        AddMemo(page, 0, 30, 100, 40, "tall", 0, 4 | 8);
        AddMemo(page, 100, 30, 200, 20, "1 234,5" + std::to_string(p), 1);
        AddMemo(page, 100, 50, 100, 20, "=1+" + std::to_string(p)).FillColor = clYellow;
        AddMemo(page, 200, 50, 100, 20, "up", 4 | 16, 1).Font.SetColor(clRed);
        auto line = std::make_unique<TqvLineView>();
        // A height of zero on the page's last edge, 70, puts the line exactly where the next
        // page's rows begin.
        line->SetBounds(0, 70, 300, 0);
        page.push_back(std::move(line));
    }
    return pages;
}

} // namespace

TEST_F(ExcelWorkbook, RowsHandedOnInBandsMakeTheSameWorkbookAsRowsWrittenAtTheEnd) {
    const std::vector<ExcelPage> pages = PagesAcrossRows(4);
    const std::vector<std::string> atTheEnd = Everything(XlsxBook(Export(pages, "end.xlsx")));
    // Guards against two empty lists comparing as equal.
    ASSERT_GT(atTheEnd.size(), 40U);
    // Every page has three rows. Bands of one and two rows cut the tall text, three fit a page
    // exactly and five run over the page's end.
    for (int rows : {1, 2, 3, 5}) {
        SCOPED_TRACE(rows);
        filter.RowsPerBand = rows;
        EXPECT_EQ(Everything(XlsxBook(Export(pages, "bands.xlsx"))), atTheEnd);
    }
}

TEST_F(ExcelWorkbook, WordsWrapSwitchesTheWrappingOfEveryCell) {
    for (bool wrap : {true, false}) {
        SCOPED_TRACE(wrap);
        filter.CellsWrapWords = wrap;
        ExcelPage page;
        // A text over two columns, a number and a framed cell without text: the switch must not
        // depend on what a cell holds.
        AddMemo(page, 0, 0, 200, 40, "a long text over two columns", 0, 0);
        AddMemo(page, 0, 40, 100, 20, "12,5", 1);
        // The frame is needed, since an empty text without one would become a picture.
        AddMemo(page, 100, 40, 100, 20, "", 0, 15);
        const XlsxBook book(ExportOne(std::move(page)));
        for (const char* name : {"A1", "B1", "A2", "A3", "B3"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(book.Style(name).Wrap, wrap);
        }
    }
}

TEST_F(ExcelWorkbook, WithoutPicturesOtherObjectsLeaveNoTrace) {
    for (bool pictures : {true, false}) {
        SCOPED_TRACE(pictures);
        filter.ExportPictures = pictures;
        ExcelPage page;
        AddMemo(page, 0, 0, 60, 20, "text");
        auto line = std::make_unique<TqvLineView>();
        // Reaches from 60 to 210 across, the same right edge as the empty text below, so the two
        // pictures need just one more column.
        line->SetBounds(60, 20, 150, 30);
        page.push_back(std::move(line));
        // An empty text object without frame is drawn as a picture as well.
        AddMemo(page, 0, 50, 210, 20, "", 0, 0);
        const XlsxBook book(ExportOne(std::move(page)));
        EXPECT_EQ(book.Pictures().size(), pictures ? 2U : 0U);
        EXPECT_EQ(book.Has("xl/media/image1.png"), pictures);
        // Without them the grid is the text's one column and row.
        EXPECT_EQ(book.ColumnWidths().size(), pictures ? 2U : 1U);
        // With pictures the edges 0, 20, 50 and 70 make three rows; without them only the text's 0
        // to 20 is left.
        EXPECT_EQ(book.RowHeights().size(), pictures ? 3U : 1U);
    }
}

namespace {

// The workbook writer with Cancel pressed at its first frame line (before any row is
// written) or once its first rows are complete (written into the workbook being made).
class CancellingWorkbook : public TqvXlsxWorkbook {
public:
    CancellingWorkbook(TqvReport& report, bool atCompleteRows)
        : m_report(report), m_atCompleteRows(atCompleteRows) {}

    void SetBorder(int edge) override {
        TqvXlsxWorkbook::SetBorder(edge);
        // Only ever raises the flag, so a Cancel set earlier is not taken back.
        m_report.Terminated = m_report.Terminated || !m_atCompleteRows;
    }
    void CompleteRows(int lastRow) override {
        TqvXlsxWorkbook::CompleteRows(lastRow);
        // Flagged after the base class has written the rows, so Cancel finds a workbook already
        // partly made.
        m_report.Terminated = true;
    }

private:
    TqvReport& m_report;
    bool m_atCompleteRows;
};

} // namespace

TEST_F(ExcelWorkbook, CancelLeavesAnOlderFileAsItWasAndNothingBesideItOrInTheTemporaryFolder) {
    TempFolder temporary;
    // Sends temporary files to a folder of the test's own, where anything left behind can be seen.
    TemporaryFolderSetTo temporaryFolder(temporary.Path());
    TqvReport report;
    // Cancel is a flag of the engine's current report, so the report the workbook flags must be
    // that one.
    Engine.CurReport = &report;
    for (bool atCompleteRows : {false, true}) {
        SCOPED_TRACE(atCompleteRows ? "after rows were written" : "before any row");
        TempFolder::Write(folder.File("out.xlsx"), "an older file");
        // Three pages have nine rows: a band of one row is complete early, while one of 1000 is
        // not filled by them.
        filter.RowsPerBand = atCompleteRows ? 1 : 1000;
        // The factory refers to the report and to this round's variable, so it may be used only
        // within the round.
        filter.Excel->SinkFactory = [&] {
            return std::make_unique<CancellingWorkbook>(report, atCompleteRows);
        };
        // Cancel surfaces as EAbort and not as an error of saving.
        EXPECT_THROW(Export(PagesAcrossRows(3)), EAbort);
        EXPECT_EQ(TempFolder::Read(folder.File("out.xlsx")), "an older file");
        EXPECT_EQ(folder.Listing(), "out.xlsx;");
        EXPECT_EQ(temporary.Listing(), "");
    }
    // The report is local to the test and must not stay behind in the global engine.
    Engine.CurReport = nullptr;
    ResetEngineState();
}

TEST_F(ExcelWorkbook, NothingIsLeftInTheTemporaryFolder) {
    TempFolder temporary;
    TemporaryFolderSetTo temporaryFolder(temporary.Path());
    // Covers rows held until the end as well as rows handed on one by one.
    for (int rows : {1000, 1}) {
        filter.RowsPerBand = rows;
        Export(PagesAcrossRows(2));
        EXPECT_EQ(temporary.Listing(), "");
    }
}
