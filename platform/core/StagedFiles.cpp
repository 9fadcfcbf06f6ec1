/*
 * Appends each file's bytes to one unnamed file and remembers where they lie, so that they can
 * later be copied to another descriptor. m_names and m_places run in parallel: the same index
 * gives a name and its offset and size. Add relies on the position of m_fd being at m_end, so
 * CopyTo reads by explicit offsets, which do not move it.
 */
#include "platform/core/StagedFiles.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"

TStagedFiles::TStagedFiles(const std::string& anchor) : m_fd(OpenUnnamedFileBeside(anchor)) {
    if (m_fd < 0) {
        const int code = errno;
        throw EFCreateError(FileErrorText("Cannot create file", anchor, code), code);
    }
}

TStagedFiles::~TStagedFiles() {
    ::close(m_fd);
}

int TStagedFiles::Add(const std::string& name, std::string_view contents) {
    if (const int code = WriteFully(m_fd, contents.data(), contents.size()); code != 0) {
        // What a failed write left is written over by the next file.
        ::lseek(m_fd, static_cast<off_t>(m_end), SEEK_SET);
        return code;
    }
    const TPlace place{m_end, contents.size()};
    m_end += static_cast<std::int64_t>(contents.size());
    // A replaced file keeps its place among the names, and its old bytes stay unused in the file.
    // Adding a with 5 bytes, b with 3 and a again with 4 leaves a at 8, b at 5 and m_end at 12.
    const auto known = std::find(m_names.begin(), m_names.end(), name);
    if (known != m_names.end()) {
        m_places[static_cast<std::size_t>(known - m_names.begin())] = place;
    } else {
        m_names.push_back(name);
        m_places.push_back(place);
    }
    return 0;
}

int TStagedFiles::CopyTo(const std::string& name, int fd) const {
    const auto known = std::find(m_names.begin(), m_names.end(), name);
    if (known == m_names.end()) {
        return ENOENT;
    }
    const TPlace& place = m_places[static_cast<std::size_t>(known - m_names.begin())];
    off_t at = static_cast<off_t>(place.At);
    std::size_t left = place.Size;
    // The kernel copies within a file system without the bytes passing through here.
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(m_fd, &at, fd, nullptr, left, 0);
        if (copied > 0) {
            left -= static_cast<std::size_t>(copied);
            continue;
        }
        if (copied == 0) {
            return EIO;
        }
        if (errno == EINTR) {
            continue;
        }
        // These codes are taken to mean that the kernel cannot do this copy, so the rest goes
        // through a buffer of at most 1 MiB; at and left already account for what was copied
        // before.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return errno;
        }
        std::string buffer(std::min<std::size_t>(left, std::size_t{1} << 20), '\0');
        while (left > 0) {
            const ssize_t got = ::pread(m_fd, buffer.data(), std::min(left, buffer.size()), at);
            if (got <= 0) {
                return got == 0 ? EIO : errno;
            }
            if (const int code = WriteFully(fd, buffer.data(), static_cast<std::size_t>(got));
                code != 0) {
                return code;
            }
            at += got;
            left -= static_cast<std::size_t>(got);
        }
    }
    return 0;
}
