// The HTML export fed directly: head and tail, cells with colour, size and style, escaped
// text, empty slots, and image files beside the document that take their names with the
// document's end, never replace a file and go when the export fails.
#include "report_ui/QV_E_HTM.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/FileStream.h"
#include "platform/gui/BmpFormat.h"
#include "platform/gui/Jpeg.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/core/WithoutPrivileges.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

// The head stops before the column widths. It stands alone in a document without rows, and it is
// already written when the first page fails. The character set it names fits the single-byte text
// that the cells carry unchanged.
const std::string kHead = "<HTML>\r\n"
                          "<Head><Meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=windows-1251\"></Head>\r\n"
                          "<Body bgColor=\"#FFFFFF\">\r\n"
                          "<Table style=\"border-collapse:collapse;white-space:nowrap\">\r\n";
const std::string kTail = "</Table>\r\n</Body>\r\n</HTML>\r\n";

// The columns' widths in report units, then the rows.
std::string Document(const std::vector<int>& widths, const std::string& rows) {
    // Widths are the distances between neighbouring edges of the objects, not the widths of the
    // objects. They come once for the whole document, before the first row.
    std::string columns = "<Colgroup>";
    for (int width : widths) {
        columns += "<Col width=\"" + std::to_string(width) + "\">";
    }
    return kHead + columns + "</Colgroup>\r\n" + rows + kTail;
}

// A document of one column 80 units wide.
std::string Document(const std::string& rows) {
    return Document({80}, rows);
}

std::unique_ptr<TJPEGImage> PatternJpeg(int width, int height) {
    // The picture is encoded and then loaded through a stream, so the graphic holds real JPEG data
    // as one read from a report would.
    const std::vector<std::uint8_t> bytes =
        EncodeJpeg(PatternBitmap(width, height)->Image(), 90, false);
    TMemoryStream stream;
    WriteBytes(stream, bytes);
    // Writing left the position at the end, and loading reads from the current position.
    stream.SetPosition(0);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromStream(stream);
    return jpeg;
}

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    // The range constructor keeps zero bytes, which image data is full of.
    return {bytes.begin(), bytes.end()};
}

class HTMExportTest : public ::testing::Test {
protected:
    // Each call runs a whole document through the shared filter. Tests that call it in a loop thus
    // also check that nothing of one document leaks into the next.
    std::string OneCell(TqvMemoView& memo, const std::string& text) {
        FilterFeed feed(filter);
        feed.Page().Line(memo, 0, 0, text);
        return feed.Finish();
    }

    TqvHTMExport filter;
    TempFolder folder;
};

TEST_F(HTMExportTest, ColourSizeAndStyleOfACellAndAPlainCell) {
    // The objects leave the edges 0, 80, 100 and 180, which makes columns of 80, 20 and 80.
    auto total = MakeMemo({0, 0, 80, 20}, "Arial", 18, {fsBold}, clRed);
    auto plain = MakeMemo({100, 0, 180, 14});
    FilterFeed feed(filter);
    // The right-hand text is fed first, so the order of the cells must come from the objects'
    // places and not from the order of arrival.
    feed.Page().Line(*plain, 100, 0, "text").Line(*total, 0, 0, "Total");
    // The room between the two objects is a column of its own, empty in this row.
    EXPECT_EQ(feed.Finish(),
              Document({80, 20, 80}, "<tr><td><Font Color=\"#FF0000\" Size=5><b>Total</td>"
                                     "<td></td><td>text</td></tr>\r\n"));
}

TEST_F(HTMExportTest, EveryTextStandsInTheColumnsOfItsObjectUnderTheTextsAboveIt) {
    // A left-aligned caption over a right-aligned figure of the same object's place, a
    // right-aligned caption over a figure, and a title over both columns.
    auto title = MakeMemo({0, 0, 300, 20}, "Arial", 10, {}, clBlack, kAlignCenter);
    // The edges are 0, 100, 200 and 300. Right-aligned lines are fed with the x of their right
    // edge, 200 or 300, which is where the next column starts. The expected cells show that the
    // column is taken from the object's left edge and not from that x.
    auto leftCaption = MakeMemo({100, 20, 200, 40});
    auto rightCaption = MakeMemo({200, 20, 300, 40}, "Arial", 10, {}, clBlack, kAlignRight);
    auto received = MakeMemo({100, 40, 200, 60}, "Arial", 10, {}, clBlack, kAlignRight);
    auto sent = MakeMemo({200, 40, 300, 60}, "Arial", 10, {}, clBlack, kAlignRight);
    auto total = MakeMemo({200, 60, 300, 80}, "Arial", 10, {}, clBlack, kAlignRight);
    FilterFeed feed(filter);
    feed.Page()
        .Line(*title, 0, 0, "Title")
        .Line(*leftCaption, 100, 28, "Received")
        .Line(*rightCaption, 300, 28, "Sent")
        .Line(*received, 200, 42, "1 607,31")
        .Line(*sent, 300, 42, "2,00")
        .Page()
        .Line(*total, 300, 0, "9,99");
    EXPECT_EQ(feed.Finish(),
              Document({100, 100, 100},
                       "<tr><td colspan=\"3\" style=\"text-align:center\">Title</td></tr>\r\n"
                       "<tr><td></td><td>Received</td>"
                       "<td style=\"text-align:right\">Sent</td></tr>\r\n"
                       "<tr><td></td><td style=\"text-align:right\">1 607,31</td>"
                       "<td style=\"text-align:right\">2,00</td></tr>\r\n"
                       "<tr><td colspan=\"2\"></td>"
                       "<td style=\"text-align:right\">9,99</td></tr>\r\n"));
}

TEST_F(HTMExportTest, TextsStartingInOneColumnShareACellAndACellEndsWhereTheNextStarts) {
    auto wide = MakeMemo({0, 0, 200, 14});
    auto same = MakeMemo({0, 0, 50, 14});
    auto inside = MakeMemo({100, 0, 150, 14});
    FilterFeed feed(filter);
    // The wide text is fed first but read last in the shared cell, so the feeding order does not
    // decide the reading order. The two are joined with a space.
    feed.Page().Line(*wide, 0, 0, "wide").Line(*same, 0, 0, "same").Line(*inside, 100, 0, "in");
    // Edges 0, 50, 100, 150, 200: the shared cell reaches to the inner text's column, which
    // reaches to its own right edge.
    EXPECT_EQ(feed.Finish(), Document({50, 50, 50, 50}, "<tr><td colspan=\"2\">same wide</td>"
                                                        "<td>in</td></tr>\r\n"));
}

TEST_F(HTMExportTest, FrameLinesOfTheObjectAreTheCellsBorders) {
    // Four sides shorten to one border property. Fewer are written one by one as top, right,
    // bottom, left, whatever the order of the flags here. No frame leaves just the alignment.
    struct Case {
        int frame;
        const char* style;
    } cases[] = {
        {0, "text-align:right"},
        {kFrameLeft, "text-align:right;border-left:1px solid #000"},
        {kFrameLeft | kFrameTop | kFrameRight | kFrameBottom,
         "text-align:right;border:1px solid #000"},
        {kFrameLeft | kFrameTop | kFrameRight,
         "text-align:right;border-top:1px solid #000;border-right:1px solid #000;"
         "border-left:1px solid #000"},
        {kFrameBottom | kFrameRight,
         "text-align:right;border-right:1px solid #000;border-bottom:1px solid #000"},
    };
    // Right alignment gives the cell a style even without a frame, so the cases can be compared in
    // one form.
    auto memo = MakeMemo({0, 0, 80, 14}, "Arial", 10, {}, clBlack, kAlignRight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        FilterFeed feed(filter);
        // The frame travels with the line and is not set on the object, so one object serves every
        // case.
        feed.Page().Line(*memo, 80, 0, "x", c.frame);
        EXPECT_EQ(feed.Finish(),
                  Document(std::string("<tr><td style=\"") + c.style + "\">x</td></tr>\r\n"));
    }
}

TEST_F(HTMExportTest, ColoursAreRedGreenBlueAndWhiteIsNone) {
    // A TColor keeps red in its lowest byte, so the bytes turn round for HTML: 0x123456 becomes
    // 563412. Black, white, clNone and the window text colour write no font tag.
    struct Case {
        TColor color;
        const char* cell;
    } cases[] = {
        {clBlack, "<td>x</td>"},
        {clWhite, "<td>x</td>"},
        {clNone, "<td>x</td>"},
        {clWindowText, "<td>x</td>"},
        {clNavy, "<td><Font Color=\"#000080\">x</td>"},
        {0x123456, "<td><Font Color=\"#563412\">x</td>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        auto memo = MakeMemo({0, 0, 80, 14}, "Arial", 10, {}, c.color);
        EXPECT_EQ(OneCell(*memo, "x"), Document(std::string("<tr>") + c.cell + "</tr>\r\n"));
    }
}

TEST_F(HTMExportTest, EveryFontSizeHasItsHtmlSize) {
    // The cases sit on both sides of each step: size 2 starts at 8 points, 4 at 14, 5 at 18, 6 at
    // 24 and 7 at 36. From 10 to 13 points no tag is written. The double space is where the colour
    // would stand, as the blue text below shows.
    struct Case {
        int points;
        const char* tag;
    } cases[] = {
        {1, "<Font  Size=1>"},
        {5, "<Font  Size=1>"},
        {6, "<Font  Size=1>"},
        {7, "<Font  Size=1>"},
        {8, "<Font  Size=2>"},
        {9, "<Font  Size=2>"},
        {10, ""},
        {13, ""},
        {14, "<Font  Size=4>"},
        {17, "<Font  Size=4>"},
        {18, "<Font  Size=5>"},
        {23, "<Font  Size=5>"},
        {24, "<Font  Size=6>"},
        {35, "<Font  Size=6>"},
        {36, "<Font  Size=7>"},
        {72, "<Font  Size=7>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        auto memo = MakeMemo({0, 0, 80, 14}, "Arial", c.points);
        EXPECT_EQ(OneCell(*memo, "x"),
                  Document(std::string("<tr><td>") + c.tag + "x</td></tr>\r\n"));
    }
    // Colour and size together share one tag, with the colour first.
    auto blue = MakeMemo({0, 0, 80, 14}, "Arial", 8, {}, clBlue);
    EXPECT_EQ(OneCell(*blue, "x"),
              Document("<tr><td><Font Color=\"#0000FF\" Size=2>x</td></tr>\r\n"));
}

TEST_F(HTMExportTest, StylesOpenInOrderAndTheTextIsEscaped) {
    // The set names the styles in another order than the tags come out: italic, bold, underline.
    // Strike-out adds no tag, here or alone below.
    auto styled =
        MakeMemo({0, 0, 80, 14}, "Arial", 10, {fsUnderline, fsBold, fsItalic, fsStrikeOut});
    EXPECT_EQ(OneCell(*styled, "<b>&\"x\""),
              Document("<tr><td><i><b><u>&lt;b&gt;&amp;&quot;x&quot;</td></tr>\r\n"));
    auto struck = MakeMemo({0, 0, 80, 14}, "Arial", 10, {fsStrikeOut});
    // The bytes of Cyrillic letters pass through unchanged, neither escaped nor recoded.
    EXPECT_EQ(OneCell(*struck, "\xCF\xF0\xE8"), Document("<tr><td>\xCF\xF0\xE8</td></tr>\r\n"));
}

TEST_F(HTMExportTest, RowsOfAllPagesStandInOneTable) {
    auto memo = MakeMemo({0, 0, 80, 14});
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "KillEmptyLines" : "empty lines kept");
        filter.KillEmptyLines = kill;
        FilterFeed feed(filter);
        // The lines are 14 units high, so between 0 and 28 one slot stays empty, the one at 14. It
        // becomes an empty row or vanishes. The second page starts at 0 again and follows without
        // a break.
        feed.Page().Line(*memo, 0, 0, "a").Line(*memo, 0, 28, "b").Page().Line(*memo, 0, 0, "c");
        const std::string empty = kill ? "" : "<tr></tr>\r\n";
        EXPECT_EQ(feed.Finish(), Document("<tr><td>a</td></tr>\r\n" + empty +
                                          "<tr><td>b</td></tr>\r\n<tr><td>c</td></tr>\r\n"));
    }
}

TEST_F(HTMExportTest, AnExportWithoutTextIsTheHeadAndTheTail) {
    FilterFeed feed(filter);
    // Pages without content add neither rows nor a list of columns.
    feed.Page().Page();
    EXPECT_EQ(feed.Finish(), kHead + kTail);
}

TEST_F(HTMExportTest, PicturesBecomeNumberedImageFilesBesideTheDocument) {
    filter.ExportPictures = true;
    // The images go into the folder of this name. The document itself is not written there: the
    // feed collects its text, and so the listings below show images alone.
    filter.FileName = folder.File("report.htm");
    auto first = MakePicture({0, 0, 10, 10}, PatternBitmap(10, 10));
    // The object measures 20 by 10 and its picture 16 by 8. The tag must carry the object's size,
    // so the picture is scaled to its place in the report.
    auto photo = MakePicture({100, 14, 120, 24}, PatternJpeg(16, 8));
    auto next = MakePicture({0, 28, 12, 40}, PatternBitmap(12, 12));
    auto text = MakeMemo({40, 0, 80, 14});
    FilterFeed feed(filter);
    // Numbers run on over the pages, and the extension follows the kind of graphic: bmp, jpg, bmp.
    feed.Page().Object(*first).Object(*photo).Line(*text, 40, 0, "t").Page().Object(*next);
    // Columns at 0, 10, 12, 40, 80, 100, 120: the pictures span their widths.
    EXPECT_EQ(feed.Finish(),
              Document({10, 2, 28, 40, 20, 20},
                       "<tr><td><img src=\"htm0.bmp\" width=\"10\" height=\"10\"></td>"
                       "<td colspan=\"2\"></td><td>t</td></tr>\r\n"
                       "<tr><td colspan=\"5\"></td>"
                       "<td><img src=\"htm1.jpg\" width=\"20\" height=\"10\"></td></tr>\r\n"
                       "<tr><td colspan=\"2\"><img src=\"htm2.bmp\" width=\"12\" "
                       "height=\"12\"></td></tr>\r\n"));
    EXPECT_EQ(folder.Listing(), "htm0.bmp;htm1.jpg;htm2.bmp;");
    // A bitmap is written as a 24-bit BMP, so the file is compared with the same encoding of the
    // pattern.
    EXPECT_EQ(TempFolder::Read(folder.File("htm0.bmp")),
              Bytes(EncodeBmp24(PatternBitmap(10, 10)->Image())));
    // A JPEG is stored with its own data, so the file must equal what the graphic itself saves.
    // Encoding it afresh could change the bytes.
    TMemoryStream saved;
    photo->Picture.Graphic()->SaveToStream(saved);
    EXPECT_EQ(TempFolder::Read(folder.File("htm1.jpg")),
              std::string(reinterpret_cast<const char*>(saved.Memory()),
                          static_cast<std::size_t>(saved.Size())));
    EXPECT_EQ(filter.PictureCount, 3);
}

TEST_F(HTMExportTest, IconsAndMetafilesBecomeBitmapsAndEmptyPicturesAreLeftOut) {
    filter.ExportPictures = true;
    filter.FileName = folder.File("report.htm");
    auto metafile = std::make_unique<TMetafile>();
    // A placeable metafile header of 16 x 8 pixels at 96 per inch, then an empty body.
    const std::uint8_t placeable[] = {
        0xD7, 0xCD, 0xC6, 0x9A, 0, 0,  0, 0, 0, 0, 16, 0, 8, 0, 96, 0, 0, 0, 0, 0, 0xA8, 0x5A, 1,
        0,    9,    0,    0,    3, 12, 0, 0, 0, 0, 0,  3, 0, 0, 0,  0, 0, 3, 0, 0, 0,    0,    0};
    TMemoryStream stream;
    stream.WriteBuffer(placeable, sizeof placeable);
    stream.SetPosition(0);
    metafile->LoadFromStream(stream);
    auto drawn = MakePicture({0, 0, 16, 8}, std::move(metafile));
    // One picture has a graphic without any extent and the other has no graphic at all; both are
    // left out and use up no number.
    auto empty = MakePicture({0, 14, 16, 22}, std::make_unique<TBitmap>());
    auto none = MakePicture({0, 28, 16, 36}, nullptr);
    FilterFeed feed(filter);
    feed.Page().Object(*drawn).Object(*empty).Object(*none);
    feed.Finish();
    EXPECT_EQ(folder.Listing(), "htm0.bmp;");
    const std::string bmp = TempFolder::Read(folder.File("htm0.bmp"));
    // The file is decoded because a drawn metafile has no bitmap of its own to compare with. Its
    // size must be the 16 by 8 pixels of the header.
    const QImage image = DecodeBmp(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size());
    EXPECT_EQ(image.size(), QSize(16, 8));
}

TEST_F(HTMExportTest, WithoutExportPicturesPicturesLeaveNoTrace) {
    filter.FileName = folder.File("report.htm");
    auto picture = MakePicture({0, 0, 10, 10}, PatternBitmap(10, 10));
    FilterFeed feed(filter);
    feed.Page().Object(*picture);
    // A picture left out makes no cell and no row, so the document equals one without content.
    EXPECT_EQ(feed.Finish(), kHead + kTail);
    EXPECT_EQ(folder.Listing(), "");
}

TEST_F(HTMExportTest, ANumberWhoseFileExistsIsSkipped) {
    filter.ExportPictures = true;
    filter.FileName = folder.File("report.htm");
    // The file in the way is a JPEG numbered 0. The photo moves on to 1 and the bitmap to 2, since
    // numbers are shared between the extensions. Both pictures start at 0, so the edges 0, 10 and
    // 16 make columns of 10 and 6.
    TempFolder::Write(folder.File("htm0.jpg"), "an earlier export's picture");
    auto photo = MakePicture({0, 0, 16, 8}, PatternJpeg(16, 8));
    auto bitmap = MakePicture({0, 14, 10, 24}, PatternBitmap(10, 10));
    FilterFeed feed(filter);
    feed.Page().Object(*photo).Object(*bitmap);
    EXPECT_EQ(feed.Finish(),
              Document({10, 6},
                       "<tr><td colspan=\"2\"><img src=\"htm1.jpg\" width=\"16\" "
                       "height=\"8\"></td></tr>\r\n"
                       "<tr><td><img src=\"htm2.bmp\" width=\"10\" height=\"10\"></td></tr>\r\n"));
    EXPECT_EQ(TempFolder::Read(folder.File("htm0.jpg")), "an earlier export's picture");
    EXPECT_EQ(folder.Listing(), "htm0.jpg;htm1.jpg;htm2.bmp;");
}

TEST_F(HTMExportTest, AFailedExportRemovesItsImages) {
    filter.ExportPictures = true;
    filter.FileName = folder.File("report.htm");
    auto small = MakePicture({0, 0, 10, 10}, PatternBitmap(10, 10));
    auto large = MakePicture({0, 0, 100, 100}, PatternBitmap(100, 100));
    FilterFeed feed(filter);
    feed.Page().Object(*small).Page().Object(*large);
    // The first picture's page has already been followed by another, and still no name is to be
    // seen in the folder.
    EXPECT_EQ(folder.Listing(), "") << "the images wait without a name for the document's end";
    {
        // The limit lies between the two images. The small one takes 54 bytes of headers and 10
        // rows of 32, 374 in all, while the large one needs more than 30000. The block lifts the
        // limit again for the exports that follow.
        FileSizeLimit limit(4096);
        EXPECT_THROW(filter.OnEndPage(), EFCreateError);
    }
    EXPECT_EQ(folder.Listing(), "");

    // A failure before the document is complete (the export's own, say).
    TqvHTMExport again;
    again.ExportPictures = true;
    again.FileName = filter.FileName;
    FilterFeed second(again);
    // A further page follows the picture's, so its image is finished but unnamed when the export
    // is given up.
    second.Page().Object(*small).Page();
    again.OnAbortDoc();
    EXPECT_EQ(folder.Listing(), "");

    // Once the document is complete its images have their names, and they go with a document
    // whose own file then fails.
    FilterFeed third(again);
    third.Page().Object(*small);
    third.Finish();
    EXPECT_EQ(folder.Listing(), "htm0.bmp;");
    // An abort is still answered after the document's end, and by then it must delete files that
    // carry their final names.
    again.OnAbortDoc();
    EXPECT_EQ(folder.Listing(), "");
}

TEST_F(HTMExportTest, AnImageNameTakenBeforeTheDocumentsEndFailsTheExportAndReplacesNothing) {
    filter.ExportPictures = true;
    filter.FileName = folder.File("report.htm");
    auto first = MakePicture({0, 0, 10, 10}, PatternBitmap(10, 10));
    auto second = MakePicture({0, 0, 12, 12}, PatternBitmap(12, 12));
    FilterFeed feed(filter);
    feed.Page().Object(*first).Page().Object(*second).Page();
    // The file appears after the picture was exported, so number 1 was free when the document's
    // text took the name. The clash can only be noticed at the end, when the images get their
    // names.
    TempFolder::Write(folder.File("htm1.bmp"), "the user's own");
    // The exception is caught by hand because its code and message are checked as well as its
    // type.
    try {
        feed.Finish();
        FAIL() << "an image over the user's file";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.ErrorCode(), EEXIST);
        EXPECT_EQ(e.Message(), "Cannot create file \"" + folder.File("htm1.bmp") + "\". " +
                                   std::strerror(EEXIST));
    }
    // The first image, which had no clash, must be gone too: the images of a document stay
    // together or not at all.
    EXPECT_EQ(folder.Listing(), "htm1.bmp;");
    EXPECT_EQ(TempFolder::Read(folder.File("htm1.bmp")), "the user's own");
}

TEST_F(HTMExportTest, AnUnwritableImageFolderWritesNoImageAndKeepsTheOlderDocument) {
    const std::string document = folder.File("report.htm");
    TempFolder::Write(document, "the older document");
    filter.ExportPictures = true;
    filter.FileName = document;
    auto picture = MakePicture({0, 0, 10, 10}, PatternBitmap(10, 10));
    FilterFeed feed(filter);
    feed.Page().Object(*picture);
    // Mode 0555 leaves the folder readable but allows no new entries in it.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    // A privileged user is not held back by permission bits, so the failing call runs without
    // privileges. The mode is restored right after it, before the checks, so that the folder can
    // be emptied again.
    RunWithoutPrivileges([&] { EXPECT_THROW(filter.OnEndPage(), EFCreateError); });
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(folder.Listing(), "report.htm;");
    EXPECT_EQ(TempFolder::Read(document), "the older document");
    // The head goes out before the first page ends, while the rows of a page wait until its images
    // are stored.
    EXPECT_EQ(feed.Written(), kHead) << "no row of the failed page";
}

} // namespace
