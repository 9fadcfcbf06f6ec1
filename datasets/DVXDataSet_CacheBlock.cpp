// TCacheBlock: chunks mapped from the system, advised for huge pages, kept across a reopen.
#include "datasets/DVXDataSet_CacheBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<std::size_t> mappedBytes{0};

// `bytes` of new zero pages starting at a multiple of `alignment`; null when the system has
// no memory. A huge page backs only an aligned range, and the system aligns large mappings
// itself on most kernels, so the larger mapping is the exception.
void* MapAligned(std::size_t bytes, std::size_t alignment) {
    constexpr int kProtection = PROT_READ | PROT_WRITE;
    constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    void* mapped = mmap(nullptr, bytes, kProtection, kFlags, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    if (reinterpret_cast<std::uintptr_t>(mapped) % alignment == 0) {
        return mapped;
    }
    munmap(mapped, bytes);
    const std::size_t room = bytes + alignment;
    mapped = mmap(nullptr, room, kProtection, kFlags, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    const std::size_t head = aligned - start;
    if (head > 0) {
        munmap(mapped, head);
    }
    munmap(reinterpret_cast<void*>(aligned + bytes), room - head - bytes);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

TCacheBlock::TCacheBlock(std::size_t chunkBytes) : m_baseChunkBytes(chunkBytes) {}

TCacheBlock::~TCacheBlock() {
    Release();
}

void TCacheBlock::Reset(std::size_t slotSize) {
    auto wholeChunks = [this](std::size_t bytes) {
        return std::max<std::size_t>(1, (bytes + m_baseChunkBytes - 1) / m_baseChunkBytes) *
               m_baseChunkBytes;
    };
    std::size_t chunkBytes = wholeChunks(slotSize);
    if (chunkBytes / slotSize < 2) {
        chunkBytes = wholeChunks(2 * slotSize);
    }
    if (chunkBytes != m_chunkBytes) {
        Release();
        m_chunkBytes = chunkBytes;
    }
    m_slotSize = slotSize;
    m_slotsPerChunk = m_chunkBytes / slotSize;
    m_chunkMultiplier = UINT64_MAX / m_slotsPerChunk + 1;
    m_capacity = 0;
    m_written = 0;
}

void TCacheBlock::SetCapacity(std::size_t slots) {
    m_capacity = slots;
    m_written = std::min(m_written, slots);
}

void TCacheBlock::Trim() {
    UnmapChunksFrom((m_capacity + m_slotsPerChunk - 1) / m_slotsPerChunk);
}

void TCacheBlock::Read(std::size_t index, void* into) const {
    if (index < m_written) {
        std::memcpy(into, At(index), m_slotSize);
    } else {
        std::memset(into, 0, m_slotSize);
    }
}

void TCacheBlock::Write(std::size_t index, const void* from) {
    Store(index, from);
}

void TCacheBlock::Copy(std::size_t from, std::size_t to) {
    if (from != to) {
        Store(to, from < m_written ? At(from) : nullptr);
    }
}

void TCacheBlock::Store(std::size_t index, const void* from) {
    // A slot skipped over would show whatever the memory held before.
    for (std::size_t skipped = m_written; skipped < index; ++skipped) {
        std::memset(SlotForWrite(skipped), 0, m_slotSize);
    }
    std::uint8_t* slot = SlotForWrite(index);
    if (from != nullptr) {
        std::memcpy(slot, from, m_slotSize);
    } else {
        std::memset(slot, 0, m_slotSize);
    }
    m_written = std::max(m_written, index + 1);
}

std::uint8_t* TCacheBlock::SlotForWrite(std::size_t index) {
    const std::size_t chunk = ChunkOf(index);
    std::uint8_t* base = chunk < m_chunks.size() ? m_chunks[chunk] : nullptr;
    if (base == nullptr) {
        base = MapChunk(chunk);
    }
    return base + (index - chunk * m_slotsPerChunk) * m_slotSize;
}

std::uint8_t* TCacheBlock::MapChunk(std::size_t chunk) {
    const std::size_t alignment =
        HugePages() ? kChunkBytes : static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (chunk >= m_chunks.size()) {
        m_chunks.resize(chunk + 1, nullptr);
    }
    auto* mapped = static_cast<std::uint8_t*>(MapAligned(m_chunkBytes, alignment));
    if (mapped == nullptr) {
        throw std::bad_alloc();
    }
    if (Advised(chunk)) {
        // Advice only: without huge pages the chunk is served in small pages.
        madvise(mapped, m_chunkBytes, MADV_HUGEPAGE);
    }
    m_chunks[chunk] = mapped;
    mappedBytes += m_chunkBytes;
    return mapped;
}

void TCacheBlock::UnmapChunksFrom(std::size_t chunk) {
    for (std::size_t i = chunk; i < m_chunks.size(); ++i) {
        if (m_chunks[i] != nullptr) {
            munmap(m_chunks[i], m_chunkBytes);
            mappedBytes -= m_chunkBytes;
        }
    }
    m_chunks.resize(std::min(chunk, m_chunks.size()));
}

void TCacheBlock::Retire() {
    for (std::size_t chunk = 0; chunk < m_chunks.size(); ++chunk) {
        // The pages stay ours until the system needs them; writing them again keeps them.
        // Only huge pages: on some virtual machines a small page written again after this
        // costs nearly what a new one does, and the first chunk is small pages.
        if (m_chunks[chunk] != nullptr && Advised(chunk)) {
            madvise(m_chunks[chunk], m_chunkBytes, MADV_FREE);
        }
    }
    m_capacity = 0;
    m_written = 0;
}

void TCacheBlock::Release() {
    UnmapChunksFrom(0);
    m_capacity = 0;
    m_written = 0;
}

bool TCacheBlock::HugePages() const {
    return m_chunkBytes % kChunkBytes == 0;
}

bool TCacheBlock::Advised(std::size_t chunk) const {
    return chunk > 0 && HugePages();
}

std::size_t TCacheBlock::ChunkCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_chunks.begin(), m_chunks.end(), [](auto* c) { return c != nullptr; }));
}

std::size_t TCacheBlock::MappedBytes() {
    return mappedBytes;
}
