// The rich-edit control as the engine uses it: formatted text held in a QTextDocument,
// without a window, loaded from and saved to RTF; and the reading of the document's
// formats that the RTF writer and the layout share.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Streams.h"
#include "platform/gui/Graphics.h"

class QTextCharFormat;
class QTextDocument;

// The font of text whose format names none.
inline constexpr char kRichDefaultFontName[] = "Arial";
inline constexpr double kRichDefaultFontSize = 10;

// Lengths in the documents are pixels at 96 per inch; RTF counts twips (15 a pixel).
inline constexpr double kTwipsPerPixel = 15;

// The Windows-1251 byte of a UTF-16 unit, '?' where the code page has none (a
// surrogate unit included), so that byte and document positions correspond.
unsigned char RichAnsiChar(char16_t unit);

// The family, size in points, colour and background a character format gives, with
// the document's default font where it names no family or size. Colours are clNone
// where the format has none (the text is then black, and has no background).
QString RichFontFamily(const QTextCharFormat& format, const QTextDocument& document);
double RichFontSize(const QTextCharFormat& format, const QTextDocument& document);
TColor RichTextColor(const QTextCharFormat& format);
TColor RichBackground(const QTextCharFormat& format);

// Replaces the document's content: RTF, or Windows-1251 plain text when the bytes do not
// start as RTF does or the RTF cannot be read.
void LoadRichBytes(std::string_view bytes, QTextDocument& document);

class TRichEdit {
public:
    TRichEdit();
    ~TRichEdit();
    TRichEdit(const TRichEdit&) = delete;
    TRichEdit& operator=(const TRichEdit&) = delete;

    QTextDocument& Document() { return *m_document; }
    const QTextDocument& Document() const { return *m_document; }

    // Whether it holds at least one line: a character or a paragraph mark.
    bool HasLines() const;
    // Characters and paragraph marks, the document's last mark not counted.
    int TextLength() const;

    void Clear();
    // RTF, or Windows-1251 plain text when the bytes do not start as RTF does or the
    // RTF cannot be read.
    void LoadFromBytes(std::string_view bytes);
    // Everything from the stream's position to its end.
    void LoadFromStream(TStream& stream);
    // RTF of the characters from `from` to `to` (-1: the end).
    std::string SaveToBytes(int from = 0, int to = -1) const;
    void SaveToStream(TStream& stream) const;
    // The same content as `source`.
    void Assign(const TRichEdit& source);

    // Changes with every load, clear and assignment, and with Changed: layouts compare it.
    std::uint64_t Revision() const { return m_revision; }
    // To be called after the document was edited directly.
    void Changed();

private:
    void Reset(std::unique_ptr<QTextDocument> document);

    std::unique_ptr<QTextDocument> m_document;
    std::uint64_t m_revision = 0;
};
