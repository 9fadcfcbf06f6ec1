// The rich-text editor window: its controls, glyphs drawn in code, the commands, and the
// editor slot of the rich-text objects.
#include "report_ui/QV_RichForm.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontDialog>
#include <QPushButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QVBoxLayout>
#include <cmath>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Rich.h"
#include "report/QV_RichRtf.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Combo.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_Dock.h"
#include "report_ui/QV_RichRuler.h"

namespace {

// Links a modal rich-text window to a rich-text object by way of RTF bytes. Edit loads the
// object's content into a QTextEdit, runs the window and writes RTF back only after OK. Toolbar
// and ruler commands merge small format changes into the text. In the other direction the text's
// signals lead to SelectionChange, which sets the controls from the format at the cursor.
// m_updating is true during that pass, so handlers set off by the controls do not write back into
// the text.
constexpr int kStrRichTextFile = 55218;
constexpr int kStrTextFile = 55212;
// The rich-text object's description.
constexpr int kStrCaption = 55223;
// Only suggestions: FontSizeChange reads the box's text, not an index into this list, so a size
// between these is accepted too.
constexpr int kFontSizes[] = {5,  6,  7,  8,  9,  10, 11, 12, 14, 16,
                              18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kMaxFontSize = 1638;
// Button groups: the alignments share one, each toggle has its own.
constexpr int kAlignGroup = 1;
// Plain command buttons pass 0 as their group, so a new toggle needs a number that is neither 0
// nor used here.
constexpr int kBoldGroup = 2;
constexpr int kItalicGroup = 3;
constexpr int kUnderlineGroup = 4;
constexpr int kBulletsGroup = 5;
// With the ruler's step of 48 pixels this makes a scale of 4800 pixels.
constexpr int kRulerMarks = 100;
// Qt's block formats measure in pixels and the ruler in points: 48 pixels are 36 points. The
// ruler's own conversion uses the same ratio, and the two must stay equal.
constexpr double kPointsPerPixel = 0.75;

// The common ground of the toolbar pictures: what a glyph function does not paint stays olive, and
// the pen is left black for its lines.
TBitmap NewGlyph() {
    TBitmap glyph(16, 16);
    glyph.Canvas().Brush().SetColor(clOlive);
    glyph.Canvas().FillRect(Rect(0, 0, 16, 16));
    glyph.Canvas().Pen().SetColor(clBlack);
    return glyph;
}

void Line(TCanvas& canvas, int x1, int y1, int x2, int y2) {
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

TBitmap LetterGlyph(const char* letter, TFontStyles style) {
    TBitmap glyph = NewGlyph();
    TCanvas& canvas = glyph.Canvas();
    canvas.Font().SetName("Times New Roman");
    canvas.Font().SetHeight(-14);
    canvas.Font().SetStyle(style);
    canvas.Font().SetColor(clBlack);
    canvas.SetBkMode(bkTransparent);
    // The font has to be set before this, as the width is measured with it. A letter 10 pixels
    // wide starts at (16 - 10) / 2 = 3.
    canvas.TextOut((16 - canvas.TextWidth(letter)) / 2, 0, letter);
    return glyph;
}

// Five lines of text set left, centred or right.
TBitmap AlignGlyph(Qt::Alignment alignment) {
    TBitmap glyph = NewGlyph();
    for (int i = 0; i < 5; ++i) {
        int width = i % 2 == 0 ? 12 : 8;
        // The long lines are 12 wide and the short ones 8. Set right they start at 2 and 6 and
        // both end at 14; centred they start at 2 and 4.
        int left = alignment == Qt::AlignRight     ? 14 - width
                   : alignment == Qt::AlignHCenter ? 8 - width / 2
                                                   : 2;
        Line(glyph.Canvas(), left, 3 + 2 * i, left + width, 3 + 2 * i);
    }
    return glyph;
}

TBitmap BulletsGlyph() {
    TBitmap glyph = NewGlyph();
    for (int i = 0; i < 3; ++i) {
        glyph.Canvas().Brush().SetColor(clBlack);
        // Each bullet is a square of 2 pixels with its line one pixel below the square's top: for
        // i = 1 the square covers 7 to 9 and the line is at 8.
        glyph.Canvas().FillRect(Rect(2, 3 + 4 * i, 4, 5 + 4 * i));
        Line(glyph.Canvas(), 6, 4 + 4 * i, 14, 4 + 4 * i);
    }
    return glyph;
}

TBitmap OpenGlyph() {
    TBitmap glyph = NewGlyph();
    TCanvas& canvas = glyph.Canvas();
    canvas.Brush().SetColor(clYellow);
    canvas.Rectangle(1, 5, 13, 14);
    Line(canvas, 2, 4, 6, 4);
    Line(canvas, 6, 4, 7, 5);
    return glyph;
}

TBitmap SaveGlyph() {
    TBitmap glyph = NewGlyph();
    TCanvas& canvas = glyph.Canvas();
    // The order matters: the white and silver parts are painted over the navy body.
    canvas.Brush().SetColor(clNavy);
    canvas.Rectangle(1, 1, 15, 15);
    canvas.Brush().SetColor(clWhite);
    canvas.Rectangle(4, 1, 12, 7);
    canvas.Brush().SetColor(clSilver);
    canvas.Rectangle(5, 10, 11, 15);
    return glyph;
}

TBitmap UndoGlyph() {
    TBitmap glyph = NewGlyph();
    TCanvas& canvas = glyph.Canvas();
    canvas.Pen().SetColor(clNavy);
    Line(canvas, 3, 6, 11, 6);
    Line(canvas, 11, 6, 13, 8);
    Line(canvas, 13, 8, 13, 11);
    Line(canvas, 13, 11, 10, 13);
    for (int i = 0; i < 3; ++i) {
        // The arrow head, a column at a time from its tip: from 6 to 7 at x = 3, from 5 to 8 at x
        // = 4 and from 4 to 9 at x = 5.
        Line(canvas, 3 + i, 6 - i, 3 + i, 7 + i);
    }
    return glyph;
}

// The text as Windows-1251 bytes, paragraphs and line breaks ended by CR LF.
std::string PlainText(const QTextDocument& document) {
    const std::vector<std::string> lines = RichTextLines(document);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines, so the last line gets none: "a" and "b" become "a", CR LF,
        // "b".
        if (i > 0) {
            text += "\r\n";
        }
        text += lines[i];
    }
    return text;
}

} // namespace

TqvRichForm::TqvRichForm(TComponent* owner) : TForm(owner) {
    SetName("qvRichForm");
    setWindowTitle(EngineText(kStrCaption));
    BeginLoading();
    ToolBar = new TPanel(this);
    ToolBar->SetName("ToolBar");
    ToolBar->SetBevelOuter(bvNone);
    ToolBar->setFixedHeight(26);
    auto button = [this](const char* name, const TBitmap& glyph, int group,
                         void (TqvRichForm::*click)()) {
        auto* made = new TqvTBButton(this);
        made->SetName(name);
        made->SetParent(ToolBar);
        made->SetGlyph(glyph);
        made->SetGroupIndex(group);
        // An alignment button cannot be released by clicking it again, while the other toggles
        // can.
        made->SetAllowAllUp(group != kAlignGroup);
        // The handlers take no argument: they find out what to apply by asking the buttons whether
        // they are down.
        made->OnClick = [this, click](TObject*) { (this->*click)(); };
        return made;
    };
    auto separator = [this] { (new TqvTBSeparator(this))->SetParent(ToolBar); };
    OpenButton = button("OpenButton", OpenGlyph(), 0, &TqvRichForm::FileOpen);
    SaveButton = button("SaveButton", SaveGlyph(), 0, &TqvRichForm::FileSaveAs);
    separator();
    UndoButton = button("UndoButton", UndoGlyph(), 0, &TqvRichForm::EditUndo);
    separator();
    FontName = new TqvFontComboBox(this);
    FontName->SetName("FontName");
    FontName->SetParent(ToolBar);
    FontName->SetAlign(alLeft);
    FontName->OnClick = [this](TObject*) { FontNameChange(); };
    FontSize = new TqvComboBox(this);
    FontSize->SetName("FontSize");
    FontSize->SetParent(ToolBar);
    FontSize->SetAlign(alLeft);
    FontSize->SetWidth(44);
    for (int size : kFontSizes) {
        FontSize->Items().Add(IntToStr(size));
    }
    FontSize->OnChange = [this](TObject*) { FontSizeChange(); };
    FontButton = button("FontButton", LetterGlyph("A", {}), 0, &TqvRichForm::SelectFont);
    separator();
    BoldButton =
        button("BoldButton", LetterGlyph("B", {fsBold}), kBoldGroup, &TqvRichForm::BoldButtonClick);
    ItalicButton = button("ItalicButton", LetterGlyph("I", {fsItalic}), kItalicGroup,
                          &TqvRichForm::ItalicButtonClick);
    UnderlineButton = button("UnderlineButton", LetterGlyph("U", {fsUnderline}), kUnderlineGroup,
                             &TqvRichForm::UnderlineButtonClick);
    separator();
    LeftAlign =
        button("LeftAlign", AlignGlyph(Qt::AlignLeft), kAlignGroup, &TqvRichForm::AlignButtonClick);
    CenterAlign = button("CenterAlign", AlignGlyph(Qt::AlignHCenter), kAlignGroup,
                         &TqvRichForm::AlignButtonClick);
    RightAlign = button("RightAlign", AlignGlyph(Qt::AlignRight), kAlignGroup,
                        &TqvRichForm::AlignButtonClick);
    separator();
    BulletsButton =
        button("BulletsButton", BulletsGlyph(), kBulletsGroup, &TqvRichForm::BulletsButtonClick);

    Ruler = new TqvRichRuler(this);
    Ruler->SetName("Ruler");
    Ruler->OnIndentsChanged = [this] { RulerChange(); };
    RichEdit1 = Named(new QTextEdit(this), "RichEdit1");
    // Pasted text comes in plain, so foreign formats cannot enter that way.
    RichEdit1->setAcceptRichText(false);
    QFont font(QString::fromLatin1(kRichDefaultFontName));
    font.setPointSizeF(kRichDefaultFontSize);
    // Text whose format names no font or size is shown in this one.
    RichEdit1->document()->setDefaultFont(font);
    // The text area's own margin is the ruler's inset.
    RichEdit1->document()->setDocumentMargin(TqvRichRuler::kInset);
    // Both signals are needed: moving to another paragraph can change alignment, indents and
    // bullets while the character format stays the same.
    Connect(RichEdit1, &QTextEdit::currentCharFormatChanged, this,
            [this](const QTextCharFormat&) { SelectionChange(); });
    Connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, &TqvRichForm::SelectionChange);
    OKButton = MakeModalButton(this, this, "OKButton", EngineText(kStrOK), mrOk);
    CancelButton = MakeModalButton(this, this, "CancelButton", EngineText(kStrCancel), mrCancel);
    // Enter belongs to the text: only Escape closes the window.
    SetDialogKeys(this, nullptr, CancelButton);

    OpenDialog = new TOpenDialog(this);
    OpenDialog->Filter = LoadLocalizedStr(kStrRichTextFile) + " (*.rtf)|*.rtf";
    SaveDialog = new TSaveDialog(this);
    SaveDialog->Filter = LoadLocalizedStr(kStrRichTextFile) + " (*.rtf)|*.rtf|" +
                         LoadLocalizedStr(kStrTextFile) + " (*.txt)|*.txt";
    SaveDialog->DefaultExt = "rtf";

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ToolBar);
    layout->addWidget(Ruler);
    layout->addWidget(RichEdit1, 1);
    layout->addLayout(ButtonRow(OKButton, CancelButton));
    resize(600, 420);
    EndLoading();

    // The dialogs keep file names in the ANSI code page, hence this conversion and the reverse one
    // when a file is opened or saved.
    std::string folder = FileNameToAnsi(QCoreApplication::applicationDirPath().toStdString());
    OpenDialog->InitialDir = folder;
    SaveDialog->InitialDir = folder;
    std::string marks;
    for (int i = 0; i < kRulerMarks; ++i) {
        marks += "\t|";
    }
    Ruler->SetCaption(marks);
    // Puts the controls in step with the still empty text.
    SelectionChange();
}

// The window works on a copy made through RTF, so after Cancel the object's content is untouched.
bool TqvRichForm::Edit(TRichEdit& content) {
    LoadRichBytes(content.SaveToBytes(), *RichEdit1->document());
    // Undo must not reach back beyond the content just loaded.
    RichEdit1->document()->clearUndoRedoStacks();
    RichEdit1->moveCursor(QTextCursor::Start);
    // Called directly because a cursor that is already at the start does not move and so sends no
    // signal.
    SelectionChange();
    bool confirmed = ShowModal() == mrOk;
    if (confirmed) {
        content.LoadFromBytes(WriteRtf(*RichEdit1->document()));
    }
    // Has to come after WriteRtf, which reads this same document.
    RichEdit1->clear();
    RichEdit1->document()->clearUndoRedoStacks();
    return confirmed;
}

void TqvRichForm::SelectionChange() {
    if (m_updating) {
        return;
    }
    m_updating = true;
    const QTextDocument& document = *RichEdit1->document();
    QTextCharFormat format = RichEdit1->currentCharFormat();
    // Weights heavier than bold also count as bold; there is no button state for them.
    BoldButton->SetDown(format.fontWeight() >= QFont::Bold);
    ItalicButton->SetDown(format.fontItalic());
    UnderlineButton->SetDown(format.fontUnderline());
    FontName->SetText(FromQString(RichFontFamily(format, document)));
    // Only the display is rounded: 10.5 points show as 11 while the text keeps 10.5, because
    // m_updating stops the box from writing back.
    FontSize->SetText(IntToStr(std::lround(RichFontSize(format, document))));
    QTextCursor cursor = RichEdit1->textCursor();
    QTextBlockFormat block = cursor.blockFormat();
    // Drops the vertical flags, which would make the comparisons below fail.
    Qt::Alignment alignment = block.alignment() & Qt::AlignHorizontal_Mask;
    // A justified paragraph has none of the three down.
    LeftAlign->SetAllowAllUp(true);
    LeftAlign->SetDown(alignment == Qt::AlignLeft || alignment == Qt::AlignLeading);
    CenterAlign->SetDown(alignment == Qt::AlignHCenter);
    RightAlign->SetDown(alignment == Qt::AlignRight || alignment == Qt::AlignTrailing);
    if (alignment == Qt::AlignJustify) {
        LeftAlign->SetDown(false);
    }
    // Restored for the user's clicks, which must leave one alignment down.
    LeftAlign->SetAllowAllUp(false);
    BulletsButton->SetDown(cursor.currentList() != nullptr);
    // Qt's text indent is relative to the left margin, as is the first value of SetIndents; a
    // hanging first line gives a negative one.
    Ruler->SetIndents(block.textIndent() * kPointsPerPixel, block.leftMargin() * kPointsPerPixel,
                      block.rightMargin() * kPointsPerPixel);
    m_updating = false;
}

// Merging touches only the properties set in the format, so making text bold keeps its font and
// colour. The focus goes back to the text so that typing can continue.
void TqvRichForm::MergeFormat(const QTextCharFormat& format) {
    if (m_updating) {
        return;
    }
    RichEdit1->mergeCurrentCharFormat(format);
    RichEdit1->setFocus();
}

void TqvRichForm::BoldButtonClick() {
    QTextCharFormat format;
    // Normal is set explicitly: a property left out of the format would stay as it is, and bold
    // could not be switched off.
    format.setFontWeight(BoldButton->Down() ? QFont::Bold : QFont::Normal);
    MergeFormat(format);
}

void TqvRichForm::ItalicButtonClick() {
    QTextCharFormat format;
    format.setFontItalic(ItalicButton->Down());
    MergeFormat(format);
}

void TqvRichForm::UnderlineButtonClick() {
    QTextCharFormat format;
    format.setFontUnderline(UnderlineButton->Down());
    MergeFormat(format);
}

void TqvRichForm::FontNameChange() {
    QTextCharFormat format;
    // The one-name list replaces the whole earlier list of families.
    format.setFontFamilies({ToQString(FontName->Text())});
    MergeFormat(format);
}

void TqvRichForm::FontSizeChange() {
    // Empty text, or text that is no whole number such as "10.5", gives 0 and is turned away by
    // the range check.
    int size = static_cast<int>(StrToIntDef(Trim(FontSize->Text()), 0));
    if (size < 1 || size > kMaxFontSize) {
        return;
    }
    QTextCharFormat format;
    format.setFontPointSize(size);
    MergeFormat(format);
}

void TqvRichForm::SelectFont() {
    QTextCharFormat current = RichEdit1->currentCharFormat();
    // Family and size are looked up with the document's help, since the format itself may leave
    // them unset.
    QFont font(RichFontFamily(current, *RichEdit1->document()));
    font.setPointSizeF(RichFontSize(current, *RichEdit1->document()));
    font.setBold(current.fontWeight() >= QFont::Bold);
    font.setItalic(current.fontItalic());
    font.setUnderline(current.fontUnderline());
    font.setStrikeOut(current.fontStrikeOut());
    if (!ExecuteFontDialog(font)) {
        return;
    }
    QTextCharFormat format;
    format.setFontFamilies({font.family()});
    format.setFontPointSize(font.pointSizeF());
    // The dialog's finer weights are reduced to the two that the Bold button knows.
    format.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(font.italic());
    format.setFontUnderline(font.underline());
    format.setFontStrikeOut(font.strikeOut());
    MergeFormat(format);
    SelectionChange();
}

// The caller's font changes only when the dialog is accepted.
bool TqvRichForm::ExecuteFontDialog(QFont& font) {
    bool chosen = false;
    QFont result = QFontDialog::getFont(&chosen, font, this);
    if (chosen) {
        font = result;
    }
    return chosen;
}

void TqvRichForm::AlignButtonClick() {
    if (m_updating) {
        return;
    }
    QTextBlockFormat format;
    // Serves all three buttons. The group holds at most one down, so when neither right nor centre
    // is, left is meant.
    format.setAlignment(RightAlign->Down()    ? Qt::AlignRight
                        : CenterAlign->Down() ? Qt::AlignHCenter
                                              : Qt::AlignLeft);
    // Reaches every paragraph the selection touches and keeps their indents.
    RichEdit1->textCursor().mergeBlockFormat(format);
    RichEdit1->setFocus();
}

void TqvRichForm::BulletsButtonClick() {
    if (m_updating) {
        return;
    }
    QTextCursor cursor = RichEdit1->textCursor();
    if (BulletsButton->Down()) {
        QTextListFormat format;
        format.setStyle(QTextListFormat::ListDisc);
        // Qt's default of 1 would shift the paragraphs by an extra list indent that the ruler does
        // not show.
        format.setIndent(0);
        cursor.createList(format);
    } else {
        const QTextDocument& document = *RichEdit1->document();
        // The paragraph holding the selection's end is included, even when the selection stops at
        // its very start. Without a selection, start and end give the same paragraph.
        QTextBlock last = document.findBlock(cursor.selectionEnd());
        for (QTextBlock block = document.findBlock(cursor.selectionStart()); block.isValid();
             block = block.next()) {
            if (QTextList* list = block.textList()) {
                list->remove(block);
            }
            // Tested after the removal so that the last paragraph loses its bullet too.
            if (block == last) {
                break;
            }
        }
    }
    RichEdit1->setFocus();
}

// The reverse of the conversion in SelectionChange: 36 points become 48 pixels. It needs no
// m_updating check, because SetIndents does not call OnIndentsChanged.
void TqvRichForm::RulerChange() {
    QTextBlockFormat format;
    format.setTextIndent(Ruler->FirstIndent() / kPointsPerPixel);
    format.setLeftMargin(Ruler->LeftIndent() / kPointsPerPixel);
    format.setRightMargin(Ruler->RightIndent() / kPointsPerPixel);
    RichEdit1->textCursor().mergeBlockFormat(format);
}

void TqvRichForm::EditUndo() {
    RichEdit1->undo();
}

void TqvRichForm::FileOpen() {
    if (!OpenDialog->Execute()) {
        return;
    }
    TFileStream file(AnsiToFileName(OpenDialog->FileName), fmOpenRead);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    // An empty file skips the read and loads as empty content.
    if (!bytes.empty()) {
        file.ReadBuffer(bytes.data(), file.Size());
    }
    // Comes after the whole file is read, so an exception while opening or reading leaves the text
    // as it was.
    LoadRichBytes(bytes, *RichEdit1->document());
    RichEdit1->moveCursor(QTextCursor::Start);
    SelectionChange();
}

void TqvRichForm::FileSaveAs() {
    if (!SaveDialog->Execute()) {
        return;
    }
    const std::string& name = SaveDialog->FileName;
    // The name's ending decides, not the filter picked in the dialog; lower-casing lets ".TXT"
    // count too.
    bool text = AnsiLowerCase(name).ends_with(".txt");
    std::string bytes = text ? PlainText(*RichEdit1->document()) : WriteRtf(*RichEdit1->document());
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(AnsiToFileName(name))));
    // The first failure ends the chain, so commit is not reached after a short write. QSaveFile
    // then drops its temporary file and an existing target keeps its content.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        throw EFCreateError(
            "Cannot create file \"" + name + "\". " + FromQString(file.errorString()), 0);
    }
}

std::vector<std::string> RichTextLines(const QTextDocument& document) {
    std::vector<std::string> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Added before the characters are read, so an empty paragraph still gives an empty line. A
        // paragraph "a", line separator, "b" gives two lines.
        lines.emplace_back();
        for (QChar c : block.text()) {
            if (c == QChar::LineSeparator) {
                lines.emplace_back();
            } else {
                // Converts one UTF-16 unit at a time, so a character stored as a surrogate pair
                // yields two bytes.
                lines.back() += static_cast<char>(RichAnsiChar(c.unicode()));
            }
        }
    }
    return lines;
}

// Each call builds a fresh window without an owner, destroyed when the edit ends; the slot's
// result tells whether OK was chosen. The view's RichEditor must exist, as it is dereferenced.
void InstallRichEditor() {
    SetRichEditor([](TqvRichView& view) {
        TqvRichForm form(nullptr);
        return form.Edit(*view.RichEditor);
    });
}
