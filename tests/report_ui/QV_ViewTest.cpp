// The preview window and panel over prepared pages: toolbar and menu, keys, zoom, links
// and hovering, finding text, loading, saving and exporting, printing, placement, the
// panel on an application's window, and painting.
#include "report_ui/QV_View.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWhatsThis>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/Printers.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Export.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report_ui/QV_Ctrls.h"
#include "report_ui/QV_Dock.h"
#include "report_ui/QV_Srch.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

// A filter of its own class, offered in the save dialog as text files.
class TPreviewTextFilter : public TqvExportFilter {
public:
    // Registers itself for as long as it lives; the destructor takes it out again, so the list of
    // filters keeps no pointer to a destroyed one.
    TPreviewTextFilter() { RegisterExportFilter(this, "Text file", "*.txt"); }
    ~TPreviewTextFilter() override { UnregisterExportFilter(this); }
    // Writes each text as a line of its own and ignores place and style, so a test can look for a
    // page's words in the exported file.
    void OnText(const TRect&, int, int, const std::string& text, int, TqvView*) override {
        const std::string line = text + "\n";
        Stream->WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
    }
};

namespace {

using Strings = std::vector<std::string>;

// Builds a real report and shows its pages in a real window, with shared settings such as the last
// zoom, the printers and the URL opener brought to a known state around each test.
class PreviewTest : public BuildFixture {
protected:
    PreviewTest() {
        // The last zoom is static and outlives the windows, so without this a test would start at
        // the zoom its predecessor left.
        TqvPreviewForm::LastZoom = 1.0;
        TqvPreviewForm::LastZoomMode = zmPercent;
        // An empty list means no printer is installed. The engine's printer is bound again after
        // the change, here and wherever the list is replaced.
        Printer().SetPrinterDescriptions({});
        EnginePrinter().BindPrinter(&Printer());
    }
    ~PreviewTest() override {
        // The window goes first, while the printers are still as the test set them and the
        // fixture's report still exists.
        window.reset();
        Printer().SetOutputFileName("");
        Printer().UseSystemPrinters();
        EnginePrinter().BindPrinter(&Printer());
        // A test's opener may hold references to its local variables, which are gone by now, so it
        // must not stay installed.
        SetUrlOpener(nullptr);
    }

    // Three pages: a header with the page number and link objects side by side from x 300,
    // 100 apart, rows of 20 whose text names them in Russian ("Строка 1" ...), 48 a page.
    void MakePages(int rows = 130, const Strings& links = {"@5"}) {
        // At 48 rows a page, the default 130 rows fill the pages with 1 to 48, 49 to 96 and 97 to
        // 130.
        AddSource("DataSource", AddNumbers("Data", rows));
        AddBand(btPageHeader, "PH", 0, 40);
        AddMemo("Head", 0, 0, 300, 20, "head [PAGE#]");
        for (std::size_t i = 0; i < links.size(); ++i) {
            TqvMemoView& url = AddMemo("URL" + std::to_string(i + 1),
                                       300 + 100 * static_cast<int>(i), 0, 90, 20, "link");
            // The tag carries the link's target; the visible text is the same for all of them.
            url.Tag = links[i];
        }
        AddBand(btMasterData, "MD", 50, 20, "DataSource");
        AddMemo("Row", 0, 50, 300, 20, Utf8ToAnsi("Строка [Data.\"N\"]"));
        // Showing the report must not enter a modal loop, or the call would not return to the
        // test.
        report->ModalPreview = false;
        // ASSERT_TRUE leaves this function alone; the calling test goes on.
        ASSERT_TRUE(report->PrepareReport());
    }

    // The preview window shown at a size of its own, normal.
    TqvPreviewForm& Open(int width = 900, int height = 700) {
        window = std::make_unique<TqvPreviewForm>(nullptr);
        window->Connect(report);
        // Takes over the buttons and the look set on the report, so a test has to choose them
        // before calling Open() or apply the toolbar again itself.
        window->ApplyToolbar();
        // Done before the resize, since a maximized window would not keep the size asked for.
        window->SetWindowState(wsNormal);
        window->resize(width, height);
        window->show();
        // An EXPECT, because the ASSERT macros return without a value and this function returns a
        // reference.
        EXPECT_TRUE(WaitForWindowExposed(window.get()));
        // Comes after the window is exposed, so the pages are laid out for the size the box really
        // has.
        window->ResetView();
        return *window;
    }

    static void Press(TqvPreviewForm& w, unsigned short key, TShiftState shift = 0) {
        w.KeyDown(key, shift);
    }

    TempSettingsStore store;
    TempFolder folder;
    // Owns the window except in the test that closes it; a closed window frees itself, so that
    // test has to release it first.
    std::unique_ptr<TqvPreviewForm> window;
};

// Answers the next modal search dialog with the text and options given.
void AnswerSearch(const QString& text, bool caseSensitive, bool fromFirst) {
    // Returns at once and acts later, inside the modal loop of the search that the caller opens
    // next. The arguments are captured by value because this call is over by then.
    QTimer::singleShot(0, [=] {
        auto* dialog = dynamic_cast<TqvPreviewSearchForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit1->setText(text);
        dialog->CB1->setChecked(caseSensitive);
        (fromFirst ? dialog->RB1 : dialog->RB2)->setChecked(true);
        // Ends the dialog, so the text and the options have to be filled in before it.
        dialog->SetModalResult(mrOk);
    });
}

} // namespace

TEST_F(PreviewTest, TheToolbarFollowsTheReportsButtons) {
    MakePages();
    report->PreviewButtons = {pbZoom, pbSave, pbFind, pbExit};
    report->GrayedButtons = true;
    TqvPreviewForm& w = Open();
    struct Shown {
        TqvTBButton* button;
        bool visible;
    } buttons[] = {{w.ZoomBtn, true},   {w.LoadBtn, false},     {w.SaveBtn, true},
                   {w.PrintBtn, false}, {w.FindBtn, true},      {w.HelpBtn, false},
                   {w.ExitBtn, true},   {w.PageSetupBtn, false}};
    for (const Shown& b : buttons) {
        // Names the button in a failure message, as the table itself holds only pointers.
        SCOPED_TRACE(b.button->Name());
        EXPECT_EQ(b.button->Visible(), b.visible);
        // Checked for hidden buttons as well: the look is applied to the whole toolbar, whatever
        // is visible.
        EXPECT_TRUE(b.button->GrayedInactive());
        EXPECT_TRUE(b.button->Flat());
    }
    EXPECT_TRUE(w.qvTBSeparator1->Visible());
    EXPECT_TRUE(w.qvTBSeparator3->Visible());
    EXPECT_EQ(w.ZoomBtn->Caption(), "100%");
    EXPECT_EQ(w.LoadBtn->Hint(), "Open report");
    EXPECT_EQ(w.ExitBtn->Hint(), "Close preview");
    EXPECT_EQ(w.PrintBtn->ButtonGlyph().NumGlyphs(), 1);
    EXPECT_FALSE(w.PageSetupBtn->Enabled()) << "no printer to set up";
    EXPECT_TRUE(w.PrintBtn->Enabled()) << "printing goes to a PDF file then";

    report->PreviewButtons = {pbHelp, pbPageSetup};
    // Changing the report's set has no effect on an open window until the toolbar is applied
    // again.
    w.ApplyToolbar();
    EXPECT_FALSE(w.ZoomBtn->Visible());
    // The first separator goes with the buttons it set apart, while the third is still needed
    // before page setup or help.
    EXPECT_FALSE(w.qvTBSeparator1->Visible());
    EXPECT_TRUE(w.HelpBtn->Visible());
    EXPECT_TRUE(w.qvTBSeparator3->Visible());
    EXPECT_TRUE(w.PageSetupBtn->Visible());

    QStringList items;
    for (QAction* action : w.ProcMenu->actions()) {
        // Hidden entries are skipped, so the list is what the user would see in the menu.
        if (action->isVisible()) {
            items << action->text();
        }
    }
    EXPECT_EQ(items, (QStringList{"200%", "150%", "100%", "75%", "50%", "25%", "10%", "&Page width",
                                  "&Whole page", "&Two pages"}));
    EXPECT_EQ(w.EditItems.size(), 4U) << "a separator and the page-editing items, hidden";

    // Space opens the zoom menu under the zoom button while there is one to open it under.
    for (bool zoomShown : {false, true}) {
        SCOPED_TRACE(zoomShown);
        report->PreviewButtons = {zoomShown ? pbZoom : pbHelp};
        w.ApplyToolbar();
        // KeyDown() takes the key by reference and sets it to 0 once it has been used, so a
        // variable is needed and has to be set anew for each press.
        unsigned short space = VK_SPACE;
        w.KeyDown(space, 0);
        EXPECT_EQ(w.ProcMenu->isVisible(), zoomShown);
        EXPECT_EQ(space, 0) << "the key is taken either way";
        // Closed again, so that an open menu is not left over for the next pass or the checks
        // after it.
        w.ProcMenu->hide();
    }
    // The items stand in the menu's order, so index 2 is the third entry after 200% and 150%.
    EXPECT_TRUE(w.ZoomItems[2]->isChecked()) << "100%";
    EXPECT_EQ(w.Label1->text(), "Page 1/3");
}

TEST_F(PreviewTest, KeysScrollTurnPagesAndGoToTheEnds) {
    MakePages();
    TqvPreviewForm& w = Open(700, 600);
    // Turning to a page leaves the gap above it in view, so the scroll position is the page's top
    // less that gap.
    const int page2 = w.Pages->Pages(1).LayoutRect.Top - kPageGap;
    const int page3 = w.Pages->Pages(2).LayoutRect.Top - kPageGap;
    // The cases build on each other and must stay in this order. An arrow key moves 10 pixels and
    // PgDn 200, so after two Downs PgDn gives 20 + 200 = 220 and Up then 210.
    struct KeyCase {
        const char* name;
        unsigned short key;
        TShiftState shift;
        int vertical;
        int horizontal;
        // The page shown in the label, counted from 1. It follows the scrolling: 200 pixels up
        // from the top of page 2 is page 1 again.
        int page;
    } cases[] = {
        {"Down", VK_DOWN, 0, 10, 0, 1},
        {"Down again", VK_DOWN, 0, 20, 0, 1},
        {"Right", VK_RIGHT, 0, 20, 10, 1},
        {"Left", VK_LEFT, 0, 20, 0, 1},
        {"PgDn", VK_NEXT, 0, 220, 0, 1},
        {"Up", VK_UP, 0, 210, 0, 1},
        {"Ctrl+PgDn", VK_NEXT, ssCtrl, page2, 0, 2},
        {"Ctrl+End", VK_END, ssCtrl, page3, 0, 3},
        {"End alone", VK_END, 0, page3, 0, 3},
        {"Home alone", VK_HOME, 0, page3, 0, 3},
        {"Ctrl+PgUp", VK_PRIOR, ssCtrl, page2, 0, 2},
        {"PgUp", VK_PRIOR, 0, page2 - 200, 0, 1},
        {"Ctrl+Home", VK_HOME, ssCtrl, 0, 0, 1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned short key = c.key;
        w.KeyDown(key, c.shift);
        EXPECT_EQ(w.VScrollBar->value(), c.vertical);
        EXPECT_EQ(w.HScrollBar->value(), c.horizontal);
        EXPECT_EQ(w.CurrentPage, c.page);
        EXPECT_EQ(w.Label1->text(), QString("Page %1/3").arg(c.page));
        // Home and End act only together with Ctrl; pressed alone they keep their value, so that
        // someone else may handle them. The other keys in the table come back as 0.
        EXPECT_EQ(key, c.key == VK_END || c.key == VK_HOME ? (c.shift ? 0 : c.key) : 0)
            << "a key acted upon is used up";
    }
    // The keys reach the window through its page area, which holds the focus.
    w.ScrollBox1->setFocus();
    // Goes through Qt's event delivery this time instead of calling KeyDown(), starting from page
    // 1, where the last case ended.
    QTest::keyClick(w.ScrollBox1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.CurrentPage, 3);
}

TEST_F(PreviewTest, ZoomCommandsLayThePagesOutAndAreKeptForTheNextPreview) {
    MakePages();
    TqvPreviewForm& w = Open();
    const int boxWidth = w.PBox->width();
    w.ZoomItemClick(zmPageWidth);
    // The page is 758 units wide and has a gap of 10 pixels on either side.
    EXPECT_DOUBLE_EQ(w.Zoom, (boxWidth - 20) / 758.0);
    // The seven percentages come first, so the mode entries begin at index 7 with the page width.
    EXPECT_TRUE(w.ZoomItems[7]->isChecked());
    EXPECT_EQ(w.Pages->Pages(0).LayoutRect.Left, 10);
    w.ZoomItemClick(zmTwoPages);
    EXPECT_EQ(w.Pages->Pages(1).LayoutRect.Top, w.Pages->Pages(0).LayoutRect.Top) << "side by side";
    EXPECT_EQ(w.Pages->Pages(1).LayoutRect.Left, w.Pages->Pages(0).LayoutRect.Right + 10);
    // A plain number is taken as a percentage, so 50 means a zoom of 0.5; its entry is the fifth
    // in the menu.
    w.ZoomItemClick(50);
    EXPECT_DOUBLE_EQ(w.Zoom, 0.5);
    EXPECT_EQ(w.ZoomBtn->Caption(), "50%");
    EXPECT_TRUE(w.ZoomItems[4]->isChecked());
    EXPECT_EQ(w.HScrollBar->value(), 0);

    // A window frees the pages it holds; these go back to the report for the next.
    w.Disconnect();
    window.reset();
    TqvPreviewForm& next = Open();
    // The new window starts at the 50% the closed one ended with, because the last zoom is kept
    // outside the windows.
    EXPECT_DOUBLE_EQ(next.Zoom, 0.5);
    // An initial zoom set on the report wins over the kept one once the toolbar and the view have
    // been set up again.
    report->InitialZoom = pzOnePage;
    next.ApplyToolbar();
    next.ResetView();
    EXPECT_EQ(next.ZoomMode, zmWholePage);
    // Fitting a whole page goes by the height: the box less two gaps, over the page's 1071 units.
    EXPECT_DOUBLE_EQ(next.Zoom, (next.PBox->height() - 20) / 1071.0);
}

TEST_F(PreviewTest, PageLinksGoToTheirPageAndHoveringShowsWhereTo) {
    // The number after "@" is a page counted from 1, and text before it is ignored. "@0" is raised
    // to page 1. "@5" points past the three pages: hovering still names it, but a click stays on
    // page 1.
    struct LinkCase {
        const char* tag;
        const char* hover;
        int pageAfterClick;
    } cases[] = {
        {"@5", "Page 5", 1}, {"@2", "Page 2", 2}, {"@0", "Page 1", 1}, {"go @3", "Page 3", 3}};
    Strings tags;
    for (const LinkCase& c : cases) {
        tags.push_back(c.tag);
    }
    MakePages(130, tags);
    TqvPreviewForm& w = Open();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const LinkCase& c = cases[i];
        SCOPED_TRACE(c.tag);
        unsigned short home = VK_HOME;
        // The click of the case before may have turned the page, so every case starts at the top
        // again. The page's rectangle moves with the scrolling and is therefore read after this.
        w.KeyDown(home, ssCtrl);
        const TRect page = w.PageRect(0);
        // The link object: 100 apart from (300, 0) on the page, whose header lies at the
        // paper's unprintable edge of 18 units; the zoom is 1.
        const QPoint at(page.Left + 300 + 100 * static_cast<int>(i) + 40, page.Top + 18 + 10);
        QTest::mouseMove(w.PBox, at);
        EXPECT_EQ(w.Label2->text().toStdString(), c.hover);
        EXPECT_EQ(w.PBox->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(w.PBox, Qt::LeftButton, {}, at);
        EXPECT_EQ(w.CurrentPage, c.pageAfterClick) << "a link beyond the pages does nothing";
        // A press starts a drag only where there is no link, which keeps the two uses of the left
        // button apart.
        EXPECT_FALSE(w.PBox->Dragging) << "a click on an object is no drag";
        // A spot among the rows, which have no link, so both the status text and the cursor must
        // fall back.
        QTest::mouseMove(w.PBox, QPoint(page.Left + 100, page.Top + 500));
        EXPECT_EQ(w.Label2->text(), "");
        EXPECT_EQ(w.PBox->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST_F(PreviewTest, WebLinksOpenAndDraggingScrolls) {
    MakePages(130, {"https://example.org/a", "mailto:someone@example.org"});
    std::vector<std::string> opened;
    // Collects the addresses instead of handing them to the desktop, so no browser or mail program
    // starts.
    SetUrlOpener([&](const QUrl& url) { opened.push_back(FromQString(url.toString())); });
    TqvPreviewForm& w = Open(700, 600);
    const TRect page = w.PageRect(0);
    // 340 is 40 pixels into the first link and 28 is 10 pixels into the header, as in the test
    // above; the second link is 100 further right.
    QTest::mouseMove(w.PBox, QPoint(page.Left + 340, page.Top + 28));
    EXPECT_EQ(w.Label2->text(), "https://example.org/a");
    QTest::mouseClick(w.PBox, Qt::LeftButton, {}, QPoint(page.Left + 340, page.Top + 28));
    EXPECT_EQ(opened, Strings{"https://example.org/a"});
    // A mail address holds '@' but leads to no page.
    QTest::mouseMove(w.PBox, QPoint(page.Left + 440, page.Top + 28));
    EXPECT_EQ(w.Label2->text(), "mailto:someone@example.org");
    QTest::mouseClick(w.PBox, Qt::LeftButton, {}, QPoint(page.Left + 440, page.Top + 28));
    EXPECT_EQ(opened, (Strings{"https://example.org/a", "mailto:someone@example.org"}));
    EXPECT_EQ(w.CurrentPage, 1);

    // Dragging the page up scrolls down.
    QTest::mousePress(w.PBox, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_TRUE(w.PBox->Dragging);
    QTest::mouseMove(w.PBox, QPoint(280, 200));
    // The page follows the mouse pixel for pixel: from 300 to 200 is 100 down, from 300 to 280 is
    // 20 to the right. The window is narrower than the page, so there is room to scroll sideways.
    EXPECT_EQ(w.VScrollBar->value(), 100);
    EXPECT_EQ(w.HScrollBar->value(), 20);
    QTest::mouseRelease(w.PBox, Qt::LeftButton, {}, QPoint(280, 200));
    EXPECT_FALSE(w.PBox->Dragging);
}

TEST_F(PreviewTest, PagesSearchedWithoutAHitGiveTheirObjectsUp) {
    MakePages();
    TqvPreviewForm& w = Open();
    // Paints at once, which loads the first page's objects; the checks after it make sure there is
    // something to give up.
    w.PBox->repaint();
    ASSERT_TRUE(w.Pages->Pages(0).VisibleNow) << "the first page is in view";
    ASSERT_NE(w.Pages->Pages(0).Page, nullptr);
    AnswerSearch(Text("строка 100"), false, true);
    w.FindBtnClick();
    // Pages count from 0 here. Row 100 is on the third page, so the first two were searched in
    // vain.
    ASSERT_EQ(w.HitPage, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(w.Pages->Pages(i).VisibleNow);
        // A searched page is released again, even the first, which was in view when the search
        // began; a long report would otherwise be held in memory whole.
        EXPECT_EQ(w.Pages->Pages(i).Page, nullptr);
    }
    EXPECT_TRUE(w.Pages->Pages(2).VisibleNow) << "the page of the hit is shown";
    EXPECT_NE(w.Pages->Pages(2).Page, nullptr);
    w.PBox->repaint();
    EXPECT_TRUE(w.Pages->Pages(2).VisibleNow);
    EXPECT_NE(w.Pages->Pages(2).Page, nullptr) << "painted again";
}

// "строка 10" fits rows 10 and 100 to 109, eleven hits on pages 1 and 3 with none on page 2, which
// lets the test follow the search across a page without a match.
TEST_F(PreviewTest, FindGoesFromHitToHitAndF3ResumesWhereThePreviewStands) {
    MakePages();
    TqvPreviewForm& w = Open();
    // "Строка 1" is on page 1 and the rows "Строка 1N" ... follow it there; "Строка 100" and
    // on are on page 3 only.
    AnswerSearch(Text("строка 10"), false, true);
    w.FindBtnClick();
    ASSERT_TRUE(w.SearchHit);
    // A search that ignores case keeps its text in capitals, so the rows' text has to be raised
    // the same way to match.
    EXPECT_EQ(w.SearchText, Utf8ToAnsi("СТРОКА 10"));
    EXPECT_EQ(w.HitPage, 0) << "Строка 10 on the first page";
    EXPECT_EQ(w.CurrentPage, 1);
    // Remembered to tell later whether a search moved to another hit or came back to this one.
    const TRect first = w.HitBounds;

    unsigned short f3 = VK_F3;
    w.KeyDown(f3, 0);
    EXPECT_EQ(w.HitPage, 2) << "Строка 100 is the next";
    EXPECT_EQ(w.CurrentPage, 3);
    EXPECT_NE(w.HitBounds, first);
    // The hit is in view: its page's top 10 pixels below the view's top, or its bottom at
    // the view's bottom.
    const int hitBottom = w.Pages->Pages(2).LayoutRect.Top + w.HitBounds.Bottom;
    EXPECT_LE(hitBottom - w.VScrollBar->value(), w.PBox->height());
    EXPECT_GE(hitBottom - w.VScrollBar->value(), 0);

    // Nine presses lead from row 100 to row 109, the last match.
    for (int next = 101; next <= 109; ++next) {
        // Set again each time, because KeyDown() has cleared it.
        f3 = VK_F3;
        w.KeyDown(f3, 0);
    }
    EXPECT_EQ(w.HitPage, 2);
    const int lastRecord = w.SearchRecord;
    f3 = VK_F3;
    w.KeyDown(f3, 0);
    EXPECT_EQ(w.SearchRecord, lastRecord) << "after the last hit F3 does nothing";
    EXPECT_EQ(w.CurrentPage, 3);

    // From another page F3 starts there.
    unsigned short home = VK_HOME;
    // Leaving the page of the last hit makes F3 start over from the page now shown, so it finds
    // row 10 again and not the end of the search.
    w.KeyDown(home, ssCtrl);
    ASSERT_EQ(w.CurrentPage, 1);
    f3 = VK_F3;
    w.KeyDown(f3, 0);
    EXPECT_EQ(w.HitPage, 0);
    EXPECT_EQ(w.HitBounds, first);

    // Letter case counts when asked; nothing found leaves everything as it was.
    AnswerSearch(Text("строка 1"), true, true);
    w.FindBtnClick();
    EXPECT_EQ(w.HitPage, 0);
    EXPECT_EQ(w.HitBounds, first);
    AnswerSearch(Text("СТРОКА 1"), true, false);
    w.FindBtnClick();
    EXPECT_EQ(w.HitPage, 0);
    EXPECT_EQ(w.HitBounds, first);
    // Row 48 is the last on the first page: the same page as before, but a different place on it.
    AnswerSearch(Text("Строка 48"), true, false);
    w.FindBtnClick();
    EXPECT_EQ(w.HitPage, 0);
    EXPECT_NE(w.HitBounds, first);
}

TEST_F(PreviewTest, LoadingADamagedFileKeepsThePagesAndAGoodOneReplacesThem) {
    MakePages();
    const std::string good = folder.File("good.qvp");
    const std::string damaged = folder.File("damaged.qvp");
    // Saved before the window is opened, because the window takes the pages over and the report
    // itself then holds none.
    report->SavePreparedReport(good);
    const std::string bytes = TempFolder::Read(good);
    // Half of a valid file: it begins correctly and breaks off, so the loading fails partway
    // through.
    TempFolder::Write(damaged, bytes.substr(0, bytes.size() / 2));
    TqvPreviewForm& w = Open();
    unsigned short end = VK_END;
    // Goes to the last page, so that a view wrongly reset to the start would show.
    w.KeyDown(end, ssCtrl);
    const int position = w.VScrollBar->value();

    ScriptedDialogs dialogs;
    dialogs.Answer(TDialogAnswer(mrOk, damaged));
    EXPECT_THROW(w.LoadBtnClick(), Exception);
    EXPECT_EQ(dialogs.Shown()[0].text, "Report file (*.qvp)|*.qvp");
    ASSERT_TRUE(w.HasPages());
    EXPECT_EQ(w.Pages->Count(), 3);
    EXPECT_EQ(w.CurrentPage, 3);
    EXPECT_EQ(w.VScrollBar->value(), position);
    // The failed load must not leave the pages it had read in the report either.
    EXPECT_EQ(report->EMFPages().Count(), 0);

    report->PrintIfEmpty = true;
    dialogs.Answer(TDialogAnswer(mrOk, good));
    w.LoadBtnClick();
    EXPECT_EQ(w.Pages->Count(), 3);
    // A successful load shows the new pages from the first, although the view stood on page 3.
    EXPECT_EQ(w.CurrentPage, 1);
    // Pages that came from a file have no template behind them, so they cannot be built again.
    EXPECT_FALSE(report->CanRebuild);
}

TEST_F(PreviewTest, SavingOffersEveryFilterAndKeepsTheView) {
    MakePages();
    // Registered from here on, so it is among the filters when the save dialog is filled.
    TPreviewTextFilter text;
    text.Default = true;
    TqvPreviewForm& w = Open();
    unsigned short next = VK_NEXT;
    w.KeyDown(next, ssCtrl);
    const int position = w.VScrollBar->value();
    // The dialog's entries count from 1 and the first is the report format, so the filter
    // registered last has the index size + 1.
    const std::size_t entry = ExportFilters().size() + 1;
    ScriptedDialogs dialogs;
    // The name ends in .qvp while the text filter is chosen: the chosen entry decides, and the
    // extension is changed to match it.
    dialogs.Answer(TDialogAnswer(mrOk, folder.File("a.qvp"), static_cast<int>(entry)));
    w.SaveBtnClick();
    ASSERT_EQ(dialogs.Shown().size(), 1U);
    // Refers into the list of dialogs shown, so it is used only until the next one is shown.
    const TDialogRequest& asked = dialogs.Shown()[0];
    EXPECT_EQ(asked.kind, TDialogKind::dkSaveDialog);
    EXPECT_EQ(asked.text.rfind("Report file (*.qvp)|*.qvp|", 0), 0U) << asked.text;
    EXPECT_NE(asked.text.find("|Text file|*.txt"), std::string::npos) << asked.text;
    EXPECT_EQ(asked.filterIndex, static_cast<int>(entry)) << "the default filter's entry";
    EXPECT_TRUE(std::filesystem::exists(folder.File("a.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.qvp")));
    // The header prints its page number, so "head 3" proves that the pages out of view were
    // exported too.
    EXPECT_NE(TempFolder::Read(folder.File("a.txt")).find("head 3"), std::string::npos);
    EXPECT_EQ(w.CurrentPage, 2);
    EXPECT_EQ(w.VScrollBar->value(), position);
    ASSERT_TRUE(w.HasPages());

    // The other way round: entry 1 is the report format, so b.txt is saved as b.qvp.
    dialogs.Answer(TDialogAnswer(mrOk, folder.File("b.txt"), 1));
    w.SaveBtnClick();
    EXPECT_TRUE(std::filesystem::exists(folder.File("b.qvp")));
    EXPECT_EQ(w.Pages->Count(), 3);
}

TEST_F(PreviewTest, PrintingWithoutTheDialogPrintsAllAndKeepsTheView) {
    MakePages();
    // No dialog asks for copies or order, so the report's defaults set below are used.
    report->ShowPrintDialog = false;
    report->DefaultCopies = 2;
    report->DefaultCollate = true;
    std::vector<int> printed;
    report->OnProgress = [&](int page) { printed.push_back(page); };
    const std::string pdf = folder.File("pages.pdf");
    // There is no printer in this fixture, so the output goes to this PDF file.
    Printer().SetOutputFileName(pdf);
    TqvPreviewForm& w = Open();
    unsigned short next = VK_NEXT;
    w.KeyDown(next, ssCtrl);
    w.PrintBtnClick();
    // Collated copies run through all the pages before starting again; without collating, each
    // page would come twice in a row.
    EXPECT_EQ(printed, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(std::filesystem::exists(pdf));
    // Printing goes through every page, but the view must stay on the one that was shown.
    EXPECT_EQ(w.CurrentPage, 2);
    EXPECT_TRUE(w.HasPages());
}

// Whether the pages shown were loaded from a prepared-report file, which has no template
// to build them again from.
class PageSetupTest : public PreviewTest, public ::testing::WithParamInterface<bool> {
protected:
    // Runs after the base fixture has emptied the printer list and gives it one printer, since
    // page setup is disabled without any.
    PageSetupTest() {
        Printer().SetPrinterDescriptions({TestPrinterDescription("Alpha")});
        EnginePrinter().BindPrinter(&Printer());
    }
    // The runner is kept outside the window, so it is taken out before the next test.
    ~PageSetupTest() override { SetPageSetupRunner(nullptr); }
};

TEST_P(PageSetupTest, RebuildsOnlyPagesThatCanBeRebuilt) {
    const bool loaded = GetParam();
    // Stands in for the system's page setup dialog: it turns the paper to landscape and returns
    // true, as if confirmed.
    SetPageSetupRunner([](QPrinter& printer) {
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    MakePages();
    if (loaded) {
        const std::string file = folder.File("pages.qvp");
        // Saving and loading back gives the same pages but cuts them off from the template; that
        // is the only difference between the two runs.
        report->SavePreparedReport(file);
        report->LoadPreparedReport(file);
    }
    TqvPreviewForm& w = Open();
    ASSERT_EQ(w.Pages->Count(), 3);
    ASSERT_EQ(w.Pages->Pages(0).Orientation, kPortrait);
    w.PageSetupBtnClick();
    EXPECT_EQ(EnginePrinter().Orientation, kLandscape) << "the printer takes the choice";
    // Landscape pages hold the 130 rows on more pages.
    EXPECT_EQ(w.Pages->Pages(0).Orientation, loaded ? kPortrait : kLandscape);
    // Loaded pages stay three. Rebuilt in landscape, fewer rows fit on a page, so the count
    // changes.
    EXPECT_EQ(w.Pages->Count() == 3, loaded);
    EXPECT_TRUE(w.HasPages());
}

// Names the two runs Loaded and Built, which reads better in a failure than an index.
INSTANTIATE_TEST_SUITE_P(Preview, PageSetupTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Loaded" : "Built"; });

TEST_F(PreviewTest, TheWindowComesBackWhereItWasClosed) {
    MakePages();
    TqvPreviewForm& w = Open(640, 480);
    // The place and the size differ from the defaults Open() uses, so the next window can only
    // have them from what was remembered on closing.
    w.move(30, 40);
    w.ExitBtnClick();
    EXPECT_FALSE(w.isVisible());
    QApplication::processEvents();
    window.release(); // freed by its own closing
    // Processing events does not carry out deferred deletions here, so they are asked for
    // explicitly. The reference w must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Made with plain new and owned by the report, as it frees itself when closed; the check at
    // the end sees that the report no longer lists it.
    auto* next = new TqvPreviewForm(report);
    next->ShowPreview(report);
    ASSERT_TRUE(WaitForWindowExposed(next));
    EXPECT_EQ(next->WindowState(), wsNormal);
    EXPECT_EQ(next->size(), QSize(640, 480));
    EXPECT_EQ(next->pos(), QPoint(30, 40));
    next->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(report->ComponentCount(), 0) << "a closed window frees itself";
}

TEST_F(PreviewTest, APanelShowsThePagesOnItsWindowAndLendsThemOut) {
    MakePages();
    TForm host(nullptr);
    host.resize(900, 700);
    // The host owns the panel, so it is not deleted here.
    auto* panel = new TqvPreview(&host);
    panel->SetParent(&host);
    panel->SetBounds(0, 0, 900, 700);
    std::vector<int> changes;
    panel->OnPageChanged = [&](TObject*, int page) { changes.push_back(page); };
    // With a panel set, showing the report fills the panel and opens no window of its own.
    report->SetPreview(panel);
    host.show();
    ASSERT_TRUE(WaitForWindowExposed(&host));
    report->ShowPreparedReport();
    TqvPreviewForm& w = *panel->Window;
    EXPECT_EQ(panel->ConnectedReport(), report);
    // The panel borrows these parts from a preview window that is itself never shown, so its keys,
    // zoom and scrolling work as in a window.
    EXPECT_EQ(w.PreviewPanel->parentWidget(), panel);
    EXPECT_EQ(w.ToolbarPanel->parentWidget(), panel);
    EXPECT_FALSE(w.isVisible()) << "the window itself stays hidden";
    EXPECT_FALSE(w.HelpBtn->Visible());
    EXPECT_FALSE(w.ExitBtn->Visible());
    EXPECT_EQ(w.WheelFactor, 3);
    // The pages are handed over, not copied: while the panel shows them the report has none.
    EXPECT_EQ(report->EMFPages().Count(), 0);

    unsigned short end = VK_END;
    w.KeyDown(end, ssCtrl);
    EXPECT_EQ(panel->Page(), 3);
    EXPECT_EQ(changes.back(), 3);
    unsigned short escape = VK_ESCAPE;
    w.KeyDown(escape, 0);
    // In a panel Esc must not end the preview, as there is no window of its own to close.
    EXPECT_TRUE(panel->ConnectedReport()) << "Esc closes no panel";

    // Printing and exporting from the report borrow the pages and give them back.
    const std::string pdf = folder.File("panel.pdf");
    Printer().SetOutputFileName(pdf);
    // Prints page 2 alone. The report needs its pages for this, so it takes them from the panel
    // and returns them afterwards.
    report->PrintPreparedReport("2", 1, true, ppAll);
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(panel->ConnectedReport(), report);
    EXPECT_EQ(panel->Page(), 3) << "the view is kept";

    // A wheel turn that no control takes scrolls the pages three steps.
    const int before = w.VScrollBar->value();
    // 120 is one notch away from the user. It is sent to the host itself, like a wheel turn its
    // controls have passed on.
    QWheelEvent wheel(QPointF(5, 5), host.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&host, &wheel);
    // One notch is WheelFactor steps of 10 pixels, 3 * 10 = 30, and turning up lowers the
    // position.
    EXPECT_EQ(w.VScrollBar->value(), before - 30);

    panel->SetShowToolbar(false);
    // Hiding the toolbar puts it back into the hidden window it came from instead of destroying
    // it, so it can be shown again.
    EXPECT_EQ(w.ToolbarPanel->parentWidget(), w.ClientPanel);
    panel->SetScrollBars(TqvPreview::ssHorizontal);
    EXPECT_FALSE(w.RPanel->Visible());
    EXPECT_FALSE(w.HScrollBar->isHidden());

    panel->Disconnect();
    EXPECT_EQ(report->EMFPages().Count(), 3);
    EXPECT_EQ(panel->ConnectedReport(), nullptr);
    // The panel dies with the host at the end of this test while the report lives on in the
    // fixture, so the report must let go of it first.
    report->SetPreview(nullptr);
}

TEST_F(PreviewTest, PagesArePaintedWhereverTheyAreInView) {
    MakePages();
    TqvPreviewForm& w = Open();
    // Painted into an image, so single pixels can be compared without depending on what is on the
    // screen.
    QImage image = Render(*w.PBox);
    const TRect page = w.PageRect(0);
    EXPECT_EQ(image.pixel(page.Left - 2, page.Top + 50), Rgb(TColor(0x808080))) << "grey around";
    EXPECT_EQ(image.pixel(page.Left, page.Top + 50), Rgb(clBlack)) << "the frame";
    // Only 5 pixels down, above the header, which begins at 18, so no text can cover the paper
    // here.
    EXPECT_EQ(image.pixel(page.Left + 1, page.Top + 5), Rgb(clWhite)) << "the paper";
    EXPECT_EQ(image.pixel(page.Right, page.Top + 50), Rgb(clBlack)) << "the shadow";
    EXPECT_EQ(image.pixel(page.Right + 1, page.Top), Rgb(TColor(0x808080)));

    // The third page lies more than 2000 pixels down; scrolled to, it is drawn.
    unsigned short end = VK_END;
    w.KeyDown(end, ssCtrl);
    ASSERT_GT(w.Pages->Pages(2).LayoutRect.Top, 2000);
    image = Render(*w.PBox);
    // PageRect gives the place within the view and changes with scrolling, unlike LayoutRect,
    // which is the place among all pages.
    const TRect third = w.PageRect(2);
    EXPECT_TRUE(w.Pages->Pages(2).VisibleNow);
    EXPECT_FALSE(w.Pages->Pages(0).VisibleNow);
    // The header's band begins 18 units below the paper's top, and the zoom is 1. Starting one
    // pixel in keeps the black frame from counting as ink.
    const QRect text(third.Left + 1, third.Top + 18, 200, 20);
    EXPECT_FALSE(InkBounds(image, Rgb(clWhite), text).isEmpty()) << "the page's header text";

    // However small the box, the zoom stays above zero.
    w.ZoomItemClick(zmWholePage);
    w.resize(120, 90);
    // Lets the resize reach the window and the pages be laid out again before they are measured.
    QApplication::processEvents();
    EXPECT_GT(w.Zoom, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(w.PageRect(i).Width(), 0);
    }
}

TEST_F(PreviewTest, HelpNamesEachPartOfTheWindow) {
    // Walks through the numbers from the first constant to the last, so the help contexts must
    // stay consecutive and each needs a text.
    for (int context = kHelpZoom; context <= kHelpPages; ++context) {
        SCOPED_TRACE(context);
        EXPECT_FALSE(PreviewHelpTopic(context).isEmpty());
    }
    // A number outside that range gives an empty text, not an error.
    EXPECT_TRUE(PreviewHelpTopic(199).isEmpty());
    MakePages();
    TqvPreviewForm& w = Open();
    // The texts on the controls come from the same function, so the two cannot drift apart.
    EXPECT_EQ(w.ZoomBtn->whatsThis(), PreviewHelpTopic(kHelpZoom));
    EXPECT_EQ(w.PBox->whatsThis(), PreviewHelpTopic(kHelpPages));
    EXPECT_EQ(w.Bevel1->whatsThis(), PreviewHelpTopic(kHelpStatus));
    w.HelpBtnClick();
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    // The mode belongs to the whole application and would catch the next click, so it is left
    // before the test ends.
    QWhatsThis::leaveWhatsThisMode();
}
