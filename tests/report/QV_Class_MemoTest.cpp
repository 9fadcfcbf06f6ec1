// The text object while a report is built: expansion, measuring, printing whole and in
// parts, suppressed repeats, highlight, and its lines handed to an export filter.
#include <climits>
#include <gtest/gtest.h>

#include "report/QV_Class_Export.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// Drives one text object through the steps of a report run and checks what comes out at each end.
// The fixture puts the object on the first page of a report and marks the engine as running; a
// test then sets text and flags, calls the measuring, printing or export method, and reads the
// result. Printed output goes to a memory stream that Printed() loads back into new objects, while
// exported lines go to a recording filter. Measuring, splitting and printing share state kept in
// the object and the engine, so the order of calls within a test matters.
class MemoPrinting : public ReportFixture {
protected:
    MemoPrinting() {
        AddView("Title");
        page = report->Pages().Pages(0);
        Engine.CurPage = page;
        Engine.RunTime = true;
        page->Objects.push_back(std::make_unique<TqvMemoView>());
        // The page owns the object; memo is a plain pointer to it and lasts as long as the page
        // keeps it.
        memo = static_cast<TqvMemoView*>(page->Objects.back().get());
        memo->Name = "Memo1";
        memo->SetBounds(0, 0, 200, 65);
        memo->InPrepared = true;
    }

    // The text objects printed into the stream, read back as a prepared page holds them.
    std::vector<std::unique_ptr<TqvMemoView>> Printed() {
        std::vector<std::unique_ptr<TqvMemoView>> printed;
        stream.SetPosition(0);
        Engine.StreamVersion = 25;
        while (stream.Position() < stream.Size()) {
            // Print puts a type byte before each record, and LoadFromStream does not expect it, so
            // it has to be consumed here first.
            EXPECT_EQ(ReadStreamByte(stream), kObjectMemo);
            auto view = std::make_unique<TqvMemoView>();
            view->InPrepared = true;
            view->LoadFromStream(stream);
            printed.push_back(std::move(view));
        }
        return printed;
    }

    TqvPage* page;
    TqvMemoView* memo;
    TMemoryStream stream;
};

// Records what an export hands to it.
class RecordingFilter : public TqvExportFilter {
public:
    void OnData(int x, int y, TqvView* view) override {
        calls.push_back("data " + std::to_string(x) + "," + std::to_string(y) + " " + view->Name);
    }
    void OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/, const std::string& text,
                int frameTyp, TqvView* /*view*/) override {
        calls.push_back(text + " " + std::to_string(frameTyp));
    }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(MemoPrinting, OneLineMeasuresItsStepAndBothGaps) {
    memo->Memo.Add("Hello");
    EXPECT_EQ(memo->CalcHeight(), 15 + 2); // 10 points: 13 pixels, spacing 2; gaps 1 and 1
    EXPECT_EQ(Lines(*Globals().EngineStrings), (std::vector<std::string>{"Hello\x01"}));
    EXPECT_EQ(memo->SplitMode, 0);
    EXPECT_EQ(memo->MinHeight(), 2 + 2 + 15);
    // Two pixels are taken off at the top and bottom: 65 - 4 = 61 holds four steps of 15 and
    // leaves 1, so the result is 5.
    EXPECT_EQ(memo->RemainHeight(), 2 + (65 - 2 - 2) % 15 + 2);
    // A spacing that cancels the font's height still steps one pixel.
    memo->LineSpacing = -13;
    EXPECT_EQ(memo->RemainHeight(), 4);
    EXPECT_EQ(memo->CalcHeight(), 1 + 2);
    memo->Visible = 0;
    EXPECT_EQ(memo->CalcHeight(), 0);
}

// A spacing a script set far beyond a page: the measured height stays a height (the sum of
// the lines' steps passed an int and turned negative).
TEST_F(MemoPrinting, AHugeSpacingMeasuresATallTextNotANegativeOne) {
    // Three steps of 1,000,000,013 add up to about 3.0 billion, past the 2,147,483,647 an int
    // holds, so the sum has to be limited. The accepted range runs from one billion to
    // 1,073,741,823.
    memo->SetPropertyValue("LineSpacing", Variant(1'000'000'000));
    memo->Memo.SetText("one\r\ntwo\r\nthree");
    const int height = memo->CalcHeight();
    EXPECT_GE(height, 1'000'000'000);
    EXPECT_LE(height, INT_MAX / 2) << "room is left for the sums of a page";
}

TEST_F(MemoPrinting, ExpansionReplacesGroupsUnlessTextOnly) {
    memo->Memo.SetText("Sum [1+1]\r\n\r\n[Query1.NAME]!");
    memo->ExpandMemo();
    EXPECT_EQ(Lines(memo->ExpandedMemo), (std::vector<std::string>{"Sum 2", "", "Ann!"}));
    // ExpandMemo builds its result anew from Memo, which keeps its brackets; that is why a second
    // call can give the unexpanded text.
    memo->Flags |= kFlagTextOnly;
    memo->ExpandMemo();
    EXPECT_EQ(Lines(memo->ExpandedMemo),
              (std::vector<std::string>{"Sum [1+1]", "", "[Query1.NAME]!"}));
}

TEST_F(MemoPrinting, APartPrintsTheLinesThatFitAndKeepsTheRest) {
    for (int i = 1; i <= 10; ++i) {
        memo->ExpandedMemo.Add("Line " + std::to_string(i) + (i == 10 ? "\x01" : ""));
    }
    // Print in this mode takes its lines from ExpandedMemo, filled by hand above. The height of 65
    // has room for (65 - 4) / 15 = 4 lines; the printed part ends with a line holding just the end
    // mark, and the other six lines stay for the next part.
    memo->SplitMode = 2;
    memo->Print(stream);
    EXPECT_EQ(memo->SplitMode, 0);
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(Lines(printed[0]->Memo),
              (std::vector<std::string>{"Line 1", "Line 2", "Line 3", "Line 4", "\x01"}));
    EXPECT_EQ(Lines(memo->ExpandedMemo),
              (std::vector<std::string>{"Line 5", "Line 6", "Line 7", "Line 8", "Line 9",
                                        "Line 10\x01"}));
}

TEST_F(MemoPrinting, SuppressedRepeatsAreNotPrintedOrMeasured) {
    memo->Flags |= kFlagSuppress;
    memo->Memo.Add("Same");
    memo->Print(stream);
    std::int64_t once = stream.Size();
    EXPECT_GT(once, 0);
    EXPECT_EQ(memo->CalcHeight(), 0);
    memo->Print(stream);
    EXPECT_EQ(stream.Size(), once);

    memo->Memo.Clear();
    memo->Memo.Add("Other");
    // Measuring does not count as printing: the new text gets its height here and is still written
    // by the Print that follows.
    EXPECT_EQ(memo->CalcHeight(), 17);
    memo->Print(stream);
    EXPECT_GT(stream.Size(), once);
    // Without this the next Print would find "Other" unchanged and write nothing, leaving two
    // records instead of three.
    memo->ForgetLastValue();
    memo->Print(stream);
    EXPECT_EQ(Printed().size(), 3U);
}

TEST_F(MemoPrinting, TheHighlightAppliesWhileItsConditionHolds) {
    memo->Memo.Add("x");
    memo->Highlight.FillColor = clYellow;
    memo->Highlight.FontColor = clRed;
    struct Case {
        const char* condition;
        bool bold;
    };
    // A condition that cannot be evaluated counts as not met and raises no error. Bold comes from
    // the highlight's own default style, as the test sets colors alone.
    const Case cases[] = {{"[NoSuchName] = 1", false}, {"1 = 1", true}, {"1 = 2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        memo->HighlightCondition = TqvParser::ToPostfix(c.condition);
        stream.Clear();
        memo->Print(stream);
        auto printed = Printed();
        ASSERT_EQ(printed.size(), 1U);
        EXPECT_EQ(printed[0]->Font.Style().Contains(fsBold), c.bold);
        EXPECT_EQ(printed[0]->FillColor, c.bold ? clYellow : clNone);
        EXPECT_EQ(printed[0]->Font.Color(), c.bold ? clRed : clBlack);
        // The highlight goes into the printed record; the object must have its own font and fill
        // back afterwards, or the next row would inherit them.
        EXPECT_FALSE(memo->Font.Style().Contains(fsBold));
        EXPECT_EQ(memo->FillColor, clNone);
    }
}

TEST_F(MemoPrinting, TagsArePrintedAsPlainText) {
    memo->Memo.Add("x");
    memo->Tag = "[1+1] and [2+2]";
    memo->Print(stream);
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0]->Tag, "2 and 4");
    EXPECT_EQ(memo->Tag, "[1+1] and [2+2]");
}

TEST_F(MemoPrinting, AnExportGetsTheObjectThenEachLineWithItsFramePart) {
    RecordingFilter filter;
    report->CurrentFilter = &filter;
    memo->SetBounds(30, 40, 200, 60);
    memo->FrameTyp = 15;
    memo->Memo.SetText("one\r\ntwo\r\nthree");
    memo->ExportData();
    // Frame bits 1 and 4 go to each line, 8 to the first and 2 to the last: 13 = 8+4+1, 5 = 4+1, 7
    // = 4+2+1. A single line is first and last at once and keeps all 15.
    EXPECT_EQ(filter.calls,
              (std::vector<std::string>{"data 30,40 Memo1", "one 13", "two 5", "three 7"}));
    filter.calls.clear();
    memo->Memo.SetText("alone");
    memo->ExportData();
    EXPECT_EQ(filter.calls, (std::vector<std::string>{"data 30,40 Memo1", "alone 15"}));
    // The report outlives this local filter, so its pointer is taken back before the filter is
    // destroyed.
    report->CurrentFilter = nullptr;
}

TEST_F(MemoPrinting, BeforePrintSeesTheTextAndMayReplaceIt) {
    std::vector<std::string> seen;
    report->OnBeforePrint = [&](TStringList& text, TqvView* view) {
        seen.push_back(view->Name + ":" + text.Text());
        if (view->Name == "Memo1") {
            text.Clear();
            text.Add("replaced");
        }
    };
    memo->Memo.Add("[1+1]");
    memo->Print(stream);
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 1U);
    EXPECT_EQ(Lines(printed[0]->Memo), (std::vector<std::string>{"replaced"}));
    // The handler ran once and got the text before expansion, "[1+1]" and not "2".
    EXPECT_EQ(seen, (std::vector<std::string>{"Memo1:[1+1]\r\n"}));
    report->OnBeforePrint = nullptr;
}
