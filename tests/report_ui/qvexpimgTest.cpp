// The image exports fed with the prepared pages of reports built for the test, as an export
// replays them: the pages chosen, the images cropped to their objects or of the page's
// size, the same pixels as the prepared pages' painter, black and white, and the JPEG files
// beside the chosen name read back.
#include "report_ui/qvexpimg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileStream.h"
#include "platform/gui/Jpeg.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_State.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/core/WithoutPrivileges.h"
#include "tests/report/BuildTestSupport.h"

namespace {

// An image export that keeps each page's bitmap as it would be written.
class TCapturingExport : public TqvImgFltExport {
public:
    // Stands in for writing a file: the page's pixels are put into the map under the filter's own
    // page number, so tests can compare them exactly, before any JPEG loss. They have to be taken
    // here, because the filter frees its bitmap along with the page.
    void SaveBitmap() override { Images[ExportPageNo] = Bitmap->Image(); }

    // Keyed by page number counted from 1, unlike the prepared pages, which are indexed from 0.
    std::map<int, QImage> Images;
};

QImage DecodeFile(const std::string& fileName) {
    const std::string bytes = TempFolder::Read(fileName);
    return DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Pixels darker than a quarter of the way from black to white, within `area`.
int DarkPixels(const QImage& image, QRect area) {
    int dark = 0;
    // Clipping first keeps pixel() inside the image. QRect's bottom() and right() are inclusive,
    // hence the <= in the loops, and an area wholly outside the image leaves an empty rectangle
    // that counts nothing.
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < 64 ? 1 : 0;
        }
    }
    return dark;
}

// The smallest channel decides, so a strong tint fails as surely as a grey. A tolerance of 8
// accepts channels down to 247, which leaves room for JPEG loss. An image without pixels passes.
bool AllWhite(const QImage& image, int tolerance) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 255 - tolerance) {
                return false;
            }
        }
    }
    return true;
}

class ImageExportTest : public BuildFixture {
protected:
    // Export resets the current filter only when it returns normally. When an exception leaves it,
    // the report still points at a filter local to the test, so the pointer is cleared here before
    // the base fixture is torn down.
    ~ImageExportTest() override { report->CurrentFilter = nullptr; }

    // One page per record of a `records`-row data set (its band is taller than half a page):
    // the framed text "Row N" of 200 x 30 units at (100, 50) of the page.
    TqvMemoView& MakeReport(int records) {
        AddSource("DataSource", AddNumbers("Data", records));
        // Two bands of 900 units do not fit on a page 1071 units high, so each record starts a new
        // page.
        AddBand(btMasterData, "MD", 0, 900, "DataSource");
        // The memo's top is 32 in the design but 50 on the prepared page, so objects of this band
        // come out 18 units lower than they are placed here. The left edge stays at 100.
        TqvMemoView& row = AddMemo("Row", 100, 32, 200, 30, "Row [Data.\"N\"]");
        row.FrameTyp = 15;
        return row;
    }

    // What an export does with the filter once the file name is settled: every prepared page
    // replayed between OnBeginDoc and OnEndDoc, then FinishExport.
    void Export(TqvExportFilter& filter, const std::string& fileName) {
        // The name has to be set before the pages are replayed, since PageFileName builds each
        // page's file name from it.
        filter.FileName = fileName;
        Engine.CurReport = report;
        // ExportData is given only a page index, so the report's current filter is set before the
        // loop for the replay to reach it.
        report->CurrentFilter = &filter;
        filter.OnBeginDoc();
        // Every prepared page is replayed, whatever range was asked for; leaving pages out is up
        // to the filter and its PageList.
        for (int i = 0; i < report->EMFPages().Count(); ++i) {
            filter.OnBeginPage();
            report->EMFPages().ExportData(i);
            filter.OnEndPage();
        }
        filter.OnEndDoc();
        filter.FinishExport(fileName);
        report->CurrentFilter = nullptr;
    }

    // The page as the preview's painter draws it at one unit a pixel on white.
    QImage Painted(int index) {
        // The index counts from 0, so page N of a captured export is compared with Painted(N - 1).
        TqvEMFPages& pages = report->EMFPages();
        TqvPageInfo& page = pages.Pages(index);
        TBitmap bitmap(page.PrnInfo.Pgw, page.PrnInfo.Pgh);
        pages.DrawShownPage(index, bitmap.Canvas(), Rect(0, 0, page.PrnInfo.Pgw, page.PrnInfo.Pgh));
        pages.ReleasePageObjects(index);
        return bitmap.Image();
    }

    // Must stay declared before `chosen`, whose initializer calls it; members are initialized in
    // declaration order.
    TempFolder folder;
    const std::string chosen = folder.File("sales.jpg");
};

TEST_F(ImageExportTest, TheRangeChoosesWhichPagesGetAnImage) {
    MakeReport(5);
    ASSERT_TRUE(Build()) << errorText;
    ASSERT_EQ(report->EMFPages().Count(), 5);
    // An empty range means all pages, a page past the end (9 of 5) is passed over without an
    // error, and a reversed range chooses nothing, so no file appears.
    struct Case {
        const char* range;
        const char* files;
    } cases[] = {
        {"2-3", "sales_2.jpg;sales_3.jpg;"},
        {"", "sales_1.jpg;sales_2.jpg;sales_3.jpg;sales_4.jpg;sales_5.jpg;"},
        {"1, 4, 9", "sales_1.jpg;sales_4.jpg;"},
        {"5-3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // A new folder for each case, so the listing shows only what this export made.
        TempFolder out;
        TqvJPEGExport filter;
        filter.PageList.SetText(c.range);
        Export(filter, out.File("sales.jpg"));
        EXPECT_EQ(out.Listing(), c.files) << "the chosen file itself is neither made nor kept";
        for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
            // The memo is 200 x 30 and the crop reaches one pixel past it on the right and at the
            // bottom, giving 201 x 31.
            EXPECT_EQ(DecodeFile(entry.path()).size(), QSize(201, 31)) << entry.path();
        }
    }
}

TEST_F(ImageExportTest, ACroppedImageIsThePagesImageCutToItsObjectsOnePixelPast) {
    MakeReport(2);
    ASSERT_TRUE(Build()) << errorText;
    TCapturingExport cropped;
    Export(cropped, chosen);
    TCapturingExport whole;
    whole.CropImages = false;
    Export(whole, chosen);
    ASSERT_EQ(cropped.Images.size(), 2U);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        const QImage image = cropped.Images[page];
        EXPECT_EQ(image.size(), QSize(201, 31));
        // Both images are captured before JPEG encoding, so they can be required to match pixel
        // for pixel.
        EXPECT_EQ(image, whole.Images[page].copy(100, 50, 201, 31));
        // For scale, a one-pixel outline of 201 x 31 has 2 * 201 + 2 * 29 = 460 pixels.
        EXPECT_GT(DarkPixels(image, image.rect()), 400) << "the frame and the text";
    }
    // The bounds are those left by the last page. The maxima are exclusive: 301 - 100 = 201 wide
    // and 81 - 50 = 31 high.
    EXPECT_EQ(cropped.MinX, 100);
    EXPECT_EQ(cropped.MinY, 50);
    EXPECT_EQ(cropped.MaxX, 301);
    EXPECT_EQ(cropped.MaxY, 81);
    EXPECT_FALSE(cropped.Bitmap) << "freed with its page";
}

TEST_F(ImageExportTest, UncroppedImagesAreThePagesAsThePreviewPaintsThem) {
    // The colours are set before Build, because the prepared pages are made from the report at
    // that point.
    TqvMemoView& row = MakeReport(3);
    row.FillColor = clYellow;
    row.Font.SetColor(clBlue);
    AddMemo("Caption", 500, 700, 150, 40, "Total").FillColor = clSilver;
    ASSERT_TRUE(Build()) << errorText;
    TCapturingExport captured;
    captured.CropImages = false;
    Export(captured, chosen);
    ASSERT_EQ(captured.Images.size(), 3U);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(captured.Images[page].size(), QSize(758, 1071)) << "A4, one unit a pixel";
        EXPECT_EQ(captured.Images[page], Painted(page - 1));
    }

    // The same settings through a real file. JPEG loses detail, so from here on areas and colours
    // are checked within tolerances instead of by equality.
    TqvJPEGExport jpeg;
    jpeg.CropImages = false;
    jpeg.PageList.SetText("2");
    Export(jpeg, chosen);
    const QImage image = DecodeFile(folder.File("sales_2.jpg"));
    ASSERT_EQ(image.size(), QSize(758, 1071));
    EXPECT_TRUE(AllWhite(image.copy(0, 0, 758, 45), 8)) << "white where nothing is drawn";
    EXPECT_TRUE(AllWhite(image.copy(0, 90, 490, 600), 8));
    EXPECT_TRUE(AllWhite(image.copy(0, 760, 758, 311), 8));
    EXPECT_GT(DarkPixels(image, QRect(100, 50, 201, 31)), 400);
    // A point inside the row's box but well to the right of its short text. Yellow is full red and
    // green with no blue, and the limits of 230 and 40 allow for JPEG loss.
    const QRgb fill = image.pixel(250, 60);
    EXPECT_GT(qRed(fill), 230);
    EXPECT_LT(qBlue(fill), 40) << "the yellow fill";
}

TEST_F(ImageExportTest, AMonochromeImageIsBlackAndWhiteStoredAsGreyLevels) {
    TqvMemoView& row = MakeReport(1);
    row.FillColor = clSilver;
    // Maroon has red at 128 and no green or blue, so the colour image cannot pass for grey. Its
    // grey level is 128 * 11 / 32 = 44, which counts as between black and white until the image is
    // made monochrome.
    row.Font.SetColor(clMaroon);
    ASSERT_TRUE(Build()) << errorText;
    // The silver fill is grey in colour and white in black and white.
    struct Case {
        // The image has 201 * 31 = 6231 pixels, so in the colour case the upper limit excludes
        // nothing and the 5000 is what tests the silver fill, whose level is 192. In the
        // monochrome case that fill has to move to white and leave nothing between.
        bool monochrome;
        int fewestBetween;
        int mostBetween;
        int fewestWhite;
    } cases[] = {{false, 5000, 6231, 0}, {true, 0, 0, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monochrome);
        TqvJPEGExport filter;
        filter.Monochrome = c.monochrome;
        // The highest quality keeps JPEG loss small, so that black and white pixels do not stray
        // into the levels counted as between.
        filter.Quality = 100;
        Export(filter, chosen);
        const QImage image = DecodeFile(folder.File("sales_1.jpg"));
        ASSERT_EQ(image.size(), QSize(201, 31));
        int between = 0;
        int black = 0;
        int white = 0;
        bool grey = true;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // One pixel with unequal channels is enough to clear this for the whole image.
                grey = grey && qRed(p) == qGreen(p) && qGreen(p) == qBlue(p);
                const int level = qGray(p);
                // The three ranges, below 40, 40 to 215 and above 215, do not overlap and leave no
                // gap, so each pixel is counted once.
                black += level < 40 ? 1 : 0;
                white += level > 215 ? 1 : 0;
                between += level >= 40 && level <= 215 ? 1 : 0;
            }
        }
        EXPECT_EQ(grey, c.monochrome) << "a monochrome image is stored in grey levels";
        EXPECT_GE(between, c.fewestBetween);
        EXPECT_LE(between, c.mostBetween) << "grey levels between black and white";
        EXPECT_GE(white, c.fewestWhite);
        EXPECT_GT(black, 400) << "the frame and the text";
    }
}

TEST_F(ImageExportTest, TheChosenFileIsLeftAsItWasAndPageFilesAreReplaced) {
    MakeReport(2);
    ASSERT_TRUE(Build()) << errorText;
    // A name in the program's code page becomes the file system's name.
    const std::string name = folder.File(Utf8ToAnsi("отчёт.jpg"));
    TempFolder::Write(folder.File("отчёт.jpg"), "the user's own picture");
    // Only the second page has an earlier file, so one export covers both creating a page file and
    // replacing one.
    TempFolder::Write(folder.File("отчёт_2.jpg"), "an older export");
    TqvJPEGExport filter;
    Export(filter, name);
    EXPECT_EQ(folder.Listing(), "отчёт.jpg;отчёт_1.jpg;отчёт_2.jpg;");
    EXPECT_EQ(TempFolder::Read(folder.File("отчёт.jpg")), "the user's own picture");
    EXPECT_EQ(DecodeFile(folder.File("отчёт_2.jpg")).size(), QSize(201, 31));
}

TEST_F(ImageExportTest, EachChosenPageReplacesItsFileAndEveryOtherFileStays) {
    MakeReport(3);
    ASSERT_TRUE(Build()) << errorText;
    // Files of the name's pattern that no chosen page writes are the user's as much as the
    // others beside them.
    struct Case {
        const char* range;
        std::set<int> written;
    } cases[] = {
        {"", {1, 2, 3}},
        {"1, 3", {1, 3}},
    };
    // Near misses of the page names: the chosen name itself, a number with a leading zero, another
    // extension, no number, and a page number the report does not reach.
    const std::vector<std::string> own = {"sales.jpg", "sales_01.jpg", "sales_2.jpeg",
                                          "sales_x.jpg", "sales_9.jpg"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        TempFolder out;
        // Five files for a report of three pages, so 4 and 5 match the pattern but are never
        // written. With the range "1, 3", page 2 is also left alone.
        for (int page = 1; page <= 5; ++page) {
            TempFolder::Write(out.File("sales_" + std::to_string(page) + ".jpg"), "earlier");
        }
        // Page 1 is written in both cases, so its mode can be checked after the replacement.
        ASSERT_EQ(::chmod(out.File("sales_1.jpg").c_str(), 0600), 0);
        for (const std::string& name : own) {
            TempFolder::Write(out.File(name), "the user's own");
        }
        TqvJPEGExport filter;
        filter.PageList.SetText(c.range);
        Export(filter, out.File("sales.jpg"));
        // The same ten names as before the export: five page files and five of the user's own,
        // with nothing temporary left beside them.
        EXPECT_EQ(out.Listing(), "sales.jpg;sales_01.jpg;sales_1.jpg;sales_2.jpeg;sales_2.jpg;"
                                 "sales_3.jpg;sales_4.jpg;sales_5.jpg;sales_9.jpg;sales_x.jpg;");
        for (int page = 1; page <= 5; ++page) {
            const std::string name = out.File("sales_" + std::to_string(page) + ".jpg");
            if (c.written.count(page) != 0) {
                EXPECT_EQ(DecodeFile(name).size(), QSize(201, 31)) << name;
            } else {
                EXPECT_EQ(TempFolder::Read(name), "earlier") << name;
            }
        }
        for (const std::string& name : own) {
            EXPECT_EQ(TempFolder::Read(out.File(name)), "the user's own") << name;
        }
        struct stat kept {};
        ASSERT_EQ(::stat(out.File("sales_1.jpg").c_str(), &kept), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(kept.st_mode & 0777, 0600U) << "the mode of the page replaced";
    }
}

TEST_F(ImageExportTest, QualityIsUsedFromOneToAHundred) {
    MakeReport(1);
    ASSERT_TRUE(Build()) << errorText;
    std::map<int, std::string> files;
    for (int quality : {-5, 0, 1, 50, 100, 500}) {
        SCOPED_TRACE(quality);
        TqvJPEGExport filter;
        filter.Quality = quality;
        filter.CropImages = false;
        Export(filter, chosen);
        // Each run writes the same file, so its bytes are kept before the next quality replaces
        // them.
        files[quality] = TempFolder::Read(folder.File("sales_1.jpg"));
        EXPECT_EQ(DecodeFile(folder.File("sales_1.jpg")).size(), QSize(758, 1071));
    }
    // Values out of range are brought to the nearest limit: -5 and 0 give the same bytes as 1, and
    // 500 the same as 100.
    EXPECT_EQ(files[-5], files[1]);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[500], files[100]);
    EXPECT_LT(files[1].size(), files[50].size());
    EXPECT_LT(files[50].size(), files[100].size());
}

TEST_F(ImageExportTest, APageThatCannotBeWrittenEndsTheExportAndThePagesWrittenStay) {
    MakeReport(3);
    ASSERT_TRUE(Build()) << errorText;
    struct Case {
        const char* what;
        // The page that fails, and its error.
        int failing;
        int code;
    } cases[] = {
        {"a folder that takes no files", 1, EACCES},
        {"a folder in the second page's place", 2, EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder out;
        for (int page = 1; page <= 3; ++page) {
            TempFolder::Write(out.File("sales_" + std::to_string(page) + ".jpg"), "earlier");
        }
        if (c.code == EISDIR) {
            // A directory takes over the name of the second page's file, so page 1 can still be
            // written and page 2 is the first to fail.
            std::filesystem::remove(out.File("sales_2.jpg"));
            std::filesystem::create_directory(out.File("sales_2.jpg"));
        } else {
            // Readable and searchable for the unprivileged user, writable for nobody.
            ASSERT_EQ(::chmod(out.Path().c_str(), 0555), 0);
        }
        // Taken after the obstacle is in place, so the comparison afterwards shows only what the
        // export itself left behind.
        const std::string listing = out.Listing();
        // Kept as a callable because the read-only folder has to be tried without privileges:
        // permission bits do not stop root from creating files. The directory case fails for any
        // user and is run directly.
        const auto exportPages = [&] {
            TqvJPEGExport filter;
            try {
                Export(filter, out.File("sales.jpg"));
                // Reached only if the export did not throw.
                ADD_FAILURE() << "every page written";
            } catch (const EFCreateError& e) {
                const std::string page = out.File("sales_" + std::to_string(c.failing) + ".jpg");
                EXPECT_EQ(e.ErrorCode(), c.code);
                EXPECT_EQ(std::string(e.what()),
                          "Cannot create file \"" + page + "\". " + std::strerror(c.code));
            }
            EXPECT_FALSE(filter.Bitmap) << "the failed page's bitmap is freed";
        };
        if (c.code == EACCES) {
            RunWithoutPrivileges(exportPages);
        } else {
            exportPages();
        }
        ::chmod(out.Path().c_str(), 0700);
        EXPECT_EQ(out.Listing(), listing) << "nothing beside the pages";
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const std::string name = out.File("sales_" + std::to_string(page) + ".jpg");
            // The failing page itself is not read, as in the second case it is a directory. There
            // page 1 must hold the new image and page 3 its old bytes; in the first case pages 2
            // and 3 keep theirs.
            if (page < c.failing) {
                EXPECT_EQ(DecodeFile(name).size(), QSize(201, 31)) << "written before";
            } else if (page > c.failing) {
                EXPECT_EQ(TempFolder::Read(name), "earlier") << "not reached";
            }
        }
    }
}

TEST_F(ImageExportTest, ObjectsGrowTheCropButNotPastTheCornerOrAnImagesSize) {
    // Fed without prepared pages: the page is the engine printer's A4.
    Engine.CurReport = nullptr;
    struct Case {
        const char* name;
        // Bounds takes left, top, width and height. For "two", the right edge is 400 + 10 + 1 =
        // 411 and the bottom 500 + 10 + 1 = 511, so from (100, 50) the crop is 311 x 461. For
        // "past the corner", the left and top stop at 0 and -50 + 100 + 1 gives 51.
        std::vector<TRect> objects;
        // The crop may pass the page's edge, as 700 + 101 = 801 exceeds the width of 758. An
        // object that would make the image too large is left out whole and does not widen the
        // crop. With no objects the crop is the full page.
        QRect crop;
        // The last object lies too far to be drawn.
        bool lastLeftOut = false;
    } cases[] = {
        {"one", {Bounds(100, 50, 200, 30)}, {100, 50, 201, 31}},
        {"two", {Bounds(100, 50, 200, 30), Bounds(400, 500, 10, 10)}, {100, 50, 311, 461}},
        {"past the corner", {Bounds(-50, -20, 100, 40)}, {0, 0, 51, 21}},
        {"past the page", {Bounds(700, 1000, 100, 100)}, {700, 1000, 101, 101}},
        {"too far",
         {Bounds(100, 50, 200, 30), Bounds(70000, 10, 10, 10)},
         {100, 50, 201, 31},
         true},
        {"too much",
         {Bounds(100, 50, 200, 30), Bounds(0, 0, 20000, 20000)},
         {100, 50, 201, 31},
         true},
        {"nothing", {}, {0, 0, 758, 1071}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The objects drawn where they are onto white, for what the crop should show.
        TBitmap drawn(2000, 2000);
        // OnData receives a bare pointer, so the memos are kept alive until the page has ended.
        // Being declared before the filter, they also outlive it.
        std::vector<std::unique_ptr<TqvMemoView>> memos;
        TCapturingExport filter;
        filter.OnBeginDoc();
        filter.OnBeginPage();
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            const TRect& r = c.objects[i];
            auto memo = std::make_unique<TqvMemoView>();
            memo->SetBounds(r.Left, r.Top, r.Width(), r.Height());
            memo->FrameTyp = 15;
            memo->Memo.SetText("Text " + std::to_string(i));
            filter.OnData(r.Left, r.Top, memo.get());
            // An object expected to be left out must be missing from the reference too, or the
            // part of it inside the crop would make the images differ.
            if (!c.lastLeftOut || i + 1 < c.objects.size()) {
                TqvEMFPages::DrawObject(*memo, drawn.Canvas(), 1, 1, {0, 0}, false);
            }
            memos.push_back(std::move(memo));
        }
        filter.OnEndPage();
        // A single page is fed, so its number is 1. The bitmap is saved by the end of the page,
        // and OnEndDoc is not needed.
        EXPECT_EQ(filter.Images[1], drawn.Image().copy(c.crop));
        EXPECT_EQ(DarkPixels(filter.Images[1], filter.Images[1].rect()) > 0, !c.objects.empty());
    }
}

TEST(JpegExportNames, EachPageGetsItsNumberInPlaceOfTheExtension) {
    struct Case {
        // Only the last extension of the file name itself is replaced: "a.tar.gz" loses just
        // ".gz", and the dot in the folder "/out.d" is not taken for one. The new extension is
        // .jpg whatever was typed.
        const char* chosen;
        const char* third;
    } cases[] = {
        {"/out/sales.jpg", "/out/sales_3.jpg"}, {"/out/sales.JPEG", "/out/sales_3.jpg"},
        {"/out/sales", "/out/sales_3.jpg"},     {"/out.d/sales", "/out.d/sales_3.jpg"},
        {"/out/a.tar.gz", "/out/a.tar_3.jpg"},  {"sales.jpg", "sales_3.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        TqvJPEGExport filter;
        filter.FileName = c.chosen;
        EXPECT_EQ(filter.PageFileName(3), c.third);
    }
}

TEST(JpegExportFilter, RegistersAsAJpegFilterThatWritesItsOwnFiles) {
    // Looks an entry up by the filter's address, so other registered filters do not disturb the
    // test.
    const auto entryOf = [](const TqvExportFilter* filter) {
        const auto& filters = ExportFilters();
        return std::find_if(filters.begin(), filters.end(),
                            [&](const TqvExportFilterEntry& e) { return e.Filter == filter; });
    };
    const std::size_t before = ExportFilters().size();
    {
        TqvJPEGExport filter;
        auto entry = entryOf(&filter);
        // Has to stop the test on failure, since the entry is dereferenced next.
        ASSERT_NE(entry, ExportFilters().end());
        EXPECT_EQ(entry->Description, "JPEG file (*.jpg)");
        EXPECT_EQ(entry->Mask, "*.jpg");
        EXPECT_TRUE(filter.WritesOwnFiles());
        EXPECT_TRUE(filter.ShowDialog);
        EXPECT_EQ(filter.Quality, 90);
        EXPECT_TRUE(filter.CropImages);
        EXPECT_FALSE(filter.Monochrome);
        TCapturingExport other;
        EXPECT_EQ(entryOf(&other), ExportFilters().end()) << "the image export registers nothing";
    }
    // The filter went out of scope above, so its entry must have been removed on destruction;
    // otherwise the list would keep a pointer to a dead filter.
    EXPECT_EQ(ExportFilters().size(), before);
}

} // namespace
