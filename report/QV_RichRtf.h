// Rich Text Format as the rich-edit control writes it, read into a QTextDocument and
// written from one: the code page, font and colour tables, character formats (font,
// size, bold, italic, underline, strike-out, colour, highlight), paragraph formats
// (alignment, indents, spacing, tab stops), \'hh and \u characters, bullets and
// numbered paragraphs. Destinations it does not know are skipped.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Streams.h"

class QTextDocument;

// RTF that cannot be read: a \bin run longer than the data left.
class ERtfError : public EReadError {
public:
    using EReadError::EReadError;
};

// Groups deeper than this share the state of the deepest one: the nesting a text can
// hold is unlimited, the memory for it is not.
inline constexpr int kRtfMaxGroupDepth = 1000;

// Whether the bytes start as RTF does ("{\rtf").
bool IsRtf(std::string_view bytes);

// Replaces the document's content by the RTF's. The reading ends with the group that
// the RTF starts with (or with the data); a last paragraph mark ends the last paragraph
// rather than starting an empty one. Raises ERtfError (the document is then empty).
void ReadRtf(std::string_view rtf, QTextDocument& document);

// Replaces the content by Windows-1251 text: CR LF, CR and LF end paragraphs; the text
// takes the default font.
void ReadPlainText(std::string_view text, QTextDocument& document);

// The RTF of the characters from `from` up to `to` (document positions; -1 the end),
// each paragraph ended by a mark. A range starting inside a paragraph starts it without
// its bullet and first-line indent, as it continues that paragraph.
std::string WriteRtf(const QTextDocument& document, int from = 0, int to = -1);
