/*
 * Builds the parts of an RTF document and holds back the body until the tables it refers to are
 * known. While rows are made, FontNumber and ColorNumber hand out numbers and record new entries,
 * and FlushBody moves a grown Body to a temporary file. EndRtfDocument then writes the font table,
 * the colour table, the file's part and what is left in Body, in that order. DiscardRtfDocument
 * resets this state at the start, at the end and when an export gives up. The free functions
 * supply escaped text, rounded units, paper words and picture blocks.
 */
#include "report_ui/QV_E_RTF_Doc.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/FileNameText.h"
#include "platform/core/FileStream.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/FontFaces.h"
#include "report/QV_Prntr.h"

namespace {

// Table lines stay below this length.
constexpr std::size_t kTableLineLimit = 255;
// Bytes of the BMP file header before the device-independent bitmap.
constexpr std::size_t kBmpFileHeader = 14;
// Words of the STRETCHDIB record before its bitmap, and of the metafile besides it.
constexpr std::uint32_t kStretchDibHead = 14;
// These are the 9 words of the metafile header, 24 of the five setup records (four of 5 words, one
// of 4) and 3 of the end record. The number must change with the hexadecimal strings in
// AppendRtfPicture.
constexpr std::uint32_t kMetafileRest = 36;
constexpr std::size_t kHexBytesPerLine = 64;

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, std::uint8_t byte) {
    out += kUpperHex[byte >> 4];
    out += kUpperHex[byte & 0xF];
}

// The value's bytes in little-endian order as hexadecimal digits.
void AppendLE32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        AppendHexByte(out, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Only the low 16 bits are written, low byte first: 300, hexadecimal 012C, gives 2C01.
void AppendLE16(std::string& out, int value) {
    AppendHexByte(out, static_cast<std::uint8_t>(value));
    AppendHexByte(out, static_cast<std::uint8_t>(value >> 8));
}

// Appends the table's lines: `head`, then the entries while the line stays below the limit.
void AppendTable(std::string& out, const char* head, const std::vector<std::string>& entries) {
    std::string line = head;
    for (const std::string& entry : entries) {
        // An entry is not split: with 240 characters in the line, an entry of 15 would reach 255
        // and so begins a new line. An entry longer than the limit still goes out whole.
        if (line.size() + entry.size() >= kTableLineLimit) {
            out += line + "\r\n";
            line.clear();
        }
        line += entry;
    }
    out += line + "}\r\n";
}

} // namespace

std::int64_t RoundDiv(std::int64_t numerator, std::int64_t denominator) {
    // Integer division cuts towards zero, so a negative remainder is moved up and the quotient
    // down. -5 / 2 starts as -2 remainder -1 and becomes -3 remainder 1.
    std::int64_t quotient = numerator / denominator;
    std::int64_t remainder = numerator % denominator;
    if (remainder < 0) {
        --quotient;
        remainder += denominator;
    }
    const std::int64_t twice = 2 * remainder;
    // Doubling the remainder finds the half without fractions. 7 / 2 is 3 remainder 1, a tie on an
    // odd quotient, and gives 4; 5 / 2 stays 2, and -5 / 2 goes from -3 to -2.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) {
        ++quotient;
    }
    return quotient;
}

namespace {

// Bytes above 127 as "\'hh", control characters as blanks, "\", "{" and "}" after a
// backslash.
TByteForms MakeRtfForms() {
    TByteForms forms = PlainByteForms();
    // Byte 192 becomes \'c0. Four bytes is the longest form, within the eight per byte that
    // RtfTextRoom counts.
    for (int c = 128; c < 256; ++c) {
        forms[static_cast<std::size_t>(c)] = {{'\\', '\'', kLowerHex[c >> 4], kLowerHex[c & 0xF]},
                                              4};
    }
    for (int c = 0; c < 32; ++c) {
        forms[static_cast<std::size_t>(c)] = {{' '}, 1};
    }
    for (char c : {'\\', '{', '}'}) {
        forms[static_cast<unsigned char>(c)] = {{'\\', c}, 2};
    }
    return forms;
}

} // namespace

void PutRtfText(TByteBuffer& out, std::string_view text) {
    // The table is built on the first call and shared by later ones. The caller must have made the
    // room first, as AppendRtfText does.
    static const TByteForms kRtfForms = MakeRtfForms();
    out.PutForms(kRtfForms, text);
}

void AppendRtfText(std::string& out, std::string_view text) {
    TByteBuffer buffer;
    buffer.Room(RtfTextRoom(text));
    PutRtfText(buffer, text);
    out += buffer.View();
}

TqvRtfPicture MakeRtfPicture(int x, int y, int width, int height, const TGraphic& graphic) {
    // Two sizes are kept: the object's in report units for the frame, and the graphic's in pixels
    // for the metafile's own coordinates.
    return {x, y, width, height, graphic.Width(), graphic.Height(), GraphicToBmp24(graphic)};
}

void AppendRtfPicture(std::string& out, const TqvRtfPictureFrame& frame,
                      const TqvRtfPicture& picture) {
    // Taking the larger size keeps the unsigned subtraction below from wrapping when Bmp is
    // shorter than a file header; the bitmap loop then writes nothing.
    const std::size_t fileSize = std::max(picture.Bmp.size(), kBmpFileHeader);
    const std::size_t dibSize = fileSize - kBmpFileHeader;
    // A BMP file of 115 bytes leaves 101 after its file header, which fill 51 words. The record
    // then has 65 words and the whole metafile 101.
    const auto words = static_cast<std::uint32_t>(kStretchDibHead + (dibSize + 1) / 2);
    const int gw = picture.GraphicWidth;
    const int gh = picture.GraphicHeight;
    out += "\\pard\\phmrg\\posx" + IntToStr(frame.PosX) + "\\posy" + IntToStr(frame.PosY) +
           "\\absh" + IntToStr(frame.Height) + "\\absw" + IntToStr(frame.Width) +
           "{\\pict\\wmetafile8\\picw" + IntToStr(frame.PicW) + "\\pich" + IntToStr(frame.PicH) +
           " \\picbmp\\picbpp4\r\n";
    out += "010009000003";
    AppendLE32(out, words + kMetafileRest);
    out += "0000";
    // The header names the size of the largest record. That is the bitmap's record, so the same
    // number is written again where that record begins.
    AppendLE32(out, words);
    out += "0000050000000b0200000000050000000c02";
    // Metafile records store their parameters in reverse order, so the height stands before the
    // width here and in the bitmap's record.
    AppendLE16(out, gh);
    AppendLE16(out, gw);
    out += "05000000090200000000050000000102ffffff000400000007010300";
    AppendLE32(out, words);
    out += "430f2000cc000000";
    AppendLE16(out, gh);
    AppendLE16(out, gw);
    out += "00000000";
    AppendLE16(out, gh);
    AppendLE16(out, gw);
    out += "00000000\r\n";
    std::size_t onLine = 0;
    const auto appendByte = [&](std::uint8_t byte) {
        AppendHexByte(out, byte);
        if (++onLine == kHexBytesPerLine) {
            out += "\r\n";
            onLine = 0;
        }
    };
    for (std::size_t i = kBmpFileHeader; i < picture.Bmp.size(); ++i) {
        appendByte(picture.Bmp[i]);
    }
    // Record sizes count whole words. Without this byte a reader would look for the end record one
    // byte too far on.
    if (dibSize % 2 != 0) {
        appendByte(0);
    }
    out += "030000000000}\\par\r\n";
}

TqvRtfTextMeasure::TqvRtfTextMeasure() = default;

TqvRtfTextMeasure::~TqvRtfTextMeasure() = default;

std::pair<std::int64_t, std::int64_t>
TqvRtfTextMeasure::Extent(const TFont& font, const std::vector<std::string>& lines) {
    // Sizes below 1 are measured as 1, and the upper limit keeps the font's height at 32760 pixels
    // or less.
    const int size = std::clamp(font.Size(), 1, 1638);
    const bool bold = font.Style().Contains(fsBold);
    const bool italic = font.Style().Contains(fsItalic);
    // Underlining is not part of the key, so underlined and plain text share a face. A face is
    // made only when its key is first met; a 10 point font is measured at 200 pixels.
    auto found = m_faces.find(std::make_tuple(font.Name(), size, bold, italic));
    if (found == m_faces.end()) {
        TFont measured;
        measured.SetName(font.Name());
        measured.SetStyle(font.Style());
        measured.SetHeight(-size * 20);
        found =
            m_faces.emplace(std::make_tuple(font.Name(), size, bold, italic), FontFaceOf(measured))
                .first;
    }
    const TFontFace& face = *found->second;
    std::int64_t width = 0;
    for (const std::string& line : lines) {
        width = std::max<std::int64_t>(width, face.Width(line));
    }
    // An empty list has no width but the height of one line.
    return {width, std::int64_t{face.Height()} *
                       static_cast<std::int64_t>(std::max<std::size_t>(lines.size(), 1))};
}

TqvExportPaper ExportPaperOf(const TqvExportFilter& filter, int page) {
    if (page >= 1 && static_cast<std::size_t>(page) <= filter.PagePapers.size()) {
        return filter.PagePapers[static_cast<std::size_t>(page) - 1];
    }
    const TqvPrinter& printer = EnginePrinter();
    return {printer.PaperWidth, printer.PaperHeight, printer.Orientation};
}

std::int64_t TenthsToTwips(int tenths) {
    // A centimetre counts as 567 twips: 2100 tenths give 11907, and 2970 give 16839.9, rounded to
    // 16840.
    return RoundDiv(std::int64_t{tenths} * 567, 100);
}

std::string RtfPaperWords(const TqvExportPaper& paper) {
    return "\\paperw" + IntToStr(TenthsToTwips(paper.Width)) + "\\paperh" +
           IntToStr(TenthsToTwips(paper.Height)) +
           (paper.Orientation == kLandscape ? "\\landscape" : "");
}

TqvRtfDocument::TqvRtfDocument() = default;

TqvRtfDocument::~TqvRtfDocument() = default;

void TqvRtfDocument::BeginRtfDocument(const std::string& fileName) {
    // This also drops a temporary file left from an earlier export, so the new body is not
    // appended to an old one.
    DiscardRtfDocument();
    m_spillBeside = fileName.empty() ? std::filesystem::path()
                                     : std::filesystem::path(AnsiToFileName(fileName));
}

// The numbers looked up last are not reset. FontNumber and ColorNumber check them against the
// list's size and entry before use, so an outdated one does no harm.
void TqvRtfDocument::DiscardRtfDocument() noexcept {
    Fonts.clear();
    m_fontCharsets.clear();
    Colors.clear();
    Body.clear();
    Pictures.clear();
    PageWritten = false;
    m_spill.reset();
}

void TqvRtfDocument::FlushBody() {
    // Large enough that writing costs little, small enough to count for nothing.
    constexpr std::size_t kKeptBody = std::size_t{1} << 18;
    // Below 262144 bytes the body stays in memory, so a short report makes no file. Parts are
    // appended in order, so the file's content comes before Body, and its position must stay at
    // the end until EndRtfDocument.
    if (Body.size() < kKeptBody) {
        return;
    }
    if (!m_spill) {
        m_spill = TFileStream::CreateUnnamed(m_spillBeside);
    }
    m_spill->WriteBuffer(Body.data(), static_cast<std::int64_t>(Body.size()));
    Body.clear();
}

int TqvRtfDocument::FontNumber(const std::string& name, int charset) {
    // The name alone is the key: a font met again with another character set keeps its number and
    // the character set of its first use.
    if (m_lastFont < Fonts.size() && Fonts[m_lastFont] == name) {
        return static_cast<int>(m_lastFont);
    }
    auto found = std::find(Fonts.begin(), Fonts.end(), name);
    // For a new name this distance is the list's size, the very index push_back will give it. It
    // is taken before push_back, which can invalidate the iterator.
    m_lastFont = static_cast<std::size_t>(found - Fonts.begin());
    if (found != Fonts.end()) {
        return static_cast<int>(found - Fonts.begin());
    }
    constexpr int kDefaultCharset = 1;
    constexpr int kRussianCharset = 204;
    Fonts.push_back(name);
    m_fontCharsets.push_back(charset == kDefaultCharset ? kRussianCharset : charset);
    return static_cast<int>(Fonts.size()) - 1;
}

int TqvRtfDocument::ColorNumber(TColor color) {
    // Reducing the colour first lets a system colour and the equal plain colour share one entry.
    const TColor rgb = ColorToRGB(color) & 0xFFFFFF;
    if (m_lastColor < Colors.size() && Colors[m_lastColor] == rgb) {
        // Number 0 belongs to the empty entry at the head of the colour table, so the first colour
        // collected is 1.
        return static_cast<int>(m_lastColor) + 1;
    }
    auto found = std::find(Colors.begin(), Colors.end(), rgb);
    m_lastColor = static_cast<std::size_t>(found - Colors.begin());
    if (found == Colors.end()) {
        Colors.push_back(rgb);
        return static_cast<int>(Colors.size());
    }
    return static_cast<int>(found - Colors.begin()) + 1;
}

void TqvRtfDocument::EndRtfDocument(const std::function<void(std::string_view)>& write) {
    // The brace closes the group that the export's head opened.
    Body += "\\par}";
    std::string out;
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < Fonts.size(); ++i) {
        std::string entry = "{\\f" + IntToStr(static_cast<std::int64_t>(i)) + "\\fcharset" +
                            IntToStr(m_fontCharsets[i]) + " ";
        AppendRtfText(entry, Fonts[i]);
        entries.push_back(entry + "}");
    }
    AppendTable(out, "{\\fonttbl", entries);
    entries.clear();
    for (TColor color : Colors) {
        // Red is the lowest byte: 0x0080FF gives red 255, green 128 and blue 0.
        entries.push_back("\\red" + IntToStr(color & 0xFF) + "\\green" +
                          IntToStr((color >> 8) & 0xFF) + "\\blue" +
                          IntToStr((color >> 16) & 0xFF) + ";");
    }
    AppendTable(out, "{\\colortbl;", entries);
    write(out);
    if (m_spill) {
        // Writing left the position at the end of the file. It is read back in pieces, and a short
        // read is passed on with its true length.
        m_spill->SetPosition(0);
        std::string piece(std::size_t{1} << 18, '\0');
        for (;;) {
            const std::int64_t read =
                m_spill->Read(piece.data(), static_cast<std::int64_t>(piece.size()));
            if (read <= 0) {
                break;
            }
            write(std::string_view(piece.data(), static_cast<std::size_t>(read)));
        }
    }
    // Body holds the newest part, so it follows the file's. If a write throws, the document stays
    // filled until it is discarded.
    write(Body);
    DiscardRtfDocument();
}
