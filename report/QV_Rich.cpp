// The rich-text object: expansion, measuring, split printing, drawing, record and
// properties; the unit's registration and the editor slot.
#include "report/QV_Rich.h"

#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_DBRel.h"
#include "report/QV_RichLayout.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Keeps rich text whose bracketed expressions are replaced in a separate work copy, and cuts that
// copy into parts for the pages. MakeWorkText fills the copy, FormatRange measures it through a
// cached layout and leaves in CharTo where the next part starts, and Print turns that into the
// range that SaveToStream writes. Draw works on RichEditor itself. The parts of a split object
// depend on each other: CharTo, m_stalled and the work text must survive from one part to the
// next, and CalcHeight resets them for a new build.
TqvRichEditor g_editor;

// The text of a value as the document takes it: every line end a paragraph mark.
QString InsertedText(const std::string& value) {
    QString text;
    text.reserve(static_cast<qsizetype>(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
            // A CR and LF pair is one line end, so the LF is skipped: "a\r\nb" gives three
            // characters and one new paragraph, not two.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
                ++i;
            }
            text += QChar('\n');
            continue;
        }
        text += QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(c))));
    }
    return text;
}

// The document's text, one byte per position; paragraph marks are CR.
std::string PositionText(const QTextDocument& document) {
    // The raw text has one unit per document position, so an offset found in the returned bytes
    // can be used directly as a cursor position.
    QString raw = document.toRawText();
    std::string text(static_cast<std::size_t>(raw.size()), '\0');
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char16_t c = raw[i].unicode();
        text[static_cast<std::size_t>(i)] = c == 0x2029 ? '\r' : static_cast<char>(RichAnsiChar(c));
    }
    return text;
}

// A page with lines of text in red and blue: the object's button picture.
std::shared_ptr<TGraphic> ButtonPicture() {
    auto bitmap = std::make_shared<TBitmap>(24, 24);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush().SetColor(clOlive);
    canvas.FillRect(Rect(0, 0, 24, 24));
    canvas.Brush().SetColor(clWhite);
    canvas.Pen().SetColor(clBlack);
    canvas.Rectangle(4, 2, 20, 22);
    const TColor lines[] = {clRed, clBlue, clBlue, clRed, clBlue};
    // Five lines at heights 5, 8, 11, 14 and 17; the even ones run to 17, the odd ones stop at 14,
    // like ragged text.
    for (int i = 0; i < 5; ++i) {
        canvas.Pen().SetColor(lines[i]);
        canvas.MoveTo(7, 5 + 3 * i);
        canvas.LineTo(i % 2 == 0 ? 17 : 14, 5 + 3 * i);
    }
    return bitmap;
}

} // namespace

TqvRichView::TqvRichView() : RichEditor(std::make_unique<TRichEdit>()) {
    BaseName = "Rich";
}

TqvRichView::~TqvRichView() = default;

void TqvRichView::CopyRichText(TRichEdit& target, const TRichEdit& source) {
    target.Assign(source);
}

void TqvRichView::ExpandRich(TRichEdit& edit) {
    Engine.CurView = this;
    QTextDocument& document = edit.Document();
    // The tags are searched in this copy taken before the first change, which is why brackets
    // inside an inserted value are not expanded.
    std::string text = PositionText(document);
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // Runs also when evaluating an expression throws: the edit block is closed, and the new
    // revision makes cached layouts of this text out of date.
    TOnExit endEdit([&] {
        cursor.endEditBlock();
        edit.Changed();
    });
    // Positions in the document run ahead of those in the text by what was inserted.
    std::ptrdiff_t shift = 0;
    std::size_t pos = 0;
    std::size_t finish = 0;
    std::string expanded;
    // In "A[x]B[y]" the first tag is at 1 to 3. A value of 5 characters replaces its 3, so shift
    // becomes 2, and the second tag, at 5 in the text, is edited at 7 in the document.
    while (EvaluateNextTag(text, pos, finish, expanded)) {
        QString value = InsertedText(expanded);
        auto at = static_cast<int>(static_cast<std::ptrdiff_t>(pos) + shift);
        auto length = static_cast<int>(finish - pos + 1);
        QTextCursor bracket(&document);
        // A cursor reports the format of the character before it, so it has to stand just after
        // the "[". The format is read before the replacement removes that bracket.
        bracket.setPosition(at + 1);
        QTextCharFormat format = bracket.charFormat();
        cursor.setPosition(at);
        cursor.setPosition(at + length, QTextCursor::KeepAnchor);
        cursor.insertText(value, format);
        // InsertedText yields one unit per position, paragraph marks included, so the size of the
        // value is exactly how far the document grew.
        shift += value.size() - length;
        pos = finish + 1;
    }
}

void TqvRichView::MakeWorkText() {
    m_workMade = true;
    // Without an expression to replace the content itself is the work text.
    if ((Flags & kFlagTextOnly) != 0 || !RichEditor->Document().toRawText().contains('[')) {
        // Dropping the copy makes WorkText fall back to RichEditor.
        m_work.reset();
        return;
    }
    if (!m_work) {
        m_work = std::make_unique<TRichEdit>();
    }
    // Copied afresh every time, because the expressions of an earlier work text have already been
    // replaced and could not be evaluated again.
    CopyRichText(*m_work, *RichEditor);
    ExpandRich(*m_work);
}

// Makes the work text on first use and otherwise returns the one already made, even if RichEditor
// has changed since; only MakeWorkText renews it.
TRichEdit& TqvRichView::WorkText() {
    if (!m_workMade) {
        MakeWorkText();
    }
    return m_work ? *m_work : *RichEditor;
}

const TqvRichLayout& TqvRichView::WorkLayout() {
    TRichEdit& text = WorkText();
    int width = Width - 2 * GapX;
    // Revisions are drawn from one counter for all editors, so the comparison also notices when
    // the work text has changed from the copy to RichEditor or back.
    if (!m_workLayout || m_workLayout->Width() != width || m_workRevision != text.Revision()) {
        m_workLayout = std::make_unique<TqvRichLayout>(text.Document(), width);
        m_workRevision = text.Revision();
    }
    return *m_workLayout;
}

// Lays out RichEditor, not the work text. It has a cache of its own, so measuring and drawing do
// not throw away each other's layout.
const TqvRichLayout& TqvRichView::DrawLayout(int width) {
    if (!m_drawLayout || m_drawLayout->Width() != width ||
        m_drawRevision != RichEditor->Revision()) {
        m_drawLayout = std::make_unique<TqvRichLayout>(RichEditor->Document(), width);
        m_drawRevision = RichEditor->Revision();
    }
    return *m_drawLayout;
}

void TqvRichView::FormatRange(bool draw) {
    if (!draw) {
        // With m_stalled set, the layout accepts the first line even if it is too high. If the
        // inner height is 10 and the next line needs 16, this part takes nothing and sets
        // m_stalled, and the following part prints that line.
        TqvRichFit fit = WorkLayout().Fit(FormatFrom, Height - 2 * GapY, m_stalled);
        CharTo = fit.CharTo;
        m_partUsed = fit.Used;
        m_stalled = fit.LineCount == 0 && fit.CharTo < WorkText().TextLength();
        return;
    }
    // Laid out unscaled, as measured, and drawn at the scale.
    int width = SavedCoords.Width - 2 * SavedCoords.GapX;
    int height = SavedCoords.Height - 2 * SavedCoords.GapY;
    const TqvRichLayout& layout = DrawLayout(width);
    TqvRichFit fit = layout.Fit(FormatFrom, height);
    CharTo = fit.CharTo;
    // CharTo is already set here, so a call that draws nothing still tells how much of the text
    // fits.
    if (Canvas == nullptr || (!OnPrinter && !Engine.RunTime)) {
        return;
    }
    // Draw has taken the gaps off DrawRect. They are added back for clipping, so that ink reaching
    // slightly into a gap is not cut off.
    TRect clip = Rect(DrawRect.Left - GapX, DrawRect.Top - GapY, DrawRect.Right + GapX,
                      DrawRect.Bottom + GapY);
    layout.Draw(*Canvas, fit, TPoint{DrawRect.Left, DrawRect.Top}, ScaleFactorX, ScaleFactorY,
                clip);
}

int TqvRichView::CalcTextHeight() {
    int height = WorkLayout().HeightFrom(FormatFrom);
    // A text without lines measures 0 and is taken as 8, so with a GapY of 2 an empty object asks
    // for 12.
    if (height < 2) {
        height = 8;
    }
    return height + 2 * GapY;
}

int TqvRichView::CalcHeight() {
    // Forgets the split state of the previous build; otherwise the first part would start where
    // the last object ended.
    CharTo = 0;
    CharFrom = 0;
    m_stalled = false;
    // Runs before Visible is read, so that a script which hides the object takes effect. A hidden
    // object needs no height and gets no work text.
    RunScript();
    if (Visible == 0) {
        return 0;
    }
    ExpandedMemo.Assign(Memo);
    BeforePrint();
    // Called directly and not through WorkText, which would return a text expanded earlier with
    // older values.
    MakeWorkText();
    FormatFrom = 0;
    return CalcTextHeight();
}

int TqvRichView::RemainHeight() {
    // The height a part left unfilled is owed to the text that follows; once the text is
    // done the rest of the object is blank and only shrinks, so that it ends.
    bool textLeft = m_workMade && CharTo < WorkText().TextLength();
    // With a Height of 100, a GapY of 2 and 80 used by the part, 16 stay unfilled and the result
    // is 20. Once the text is done it is only the 4 of the gaps.
    int unused = textLeft ? std::max(0, Height - 2 * GapY - m_partUsed) : 0;
    return unused + 2 * GapY;
}

void TqvRichView::Print(TStream& stream) {
    // Applies to the early return for a hidden object as well, so neither the split mode nor the
    // choice of the work text reaches the next call.
    TOnExit whole([this] {
        SplitMode = 0;
        UseSharedEditor = false;
    });
    ApplyBandAlign(Canvas);
    bool part = SplitMode == 2;
    // A part continues the text the object's first part was cut from: running the
    // script and expanding again could give another text, and lose or repeat characters.
    if (!part) {
        ExpandedMemo.Assign(Memo);
        BeforePrint();
        RunScript();
    }
    if (Visible == 0) {
        return;
    }
    TKeepValue<std::string> keepTag(Tag, Tag);
    if (Tag.find('[') != std::string::npos) {
        ExpandTag(Tag);
    }
    // A part reuses the existing work text, since CharTo is a position in that very text. A whole
    // object always gets a new one.
    if (!part || !m_workMade) {
        MakeWorkText();
    }
    // FormatRange moves CharTo on, so the old value is first taken as the start of this part.
    if (part) {
        FormatFrom = CharTo;
        FormatRange(false);
        m_partFrom = FormatFrom;
        m_partTo = CharTo;
        // The line break that ends a part is where the part ends.
        if (m_partTo > m_partFrom && m_partTo < WorkText().TextLength() &&
            WorkText().Document().characterAt(m_partTo - 1) == QChar::LineSeparator) {
            --m_partTo;
        }
        // Takes CharTo and not the shortened m_partTo: a line break dropped from the record counts
        // as printed, and the next part starts after it.
        CharFrom = CharTo;
    } else {
        m_stalled = false;
        m_partFrom = 0;
        m_partTo = WorkText().TextLength();
    }
    // Has to be set before the entry is written, because SaveToStream looks at it to choose
    // between the work text and RichEditor.
    UseSharedEditor = true;
    WriteEntry(stream);
}

void TqvRichView::Draw(TCanvas* canvas) {
    ApplyBandAlign(canvas);
    ScaleCoords();
    DrawBackground();
    // The gaps are taken off after ScaleCoords, and the background is painted before that, so it
    // also covers the gaps.
    DrawRect = Rect(DrawRect.Left + GapX, DrawRect.Top + GapY, DrawRect.Right - GapX,
                    DrawRect.Bottom - GapY);
    // The text is drawn from its beginning: a printed record holds only the characters of its own
    // part.
    FormatFrom = 0;
    if (Width > 0 && Height > 0) {
        FormatRange(true);
    }
    DrawFrame();
    RestoreCoords();
}

void TqvRichView::LoadFromBlob(TField* field) {
    TMemoryStream stream;
    // Without a field the stream stays empty, and loading it replaces the old content by an empty
    // text.
    if (field != nullptr) {
        AssignBlobField(field, stream);
    }
    RichEditor->LoadFromStream(stream);
}

void TqvRichView::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    std::uint8_t flag = ReadStreamByte(stream);
    std::int32_t end = ReadStreamInt(stream);
    std::int64_t start = stream.Position();
    // An end before the content or past the stream would send the reader back or away.
    if (end < start || end > stream.Size()) {
        throw EReadError("The rich text of " + Name + " is damaged");
    }
    if (flag == 1) {
        std::string bytes(static_cast<std::size_t>(end - start), '\0');
        if (!bytes.empty()) {
            stream.ReadBuffer(bytes.data(), end - start);
        }
        RichEditor->LoadFromBytes(bytes);
    } else {
        RichEditor->Clear();
    }
    // Moves to the recorded end whatever was read, so that the next record is found even when the
    // flag announces no content.
    stream.SetPosition(end);
}

void TqvRichView::SaveToStream(TStream& stream) {
    TqvView::SaveToStream(stream);
    bool work = UseSharedEditor && m_workMade;
    // A part without characters is written with flag 0, and reading it back clears the content.
    bool lines = work ? m_partTo > m_partFrom : RichEditor->HasLines();
    std::uint8_t flag = lines ? 1 : 0;
    stream.WriteBuffer(&flag, 1);
    // The end position is known only after the content is written, so a 0 holds its place. With
    // that number at 101 to 104 and 20 bytes of content, the end is 125; it is written at 101 and
    // the stream then returns to 125.
    std::int64_t placeholder = stream.Position();
    WriteStreamInt(stream, 0);
    if (lines) {
        std::string content =
            work ? WorkText().SaveToBytes(m_partFrom, m_partTo) : RichEditor->SaveToBytes();
        stream.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    }
    std::int64_t end = stream.Position();
    stream.SetPosition(placeholder);
    WriteStreamInt(stream, static_cast<std::int32_t>(end));
    stream.SetPosition(end);
}

void TqvRichView::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvStretcheable::SetPropertyValue(propName, value);
    if (AnsiUpperCase(propName) == "TEXTONLY") {
        // Only this bit changes. A work text already made stays as it is until MakeWorkText runs
        // again.
        Flags = static_cast<std::uint16_t>(value.AsBoolean() ? Flags | kFlagTextOnly
                                                             : Flags & ~kFlagTextOnly);
    }
}

void TqvRichView::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvStretcheable::GetPropertyValue(propName, value);
    // Answers only when the base class has not given a value.
    if (value.IsNull() && AnsiUpperCase(propName) == "TEXTONLY") {
        value = Variant((Flags & kFlagTextOnly) != 0);
    }
}

void TqvRichView::RegisterProperties() {
    TqvView::RegisterProperties();
    AddProperty("GapX", pkInteger);
    AddProperty("GapY", pkInteger);
    AddProperty("Lines", pkEditor | pkOneObject);
    AddProperty("Stretched", pkBoolean);
    AddProperty("TextOnly", pkBoolean);
    AddProperty("DataField", pkText | pkEditor | pkOneObject);
}

bool TqvRichView::ShowEditor() {
    // The slot is tested first, because calling an empty std::function throws.
    return g_editor && g_editor(*this);
}

void SetRichEditor(TqvRichEditor editor) {
    g_editor = std::move(editor);
}

void InitRichUnit() {
    static bool registered = false;
    if (registered) {
        return;
    }
    RegisterObject<TqvRichView>(ButtonPicture(), "55223");
    // Set after the registration, so that a call which failed with an exception can be repeated.
    registered = true;
}
