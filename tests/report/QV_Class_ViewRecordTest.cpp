// Object records of every view class in the template and prepared-page forms of each
// stream version, and the frame width's stored form.
#include <gtest/gtest.h>

#include "report/QV_Class_Views.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "tests/report/RecordBytes.h"
#include "tests/report/ReportTestSupport.h"

namespace {

// Stored fill colour of a view that was never given one. The version 22 test stores 0xFFFFFF
// instead, which has to come back as an ordinary colour.
constexpr std::int32_t kNoFill = 0x1FFFFFFF;

using ViewRecords = ReportFixture;

// Reads the bytes into the view with the stream version set, then checks that the whole
// record was read.
template <class View> void ReadRecord(View& view, const RecordBytes& bytes, int version) {
    // LoadFromStream takes no version argument and goes by Engine.StreamVersion, so the version
    // has to be set before the load. It stays set after the helper returns.
    Engine.StreamVersion = static_cast<std::uint8_t>(version);
    TMemoryStream stream;
    bytes.Into(stream);
    view.LoadFromStream(stream);
    // A load that reads too few fields stops short of Size; one that reads too many runs off the
    // end and raises EReadError.
    EXPECT_EQ(stream.Position(), stream.Size()) << "version " << version;
}

// Writes the version 25 form whatever version the view was read from, so the tests can check how
// an older record is upgraded. The view's own InPrepared decides between the template and the
// prepared form.
template <class View> std::string WrittenRecord(View& view) {
    Engine.StreamVersion = 25;
    TMemoryStream stream;
    view.SaveToStream(stream);
    return StreamBytes(stream);
}

// The common record of version 25 in the template form.
RecordBytes CommonRecord(const std::string& name, int classVersion, int flags, int frameTyp,
                         std::int32_t formatWord, std::initializer_list<std::string> memo) {
    // The calls are in byte order. The name is followed by the record version, 2, and the class
    // version, which tells a band's loader whether a Master string follows its other fields.
    RecordBytes bytes;
    bytes.Str(name).U8(2).U8(classVersion);
    bytes.Block(10, 20, 100, 30, flags, frameTyp, 1, 0, 0).I32(kNoFill);
    bytes.I32(formatWord).Str("").List(memo).List({}).U16(0xFFFF);
    // This tail closes the common part in the template and the prepared form alike. Records of
    // versions 21 to 23 lack it and go straight on to the font.
    bytes.U16(0).Str("").I32(2).I32(1).U8(0);
    return bytes;
}

// The text object's part of version 25 in the template form.
void MemoPart(RecordBytes& bytes, int charset) {
    // Belongs directly after CommonRecord: font and alignment, then the charset, then the
    // highlight ending in its condition.
    bytes.Str("Arial").I32(10).U16(0).I32(0).I32(0).U16(charset);
    bytes.U16(2).I32(0).I32(0xFFFFFF).Str("");
    bytes.I32(2).I32(0);
}

} // namespace

// Whole widths up to 10 are stored as they are and other widths times 1000, so 2.25 becomes 2250
// and 11 becomes 11000. The decoder takes stored values up to 10 as whole widths, so 5 could not
// mean five thousandths; a width of 0.005 is stored as 0 and read back as 0.
TEST(FrameWidths, AreStoredWholeOrInThousandths) {
    struct Case {
        float width;
        std::int32_t stored;
        float readBack;
    };
    const Case cases[] = {
        {1.0F, 1, 1.0F},      {0.5F, 500, 0.5F}, {10.0F, 10, 10.0F}, {11.0F, 11000, 11.0F},
        {2.25F, 2250, 2.25F}, {0.005F, 0, 0.0F}, {0.0F, 0, 0.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(EncodeFrameWidth(c.width), c.stored);
        // Decodes the value listed in the table, not the encoder's result, so matching mistakes in
        // both functions cannot cancel out.
        EXPECT_FLOAT_EQ(DecodeFrameWidth(c.stored), c.readBack);
    }
    // A stored 11 is eleven thousandths.
    EXPECT_FLOAT_EQ(DecodeFrameWidth(11), 0.011F);
}

TEST_F(ViewRecords, ADefaultViewWritesRecordVersionTwoAndWidthOne) {
    TqvView view;
    RecordBytes expected;
    // Even an untouched view has flags 1, which is kFlagStretched, and frame width 1.
    expected.Str("").U8(2).U8(0).Block(0, 0, 0, 0, 1, 0, 1, 0, 0).I32(kNoFill);
    expected.I32(DefaultFormatWord()).Str("").List({}).List({}).U16(0xFFFF);
    expected.U16(0).Str("").I32(2).I32(1).U8(0);
    EXPECT_EQ(WrittenRecord(view), expected.Bytes());

    TqvView back;
    // Any value other than 1 will do: a load that skipped the width would otherwise pass on the
    // constructor's default.
    back.FrameWidth = 7;
    ReadRecord(back, expected, 25);
    EXPECT_FLOAT_EQ(back.FrameWidth, 1.0F);
    EXPECT_EQ(back.RecordVersion, 2);
}

TEST_F(ViewRecords, Version21TemplatesHaveNoNameOldStringsAndTurnWordWrapOn) {
    RecordBytes bytes;
    // The record opens with the bounds because it has no name and no version bytes. Flags are
    // stored as 1, and the width 500 is in thousandths, giving 0.5.
    bytes.Block(10, 20, 100, 30, 1, 15, 500, 0xFF, 1).I32(kNoFill);
    bytes.I32(0x020C2C).OldStr("#,##0").OldList({"Total:", "[SUM([x])]"});
    bytes.OldStr("Times New Roman").I32(12).U16(2).I32(0x0000FF).I32(2).U16(204);
    bytes.U16(1).I32(0xFF0000).I32(0x00FF00).OldStr("[x] > 1");
    TqvMemoView memo;
    ReadRecord(memo, bytes, 21);
    // Made up on loading from the class's prefix and the first free number.
    EXPECT_EQ(memo.Name, "Memo1");
    EXPECT_EQ(memo.Flags, kFlagStretched | kFlagWordWrap);
    EXPECT_EQ(memo.FrameTyp, 15);
    EXPECT_FLOAT_EQ(memo.FrameWidth, 0.5F);
    EXPECT_EQ(memo.FrameStyle, 1);
    EXPECT_EQ(memo.FormatWord, 0x020C2C);
    EXPECT_EQ(memo.FormatText, "#,##0");
    EXPECT_EQ(Lines(memo.Memo), (std::vector<std::string>{"Total:", "[SUM([x])]"}));
    EXPECT_EQ(memo.Font.Name(), "Times New Roman");
    EXPECT_EQ(memo.Font.Size(), 12);
    EXPECT_TRUE(memo.Font.Style().Contains(fsBold));
    EXPECT_EQ(memo.Font.Charset(), DEFAULT_CHARSET); // replaced before version 23
    EXPECT_EQ(memo.Alignment, 2);
    EXPECT_EQ(memo.Highlight.FontStyle, 1);
    EXPECT_EQ(memo.HighlightCondition, "[x] > 1");
    // From here on the values are not in the bytes: they are the object's own defaults, which the
    // load has to leave alone.
    EXPECT_EQ(memo.LineSpacing, 2);
    EXPECT_EQ(memo.Visible, 0xFFFF);
    EXPECT_EQ(memo.GapX, 2);
    EXPECT_EQ(memo.GapY, 1);

    // The same object in the current form. Its flags go out as 3, the stored 1 plus 2 for word
    // wrap, and its charset as 1 in place of 204, so the changes made on loading become permanent
    // once it is saved.
    RecordBytes current;
    current.Str("Memo1").U8(2).U8(0).Block(10, 20, 100, 30, 3, 15, 500, 0xFF, 1).I32(kNoFill);
    current.I32(0x020C2C).Str("#,##0").List({"Total:", "[SUM([x])]"}).List({}).U16(0xFFFF);
    current.U16(0).Str("").I32(2).I32(1).U8(0);
    current.Str("Times New Roman").I32(12).U16(2).I32(0x0000FF).I32(2).U16(1);
    current.U16(1).I32(0xFF0000).I32(0x00FF00).Str("[x] > 1").I32(2).I32(0);
    EXPECT_EQ(WrittenRecord(memo), current.Bytes());
}

TEST_F(ViewRecords, Version22TemplatesKeepTheirFlagsAndTheDefaultSpacing) {
    RecordBytes bytes;
    // Laid out like version 21, but flags 1 must stay 1: word wrap is turned on for version 21 and
    // not here.
    bytes.Block(0, 0, 50, 20, 1, 0, 1, 0, 0).I32(0xFFFFFF);
    bytes.I32(0x200).OldStr("").OldList({"a"});
    bytes.OldStr("Arial").I32(10).U16(0).I32(0).I32(0).U16(204);
    bytes.U16(2).I32(0).I32(0xFFFFFF).OldStr("");
    TqvMemoView memo;
    // Differs from the default 0xFFFF, so a load that reset the field would be noticed.
    memo.Visible = 0;
    ReadRecord(memo, bytes, 22);
    EXPECT_EQ(memo.Flags, kFlagStretched);
    EXPECT_EQ(memo.Font.Charset(), DEFAULT_CHARSET);
    EXPECT_EQ(memo.LineSpacing, 2);
    EXPECT_EQ(memo.Visible, 0); // not stored before version 23: the object's own value
    EXPECT_EQ(memo.FillColor, 0xFFFFFF);
}

TEST_F(ViewRecords, Version23PreparedRecordsAreNamedByTheirClassAndCarryTheText) {
    AddView("Other");
    RecordBytes bytes;
    bytes.Block(5, 6, 70, 40, 3, 0, 1, 0, 0).I32(kNoFill);
    bytes.List({"12.50", "done"});
    bytes.Str("Arial").I32(10).U16(0).I32(0).I32(1).U16(204);
    TqvMemoView memo;
    // Has to be set before loading, since it selects the layout. Read as a template, the text list
    // would be taken for the format word.
    memo.InPrepared = true;
    ReadRecord(memo, bytes, 23);
    EXPECT_EQ(memo.Name, "Memo1");
    EXPECT_EQ(Lines(memo.Memo), (std::vector<std::string>{"12.50", "done"}));
    EXPECT_EQ(memo.Font.Charset(), 204);
    EXPECT_EQ(memo.Alignment, 1);

    // Written prepared: the expanded text stands where format and memo stood; no script,
    // visibility or highlight.
    memo.ExpandedMemo.Assign(memo.Memo);
    RecordBytes prepared;
    prepared.Str("Memo1").U8(2).U8(0).Block(5, 6, 70, 40, 3, 0, 1, 0, 0).I32(kNoFill);
    prepared.List({"12.50", "done"}).U16(0).Str("").I32(2).I32(1).U8(0);
    prepared.Str("Arial").I32(10).U16(0).I32(0).I32(1).U16(204).I32(2).I32(0);
    EXPECT_EQ(WrittenRecord(memo), prepared.Bytes());
}

TEST_F(ViewRecords, Version24BandViewsOfClassVersionZeroHaveNoMaster) {
    RecordBytes bytes = CommonRecord("MasterData1", 0, 48, btMasterData, 0, {"memo"});
    bytes.Str("Child1").I32(3).I32(150).I32(10).I32(2);
    bytes.U8(0x7E); // the next entry's type byte
    TqvBandView band;
    // ReadRecord is not used here because it expects the whole stream to be read, while this test
    // needs one byte left over. A loader looking for a Master string would eat into that byte.
    Engine.StreamVersion = 24;
    TMemoryStream stream;
    bytes.Into(stream);
    band.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size() - 1);
    EXPECT_EQ(band.Name, "MasterData1");
    // A band view keeps its band type in FrameTyp, so the record needs no separate field for it.
    EXPECT_EQ(band.FrameTyp, btMasterData);
    EXPECT_EQ(band.ChildBand, "Child1");
    EXPECT_EQ(band.Columns, 3);
    EXPECT_EQ(band.ColumnWidth, 150);
    EXPECT_EQ(band.ColumnGap, 10);
    EXPECT_EQ(band.NewColumnAfter, 2);
    EXPECT_EQ(band.Master, "");
}

// Comparing bytes covers every stored field at once: a value that is misread or dropped shows up
// as a difference when the record is written again.
TEST_F(ViewRecords, Version25RecordsOfEveryClassAreWrittenBackUnchanged) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TqvView>()> make;
        RecordBytes bytes;
    };
    std::vector<Case> cases;
    {
        RecordBytes bytes = CommonRecord("Memo7", 0, 3, 15, 0x20C2C, {"[Query1.NAME]", ""});
        MemoPart(bytes, 1);
        cases.push_back({"memo", [] { return std::make_unique<TqvMemoView>(); }, bytes});
    }
    {
        // Class version 1 is what makes the Master string at the end part of the record.
        RecordBytes bytes = CommonRecord("GroupHeader1", 1, 48, btGroupHeader, 0, {});
        bytes.Str("").I32(1).I32(200).I32(20).I32(1).Str("MasterData1");
        cases.push_back({"band", [] { return std::make_unique<TqvBandView>(); }, bytes});
    }
    {
        RecordBytes bytes = CommonRecord("SubReport1", 0, 1, 0, 0x20C2C, {});
        bytes.I32(2);
        cases.push_back({"subreport", [] { return std::make_unique<TqvSubReportView>(); }, bytes});
    }
    {
        RecordBytes bytes = CommonRecord("Picture1", 0, 5, 0, 0x20C2C, {"PHOTO"});
        // The picture part holds the stream position where it ends. Its own two bytes and
        // four-byte integer make 6, so with no image data the end is the current size plus 6. This
        // holds because the record starts at position 0.
        std::int32_t end = static_cast<std::int32_t>(bytes.Bytes().size()) + 6;
        bytes.U8(0).U8(1).I32(end);
        cases.push_back({"picture", [] { return std::make_unique<TqvPictureView>(); }, bytes});
    }
    {
        RecordBytes bytes = CommonRecord("Line1", 0, 1, 4, 0x20C2C, {});
        cases.push_back({"line", [] { return std::make_unique<TqvLineView>(); }, bytes});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TqvView> view = c.make();
        ReadRecord(*view, c.bytes, 25);
        EXPECT_EQ(WrittenRecord(*view), c.bytes.Bytes());
    }
}

TEST_F(ViewRecords, NewBandViewsKeepTheirDefaultsThroughTheirRecord) {
    TqvBandView band;
    band.Master = "MasterData1";
    TqvBandView back;
    RecordBytes bytes;
    std::string written = WrittenRecord(band);
    TMemoryStream stream;
    // Writing leaves the position at the end, so the stream is rewound before the load. The
    // version is still 25 from WrittenRecord.
    stream.WriteBuffer(written.data(), static_cast<std::int64_t>(written.size()));
    stream.SetPosition(0);
    back.LoadFromStream(stream);
    EXPECT_EQ(back.Flags, 48);
    EXPECT_EQ(back.Columns, 1);
    EXPECT_EQ(back.ColumnWidth, 200);
    EXPECT_EQ(back.ColumnGap, 20);
    EXPECT_EQ(back.ClassVersion, 1);
    EXPECT_EQ(back.Master, "MasterData1");
}

TEST_F(ViewRecords, ShortRecordsRaiseTheReadError) {
    RecordBytes bytes = CommonRecord("Memo1", 0, 3, 0, 0x200, {"x"});
    // Three bytes take away the closing byte and half of the four-byte integer before it, so the
    // data ends inside a field. A plain TqvView is used because it has no class part after the
    // common one.
    std::string cut = bytes.Bytes().substr(0, bytes.Bytes().size() - 3);
    TMemoryStream stream;
    stream.WriteBuffer(cut.data(), static_cast<std::int64_t>(cut.size()));
    stream.SetPosition(0);
    Engine.StreamVersion = 25;
    TqvView view;
    EXPECT_THROW(view.LoadFromStream(stream), EReadError);
}
