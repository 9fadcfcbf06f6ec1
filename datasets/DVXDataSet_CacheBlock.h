// TCacheBlock: the memory of one block of a data set's row cache (its rows or their old
// copies). Slots of one size live in large chunks mapped from the system that never move,
// so a slot's address stays valid while the block grows, and growing copies nothing.
//
// Every chunk but the first is advised for huge pages where the system offers them: a large
// result then takes one fault per chunk instead of one per small page, while a small data
// set takes only the small pages it writes. Retire keeps the chunks for the next Reset (a
// close and reopen writes over pages it already has) and lets the system take the advised
// chunks' pages back if it runs short meanwhile; the first chunk stays as it is.
//
// A slot reads as zeros until it is written after a Reset: memory kept from before is never
// read, whatever it holds. Not thread-safe; one block belongs to one data set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TCacheBlock {
public:
    // Bytes of a chunk: one huge page on the machines the program runs on.
    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

    // `chunkBytes`: the chunk size (a multiple of the system's page size); chunks are
    // advised for huge pages only when it is a multiple of kChunkBytes.
    explicit TCacheBlock(std::size_t chunkBytes = kChunkBytes);
    TCacheBlock(const TCacheBlock&) = delete;
    TCacheBlock& operator=(const TCacheBlock&) = delete;
    ~TCacheBlock();

    // Starts over with slots of `slotSize` bytes (above 0): capacity 0, nothing written. The
    // chunks it holds stay to be written over; a slot larger than half a chunk takes chunks of
    // whole multiples of the chunk size that hold two, and chunks of another size are unmapped.
    void Reset(std::size_t slotSize);
    std::size_t SlotSize() const { return m_slotSize; }

    // The slots the block offers (its owner's measure of allocated room). Lowering it forgets
    // the slots beyond (they read as zeros again); Trim unmaps the chunks wholly beyond it.
    std::size_t Capacity() const { return m_capacity; }
    void SetCapacity(std::size_t slots);
    void Trim();
    // The high-water mark: every slot below it has been written (or zeroed) since the Reset.
    std::size_t Written() const { return m_written; }

    // Slot `index` (below Written(), and below 2^32 as every index is) in place. Its address
    // stays valid until the capacity is lowered to it or below, the block is Reset to another
    // chunk size or released.
    std::uint8_t* At(std::size_t index) const {
        const std::size_t chunk = ChunkOf(index);
        return m_chunks[chunk] + (index - chunk * m_slotsPerChunk) * m_slotSize;
    }
    // Copies slot `index` (below Capacity()) into `into`: zeros when it was not written.
    void Read(std::size_t index, void* into) const;
    // Copies `from` into slot `index` (below Capacity()), mapping its chunk when needed;
    // slots skipped between the high-water mark and `index` are zeroed. std::bad_alloc when
    // the system gives no memory; the block keeps its contents.
    void Write(std::size_t index, const void* from);
    // Copies slot `from` (zeros when not written) into slot `to`; both below Capacity().
    void Copy(std::size_t from, std::size_t to);

    // Nothing written any more (every slot reads as zeros); capacity and chunks stay.
    void Clear() { m_written = 0; }
    // Capacity 0, nothing written; the chunks stay for the next Reset, the pages of those
    // advised for huge pages free for the system to take back until written again.
    void Retire();
    // Unmaps every chunk: capacity 0, nothing written.
    void Release();

    // Chunks mapped now, and the bytes that all blocks of the process have mapped.
    std::size_t ChunkCount() const;
    static std::size_t MappedBytes();

private:
    // Whether chunks come aligned for huge pages, and whether a chunk is advised for them.
    bool HugePages() const;
    bool Advised(std::size_t chunk) const;
    // index / m_slotsPerChunk by one multiplication: a sort reaches rows in random order,
    // and a division would cost more than the rest of finding the row. Exact for indexes
    // below 2^32 and a divisor of at least 2 (Lemire, Kaser and Kurz, 2019).
    std::size_t ChunkOf(std::size_t index) const {
        __extension__ using Wide = unsigned __int128;
        return static_cast<std::size_t>((Wide{m_chunkMultiplier} * index) >> 64);
    }
    std::uint8_t* MapChunk(std::size_t chunk);
    void UnmapChunksFrom(std::size_t chunk);
    std::uint8_t* SlotForWrite(std::size_t index);
    // Writes slot `index` from `from`, or zeros when it is null.
    void Store(std::size_t index, const void* from);

    std::size_t m_baseChunkBytes;
    std::size_t m_chunkBytes = 0;
    std::size_t m_slotSize = 0;
    std::size_t m_slotsPerChunk = 2;
    std::uint64_t m_chunkMultiplier = UINT64_MAX / 2 + 1;
    std::size_t m_capacity = 0;
    std::size_t m_written = 0;
    // Null where a chunk has not been mapped yet.
    std::vector<std::uint8_t*> m_chunks;
};
