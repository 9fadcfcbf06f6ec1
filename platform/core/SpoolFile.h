// A spool: an anonymous temporary file that a writer fills once and then reads back from
// the start, for work that needs all of its input before it can write its output, with
// memory that does not grow with the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// The folder for temporary files: TMPDIR, else /tmp.
std::string TemporaryFolder();

// The file has no name (it goes with its descriptor, also when the process is killed) and
// lies in the temporary folder (TMPDIR, else /tmp). Writes and reads are buffered. Every
// failure raises EWriteError or EReadError with the system's reason; a folder that refuses
// the file raises EFCreateError. Not for two threads at once.
class TSpoolFile {
public:
    TSpoolFile();
    TSpoolFile(const TSpoolFile&) = delete;
    TSpoolFile& operator=(const TSpoolFile&) = delete;
    ~TSpoolFile();

    // Appends the bytes (while writing).
    void Write(const void* data, std::size_t size) {
        if (!m_reading && size <= kBufferSize - m_used) {
            std::memcpy(m_buffer.get() + m_used, data, size);
            m_used += size;
            m_size += static_cast<std::int64_t>(size);
            return;
        }
        WriteThrough(data, size);
    }
    void WriteInt(std::int32_t value) { Write(&value, sizeof value); }
    // The length, then the bytes.
    void WriteText(std::string_view text);

    // Ends the writing; reading starts at the first byte.
    void Rewind();
    // Reads `size` bytes: false when the spool ended before the first of them, EReadError
    // when it ends in the middle.
    bool Read(void* data, std::size_t size) {
        if (m_reading && size <= m_used - m_taken) {
            std::memcpy(data, m_buffer.get() + m_taken, size);
            m_taken += size;
            return true;
        }
        return ReadThrough(data, size);
    }
    std::int32_t ReadInt();
    std::string ReadText();
    void ReadText(std::string& text);

    // The bytes written.
    std::int64_t Size() const { return m_size; }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;

    // Write and Read where the buffer is to be written or filled.
    void WriteThrough(const void* data, std::size_t size);
    bool ReadThrough(void* data, std::size_t size);
    void Flush();

    int m_fd = -1;
    std::unique_ptr<char[]> m_buffer;
    // Bytes of the buffer in use: written and not yet flushed, or read and not yet taken.
    std::size_t m_used = 0;
    std::size_t m_taken = 0;
    std::int64_t m_size = 0;
    bool m_reading = false;
};
