// The string, string-list and integer forms of the engine's streams.
#include <gtest/gtest.h>

#include <vector>

#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/ReportTestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes the whole buffer whatever the stream's position, so it can be called straight after
// writing.
Bytes Contents(TMemoryStream& stream) {
    return Bytes(stream.Memory(), stream.Memory() + stream.Size());
}

// A stream holding the bytes, positioned at its start.
void Load(TMemoryStream& stream, const Bytes& bytes) {
    stream.Clear();
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Writing leaves the position at the end, where a reader would find nothing.
    stream.SetPosition(0);
}

} // namespace

TEST(StreamForms, StringsAreWrittenLengthPrefixedWithAClosingZero) {
    TMemoryStream stream;
    WriteStreamString(stream, "abc");
    WriteStreamString(stream, "");
    // The length is a 16-bit word, low byte first: "abc" takes 2 + 3 + 1 = 6 bytes, and the empty
    // string still takes 3, a zero length and the closing zero.
    EXPECT_EQ(Contents(stream), (Bytes{3, 0, 'a', 'b', 'c', 0, 0, 0, 0}));
    stream.SetPosition(0);
    EXPECT_EQ(ReadStreamString(stream), "abc");
    EXPECT_EQ(ReadStreamString(stream), "");
    EXPECT_EQ(stream.Position(), stream.Size());
}

TEST(StreamForms, StringListsAreWrittenAsTheEngineReadsThem) {
    // The layout is a 16-bit line count, then for each line its 16-bit length and its characters,
    // followed by 13 when another line comes and by 0 after the last. An empty list still has its
    // closing 0, so it takes 3 bytes, while a list of one empty line takes 5.
    struct Case {
        std::vector<std::string> lines;
        Bytes bytes;
    } cases[] = {
        {{"a", "bc"}, {2, 0, 1, 0, 'a', 13, 2, 0, 'b', 'c', 0}},
        {{}, {0, 0, 0}},
        {{""}, {1, 0, 0, 0, 0}},
        {{"", ""}, {2, 0, 0, 0, 13, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        TStringList list;
        for (const std::string& line : c.lines) {
            list.Add(line);
        }
        TMemoryStream stream;
        WriteStreamStrings(stream, list);
        EXPECT_EQ(Contents(stream), c.bytes);
        stream.SetPosition(0);
        TStringList read;
        // A line already in the list must be gone after the read, since reading replaces the
        // content.
        read.Add("left over");
        ReadStreamStrings(stream, read);
        EXPECT_EQ(Lines(read), c.lines);
        // Ending exactly at the end shows that the closing 0 was consumed, so whatever is stored
        // next can be read from there.
        EXPECT_EQ(stream.Position(), stream.Size());
    }
}

TEST(StreamForms, ReadersFollowTheSeparatorsNotTheCount) {
    TMemoryStream stream;
    // The count claims 5 lines, but the 0 after "x" ends the list at one. A reader that trusted
    // the count would run past the end of the stream.
    Load(stream, {5, 0, 1, 0, 'x', 0});
    TStringList list;
    ReadStreamStrings(stream, list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"x"}));
}

// The count word holds at most 65535, so for one line more it is written as 0xFFFF. The lines
// still come back complete because the reader goes by the separators.
TEST(StreamForms, SixtyFiveThousandFiveHundredThirtySixLinesReadBack) {
    TStringList list;
    for (int i = 0; i < 65536; ++i) {
        list.Add("L" + std::to_string(i));
    }
    TMemoryStream stream;
    WriteStreamStrings(stream, list);
    EXPECT_EQ(stream.Memory()[0], 0xFF);
    EXPECT_EQ(stream.Memory()[1], 0xFF);
    WriteStreamString(stream, "after");
    stream.SetPosition(0);
    TStringList read;
    ReadStreamStrings(stream, read);
    ASSERT_EQ(read.Count(), 65536);
    EXPECT_EQ(read[65535], "L65535");
    // The string written behind the list is read correctly only if the list's reader stopped right
    // after its own closing 0.
    EXPECT_EQ(ReadStreamString(stream), "after");
}

TEST(StreamForms, TextsTooLongForTheirLengthAreRefused) {
    // One character more than a 16-bit length can express; 65535, tried below, is the longest that
    // goes through.
    std::string tooLong(65536, 'x');
    TMemoryStream stream;
    EXPECT_THROW(WriteStreamString(stream, tooLong), EWriteError);
    TStringList list;
    // A short line comes first, so the length check has to reach the later lines of the list too.
    list.Add("a");
    list.Add(tooLong);
    EXPECT_THROW(WriteStreamStrings(stream, list), EWriteError);
    std::string longest(65535, 'y');
    // Starts afresh, so that nothing from the refused writes can stand before the string that is
    // read back.
    stream.Clear();
    WriteStreamString(stream, longest);
    stream.SetPosition(0);
    EXPECT_EQ(ReadStreamString(stream), longest);
}

TEST(StreamForms, AStreamEndingEarlyRaisesTheReadError) {
    TMemoryStream stream;
    TStringList list;
    // As a string these are a length of 5 with one character, half a length word, and a text
    // without its closing zero. As a list they break off inside the first line's length, inside
    // the count, and again inside the first line's length.
    for (const Bytes& bytes : {Bytes{5, 0, 'a'}, Bytes{1}, Bytes{1, 0, 'a'}}) {
        Load(stream, bytes);
        EXPECT_THROW(ReadStreamString(stream), EReadError);
        stream.SetPosition(0);
        EXPECT_THROW(ReadStreamStrings(stream, list), EReadError);
    }
    // The older form has no length, so a missing terminator is the way it can end early.
    Load(stream, {'a', 'b'});
    EXPECT_THROW(ReadOldStreamString(stream), EReadError);
}

// The list's update ends also when the stream does early; the read error is the one reported
// even when the list's change handler raises.
TEST(StreamForms, AListReadFromAShortStreamEndsItsUpdate) {
    TMemoryStream stream;
    // The 13 after "a" promises a second line, and the stream ends there, in the middle of the
    // list's update.
    Load(stream, {2, 0, 1, 0, 'a', 13});
    TStringList list;
    int changes = 0;
    // Clearing the list before the read is a change of its own, of an empty list.
    list.OnChange = [&](TObject*) {
        if (list.Count() > 0) {
            ++changes;
            throw Exception("change refused");
        }
    };
    EXPECT_THROW(ReadStreamStrings(stream, list), EReadError);
    EXPECT_EQ(list.UpdateCount(), 0);
    // One change for the whole read, raised as the update closes with "a" already in the list. The
    // handler's exception gives way to the read error expected above.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a"}));
}

TEST(StreamForms, OlderLayoutsAreZeroTerminated) {
    // The older list has neither a count nor lengths: 13 separates the lines and 0 ends them. A 13
    // directly before the 0 adds no empty line, but two in a row enclose one. A lone 0 is an empty
    // list, so this form cannot express a list of one empty line.
    struct Case {
        Bytes bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {{'a', 13, 'b', 'c', 0}, {"a", "bc"}},
        {{0}, {}},
        {{'a', 13, 0}, {"a"}},
        {{'a', 13, 13, 'b', 0}, {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        TMemoryStream stream;
        Load(stream, c.bytes);
        TStringList list;
        ReadOldStreamStrings(stream, list);
        EXPECT_EQ(Lines(list), c.lines);
    }
    TMemoryStream stream;
    Load(stream, {'a', 'b', 0, 'c'});
    EXPECT_EQ(ReadOldStreamString(stream), "ab");
    // Two characters and the terminator are consumed; the 'c' is left for the next read.
    EXPECT_EQ(stream.Position(), 3);
}

TEST(StreamForms, ReadStringAndReadStringsFollowTheStreamVersion) {
    ResetEngineState();
    TMemoryStream stream;
    Load(stream, {'a', 0, 'b', 13, 'c', 0});
    // Version 22 is read in the older zero-terminated layouts and version 23, further down, in the
    // length-prefixed ones, so the border between them lies here.
    Engine.StreamVersion = 22;
    std::string s;
    ReadString(stream, s);
    EXPECT_EQ(s, "a");
    TStringList list;
    ReadStrings(stream, list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b", "c"}));

    Load(stream, {1, 0, 'a', 0, 1, 0, 1, 0, 'b', 0});
    Engine.StreamVersion = 23;
    ReadString(stream, s);
    EXPECT_EQ(s, "a");
    // The list still holds "b" and "c" from the older layout, and the read has to replace them.
    ReadStrings(stream, list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"b"}));
    // The engine state is global, so the version set here would otherwise reach the tests that run
    // later in the same process.
    ResetEngineState();
}

TEST(StreamForms, WordsAndIntegersAreLittleEndian) {
    TMemoryStream stream;
    // As 16 bits, -2 is 0xFFFE and is stored as FE FF; as 32 bits it is stored as FE FF FF FF.
    WriteStreamWord(stream, -2);
    WriteStreamWord(stream, 0x1234);
    WriteStreamInt(stream, -2);
    WriteStreamInt(stream, 0x12345678);
    EXPECT_EQ(Contents(stream),
              (Bytes{0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}));
    stream.SetPosition(0);
    // The word is read back with its sign: FE FF gives -2 and not 65534.
    EXPECT_EQ(ReadStreamWord(stream), -2);
    EXPECT_EQ(ReadStreamWord(stream), 0x1234);
}
