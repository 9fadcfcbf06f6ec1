// Rich text laid out at 96 pixels per inch: lines broken by the fonts' advances, their
// heights and places by the paragraph formats, what fits into a height from a line on,
// and the runs drawn at a scale onto a recording.
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

#include "platform/gui/FontFaces.h"
#include "platform/gui/MetafileCanvas.h"
#include "report/QV_RichLayout.h"
#include "report/QV_RichRtf.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The blank after \fs20 ends that control word and is not text, so a body starts exactly where the
// test says. Sizes are in half points: \fs20 is 10 points.
std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
           "{\\f1\\fnil\\fcharset204 Times New Roman;}}\\f0\\fs20 " +
           body + "}";
}

// Arial at `points` as the layout measures it.
std::shared_ptr<const TFontFace> Arial(int points, bool bold = false) {
    TFont font;
    font.SetName("Arial");
    // A negative height gives the size of the characters in pixels: 10 points are 13.33, so -13,
    // and 20 points are 26.67, so -27. Expected widths and heights come from this face, not from
    // fixed numbers, so they follow the font in use.
    font.SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0)));
    if (bold) {
        font.SetStyle({fsBold});
    }
    return FontFaceOf(font);
}

// The text of a line as its runs show it (a bullet or number included).
std::string LineText(const TqvRichLine& line) {
    std::string text;
    for (const TqvRichRun& run : line.Runs) {
        text += run.Text;
    }
    return text;
}

std::vector<std::string> LineTexts(const TqvRichLayout& layout) {
    std::vector<std::string> texts;
    for (const TqvRichLine& line : layout.Lines()) {
        texts.push_back(LineText(line));
    }
    return texts;
}

// The right end of a line's last run.
int InkRight(const TqvRichLine& line) {
    // The line must have at least one run. A blank at the line's end is part of the run's width,
    // so callers that want the visible end take it off.
    const TqvRichRun& run = line.Runs.back();
    return run.X + run.Width;
}

// Lay replaces the layout held here, so a reference it returned earlier is dead after the next
// call. A test has to finish with one layout before it makes another.
class RichLayout : public ::testing::Test {
protected:
    const TqvRichLayout& Lay(const std::string& body, int width) {
        ReadRtf(Rtf(body), document);
        layout = std::make_unique<TqvRichLayout>(document, width);
        return *layout;
    }

    QTextDocument document;
    std::unique_ptr<TqvRichLayout> layout;
};

} // namespace

// The widths sit right at the limits: two words and a blank fit exactly, and one pixel less breaks
// the line. With the width of "aa-a", "aa-aa" is too wide and breaks after the hyphen. Ten letters
// in the width of four are cut 4, 4, 2. At width 1 a line still takes one character, without which
// the layout could not move on.
TEST_F(RichLayout, LinesBreakAtBlanksAndCutLongWords) {
    auto face = Arial(10);
    int word = face->Width("aaaa");
    int blank = face->Width(" ");
    struct Case {
        const char* name;
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"all on one line", "aaaa aaaa", 2 * word + blank, {"aaaa aaaa"}},
        {"the blank stays at the line's end", "aaaa aaaa", 2 * word + blank - 1, {"aaaa ", "aaaa"}},
        {"blanks may pass the width", "aaaa    aaaa", word + 1, {"aaaa    ", "aaaa"}},
        {"after a hyphen", "aa-aa aa", face->Width("aa-a"), {"aa-", "aa ", "aa"}},
        {"a long word is cut", "aaaaaaaaaa", word, {"aaaa", "aaaa", "aa"}},
        {"one character a line at least", "abc", 1, {"a", "b", "c"}},
        {"a line break", "aa\\line aa", 1000, {"aa", "aa"}},
        {"a line break at the end", "aa\\line", 1000, {"aa", ""}},
        {"paragraphs", "aa\\par\\par bb", 1000, {"aa", "", "bb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineTexts(Lay(c.text, c.width)), c.lines);
    }
}

TEST_F(RichLayout, LinesCoverEveryPositionOnce) {
    // The seed is fixed, so each run of the test goes through the same 200 texts, and the trace
    // names the text and width of a failure.
    std::mt19937 random(7);
    const char* words[] = {"a",    "bb",     "ccc",    "dddddddddddd", "\\'c0\\'e1\\'e2",
                           "-",    "\\tab",  "\\line", "\\par",        "\\b",
                           "\\b0", "\\fs40", "\\fs16"};
    for (int round = 0; round < 200; ++round) {
        std::string body;
        int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            body += words[random() % std::size(words)];
            // One time in three no blank follows, so a control word can run into the next letters:
            // \b before "bb" reads as the word \bbb. Such words have to be survived too.
            body += random() % 3 == 0 ? "" : " ";
        }
        int width = 1 + static_cast<int>(random() % 200);
        SCOPED_TRACE(body + " at " + std::to_string(width));
        const TqvRichLayout& laid = Lay(body, width);
        // A body made of formats alone leaves no text, and such a document has no lines whose
        // front or back could be asked for.
        if (document.isEmpty()) {
            EXPECT_TRUE(laid.Lines().empty());
            continue;
        }
        EXPECT_EQ(laid.Lines().front().Start, 0);
        EXPECT_EQ(laid.Lines().back().End, laid.TextLength());
        int top = 0;
        for (std::size_t i = 0; i < laid.Lines().size(); ++i) {
            const TqvRichLine& line = laid.Lines()[i];
            if (i > 0) {
                EXPECT_EQ(line.Start, laid.Lines()[i - 1].End);
            }
            // The space after one line and the space before the next are added, not merged. The
            // running sum must end at the total height, which includes the space after the last
            // line.
            EXPECT_EQ(line.Top, top + line.SpaceBefore);
            EXPECT_GT(line.Height, 0);
            top = line.Top + line.Height + line.SpaceAfter;
        }
        EXPECT_EQ(laid.HeightFrom(0), top);
    }
}

TEST_F(RichLayout, HeightsFollowTheLargestFontAndTheSpacing) {
    auto small = Arial(10);
    auto large = Arial(20, true);
    // At 96 pixels per inch a pixel is 15 twips, so \sb150 is 10 pixels before the paragraph and
    // \sa300 is 20 after it. The one bold 20 point letter sets the height of the whole first line;
    // \pard drops the spacing for the second.
    const TqvRichLayout& laid = Lay("\\sb150\\sa300 a{\\b\\fs40 b}c\\par\\pard d", 1000);
    ASSERT_EQ(laid.Lines().size(), 2U);
    const TqvRichLine& first = laid.Lines()[0];
    EXPECT_EQ(first.Top, 10);
    EXPECT_EQ(first.Ascent, large->Ascent());
    EXPECT_EQ(first.Height, large->Ascent() + large->Descent());
    const TqvRichLine& second = laid.Lines()[1];
    EXPECT_EQ(second.Top, 10 + first.Height + 20);
    EXPECT_EQ(second.Height, small->Height());
    EXPECT_EQ(laid.HeightFrom(0), second.Top + second.Height);
    EXPECT_EQ(laid.HeightFrom(second.Start), small->Height());
    EXPECT_EQ(laid.HeightFrom(first.End - 1), laid.HeightFrom(0)) << "the line holding it";

    QTextDocument empty;
    TqvRichLayout none(empty, 100);
    EXPECT_TRUE(none.Lines().empty());
    EXPECT_EQ(none.HeightFrom(0), 0);
}

TEST_F(RichLayout, PlacesLinesByIndentsAlignmentAndTabs) {
    auto face = Arial(10);
    int aaaa = face->Width("aaaa");
    // 300 twips are 20 pixels, 150 are 10.
    const TqvRichLayout& indented = Lay("\\li300\\fi150\\ri300 aaaa aaaa aaaa", 40 + 2 * aaaa);
    ASSERT_EQ(LineTexts(indented), (std::vector<std::string>{"aaaa ", "aaaa ", "aaaa"}));
    EXPECT_EQ(indented.Lines()[0].Runs[0].X, 30);
    EXPECT_EQ(indented.Lines()[1].Runs[0].X, 20);

    // Two words a line; the first line's ink ends at `end`, the second starts at `second`.
    int width = 3 * aaaa - 1;
    int ink = 2 * aaaa + face->Width(" ");
    struct Case {
        const char* alignment;
        int end;
        int second;
    } cases[] = {{"\\ql", ink, 0},
                 {"\\qr", width, width - ink},
                 {"\\qc", ink + (width - ink) / 2, (width - ink) / 2},
                 {"\\qj", width, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        const TqvRichLayout& laid = Lay(std::string(c.alignment) + " aaaa aaaa aaaa aaaa", width);
        ASSERT_EQ(LineTexts(laid), (std::vector<std::string>{"aaaa aaaa ", "aaaa aaaa"}));
        // The blank at the line's end counts for no alignment.
        EXPECT_EQ(InkRight(laid.Lines()[0]) - face->Width(" "), c.end);
        EXPECT_EQ(laid.Lines()[1].Runs[0].X, c.second)
            << "a paragraph's last line is not justified";
    }

    // Without stops of its own a paragraph has one each half inch, 48 pixels; \tx1800 sets one at
    // 1800 / 15 = 120.
    const TqvRichLayout& tabs = Lay("a\\tab b\\par\\tx1800 a\\tab b", 1000);
    EXPECT_EQ(tabs.Lines()[0].Runs[1].X, 48) << "every half inch";
    EXPECT_EQ(tabs.Lines()[1].Runs[1].X, 120);
}

TEST_F(RichLayout, BulletsAndNumbersStandAtTheFirstIndent) {
    auto face = Arial(10);
    const std::string bullet = "{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'B7}}";
    const TqvRichLayout& laid = Lay("\\pard" + bullet +
                                        "\\fi-300\\li600 one\\par\\pard{\\*\\pn\\pnlvlbody\\pndec}"
                                        "\\li300 x\\par y",
                                    1000);
    ASSERT_EQ(LineTexts(laid), (std::vector<std::string>{"\x95one", "1.x", "2.y"}));
    const TqvRichLine& one = laid.Lines()[0];
    EXPECT_EQ(one.Runs[0].X, 20);
    EXPECT_EQ(one.Runs[1].X, 40) << "the text at the left indent";
    const TqvRichLine& x = laid.Lines()[1];
    EXPECT_EQ(x.Runs[0].X, 20);
    EXPECT_EQ(x.Runs[1].X, 20 + face->Width("1.") + face->Width(" "));
}

TEST_F(RichLayout, FitTakesWholeLinesFromALineOn) {
    auto face = Arial(10);
    int h = face->Height();
    // The fourth line starts a paragraph with 10 pixels before it. That space counts in the height
    // even when fitting starts at this line, so it needs 10 + h.
    const TqvRichLayout& laid = Lay("l1\\line l2\\line l3\\par\\sb150 l4\\line l5", 1000);
    ASSERT_EQ(laid.Lines().size(), 5U);
    int l4 = laid.Lines()[3].Start;
    struct Case {
        int from;
        int height;
        bool atLeastOne;
        int charTo;
        int lines;
        int used;
    } cases[] = {
        {0, 3 * h, false, l4, 3, 3 * h},
        {0, 3 * h - 1, false, laid.Lines()[2].Start, 2, 2 * h},
        {0, 1000, false, laid.TextLength(), 5, 5 * h + 10},
        {0, h - 1, false, 0, 0, 0},
        {0, h - 1, true, laid.Lines()[1].Start, 1, h},
        {l4, 10 + h, false, laid.Lines()[4].Start, 1, 10 + h},
        {l4, 2 * h + 10, false, laid.TextLength(), 2, 2 * h + 10},
        {laid.TextLength(), 100, false, laid.TextLength(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " in " + std::to_string(c.height));
        // CharTo is where the next part begins, so a caller can go on from there. With atLeastOne
        // a line is taken even if too high, and Used is then h although just h - 1 was available;
        // without it nothing fits and CharTo stays at the start.
        TqvRichFit fit = laid.Fit(c.from, c.height, c.atLeastOne);
        EXPECT_EQ(fit.CharTo, c.charTo);
        EXPECT_EQ(fit.LineCount, c.lines);
        EXPECT_EQ(fit.Used, c.used);
    }
}

TEST_F(RichLayout, DrawsRunsAsTextAtAnyScale) {
    const TqvRichLayout& laid = Lay("\\qc ab {\\cf1\\b cd}\\par\\'c0\\'e1", 200);
    auto face = Arial(10);
    for (double scale : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(scale);
        TMetafileCanvas canvas;
        // The scale applies to the layout's positions and not to the origin: a run at 30 drawn at
        // 0.5 lands at 10 + 15 = 25. The bold splits the first line into two runs, hence three
        // texts.
        laid.Draw(canvas, laid.Fit(0, 1000), TPoint{10, 20}, scale, scale, Rect(0, 0, 1000, 1000));
        std::vector<TMetafileText> texts = canvas.Texts();
        ASSERT_EQ(texts.size(), 3U);
        EXPECT_EQ(texts[0].Text, "ab ");
        EXPECT_EQ(texts[1].Text, "cd");
        EXPECT_EQ(texts[2].Text, "\xC0\xE1");
        const TqvRichLine& first = laid.Lines()[0];
        EXPECT_EQ(texts[0].Position.X, 10 + static_cast<int>(std::lround(first.Runs[0].X * scale)));
        EXPECT_EQ(texts[1].Position.X, 10 + static_cast<int>(std::lround(first.Runs[1].X * scale)));
        EXPECT_EQ(texts[2].Position.Y,
                  20 + static_cast<int>(std::lround(laid.Lines()[1].Top * scale)));
    }
    // One pixel holds no line, and drawing this empty fit must record no text.
    TqvRichFit none = laid.Fit(0, 1);
    TMetafileCanvas canvas;
    laid.Draw(canvas, none, TPoint{0, 0}, 1, 1, Rect(0, 0, 1000, 1000));
    EXPECT_TRUE(canvas.Texts().empty());
}
