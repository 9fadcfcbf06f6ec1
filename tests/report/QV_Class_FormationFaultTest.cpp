// Templates that cannot be laid out as drawn: each build ends within bounded pages or
// with a calculation error, instead of breaking pages or recursing without end.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

constexpr int kPageLimit = 40;
// Far above what any of these builds begins: bands begun past it go round without end.
constexpr int kBandLimit = 1000;

struct FaultCase {
    const char* name;
    std::function<void(BuildFixture&)> make;
    // Part of the error text; nullptr: the build succeeds.
    const char* error;
    // Prepared pages when the build succeeds.
    int pages;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

TqvMemoView& Lines(BuildFixture& f, const std::string& name, int top, int lines,
                   int pageIndex = 0) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        text += "L" + std::to_string(i) + "\r\n";
    }
    TqvMemoView& memo = f.AddMemo(name, 0, top, 300, 20, text, pageIndex);
    memo.Flags = kFlagStretched | kFlagWordWrap;
    return memo;
}

void Rows(BuildFixture& f, int count) {
    TMemDataSet& data = f.AddNumbers("Data", count);
    f.AddSource("DataSource", data);
}

void AddSubReport(BuildFixture& f, int pageIndex, int top, int target) {
    auto sub = std::make_unique<TqvSubReportView>();
    sub->Name = "SubReport" + std::to_string(pageIndex) + "To" + std::to_string(target);
    sub->SetBounds(300, top, 200, 20);
    sub->PageIndex = target;
    f.Page(pageIndex).Objects.push_back(std::move(sub));
}

const FaultCase kFaults[] = {
    // Below a page header of 500 a band of 600 fits no page: it is split there and
    // continues below the header of the next.
    {"BandTallerThanTheRoomBelowTheHeader",
     [](BuildFixture& f) {
         f.AddBand(btPageHeader, "PH", 50, 500);
         f.AddMemo("Head", 0, 50, 100, 20, "head");
         f.AddBand(btReportSummary, "Summary", 600, 40).Flags |= kBandStretched;
         Lines(f, "Tall", 600, 40);
     },
     nullptr, 3},
    // Headers that fill a new page leave no room for the column header: it is split where
    // it stands, and finding no page with room ends the build.
    {"HeadersTallerThanAPage",
     [](BuildFixture& f) {
         Rows(f, 100);
         f.AddBand(btPageHeader, "PH", 50, 600);
         f.AddBand(btColumnHeader, "CH", 700, 20).Flags |= kBandStretched;
         Lines(f, "Columns", 700, 60);
         f.AddBand(btMasterData, "MD", 1400, 20, "DataSource");
         f.AddMemo("Row", 0, 1400, 100, 20, "[Data.\"N\"]");
     },
     "cannot continue on a new page", 0},
    // A page header with no room left below the title starts the next page itself.
    {"PageHeaderBelowATallTitle",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 0, 1000);
         f.AddBand(btPageHeader, "PH", 1100, 300);
         f.AddMemo("Head", 0, 1100, 100, 20, "head");
     },
     nullptr, 2},
    // A picture taller than a page cannot be cut: it prints cut off on a page of its own.
    {"PictureTallerThanAPage",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 0, 1300);
         auto picture = std::make_unique<TqvPictureView>();
         picture->Name = "Poster";
         picture->SetBounds(0, 0, 200, 1200);
         picture->Picture.SetGraphic(std::make_unique<TBitmap>(4, 4));
         f.Page().Objects.push_back(std::move(picture));
     },
     nullptr, 2},
    // A line of text higher than a page.
    {"LineHigherThanAPage",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 0, 100).Flags |= kBandStretched;
         TqvMemoView& memo = Lines(f, "Huge", 0, 3);
         memo.Font.SetSize(900);
     },
     nullptr, 2},
    // A page header that fills the page leaves a band that continues no room at all.
    {"NoRoomOnANewPage",
     [](BuildFixture& f) {
         f.AddBand(btPageHeader, "PH", 2000, 1035);
         f.AddBand(btReportTitle, "Title", 0, 50).Flags |= kBandStretched;
         Lines(f, "Tall", 0, 200);
     },
     "no room on a new page", 0},
    {"ChildBandsLeadingBackToEachOther",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 0, 20).ChildBand = "ChildA";
         f.AddBand(btChild, "ChildA", 100, 20).ChildBand = "ChildB";
         f.AddBand(btChild, "ChildB", 200, 20).ChildBand = "ChildA";
     },
     "is being printed already", 0},
    {"SubreportPagesLeadingBackToEachOther",
     [](BuildFixture& f) {
         Rows(f, 2);
         for (auto [page, target] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
             f.AddBand(btMasterData, "MD" + std::to_string(page), 100, 20, "DataSource", page);
             AddSubReport(f, page, 100, target);
         }
     },
     "leads back to a page being printed", 0},
    {"SubreportOfNoPage",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 100, 20);
         AddSubReport(f, 0, 100, 7);
     },
     "names no page", 0},
    {"SubreportOfADialogPage",
     [](BuildFixture& f) {
         f.AddBand(btReportTitle, "Title", 100, 20);
         AddSubReport(f, 0, 100, 1);
         f.Page(1).PageType = ptDialog;
     },
     "names no page", 0},
    // The subreport's band is taller than any page: nothing is replayed on a new page.
    {"SubreportTallerThanAPage",
     [](BuildFixture& f) {
         Rows(f, 1);
         f.AddBand(btReportTitle, "Title", 100, 20);
         AddSubReport(f, 0, 100, 1);
         f.AddBand(btMasterData, "Huge", 0, 1500, "DataSource", 1);
         f.AddMemo("Inside", 0, 0, 100, 20, "inside", 1);
     },
     "print nothing on a new page", 0},
};

class FormationFaults : public BuildFixture, public ::testing::WithParamInterface<FaultCase> {};

} // namespace

TEST_P(FormationFaults, EndBoundedOrWithAnError) {
    const FaultCase& c = GetParam();
    c.make(*this);
    int begun = 0;
    report->OnBeginPage = [&](int) {
        if (++begun > kPageLimit) {
            report->Terminated = true;
        }
    };
    int bands = 0;
    report->OnBeginBand = [&](TqvBand*) {
        if (++bands > kBandLimit) {
            report->Terminated = true;
        }
    };
    bool built = Build();
    EXPECT_LE(begun, kPageLimit) << "pages without end";
    EXPECT_LE(bands, kBandLimit) << "bands without end";
    if (c.error == nullptr) {
        EXPECT_TRUE(built) << errorText;
        EXPECT_EQ(report->EMFPages().Count(), c.pages);
    } else {
        EXPECT_FALSE(built);
        EXPECT_NE(errorText.find(c.error), std::string::npos) << errorText;
    }
}

INSTANTIATE_TEST_SUITE_P(Formation, FormationFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });
