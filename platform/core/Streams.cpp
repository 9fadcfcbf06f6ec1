/*
 * Gives streams their whole-transfer and copying helpers on top of Read, Write and Seek, and
 * implements those three over a byte vector. In the memory stream m_position is kept apart from
 * the size and may exceed it, so Read and Write compare the two before touching the data.
 */
#include "platform/core/Streams.h"

#include <algorithm>
#include <cstring>

void TStream::SetSize(std::int64_t /*size*/) {
    throw EStreamError("Stream size cannot be changed");
}

std::int64_t TStream::Size() {
    std::int64_t position = Seek(0, soCurrent);
    std::int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // One short transfer is an error at once, with no second try, and the bytes it moved stay
    // moved.
    if (count != 0 && Read(buffer, count) != count) {
        throw EReadError("Stream read error");
    }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) {
        throw EWriteError("Stream write error");
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr std::int64_t kChunk = 61440;
    // One buffer serves every round: 150000 bytes go as 61440, 61440 and 27120. If a later round
    // fails, the earlier ones are already in this stream.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, kChunk)));
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t n = std::min(left, kChunk);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // Negative when the position lies past the end, which then reads as 0 bytes.
    std::int64_t available = Size() - m_position;
    if (count <= 0 || available <= 0) {
        return 0;
    }
    std::int64_t n = std::min(count, available);
    std::memcpy(buffer, m_data.data() + m_position, static_cast<std::size_t>(n));
    m_position += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) {
        return 0;
    }
    std::int64_t end = m_position + count;
    // With 4 bytes held and the position at 10, writing 3 resizes to 13 and bytes 4 to 9 become
    // zeros. A write that ends inside the data leaves the size alone.
    if (end > Size()) {
        m_data.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(m_data.data() + m_position, buffer, static_cast<std::size_t>(count));
    m_position = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? m_position : Size();
    if (base + offset < 0) {
        throw EStreamError("Invalid stream position");
    }
    m_position = base + offset;
    return m_position;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0) {
        throw EStreamError("Invalid stream size");
    }
    m_data.resize(static_cast<std::size_t>(size));
    m_position = std::min(m_position, size);
}

void TMemoryStream::Clear() {
    m_data.clear();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    std::int64_t size = source.Size();
    // Read into a separate block, so that a failed read leaves the old contents in place.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    source.ReadBuffer(data.data(), size);
    m_data = std::move(data);
    m_position = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
    target.WriteBuffer(m_data.data(), static_cast<std::int64_t>(m_data.size()));
}
