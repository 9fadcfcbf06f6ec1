// The template stream: byte fixtures of every version, damaged and foreign streams, the
// password and its question, and templates written, read and written again.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/FileStream.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report/EngineBoxes.h"
#include "tests/report/RecordBytes.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

// An add-in object whose record cannot be read past the part every object has; it notes the
// property values set on it (outside any namespace: streams name the class).
class TqvHalfReadView : public TqvView {
public:
    // The inherited read takes in the common part, the name among it, before the throw. The object
    // is therefore left half filled, as by a record that breaks off after its common fields.
    void LoadFromStream(TStream& stream) override {
        TqvView::LoadFromStream(stream);
        throw Exception("the rest is unreadable");
    }
    // The inherited setter runs first, so a value is noted only when it was accepted without an
    // exception.
    void SetPropertyValue(const std::string& propName, const Variant& value) override {
        TqvView::SetPropertyValue(propName, value);
        ValuesSet.push_back(propName + "=" + VarToStr(value));
    }
    std::vector<std::string> ValuesSet;
};

namespace {

constexpr std::int32_t kNoFill = 0x1FFFFFFF;
constexpr std::int32_t kFormat = 0x0000022C;

// A text object's record "Memo1" at (40, 60), 200 x 20, showing "Hello", in the form
// of the version.
void MemoRecord(RecordBytes& bytes, int version) {
    // Version 24 put two bytes behind the name, version 23 stores the name alone, and older
    // records hold no name. The reading test still expects "Memo1" for versions 21 and 22, which
    // is then the name given by the reader.
    if (version >= 24) {
        bytes.Str("Memo1").U8(2).U8(0);
    } else if (version == 23) {
        bytes.Str("Memo1");
    }
    // This block is common to all versions. Its first four numbers are left, top, width and
    // height.
    bytes.Block(40, 60, 200, 20, 3, 0, 1, 0, 0).I32(kNoFill).I32(kFormat);
    if (version >= 23) {
        // From version 23 strings and lists take the newer form, and a second list follows the
        // text lines. It is empty here but still has to be written, because the reader finds each
        // field only by its position.
        bytes.Str("").List({"Hello"}).List({}).U16(0xFFFF);
        if (version >= 24) {
            bytes.U16(0).Str("").I32(2).I32(1).U8(0);
        }
        bytes.Str("Arial").I32(10).U16(0).I32(0).I32(0).U16(204);
        bytes.U16(2).I32(0).I32(0xFFFFFF).Str("");
        if (version >= 24) {
            bytes.I32(2).I32(0);
        }
        // The branch returns because the older form below repeats the same text, font and
        // highlight with the old string writers. Falling through would append a second copy of
        // them to the record.
        return;
    }
    bytes.OldStr("").OldList({"Hello"});
    bytes.OldStr("Arial").I32(10).U16(0).I32(0).I32(0).U16(204);
    bytes.U16(2).I32(0).I32(0xFFFFFF).OldStr("");
}

// A page record: A4, margins 10, 20, 30, 40, portrait; a script from the marker -1.
void PageRecord(RecordBytes& bytes, int version, bool withScript) {
    // The marker stands where the paper size would otherwise be. A reader that finds -1 there
    // knows that a script closes the record, while a 9 is already the paper size.
    if (withScript) {
        bytes.I32(-1);
    }
    bytes.I32(9).I32(2100).I32(2970).I32(10).I32(20).I32(30).I32(40).U8(0);
    // Six more bytes stand here before version 23. If a reader failed to pass over them, every
    // later field of the page would be read from the wrong place.
    if (version < 23) {
        bytes.U8(1).U8(2).U8(3).U8(4).U8(5).U8(6);
    }
    // The bin is stored only after version 23. The reading test expects kPageDefaultBin for every
    // version, so a page without this field must get the same value.
    if (version > 23) {
        bytes.I32(-1);
    }
    // Two 16-bit flags come first, the second being UseMargins with all bits set for true. Then
    // come the column count 2 and the gap 15.
    bytes.U16(0).U16(0xFFFF).I32(2).I32(15);
    auto str = [&](const std::string& s) { version >= 23 ? bytes.Str(s) : bytes.OldStr(s); };
    // Only these versions carry the page's own name. For older ones the test expects "Page1", a
    // name that no fixture contains.
    if (version >= 24) {
        bytes.U8(0);
        str("Sheet");
    }
    bytes.U8(0);
    str("Dialog");
    bytes.I32(0xC0C0C0).I32(1).I32(2).I32(3).I32(4).U8(0);
    // The script comes last and must be written exactly when the marker was, otherwise the reader
    // would take the bytes of the next entry for script lines, or the script for an entry.
    if (withScript) {
        if (version >= 23) {
            bytes.List({"X := 1"});
        } else {
            bytes.OldList({"X := 1"});
        }
    }
}

// A whole template of one page and one text object in the layout of the version.
RecordBytes TemplateOfVersion(int version) {
    RecordBytes bytes;
    // Version 21 has no version byte, so its stream begins directly with the first flag, whose low
    // byte is 0.
    if (version > 21) {
        bytes.U8(version);
    }
    // The first flag is PrintToDefault, the second DoublePass. 0xFFFF read as a signed 16-bit
    // number is -1, the value the reading test expects.
    bytes.U16(0).U16(0xFFFF);
    if (version >= 23) {
        // The printer is stored as this single character, and the reader turns it into the name
        // "Virtual printer".
        bytes.Str("\x01");
    } else {
        bytes.OldStr("\x01");
    }
    bytes.U8(255);
    // Version 22 is the one written without a script, so the loop over the versions covers pages
    // with and without the marker.
    PageRecord(bytes, version, version != 22);
    // An object's entry opens with its type byte, 0 for a text object, and the index of its page.
    bytes.U8(0).U8(0);
    if (version >= 24) {
        // The record is built apart because its length must be known before the end offset in
        // front of it can be written.
        RecordBytes record;
        MemoRecord(record, version);
        // The end offset counts from the start of the stream and includes its own four bytes. With
        // 100 bytes written so far and a record of 80, it is 100 + 4 + 80 = 184, the position of
        // the next entry.
        bytes.I32(static_cast<std::int32_t>(bytes.Bytes().size() + 4 + record.Bytes().size()));
        for (char c : record.Bytes()) {
            bytes.U8(static_cast<unsigned char>(c));
        }
    } else {
        MemoRecord(bytes, version);
    }
    // The closing 252 says that no report information follows.
    // AnUnreadableRecordIsSkippedByItsEndOffset relies on it being the last byte and replaces it
    // to append such information.
    bytes.U8(254).U16(0xFFFE).I32(0).I32(0).I32(0).U8(252);
    return bytes;
}

// Adds to the build fixture a loader for hand-made bytes and a small template that most of the
// tests save, alter and load again.
class TemplateStream : public BuildFixture {
protected:
    using BuildFixture::Load;
    // Stands beside the inherited overload, which the using declaration keeps visible for the
    // tests that pass a string. It reads from memory, where a password is not asked for.
    void Load(const RecordBytes& bytes) {
        TMemoryStream stream;
        bytes.Into(stream);
        report->LoadFromStream(stream);
    }
    // A template with a title band holding two text objects, and a report information.
    void MakeTemplate() {
        // The band is added first, so the page's list is band, "First", "Second". Tests depend on
        // this order and on the count of three.
        AddBand(btReportTitle, "Title", 0, 40);
        AddMemo("First", 10, 0, 100, 20, "one");
        AddMemo("Second", 10, 20, 100, 20, "two");
        report->Dictionary().Variables.SetVariable(" Figures", Variant(std::string()));
        report->Dictionary().Variables.SetVariable("Total", Variant("[N] * 2"));
        report->ReportName = "Numbers";
        report->ReportAutor = "Tester";
        // The password alone does not make loading ask for it; the test of protected templates
        // also sets ReportProtected.
        report->ReportPassword = "ab";
    }
};

} // namespace

TEST_F(TemplateStream, ReadsEveryVersion) {
    for (int version = 21; version <= 25; ++version) {
        SCOPED_TRACE(version);
        // A new recorder for each pass starts without messages, while the report is the same one
        // throughout. Each load must therefore replace what the version before it left.
        TEngineBoxes boxes;
        Load(TemplateOfVersion(version));
        EXPECT_TRUE(boxes.Asked().empty());
        ASSERT_EQ(report->Pages().Count(), 1);
        TqvPage& page = *report->Pages().Pages(0);
        EXPECT_EQ(report->DoublePass, -1);
        EXPECT_FALSE(report->PrintToDefault);
        EXPECT_EQ(report->PrnName, "Virtual printer");
        EXPECT_EQ(page.PaperSize, 9);
        EXPECT_EQ(page.PaperWidth, 2100);
        EXPECT_EQ(page.Margins, (TRect{10, 20, 30, 40}));
        EXPECT_EQ(page.Bin, kPageDefaultBin);
        EXPECT_TRUE(page.UseMargins);
        EXPECT_EQ(page.ColCount, 2);
        EXPECT_EQ(page.ColGap, 15);
        EXPECT_EQ(page.Name, version >= 24 ? "Sheet" : "Page1");
        EXPECT_EQ(page.Caption, "Dialog");
        EXPECT_EQ(page.BorderStyle, 3);
        EXPECT_EQ(page.Position, 0);
        EXPECT_EQ(page.Height, 4);
        EXPECT_EQ(Lines(page.Script),
                  version == 22 ? std::vector<std::string>{} : std::vector<std::string>{"X := 1"});
        ASSERT_EQ(page.Objects.size(), 1U);
        auto* memo = dynamic_cast<TqvMemoView*>(page.Objects[0].get());
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->Name, "Memo1");
        EXPECT_EQ(Lines(memo->Memo), (std::vector<std::string>{"Hello"}));
        EXPECT_EQ(memo->Top, 60);
        EXPECT_EQ(memo->Font.Name(), "Arial");
        EXPECT_EQ(report->GeneratorVersion, kGeneratorVersion) << "no trailer: information reset";
        EXPECT_TRUE(report->ReportName.empty());
    }
}

TEST_F(TemplateStream, DamagedStreamsLeaveTheTemplate) {
    // Every case below loads into this same report, so each refusal must leave it whole for the
    // next one.
    MakeTemplate();
    std::string good = Saved();
    // The first text object's entry: its type byte, page byte and end offset stand before
    // its name.
    std::string firstName = std::string("\x05\x00", 2) + "First";
    std::size_t name = good.find(firstName);
    ASSERT_NE(name, std::string::npos);
    // Going back six bytes from the name passes the four-byte end offset, the page byte and the
    // type byte.
    std::size_t type = name - 6; // type byte, page byte, end offset
    ASSERT_EQ(good[type], '\0');
    // Overwrites as many bytes as it is given and never changes the length, so all other end
    // offsets in the stream stay right and only the chosen field is wrong.
    auto changed = [&](std::size_t at, std::string bytes) {
        std::string damaged = good;
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    // Offsets are counted from the type byte: the page byte is at +1, the end offset at +2. An end
    // offset of 3 lies before the entry itself, page 9 does not exist in a template of one page,
    // and 0x1A is 26, one above the newest version read here.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"record byte 100", changed(type, "\x64")},
        {"end offset backwards", changed(type + 2, RecordBytes().I32(3).Bytes())},
        {"end offset past the end", changed(type + 2, RecordBytes().I32(1 << 30).Bytes())},
        {"page byte 9", changed(type + 1, "\x09")},
        {"type 7", changed(type, "\x07")},
        {"version 26", changed(0, "\x1A")},
        {"cut in the trailer", good.substr(0, good.size() - 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEngineBoxes boxes;
        Load(c.bytes);
        ASSERT_EQ(boxes.Asked().size(), 1U);
        EXPECT_EQ(boxes.Asked()[0].Text, "Unsupported VOV format");
        EXPECT_EQ(boxes.Asked()[0].Caption, "Error");
        EXPECT_EQ(boxes.Asked()[0].Flags, MB_OK | MB_ICONERROR);
        std::string after = Saved();
        // The last eight bytes hold the time of writing, which each save renews, so they are left
        // out of the comparison.
        EXPECT_EQ(after.substr(0, after.size() - 8), good.substr(0, good.size() - 8))
            << "the template is as it was";
    }
}

// Values no engine writes: the rest of an object's record holding one is skipped by its end
// offset without a message, the value not taken; a page record holding one damages the
// stream, and the template stays.
TEST_F(TemplateStream, ValuesOutOfBoundsSkipTheObjectOrRefuseTheStream) {
    MakeTemplate();
    const std::string good = Saved();
    // The first text object's record: name, two version bytes, left, top, width, height;
    // its font's name after the common fields, then size, style, colour, alignment,
    // charset, the highlight (style, two colours, an empty condition), the two spacings.
    const std::size_t first = FindStreamString(good, "First");
    ASSERT_NE(first, std::string::npos);
    // A stored string takes two bytes of length, its characters and one closing byte, so "First"
    // fills 8. With the two version bytes, left is at 8 + 2 = 10, and width and height follow at
    // +8 and +12 from there.
    const std::size_t left = first + 10;
    // The search starts at the first object because the second one has the same font name. From
    // "Arial" the size is at 8, and the fields up to the highlight's empty condition, 3 bytes
    // long, bring the line spacing to 37 and the character spacing to 41.
    const std::size_t font = FindStreamString(good, "Arial", first);
    ASSERT_NE(font, std::string::npos);
    // The page record after the version, two flags and the printer: its byte 255, the
    // marker, the paper size, width, height, four margins, orientation, bin, two flags,
    // column count and gap.
    const std::size_t page = AfterStreamString(good, 5);
    ASSERT_EQ(static_cast<unsigned char>(good[page]), 255);
    struct Case {
        const char* name;
        std::size_t at;
        std::int32_t value;
        bool inObject;
    } cases[] = {
        {"height", left + 12, INT32_MAX, true},
        {"width", left + 8, INT32_MIN, true},
        {"font size", font + 8, INT32_MIN, true},
        {"line spacing", font + 37, INT32_MAX, true},
        {"character spacing", font + 41, INT32_MIN, true},
        {"paper width", page + 9, INT32_MAX, false},
        {"left margin", page + 17, INT32_MIN, false},
        {"column count", page + 42, INT32_MAX, false},
        {"column gap", page + 46, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = good;
        // Each damaged field is a 32-bit number, so replacing exactly four bytes keeps the rest of
        // the stream in place.
        damaged.replace(c.at, 4, RecordBytes().I32(c.value).Bytes());
        TEngineBoxes boxes;
        Load(damaged);
        if (c.inObject) {
            EXPECT_TRUE(boxes.Asked().empty());
            auto* memo = dynamic_cast<TqvMemoView*>(report->FindObject("First"));
            ASSERT_NE(memo, nullptr);
            // The object stays on the page with whatever was accepted before the bad value, so the
            // test asks only that its numbers are within the bounds, not that they are the saved
            // ones.
            for (int value : {memo->Left, memo->Top, memo->Width, memo->Height}) {
                EXPECT_LE(std::abs(value), kMaxStreamCoordinate);
            }
            EXPECT_LE(std::abs(memo->Font.Size()), kMaxStreamFontSize);
            EXPECT_LE(std::abs(memo->LineSpacing), kMaxStreamSpacing);
            EXPECT_LE(std::abs(memo->CharSpacing), kMaxStreamSpacing);
            EXPECT_NE(report->FindObject("Second"), nullptr) << "the objects after it are read";
            EXPECT_EQ(report->ReportName, "Numbers") << "the information is read after them";
        } else {
            ASSERT_EQ(boxes.Asked().size(), 1U);
            EXPECT_EQ(boxes.Asked()[0].Text, "Unsupported VOV format");
            std::string after = Saved();
            EXPECT_EQ(after.substr(0, after.size() - 8), good.substr(0, good.size() - 8))
                << "the template is as it was";
        }
        // An object case leaves "First" only partly read. Loading the good stream again gives the
        // next case, and above all the comparisons of the page cases, the full template to start
        // from.
        Load(good);
    }
}

TEST_F(TemplateStream, UnknownAddInClassesAreSkippedAndNamed) {
    MakeTemplate();
    std::string good = Saved();
    // The text begins with the length 6 as two bytes. The explicit count 2 is needed because a
    // plain literal would end at its zero byte.
    std::size_t second = good.find(std::string("\x06\x00", 2) + "Second");
    ASSERT_NE(second, std::string::npos);
    std::size_t type = second - 6;
    // An add-in object of a class nobody registered, between the two text objects.
    RecordBytes addIn;
    // The common fields are well formed, but "whatever" fits no layout. It can only be passed over
    // by means of the end offset.
    std::string record = RecordBytes().Str("Gauge1").U8(2).U8(0).Bytes() + "whatever";
    // An add-in's entry has its class name between the type byte and the page byte, so the reader
    // knows the class before it reaches the record.
    addIn.U8(kObjectAddIn).Str("TqvGaugeView").U8(0);
    std::int32_t end = static_cast<std::int32_t>(type + addIn.Bytes().size() + 4 + record.size());
    addIn.I32(end);
    std::string inserted = addIn.Bytes() + record;
    std::string bytes = good.substr(0, type) + inserted + good.substr(type);
    // The end offsets behind the insertion move by its length.
    std::size_t at = type + inserted.size() + 2;
    std::int32_t old = 0;
    // The number may stand at any byte position, so it is copied out and back instead of being
    // read through a pointer.
    std::memcpy(&old, bytes.data() + at, 4);
    old += static_cast<std::int32_t>(inserted.size());
    std::memcpy(bytes.data() + at, &old, 4);

    TEngineBoxes boxes;
    Load(bytes);
    ASSERT_EQ(boxes.Asked().size(), 1U);
    EXPECT_EQ(boxes.Asked()[0].Text, "Report contains the following non-plugged components:\r"
                                     "TqvGaugeView\r"
                                     "You must include these components into your project.");
    EXPECT_EQ(boxes.Asked()[0].Caption, "Error");
    TqvPage& page = *report->Pages().Pages(0);
    ASSERT_EQ(page.Objects.size(), 3U) << "the band and both text objects";
    EXPECT_EQ(page.Objects[2]->Name, "Second");
    EXPECT_EQ(report->ReportName, "Numbers") << "the information is read after them";
}

TEST_F(TemplateStream, PasswordIsStoredInHexadecimal) {
    // Each character becomes two upper-case hexadecimal digits: 'a' is 0x61 and 'b' is 0x62. The
    // leading zero of 0A must be kept, since decoding takes the digits in pairs.
    EXPECT_EQ(EncodeReportPassword("ab"), "6162");
    EXPECT_EQ(EncodeReportPassword("\xFF\x0A"), "FF0A");
    EXPECT_EQ(DecodeReportPassword("6162"), "ab");
    EXPECT_EQ(DecodeReportPassword("6a6B"), "jk") << "either case";
    EXPECT_EQ(DecodeReportPassword("616"), "a") << "a last single digit is ignored";

    MakeTemplate();
    std::string bytes = Saved();
    EXPECT_NE(bytes.find(std::string("\x04\x00", 2) + "6162"), std::string::npos);
}

TEST_F(TemplateStream, ProtectedTemplatesAskForThePasswordFromFiles) {
    MakeTemplate();
    report->ReportProtected = 1;
    std::filesystem::path file = std::filesystem::temp_directory_path() / "protected.qvt";
    {
        // The inner block closes the file before it is opened again for reading.
        TFileStream stream(file, fmCreate);
        report->SaveToStream(stream);
    }
    std::vector<std::string> asked;
    std::string answer;
    // The handler reads answer by reference, so the test changes the reply between loads without
    // installing it again. Returning true means that the question was answered, not that the
    // password fits.
    SetPasswordDialog([&](std::string& password) {
        asked.push_back("asked");
        password = answer;
        return true;
    });
    auto loadFile = [&] {
        TFileStream stream(file, fmOpenRead);
        report->LoadFromStream(stream);
    };
    answer = "ab";
    loadFile();
    EXPECT_EQ(asked.size(), 1U);
    EXPECT_EQ(report->Pages().Pages(0)->Objects.size(), 3U);
    EXPECT_EQ(report->ReportName, "Numbers");

    // A wrong password does not keep the old template as a damaged stream does: one empty page
    // remains, and the information is cleared. The file name is set beforehand so that its return
    // to "Untitled" can be seen.
    answer = "AB";
    report->FileName = "numbers.qvt";
    loadFile();
    EXPECT_EQ(asked.size(), 2U);
    ASSERT_EQ(report->Pages().Count(), 1);
    EXPECT_TRUE(report->Pages().Pages(0)->Objects.empty()) << "the password is case-sensitive";
    EXPECT_TRUE(report->ReportName.empty());
    EXPECT_EQ(report->FileName, "Untitled");

    MakeTemplate();
    report->ReportProtected = 1;
    std::string bytes = Saved();
    Load(bytes);
    EXPECT_EQ(asked.size(), 2U) << "copies in memory are never checked";
    // The handler refers to local variables of this test and must be removed before they go out of
    // scope.
    SetPasswordDialog(nullptr);
    std::filesystem::remove(file);
}

TEST_F(TemplateStream, WrittenReadAndWrittenAgainTheSame) {
    MakeTemplate();
    Page().ColCount = 3;
    Page().Script.Add("Y := 2");
    report->DoublePass = -1;
    report->ReportComment = "Comment";
    // The whole part counts days and the fraction is the time of day, so .5 is noon. A stored date
    // has to keep both.
    report->ReportCreateDate = 40000.5;
    auto sub = std::make_unique<TqvSubReportView>();
    sub->Name = "Sub";
    sub->PageIndex = 1;
    Page().Objects.push_back(std::move(sub));
    Page(1).PageType = ptDialog;
    // The clock is read on both sides of the save, because saving itself sets ReportLastChange.
    const TDateTime before = Now();
    std::string first = Saved();
    const TDateTime after = Now();
    TDateTime written = report->ReportLastChange;
    // A date counts in days, so one second is 1/86400 of a unit. The margin allows for rounding at
    // either end.
    const double oneSecond = 1.0 / 86400;
    EXPECT_GE(written, before - oneSecond) << "the time of writing";
    EXPECT_LE(written, after + oneSecond) << "the time of writing";
    Load(first);
    EXPECT_EQ(report->ReportLastChange, written);
    EXPECT_EQ(report->ReportCreateDate, 40000.5);
    EXPECT_EQ(report->Dictionary().Variables.Variable("Total"), Variant("[N] * 2"));
    std::string second = Saved();
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second.substr(0, second.size() - 8), first.substr(0, first.size() - 8));
    // Behind the generator version stand one more byte and two dates of eight bytes each: 1 + 1 +
    // 16 = 18 from the end.
    EXPECT_EQ(static_cast<unsigned char>(second[second.size() - 18]), kGeneratorVersion);
}

TEST_F(TemplateStream, EmptyStreamOnlyEmptiesTheDictionary) {
    MakeTemplate();
    TMemoryStream empty;
    // Nothing can be read, not even a version, yet no exception comes out. The pages and the
    // report information are left alone.
    report->LoadFromStream(empty);
    EXPECT_EQ(report->Dictionary().Variables.Count(), 0);
    EXPECT_EQ(report->Pages().Pages(0)->Objects.size(), 3U);
    EXPECT_EQ(report->ReportName, "Numbers");
}

TEST_F(TemplateStream, AnUnreadableRecordIsSkippedByItsEndOffset) {
    // Version 25 is used because older layouts before 24 have no end offset by which a broken
    // record could be passed over.
    std::string bytes = TemplateOfVersion(25).Bytes();
    std::string line = std::string("\x05\x00", 2) + "Hello";
    std::size_t at = bytes.find(line);
    ASSERT_NE(at, std::string::npos);
    // The text's line claims 65,535 characters: more than the stream holds.
    bytes[at] = '\xFF';
    bytes[at + 1] = '\xFF';
    // A data-manager block ends the pages block; the information follows.
    ASSERT_EQ(bytes.back(), '\xFC');
    // With 253 in place of 252 the reader goes on to the information. That "Info" arrives proves
    // that reading resumed at the right byte after the broken record.
    bytes.back() = '\xFD';
    bytes += '\x63';
    bytes += RecordBytes().U16(0).U16(4).Bytes() + "Info" + std::string(10, '\0');
    bytes += RecordBytes().U16(0).U8(88).U8(0).Bytes() + std::string(16, '\0');
    TEngineBoxes boxes;
    Load(bytes);
    EXPECT_TRUE(boxes.Asked().empty()) << "skipped without a message";
    ASSERT_EQ(report->Pages().Count(), 1);
    ASSERT_EQ(report->Pages().Pages(0)->Objects.size(), 1U);
    EXPECT_EQ(report->Pages().Pages(0)->Objects[0]->Name, "Memo1");
    EXPECT_EQ(report->ReportName, "Info");
}

TEST_F(TemplateStream, AnObjectReadInPartKeepsTheNameItRead) {
    // Without the registration the entry would be skipped as an unknown component, and
    // LoadFromStream of the class would never run.
    RegisterObject<TqvHalfReadView>();
    MakeTemplate();
    auto half = std::make_unique<TqvHalfReadView>();
    half->Name = "Half";
    half->SetBounds(10, 5, 50, 10);
    std::vector<std::unique_ptr<TqvView>>& objects = Page().Objects;
    // Index 2 puts it after the band and "First" and before "Second", so an object follows the
    // record that fails.
    objects.insert(objects.begin() + 2, std::move(half));
    Load(Saved());
    TqvPage& page = *report->Pages().Pages(0);
    ASSERT_EQ(page.Objects.size(), 4U);
    auto* loaded = dynamic_cast<TqvHalfReadView*>(page.Objects[2].get());
    ASSERT_NE(loaded, nullptr);
    // The name reaches the object once more through its property setter after the failed read, and
    // no other property is set that way.
    EXPECT_EQ(loaded->ValuesSet, (std::vector<std::string>{"Name=Half"}));
    EXPECT_EQ(page.Objects[3]->Name, "Second") << "the reading goes on after the record";
}
