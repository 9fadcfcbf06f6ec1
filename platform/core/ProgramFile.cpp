/*
 * Asks the kernel for the running program's path once, keeps it for later calls and cuts the
 * folder from it.
 */
#include "platform/core/ProgramFile.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

std::string ReadProgramFileName() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            RaiseOSError(errno);
        }
        // readlink cuts a long path without an error, so a completely filled buffer counts as cut
        // and is doubled: 256 bytes, then 512.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

const std::string& ProgramFileName() {
    static const std::string name = ReadProgramFileName();
    return name;
}

std::string ProgramDir() {
    const std::string& name = ProgramFileName();
    return name.substr(0, name.rfind('/') + 1);
}
