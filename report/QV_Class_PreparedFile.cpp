// The prepared-report file (".qvp"): version, compression flag, printer, and per page its
// paper and object stream.
#include <algorithm>
#include <array>
#include <cstring>

#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_Utils.h"

namespace {

constexpr std::uint8_t kFirstVersion = 24;
constexpr std::uint8_t kLastVersion = 31;
// A page entry's fields before its objects: next, paper size, width, height,
// orientation, bin, UseMargins, margins; without bin and margins before version 24.
constexpr std::int64_t kEntryHeader = 36;
// The sizes add up as 4 + 2 + 4 + 4 + 1 + 1 = 16 bytes; the bin adds 4 and the four margins 16,
// which gives 36. They must change together with the fields written and read below.
constexpr std::int64_t kOldEntryHeader = 16;

void WriteByte(TStream& stream, std::uint8_t value) {
    stream.WriteBuffer(&value, 1);
}

// Little-endian fields of a header read in one piece.
class TFieldReader {
public:
    // Keeps the pointer without copying, so the bytes must outlive the reader and be long enough
    // for the fields taken. Each call moves on by the size of its field.
    explicit TFieldReader(const std::uint8_t* bytes) : m_bytes(bytes) {}
    std::uint8_t Byte() { return m_bytes[m_at++]; }
    // The bytes 2 and 1 give 2 + 256 = 258; two bytes of 255 give -1, as the sign comes back with
    // the last cast.
    std::int16_t Word() {
        auto value = static_cast<std::uint16_t>(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return static_cast<std::int16_t>(value);
    }
    std::int32_t Int() {
        std::uint32_t value = 0;
        // Runs from the highest byte down, so that each step shifts the earlier ones up; unsigned
        // arithmetic keeps the shifts well defined.
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | m_bytes[m_at + static_cast<std::size_t>(i)];
        }
        m_at += 4;
        return static_cast<std::int32_t>(value);
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_at = 0;
};

} // namespace

// The order of the writes is the file layout that LoadFromStream expects, with the generator
// version as the last byte.
void TqvEMFPages::SaveToStream(TStream& stream) {
    TqvPrinter& printer = EnginePrinter();
    TqvCompressor& compressor = *Globals().EngineCompressor;
    WriteByte(stream, kPreparedVersion);
    WriteByte(stream, compressor.Enabled ? 1 : 0);
    WriteStreamString(stream, printer.Printers[printer.PrinterIndex]);
    WriteStreamInt(stream, Count());
    for (const std::unique_ptr<TqvPageInfo>& info : m_pages) {
        std::int64_t entry = stream.Position();
        // Holds the place of the position where this page ends; it is filled in once the objects
        // are written.
        WriteStreamInt(stream, 0);
        WriteStreamWord(stream, info->PaperSize);
        // Clamped to the limits that loading checks, so that an odd paper size does not make the
        // saved file unreadable.
        WriteStreamInt(stream, std::clamp(info->Width, 0, kMaxStreamPaper));
        WriteStreamInt(stream, std::clamp(info->Height, 0, kMaxStreamPaper));
        WriteByte(stream, info->Orientation);
        WriteStreamInt(stream, info->Bin);
        WriteByte(stream, info->UseMargins ? 1 : 0);
        WriteStreamInt(stream, StreamCoordinate(info->Margins.Left));
        WriteStreamInt(stream, StreamCoordinate(info->Margins.Top));
        WriteStreamInt(stream, StreamCoordinate(info->Margins.Right));
        WriteStreamInt(stream, StreamCoordinate(info->Margins.Bottom));
        if (compressor.Enabled) {
            // Compression starts from the beginning of the page's stream; afterwards the position
            // goes back to the end, where loading leaves it too.
            info->Stream.SetPosition(0);
            compressor.Compress(info->Stream, stream);
            info->Stream.SetPosition(info->Stream.Size());
        } else {
            info->Stream.SaveToStream(stream);
        }
        std::int64_t next = stream.Position();
        stream.SetPosition(entry);
        WriteStreamInt(stream, static_cast<std::int32_t>(next));
        stream.SetPosition(next);
    }
    WriteByte(stream, m_report.GeneratorVersion);
}

// Reads the whole file into local pages before touching the report, so a refused or damaged file
// leaves the present pages in place.
void TqvEMFPages::LoadFromStream(TStream& stream) {
    std::int64_t start = stream.Position();
    std::int64_t size = stream.Size();
    std::uint8_t version = ReadStreamByte(stream);
    // A first byte outside the known range is no version: the stream steps back and the same byte
    // is read again as the compression flag. Version 0 then selects the short page header.
    if (version < kFirstVersion || version > kLastVersion) {
        version = 0;
        stream.SetPosition(start);
    }
    std::uint8_t compressed = ReadStreamByte(stream);
    if (compressed != 0 && compressed != 1 && compressed != 255) {
        throw EReadError("The prepared report has the oldest layout, whose pages are Windows "
                         "metafiles; it cannot be read");
    }
    if (compressed != 0) {
        throw EReadError("The prepared report is compressed; it cannot be read");
    }
    std::string printerName = ReadStreamString(stream);
    std::int32_t count = ReadStreamInt(stream);
    std::int64_t headerSize = version >= kFirstVersion ? kEntryHeader : kOldEntryHeader;
    std::int64_t position = stream.Position();
    // The bytes left limit the count, since a page needs at least its header: 360 bytes allow 10
    // pages of 36. A damaged count is thus refused before memory is reserved for it.
    if (count < 0 || count > (size - position) / headerSize) {
        throw EReadError("The prepared report's page count " + std::to_string(count) +
                         " does not fit its size");
    }
    std::vector<std::unique_ptr<TqvPageInfo>> pages;
    pages.reserve(static_cast<std::size_t>(count));
    std::array<std::uint8_t, kEntryHeader> header{};
    // Only the first header is read by itself; later ones arrive with the objects of the page
    // before.
    if (count > 0) {
        stream.ReadBuffer(header.data(), headerSize);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // From here on this is where the page's objects begin, which is also where the stream
        // stands.
        position += headerSize;
        TFieldReader fields(header.data());
        auto info = std::make_unique<TqvPageInfo>();
        // The page is named only for a refusal: files of a thousand pages read fast.
        auto within = [&](std::int32_t low, std::int32_t high, const char* what) {
            std::int32_t value = fields.Int();
            return value >= low && value <= high
                       ? value
                       : StreamValueWithin(value, low, high, what, "page " + std::to_string(i + 1));
        };
        // The fields must be taken in file order, since the reader only moves forward.
        std::int64_t next = fields.Int();
        info->PaperSize = fields.Word();
        info->Width = within(0, kMaxStreamPaper, "paper width");
        info->Height = within(0, kMaxStreamPaper, "paper height");
        info->Orientation = fields.Byte();
        // Entries of the older layout have no bin or margins: the bin gets its default and the
        // margins keep their initial values.
        info->Bin = version >= kFirstVersion ? fields.Int() : kDefaultBin;
        info->UseMargins = fields.Byte() != 0;
        if (version >= kFirstVersion) {
            info->Margins.Left = within(-kMaxStreamCoordinate, kMaxStreamCoordinate, "left margin");
            info->Margins.Top = within(-kMaxStreamCoordinate, kMaxStreamCoordinate, "top margin");
            info->Margins.Right =
                within(-kMaxStreamCoordinate, kMaxStreamCoordinate, "right margin");
            info->Margins.Bottom =
                within(-kMaxStreamCoordinate, kMaxStreamCoordinate, "bottom margin");
        }
        // An end before the objects would make the length negative, and one past the file can't be
        // read. An end equal to the position is a page without objects.
        if (next < position || next > size) {
            throw EReadError("Page " + std::to_string(i + 1) +
                             " of the prepared report ends outside the file");
        }
        // The objects and the next entry's header in one read.
        std::int64_t length = next - position;
        // The last page has no header after it, so only its own objects are read.
        std::int64_t following = i + 1 < count ? headerSize : 0;
        TMemoryStream& objects = info->Stream;
        objects.SetSize(length + following);
        stream.ReadBuffer(objects.Memory(), length + following);
        // The next header is copied out before the stream is cut back to the page's own length,
        // which would drop it.
        if (following > 0) {
            std::memcpy(header.data(), objects.Memory() + length,
                        static_cast<std::size_t>(following));
        }
        objects.SetSize(length);
        objects.SetPosition(length);
        position = next;
        pages.push_back(std::move(info));
    }
    // After the last page the stream stands at its end, where the generator version follows;
    // without pages it comes right after the count.
    std::uint8_t generator = ReadStreamByte(stream);
    m_pages.swap(pages);
    m_report.GeneratorVersion = generator;
    // SelectPrinter looks the printer up by this name, so the name is set first. If it is not
    // installed, the current printer stays.
    m_report.PrnName = printerName;
    m_report.SelectPrinter();
    TqvPrinter& printer = EnginePrinter();
    // The printer data of a page is not in the file. It is worked out from the paper fields, and
    // only after the printer has been selected.
    for (const std::unique_ptr<TqvPageInfo>& info : m_pages) {
        printer.ApplyPaper(info->PaperSize, info->Width, info->Height, info->Bin, info->Orientation,
                           info->PrnInfo);
    }
}
