// What both RTF exports share: text escaping, the paper, the font and colour tables
// collected in order of first use, the document body kept in a temporary file until the
// end, and the picture block, a Windows Metafile wrapping a bitmap in a positioned frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/gui/Graphics.h"
#include "report/QV_Class_Export.h"
#include "report_ui/QV_E_TXT.h"

class TFileStream;
class TFontFace;
class TGraphic;

// Twips of a report unit at its real size (1440 twips an inch): a page at this scale fills
// its paper, so positions are never wider than this.
inline constexpr double kRtfTwipsPerUnit = 1440 / 91.6256157635468;

// The paper of a page (from 1) of the export: its entry of PagePapers, or the engine
// printer's paper for a page without one.
TqvExportPaper ExportPaperOf(const TqvExportFilter& filter, int page);
// Tenths of a millimetre in twips: Round(tenths x 5.67).
std::int64_t TenthsToTwips(int tenths);
// "\paperwW\paperhH" of the paper, with "\landscape" for a landscape one.
std::string RtfPaperWords(const TqvExportPaper& paper);

// Texts measured as a word processor lays them out: in a font of 20 pixels a point, so that
// a pixel is a twip.
class TqvRtfTextMeasure {
public:
    TqvRtfTextMeasure();
    ~TqvRtfTextMeasure();

    // The width of the widest line and the height of the lines (one line at least), in
    // twips, in the font's name, size and style.
    std::pair<std::int64_t, std::int64_t> Extent(const TFont& font,
                                                 const std::vector<std::string>& lines);
    // The width a cell needs for text of `textWidth` twips: readers measure a little
    // differently, and some room to spare keeps a line one line.
    static std::int64_t CellWidth(std::int64_t textWidth) {
        return textWidth + textWidth / 50 + 20;
    }

private:
    // The faces of the fonts met, by name, size, bold and italic: a document has a handful,
    // and looking a face up by its font each time cost more than the measuring.
    std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<const TFontFace>> m_faces;
};

// numerator / denominator (denominator > 0) rounded to the nearest integer, a tie going to
// the even neighbour: decimal factors applied exactly.
std::int64_t RoundDiv(std::int64_t numerator, std::int64_t denominator);

// Appends text as RTF: "\", "{" and "}" escaped, bytes above 127 as "\'hh" (the document's
// code page is Windows-1251), and control characters (a tab from a log line among them) as
// blanks, since a text's bytes must not move the layout.
void AppendRtfText(std::string& out, std::string_view text);
// The same into room made for it.
void PutRtfText(TByteBuffer& out, std::string_view text);
// The room PutRtfText needs.
inline std::size_t RtfTextRoom(std::string_view text) {
    return 8 * text.size();
}

// A picture of a page: the object's place and size in report units, and the picture as a
// whole 24-bit BMP file with its width and height in pixels.
struct TqvRtfPicture {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    int GraphicWidth = 0;
    int GraphicHeight = 0;
    std::vector<std::uint8_t> Bmp;
};
// The picture of a graphic that is not empty: JPEG images, icons and metafiles become
// bitmaps.
TqvRtfPicture MakeRtfPicture(int x, int y, int width, int height, const TGraphic& graphic);

// The frame of a picture block: position and size in twips, and the picture's size in
// hundredths of a millimetre.
struct TqvRtfPictureFrame {
    std::int64_t PosX = 0;
    std::int64_t PosY = 0;
    std::int64_t Height = 0;
    std::int64_t Width = 0;
    std::int64_t PicW = 0;
    std::int64_t PicH = 0;
};

// Appends the paragraph holding the picture: the frame, "{\pict\wmetafile8", and in
// hexadecimal a Windows Metafile whose STRETCHDIB record carries the bitmap of the BMP file
// (without its 14-byte file header; a DIB of odd length gets a zero byte, so the record's
// word count holds), 64 bytes to a line; then the end record, "}\par" and CR LF.
void AppendRtfPicture(std::string& out, const TqvRtfPictureFrame& frame,
                      const TqvRtfPicture& picture);

// The document an RTF export collects: the tables are written before the body, which is
// known only at the end. The body is kept in memory a page or so at a time and otherwise in
// an unnamed temporary file, so the memory an export takes does not grow with the report.
class TqvRtfDocument {
public:
    TqvRtfDocument();
    ~TqvRtfDocument();

    // Font names in order of first use: the index is the RTF font number.
    std::vector<std::string> Fonts;
    // Colours (RGB) in order of first use: index + 1 is the RTF colour number.
    std::vector<TColor> Colors;
    // The body's latest part (the rest is in the temporary file).
    std::string Body;
    // The current page's pictures.
    std::vector<TqvRtfPicture> Pictures;
    // At least one page has been written.
    bool PageWritten = false;

protected:
    // Empties the tables, the body and the pictures; the body's temporary file will be made
    // beside `fileName` (in the system's temporary folder for an empty name).
    void BeginRtfDocument(const std::string& fileName);
    // Moves a long Body into the temporary file (at the end of a page).
    void FlushBody();
    // Forgets the document (an export that failed).
    void DiscardRtfDocument() noexcept;
    // The number of the font, added on first use with its character set (1, the default,
    // stands for Cyrillic, 204).
    int FontNumber(const std::string& name, int charset);
    // The number of the colour (system colours as the palette has them), added on first
    // use.
    int ColorNumber(TColor color);
    // Ends the body with "\par}", then writes the font table and the colour table (lines
    // of fewer than 255 characters) and the body; the document is emptied.
    void EndRtfDocument(const std::function<void(std::string_view)>& write);

private:
    std::vector<int> m_fontCharsets;
    std::filesystem::path m_spillBeside;
    std::unique_ptr<TFileStream> m_spill;
    // The number looked up last: texts in a row mostly share font and colour.
    std::size_t m_lastFont = 0;
    std::size_t m_lastColor = 0;
};
