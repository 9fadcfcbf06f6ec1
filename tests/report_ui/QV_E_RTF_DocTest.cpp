// What both RTF exports share: the picture block read back as a Windows Metafile whose
// bitmap gives the picture's pixels, escaping, and exact rounding of decimal factors.
#include "report_ui/QV_E_RTF_Doc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/BmpFormat.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

std::vector<std::uint8_t> HexBytes(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits per byte. The test on i + 1 also covers an empty string, where size() - 1
    // would wrap around, and ignores a single digit left at the end.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Metafile numbers are little-endian, with the low byte first. at() throws beyond the end, so
    // a metafile cut short fails the test instead of reading foreign memory.
    return b.at(at) | (b.at(at + 1) << 8);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The low word comes first as well: the bytes E6 00 00 00 give 230.
    return U16(b, at) | (U16(b, at + 2) << 16);
}

// One record of a Windows Metafile: its size in words, its function and its parameters.
struct MetaRecord {
    // Counts 16-bit words and includes the record's own 6 bytes of size and function, so the
    // smallest possible record has 3 words.
    std::uint32_t Words = 0;
    std::uint32_t Function = 0;
    // The bytes after size and function, Words x 2 - 6 of them: 382 for a record of 194 words.
    std::vector<std::uint8_t> Parameters;
};

// The metafile of a picture block: the head, and the records up to the end record.
struct Metafile {
    // The first 18 bytes, with the total size in words at offset 6 and the largest record's size
    // at offset 12.
    std::vector<std::uint8_t> Head;
    std::vector<MetaRecord> Records;
};

// Reads the block's hexadecimal metafile (every line after the first, up to "}\par"),
// checking that lines hold 64 bytes and that the records fill the metafile exactly.
Metafile ReadPictureBlock(const std::string& block) {
    // The first line is RTF markup with the picture's frame. The hexadecimal digits start after
    // its line break.
    const std::size_t firstEnd = block.find("\r\n");
    const std::size_t end = block.find("}\\par\r\n");
    EXPECT_NE(end, std::string::npos);
    std::string hex;
    std::size_t lineCount = 0;
    for (std::size_t at = firstEnd + 2; at < end;) {
        // The last line ends at the closing brace and not at a line break, so its end is limited
        // to `end`.
        std::size_t lineEnd = std::min(block.find("\r\n", at), end);
        const std::string line = block.substr(at, lineEnd - at);
        // Two lines are exempt: the first, which holds everything before the bitmap in 188 digits,
        // and the last, which takes what remains.
        if (lineCount > 0 && lineEnd != end) {
            EXPECT_EQ(line.size(), 128u) << "a full line of the bitmap";
        }
        hex += line;
        ++lineCount;
        at = lineEnd == end ? end : lineEnd + 2;
    }
    // Both cases are allowed, since the block mixes them, as in "0b02" and "020A".
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEFabcdef"), std::string::npos);
    const std::vector<std::uint8_t> bytes = HexBytes(hex);
    Metafile metafile;
    metafile.Head.assign(bytes.begin(), bytes.begin() + 18);
    // For the bitmap of 10 x 10 pixels, 230 words must match 460 bytes.
    EXPECT_EQ(U32(metafile.Head, 6) * 2, bytes.size()) << "the total size in words";
    std::uint32_t largest = 0;
    // Each record's size leads to the next one, starting after the 18-byte head. The walk has to
    // end exactly at the last byte, so one wrong size shifts the records after it and shows up in
    // their functions.
    for (std::size_t at = 18; at < bytes.size();) {
        MetaRecord record;
        record.Words = U32(bytes, at);
        record.Function = U16(bytes, at + 4);
        EXPECT_GE(record.Words, 3u);
        EXPECT_LE(at + record.Words * 2, bytes.size()) << "a record within the metafile";
        record.Parameters.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 6,
                                 bytes.begin() +
                                     static_cast<std::ptrdiff_t>(at + record.Words * 2));
        largest = std::max(largest, record.Words);
        at += record.Words * 2;
        metafile.Records.push_back(std::move(record));
    }
    EXPECT_EQ(U32(metafile.Head, 12), largest) << "the largest record";
    return metafile;
}

TEST(RtfPictureBlock, ATenByTenBitmapIsAMetafileOf230WordsWithAStretchDibOf194) {
    TqvRtfPicture picture = MakeRtfPicture(13, 26, 10, 10, *PatternBitmap(10, 10));
    // A row of 10 pixels takes 30 bytes, padded to 32. With 54 bytes of headers that makes 54 + 10
    // x 32 = 374.
    ASSERT_EQ(picture.Bmp.size(), 374u) << "a 24-bit BMP file of 10 x 10 pixels";
    std::string block;
    // The placement is written as given, without scaling: 260 becomes \posx260 although the
    // picture itself was made at 13.
    AppendRtfPicture(block, {260, 400, 200, 200, 265, 265}, picture);
    EXPECT_EQ(block.substr(0, block.find("\r\n") + 2),
              "\\pard\\phmrg\\posx260\\posy400\\absh200\\absw200{\\pict\\wmetafile8\\picw265"
              "\\pich265 \\picbmp\\picbpp4\r\n");
    // 188 digits are 94 bytes: the head of 18, four records of 10, one of 8, and the 28 bytes of
    // the bitmap record that precede its bitmap. The 2 is the line break.
    EXPECT_EQ(block.substr(block.find("\r\n") + 2, 188 + 2),
              "010009000003E60000000000C20000000000050000000b0200000000050000000c020A000A0005000"
              "000090200000000050000000102ffffff000400000007010300C2000000430f2000cc0000000A000A"
              "00000000000A000A0000000000\r\n");
    EXPECT_TRUE(block.ends_with("030000000000}\\par\r\n"));

    const Metafile metafile = ReadPictureBlock(block);
    EXPECT_EQ(U16(metafile.Head, 0), 1u);
    EXPECT_EQ(U16(metafile.Head, 2), 9u);
    EXPECT_EQ(U16(metafile.Head, 4), 0x300u);
    EXPECT_EQ(U32(metafile.Head, 6), 230u);
    ASSERT_EQ(metafile.Records.size(), 7u);
    // The order matters for the checks below, which take the extent from index 1 and the bitmap
    // from index 5. Function 0 is the end record.
    const std::uint32_t functions[] = {0x020B, 0x020C, 0x0209, 0x0201, 0x0107, 0x0F43, 0};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(metafile.Records[i].Function, functions[i]) << "record " << i;
    }
    const MetaRecord& extent = metafile.Records[1];
    EXPECT_EQ(U16(extent.Parameters, 0), 10u);
    EXPECT_EQ(U16(extent.Parameters, 2), 10u);
    const MetaRecord& stretch = metafile.Records[5];
    // 3 words of size and function, 11 words of parameters and 180 words of bitmap, which is the
    // BMP file of 374 bytes without its 14-byte file header.
    EXPECT_EQ(stretch.Words, 194u);
    EXPECT_EQ(U32(stretch.Parameters, 0), 0x00CC0020u) << "SRCCOPY";
    EXPECT_EQ(U16(stretch.Parameters, 4), 0u) << "colours of the bitmap itself";
    // The offsets left out, 10, 12, 18 and 20, hold the positions in source and destination.
    for (std::size_t at : {6, 8, 14, 16}) {
        EXPECT_EQ(U16(stretch.Parameters, at), 10u) << "source and destination sizes";
    }
    // The bitmap after the record's 22 bytes of parameters, as a BMP file again.
    std::vector<std::uint8_t> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    file.insert(file.end(), stretch.Parameters.begin() + 22, stretch.Parameters.end());
    // The size goes in with its low byte first: 374 is 0x176, stored as 76 01. Two bytes are
    // enough here, the upper two stay 0.
    file[2] = static_cast<std::uint8_t>(file.size());
    file[3] = static_cast<std::uint8_t>(file.size() >> 8);
    const QImage image = DecodeBmp(file.data(), file.size());
    ASSERT_EQ(image.size(), QSize(10, 10));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The mask drops alpha, which a 24-bit bitmap doesn't store. Comparing each pixel also
            // catches rows in the wrong order and swapped red and blue.
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, PatternPixel(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
}

TEST(RtfPictureBlock, ABitmapOfOddLengthIsPaddedSoTheRecordSizeHolds) {
    TqvRtfPicture picture = MakeRtfPicture(0, 0, 3, 1, *PatternBitmap(3, 1));
    // BMP rows are padded to multiples of 4 bytes, so a real file has an even length. The extra
    // byte makes it odd, 67 instead of 66, and its value tells it apart from the padding.
    picture.Bmp.push_back(0x7F);
    std::string block;
    AppendRtfPicture(block, {}, picture);
    const Metafile metafile = ReadPictureBlock(block);
    ASSERT_EQ(metafile.Records.size(), 7u);
    const MetaRecord& stretch = metafile.Records[5];
    const std::size_t dib = picture.Bmp.size() - 14;
    // Without the file header 53 bytes remain, which need 27 words, so the record has 14 + 27 =
    // 41. Rounding down would cut off the last byte.
    EXPECT_EQ(stretch.Words, 14 + (dib + 1) / 2);
    // The bitmap's last byte is at 22 + 53 - 1 = 74, and the padding follows at 75 as the last
    // byte of the record.
    EXPECT_EQ(stretch.Parameters.at(22 + dib - 1), 0x7F);
    EXPECT_EQ(stretch.Parameters.back(), 0) << "the padding";
}

TEST(RtfText, EscapesMarkUpAndBytesAbove127AndBlanksControlCharacters) {
    // The semicolon stays as it is, while braces and backslash get a backslash in front. Each
    // control character gives one blank, so "\r\n\x01" becomes three. The bytes 0x80 and 0xFF are
    // the ends of the range written as \'xx, and have to be treated as unsigned to give two
    // digits.
    struct Case {
        const char* text;
        const char* rtf;
    } cases[] = {
        {"plain 1;2", "plain 1;2"},   {"{\\}", "\\{\\\\\\}"},
        {"a\tb\r\n\x01z", "a b   z"}, {"\xCF\xF0\xE8", "\\'cf\\'f0\\'e8"},
        {"\xFF\x80", "\\'ff\\'80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new string for each case, because AppendRtfText adds to what is already there.
        std::string out;
        AppendRtfText(out, c.text);
        EXPECT_EQ(out, c.rtf);
    }
}

TEST(RoundDiv, RoundsToTheNearestWithTiesToEven) {
    // Ties go to the even neighbour: 150.5 gives 150 but 1655.5 gives 1656, and 2.5 gives 2 but
    // 3.5 gives 4. Negative values mirror this, so -2.5 gives -2, where adding a half and cutting
    // off would fail. Anything off the tie goes to the nearest: 8470 / 32 = 264.69 gives 265, the
    // \picw of a picture 10 pixels wide.
    struct Case {
        std::int64_t numerator;
        std::int64_t denominator;
        std::int64_t result;
    } cases[] = {
        {1505000, 10000, 150}, {16555000, 10000, 1656}, {25, 10, 2},   {35, 10, 4},   {26, 10, 3},
        {24, 10, 2},           {-25, 10, -2},           {-35, 10, -4}, {-26, 10, -3}, {0, 7, 0},
        {8470, 32, 265},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        EXPECT_EQ(RoundDiv(c.numerator, c.denominator), c.result);
    }
}

} // namespace
