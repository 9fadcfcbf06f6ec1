// The rich-text object: registration, properties, expansion of [expression] parts,
// measuring, the parts of a split object, its record, and reports built with it: split
// over pages without a character lost or repeated, loaded from a field, printed into a
// PDF file and drawn onto a recording that a search reads.
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/MetafileCanvas.h"
#include "platform/gui/Printers.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Rich.h"
#include "report/QV_RichLayout.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

// Wraps a body in a small document header: code page 1251, Arial as font 0 and red as colour 1.
// \fs counts half points, so the \fs20 before the body is 10 points, the size that ArialHeight(10)
// measures in the tests below.
std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20 " +
           body + "}";
}

// Reads a file from the Qt resources. A file that does not open fails the test without ending it,
// and the text is then empty.
std::string Fixture(const QString& name) {
    QFile file(":/rich/fixtures/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll().toStdString();
}

// One entry for each text block. A line break inside a paragraph does not start a new block: it
// stays in the entry as U+2028. A document without text still has one block, which gives one empty
// string.
std::vector<std::string> Paragraphs(const TRichEdit& edit) {
    std::vector<std::string> texts;
    for (QTextBlock block = edit.Document().begin(); block.isValid(); block = block.next()) {
        texts.push_back(block.text().toStdString());
    }
    return texts;
}

// The text with paragraph marks as line feeds.
std::string TextOf(const TRichEdit& edit) {
    // The separator depends on the text gathered so far, so empty paragraphs at the start add no
    // line feed.
    std::string text;
    for (const std::string& paragraph : Paragraphs(edit)) {
        text += (text.empty() ? "" : "\n") + paragraph;
    }
    return edit.HasLines() ? text : std::string();
}

// The height of a line of Arial in pixels at 96 to the inch, the unit of the expected heights. 10
// points are 13.33 pixels, rounded to 13; 20 points are 26.67, rounded to 27. The minus sign
// follows the Windows convention: a negative font height is that of the characters, without the
// leading.
int ArialHeight(int points) {
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return FontFaceOf(font)->Height();
}

// Rich-text objects printed into a stream and read back as a prepared page holds them.
class RichPrinting : public ReportFixture {
protected:
    // Print is called here without a build, so the engine's current page, run-time flag and stream
    // version are set by hand. The page owns the object; `rich` just points to it.
    RichPrinting() {
        InitRichUnit();
        AddView("Title");
        page = report->Pages().Pages(0);
        Engine.CurPage = page;
        Engine.RunTime = true;
        Engine.StreamVersion = 25;
        page->Objects.push_back(std::make_unique<TqvRichView>());
        rich = static_cast<TqvRichView*>(page->Objects.back().get());
        rich->Name = "Rich1";
        rich->SetBounds(0, 0, 300, 100);
        rich->InPrepared = true;
    }

    // Reads the stream from its start to its end, so several parts printed one after another come
    // back in the order of printing. A type byte and the class name stand before each record and
    // choose the object to create. InPrepared is set before loading, so that the record is read as
    // one of a prepared page.
    std::vector<std::unique_ptr<TqvRichView>> Printed() {
        std::vector<std::unique_ptr<TqvRichView>> printed;
        stream.SetPosition(0);
        while (stream.Position() < stream.Size()) {
            EXPECT_EQ(ReadStreamByte(stream), kObjectAddIn);
            std::unique_ptr<TqvView> view = CreateObject(kObjectAddIn, ReadStreamString(stream));
            view->InPrepared = true;
            view->LoadFromStream(stream);
            printed.emplace_back(dynamic_cast<TqvRichView*>(view.release()));
        }
        return printed;
    }

    // The object printed whole: its printed text.
    std::string PrintedText(const std::string& rtf) {
        // The stream is emptied before printing, so records of earlier calls are not counted. The
        // check of the count does not end the test, hence the guard before the first element is
        // used.
        rich->RichEditor->LoadFromBytes(rtf);
        stream.Clear();
        rich->Print(stream);
        auto printed = Printed();
        EXPECT_EQ(printed.size(), 1U);
        return printed.empty() ? std::string() : TextOf(*printed[0]->RichEditor);
    }

    TqvPage* page;
    TqvRichView* rich;
    TMemoryStream stream;
};

} // namespace

// The fixture's constructor has registered the class already; this second call must not add
// another entry.
TEST_F(RichPrinting, RegisteredOnceUnderItsClassName) {
    InitRichUnit();
    int entries = 0;
    for (const TqvAddInObject& entry : AddInObjects()) {
        if (entry.ClassName == "TqvRichView") {
            ++entries;
            EXPECT_EQ(entry.ButtonHint, "55223");
            EXPECT_NE(entry.ButtonBitmap, nullptr);
        }
    }
    EXPECT_EQ(entries, 1);
    // Creation by name is how Printed() gets its objects too, so a new object must come out with
    // its type, base name and no text.
    std::unique_ptr<TqvView> made = CreateObject(kObjectAddIn, "TqvRichView");
    auto* view = dynamic_cast<TqvRichView*>(made.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ObjectType, kObjectAddIn);
    EXPECT_EQ(view->BaseName, "Rich");
    EXPECT_EQ(view->ClassName(), "TqvRichView");
    EXPECT_FALSE(view->RichEditor->HasLines());
}

TEST_F(RichPrinting, PropertiesAndTextOnly) {
    rich->RegisterProperties();
    std::vector<std::pair<std::string, int>> tail;
    const auto& properties = rich->Properties();
    // Compares the last six properties in the order of registration, so properties listed before
    // them do not matter here. The list must hold at least six, as the index is unsigned.
    for (std::size_t i = properties.size() - 6; i < properties.size(); ++i) {
        tail.emplace_back(properties[i]->Name, properties[i]->PropKind);
    }
    EXPECT_EQ(tail, (std::vector<std::pair<std::string, int>>{{"GapX", 2},
                                                              {"GapY", 2},
                                                              {"Lines", 320},
                                                              {"Stretched", 8},
                                                              {"TextOnly", 8},
                                                              {"DataField", 321}}));
    Variant value;
    rich->GetPropertyValue("TextOnly", value);
    EXPECT_FALSE(value.AsBoolean());
    // The three spellings of the name reach the same property: names are matched without regard to
    // case. The property has no store of its own beside the flag bit, which is checked after each
    // change.
    rich->SetPropertyValue("textonly", Variant(true));
    EXPECT_EQ(rich->Flags & kFlagTextOnly, kFlagTextOnly);
    rich->GetPropertyValue("TEXTONLY", value);
    EXPECT_TRUE(value.AsBoolean());
    rich->SetPropertyValue("TextOnly", Variant(false));
    EXPECT_EQ(rich->Flags & kFlagTextOnly, 0);
}

// Each body goes through Print and is read back from the record. The value 'b' CR LF 'c' breaks
// the paragraph it is put into: "a ['b' + CRLF + 'c'] d" becomes the paragraphs "a b" and "c d". A
// bracket that is not closed stays as text while the expression before it is still expanded.
TEST_F(RichPrinting, ExpressionsArePrintedAsTheirValues) {
    struct Case {
        const char* name;
        std::string body;
        bool textOnly;
        std::string printed;
    } cases[] = {
        {"a sum", "Sum: [1+1] MB", false, "Sum: 2 MB"},
        {"text only keeps the brackets", "Sum: [1+1] MB", true, "Sum: [1+1] MB"},
        {"a field and a text", "[Query1.\"NAME\"] and ['x' + 'y']", false, "Ann and xy"},
        {"inserted text is not expanded again", "['[1+1]']", false, "[1+1]"},
        {"a value with line ends", "a ['b' + CRLF + 'c'] d", false, "a b\nc d"},
        {"no closing bracket", "[1+1] [2", false, "2 [2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags are replaced as a whole, so a text-only case leaves nothing behind for the
        // next one.
        rich->Flags = static_cast<std::uint16_t>(c.textOnly ? kFlagStretched | kFlagTextOnly
                                                            : kFlagStretched);
        EXPECT_EQ(PrintedText(Rtf(c.body)), c.printed);
    }
}

TEST_F(RichPrinting, AValueTakesTheFormatOfItsBracket) {
    rich->RichEditor->LoadFromBytes(Rtf("a {\\cf1\\b [1+1]} b"));
    rich->Print(stream);
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 1U);
    QTextDocument& document = printed[0]->RichEditor->Document();
    ASSERT_EQ(document.toPlainText().toStdString(), "a 2 b");
    QTextCursor cursor(&document);
    // A cursor gives the format of the character before it. In "a 2 b" position 3 is just after
    // the 2, and position 5 just after the b, where the bracket's red must have ended.
    cursor.setPosition(3);
    EXPECT_EQ(RichTextColor(cursor.charFormat()), clRed);
    EXPECT_GE(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(5);
    EXPECT_EQ(RichTextColor(cursor.charFormat()), clNone);
    EXPECT_EQ(TextOf(*rich->RichEditor), "a [1+1] b") << "the object keeps its own text";
}

// The height is that of the lines plus GapY above and below; without text, 8 stands in for the
// lines. Spacing after a paragraph counts even after the last one: \sa300 is 300 twips, 15 points,
// which is 20 pixels at 96 to the inch. \fs40 is 20 points.
TEST_F(RichPrinting, MeasuresItsLayout) {
    int h = ArialHeight(10);
    struct Case {
        const char* name;
        std::string rtf; // empty: no text at all
        int gapY;
        int height;
    } cases[] = {
        {"empty", "", 1, 8 + 2},
        {"empty, wider gaps", "", 5, 8 + 10},
        {"one line", Rtf("one line"), 1, h + 2},
        {"one line, no gaps", Rtf("one line"), 0, h},
        {"two paragraphs", Rtf("one\\par two"), 2, 2 * h + 4},
        {"spacing after", Rtf("\\sa300 one"), 1, h + 20 + 2},
        {"a large font", Rtf("\\fs40 big"), 1, ArialHeight(20) + 2},
        {"an expression", Rtf("[1+1]"), 1, h + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rtf.empty()) {
            rich->RichEditor->Clear();
        } else {
            rich->RichEditor->LoadFromBytes(c.rtf);
        }
        rich->GapY = c.gapY;
        EXPECT_EQ(rich->CalcHeight(), c.height);
        Variant result;
        // The method called by name from a report must give the same height as the direct call.
        rich->CallMethod("CALCHEIGHT", Null(), Null(), Null(), result);
        EXPECT_EQ(result.AsInteger(), c.height);
    }
    // A hidden object takes no height, but its minimum height stays 8, with neither the gaps nor
    // the visibility counted in.
    rich->Visible = 0;
    EXPECT_EQ(rich->CalcHeight(), 0);
    EXPECT_EQ(rich->MinHeight(), 8);
}

// Five lines are printed as three parts: two lines, two lines, then the last. Each Print goes on
// where the one before stopped, and RemainHeight tells afterwards what the part left unused, with
// the gaps added.
TEST_F(RichPrinting, PartsTakeWhatFitsAndTheRestContinues) {
    int h = ArialHeight(10);
    rich->RichEditor->LoadFromBytes(Rtf("l1\\line l2\\line l3\\par l4 [1+1]\\line l5"));
    rich->GapY = 2;
    rich->FrameWidth = 1;
    ASSERT_EQ(rich->CalcHeight(), 5 * h + 4);
    // Two and a half lines fit into the first part.
    rich->Height = 2 * h + h / 2 + 4;
    // Asks Print for a part instead of the whole object. Print sets the mode back to 0, so it is
    // set again before each further part.
    rich->SplitMode = 2;
    rich->Print(stream);
    EXPECT_EQ(rich->SplitMode, 0);
    // With h at 16, the height is 44; less the gaps of 4 it is 40, which holds two lines of 16 and
    // leaves 8. The remainder is then 8 + 4 = 12.
    EXPECT_EQ(rich->RemainHeight(), h / 2 + 4) << "the unused height and the gaps";
    // Room for exactly two lines: nothing is left over but the gaps.
    rich->Height = 2 * h + 4;
    rich->SplitMode = 2;
    rich->Print(stream);
    EXPECT_EQ(rich->RemainHeight(), 4);
    rich->Height = 100;
    rich->SplitMode = 2;
    rich->Print(stream);
    // Equal positions mean that the text is used up. The unused part of the 100 is then not
    // reported, unlike the half line after the first part.
    EXPECT_EQ(rich->CharFrom, rich->CharTo);
    EXPECT_EQ(rich->RemainHeight(), 4) << "no text left: nothing is owed";
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 3U);
    // The break between two lines of a part is kept, U+2028 within a paragraph and a paragraph
    // mark between two. The break at which the text was cut belongs to neither part.
    EXPECT_EQ(TextOf(*printed[0]->RichEditor), "l1\xE2\x80\xA8l2");
    EXPECT_EQ(TextOf(*printed[1]->RichEditor), "l3\nl4 2");
    EXPECT_EQ(TextOf(*printed[2]->RichEditor), "l5");
    // The parts are cut from the expanded text; the object still holds all five lines and the
    // bracket.
    EXPECT_EQ(TextOf(*rich->RichEditor), "l1\xE2\x80\xA8l2\xE2\x80\xA8l3\nl4 [1+1]\xE2\x80\xA8l5");
}

// \fs96 is 48 points, 64 pixels, which cannot fit into a height of 30. The first part stays empty,
// as a taller place might follow; the second takes the line although it is cut, and the third goes
// on with the small text.
TEST_F(RichPrinting, ALineTallerThanTwoPartsInARowIsPrintedCut) {
    rich->RichEditor->LoadFromBytes(Rtf("\\fs96 Big\\par\\fs20 small"));
    rich->GapY = 0;
    // The text is measured before the first part, the same order as in the test above; the result
    // itself is not needed.
    rich->CalcHeight();
    for (int part = 0; part < 3; ++part) {
        rich->Height = 30;
        rich->SplitMode = 2;
        rich->Print(stream);
    }
    auto printed = Printed();
    ASSERT_EQ(printed.size(), 3U);
    EXPECT_EQ(TextOf(*printed[0]->RichEditor), "") << "nothing fits at first";
    EXPECT_EQ(TextOf(*printed[1]->RichEditor), "Big") << "the object would never move on";
    EXPECT_EQ(TextOf(*printed[2]->RichEditor), "small");
}

// A record is the common part of a view, one byte that tells whether content follows, a 32-bit end
// position and then the content as RTF. Paragraph marks without any letters count as content.
TEST_F(RichPrinting, RecordsWithAndWithoutContent) {
    Engine.StreamVersion = 25;
    struct Case {
        const char* name;
        std::string rtf;
        std::uint8_t flag;
    } cases[] = {
        {"empty", "", 0}, {"paragraph marks only", Rtf("\\par\\par"), 1}, {"text", Rtf("x"), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TqvRichView view;
        view.Name = "R";
        if (!c.rtf.empty()) {
            view.RichEditor->LoadFromBytes(c.rtf);
        }
        TMemoryStream written;
        view.SaveToStream(written);
        // A marker behind the record: it can be read in the end just when loading stops exactly at
        // the record's end.
        WriteStreamString(written, "after");
        // A plain view with the same name is saved alone to learn how long the common part is.
        // This holds as long as both views have the same common properties.
        TqvView common;
        common.Name = "R";
        TMemoryStream alone;
        common.SaveToStream(alone);
        written.SetPosition(alone.Size());
        EXPECT_EQ(ReadStreamByte(written), c.flag);
        // The end is a position counted from the start of the stream, not a length. Without
        // content it is the position just behind the field itself.
        std::int32_t end = ReadStreamInt(written);
        if (c.flag == 0) {
            EXPECT_EQ(end, written.Position()) << "the next entry follows directly";
        } else {
            std::string content(static_cast<std::size_t>(end - written.Position()), '\0');
            written.ReadBuffer(content.data(), end - written.Position());
            EXPECT_TRUE(content.starts_with("{\\rtf1\\ansi\\ansicpg1251"));
        }
        written.SetPosition(0);
        TqvRichView read;
        // The object has text before it loads, so a record without content must clear it rather
        // than leave it as it was.
        read.RichEditor->LoadFromBytes(Rtf("old"));
        read.LoadFromStream(written);
        EXPECT_EQ(Paragraphs(*read.RichEditor), Paragraphs(*view.RichEditor));
        EXPECT_EQ(ReadStreamString(written), "after");
    }
}

TEST_F(RichPrinting, ADamagedEndPositionIsRefused) {
    TqvRichView view;
    view.Name = "R";
    view.RichEditor->LoadFromBytes(Rtf("text"));
    TMemoryStream written;
    view.SaveToStream(written);
    TqvView common;
    common.Name = "R";
    TMemoryStream alone;
    common.SaveToStream(alone);
    // Skips the common part and the content byte, and so stands at the end position.
    std::int64_t endField = alone.Size() + 1;
    // Three ends that cannot be right: one past the end of the stream, one inside the four bytes
    // of the field itself, and a negative one.
    for (std::int32_t end : {static_cast<std::int32_t>(written.Size() + 1),
                             static_cast<std::int32_t>(endField + 3), -1}) {
        SCOPED_TRACE(end);
        // Writing over the field in place keeps the length of the record and the bytes around it.
        // Loading must then fail with a read error before it trusts the position.
        written.SetPosition(endField);
        WriteStreamInt(written, end);
        written.SetPosition(0);
        TqvRichView read;
        EXPECT_THROW(read.LoadFromStream(written), EReadError);
    }
}

namespace {

// Reports built with rich-text objects.
class RichBuild : public BuildFixture {
protected:
    RichBuild() { InitRichUnit(); }

    // Adds the object to the page, which owns it from then on. The reference is taken before the
    // pointer is moved; the object itself stays where it is, so the caller can go on setting its
    // properties.
    TqvRichView& AddRich(const std::string& name, int left, int top, int width, int height,
                         const std::string& rtf) {
        auto view = std::make_unique<TqvRichView>();
        view->Name = name;
        view->SetBounds(left, top, width, height);
        view->RichEditor->LoadFromBytes(rtf);
        TqvRichView& rich = *view;
        Page().Objects.push_back(std::move(view));
        return rich;
    }

    // The rich-text objects of every prepared page, page by page.
    std::vector<std::vector<TqvRichView*>> PreparedRich() {
        // A page's objects are loaded before they are looked at. A page without rich text still
        // gets an empty entry, so the index is the page number. The pointers belong to the
        // prepared pages.
        std::vector<std::vector<TqvRichView*>> pages;
        TqvEMFPages& prepared = report->EMFPages();
        for (int i = 0; i < prepared.Count(); ++i) {
            prepared.LoadPageObjects(i);
            pages.emplace_back();
            for (const auto& view : prepared.Pages(i).Page->Objects) {
                if (auto* rich = dynamic_cast<TqvRichView*>(view.get())) {
                    pages.back().push_back(rich);
                }
            }
        }
        return pages;
    }
};

// A long text: paragraphs of several lengths, each with an expression.
std::string LongBody(int paragraphs, std::string& expanded) {
    // Paragraph i has i % 7 * 4 + 1 words, from 1 to 25, and each fifth one is set in 14 points,
    // so line counts and line heights vary. Paragraph 1 is "P1 [1+1] word0 ... word4" and is
    // expected as "P1 2 word0 ... word4". The expected text is appended to `expanded`, which must
    // be empty at the call; U+2029 stands between its paragraphs.
    std::string body;
    for (int i = 0; i < paragraphs; ++i) {
        std::string words;
        for (int w = 0; w <= i % 7 * 4; ++w) {
            words += " word" + std::to_string(w);
        }
        body += (i > 0 ? "\\par " : "") + std::string(i % 5 == 0 ? "{\\fs28 " : "{") + "P" +
                std::to_string(i) + " [1+1]" + words + "}";
        expanded +=
            (i > 0 ? "\xE2\x80\xA9" : "") + std::string("P") + std::to_string(i) + " 2" + words;
    }
    return body;
}

// The raw text keeps U+2028 and U+2029 apart, where the plain text would turn both into line feeds
// and hide which kind of break a part holds.
std::string RawText(const TRichEdit& edit) {
    return edit.Document().toRawText().toStdString();
}

// Whether the parts' texts, in order, make up `whole`: each part goes on where the one
// before ended, and a part that ends with a paragraph leaves out its mark. Empty parts
// are left out. Describes the first part that does not.
::testing::AssertionResult JoinBack(const std::vector<std::string>& parts,
                                    const std::string& whole) {
    const std::string mark = "\xE2\x80\xA9";
    // The place in `whole` up to which the parts agree. It moves on after a match alone, so it
    // cannot pass the end and both compares stay in range.
    std::size_t at = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& text = parts[i];
        if (whole.compare(at, text.size(), text) != 0) {
            return ::testing::AssertionFailure()
                   << "part " << i << " at " << at << ": " << text.substr(0, 60) << "\nexpected "
                   << whole.substr(at, 60);
        }
        at += text.size();
        // For the parts "a" and "b" of "a", mark, "b", the mark is stepped over after "a", so "b"
        // matches next. An empty part steps over nothing, or it would swallow the mark of a blank
        // paragraph. A cut inside a paragraph finds no mark here, so even a space lost at the cut
        // makes the next part fail.
        if (!text.empty() && whole.compare(at, mark.size(), mark) == 0) {
            at += mark.size();
        }
    }
    // Each part can match and the end of the text still be missing, for instance when the last
    // part was never printed.
    if (at != whole.size()) {
        return ::testing::AssertionFailure() << "lost after " << at << ": " << whole.substr(at, 60);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(RichBuild, SplitsJoinBackWithoutACharacterLostOrRepeated) {
    std::string expanded;
    std::string body = LongBody(120, expanded);
    struct Case {
        // Different header heights move the bottom of the page against the lines, so the cuts fall
        // at different places in the text; gaps, frames and spacing change the room inside a part.
        int headerHeight;
        int gapY;
        float frameWidth;
        int spaceAfter; // twips
    } cases[] = {
        {0, 1, 1, 0}, {37, 2, 1, 0}, {111, 0, 0, 120}, {250, 3, 2.5F, 60}, {413, 1, 1, 300}};
    // Added once for all cases: clearing the pages below removes the bands and objects but not the
    // data source.
    AddSource("DataSource", AddNumbers("Data", 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headerHeight);
        report->Pages().Clear();
        if (c.headerHeight > 0) {
            AddBand(btPageHeader, "Header", 0, c.headerHeight);
            AddMemo("HeaderText", 0, 0, 100, 20, "Header");
        }
        TqvBandView& band = AddBand(btMasterData, "Band1", c.headerHeight + 10, 40, "DataSource");
        // The band starts at a height of 40 and has to grow with the text, over several pages.
        band.Flags |= kBandStretched;
        TqvRichView& rich = AddRich("Rich1", 20, c.headerHeight + 10, 400, 40,
                                    Rtf("\\sa" + std::to_string(c.spaceAfter) + " " + body));
        rich.GapY = c.gapY;
        rich.FrameWidth = c.frameWidth;
        rich.FrameTyp = kFrameLeft | kFrameTop | kFrameRight | kFrameBottom;
        ASSERT_TRUE(Build()) << errorText;

        std::vector<std::string> parts;
        // A band that does not fit below the header starts on the next page.
        for (const auto& onPage : PreparedRich()) {
            // One object is printed once, so a page can hold one part of it at most.
            ASSERT_LE(onPage.size(), 1U);
            if (onPage.empty()) {
                continue;
            }
            const TqvRichView& part = *onPage[0];
            parts.push_back(RawText(*part.RichEditor));
            // Drawn at its size the part shows every line it holds.
            TqvRichLayout layout(part.RichEditor->Document(), part.Width - 2 * part.GapX);
            const TqvRichLine& last = layout.Lines().back();
            EXPECT_LE(last.Top + last.Height + 2 * part.GapY, part.Height)
                << "part " << parts.size();
        }
        EXPECT_TRUE(JoinBack(parts, expanded));
        // With fewer parts the text would hardly have been split, and joining it back would prove
        // little.
        EXPECT_GE(parts.size(), 3U);
        // The engine's state outlives a build, so an error is cleared before the next case builds.
        Engine.ErrorFlag = false;
        Engine.ErrorText.clear();
    }
}

// The memo of 300 lines beside the rich text makes the band go on after the rich text has ended.
// The parts printed from there on may be empty, which JoinBack passes over, and the text must not
// start again. The bounds on the page count catch a build that goes on adding blank pages.
TEST_F(RichBuild, ABandTallerThanTheTextEndsAfterIt) {
    std::string expanded;
    std::string body = LongBody(40, expanded);
    AddSource("DataSource", AddNumbers("Data", 1));
    TqvBandView& band = AddBand(btMasterData, "Band1", 10, 40, "DataSource");
    band.Flags |= kBandStretched;
    std::string lines;
    for (int i = 0; i < 300; ++i) {
        lines += "line " + std::to_string(i) + "\r\n";
    }
    AddMemo("Tall", 450, 10, 200, 20, lines);
    AddRich("Rich1", 20, 10, 400, 40, Rtf(body));
    ASSERT_TRUE(Build()) << errorText;
    std::vector<std::string> parts;
    for (const auto& onPage : PreparedRich()) {
        for (const TqvRichView* part : onPage) {
            parts.push_back(RawText(*part->RichEditor));
        }
    }
    EXPECT_TRUE(JoinBack(parts, expanded));
    EXPECT_GE(parts.size(), 2U);
    EXPECT_GE(report->EMFPages().Count(), 3);
    EXPECT_LE(report->EMFPages().Count(), 5) << "the blank rest of the object ends with the band";
}

TEST_F(RichBuild, LoadedFromAFieldPrintedIntoAPdfAndFoundOnARecording) {
    auto* docs = new TMemDataSet(&form);
    docs->SetName("Docs");
    docs->AddColumn("DOC", ftBlob);
    docs->AddRow({Variant(Fixture("rich_windows.rtf"))});
    AddSource("DocsSource", *docs);
    TqvBandView& band = AddBand(btMasterData, "Band1", 40, 100, "DocsSource");
    band.Flags |= kBandStretched;
    TqvRichView& rich = AddRich("Rich1", 20, 40, 500, 100, Rtf("template text"));
    // The memo names the field whose content replaces the template text. None of the paragraphs
    // expected below comes from the template.
    rich.Memo.SetText("[Docs.DOC]");
    ASSERT_TRUE(Build()) << errorText;

    auto pages = PreparedRich();
    ASSERT_EQ(pages.size(), 1U);
    ASSERT_EQ(pages[0].size(), 1U);
    EXPECT_EQ(Paragraphs(*pages[0][0]->RichEditor),
              (std::vector<std::string>{"Отчёт о трафике", "Всего передано: 2 МБ (≈10№)", "почта",
                                        "веб", "Конец"}));

    const TqvPageInfo& info = report->EMFPages().Pages(0);
    TMetafileCanvas recording;
    // A rectangle of the page's own size draws at scale 1.
    report->EMFPages().DrawShownPage(0, recording, Rect(0, 0, info.PrnInfo.Pgw, info.PrnInfo.Pgh));
    bool found = false;
    for (const TMetafileText& text : recording.Texts()) {
        // The recording holds its texts in the ANSI code page, so the UTF-8 word is converted
        // before the search. It is looked for within single recorded pieces, and one hit is
        // enough.
        found = found || text.Text.find(Utf8ToAnsi("трафике")) != std::string::npos;
    }
    EXPECT_TRUE(found) << "a search of the preview finds the text";

    TempFolder folder;
    std::string file = folder.File("rich.pdf");
    TPrinter& printer = Printer();
    // The file name has to be set before the document begins. It is emptied again at the end, as
    // the printer is shared and a later document would otherwise go to this file.
    printer.SetOutputFileName(file);
    printer.BeginDoc();
    report->EMFPages().DrawShownPage(0, printer.Canvas(),
                                     Rect(0, 0, printer.PageWidth(), printer.PageHeight()));
    printer.EndDoc();
    printer.SetOutputFileName("");
    // Needs the pdftotext tool on the machine; "-" makes it write to standard output. It runs
    // after EndDoc, when the file is complete.
    QString text = RunTool("pdftotext", {QString::fromStdString(file), "-"});
    for (const char* expected : {"Отчёт о трафике", "Всего передано: 2 МБ", "почта", "Конец"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected)))
            << expected << " in " << text.toStdString();
    }
}

// Loading the object alone throws on such an end position. Within a template the report has to get
// over that and still read the object that follows.
TEST_F(RichBuild, ATemplateReadsOnAfterARichRecordWithADamagedEnd) {
    AddRich("Rich1", 0, 0, 100, 20, Rtf("damaged"));
    AddMemo("After", 0, 30, 100, 20, "kept");
    TMemoryStream stream;
    report->SaveToStream(stream);
    std::string bytes(reinterpret_cast<const char*>(stream.Memory()),
                      static_cast<std::size_t>(stream.Size()));
    // The end position stands just before the content.
    std::size_t content = bytes.find("{\\rtf1");
    ASSERT_NE(content, std::string::npos);
    stream.SetPosition(static_cast<std::int64_t>(content) - 4);
    WriteStreamInt(stream, static_cast<std::int32_t>(stream.Size() + 100));
    stream.SetPosition(0);
    report->LoadFromStream(stream);
    auto* after = dynamic_cast<TqvMemoView*>(report->FindObject("After"));
    ASSERT_NE(after, nullptr);
    // The text of the list ends each line with CR LF, the last one too.
    EXPECT_EQ(after->Memo.Text(), "kept\r\n");
}

// The page is drawn into rectangles of one, two and three times its size, all with the corner at
// (5, 7). Distances are therefore compared from that corner: a text at X 105 at scale 1 is 100
// away from it and belongs at 205 at scale 2 and at 305 at scale 3.
TEST_F(RichBuild, DrawnAtTheScaleOfThePage) {
    AddRich("Rich1", 100, 200, 300, 60, Rtf("scaled"));
    ASSERT_TRUE(Build()) << errorText;
    const TqvPageInfo& info = report->EMFPages().Pages(0);
    std::vector<TPoint> positions;
    for (int scale : {1, 2, 3}) {
        TMetafileCanvas recording;
        report->EMFPages().DrawShownPage(
            0, recording, Rect(5, 7, 5 + info.PrnInfo.Pgw * scale, 7 + info.PrnInfo.Pgh * scale));
        std::vector<TMetafileText> texts = recording.Texts();
        // The word must be recorded in one piece, or its position could not be compared between
        // the scales.
        ASSERT_EQ(texts.size(), 1U);
        EXPECT_EQ(texts[0].Text, "scaled");
        positions.push_back(texts[0].Position);
    }
    for (int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        const TPoint& p = positions[static_cast<std::size_t>(scale - 1)];
        // The first position is in whole pixels, so an error of up to one pixel in it grows with
        // the scale; the tolerance grows in the same way.
        EXPECT_NEAR(p.X - 5, (positions[0].X - 5) * scale, scale);
        EXPECT_NEAR(p.Y - 7, (positions[0].Y - 7) * scale, scale);
    }
}
