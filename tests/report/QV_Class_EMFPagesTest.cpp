// Prepared pages: the prepared-report file in its layouts, objects read back and written
// again, drawing onto recordings and bitmaps, and the preview's hit test.
#include <QUrl>
#include <gtest/gtest.h>

#include "platform/core/FileStream.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/MetafileCanvas.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report/RecordBytes.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Builds small reports and checks the prepared pages made from them: saving and loading the page
// file, reading a page's objects back from its stream, drawing, and answering clicks and hovering.
// A test lays out bands and memos, calls Build, and then works on the page list that Prepared
// returns. Objects live in each page's Stream and are turned into a Page when they are needed, so
// several tests check whether Page is null. The fixture's report pointer selects the report under
// test, and the engine's StreamVersion is state shared with every save.
class PreparedPages : public BuildFixture {
protected:
    // A report of `rows` numbered rows, 50 a page, built.
    void BuildRows(int rows) {
        // At 50 rows a page, 580 rows give 12 pages with 30 rows on the last one, and 60 rows give
        // 2 pages.
        AddSource("DataSource", AddNumbers("Data", rows));
        AddBand(btMasterData, "MD", 100, 20, "DataSource");
        AddMemo("Row", 10, 100, 100, 20, "[Data.\"N\"]");
        AddBand(btPageFooter, "PF", 500, 15);
        AddMemo("Foot", 10, 500, 100, 15, "[PAGE#]");
        // A failed ASSERT leaves only this helper, not the test that called it, so callers that
        // depend on the number of pages assert the count themselves.
        ASSERT_TRUE(Build()) << errorText;
    }
    TqvEMFPages& Prepared() { return report->EMFPages(); }
    // Takes the texts in the order they were recorded, so comparisons also check the drawing
    // order.
    static std::vector<std::string> Texts(const TMetafileCanvas& recording) {
        std::vector<std::string> texts;
        for (const TMetafileText& text : recording.Texts()) {
            texts.push_back(text.Text);
        }
        return texts;
    }

    // A prepared-report file of one page with one text object, in the layout without
    // version byte: compressed byte, printer, count, the entry without bin and margins.
    static RecordBytes OldLayoutFile() {
        RecordBytes objects;
        // The object bytes open with their own version, 25, and the type code of the memo. The
        // record itself is appended below.
        objects.U8(25).U8(kObjectMemo);
        TMemoryStream record;
        TqvMemoView memo;
        memo.Name = "Memo1";
        memo.SetBounds(40, 50, 100, 20);
        memo.InPrepared = true;
        memo.ExpandedMemo.Add("old");
        // Must be set before the memo is saved, and must equal the 25 that opens the object bytes,
        // so that the announced version and the record agree.
        Engine.StreamVersion = 25;
        memo.SaveToStream(record);
        RecordBytes file;
        file.U8(0).Str("Virtual printer").I32(1);
        std::string bytes = objects.Bytes() + StreamBytes(record);
        // Length of the file header so far, which is also the offset at which the page entry
        // begins.
        int start = static_cast<int>(file.Bytes().size());
        // The first entry field is the offset just past this page's objects. The entry itself
        // takes 4 + 2 + 4 + 4 + 1 + 1 = 16 bytes, so the offset is start + 16 + the object bytes.
        // Adding a field to the entry means changing the 16.
        file.I32(start + 16 + static_cast<int>(bytes.size()))
            .U16(9)
            .I32(2100)
            .I32(2970)
            .U8(0)
            .U8(1);
        for (char c : bytes) {
            file.U8(static_cast<unsigned char>(c));
        }
        // The generator byte ends the file, exactly at the offset stored in the page entry.
        return file.U8(71);
    }
};

} // namespace

TEST_F(PreparedPages, FileKeepsPagesPaperObjectsAndGenerator) {
    BuildRows(580);
    ASSERT_EQ(Prepared().Count(), 12);
    // Recorded before the fixture is pointed at the second report, as the comparison at the end
    // needs the pages of the first.
    std::vector<TReplayedPage> before = Replay();
    report->GeneratorVersion = 77;
    TMemoryStream file;
    Prepared().SaveToStream(file);

    TqvReport& other = *new TqvReport(&form);
    // Saving leaves the position at the end of the stream, so it has to go back before the load.
    file.SetPosition(0);
    other.EMFPages().LoadFromStream(file);
    // The load has to use up the file to its last byte, the generator version included. Bytes left
    // over would mean that writer and reader disagree on the layout.
    EXPECT_EQ(file.Position(), file.Size());
    ASSERT_EQ(other.EMFPages().Count(), 12);
    EXPECT_EQ(other.GeneratorVersion, 77);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const TqvPageInfo& a = Prepared().Pages(i);
        const TqvPageInfo& b = other.EMFPages().Pages(i);
        EXPECT_EQ(b.PaperSize, a.PaperSize);
        EXPECT_EQ(b.Width, a.Width);
        EXPECT_EQ(b.Height, a.Height);
        EXPECT_EQ(b.Orientation, a.Orientation);
        EXPECT_EQ(b.Bin, a.Bin);
        EXPECT_EQ(b.UseMargins, a.UseMargins);
        EXPECT_EQ(b.PrnInfo, a.PrnInfo);
        TMemoryStream& sa = Prepared().Pages(i).Stream;
        TMemoryStream& sb = other.EMFPages().Pages(i).Stream;
        EXPECT_EQ(StreamBytes(sb), StreamBytes(sa));
    }
    // Replay takes no argument and works on the fixture's report, so switching the pointer makes
    // it replay the loaded pages.
    report = &other;
    EXPECT_EQ(Replay(), before);
}

TEST_F(PreparedPages, LayoutsReadAndRefused) {
    BuildRows(60);
    ASSERT_EQ(Prepared().Count(), 2);
    // The bytes of the second page serve as a fingerprint that is compared after each refused
    // file.
    std::string kept = StreamBytes(Prepared().Pages(1).Stream);
    TMemoryStream original;
    Prepared().SaveToStream(original);

    RecordBytes empty;
    // The current layout in its shortest form: version 25, compressed 0, printer, page count 0 and
    // the generator byte.
    empty.U8(25).U8(0).Str("Virtual printer").I32(0).U8(88);
    TMemoryStream stream;
    empty.Into(stream);
    Prepared().LoadFromStream(stream);
    EXPECT_EQ(Prepared().Count(), 0) << "count 0 loads no page";

    OldLayoutFile().Into(stream);
    Prepared().LoadFromStream(stream);
    ASSERT_EQ(Prepared().Count(), 1);
    EXPECT_EQ(report->GeneratorVersion, 71);
    // The old page entry holds neither bin nor margins, so these values are filled in by the
    // loader.
    EXPECT_EQ(Prepared().Pages(0).Bin, kDefaultBin);
    EXPECT_EQ(Prepared().Pages(0).Margins, TRect{});
    EXPECT_TRUE(Prepared().Pages(0).UseMargins);
    // The entry stores only the paper measures, 2100 by 2970. The page width in PrnInfo is worked
    // out while loading.
    EXPECT_EQ(Prepared().Pages(0).PrnInfo.Pgw, 758);
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 1U);
    ASSERT_EQ(pages[0].size(), 1U);
    EXPECT_EQ(pages[0][0].Lines, (std::vector<std::string>{"old"}));
    EXPECT_EQ(pages[0][0].X, 40);

    // Brings the two built pages back, because the loads above replaced them. The refusals need a
    // filled list to show that a failed load does not clear it.
    original.SetPosition(0);
    Prepared().LoadFromStream(original);
    // Each row breaks one rule. A count of 3 is followed by a single byte, which cannot hold three
    // entries. A next offset of 4 points into the file header, ahead of the page's objects. The
    // last row ends right after the count, so reading the generator byte runs out of data.
    struct Refused {
        const char* name;
        std::string bytes;
        // Only a part of the exception's text, looked up with find, so the full message may say
        // more.
        const char* message;
    } refused[] = {
        {"compressed", RecordBytes().U8(25).U8(1).Str("x").I32(0).U8(88).Bytes(), "compressed"},
        {"compressed 255", RecordBytes().U8(25).U8(255).Str("x").I32(0).U8(88).Bytes(),
         "compressed"},
        {"oldest", RecordBytes().OldStr("Virtual printer").I32(0).Bytes(), "oldest layout"},
        {"count beyond the file", RecordBytes().U8(25).U8(0).Str("x").I32(3).U8(88).Bytes(),
         "page count"},
        {"next before the objects",
         RecordBytes()
             .U8(25)
             .U8(0)
             .Str("x")
             .I32(1)
             .I32(4)
             .U16(9)
             .I32(2100)
             .I32(2970)
             .U8(0)
             .I32(-1)
             .U8(1)
             .I32(0)
             .I32(0)
             .I32(0)
             .I32(0)
             .U8(88)
             .Bytes(),
         "outside the file"},
        {"no generator byte", RecordBytes().U8(25).U8(0).Str("x").I32(0).Bytes(),
         "Stream read error"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        stream.Clear();
        stream.WriteBuffer(r.bytes.data(), static_cast<std::int64_t>(r.bytes.size()));
        stream.SetPosition(0);
        try {
            Prepared().LoadFromStream(stream);
            // Reached only when the load throws nothing. The failure is recorded without leaving
            // the test, so the checks on the kept pages still run.
            ADD_FAILURE() << "read";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
        // A refused file must leave the list as it was, so a loader may replace the pages only
        // once the new ones are read. This is an ASSERT because the next line needs page 1 to
        // exist.
        ASSERT_EQ(Prepared().Count(), 2) << "the pages stay";
        EXPECT_EQ(StreamBytes(Prepared().Pages(1).Stream), kept);
    }
}

TEST_F(PreparedPages, ObjectsReadBackAndWrittenAgainGiveTheSameStream) {
    AddBand(btReportTitle, "Title", 0, 60);
    TqvMemoView& memo = AddMemo("Memo1", 10, 0, 200, 40, "First [1+1]\r\nSecond");
    memo.FrameTyp = kFrameLeft | kFrameTop;
    // The expression is evaluated during the build, so the prepared object carries "tag 6" and not
    // the formula.
    memo.Tag = "tag [2*3]";
    auto line = std::make_unique<TqvLineView>();
    line->Name = "Line1";
    line->SetBounds(10, 45, 200, 0);
    // A line shows no text, but its memo still has to survive the round trip for the streams to
    // match.
    line->Memo.Add("kept");
    Page().Objects.push_back(std::move(line));
    ASSERT_TRUE(Build()) << errorText;
    TMemoryStream& stream = Prepared().Pages(0).Stream;
    // A copy of the bytes, since SavePageObjects writes into the very stream that the reference
    // names.
    std::string built = StreamBytes(stream);
    Prepared().LoadPageObjects(0);
    ASSERT_NE(Prepared().Pages(0).Page, nullptr);
    // The memo and the line are the page's only objects; the title band that held them is not
    // stored.
    ASSERT_EQ(Prepared().Pages(0).Page->Objects.size(), 2U);
    EXPECT_EQ(Prepared().Pages(0).Page->Objects[0]->Tag, "tag 6");
    Prepared().SavePageObjects(0);
    EXPECT_EQ(StreamBytes(stream), built);
}

TEST_F(PreparedPages, DrawnOntoRecordingsWhole) {
    BuildRows(3);
    TqvPageInfo& page = Prepared().Pages(0);
    TMetafileCanvas hidden;
    // Draw goes by the page's VisibleNow flag. While it is false, the objects are not even read
    // from the stream.
    Prepared().Draw(0, hidden, Rect(0, 0, 758, 1071));
    EXPECT_TRUE(hidden.Records().empty()) << "a page not on screen draws nothing";
    EXPECT_EQ(page.Page, nullptr);

    page.VisibleNow = true;
    // Half the scale, and a recording whose bounds hold only the top of the page: the
    // recording keeps every object all the same.
    TMetafileCanvas recording(400, 100);
    // Half of 758 by 1071, with the odd height rounded down to 535. The expected texts are the
    // three rows and then the page number in the footer.
    Prepared().Draw(0, recording, Rect(0, 0, 379, 535));
    EXPECT_EQ(Texts(recording), (std::vector<std::string>{"1", "2", "3", "1"}));
    ASSERT_NE(page.Page, nullptr) << "the objects stay while the page is on screen";

    // A bitmap of the top only: the footer lies outside it and is left out.
    TBitmap top(400, 100);
    int drawn = 0;
    Prepared().Draw(0, top.Canvas(), Rect(0, 0, 379, 535));
    // Drawing sets a view's Canvas, so comparing the pointer tells which views went onto this
    // bitmap. The footer still has another canvas, leaving three of the four.
    for (const auto& view : page.Page->Objects) {
        drawn += view->Canvas == &top.Canvas() ? 1 : 0;
    }
    EXPECT_EQ(drawn, 3);

    page.VisibleNow = false;
    // Drawing a page that has gone off screen frees its objects, so clearing the flag alone is not
    // enough.
    Prepared().Draw(0, recording, Rect(0, 0, 379, 535));
    EXPECT_EQ(page.Page, nullptr);
}

TEST_F(PreparedPages, ShownPagesAreDrawnAndReleasedPagesGiveTheirObjectsUp) {
    BuildRows(3);
    const std::vector<std::string> rows{"1", "2", "3", "1"};
    const TqvPageInfo& page = Prepared().Pages(0);
    ASSERT_FALSE(page.VisibleNow) << "a built page is not on screen yet";

    // The caller leaves the flag alone and still gets the page drawn.
    TMetafileCanvas shown;
    // Unlike Draw, this call sets VisibleNow itself before drawing.
    Prepared().DrawShownPage(0, shown, Rect(0, 0, 758, 1071));
    EXPECT_EQ(Texts(shown), rows);
    EXPECT_TRUE(page.VisibleNow);
    ASSERT_NE(page.Page, nullptr) << "the objects stay while the page is shown";

    // Clears the flag and frees the objects together, so a later plain Draw does not read them in
    // again.
    Prepared().ReleasePageObjects(0);
    EXPECT_FALSE(page.VisibleNow);
    EXPECT_EQ(page.Page, nullptr);
    TMetafileCanvas afterRelease;
    Prepared().Draw(0, afterRelease, Rect(0, 0, 758, 1071));
    EXPECT_TRUE(afterRelease.Records().empty()) << "a released page is out of view";

    // Shown again, the page is read back from its stream and drawn as before.
    TMetafileCanvas again;
    Prepared().DrawShownPage(0, again, Rect(0, 0, 758, 1071));
    EXPECT_EQ(Texts(again), rows);
    EXPECT_NE(page.Page, nullptr);
}

TEST_F(PreparedPages, ClicksAndHoverOnLinks) {
    AddBand(btReportTitle, "Title", 0, 100);
    AddMemo("URLPage", 10, 0, 100, 20, "to page 3").Tag = "@3";
    AddMemo("URLSite", 10, 30, 100, 20, "site").Tag = "https://example.org/[1+1]";
    AddMemo("URLFile", 10, 60, 100, 20, "program").Tag = "/bin/sh";
    AddMemo("URLMail", 10, 90, 100, 20, "mail").Tag = "mailto:someone@example.org";
    AddMemo("Plain", 200, 0, 100, 20, "plain");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<std::string> opened;
    // The opener holds a reference to a local vector, so it must be taken out again before the
    // test ends. The checks in between are EXPECTs, which do not leave early.
    SetUrlOpener([&](const QUrl& url) { opened.push_back(FromQString(url.toString())); });
    std::vector<std::string> clicked;
    // The title starts at the top margin of 18.
    struct Case {
        int x;
        // Title offset plus memo top plus a few pixels: 55 is 18 + 30 + 7, inside the second memo,
        // which covers 48 to 68.
        int y;
        // True for a click, false for the mouse merely hovering over the point.
        bool click;
        bool answered;
        // A click hands back only the page link "@3", for the caller to follow. Hovering hands
        // back the link under the mouse whatever its kind.
        std::string link;
        int cursor;
    } cases[] = {
        {20, 25, true, true, "@3", crDefault},
        {20, 55, true, true, "", crDefault},
        {20, 85, true, true, "", crDefault},
        {20, 115, true, true, "", crDefault},
        {20, 25, false, true, "@3", crHandPoint},
        {20, 115, false, true, "mailto:someone@example.org", crHandPoint},
        {20, 55, false, true, "https://example.org/2", crHandPoint},
        {210, 25, true, false, "", crDefault},
        {600, 600, true, false, "", crDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Starts with a leftover value, so an expected empty link shows that DoClick clears it.
        std::string link = "old";
        int cursor = crDefault;
        EXPECT_EQ(Prepared().DoClick(0, {c.x, c.y}, link, cursor, c.click), c.answered);
        EXPECT_EQ(link, c.link);
        EXPECT_EQ(cursor, c.cursor);
    }
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://example.org/2", "mailto:someone@example.org"}))
        << "a program is not run; a mail address is no page link";
    report->OnObjectClick = [&](TqvView* view) { clicked.push_back(view->Name); };
    std::string link;
    int cursor = 0;
    // The same point gave false in the table. With a handler set, a click on an object without a
    // link counts as answered.
    EXPECT_TRUE(Prepared().DoClick(0, {210, 25}, link, cursor, true));
    EXPECT_EQ(clicked, (std::vector<std::string>{"Plain"}));
    SetUrlOpener(nullptr);
}
