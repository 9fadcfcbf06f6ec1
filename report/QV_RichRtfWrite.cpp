// Writing a QTextDocument, or a range of it, as the rich-edit control writes RTF: code
// page 1251, a font table, a colour table when colours are used, each paragraph after
// \pard with its format, character formats written where they change.
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <algorithm>
#include <optional>
#include <vector>

#include "report/QV_RichEdit.h"
#include "report/QV_RichRtf.h"

namespace {

// A character format in the terms the output needs. Font and HalfPoints start at -1, which no real
// format yields, so the first SetState writes \f and \fs; the other start values equal a reader's
// defaults and need no word.
struct TRunState {
    int Font = -1;
    int HalfPoints = -1;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    // Indexes into the colour table, 0 for none.
    int Color = 0;
    int Highlight = 0;
};

bool IsBulletStyle(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
           style == QTextListFormat::ListSquare;
}

// Rounds to the nearest twip, halves away from zero, so a negative (hanging) indent rounds like a
// positive one.
int Twips(double pixels) {
    return static_cast<int>(std::lround(pixels * kTwipsPerPixel));
}

class TRtfWriter {
public:
    // characterCount() includes the final paragraph separator, hence the minus one: "abc" counts 4
    // and its range ends at 3. A negative `to` means the end, and a `to` below `from` is raised to
    // it, giving an empty range.
    TRtfWriter(const QTextDocument& document, int from, int to) : m_document(document) {
        int length = document.characterCount() - 1;
        m_from = std::clamp(from, 0, length);
        m_to = to < 0 ? length : std::clamp(to, m_from, length);
    }

    std::string Write() {
        // Must run before anything is written: the tables come first in the file, and the body
        // refers to their entries by index.
        Collect();
        m_out.reserve(static_cast<std::size_t>(m_to - m_from) * 4 + 512);
        m_out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl";
        for (std::size_t i = 0; i < m_fonts.size(); ++i) {
            bool symbol = m_symbolFont && static_cast<int>(i) == *m_symbolFont;
            m_out += "{\\f" + std::to_string(i) +
                     (symbol ? "\\fnil\\fcharset2 " : "\\fnil\\fcharset204 ");
            for (QChar c : m_fonts[i]) {
                unsigned char byte = RichAnsiChar(c.unicode());
                // These four characters would end the font entry or break the group structure, so
                // they are dropped from the name.
                if (byte != ';' && byte != '{' && byte != '}' && byte != '\\') {
                    m_out += static_cast<char>(byte);
                }
            }
            m_out += ";}";
        }
        m_out += "}\r\n";
        if (!m_colors.empty()) {
            // The lone semicolon is entry 0, the automatic colour. That is why m_colors[0] is
            // written as \cf1.
            m_out += "{\\colortbl ;";
            for (TColor color : m_colors) {
                QColor rgb = ToQColor(color);
                m_out += "\\red" + std::to_string(rgb.red()) + "\\green" +
                         std::to_string(rgb.green()) + "\\blue" + std::to_string(rgb.blue()) + ";";
            }
            m_out += "}\r\n";
        }
        m_out += "\\viewkind4\\uc1";
        m_needSpace = true;
        ForEachBlock([this](const QTextBlock& block) { WriteBlock(block); });
        m_out += "}\r\n";
        // The buffer is moved out and m_written keeps its last values, so a writer serves for one
        // call.
        return std::move(m_out);
    }

private:
    // The blocks the range touches; an empty last paragraph belongs to a range that
    // reaches the end.
    template <class F> void ForEachBlock(F f) {
        if (m_from >= m_to) {
            return;
        }
        // With "ab" and an empty second paragraph, the range ends at 3 and that paragraph also
        // starts at 3. A plain "less than" test would lose it; a range that stops earlier must not
        // take the paragraph starting at its end.
        bool toEnd = m_to == m_document.characterCount() - 1;
        for (QTextBlock block = m_document.findBlock(m_from);
             block.isValid() && (block.position() < m_to || (toEnd && block.position() == m_to));
             block = block.next()) {
            f(block);
        }
    }

    // The fonts and colours the range uses, so that the tables come first.
    void Collect() {
        // Registered first so that the default font gets index 0, the one \deff0 and the list
        // numbers (\f0) refer to.
        FontIndex(m_document.defaultFont().family());
        ForEachBlock([this](const QTextBlock& block) {
            const QTextList* list = block.textList();
            // The position test mirrors `continuation` in WriteBlock: a paragraph entered in its
            // middle gets no bullet, so it alone does not call for the symbol font.
            if (list != nullptr && IsBulletStyle(list->format().style()) &&
                block.position() >= m_from && !m_symbolFont) {
                m_symbolFont = -1;
            }
            // Called for its side effect: MakeState enters the fonts and colours in the tables.
            // Fragments outside the range are taken too, which may add an unused entry but cannot
            // miss a needed one.
            StateOf(block.charFormatIndex(), block.charFormat());
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
                QTextFragment fragment = it.fragment();
                StateOf(fragment.charFormatIndex(), fragment.charFormat());
            }
        });
        // Appended without a search, since this entry is written with the symbol charset and must
        // stay apart from a text font of the same name.
        if (m_symbolFont) {
            m_symbolFont = static_cast<int>(m_fonts.size());
            m_fonts.push_back(QStringLiteral("Symbol"));
        }
    }

    int FontIndex(const QString& family) {
        auto found = std::find(m_fonts.begin(), m_fonts.end(), family);
        if (found != m_fonts.end()) {
            return static_cast<int>(found - m_fonts.begin());
        }
        m_fonts.push_back(family);
        return static_cast<int>(m_fonts.size()) - 1;
    }

    // Returns a one-based index, because 0 stands for no colour: the first colour added gives 1,
    // the second 2.
    int ColorIndex(TColor color) {
        if (color == clNone) {
            return 0;
        }
        auto found = std::find(m_colors.begin(), m_colors.end(), color);
        if (found != m_colors.end()) {
            return static_cast<int>(found - m_colors.begin()) + 1;
        }
        m_colors.push_back(color);
        return static_cast<int>(m_colors.size());
    }

    // The state of a format of the document, worked out once per format.
    const TRunState& StateOf(int formatIndex, const QTextCharFormat& format) {
        auto index = static_cast<std::size_t>(std::max(formatIndex, 0));
        if (index >= m_states.size()) {
            m_states.resize(index + 1);
        }
        if (!m_states[index]) {
            m_states[index] = MakeState(format);
        }
        return *m_states[index];
    }

    TRunState MakeState(const QTextCharFormat& format) {
        TRunState state;
        state.Font = FontIndex(RichFontFamily(format, m_document));
        state.HalfPoints = static_cast<int>(std::lround(RichFontSize(format, m_document) * 2));
        // Weights below Bold, such as DemiBold, are written as plain text.
        state.Bold = format.fontWeight() >= QFont::Bold;
        state.Italic = format.fontItalic();
        state.Underline = format.fontUnderline();
        state.StrikeOut = format.fontStrikeOut();
        state.Color = ColorIndex(RichTextColor(format));
        state.Highlight = ColorIndex(RichBackground(format));
        return state;
    }

    // A control word runs on into following letters or digits, so m_needSpace asks for a space
    // before the next plain character: \b and "old" become "\b old". A following backslash ends
    // the word by itself.
    void Word(std::string_view word, std::optional<int> parameter = std::nullopt) {
        m_out += '\\';
        m_out += word;
        if (parameter) {
            m_out += std::to_string(*parameter);
        }
        m_needSpace = true;
    }

    void Toggle(std::string_view on, std::string_view off, bool value, bool& written) {
        if (value != written) {
            Word(value ? on : off);
            written = value;
        }
    }

    // Writes only what differs from m_written. This carries over from paragraph to paragraph,
    // since \pard resets paragraph properties but not character ones.
    void SetState(const TRunState& state) {
        if (state.Color != m_written.Color) {
            Word("cf", state.Color);
        }
        if (state.Highlight != m_written.Highlight) {
            Word("highlight", state.Highlight);
        }
        Toggle("b", "b0", state.Bold, m_written.Bold);
        Toggle("i", "i0", state.Italic, m_written.Italic);
        Toggle("ul", "ulnone", state.Underline, m_written.Underline);
        Toggle("strike", "strike0", state.StrikeOut, m_written.StrikeOut);
        if (state.Font != m_written.Font) {
            Word("f", state.Font);
        }
        if (state.HalfPoints != m_written.HalfPoints) {
            Word("fs", state.HalfPoints);
        }
        m_written = state;
    }

    // \pard clears the previous paragraph's settings, so only values other than the defaults
    // follow. A continuation starts inside its paragraph and therefore gets neither list mark nor
    // first-line indent.
    void ParagraphFormat(const QTextBlock& block, bool continuation) {
        QTextBlockFormat format = block.blockFormat();
        Word("pard");
        const QTextList* list = block.textList();
        if (list != nullptr && !continuation) {
            if (IsBulletStyle(list->format().style())) {
                // With symbol font 2 this is "\f2", and substr(2) leaves the "2" that completes
                // \pnf2.
                std::string symbol = "\\f" + std::to_string(m_symbolFont.value_or(0));
                m_out += "{\\pntext" + symbol + "\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf" +
                         symbol.substr(2) + "\\pnindent0{\\pntxtb\\'B7}}";
            } else {
                // itemNumber counts from zero, so the third item shows "3.". List styles other
                // than the bullets are all written as decimal numbers.
                m_out += "{\\pntext\\f0 " + std::to_string(list->itemNumber(block) + 1) +
                         ".\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
            }
            // After a group's end a space would be text.
            m_needSpace = false;
        }
        // The mask removes vertical alignment bits. Left alignment writes nothing, being what
        // \pard sets.
        Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignJustify) {
            Word("qj");
        } else if (alignment & Qt::AlignHCenter) {
            Word("qc");
        } else if (alignment & Qt::AlignRight) {
            Word("qr");
        }
        int first = continuation ? 0 : Twips(format.textIndent());
        for (auto [word, value] : {std::pair<const char*, int>{"fi", first},
                                   {"li", Twips(format.leftMargin())},
                                   {"ri", Twips(format.rightMargin())},
                                   {"sb", Twips(format.topMargin())},
                                   {"sa", Twips(format.bottomMargin())}}) {
            if (value != 0) {
                Word(word, value);
            }
        }
        for (const QTextOption::Tab& tab : format.tabPositions()) {
            Word("tx", Twips(tab.position));
        }
    }

    void WriteBlock(const QTextBlock& block) {
        bool continuation = m_from > block.position();
        ParagraphFormat(block, continuation);
        bool wroteText = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            // Clips the fragment to the range. A fragment at 10 of length 5 with range 12 to 14
            // gives start 12 and end 14, passed on as offsets 2 and 4.
            int start = std::max(fragment.position(), m_from);
            int end = std::min(fragment.position() + fragment.length(), m_to);
            if (start >= end) {
                continue;
            }
            SetState(StateOf(fragment.charFormatIndex(), fragment.charFormat()));
            WriteText(fragment.text(), start - fragment.position(), end - fragment.position());
            wroteText = true;
        }
        // Also reached when the range takes in just the paragraph's end and every fragment was
        // clipped away.
        if (!wroteText) {
            // An empty paragraph keeps the font of its mark, which sets its height.
            SetState(StateOf(block.charFormatIndex(), block.charFormat()));
        }
        Word("par");
        m_out += "\r\n";
        // The line break already ends \par and is not text to the reader, so no space is owed.
        m_needSpace = false;
    }

    // Takes offsets within the fragment, not document positions, and works on single UTF-16 units.
    void WriteText(const QString& text, int begin, int end) {
        for (int i = begin; i < end; ++i) {
            char16_t c = text[i].unicode();
            switch (c) {
            case '\\':
            case '{':
            case '}':
                m_out += '\\';
                m_out += static_cast<char>(c);
                // An escaped symbol ends by itself; a space after it would show up as text.
                m_needSpace = false;
                continue;
            case '\t':
                Word("tab");
                continue;
            // The Unicode line separator is how Qt stores a line break inside a paragraph.
            case 0x2028:
                Word("line");
                continue;
            case 0x00A0:
                m_out += "\\~";
                m_needSpace = false;
                continue;
            default:
                break;
            }
            // Tab was handled above; the remaining control characters are dropped.
            if (c < 0x20) {
                continue;
            }
            if (c < 0x80) {
                // Applies to a space character too: the reader swallows the first space after a
                // control word, so a real one needs a second.
                if (m_needSpace) {
                    m_out += ' ';
                    m_needSpace = false;
                }
                m_out += static_cast<char>(c);
                continue;
            }
            unsigned char byte = RichAnsiChar(c);
            // ASCII has been dealt with, so '?' here cannot be the character itself; it marks one
            // that the code page lacks.
            if (byte != '?') {
                static constexpr char kHex[] = "0123456789abcdef";
                m_out += "\\'";
                m_out += kHex[byte >> 4];
                m_out += kHex[byte & 15];
                m_needSpace = false;
            } else {
                Word("u", c > 32767 ? static_cast<int>(c) - 65536 : static_cast<int>(c));
                m_out += '?';
                m_needSpace = false;
            }
        }
    }

    const QTextDocument& m_document;
    int m_from = 0;
    int m_to = 0;
    std::string m_out;
    bool m_needSpace = false;
    // Positions in this list and in m_colors are the numbers stored in the cached states, so
    // entries may be appended but not moved.
    std::vector<QString> m_fonts;
    std::vector<TColor> m_colors;
    // Set while collecting when a bullet is written, then the symbol font's index.
    std::optional<int> m_symbolFont;
    // The character format in force at the end of m_out.
    TRunState m_written;
    std::vector<std::optional<TRunState>> m_states;
};

} // namespace

std::string WriteRtf(const QTextDocument& document, int from, int to) {
    return TRtfWriter(document, from, to).Write();
}
