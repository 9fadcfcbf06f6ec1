// TMemoryStream: reading, writing, seeking, sizes and copying between streams.
#include "platform/core/Streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns everything in the stream whatever its position, using Size for the length so that zero
// bytes survive. The tests write, seek, resize and copy, then compare this string with the
// expected bytes.
std::string Contents(TMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.Size()));
}

} // namespace

TEST(MemoryStream, WritesReadsAndSeeks) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6);
    // Two back from the end of six bytes is position 4, which Seek returns.
    EXPECT_EQ(stream.Seek(-2, soEnd), 4);
    // The zeroed third byte ends the string after the two bytes read.
    char tail[3] = {};
    EXPECT_EQ(stream.Read(tail, 10), 2) << "a read stops at the end";
    EXPECT_STREQ(tail, "ef");
    EXPECT_EQ(stream.Read(tail, 1), 0);
    stream.Seek(1, soBeginning);
    // From 1, one further is 2, so "XY" overwrites "cd" and the size stays 6.
    stream.Seek(1, soCurrent);
    stream.WriteBuffer("XY", 2);
    EXPECT_EQ(Contents(stream), "abXYef");
}

TEST(MemoryStream, GapsAndSizes) {
    TMemoryStream stream;
    stream.SetPosition(3);
    stream.WriteBuffer("z", 1);
    // The length is given because a plain literal would end at its first zero.
    EXPECT_EQ(Contents(stream), std::string("\0\0\0z", 4)) << "a gap past the end is zeros";
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2) << "the position follows a shrinking end";
    // Growing again fills with zeros; the 'z' cut off before does not come back.
    stream.SetSize(4);
    EXPECT_EQ(Contents(stream), std::string(4, '\0'));
    EXPECT_THROW(stream.Seek(-1, soBeginning), EStreamError);
    char byte = 0;
    stream.SetPosition(4);
    // ReadBuffer needs the full count and raises at the end, where Read would return 0.
    EXPECT_THROW(stream.ReadBuffer(&byte, 1), EReadError);
}

TEST(MemoryStream, CopiesAndLoads) {
    TMemoryStream source;
    source.WriteBuffer("hello", 5);
    TMemoryStream target;
    target.WriteBuffer(">", 1);
    EXPECT_EQ(target.CopyFrom(source, 0), 5) << "0 copies the whole source from its start";
    EXPECT_EQ(Contents(target), ">hello");
    // A nonzero count copies from the source's current position, so 3 bytes from 1 are "ell".
    source.SetPosition(1);
    target.CopyFrom(source, 3);
    EXPECT_EQ(Contents(target), ">helloell");
    TMemoryStream loaded;
    // Loading takes the whole of target although its position is at the end.
    loaded.LoadFromStream(target);
    EXPECT_EQ(Contents(loaded), ">helloell");
    EXPECT_EQ(loaded.Position(), 0);
    TMemoryStream saved;
    loaded.SaveToStream(saved);
    EXPECT_EQ(Contents(saved), ">helloell");
    source.SetPosition(4);
    // Only one byte is left after position 4, so asking for 3 raises an error.
    EXPECT_THROW(target.CopyFrom(source, 3), EReadError);
}
