// The string, string-list and integer forms of the engine's streams.
#include <algorithm>

#include "platform/core/ScopeGuard.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

constexpr std::size_t kMaxStreamLength = 0xFFFF;
constexpr std::uint8_t kLineSeparator = 13;

std::uint8_t ReadByte(TStream& stream) {
    std::uint8_t byte = 0;
    stream.ReadBuffer(&byte, 1);
    return byte;
}

void WriteByte(TStream& stream, std::uint8_t byte) {
    stream.WriteBuffer(&byte, 1);
}

// Low byte first: 300 goes out as 44, 1. The check comes before the write, so a text that is too
// long leaves no length behind; without it the cast would keep only the low 16 bits and the reader
// would lose its place.
void WriteLength(TStream& stream, std::size_t length) {
    if (length > kMaxStreamLength) {
        throw EWriteError("Text of " + std::to_string(length) +
                          " bytes is too long for a stream string (65535 at most)");
    }
    auto value = static_cast<std::uint16_t>(length);
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                             static_cast<std::uint8_t>(value >> 8)};
    stream.WriteBuffer(bytes, 2);
}

std::uint16_t ReadLength(TStream& stream) {
    std::uint8_t bytes[2];
    stream.ReadBuffer(bytes, 2);
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Callers pass a length from ReadLength, so the buffer made before the read is at most 65,535
// bytes even when the length is damaged.
std::string ReadCharacters(TStream& stream, std::size_t length) {
    std::string s(length, '\0');
    if (length > 0) {
        stream.ReadBuffer(s.data(), static_cast<std::int64_t>(length));
    }
    return s;
}

} // namespace

void WriteStreamString(TStream& stream, std::string_view s) {
    WriteLength(stream, s.size());
    stream.WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    WriteByte(stream, 0);
}

std::string ReadStreamString(TStream& stream) {
    std::string s = ReadCharacters(stream, ReadLength(stream));
    // The terminator has to be consumed, though its value does not matter, or the next read would
    // start one byte early.
    ReadByte(stream);
    return s;
}

// The lines "ab" and "c" become 2,0 then 2,0,'a','b',13 then 1,0,'c' and a final 0. An empty list
// is three zero bytes, while a list of one empty line has count 1 and a line length of 0, so the
// two stay distinct.
void WriteStreamStrings(TStream& stream, const TStrings& list) {
    int count = list.Count();
    // More lines than the count can tell are still written: readers follow the separators.
    WriteLength(stream, std::min<std::size_t>(static_cast<std::size_t>(count), kMaxStreamLength));
    for (int i = 0; i < count; ++i) {
        std::string line = list.Get(i);
        WriteLength(stream, line.size());
        stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
        if (i + 1 < count) {
            WriteByte(stream, kLineSeparator);
        }
    }
    WriteByte(stream, 0);
}

void ReadStreamStrings(TStream& stream, TStrings& list) {
    list.Clear();
    if (ReadLength(stream) == 0) {
        ReadByte(stream);
        return;
    }
    list.BeginUpdate();
    // Ends the update also when a read raises in the middle of the list; the lines added before
    // that stay in it.
    TOnExit updated([&list] { list.EndUpdate(); });
    for (;;) {
        list.Add(ReadCharacters(stream, ReadLength(stream)));
        // Any byte other than 0 counts as a separator here, not just 13.
        if (ReadByte(stream) == 0) {
            break;
        }
    }
}

void ReadOldStreamStrings(TStream& stream, TStrings& list) {
    list.Clear();
    std::string line;
    for (;;) {
        std::uint8_t byte = ReadByte(stream);
        if (byte == 0) {
            break;
        }
        if (byte == kLineSeparator) {
            list.Add(line);
            line.clear();
        } else {
            line += static_cast<char>(byte);
        }
    }
    // Only a last line without a separator is added here. The bytes 'a',13,13,'b',0 give "a", ""
    // and "b", but 'a',13,0 gives just "a": an empty last line cannot be told from none.
    if (!line.empty()) {
        list.Add(line);
    }
}

std::string ReadOldStreamString(TStream& stream) {
    std::string s;
    for (std::uint8_t byte = ReadByte(stream); byte != 0; byte = ReadByte(stream)) {
        s += static_cast<char>(byte);
    }
    return s;
}

// Shares the unsigned 16-bit form of the lengths; the cast restores the sign, so 65535 comes back
// as -1.
std::int16_t ReadStreamWord(TStream& stream) {
    return static_cast<std::int16_t>(ReadLength(stream));
}

void WriteStreamWord(TStream& stream, std::int16_t value) {
    // The cast to 16 bits must come first: a negative value widened straight to size_t would be
    // huge and WriteLength would refuse it.
    WriteLength(stream, static_cast<std::uint16_t>(value));
}

void WriteStreamInt(TStream& stream, std::int32_t value) {
    // Taken as unsigned so that the shifts work on the plain bit pattern; -2 is stored as 254,
    // 255, 255, 255.
    auto bits = static_cast<std::uint32_t>(value);
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                             static_cast<std::uint8_t>(bits >> 16),
                             static_cast<std::uint8_t>(bits >> 24)};
    stream.WriteBuffer(bytes, 4);
}

std::int32_t ReadStreamInt(TStream& stream) {
    std::uint8_t bytes[4];
    stream.ReadBuffer(bytes, 4);
    // Each byte is widened to 32 unsigned bits before its shift; a top byte of 128 or more shifted
    // as a plain int would run into the sign bit.
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
        static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint8_t ReadStreamByte(TStream& stream) {
    return ReadByte(stream);
}

// Both bounds are allowed values. The value is returned unchanged, so the check can wrap a read
// inside an expression, as ReadStreamIntWithin does.
std::int32_t StreamValueWithin(std::int32_t value, std::int32_t low, std::int32_t high,
                               std::string_view what, std::string_view owner) {
    if (value < low || value > high) {
        std::string subject = "The " + std::string(what);
        if (!owner.empty()) {
            subject += " of " + std::string(owner);
        }
        throw EReadError(subject + " is " + std::to_string(value) + ", outside " +
                         std::to_string(low) + " to " + std::to_string(high) +
                         ": the data is damaged");
    }
    return value;
}

std::int32_t ReadStreamIntWithin(TStream& stream, std::int32_t low, std::int32_t high,
                                 std::string_view what, std::string_view owner) {
    return StreamValueWithin(ReadStreamInt(stream), low, high, what, owner);
}

std::int32_t ReadStreamCoordinate(TStream& stream, std::string_view what, std::string_view owner) {
    return ReadStreamIntWithin(stream, -kMaxStreamCoordinate, kMaxStreamCoordinate, what, owner);
}

// A position of 120,000 is stored as 100,000, which ReadStreamCoordinate still accepts.
std::int32_t StreamCoordinate(std::int32_t value) {
    return std::clamp(value, -kMaxStreamCoordinate, kMaxStreamCoordinate);
}

void ReadString(TStream& stream, std::string& s) {
    // The bytes do not tell which form they are in, so Engine.StreamVersion must already hold the
    // version of this stream; with the wrong one the read ends at the wrong place and everything
    // after it is misread.
    s = Engine.StreamVersion < 23 ? ReadOldStreamString(stream) : ReadStreamString(stream);
}

void ReadStrings(TStream& stream, TStrings& list) {
    if (Engine.StreamVersion < 23) {
        ReadOldStreamStrings(stream, list);
    } else {
        ReadStreamStrings(stream, list);
    }
}
