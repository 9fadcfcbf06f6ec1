// The rich-text editor window: a rich-text object's content edited with a toolbar (open,
// save, undo, font, bold, italic, underline, alignment, bullets, font name and size) and
// a ruler of the paragraph's indents; and its installation as the objects' editor.
#pragma once

#include <QFont>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

class QPushButton;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;
class TRichEdit;
class TqvComboBox;
class TqvFontComboBox;
class TqvRichRuler;
class TqvTBButton;

// The controls keep the names of the window's components. The toolbar, the boxes and the
// ruler show the formats of the selection (of the character before the cursor without
// one); the commands change the selection's formats, or those of what is typed next.
class TqvRichForm : public TForm {
public:
    explicit TqvRichForm(TComponent* owner);

    // Shows the window modally on the content; with OK the edited text, as RTF, becomes
    // the content. The window's editor is empty afterwards. True when confirmed.
    bool Edit(TRichEdit& content);

    TPanel* ToolBar;
    TqvTBButton* OpenButton;
    TqvTBButton* SaveButton;
    TqvTBButton* UndoButton;
    TqvTBButton* FontButton;
    TqvTBButton* BoldButton;
    TqvTBButton* ItalicButton;
    TqvTBButton* UnderlineButton;
    TqvTBButton* LeftAlign;
    TqvTBButton* CenterAlign;
    TqvTBButton* RightAlign;
    TqvTBButton* BulletsButton;
    TqvFontComboBox* FontName;
    TqvComboBox* FontSize;
    TqvRichRuler* Ruler;
    QTextEdit* RichEdit1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    TOpenDialog* OpenDialog;
    TSaveDialog* SaveDialog;

    // An RTF file, or text, chosen in OpenDialog replaces the text.
    void FileOpen();
    // The text into the file chosen in SaveDialog: plain Windows-1251 text, paragraphs
    // ended by CR LF, for a ".txt" name, else RTF. Written whole or not at all.
    void FileSaveAs();
    void EditUndo();
    // The font dialog's font for the selection.
    void SelectFont();
    // The buttons' state for the selection.
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void AlignButtonClick();
    void BulletsButtonClick();
    // The boxes' font and size (1 to 1638 points; other texts are left alone).
    void FontNameChange();
    void FontSizeChange();
    // The ruler's indents for the selection's paragraphs.
    void RulerChange();
    // The toolbar, the boxes and the ruler show the selection's formats.
    void SelectionChange();

protected:
    // Asks for a font, starting with `font`; true with the font chosen.
    virtual bool ExecuteFontDialog(QFont& font);

private:
    void MergeFormat(const QTextCharFormat& format);

    bool m_updating = false;
};

// The document's text as Windows-1251 lines: one for each paragraph and line break.
std::vector<std::string> RichTextLines(const QTextDocument& document);

// Makes the rich-text objects' editor slot open a TqvRichForm. Once, at start-up.
void InstallRichEditor();
