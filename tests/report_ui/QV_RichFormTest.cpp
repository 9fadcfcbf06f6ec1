// The rich-text editor window: its controls and texts, editing an object's content through
// the object's editor slot (confirmed or not), the toolbar showing the selection, the
// commands, the ruler's indents, the font dialog, files opened and saved, undo.
#include "report_ui/QV_RichForm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "report/QV_Rich.h"
#include "report/QV_RichRtf.h"
#include "report_ui/QV_Combo.h"
#include "report_ui/QV_Dock.h"
#include "report_ui/QV_RichRuler.h"
#include "tests/report_ui/ReportUiTestSupport.h"

namespace {

// Wraps body in a small RTF document: code page 1251 and two fonts, Arial as \f0 and Times New
// Roman as \f1. The header ends in \f0\fs20, and \fs counts half points, so text without
// formatting of its own comes out as Arial 10; several tests below count on that.
std::string Rtf(const std::string& body) {
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}"
           "{\\f1\\fnil\\fcharset204 Times New Roman;}}\\f0\\fs20 " +
           body + "}";
}

// Gives the format of the character at position. A cursor without a selection reports the format
// of the character before it, hence the step to position + 1, which must still lie inside the
// document. The const_cast is there because QTextCursor takes a mutable document; nothing is
// written through it.
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    cursor.setPosition(position + 1);
    return cursor.charFormat();
}

// Clicks a toolbar button as the mouse does.
void Press(TqvTBButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
}

// Gives each test a shown editor window of its own, with helpers that work on its RichEdit1
// directly and so need no file dialog.
class RichEditorTest : public ::testing::Test {
protected:
    RichEditorTest() { form.show(); }

    // Fills the editor from RTF bytes and puts the cursor at the start, so a test begins from a
    // known position whatever the loading did to it.
    void Load(const std::string& rtf) {
        LoadRichBytes(rtf, *form.RichEdit1->document());
        form.RichEdit1->moveCursor(QTextCursor::Start);
    }
    // textCursor() returns a copy, so the selection made on it reaches the widget only through
    // setTextCursor().
    void SelectAll() {
        QTextCursor cursor = form.RichEdit1->textCursor();
        cursor.select(QTextCursor::Document);
        form.RichEdit1->setTextCursor(cursor);
    }
    // Moving the position takes the anchor along, so an earlier selection is dropped and the
    // toolbar has a single place to describe.
    void PutCursor(int position) {
        QTextCursor cursor = form.RichEdit1->textCursor();
        cursor.setPosition(position);
        form.RichEdit1->setTextCursor(cursor);
    }
    const QTextDocument& Document() { return *form.RichEdit1->document(); }

    // The store stands before the form on purpose: members are built in this order and destroyed
    // in reverse, so the form lives wholly within the store's lifetime.
    TempSettingsStore store;
    TqvRichForm form{nullptr};
};

// A font dialog that answers with a font of its own.
class AnsweredFontForm : public TqvRichForm {
public:
    using TqvRichForm::TqvRichForm;

    // Answer is what the dialog hands back; Asked keeps the font it was opened with, for the test
    // to check afterwards.
    QFont Answer;
    QFont Asked;

protected:
    // The font goes in and comes out through the same reference, so it has to be recorded before
    // it is overwritten. Returning true stands for a confirmed dialog.
    bool ExecuteFontDialog(QFont& font) override {
        Asked = font;
        font = Answer;
        return true;
    }
};

} // namespace

TEST_F(RichEditorTest, ItsControlsAndTexts) {
    // findChild searches nested children too, so a control may sit on any panel, but it must carry
    // its name as its Qt object name.
    for (const char* name : {"ToolBar", "OpenButton", "SaveButton", "UndoButton", "FontButton",
                             "BoldButton", "ItalicButton", "UnderlineButton", "LeftAlign",
                             "CenterAlign", "RightAlign", "BulletsButton", "FontName", "FontSize",
                             "Ruler", "RichEdit1", "OKButton", "CancelButton"}) {
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(form.OKButton->text(), "OK");
    EXPECT_EQ(form.CancelButton->text(), "Cancel");
    // Collected into a vector first, so one comparison covers the count, the order and the texts,
    // and a failure prints the whole list.
    std::vector<std::string> sizes;
    for (int i = 0; i < form.FontSize->Items().Count(); ++i) {
        sizes.push_back(form.FontSize->Items()[i]);
    }
    EXPECT_EQ(sizes,
              (std::vector<std::string>{"5", "6", "7", "8", "9", "10", "11", "12", "14", "16", "18",
                                        "20", "22", "24", "26", "28", "36", "48", "72"}));
    EXPECT_GT(form.FontName->Items().Count(), 0) << "the installed fonts";
    // The ruler's caption is a tab and a bar a hundred times over, 200 characters in all.
    std::string marks;
    for (int i = 0; i < 100; ++i) {
        marks += "\t|";
    }
    EXPECT_EQ(form.Ruler->Caption(), marks);
    EXPECT_EQ(form.OpenDialog->Filter, "Rich Text file (*.rtf)|*.rtf");
    EXPECT_EQ(form.SaveDialog->Filter,
              "Rich Text file (*.rtf)|*.rtf|ASCII Text file (*.txt)|*.txt");
    // Qt gives the path as UTF-8 while the dialogs keep their folder as ANSI text, so it is
    // converted before the comparison.
    std::string folder = FileNameToAnsi(QCoreApplication::applicationDirPath().toStdString());
    EXPECT_EQ(form.OpenDialog->InitialDir, folder);
    EXPECT_EQ(form.SaveDialog->InitialDir, folder);
}

// Goes the whole way from a view through the installed editor and back, once cancelled and once
// confirmed. Only the confirmed pass may leave a trace in the view's content.
TEST_F(RichEditorTest, EditsAnObjectsContentThroughItsSlot) {
    // The slot lives outside the view and the window, so it is emptied first to make the refusal
    // below independent of what ran before.
    SetRichEditor(nullptr);
    TqvRichView view;
    EXPECT_FALSE(view.ShowEditor()) << "no editor installed";
    InstallRichEditor();
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Loaded afresh in each pass, so formatting from one pass cannot be taken for the result
        // of the other.
        view.RichEditor->LoadFromBytes(Rtf("plain words"));
        std::string shown;
        // ShowEditor() does not return until the editor is closed, so the user's part is queued
        // beforehand and runs inside the modal loop. The captured locals are still alive then,
        // because the call ends before they go out of scope.
        QTimer::singleShot(0, [&] {
            // The editor is made behind the slot, so the test reaches it as the active modal
            // window; the cast gives null if some other window is up.
            auto* editor = dynamic_cast<TqvRichForm*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            shown = editor->RichEdit1->toPlainText().toStdString();
            // Selecting everything makes the bold command cover the character that is checked
            // after the editor has closed.
            QTextCursor cursor = editor->RichEdit1->textCursor();
            cursor.select(QTextCursor::Document);
            editor->RichEdit1->setTextCursor(cursor);
            Press(editor->BoldButton);
            (confirm ? editor->OKButton : editor->CancelButton)->click();
        });
        EXPECT_EQ(view.ShowEditor(), confirm);
        EXPECT_EQ(shown, "plain words");
        EXPECT_EQ(view.RichEditor->Document().toPlainText().toStdString(), "plain words");
        // Position 3 is the "i" of "plain". It is bold after OK and unchanged after Cancel, so the
        // edit works on something other than the view's content until it is confirmed.
        EXPECT_EQ(FormatAt(view.RichEditor->Document(), 3).fontWeight() >= QFont::Bold, confirm);
    }
    // Empties the slot again, since it would otherwise stay filled for the tests that follow.
    SetRichEditor(nullptr);
}

// The same form is used for both passes, so text left over from one edit would show up in the
// next.
TEST_F(RichEditorTest, TheEditorIsEmptyAfterAnEdit) {
    TRichEdit content;
    content.LoadFromBytes(Rtf("kept"));
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Queued before Edit(), which returns only when one of the two buttons has closed the
        // form.
        QTimer::singleShot(0, [&] { (confirm ? form.OKButton : form.CancelButton)->click(); });
        // The fixture has already shown the form; it is hidden so that Edit() starts from a closed
        // window in both passes.
        form.hide();
        EXPECT_EQ(form.Edit(content), confirm);
        // The form's document is emptied on either way out, yet the content keeps "kept": clearing
        // the editor must not reach back into the object that was edited.
        EXPECT_TRUE(form.RichEdit1->document()->isEmpty());
        EXPECT_EQ(content.Document().toPlainText().toStdString(), "kept");
    }
}

TEST_F(RichEditorTest, TheToolbarShowsTheSelection) {
    // Three paragraphs: "Title" at positions 0 to 4, centred, bold, Times at 28 half points;
    // "body" at 6 to 9, right-aligned, italic and underlined, with indents; "item" at 11 to 14,
    // justified, with a bullet. \pard resets the paragraph settings, which is why the last one has
    // no indents again.
    Load(Rtf("\\qc\\b\\f1\\fs28 Title\\par\\pard\\qr\\li600\\fi-300\\ri150\\b0\\i\\ul\\f0\\fs20 "
             "body\\par\\pard\\qj\\i0\\ulnone{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}item"));
    struct Case {
        // One position inside each paragraph: 2 in "Title", 8 in "body", 13 in "item".
        int position;
        bool bold, italic, underline, left, center, right, bullets;
        const char* font;
        const char* size;
        // The RTF gives these in twips, 20 to a point: \fi-300 is -15, \li600 is 30 and \ri150 is
        // 7.5.
        double first, leftIndent, rightIndent; // points
    } cases[] = {
        {2, true, false, false, false, true, false, false, "Times New Roman", "14", 0, 0, 0},
        {8, false, true, true, false, false, true, false, "Arial", "10", -15, 30, 7.5},
        {13, false, false, false, false, false, false, true, "Arial", "10", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        PutCursor(c.position);
        EXPECT_EQ(form.BoldButton->Down(), c.bold);
        EXPECT_EQ(form.ItalicButton->Down(), c.italic);
        EXPECT_EQ(form.UnderlineButton->Down(), c.underline);
        // Justified text has no button of its own, so for position 13 all three alignment buttons
        // must be up instead of falling back to the left one.
        EXPECT_EQ(form.LeftAlign->Down(), c.left);
        EXPECT_EQ(form.CenterAlign->Down(), c.center);
        EXPECT_EQ(form.RightAlign->Down(), c.right);
        EXPECT_EQ(form.BulletsButton->Down(), c.bullets);
        EXPECT_EQ(form.FontName->Text(), c.font);
        EXPECT_EQ(form.FontSize->Text(), c.size);
        EXPECT_DOUBLE_EQ(form.Ruler->FirstIndent(), c.first);
        EXPECT_DOUBLE_EQ(form.Ruler->LeftIndent(), c.leftIndent);
        EXPECT_DOUBLE_EQ(form.Ruler->RightIndent(), c.rightIndent);
    }
}

// Each case applies one command to a selection over two paragraphs and then checks both, so a
// command that reached only the cursor's paragraph would fail.
TEST_F(RichEditorTest, CommandsChangeTheSelection) {
    struct Case {
        const char* name;
        std::function<void(TqvRichForm&)> command;
        // Takes both the character's format and its paragraph, because some commands act on
        // characters and others on whole blocks.
        std::function<bool(const QTextCharFormat&, const QTextBlock&)> holds;
    } cases[] = {
        {"bold", [](TqvRichForm& f) { Press(f.BoldButton); },
         [](const QTextCharFormat& c, const QTextBlock&) { return c.fontWeight() >= QFont::Bold; }},
        {"italic", [](TqvRichForm& f) { Press(f.ItalicButton); },
         [](const QTextCharFormat& c, const QTextBlock&) { return c.fontItalic(); }},
        {"underline", [](TqvRichForm& f) { Press(f.UnderlineButton); },
         [](const QTextCharFormat& c, const QTextBlock&) { return c.fontUnderline(); }},
        {"size",
         [](TqvRichForm& f) {
             // Setting the text is followed by a direct call of the handler, so the case does not
             // depend on the combo box reporting a change made in code.
             f.FontSize->SetText("24");
             f.FontSizeChange();
         },
         [](const QTextCharFormat& c, const QTextBlock&) { return c.fontPointSize() == 24; }},
        {"font",
         [](TqvRichForm& f) {
             f.FontName->SetText("Courier New");
             f.FontNameChange();
         },
         [](const QTextCharFormat& c, const QTextBlock&) {
             // Reads the family asked for, not the font found for it, so Courier New need not be
             // installed. With no family set, value(0) is an empty string and the check fails as
             // it should.
             return c.fontFamilies().toStringList().value(0) == "Courier New";
         }},
        {"right", [](TqvRichForm& f) { Press(f.RightAlign); },
         [](const QTextCharFormat&, const QTextBlock& b) {
             // The alignment value can also hold vertical flags; the mask leaves just the
             // horizontal part to compare.
             return (b.blockFormat().alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignRight;
         }},
        {"centre", [](TqvRichForm& f) { Press(f.CenterAlign); },
         [](const QTextCharFormat&, const QTextBlock& b) {
             return (b.blockFormat().alignment() & Qt::AlignHorizontal_Mask) == Qt::AlignHCenter;
         }},
        {"bullets", [](TqvRichForm& f) { Press(f.BulletsButton); },
         [](const QTextCharFormat&, const QTextBlock& b) { return b.textList() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for every case, so no formatting carries over from the command before.
        Load(Rtf("one\\par two"));
        SelectAll();
        c.command(form);
        // "one" takes positions 0 to 2, its paragraph end 3 and "two" 4 to 6, so 1 and 5 lie
        // inside the first and the second paragraph.
        for (int position : {1, 5}) {
            EXPECT_TRUE(c.holds(FormatAt(Document(), position), Document().findBlock(position)))
                << position;
        }
    }
    Load(Rtf("one\\par two"));
    SelectAll();
    Press(form.BulletsButton);
    // The selection still stands after the first press, so the second acts on the same two
    // paragraphs and takes the list away.
    Press(form.BulletsButton);
    EXPECT_EQ(Document().begin().textList(), nullptr) << "bullets off again";
    EXPECT_EQ(Document().lastBlock().textList(), nullptr);
    form.FontSize->SetText("big");
    form.FontSizeChange();
    // "big" is not a number, so the text keeps the 10 points it got from \fs20.
    EXPECT_EQ(FormatAt(Document(), 1).fontPointSize(), 10) << "no size";
}

TEST_F(RichEditorTest, TheRulerSetsTheParagraphsIndents) {
    Load(Rtf("one\\par two"));
    PutCursor(1);
    TqvRichRuler& ruler = *form.Ruler;
    // Drags a marker to the given x. The height decides which marker is grabbed: the first-line
    // marker is taken 2 pixels below the ruler's top, the others 2 pixels above its bottom.
    // MarkerX is asked at each press, so a drag starts where earlier ones left the marker.
    auto drag = [&](TqvRichRuler::TMarker marker, int to) {
        int y = marker == TqvRichRuler::rmFirst ? 2 : ruler.height() - 2;
        QTest::mousePress(&ruler, Qt::LeftButton, {}, QPoint(ruler.MarkerX(marker), y));
        QTest::mouseMove(&ruler, QPoint(to, y));
        QTest::mouseRelease(&ruler, Qt::LeftButton, {}, QPoint(to, y));
    };
    // kInset is the x of a zero indent, so a marker dropped 40 pixels beyond it means an indent of
    // 40.
    drag(TqvRichRuler::rmLeft, TqvRichRuler::kInset + 40);
    QTextBlockFormat format = Document().begin().blockFormat();
    EXPECT_DOUBLE_EQ(format.leftMargin(), 40);
    // Qt counts the first line's indent from the left margin, so keeping that line in place while
    // the margin grows from 0 to 40 takes 0 - 40 = -40.
    EXPECT_DOUBLE_EQ(format.textIndent(), -40) << "the first line stays where it was";
    drag(TqvRichRuler::rmFirst, TqvRichRuler::kInset + 60);
    // blockFormat() returns a copy, so it has to be fetched again after every drag.
    format = Document().begin().blockFormat();
    // The first line now starts at 60 and the margin is at 40, which leaves 20.
    EXPECT_DOUBLE_EQ(format.textIndent(), 20);
    drag(TqvRichRuler::rmRight, ruler.width() - TqvRichRuler::kInset - 20);
    format = Document().begin().blockFormat();
    EXPECT_DOUBLE_EQ(format.rightMargin(), 20);
    // The document holds pixels and the ruler answers in points: 20 pixels are 15 points at 96
    // pixels to the inch.
    EXPECT_DOUBLE_EQ(ruler.RightIndent(), 15);
    EXPECT_DOUBLE_EQ(Document().lastBlock().blockFormat().leftMargin(), 0) << "only its paragraph";
}

// Stands outside the fixture because it needs the form whose font dialog is answered in code,
// while the fixture holds a plain one.
TEST(RichEditorFont, TheFontDialogsChoiceForTheSelection) {
    TempSettingsStore store;
    AnsweredFontForm form(nullptr);
    LoadRichBytes(Rtf("\\b words"), *form.RichEdit1->document());
    QTextCursor cursor = form.RichEdit1->textCursor();
    cursor.select(QTextCursor::Document);
    form.RichEdit1->setTextCursor(cursor);
    // The answer differs from the selected text in family, size, slant and weight, so each of them
    // shows whether it was taken over.
    form.Answer = QFont("Liberation Serif");
    form.Answer.setPointSize(20);
    form.Answer.setItalic(true);
    form.SelectFont();
    // The dialog must open with the selection's own font, here the bold Arial that was loaded.
    EXPECT_EQ(form.Asked.family().toStdString(), "Arial");
    EXPECT_TRUE(form.Asked.bold());
    QTextCharFormat chosen = FormatAt(*form.RichEdit1->document(), 2);
    EXPECT_EQ(chosen.fontFamilies().toStringList().value(0).toStdString(), "Liberation Serif");
    EXPECT_EQ(chosen.fontPointSize(), 20);
    EXPECT_TRUE(chosen.fontItalic());
    // The answer was never made bold, so the weight must go too: the choice replaces the old font
    // and does not merely add to it.
    EXPECT_FALSE(chosen.fontWeight() >= QFont::Bold);
    EXPECT_EQ(form.FontSize->Text(), "20");
}

TEST_F(RichEditorTest, OpensAndSavesFilesAndUndoes) {
    TempFolder folder;
    std::string rtfFile = folder.File("in.rtf");
    // The \'xx bytes are read in the code page named by the header, 1251, and give the Russian
    // word expected after opening.
    TempFolder::Write(rtfFile, Rtf("\\'ce\\'e4\\'e8\\'ed\\par two"));
    ScriptedDialogs dialogs;
    // An answer has to be in place before the command that shows the dialog; here it is OK
    // together with the chosen file's name.
    dialogs.Answer({mrOk, FileNameToAnsi(rtfFile)});
    form.FileOpen();
    // Stops the test here if no dialog was shown, because the next line reads the first entry.
    ASSERT_EQ(dialogs.Shown().size(), 1U);
    EXPECT_EQ(dialogs.Shown()[0].text, form.OpenDialog->Filter);
    EXPECT_EQ(Document().toPlainText().toStdString(), "Один\ntwo");

    struct Case {
        // The extension of the chosen name decides the format: .txt gives plain ANSI text with CR
        // LF line ends, .rtf gives RTF.
        const char* name;
        std::string expectedStart;
    } cases[] = {{"out.txt", Utf8ToAnsi("Один\r\ntwo")}, {"out.rtf", "{\\rtf1\\ansi\\ansicpg1251"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.Answer({mrOk, folder.File(c.name)});
        form.FileSaveAs();
        EXPECT_TRUE(TempFolder::Read(folder.File(c.name)).starts_with(c.expectedStart));
    }
    // The loop compared just the beginning; the text file is now compared whole, so nothing may
    // follow the last word.
    EXPECT_EQ(TempFolder::Read(folder.File("out.txt")), Utf8ToAnsi("Один\r\ntwo"));
    // The folder "missing" does not exist, so the file cannot be created. The listing below then
    // shows that the failed save left nothing behind.
    dialogs.Answer({mrOk, folder.File("missing/out.rtf")});
    EXPECT_THROW(form.FileSaveAs(), EFCreateError);
    EXPECT_EQ(folder.Listing(), "in.rtf;out.rtf;out.txt;");
    dialogs.Answer({mrOk, folder.File("none.rtf")});
    EXPECT_THROW(form.FileOpen(), EFOpenError);
    EXPECT_EQ(Document().toPlainText().toStdString(), "Один\ntwo") << "the text stays";

    // With the history emptied, the insertion below is the only step there is, so a single undo
    // must lead back exactly to the opened text.
    form.RichEdit1->document()->clearUndoRedoStacks();
    form.RichEdit1->moveCursor(QTextCursor::End);
    // An edit through a cursor changes the document itself, so this copy need not be handed back
    // to the widget.
    form.RichEdit1->textCursor().insertText(" more");
    EXPECT_EQ(Document().toPlainText().toStdString(), "Один\ntwo more");
    Press(form.UndoButton);
    EXPECT_EQ(Document().toPlainText().toStdString(), "Один\ntwo");
}
