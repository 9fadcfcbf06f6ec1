// RTF read into documents and written from them: text and its escapes, code pages,
// character and paragraph formats, bullets, skipped destinations, damaged and deeply
// nested data, a file as the Windows rich-edit control writes it, and round trips.
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

#include "report/QV_RichEdit.h"
#include "report/QV_RichRtf.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A line break inside a paragraph stays in its text as U+2028 and makes no new entry. A Qt
// document has at least one block, so an empty one gives one empty text.
std::vector<std::string> Paragraphs(const QTextDocument& document) {
    std::vector<std::string> texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts.push_back(block.text().toStdString());
    }
    return texts;
}

// The format of the character at a document position.
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    // A cursor reports the format of the character before it, hence the step to position + 1. The
    // cast is there because QTextCursor takes a document it could change; nothing is changed here.
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

std::string Family(const QTextDocument& document, int position) {
    return RichFontFamily(FormatAt(document, position), document).toStdString();
}

std::string Fixture(const QString& name) {
    QFile file(":/rich/fixtures/" + name);
    // The file comes from the resources built into the test program. If it cannot be opened, the
    // test is marked failed but goes on with an empty string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll().toStdString();
}

std::string Rtf(const std::string& body) {
    // Font 0 has the Cyrillic charset and font 1 the Western one, so the same byte can give
    // different letters under each. No blank follows the font table, so a blank at the start of a
    // body would be text. No size is set either.
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
           "{\\f1\\fnil\\fcharset0 Courier New;}}" +
           body + "}";
}

} // namespace

TEST(RichRtf, TextEscapesAndCodePages) {
    struct Case {
        const char* name;
        std::string rtf;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"cyrillic bytes", Rtf("\\f0 \\'ce\\'f2\\'f7\\'b8\\'f2"), {"Отчёт"}},
        {"western font", Rtf("\\f1 caf\\'e9 \\'80"), {"café €"}},
        {"unicode with fallback", Rtf("\\u1071?\\u8776?x"), {"Я≈x"}},
        {"two fallback bytes", Rtf("\\uc2\\u937\\'3f\\'3fz"), {"Ωz"}},
        {"negative unicode", Rtf("\\u-3913?"), {"\xEF\x82\xB7"}},
        {"escaped symbols",
         Rtf("a\\\\b\\{c\\}d\\~e"),
         {"a\\b{c}d\xC2\xA0"
          "e"}},
        {"tab and line",
         Rtf("a\\tab b\\line c"),
         {"a\tb\xE2\x80\xA8"
          "c"}},
        {"named characters", Rtf("\\lquote x\\rquote \\emdash\\bullet"), {"‘x’—•"}},
        {"line ends in the data are no text", Rtf("ab\r\ncd"), {"abcd"}},
        {"nor other control characters but the tab",
         Rtf(std::string("a\0b\x01", 4) + "\\'07c\\u31?d\tx"),
         {"abcd\tx"}},
        {"last mark ends the last paragraph", Rtf("a\\par b\\par"), {"a", "b"}},
        {"an empty last paragraph", Rtf("a\\par\\par"), {"a", ""}},
        {"no mark at all", Rtf("a\\par b"), {"a", "b"}},
        {"hidden text", Rtf("a{\\v hidden}b"), {"ab"}},
        {"skipped destinations",
         Rtf("{\\info{\\title T}{\\author A}}{\\*\\generator G;}{\\*\\unknown u}"
             "{\\stylesheet{\\s0 Normal;}}{\\pict\\wmetafile8 0a0b}x"),
         {"x"}},
        {"field result", Rtf("{\\field{\\*\\fldinst HYPERLINK \"u\"}{\\fldrslt link}}"), {"link"}},
        {"binary run", Rtf("{\\pict\\bin4 {}\\}}x"), {"x"}},
        {"text after the root group", Rtf("x") + "ignored", {"x"}},
    };
    // A final \par closes the last paragraph and opens no other, so "a\par b\par" has two
    // paragraphs, as it has without the last mark; an empty last paragraph takes a second \par.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        ReadRtf(c.rtf, document);
        EXPECT_EQ(Paragraphs(document), c.paragraphs);
    }
}

TEST(RichRtf, CharacterFormats) {
    QTextDocument document;
    // The colour table starts with an empty entry, so \cf0 means no colour of its own, \cf1 is red
    // and \highlight2 takes navy. The blank after a control word ends it, so the text is nine
    // letters in a row, the letter's position being the row in the table.
    ReadRtf(Rtf("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\\f0\\fs20 "
                "a\\b b\\b0\\i c\\i0\\ul d\\ulnone\\strike e\\strike0\\cf1 f\\cf0\\f1\\fs28 "
                "g\\highlight2 h\\plain i"),
            document);
    struct Case {
        int position;
        const char* family;
        double size;
        bool bold, italic, underline, strike;
        TColor color, background;
    } cases[] = {
        {0, "Arial", 10, false, false, false, false, clNone, clNone},
        {1, "Arial", 10, true, false, false, false, clNone, clNone},
        {2, "Arial", 10, false, true, false, false, clNone, clNone},
        {3, "Arial", 10, false, false, true, false, clNone, clNone},
        {4, "Arial", 10, false, false, false, true, clNone, clNone},
        {5, "Arial", 10, false, false, false, false, clRed, clNone},
        {6, "Courier New", 14, false, false, false, false, clNone, clNone},
        {7, "Courier New", 14, false, false, false, false, clNone, clNavy},
        {8, "Arial", 12, false, false, false, false, clNone, clNone},
    };
    // Checked before the formats, because a stray blank or a lost letter would shift the positions
    // below.
    ASSERT_EQ(Paragraphs(document), std::vector<std::string>{"abcdefghi"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        QTextCharFormat format = FormatAt(document, c.position);
        EXPECT_EQ(Family(document, c.position), c.family);
        // \fs counts half points, so \fs28 is 14. After \plain the last letter is back to font 0,
        // 12 points and no background.
        EXPECT_EQ(RichFontSize(format, document), c.size);
        EXPECT_EQ(format.fontWeight() >= QFont::Bold, c.bold);
        EXPECT_EQ(format.fontItalic(), c.italic);
        EXPECT_EQ(format.fontUnderline(), c.underline);
        EXPECT_EQ(format.fontStrikeOut(), c.strike);
        EXPECT_EQ(RichTextColor(format), c.color);
        EXPECT_EQ(RichBackground(format), c.background);
    }
}

TEST(RichRtf, ParagraphFormatsHoldUntilPard) {
    QTextDocument document;
    // Twips become pixels at 15 to one: 300, 150 and -150 give 20, 10 and -10, the spaces 60 and
    // 120 give 4 and 8, and the stop at 1440 lands at 96.
    ReadRtf(Rtf("\\qc\\li300\\ri150\\fi-150\\sb60\\sa120\\tx720\\tx1440 a\\par "
                "b\\par\\pard\\qr c\\par\\pard\\qj d\\par\\pard e"),
            document);
    ASSERT_EQ(Paragraphs(document), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    QTextBlock block = document.begin();
    // The second paragraph has no format words and must still have the whole format of the first.
    // The loop also moves the block on, so the checks after it start at "c", where \pard has
    // cleared the indents.
    for (int i = 0; i < 2; ++i, block = block.next()) {
        SCOPED_TRACE(i);
        QTextBlockFormat format = block.blockFormat();
        EXPECT_EQ(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_DOUBLE_EQ(format.leftMargin(), 20);
        EXPECT_DOUBLE_EQ(format.rightMargin(), 10);
        EXPECT_DOUBLE_EQ(format.textIndent(), -10);
        EXPECT_DOUBLE_EQ(format.topMargin(), 4);
        EXPECT_DOUBLE_EQ(format.bottomMargin(), 8);
        ASSERT_EQ(format.tabPositions().size(), 2);
        EXPECT_DOUBLE_EQ(format.tabPositions()[1].position, 96);
    }
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_DOUBLE_EQ(block.blockFormat().leftMargin(), 0);
    block = block.next();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    block = block.next();
    EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST(RichRtf, BulletsAndNumbersMakeLists) {
    // The \pntext group repeats the marker as plain text for readers that don't know \pn. It must
    // be dropped, or the paragraphs would start with a bullet or "1.".
    const std::string bullet = "{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0"
                               "{\\pntxtb\\'B7}}";
    const std::string number = "{\\pntext\\f0 1.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0"
                               "\\pnstart1\\pndec{\\pntxta.}}";
    QTextDocument document;
    // "two" and "second" carry no \pn group and stay in the list, because the numbering lasts
    // until \pard. "word" has just \ls1, the form that refers to a list table.
    ReadRtf(Rtf("\\pard" + bullet +
                "\\fi-360\\li360 one\\par{\\pntext\\f2\\'B7\\tab}two\\par"
                "\\pard plain\\par\\pard" +
                number +
                "first\\par second\\par"
                "\\pard\\ls1 word\\par"),
            document);
    ASSERT_EQ(Paragraphs(document),
              (std::vector<std::string>{"one", "two", "plain", "first", "second", "word"}));
    std::vector<QTextBlock> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks.push_back(block);
    }
    ASSERT_NE(blocks[0].textList(), nullptr);
    EXPECT_EQ(blocks[0].textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(blocks[1].textList(), blocks[0].textList()) << "consecutive bullets, one list";
    EXPECT_EQ(blocks[2].textList(), nullptr);
    ASSERT_NE(blocks[3].textList(), nullptr);
    EXPECT_EQ(blocks[3].textList()->format().style(), QTextListFormat::ListDecimal);
    // Qt counts items from 0, so 1 is the second item.
    EXPECT_EQ(blocks[4].textList()->itemNumber(blocks[4]), 1);
    ASSERT_NE(blocks[5].textList(), nullptr) << "a paragraph of a word-processor's list";
    EXPECT_NE(blocks[5].textList(), blocks[4].textList());

    // Written and read back, each list paragraph's text starts where it did.
    QTextDocument again;
    // A marker written wrongly would come back as letters in the text, so comparing the paragraphs
    // is enough to catch it.
    ReadRtf(WriteRtf(document), again);
    EXPECT_EQ(Paragraphs(again), Paragraphs(document)) << WriteRtf(document);
}

TEST(RichRtf, FontTableNames) {
    // The name in \fname wins over the one with the " CYR" ending, and without \fname that ending
    // is cut off. The digits of \panose are no part of a name. Entries may stand without groups of
    // their own, parted by semicolons. A font number that the table lacks falls back to Arial.
    struct Case {
        const char* table;
        const char* family;
    } cases[] = {
        {"{\\f0\\fswiss\\fcharset204{\\*\\fname Arial;}Arial CYR;}", "Arial"},
        {"{\\f0\\fswiss\\fcharset204 Times New Roman CYR;}", "Times New Roman"},
        {"{\\f0\\fnil\\fcharset204{\\*\\panose 020b0604020202020204}Verdana;}", "Verdana"},
        {"\\f0\\fnil Tahoma;\\f1\\fnil Arial;", "Tahoma"},
        {"{\\f3\\fnil Tahoma;}", "Arial"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QTextDocument document;
        ReadRtf(std::string("{\\rtf1\\ansi\\deff0{\\fonttbl") + c.table + "}\\f0 x}", document);
        EXPECT_EQ(Family(document, 0), c.family);
    }
}

TEST(RichRtf, DamagedDataReadsAsPlainText) {
    // \bin99 promises 99 bytes but four are left before the data ends. The reader throws and
    // leaves the document empty, not half filled.
    const std::string damaged = Rtf("ok{\\pict\\bin99 ab}");
    QTextDocument document;
    EXPECT_THROW(ReadRtf(damaged, document), ERtfError);
    EXPECT_TRUE(document.isEmpty());

    TRichEdit edit;
    // The edit control does not pass the error on: it shows the bytes themselves as text, in Arial
    // 10.
    edit.LoadFromBytes(damaged);
    EXPECT_EQ(edit.Document().toPlainText().toStdString(), damaged);
    // The three kinds of line end each close one paragraph, and \r\n counts once, so no empty
    // paragraph appears between the lines.
    edit.LoadFromBytes("line 1\r\nline 2\nline 3\rend");
    EXPECT_EQ(Paragraphs(edit.Document()),
              (std::vector<std::string>{"line 1", "line 2", "line 3", "end"}));
    EXPECT_EQ(Family(edit.Document(), 0), "Arial");
    EXPECT_EQ(RichFontSize(FormatAt(edit.Document(), 0), edit.Document()), 10);
    // Data that does not begin as RTF takes the plain way too, brace and backslash included.
    edit.LoadFromBytes("{\\rt not rtf");
    EXPECT_EQ(Paragraphs(edit.Document()), std::vector<std::string>{"{\\rt not rtf"});
}

TEST(RichRtf, DeepNestingNeitherCrashesNorLeaksFormats) {
    // The depths lie on both sides of the limit: with the root group the first makes exactly
    // kRtfMaxGroupDepth groups. The last is far beyond, where a reader calling itself for each
    // group could run out of stack.
    for (int depth : {kRtfMaxGroupDepth - 1, kRtfMaxGroupDepth + 5, 100000}) {
        SCOPED_TRACE(depth);
        std::string rtf = "{\\rtf1 a" + std::string(static_cast<std::size_t>(depth), '{') +
                          "\\b x" + std::string(static_cast<std::size_t>(depth), '}') + "y}";
        QTextDocument document;
        // Text and formats inside groups past the limit are still read, and their closing braces
        // must be matched as well. Otherwise the bold of "x" would reach "y", or the root group
        // would end too early and lose it.
        ReadRtf(rtf, document);
        EXPECT_EQ(Paragraphs(document), std::vector<std::string>{"axy"});
        EXPECT_TRUE(FormatAt(document, 1).fontWeight() >= QFont::Bold);
        EXPECT_FALSE(FormatAt(document, 2).fontWeight() >= QFont::Bold)
            << "the bold of the deep groups ends with them";
    }
}

TEST(RichRtf, WindowsRichEditFile) {
    TRichEdit edit;
    edit.LoadFromBytes(Fixture("rich_windows.rtf"));
    const QTextDocument& document = edit.Document();
    ASSERT_EQ(Paragraphs(document),
              (std::vector<std::string>{"Отчёт о трафике", "Всего передано: [1+1] МБ (≈10№)",
                                        "почта", "веб", "Конец"}));
    QTextBlock title = document.begin();
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_TRUE(FormatAt(document, 0).fontWeight() >= QFont::Bold);
    EXPECT_EQ(RichFontSize(FormatAt(document, 0), document), 14);
    EXPECT_EQ(Family(document, 0), "Arial");

    QTextBlock total = title.next();
    // The block's position is its start in the document and indexOf counts within the block, so
    // their sum is a document position as FormatAt wants it.
    int bracket = total.position() + total.text().indexOf('[');
    EXPECT_EQ(Family(document, total.position()), "Times New Roman");
    EXPECT_DOUBLE_EQ(total.blockFormat().bottomMargin(), 8);
    EXPECT_EQ(RichTextColor(FormatAt(document, bracket)), clRed);
    EXPECT_TRUE(FormatAt(document, bracket).fontWeight() >= QFont::Bold);
    // "[1+1]" is five characters and a blank follows, so this is the first letter after the red
    // part.
    EXPECT_EQ(RichTextColor(FormatAt(document, bracket + 6)), clNone);

    QTextBlock mail = total.next();
    ASSERT_NE(mail.textList(), nullptr);
    EXPECT_EQ(mail.next().textList(), mail.textList());
    // A hanging indent: the text stands 24 pixels in, and the first line goes back by the same 24,
    // which puts the bullet at the edge.
    EXPECT_DOUBLE_EQ(mail.blockFormat().leftMargin(), 24);
    EXPECT_DOUBLE_EQ(mail.blockFormat().textIndent(), -24);
    EXPECT_EQ(RichTextColor(FormatAt(document, mail.position())), clNavy);
    QTextBlock end = mail.next().next();
    EXPECT_EQ(end.textList(), nullptr);
    EXPECT_EQ(end.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
    EXPECT_TRUE(FormatAt(document, end.position()).fontItalic());
}

TEST(RichRtf, WrittenAsTheRichEditControlWritesAndReadBack) {
    TRichEdit edit;
    edit.LoadFromBytes(Fixture("rich_windows.rtf"));
    std::string rtf = edit.SaveToBytes();
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1251\\deff0")) << rtf;
    EXPECT_NE(rtf.find("\\'ce\\'f2\\'f7\\'b8\\'f2"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\u8776?"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\*\\pn\\pnlvlblt"), std::string::npos) << rtf;

    TRichEdit back;
    back.LoadFromBytes(rtf);
    const QTextDocument& a = edit.Document();
    const QTextDocument& b = back.Document();
    // The loops below walk both documents by the same positions and blocks, so they need equal
    // texts; the test stops here if they differ.
    ASSERT_EQ(Paragraphs(b), Paragraphs(a));
    // characterCount includes the mark that ends the last paragraph. Stopping before it keeps the
    // position + 1 in FormatAt within the document.
    for (int position = 0; position < a.characterCount() - 1; ++position) {
        SCOPED_TRACE(position);
        QTextCharFormat fa = FormatAt(a, position);
        QTextCharFormat fb = FormatAt(b, position);
        EXPECT_EQ(Family(b, position), Family(a, position));
        EXPECT_EQ(RichFontSize(fb, b), RichFontSize(fa, a));
        EXPECT_EQ(fb.fontWeight() >= QFont::Bold, fa.fontWeight() >= QFont::Bold);
        EXPECT_EQ(fb.fontItalic(), fa.fontItalic());
        EXPECT_EQ(RichTextColor(fb), RichTextColor(fa));
    }
    // Both blocks advance together, and only the first is checked for its end, which the equal
    // paragraph lists above allow.
    for (QTextBlock ba = a.begin(), bb = b.begin(); ba.isValid(); ba = ba.next(), bb = bb.next()) {
        SCOPED_TRACE(ba.text().toStdString());
        EXPECT_EQ(bb.blockFormat().alignment(), ba.blockFormat().alignment());
        EXPECT_DOUBLE_EQ(bb.blockFormat().leftMargin(), ba.blockFormat().leftMargin());
        EXPECT_DOUBLE_EQ(bb.blockFormat().textIndent(), ba.blockFormat().textIndent());
        EXPECT_DOUBLE_EQ(bb.blockFormat().bottomMargin(), ba.blockFormat().bottomMargin());
        EXPECT_EQ(bb.textList() != nullptr, ba.textList() != nullptr);
    }
}

TEST(RichRtf, RangesJoinBackToTheText) {
    TRichEdit edit;
    edit.LoadFromBytes(Fixture("rich_windows.rtf"));
    const QTextDocument& document = edit.Document();
    const std::vector<std::string> whole = Paragraphs(document);
    QTextBlock mail = document.begin().next().next();
    int insideBullet = mail.position() + 2;
    // The cuts fall inside the title, at the start of the first bullet paragraph, two letters into
    // it, and near the end. Position 7 lies just before a blank, so the second part begins with
    // one that must not be lost.
    for (int cut : {1, 7, mail.position(), insideBullet, edit.TextLength() - 1}) {
        SCOPED_TRACE(cut);
        TRichEdit first;
        TRichEdit second;
        first.LoadFromBytes(edit.SaveToBytes(0, cut));
        // An end of -1 means up to the end of the text. Both parts start from the same cut, so no
        // character may be missing or doubled.
        second.LoadFromBytes(edit.SaveToBytes(cut, -1));
        std::vector<std::string> joined = Paragraphs(first.Document());
        std::vector<std::string> rest = Paragraphs(second.Document());
        // A cut at a paragraph's start falls between two paragraphs, so the lists are simply put
        // together. The first part must then not end in an empty extra paragraph.
        bool atParagraph = document.findBlock(cut).position() == cut;
        if (!atParagraph) {
            // The cut paragraph ends the first part and starts the second.
            joined.back() += rest.front();
            rest.erase(rest.begin());
        }
        joined.insert(joined.end(), rest.begin(), rest.end());
        EXPECT_EQ(joined, whole);
        QTextBlock continued = second.Document().begin();
        // A second part that begins at the bullet paragraph keeps its list and its indent of -24.
        // One that begins within the paragraph gets neither, so the bullet is not shown again in
        // the middle of a sentence.
        EXPECT_EQ(continued.textList() != nullptr, cut == mail.position());
        EXPECT_DOUBLE_EQ(continued.blockFormat().textIndent(),
                         cut == mail.position() ? -24.0 : 0.0);
    }
    // The search would find \pard as well, since it begins with the same letters, so an empty
    // range writes no paragraph words at all.
    EXPECT_EQ(edit.SaveToBytes(5, 5).find("\\par"), std::string::npos) << "an empty range";
}
