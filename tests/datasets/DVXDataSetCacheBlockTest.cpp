// The row cache's memory on its own: slots keep their contents and addresses while the block
// grows over many chunks, slots not written since a Reset read as zeros over memory kept from
// before, a reopen writes over the kept chunks, and trimming gives back only chunks beyond the
// capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "datasets/DVXDataSet_CacheBlock.h"

namespace {

constexpr std::size_t kSmallChunk = 4096;

// A slot's bytes: its index in the first bytes, then a pattern of the index.
std::vector<std::uint8_t> SlotBytes(std::size_t index, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(index * 7 + i);
    }
    std::memcpy(bytes.data(), &index, std::min(size, sizeof index));
    return bytes;
}

// Writes slots [first, last) with their bytes, the capacity grown to hold them.
void WriteSlots(TCacheBlock& block, std::size_t first, std::size_t last) {
    block.SetCapacity(std::max(block.Capacity(), last));
    for (std::size_t index = first; index < last; ++index) {
        block.Write(index, SlotBytes(index, block.SlotSize()).data());
    }
}

bool HoldsItsBytes(const TCacheBlock& block, std::size_t index) {
    const std::vector<std::uint8_t> expected = SlotBytes(index, block.SlotSize());
    return std::memcmp(block.At(index), expected.data(), expected.size()) == 0;
}

bool ReadsZeros(const TCacheBlock& block, std::size_t index) {
    std::vector<std::uint8_t> read(block.SlotSize(), 0xEE);
    block.Read(index, read.data());
    return std::all_of(read.begin(), read.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(CacheBlock, GrowthOverManyChunksKeepsEarlierSlotsInPlace) {
    struct Case {
        std::size_t chunkBytes;
        std::size_t slotSize;
        std::size_t slots;
        std::size_t chunks;
        std::size_t mappedChunkBytes;
    };
    const Case cases[] = {
        // A million rows past the first one, in huge-page chunks.
        {TCacheBlock::kChunkBytes, 24, 1'000'001, 12, TCacheBlock::kChunkBytes},
        // Hundreds of chunk borders, each chunk leaving a tail no slot fits in.
        {kSmallChunk, 100, 10'000, 250, kSmallChunk},
        // Slots larger than half a chunk: chunks of whole multiples that hold two.
        {kSmallChunk, 3000, 40, 20, 2 * kSmallChunk},
        {kSmallChunk, 5000, 41, 21, 3 * kSmallChunk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.chunkBytes << "-byte chunks, " << c.slotSize << "-byte slots");
        const std::size_t mappedBefore = TCacheBlock::MappedBytes();
        {
            TCacheBlock block(c.chunkBytes);
            block.Reset(c.slotSize);
            WriteSlots(block, 0, 2);
            const std::uint8_t* first = block.At(0);
            const std::uint8_t* second = block.At(1);
            std::vector<std::uint8_t> firstBytes(first, first + c.slotSize);

            WriteSlots(block, 2, c.slots);
            ASSERT_EQ(block.At(0), first) << "the slot moved";
            ASSERT_EQ(block.At(1), second) << "the slot moved";
            EXPECT_EQ(std::memcmp(first, firstBytes.data(), c.slotSize), 0);
            EXPECT_EQ(block.Written(), c.slots);
            EXPECT_EQ(block.ChunkCount(), c.chunks);
            std::size_t wrong = 0;
            for (std::size_t index = 0; index < c.slots; ++index) {
                wrong += HoldsItsBytes(block, index) ? 0 : 1;
            }
            EXPECT_EQ(wrong, 0U);
            EXPECT_EQ(TCacheBlock::MappedBytes() - mappedBefore, c.chunks * c.mappedChunkBytes);
        }
        EXPECT_EQ(TCacheBlock::MappedBytes(), mappedBefore) << "the chunks go with the block";
    }
}

TEST(CacheBlock, SlotsNotWrittenSinceAResetReadAsZerosOverKeptMemory) {
    TCacheBlock block(kSmallChunk);
    block.Reset(100);
    WriteSlots(block, 0, 120);
    const std::uint8_t* first = block.At(0);
    const std::size_t mapped = TCacheBlock::MappedBytes();

    block.Retire();
    EXPECT_EQ(block.Capacity(), 0U);
    EXPECT_EQ(block.Written(), 0U);
    block.Reset(100);
    EXPECT_EQ(block.ChunkCount(), 3U) << "the chunks were kept";
    block.SetCapacity(120);
    EXPECT_TRUE(ReadsZeros(block, 5));
    EXPECT_TRUE(ReadsZeros(block, 119));

    // Writing past the high-water mark zeroes the slots skipped over.
    const std::vector<std::uint8_t> later = SlotBytes(70, 100);
    block.Write(70, later.data());
    EXPECT_EQ(block.Written(), 71U);
    EXPECT_TRUE(ReadsZeros(block, 0));
    EXPECT_TRUE(ReadsZeros(block, 69));
    EXPECT_TRUE(HoldsItsBytes(block, 70));
    // A copy of a slot not written is zeros too.
    block.Copy(100, 3);
    EXPECT_TRUE(ReadsZeros(block, 3));
    block.Copy(70, 110);
    EXPECT_EQ(std::memcmp(block.At(110), later.data(), later.size()), 0);

    // The reopen wrote into the chunks it kept.
    EXPECT_EQ(block.At(0), first);
    EXPECT_EQ(TCacheBlock::MappedBytes(), mapped);

    block.Clear();
    EXPECT_TRUE(ReadsZeros(block, 70));
    EXPECT_EQ(block.Capacity(), 120U);
}

TEST(CacheBlock, LoweringTheCapacityForgetsAndTrimsOnlyWhatLiesBeyond) {
    TCacheBlock block(kSmallChunk);
    block.Reset(100); // 40 slots a chunk
    WriteSlots(block, 0, 200);
    ASSERT_EQ(block.ChunkCount(), 5U);
    const std::uint8_t* kept = block.At(84);
    const std::size_t mapped = TCacheBlock::MappedBytes();

    block.SetCapacity(85);
    EXPECT_EQ(block.Written(), 85U);
    EXPECT_EQ(block.ChunkCount(), 5U) << "only Trim unmaps";
    block.Trim();
    EXPECT_EQ(block.ChunkCount(), 3U);
    EXPECT_EQ(TCacheBlock::MappedBytes(), mapped - 2 * kSmallChunk);
    EXPECT_EQ(block.At(84), kept);
    EXPECT_TRUE(HoldsItsBytes(block, 84));

    // Growing again: the forgotten slots read as zeros, new chunks come as needed.
    block.SetCapacity(200);
    EXPECT_TRUE(ReadsZeros(block, 150));
    WriteSlots(block, 85, 200);
    EXPECT_TRUE(HoldsItsBytes(block, 199));
    EXPECT_EQ(block.ChunkCount(), 5U);
}

TEST(CacheBlock, ASlotSizeNeedingOtherChunksReleasesTheKeptOnes) {
    TCacheBlock block(kSmallChunk);
    block.Reset(100);
    WriteSlots(block, 0, 100);
    ASSERT_EQ(block.ChunkCount(), 3U);
    block.Retire();

    // Another slot size that fits the same chunks keeps them.
    block.Reset(60);
    EXPECT_EQ(block.ChunkCount(), 3U);
    block.Reset(5000);
    EXPECT_EQ(block.ChunkCount(), 0U);
    WriteSlots(block, 0, 3);
    EXPECT_TRUE(HoldsItsBytes(block, 2));
    EXPECT_EQ(block.ChunkCount(), 2U);

    block.Release();
    EXPECT_EQ(block.ChunkCount(), 0U);
    EXPECT_EQ(block.Capacity(), 0U);
}

} // namespace
