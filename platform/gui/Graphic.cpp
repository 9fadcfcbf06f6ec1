/*
 * Routes files through a memory stream, so an image class supplies just its stream methods. Saving
 * touches the file after SaveToStream has finished, so an exception there leaves the file as it
 * was.
 */
#include "platform/gui/Graphic.h"

#include <cerrno>
#include <string>

#include "platform/core/SafeFile.h"

std::vector<std::uint8_t> ReadRemainingBytes(TStream& stream) {
    // Negative when the position lies past the end, which counts as nothing left to read.
    std::int64_t count = stream.Size() - stream.Position();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count > 0 ? count : 0));
    if (!bytes.empty()) {
        stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    return bytes;
}

void WriteBytes(TStream& stream, const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty()) {
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    std::string contents;
    if (!ReadFileBytes(fileName, contents)) {
        RaiseOSError(ENOENT);
    }
    TMemoryStream stream;
    stream.WriteBuffer(contents.data(), static_cast<std::int64_t>(contents.size()));
    // Writing leaves the position at the end, where LoadFromStream would find no bytes.
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    TMemoryStream stream;
    SaveToStream(stream);
    WriteFileAtomically(fileName, std::string_view(reinterpret_cast<const char*>(stream.Memory()),
                                                   static_cast<std::size_t>(stream.Size())));
}
