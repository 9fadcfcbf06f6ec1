/*
 * Collects bytes in a 64 KiB buffer that spills into an unnamed file, then plays them back in the
 * order written. The same buffer serves both phases: while writing, m_used marks where the next
 * byte goes; while reading, m_used is how much the last read brought and m_taken how much of it
 * was handed out. Rewind switches between the phases, and a call made in the wrong one raises. A
 * text is stored as a 32-bit length and then its bytes, so reads must follow the same sequence as
 * the writes.
 */
#include "platform/core/SpoolFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

TSpoolFile::TSpoolFile() : m_buffer(std::make_unique<char[]>(kBufferSize)) {
    const std::string folder = TemporaryFolder();
    m_fd = OpenUnnamedFile(folder);
    if (m_fd < 0) {
        // Saved first, since building the message may change errno.
        const int code = errno;
        throw EFCreateError("Cannot create file \"" + folder + "\". " + std::strerror(code), code);
    }
}

TSpoolFile::~TSpoolFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void TSpoolFile::WriteThrough(const void* data, std::size_t size) {
    if (m_reading) {
        throw EWriteError("The spool is being read");
    }
    const char* bytes = static_cast<const char*>(data);
    m_size += static_cast<std::int64_t>(size);
    while (size > 0) {
        // A full buffer is flushed only when more bytes follow. With 65530 bytes in use, a write
        // of 10 puts 6 in, flushes all 65536 and leaves 4 at the front.
        if (m_used == kBufferSize) {
            Flush();
        }
        const std::size_t part = std::min(size, kBufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, bytes, part);
        m_used += part;
        bytes += part;
        size -= part;
    }
}

void TSpoolFile::WriteText(std::string_view text) {
    WriteInt(static_cast<std::int32_t>(text.size()));
    Write(text.data(), text.size());
}

void TSpoolFile::Flush() {
    if (const int code = WriteFully(m_fd, m_buffer.get(), m_used); code != 0) {
        throw EWriteError(std::string("Cannot write the temporary file. ") + std::strerror(code));
    }
    m_used = 0;
}

void TSpoolFile::Rewind() {
    // On a repeated Rewind the buffer holds bytes read from the file, which must not be written
    // again.
    if (!m_reading) {
        Flush();
    }
    if (::lseek(m_fd, 0, SEEK_SET) != 0) {
        throw EReadError(std::string("Cannot read the temporary file. ") + std::strerror(errno));
    }
    m_reading = true;
    m_used = 0;
    m_taken = 0;
}

bool TSpoolFile::ReadThrough(void* data, std::size_t size) {
    if (!m_reading) {
        throw EReadError("The spool is being written");
    }
    char* bytes = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        if (m_taken == m_used) {
            ssize_t got = 0;
            do {
                got = ::read(m_fd, m_buffer.get(), kBufferSize);
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                throw EReadError(std::string("Cannot read the temporary file. ") +
                                 std::strerror(errno));
            }
            if (got == 0) {
                // Nothing copied yet means the spool ended between two reads; a partial copy means
                // a cut record.
                if (done == 0) {
                    return false;
                }
                throw EReadError("The temporary file ends in the middle of a record");
            }
            m_used = static_cast<std::size_t>(got);
            m_taken = 0;
        }
        const std::size_t part = std::min(size - done, m_used - m_taken);
        std::memcpy(bytes + done, m_buffer.get() + m_taken, part);
        m_taken += part;
        done += part;
    }
    return true;
}

// Here running out is an error even before the first byte, so a caller that loops until the end
// needs Read or a count.
std::int32_t TSpoolFile::ReadInt() {
    std::int32_t value = 0;
    if (!Read(&value, sizeof value)) {
        throw EReadError("The temporary file ends in the middle of a record");
    }
    return value;
}

void TSpoolFile::ReadText(std::string& text) {
    const std::int32_t size = ReadInt();
    if (size < 0) {
        throw EReadError("The temporary file holds a damaged record");
    }
    text.resize(static_cast<std::size_t>(size));
    if (size > 0 && !Read(text.data(), text.size())) {
        throw EReadError("The temporary file ends in the middle of a record");
    }
}

std::string TSpoolFile::ReadText() {
    std::string text;
    ReadText(text);
    return text;
}
