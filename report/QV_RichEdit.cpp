// The rich-edit control over a QTextDocument, and the reading of character formats.
#include "report/QV_RichEdit.h"

#include <QBrush>
#include <QFont>
#include <QTextCharFormat>
#include <QTextDocument>
#include <array>

#include "platform/core/AnsiText.h"
#include "report/QV_RichRtf.h"

namespace {

// Holds formatted text in a QTextDocument without a window and resolves its character formats to
// fonts and colours. Loading, clearing and assigning build a complete new document first and then
// swap it in through Reset, which also gives the editor a new revision. The revision counter is
// shared by all editors, so no two states have the same number and a layout can tell by it whether
// it is still current. Code that edits the document directly has to call Changed itself.
std::uint64_t g_revisions = 0;

// The code page's byte of every UTF-16 unit, built once.
const std::array<unsigned char, 0x10000>& AnsiTable() {
    static const auto table = [] {
        auto bytes = std::make_unique<std::array<unsigned char, 0x10000>>();
        // Units without a byte in the code page keep this '?'. The loop below inverts
        // Cp1251ToUnicode, so that U+0410, for example, leads to 0xC0.
        bytes->fill('?');
        for (int b = 0; b < 256; ++b) {
            char32_t unicode = Cp1251ToUnicode(static_cast<unsigned char>(b));
            if (unicode < 0x10000) {
                (*bytes)[unicode] = static_cast<unsigned char>(b);
            }
        }
        return bytes;
    }();
    return *table;
}

std::unique_ptr<QTextDocument> NewDocument() {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    QFont font(QString::fromLatin1(kRichDefaultFontName));
    font.setPointSizeF(kRichDefaultFontSize);
    document->setDefaultFont(font);
    return document;
}

TColor BrushColor(const QTextCharFormat& format, QTextFormat::Property property) {
    if (!format.hasProperty(property)) {
        return clNone;
    }
    QBrush brush = format.brushProperty(property);
    // A brush that is set but paints nothing counts as no colour, just like a missing one.
    return brush.style() == Qt::NoBrush ? clNone : FromQColor(brush.color());
}

} // namespace

unsigned char RichAnsiChar(char16_t unit) {
    return AnsiTable()[unit];
}

QString RichFontFamily(const QTextCharFormat& format, const QTextDocument& document) {
    QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.front().isEmpty()) {
        return families.front();
    }
    return document.defaultFont().family();
}

double RichFontSize(const QTextCharFormat& format, const QTextDocument& document) {
    double size = format.fontPointSize();
    // Qt reports 0 for a format that names no size.
    if (size > 0) {
        return size;
    }
    size = document.defaultFont().pointSizeF();
    // A default font sized in pixels has a point size of -1, hence the second fallback.
    return size > 0 ? size : kRichDefaultFontSize;
}

TColor RichTextColor(const QTextCharFormat& format) {
    return BrushColor(format, QTextFormat::ForegroundBrush);
}

TColor RichBackground(const QTextCharFormat& format) {
    return BrushColor(format, QTextFormat::BackgroundBrush);
}

TRichEdit::TRichEdit() : m_document(NewDocument()), m_revision(++g_revisions) {}

TRichEdit::~TRichEdit() = default;

bool TRichEdit::HasLines() const {
    return !m_document->isEmpty();
}

int TRichEdit::TextLength() const {
    // Even an empty document counts its last paragraph mark, so it has 1 character by Qt's count
    // and length 0 here.
    return m_document->characterCount() - 1;
}

void TRichEdit::Reset(std::unique_ptr<QTextDocument> document) {
    m_document = std::move(document);
    Changed();
}

void TRichEdit::Changed() {
    m_revision = ++g_revisions;
}

void TRichEdit::Clear() {
    Reset(NewDocument());
}

void LoadRichBytes(std::string_view bytes, QTextDocument& document) {
    if (IsRtf(bytes)) {
        try {
            ReadRtf(bytes, document);
            return;
        } catch (const ERtfError&) {
            // What cannot be read as RTF is shown as the text it is.
        }
    }
    ReadPlainText(bytes, document);
}

void TRichEdit::LoadFromBytes(std::string_view bytes) {
    // The current content is replaced only once loading has succeeded; an exception leaves it
    // untouched.
    std::unique_ptr<QTextDocument> document = NewDocument();
    LoadRichBytes(bytes, *document);
    Reset(std::move(document));
}

void TRichEdit::LoadFromStream(TStream& stream) {
    std::int64_t count = stream.Size() - stream.Position();
    // A position beyond the end gives a negative count, which is read as no bytes.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
    if (!bytes.empty()) {
        stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    LoadFromBytes(bytes);
}

std::string TRichEdit::SaveToBytes(int from, int to) const {
    return WriteRtf(*m_document, from, to);
}

void TRichEdit::SaveToStream(TStream& stream) const {
    std::string bytes = SaveToBytes();
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TRichEdit::Assign(const TRichEdit& source) {
    // The clone belongs to the caller. It is made before Reset lets go of the old document, so
    // assigning an editor to itself works too.
    std::unique_ptr<QTextDocument> document(source.m_document->clone());
    // The clone does not come from NewDocument, so undo has to be switched off here as well.
    document->setUndoRedoEnabled(false);
    Reset(std::move(document));
}
