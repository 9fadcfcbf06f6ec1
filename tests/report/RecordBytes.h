// Byte fixtures of object records, written field by field as the stream layouts
// describe them (little-endian; new strings length-prefixed, old ones zero-terminated).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/Streams.h"

class RecordBytes {
public:
    RecordBytes& U8(int value) {
        m_bytes.push_back(static_cast<char>(value & 0xFF));
        return *this;
    }
    RecordBytes& U16(int value) { return U8(value).U8(value >> 8); }
    RecordBytes& I32(std::int32_t value) {
        auto v = static_cast<std::uint32_t>(value);
        return U8(static_cast<int>(v))
            .U8(static_cast<int>(v >> 8))
            .U8(static_cast<int>(v >> 16))
            .U8(static_cast<int>(v >> 24));
    }
    RecordBytes& Str(const std::string& s) {
        U16(static_cast<int>(s.size()));
        m_bytes += s;
        return U8(0);
    }
    RecordBytes& OldStr(const std::string& s) {
        m_bytes += s;
        return U8(0);
    }
    RecordBytes& List(std::initializer_list<std::string> lines) {
        U16(static_cast<int>(lines.size()));
        if (lines.size() == 0) {
            return U8(0);
        }
        std::size_t i = 0;
        for (const std::string& line : lines) {
            U16(static_cast<int>(line.size()));
            m_bytes += line;
            U8(++i < lines.size() ? 13 : 0);
        }
        return *this;
    }
    RecordBytes& OldList(std::initializer_list<std::string> lines) {
        std::size_t i = 0;
        for (const std::string& line : lines) {
            m_bytes += line;
            if (++i < lines.size()) {
                U8(13);
            }
        }
        return U8(0);
    }
    // The 30-byte block: geometry, flags, frame type, width as stored, colour, style.
    RecordBytes& Block(int left, int top, int width, int height, int flags, int frameTyp,
                       std::int32_t frameWidth, std::int32_t frameColor, int frameStyle) {
        return I32(left)
            .I32(top)
            .I32(width)
            .I32(height)
            .U16(flags)
            .U16(frameTyp)
            .I32(frameWidth)
            .I32(frameColor)
            .U16(frameStyle);
    }

    const std::string& Bytes() const { return m_bytes; }

    // A stream holding the bytes, at its start.
    void Into(TMemoryStream& stream) const {
        stream.Clear();
        stream.WriteBuffer(m_bytes.data(), static_cast<std::int64_t>(m_bytes.size()));
        stream.SetPosition(0);
    }

private:
    std::string m_bytes;
};

inline std::string StreamBytes(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
}

// Where the length-prefixed string `text` (with its terminator) stands in `bytes` from
// `from`; npos when it does not.
inline std::size_t FindStreamString(const std::string& bytes, const std::string& text,
                                    std::size_t from = 0) {
    return bytes.find(RecordBytes().Str(text).Bytes(), from);
}

// The position after the length-prefixed string at `at` of `bytes`.
inline std::size_t AfterStreamString(const std::string& bytes, std::size_t at) {
    const std::size_t length = static_cast<unsigned char>(bytes[at]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1]))
                                   << 8;
    return at + 2 + length + 1;
}
