// Reading RTF into a QTextDocument: a tokenizer over the bytes, the group states on a
// stack kept in a vector (never on the call stack), and a builder that inserts runs of
// equally formatted text and ends paragraphs with their formats.
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextListFormat>
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/HexDigits.h"
#include "report/QV_RichEdit.h"
#include "report/QV_RichRtf.h"

namespace {

// The upper half of Windows-1252; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code pages of the text; fonts of other character sets read as the document's.
enum TCodePage { cpCyrillic = 1251, cpWestern = 1252, cpSymbol = 42 };

// Bytes below 0x80 are the same character in all three pages, so only the upper half depends on
// the font. The byte 0xE9, for instance, becomes U+00E9 with cpWestern but U+0439 with the
// default, Windows-1251. Each byte stands for one character; no state is kept between calls.
char16_t Decode(unsigned char byte, int codePage) {
    if (byte < 0x80) {
        return byte;
    }
    switch (codePage) {
    case cpWestern:
        // From 0xA0 up Windows-1252 equals Unicode, so the table covers only 0x80 to 0x9F. A gap
        // in it yields the byte's own value, so no byte of the text vanishes.
        if (byte < 0xA0) {
            char16_t unicode = kCp1252High[byte - 0x80];
            return unicode != 0 ? unicode : byte;
        }
        return byte;
    case cpSymbol:
        // The symbol font's bullet; its other characters have no Unicode of their own.
        return byte == 0xB7 ? char16_t{0x2022} : char16_t{byte};
    default:
        return static_cast<char16_t>(Cp1251ToUnicode(byte));
    }
}

// Where the bytes and control words of a group go. A nested group starts with the destination of
// the group around it, so everything inside a Skip group is skipped too.
enum class TDestination { Text, FontTable, FontName, ColorTable, Numbering, Skip };

enum TListKind { lkNone, lkBullet, lkNumber };

// Character formatting as RTF states it: table indexes and half points, resolved to a font name
// and colours only in CharFormat. The initial values are also what \plain returns to, apart from
// the font.
struct TCharState {
    // -1 until the data chooses a font; lookups then use the default font of \deff.
    int Font = -1;
    // 24 half points are 12 points.
    int HalfPoints = 24;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool Hidden = false;
    // Index into the colour table. An index without a valid colour leaves the text's foreground
    // unset.
    int Color = 0;
    // Index into the colour table, but here 0 means no highlight, whatever the table's first entry
    // holds.
    int Highlight = 0;

    // CurrentFormat reuses its last format while the states compare equal, so a field that
    // CharFormat reads has to take part in this comparison.
    bool operator==(const TCharState&) const = default;
};

// Lengths in twips.
struct TParaState {
    Qt::Alignment Alignment = Qt::AlignLeft;
    int Left = 0;
    int Right = 0;
    // Relative to Left; negative for a hanging first line.
    int First = 0;
    int Before = 0;
    int After = 0;
    // In the order the \tx words came; \pard empties it.
    std::vector<int> Tabs;
    TListKind List = lkNone;
};

// What a brace group scopes. The whole state is copied when a group opens and dropped when it
// closes, which restores the outer formatting without any undo.
struct TGroupState {
    TCharState Char;
    TParaState Para;
    TDestination Destination = TDestination::Text;
    int UnicodeSkip = 1;
    // What a \pn group says of the paragraph's numbering.
    TListKind Numbering = lkNone;
};

struct TFontEntry {
    std::string Name;
    // The name a {\*\fname} group gives, which the visible name only stands in for.
    std::string RealName;
    // 0 when the character set names no page handled here; the text is then read in the document's
    // code page.
    int CodePage = 0;
};

// Destinations whose content is no text of the document.
constexpr std::string_view kSkippedDestinations[] = {"annotation",
                                                     "author",
                                                     "background",
                                                     "bkmkend",
                                                     "bkmkstart",
                                                     "buptim",
                                                     "colorschememapping",
                                                     "comment",
                                                     "creatim",
                                                     "datastore",
                                                     "do",
                                                     "doccomm",
                                                     "fldinst",
                                                     "footer",
                                                     "footerf",
                                                     "footerl",
                                                     "footerr",
                                                     "footnote",
                                                     "generator",
                                                     "header",
                                                     "headerf",
                                                     "headerl",
                                                     "headerr",
                                                     "info",
                                                     "latentstyles",
                                                     "listoverridetable",
                                                     "listtable",
                                                     "listtext",
                                                     "nonshppict",
                                                     "object",
                                                     "pict",
                                                     "pntext",
                                                     "pntxta",
                                                     "pntxtb",
                                                     "revtbl",
                                                     "rsidtbl",
                                                     "shp",
                                                     "shppict",
                                                     "stylesheet",
                                                     "themedata",
                                                     "title",
                                                     "xmlnstbl"};

bool IsSkippedDestination(std::string_view word) {
    return std::find(std::begin(kSkippedDestinations), std::end(kSkippedDestinations), word) !=
           std::end(kSkippedDestinations);
}

// Inserts text into the document run by run. A paragraph mark ends the paragraph being
// read; the next paragraph starts only with the next text or mark, so that the last
// mark of the data adds no empty paragraph.
class TDocumentBuilder {
public:
    explicit TDocumentBuilder(QTextDocument& document) : m_cursor(&document) {}

    // Characters gather in m_run while their format stays the same, so the document gets one
    // insertion per run instead of one per character.
    void AddChar(char16_t c, const QTextCharFormat& format) {
        StartPendingParagraph();
        if (!m_run.isEmpty() && format != m_runFormat) {
            Flush();
        }
        if (m_run.isEmpty()) {
            m_runFormat = format;
        }
        m_run += QChar(c);
    }

    // Ends the paragraph being read. A paragraph still pending from the mark before is started
    // first, so two marks in a row give an empty paragraph between them. The text goes in before
    // the formats, and the next block is only noted as pending.
    void EndParagraph(const QTextBlockFormat& block, const QTextCharFormat& mark, TListKind list) {
        StartPendingParagraph();
        Flush();
        Apply(block, mark, list);
        m_pending = true;
    }

    void Finish(const QTextBlockFormat& block, const QTextCharFormat& mark, TListKind list) {
        Flush();
        // A pending paragraph means the last one was already formatted by its mark, and nothing
        // came after it. Otherwise the text after the last mark still needs its formats, which are
        // those in force at the end.
        if (!m_pending) {
            Apply(block, mark, list);
        }
    }

private:
    void StartPendingParagraph() {
        if (m_pending) {
            // Explicit empty formats, because insertBlock without them would carry over the
            // previous block's format, its list membership included.
            m_cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
            m_pending = false;
        }
    }

    void Flush() {
        if (!m_run.isEmpty()) {
            m_cursor.insertText(m_run, m_runFormat);
            m_run.clear();
        }
    }

    // Formats the block the cursor stands in, so it has to run before the next block is inserted.
    // The mark's character format is kept on the block itself, since an empty paragraph has no run
    // that could hold its font and size.
    void Apply(const QTextBlockFormat& block, const QTextCharFormat& mark, TListKind list) {
        m_cursor.setBlockFormat(block);
        m_cursor.setBlockCharFormat(mark);
        QTextBlock current = m_cursor.block();
        if (list == lkNone) {
            // An unlisted paragraph breaks the list: numbered paragraphs after it start a new list
            // at 1.
            m_list = nullptr;
            return;
        }
        // Directly following paragraphs of the same kind join one list, so three numbered ones
        // count 1, 2, 3. A change from bullets to numbers starts a new list.
        if (m_list != nullptr && m_listKind == list && m_listBlock == current.previous()) {
            m_list->add(current);
        } else {
            QTextListFormat format;
            format.setStyle(list == lkBullet ? QTextListFormat::ListDisc
                                             : QTextListFormat::ListDecimal);
            // The paragraph's own margins place it; a list indent would be added to them.
            format.setIndent(0);
            m_list = m_cursor.createList(format);
            m_listKind = list;
        }
        m_listBlock = current;
    }

    QTextCursor m_cursor;
    QString m_run;
    QTextCharFormat m_runFormat;
    // The current block is finished and formatted, and the next one is not inserted yet. m_run is
    // empty while this is set.
    bool m_pending = false;
    // The list that the next paragraph may join, null after an unlisted one. The document owns it.
    QTextList* m_list = nullptr;
    TListKind m_listKind = lkNone;
    QTextBlock m_listBlock;
};

// Read splits the bytes into braces, control words and text. Control words change the state on top
// of m_groups or the tables; text bytes go through TextByte, which sends them to a table or,
// decoded, to Character and the builder. Formats are computed from the top state only when a
// character or a paragraph mark needs them. An object reads its data once, from start to end.
class TRtfReader {
public:
    TRtfReader(std::string_view rtf, QTextDocument& document) : m_rtf(rtf), m_builder(document) {
        // A base state below the data's own first group, so that Top always has a state to return,
        // even for data without braces.
        m_groups.emplace_back();
    }

    // m_pos stands at the next unread byte, and the handlers move it past what they consume. Data
    // that ends inside open groups is finished with the innermost state, so the text read so far
    // is kept.
    void Read() {
        while (m_pos < m_rtf.size() && !m_finished) {
            char c = m_rtf[m_pos++];
            switch (c) {
            case '{':
                OpenGroup();
                break;
            case '}':
                CloseGroup();
                break;
            case '\\':
                Escape();
                break;
            // Bare line ends only wrap the RTF source. A paragraph needs \par or a backslash
            // before the line end.
            case '\r':
            case '\n':
                break;
            default:
                TextByte(static_cast<unsigned char>(c));
                break;
            }
        }
        if (!m_finished) {
            FinishDocument(m_groups.back());
        }
    }

private:
    TGroupState& Top() { return m_groups.back(); }

    // Copies the top state, so the group inherits everything and its changes end with it. Groups
    // past the limit are only counted; without the count their closing braces would pop real
    // groups and end the document too early.
    void OpenGroup() {
        m_pendingSkip = 0;
        if (static_cast<int>(m_groups.size()) > kRtfMaxGroupDepth) {
            ++m_overflow;
            return;
        }
        m_groups.push_back(m_groups.back());
    }

    void CloseGroup() {
        m_pendingSkip = 0;
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        if (m_groups.size() <= 1) {
            m_finished = true;
            return;
        }
        // The base state and one group are left. The group is finished while still on the stack,
        // because a last paragraph without a mark takes its format from it. Bytes after this brace
        // are not read.
        if (m_groups.size() == 2) {
            // The group the data starts with ends the document.
            FinishDocument(Top());
            return;
        }
        TGroupState closed = std::move(m_groups.back());
        m_groups.pop_back();
        TGroupState& outer = Top();
        // The numbering is found inside the \pn group but belongs to the paragraph around it,
        // whose state would otherwise not see it. Groups nested within \pn are left out by the
        // second test, so the kind is handed over once, when \pn itself closes.
        if (closed.Destination == TDestination::Numbering &&
            outer.Destination != TDestination::Numbering) {
            outer.Para.List = closed.Numbering;
        }
        // Also covers an entry in its own group that lacks the closing semicolon: later bytes of
        // the table no longer extend its name.
        if (closed.Destination == TDestination::FontTable) {
            m_fontEntry.reset();
        }
    }

    void FinishDocument(const TGroupState& state) {
        m_builder.Finish(BlockFormat(state.Para), CharFormat(state.Char), state.Para.List);
        m_finished = true;
    }

    // Reads what follows a backslash: a single non-letter is a control symbol, letters form a
    // control word with an optional signed number. A backslash as the last byte is dropped.
    void Escape() {
        if (m_pos >= m_rtf.size()) {
            return;
        }
        char next = m_rtf[m_pos];
        if (!IsLetter(next)) {
            ++m_pos;
            ControlSymbol(next);
            return;
        }
        std::size_t start = m_pos;
        while (m_pos < m_rtf.size() && IsLetter(m_rtf[m_pos])) {
            ++m_pos;
        }
        // The letters are consumed in full, but only the first 32 are passed on.
        std::string_view word = m_rtf.substr(start, std::min<std::size_t>(m_pos - start, 32));
        std::optional<int> parameter;
        std::size_t digits = m_pos;
        // The minus sign belongs to the word only when a digit follows; otherwise it stays unread
        // and becomes text.
        if (digits < m_rtf.size() && m_rtf[digits] == '-' && digits + 1 < m_rtf.size() &&
            IsDigit(m_rtf[digits + 1])) {
            ++digits;
        }
        if (digits < m_rtf.size() && IsDigit(m_rtf[digits])) {
            bool negative = digits > m_pos;
            long long value = 0;
            m_pos = digits;
            while (m_pos < m_rtf.size() && IsDigit(m_rtf[m_pos])) {
                // Limited at each digit, so that neither the sum nor the later conversion to int
                // overflows, however many digits come. The negated limit fits an int as well.
                value = std::min<long long>(value * 10 + (m_rtf[m_pos] - '0'), 2147483647LL);
                ++m_pos;
            }
            parameter = static_cast<int>(negative ? -value : value);
        }
        // One space directly after the word is its delimiter and no text; a second space would be
        // text.
        if (m_pos < m_rtf.size() && m_rtf[m_pos] == ' ') {
            ++m_pos;
        }
        ControlWord(word, parameter);
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    void ControlSymbol(char symbol) {
        switch (symbol) {
        case '\'': {
            // With fewer than two characters left the pair is incomplete, and the rest of the data
            // is consumed.
            if (m_pos + 2 > m_rtf.size()) {
                m_pos = m_rtf.size();
                return;
            }
            const int byte = HexByteValue(m_rtf[m_pos], m_rtf[m_pos + 1]);
            m_pos += 2;
            // A pair that is not hexadecimal is passed over without giving a character.
            if (byte >= 0) {
                TextByte(static_cast<unsigned char>(byte));
            }
            return;
        }
        case '\\':
        case '{':
        case '}':
            TextByte(static_cast<unsigned char>(symbol));
            return;
        case '~':
            Character(0x00A0);
            return;
        case '_':
            Character('-');
            return;
        case '*':
            // Remembered for the next control word: if that word is not a destination known here,
            // the group is skipped.
            m_ignorable = true;
            return;
        case '\r':
        case '\n':
            Paragraph();
            return;
        default:
            return;
        }
    }

    // The order of the tests matters. \bin comes first, since its raw bytes may contain braces and
    // have to be jumped over even in a skipped group. Skipped groups then ignore all other words,
    // and only a word that opens no destination reaches the handler of the current one.
    void ControlWord(std::string_view word, std::optional<int> parameter) {
        bool ignorable = m_ignorable;
        m_ignorable = false;
        TGroupState& state = Top();
        if (word == "bin") {
            SkipBinary(parameter.value_or(0));
            return;
        }
        if (state.Destination == TDestination::Skip) {
            return;
        }
        if (StartsDestination(word, ignorable)) {
            return;
        }
        switch (state.Destination) {
        case TDestination::FontTable:
            FontTableWord(word, parameter);
            return;
        case TDestination::ColorTable:
            ColorTableWord(word, parameter.value_or(0));
            return;
        case TDestination::Numbering:
            NumberingWord(word);
            return;
        case TDestination::Text:
            TextWord(word, parameter);
            return;
        default:
            return;
        }
    }

    // A word that opens a destination of the group: true when it was one.
    bool StartsDestination(std::string_view word, bool ignorable) {
        TGroupState& state = Top();
        if (word == "fonttbl") {
            state.Destination = TDestination::FontTable;
        } else if (word == "colortbl") {
            state.Destination = TDestination::ColorTable;
            // A new table starts its indexes at 0 again.
            m_colors.clear();
            m_colorValue.reset();
        } else if (word == "fname" && state.Destination == TDestination::FontTable) {
            state.Destination = TDestination::FontName;
        } else if (word == "pn") {
            state.Destination = TDestination::Numbering;
            state.Numbering = lkNone;
        } else if (IsSkippedDestination(word) || ignorable) {
            state.Destination = TDestination::Skip;
        } else {
            return false;
        }
        return true;
    }

    // m_pos is already past the delimiting space, so the count starts at the first raw byte. A
    // missing, zero or negative count skips nothing. The exception leaves Read, and ReadRtf
    // empties the document.
    void SkipBinary(int count) {
        if (count <= 0) {
            return;
        }
        if (static_cast<std::size_t>(count) > m_rtf.size() - m_pos) {
            throw ERtfError("RTF binary data runs past the end of the text");
        }
        m_pos += static_cast<std::size_t>(count);
    }

    // \f with a number opens an entry, replacing an earlier one of that number, and the words and
    // bytes after it fill this entry until its semicolon. So \fcharset counts only between the
    // two.
    void FontTableWord(std::string_view word, std::optional<int> parameter) {
        if (word == "f" && parameter) {
            m_fontEntry = *parameter;
            m_fonts[*parameter] = TFontEntry{};
        } else if (word == "fcharset" && m_fontEntry) {
            m_fonts[*m_fontEntry].CodePage = CodePageOfCharset(parameter.value_or(1));
        }
    }

    int CodePageOfCharset(int charset) const {
        switch (charset) {
        case 0:
            return cpWestern;
        case 2:
            return cpSymbol;
        case 204:
            return cpCyrillic;
        default:
            return 0;
        }
    }

    void ColorTableWord(std::string_view word, int value) {
        int component = std::clamp(value, 0, 255);
        // The colour exists from the first word on, with missing components at 0: "\red255;" gives
        // pure red. An entry with no word before its semicolon stays without a colour.
        if (!m_colorValue) {
            m_colorValue = QColor(0, 0, 0);
        }
        if (word == "red") {
            m_colorValue->setRed(component);
        } else if (word == "green") {
            m_colorValue->setGreen(component);
        } else if (word == "blue") {
            m_colorValue->setBlue(component);
        }
    }

    // A bullet wins over \pnlvlbody whichever comes first, while \pnlvlcont clears the kind.
    void NumberingWord(std::string_view word) {
        TGroupState& state = Top();
        if (word == "pnlvlblt") {
            state.Numbering = lkBullet;
        } else if (word == "pnlvlbody" && state.Numbering != lkBullet) {
            state.Numbering = lkNumber;
        } else if (word == "pnlvlcont") {
            state.Numbering = lkNone;
        }
    }

    void TextWord(std::string_view word, std::optional<int> parameter) {
        TGroupState& state = Top();
        TCharState& ch = state.Char;
        TParaState& para = state.Para;
        int value = parameter.value_or(0);
        // A switch without a number turns its property on, as does any number but 0: \b starts
        // bold, \b0 ends it.
        bool on = !parameter || *parameter != 0;
        // Section and page breaks and table rows end a paragraph like \par. With cells turned into
        // tabs below, a table reads as one tabbed paragraph per row.
        if (word == "par" || word == "sect" || word == "page" || word == "row") {
            Paragraph();
        } else if (word == "line") {
            // The Unicode line separator breaks the line without ending the paragraph, so the
            // paragraph's formats go on applying.
            Character(0x2028);
        } else if (word == "tab" || word == "cell") {
            Character('\t');
        } else if (word == "pard") {
            para = TParaState{};
        } else if (word == "plain") {
            ch = TCharState{};
            // The state's own initial font is -1; \plain selects the document's default font
            // explicitly.
            ch.Font = m_defaultFont;
        } else if (word == "b") {
            ch.Bold = on;
        } else if (word == "i") {
            ch.Italic = on;
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" ||
                   word == "ulth" || word == "uldash") {
            ch.Underline = on;
        } else if (word == "ulnone") {
            ch.Underline = false;
        } else if (word == "strike" || word == "striked") {
            ch.StrikeOut = on;
        } else if (word == "v") {
            ch.Hidden = on;
        } else if (word == "f") {
            ch.Font = value;
        } else if (word == "fs") {
            // A size of 0 or less leaves the size as it was. The upper limit of 3276 half points
            // is 1638 points.
            if (value > 0) {
                ch.HalfPoints = std::min(value, 3276);
            }
        } else if (word == "cf") {
            ch.Color = value;
        } else if (word == "highlight" || word == "cb") {
            ch.Highlight = value;
        } else if (word == "ql") {
            para.Alignment = Qt::AlignLeft;
        } else if (word == "qr") {
            para.Alignment = Qt::AlignRight;
        } else if (word == "qc") {
            para.Alignment = Qt::AlignHCenter;
        } else if (word == "qj") {
            para.Alignment = Qt::AlignJustify;
        } else if (word == "li") {
            para.Left = value;
        } else if (word == "ri") {
            para.Right = value;
        } else if (word == "fi") {
            para.First = value;
        } else if (word == "sb") {
            para.Before = value;
        } else if (word == "sa") {
            para.After = value;
        } else if (word == "tx") {
            para.Tabs.push_back(value);
        } else if (word == "ls") {
            para.List = value > 0 ? lkBullet : lkNone;
        } else if (word == "uc") {
            state.UnicodeSkip = std::max(value, 0);
        } else if (word == "u") {
            Character(static_cast<char16_t>(value < 0 ? value + 65536 : value));
            // Set after the character is passed on; set before, it would make Character swallow
            // the character itself.
            m_pendingSkip = state.UnicodeSkip;
        } else if (word == "ansicpg") {
            m_codePage = value == cpWestern ? cpWestern : cpCyrillic;
        } else if (word == "deff") {
            m_defaultFont = value;
            // Groups opened later copy this font. Text in a state that still has -1 finds the
            // default font at lookup.
            if (ch.Font < 0) {
                ch.Font = value;
            }
        } else {
            SpecialCharacter(word);
        }
    }

    void SpecialCharacter(std::string_view word) {
        struct TNamed {
            std::string_view Word;
            char16_t Unicode;
        };
        static constexpr TNamed kNamed[] = {
            {"lquote", 0x2018},  {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
            {"bullet", 0x2022},  {"endash", 0x2013}, {"emdash", 0x2014},    {"enspace", 0x2002},
            {"emspace", 0x2003}, {"qmspace", 0x2005}};
        for (const TNamed& named : kNamed) {
            if (named.Word == word) {
                Character(named.Unicode);
                return;
            }
        }
    }

    // A byte of text in the current destination.
    void TextByte(unsigned char byte) {
        switch (Top().Destination) {
        case TDestination::Text:
            // The font decides the code page, so the same byte can give different characters in
            // neighbouring runs.
            Character(Decode(byte, CodePageOf(Top().Char.Font)));
            return;
        case TDestination::FontTable:
            if (m_fontEntry) {
                TFontEntry& entry = m_fonts[*m_fontEntry];
                if (byte == ';') {
                    // Bytes up to the next \f, such as spaces between entries, then belong to no
                    // font.
                    m_fontEntry.reset();
                } else {
                    entry.Name += static_cast<char>(byte);
                }
            }
            return;
        case TDestination::FontName:
            if (m_fontEntry && byte != ';') {
                m_fonts[*m_fontEntry].RealName += static_cast<char>(byte);
            }
            return;
        case TDestination::ColorTable:
            if (byte == ';') {
                // An entry without components is stored as an invalid colour to keep its place. In
                // ";\red255\green0\blue0;" index 0 is the automatic colour and \cf1 is red.
                m_colors.push_back(m_colorValue.value_or(QColor()));
                m_colorValue.reset();
            }
            return;
        default:
            return;
        }
    }

    // A character of the document's text.
    void Character(char16_t c) {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        const TGroupState& state = Top();
        if (state.Destination != TDestination::Text || state.Char.Hidden || c == '\r' ||
            c == '\n') {
            return;
        }
        m_builder.AddChar(c, CurrentFormat());
    }

    void Paragraph() {
        const TGroupState& state = Top();
        if (state.Destination != TDestination::Text) {
            return;
        }
        m_builder.EndParagraph(BlockFormat(state.Para), CurrentFormat(), state.Para.List);
    }

    // Building a format involves table lookups and decoding a font name, so the last one is kept
    // for characters of the same state. The state holds only table indexes, so the font and colour
    // tables have to be read before the text that uses them.
    const QTextCharFormat& CurrentFormat() {
        const TCharState& ch = Top().Char;
        if (!m_formatState || !(*m_formatState == ch)) {
            m_format = CharFormat(ch);
            m_formatState = ch;
        }
        return m_format;
    }

    // Order of choice: the code page of the font, or of the default font if none is chosen, then
    // that of the document.
    int CodePageOf(int font) const {
        auto entry = m_fonts.find(font < 0 ? m_defaultFont : font);
        int codePage = entry != m_fonts.end() ? entry->second.CodePage : 0;
        return codePage != 0 ? codePage : m_codePage;
    }

    // An unknown font number falls back to the default font, and that to the built-in name if the
    // table lacks it too. The same name replaces an empty one, so the result is never empty by way
    // of the table.
    QString FontName(int font) const {
        auto entry = m_fonts.find(font < 0 ? m_defaultFont : font);
        if (entry == m_fonts.end()) {
            entry = m_fonts.find(m_defaultFont);
        }
        if (entry == m_fonts.end()) {
            return QString::fromLatin1(kRichDefaultFontName);
        }
        const TFontEntry& found = entry->second;
        // Names are kept as raw bytes until here, because \fcharset and \ansicpg decide how they
        // are decoded.
        std::string bytes = Trim(found.RealName.empty() ? found.Name : found.RealName);
        // Windows names its Cyrillic variants of a font so; they draw with the font.
        if (bytes.size() > 4 && bytes.ends_with(" CYR")) {
            bytes.resize(bytes.size() - 4);
        }
        QString name;
        for (char byte : bytes) {
            name += QChar(Decode(static_cast<unsigned char>(byte),
                                 found.CodePage != 0 ? found.CodePage : m_codePage));
        }
        return name.isEmpty() ? QString::fromLatin1(kRichDefaultFontName) : name;
    }

    // Gives no colour for an index outside the table as well as for an automatic entry, so callers
    // leave the property unset in both cases.
    std::optional<QColor> ColorAt(int index) const {
        if (index < 0 || index >= static_cast<int>(m_colors.size()) ||
            !m_colors[static_cast<std::size_t>(index)].isValid()) {
            return std::nullopt;
        }
        return m_colors[static_cast<std::size_t>(index)];
    }

    QTextCharFormat CharFormat(const TCharState& ch) const {
        QTextCharFormat format;
        format.setFontFamilies({FontName(ch.Font)});
        // Divided as a floating-point number to keep half sizes: 21 half points are 10.5 points.
        format.setFontPointSize(ch.HalfPoints / 2.0);
        if (ch.Bold) {
            format.setFontWeight(QFont::Bold);
        }
        if (ch.Italic) {
            format.setFontItalic(true);
        }
        if (ch.Underline) {
            format.setFontUnderline(true);
        }
        if (ch.StrikeOut) {
            format.setFontStrikeOut(true);
        }
        if (std::optional<QColor> color = ColorAt(ch.Color)) {
            format.setForeground(*color);
        }
        if (ch.Highlight > 0) {
            if (std::optional<QColor> color = ColorAt(ch.Highlight)) {
                format.setBackground(*color);
            }
        }
        return format;
    }

    // Lengths of 0 and left alignment are left unset, as Qt's defaults for them are the same.
    static QTextBlockFormat BlockFormat(const TParaState& para) {
        QTextBlockFormat format;
        if (para.Alignment != Qt::AlignLeft) {
            format.setAlignment(para.Alignment);
        }
        auto pixels = [](int twips) { return twips / kTwipsPerPixel; };
        if (para.Left != 0) {
            format.setLeftMargin(pixels(para.Left));
        }
        if (para.Right != 0) {
            format.setRightMargin(pixels(para.Right));
        }
        if (para.First != 0) {
            format.setTextIndent(pixels(para.First));
        }
        if (para.Before != 0) {
            format.setTopMargin(pixels(para.Before));
        }
        if (para.After != 0) {
            format.setBottomMargin(pixels(para.After));
        }
        if (!para.Tabs.empty()) {
            QList<QTextOption::Tab> tabs;
            for (int tab : para.Tabs) {
                tabs.append(QTextOption::Tab(pixels(tab), QTextOption::LeftTab));
            }
            format.setTabPositions(tabs);
        }
        return format;
    }

    std::string_view m_rtf;
    std::size_t m_pos = 0;
    TDocumentBuilder m_builder;
    std::vector<TGroupState> m_groups;
    // Groups opened beyond the depth limit and not yet closed.
    int m_overflow = 0;
    // Stops Read and keeps the document from being finished twice.
    bool m_finished = false;
    bool m_ignorable = false;
    // Characters still to be skipped after a \u character.
    int m_pendingSkip = 0;
    std::map<int, TFontEntry> m_fonts;
    // Number of the font table entry being filled; empty between entries.
    std::optional<int> m_fontEntry;
    int m_defaultFont = 0;
    int m_codePage = cpCyrillic;
    std::vector<QColor> m_colors;
    // The colour being assembled, empty until a control word of its entry is read.
    std::optional<QColor> m_colorValue;
    QTextCharFormat m_format;
    // The state m_format was built from; empty before the first use.
    std::optional<TCharState> m_formatState;
};

} // namespace

// Only the first bytes count: leading blanks or a byte order mark make this false.
bool IsRtf(std::string_view bytes) {
    return bytes.starts_with("{\\rtf");
}

void ReadRtf(std::string_view rtf, QTextDocument& document) {
    document.clear();
    try {
        TRtfReader reader(rtf, document);
        reader.Read();
    } catch (...) {
        // Paragraphs inserted before the failure are removed, so callers see either the whole text
        // or an empty document. The reader, and with it its cursor, is already destroyed here.
        document.clear();
        throw;
    }
}

void ReadPlainText(std::string_view text, QTextDocument& document) {
    document.clear();
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontFamilies({document.defaultFont().family()});
    format.setFontPointSize(document.defaultFont().pointSizeF());
    // The first block exists already and gets its format here; later ones get it from insertBlock.
    // So empty paragraphs have the default font too.
    cursor.setBlockCharFormat(format);
    QString line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            cursor.insertText(line, format);
            line.clear();
            // The LF of a CR LF pair is consumed with its CR, which would otherwise give two
            // paragraphs.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            cursor.insertBlock(QTextBlockFormat(), format);
            continue;
        }
        line += QChar(static_cast<char16_t>(Cp1251ToUnicode(static_cast<unsigned char>(c))));
    }
    // The text after the last line end. If the data ends with a line end this is empty and the
    // last paragraph stays empty: "a\r\n" gives two paragraphs, unlike a final \par in RTF.
    cursor.insertText(line, format);
}
