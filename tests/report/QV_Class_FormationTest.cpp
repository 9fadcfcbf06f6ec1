// Page formation and band printing: templates made in code over in-memory data sets,
// built on the virtual printer and replayed into a recording filter.
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

constexpr std::int32_t kNumberFormat = 0x0103022C;
constexpr std::int32_t kTextFormat = 0x0000022C;
constexpr std::uint16_t kAllFrames = kFrameLeft | kFrameTop | kFrameRight | kFrameBottom;

class FormationTest : public BuildFixture {
protected:
    // A text object as the application's templates have them: stretched, word wrap,
    // black Arial, frame width 1.
    TqvMemoView& Text(const std::string& name, int left, int top, int width, int height,
                      const std::string& utf8, int size, bool bold, int alignment, bool framed,
                      std::int32_t format) {
        TqvMemoView& memo = AddMemo(name, left, top, width, height, Utf8ToAnsi(utf8));
        memo.Flags = kFlagStretched | kFlagWordWrap;
        memo.Font.SetSize(size);
        memo.Font.SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
        memo.Alignment = alignment;
        memo.FrameTyp = framed ? kAllFrames : 0;
        memo.FormatWord = format;
        return memo;
    }

    static std::vector<int> CountsOf(const std::vector<TReplayedPage>& pages,
                                     const std::string& name) {
        std::vector<int> counts;
        for (const TReplayedPage& page : pages) {
            counts.push_back(static_cast<int>(std::count_if(
                page.begin(), page.end(), [&](const TReplayed& o) { return o.Name == name; })));
        }
        return counts;
    }
};

} // namespace

// The protocols report of the main window: a page header of 80 at 51 and a master data
// band of 20 at 178 on A4 with the printer's margins.
TEST_F(FormationTest, ProtocolsReportOfAHundredRows) {
    TMemDataSet& data = *new TMemDataSet(&form);
    data.SetName("FDSReporsPROTO");
    data.AddColumn("CONNIPPROTO", ftString, 10);
    data.AddColumn("SUM_OF_ORIGSENT", ftFloat);
    data.AddColumn("SUM_OF_TERMSENT", ftFloat);
    for (int i = 1; i <= 100; ++i) {
        data.AddRow({"P" + std::to_string(i), 1048576.0 * i, 524288.0 * i});
    }
    AddSource("qvDBDataSet1", data);
    report->OnGetValue = [](const std::string& name, Variant& value) {
        if (name == "repStartDate") {
            value = Variant(Utf8ToAnsi("за весь период"));
        } else if (name == "repEndDate") {
            value = Variant(std::string());
        }
    };
    AddBand(btPageHeader, "Band1", 51, 80);
    AddBand(btMasterData, "Band2", 178, 20, "qvDBDataSet1");
    Text("Memo7", 32, 56, 696, 36, "Отчет по протоколам [repStartDate] [repEndDate]", 20, true, 2,
         false, kTextFormat);
    Text("Memo1", 156, 111, 104, 20, "Протокол", 10, true, 0, true, kTextFormat);
    Text("Memo5", 260, 111, 128, 20, "Получено, мб", 10, true, 0, true, kTextFormat);
    Text("Memo3", 388, 111, 156, 20, "Отправлено, мб", 10, true, 0, true, kTextFormat);
    Text("Memo2", 156, 178, 104, 20, "[FDSReporsPROTO.\"CONNIPPROTO\"]", 10, false, 0, true,
         kTextFormat);
    Text("Memo6", 260, 178, 128, 20, "[FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576]", 10, false, 1,
         true, kNumberFormat);
    Text("Memo4", 388, 178, 156, 20, "[FDSReporsPROTO.\"SUM_OF_ORIGSENT\"/1048576] ", 10, false, 1,
         true, kNumberFormat);

    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 3U);
    EXPECT_EQ(CountsOf(pages, "Memo2"), (std::vector<int>{47, 47, 6}));
    EXPECT_EQ(CountsOf(pages, "Memo7"), (std::vector<int>{1, 1, 1})) << "the header repeats";

    auto rows = Find(pages, "Memo2");
    ASSERT_EQ(rows.size(), 100U);
    EXPECT_EQ(rows[0].second.X, 156);
    EXPECT_EQ(rows[0].second.Y, 98);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].second.Lines, (std::vector<std::string>{"P" + std::to_string(i + 1)}));
        int row = static_cast<int>(i % 47);
        EXPECT_EQ(rows[i].second.Y, 98 + 20 * row);
    }
    auto title = Find(pages, "Memo7");
    EXPECT_EQ(title[0].second.X, 32);
    EXPECT_EQ(title[0].second.Y, 23);
    EXPECT_EQ(title[0].second.Lines,
              (std::vector<std::string>{Utf8ToAnsi("Отчет по протоколам за весь период ")}));
    auto received = Find(pages, "Memo6");
    EXPECT_EQ(received[0].second.Lines, (std::vector<std::string>{"0,50"}));
    EXPECT_EQ(received[99].second.Lines, (std::vector<std::string>{"50,00"}));
}
