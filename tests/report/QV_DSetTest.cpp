// Record sources over the in-memory data set: counted and event-driven user sources,
// the data-set adapter with its ranges, a band's source from its data-source text, the
// default data set of the current band, and the small data-set routines.
#include "report/QV_DSet.h"

#include <gtest/gtest.h>

#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldClasses.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_DBRel.h"
#include "report/QV_DBSet.h"
#include "report/QV_State.h"
#include "tests/support/data/MemDataSet.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The record numbers a band would print: First, then Next until Eof.
std::vector<int> Walk(TqvDataset& source, int limit = 100) {
    // RecNo is read before Next, so each entry is the record a band would stand on while printing.
    // A source that is at its end right after First gives an empty list.
    std::vector<int> seen;
    source.First();
    // The size check bounds a source that never reports Eof: with a limit of 4 the walk returns
    // four entries instead of running on.
    while (!source.Eof() && static_cast<int>(seen.size()) < limit) {
        seen.push_back(source.RecNo);
        source.Next();
    }
    return seen;
}

// The NUMBER values a band over the adapter would print.
std::vector<int> WalkNumbers(TqvDBDataSet& source) {
    // The values come from the row on which the data set stands, not from the adapter's RecNo, so
    // a range that moves the wrong record shows up here. The cap of 100 is well above the five
    // rows used and only stops a walk that would not end.
    std::vector<int> seen;
    source.First();
    while (!source.Eof() && seen.size() < 100) {
        seen.push_back(source.GetDataSet()->FieldByName("NUMBER")->AsInteger());
        source.Next();
    }
    return seen;
}

// The owner frees the data set, so tests keep a plain pointer. No Open call is made here: tests
// open it themselves or leave that to the adapter's Init.
TMemDataSet* Numbers(TComponent* owner, const std::string& name, int rows) {
    auto* dataSet = new TMemDataSet(owner);
    dataSet->SetName(name);
    dataSet->AddColumn("NUMBER", ftInteger);
    dataSet->AddColumn("TEXT", ftMemo);
    for (int i = 1; i <= rows; ++i) {
        dataSet->AddRow({i, "line " + std::to_string(i) + "\r\nsecond"});
    }
    return dataSet;
}

// A data set that cannot tell its fields.
class Speechless : public TMemDataSet {
protected:
    // GetFieldNames has to swallow this EDatabaseError, so the type thrown here matters to the
    // test that uses this class.
    void InternalInitFieldDefs() override { throw EDatabaseError("no fields"); }
};

class RecordSources : public ::testing::Test {
protected:
    // The member initialisers have already run, so report, numbers and adapter exist here. The
    // engine state is reset before CurReport is set, since the reset would otherwise undo it. The
    // names given to the form and the adapter are the ones the data-source texts look up.
    RecordSources() {
        ResetEngineState();
        form.SetName("ReportForm");
        report->SetName("qvReport1");
        Engine.CurReport = report;
        adapter->SetName("Source");
        adapter->SetDataSet(numbers);
    }
    // A destructor body runs before the members are destroyed, so the engine lets go of the report
    // while the form that owns it still exists.
    ~RecordSources() override { ResetEngineState(); }

    // The form must stay the first member: the initialisers below pass its address as the owner,
    // and members are built in the order of their declaration.
    TForm form{nullptr};
    TqvReport* report = new TqvReport(&form);
    TMemDataSet* numbers = Numbers(&form, "Numbers", 5);
    TqvDBDataSet* adapter = new TqvDBDataSet(&form);
};

} // namespace

// RecNo counts from 0, so a count of 3 yields the records 0, 1 and 2, and a count of 0 is at its
// end straight after First.
TEST(UserDataset, CountsItsRecordsAndAsksItsEvents) {
    struct Case {
        int count;
        std::vector<int> records;
    } cases[] = {{3, {0, 1, 2}}, {1, {0}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        TqvUserDataset source;
        source.RangeEnd = reCount;
        source.RangeEndCount = c.count;
        int nexts = 0;
        source.OnNext = [&nexts](TObject*) { ++nexts; };
        EXPECT_EQ(Walk(source), c.records);
        // The step that reaches the count does not reach OnNext.
        EXPECT_EQ(nexts, std::max(c.count - 1, 0));
    }

    TqvUserDataset events;
    std::vector<std::string> calls;
    events.OnFirst = [&](TObject* sender) {
        EXPECT_EQ(sender, &events);
        calls.push_back("first");
    };
    events.OnNext = [&](TObject*) { calls.push_back("next"); };
    events.OnPrior = [&](TObject*) { calls.push_back("prior"); };
    // The end is decided by RecNo alone: records 0 and 1 are walked, and the second Next moves to
    // 2, where this handler reports the end. That is why "next" is expected twice.
    events.OnCheckEOF = [&](TObject*, bool& eof) { eof = events.RecNo >= 2; };
    EXPECT_EQ(Walk(events), (std::vector<int>{0, 1}));
    // The walk left RecNo at 2, so one step back gives 1, even though the source had reported its
    // end.
    events.Prior();
    EXPECT_EQ(events.RecNo, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "next", "next", "prior"}));

    // Without events and a count it never ends by itself.
    TqvUserDataset endless;
    EXPECT_EQ(Walk(endless, 4).size(), 4u);
}

TEST_F(RecordSources, AdapterWalksItsDataSetWithinTheRange) {
    struct Case {
        const char* name;
        TRangeBegin begin;
        TRangeEnd end;
        int count;
        std::vector<int> numbers;
        // The NUMBER on which the data set stands after Done. A range that uses the current record
        // goes back to it, here 3. Otherwise the data set stays where the walk left it: counting
        // two records prints 1 and 2, and the last Next has already moved to 3.
        int afterDone;
    } cases[] = {
        {"all", rbFirst, reLast, 0, {1, 2, 3, 4, 5}, 5},
        {"only the current record", rbCurrent, reCurrent, 0, {3}, 3},
        {"from the current record", rbCurrent, reLast, 0, {3, 4, 5}, 3},
        {"up to the current record", rbFirst, reCurrent, 0, {1, 2, 3}, 3},
        {"two records", rbFirst, reCount, 2, {1, 2}, 3},
        {"none counted", rbFirst, reCount, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        numbers->Open();
        numbers->First();
        // From the first row a move by 2 lands on NUMBER 3, which is the current record for every
        // case.
        numbers->MoveBy(2);
        adapter->RangeBegin = c.begin;
        adapter->RangeEnd = c.end;
        adapter->RangeEndCount = c.count;
        // Init takes the current record for rbCurrent and reCurrent, so the data set must be
        // positioned and the range set before this call.
        adapter->Init();
        EXPECT_EQ(WalkNumbers(*adapter), c.numbers);
        adapter->Done();
        EXPECT_EQ(numbers->FieldByName("NUMBER")->AsInteger(), c.afterDone);
        numbers->Close();
    }

    // The current record gone from the data set: the walk ends with the data set.
    numbers->Open();
    numbers->Last();
    adapter->RangeBegin = rbFirst;
    adapter->RangeEnd = reCurrent;
    adapter->Init();
    // The deletion has to follow Init: record 5 is already remembered as the end of the range when
    // it disappears. No row matches it any more, so the walk runs through 4 and stops at the end
    // of the data.
    numbers->Delete();
    EXPECT_EQ(WalkNumbers(*adapter), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(RecordSources, AdapterOpensAndClosesAsAsked) {
    std::vector<std::string> calls;
    // The handler notes the state at the moment of the call, so "open" in the expected list shows
    // that the data set was already active when OnOpen ran.
    adapter->OnOpen = [&](TObject*) { calls.push_back(numbers->Active() ? "open" : "closed"); };
    adapter->OnClose = [&](TObject*) { calls.push_back("close"); };
    adapter->Init();
    EXPECT_TRUE(numbers->Active());
    adapter->Done();
    EXPECT_TRUE(numbers->Active()) << "CloseDataSource is off by default";
    adapter->CloseDataSource = true;
    adapter->Done();
    EXPECT_FALSE(numbers->Active());
    // OnClose runs in both Done calls, also in the first one, which left the data set open.
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "close", "close"}));

    // Without OpenDataSource a closed data set stays closed and is at its end; moving it
    // raises the data set's own error.
    adapter->OpenDataSource = false;
    adapter->Init();
    EXPECT_FALSE(numbers->Active());
    EXPECT_TRUE(adapter->Eof());
    EXPECT_THROW(adapter->First(), EDatabaseError);
}

TEST_F(RecordSources, AdapterWithoutDataSetRaises) {
    auto* empty = new TqvDBDataSet(&form);
    empty->SetName("Empty");
    try {
        empty->GetDataSet();
        ADD_FAILURE() << "no error";
    } catch (const EDSError& e) {
        EXPECT_EQ(e.Message(), "Unable to open dataset Empty");
    }
    // All five operations must raise before doing anything else, and holding them as functions
    // lets one loop check them.
    std::function<void()> operations[] = {[&] { empty->Init(); }, [&] { empty->First(); },
                                          [&] { empty->Next(); }, [&] { empty->Prior(); },
                                          [&] { empty->Eof(); }};
    for (const auto& operation : operations) {
        EXPECT_THROW(operation(), EDSError);
    }
    // Without opening or a range to remember, Init needs no data set.
    empty->OpenDataSource = false;
    EXPECT_NO_THROW(empty->Init());
    // A range ending at the current record makes Init ask for that record, so the data set is
    // needed again although opening is off.
    empty->RangeEnd = reCurrent;
    EXPECT_THROW(empty->Init(), EDSError);
}

TEST_F(RecordSources, DataSetAndDataSourceExcludeEachOther) {
    auto* source = new TDataSource(&form);
    TMemDataSet* other = Numbers(&form, "Other", 2);
    source->SetDataSet(other);
    // Setting the data source drops the data set assigned directly. From here GetDataSet goes
    // through the source and gives the one behind it.
    adapter->SetDataSource(source);
    EXPECT_EQ(adapter->DataSet(), nullptr);
    EXPECT_EQ(adapter->GetDataSet(), other);
    adapter->SetDataSet(numbers);
    EXPECT_EQ(adapter->DataSource(), nullptr);
    adapter->SetDataSource(nullptr);
    EXPECT_EQ(adapter->GetDataSet(), numbers) << "clearing the source keeps the data set";

    // A data source without a data set gives none.
    adapter->SetDataSource(source);
    // The adapter still refers to the source, and its own data set was dropped when the source was
    // set, so there is nothing to fall back on.
    source->SetDataSet(nullptr);
    EXPECT_THROW(adapter->GetDataSet(), EDSError);

    // Components that go are forgotten.
    source->SetDataSet(other);
    delete source;
    EXPECT_EQ(adapter->DataSource(), nullptr);
    adapter->SetDataSet(other);
    delete other;
    EXPECT_EQ(adapter->DataSet(), nullptr);
    // The report forgets a deleted adapter in the same way as the adapter forgets its data source
    // and data set.
    report->SetDataset(adapter);
    delete adapter;
    EXPECT_EQ(report->Dataset(), nullptr);
}

TEST_F(RecordSources, BandSourceFromItsDataSourceText) {
    TqvPage page;
    TqvBand band(&page, btMasterData, "MasterData1");
    GetRecordSource(band, "3");
    ASSERT_NE(band.RecordSource(), nullptr);
    EXPECT_EQ(dynamic_cast<TqvUserDataset*>(band.RecordSource())->RangeEnd, reCount);
    EXPECT_EQ(Walk(*band.RecordSource()), (std::vector<int>{0, 1, 2}));
    // A counted source has no owner, unlike the sources found by name below, which belong to the
    // form.
    EXPECT_EQ(band.RecordSource()->Owner(), nullptr);

    // "0" is no count: it names a component.
    auto* zero = new TqvUserDataset(&form);
    zero->SetName("0");
    GetRecordSource(band, "0");
    EXPECT_EQ(band.RecordSource(), zero);

    // Closing first gives the Active check below its meaning: only the initialisation of the
    // source can have opened the data set again.
    numbers->Close();
    GetRecordSource(band, "ReportForm.Source");
    EXPECT_EQ(band.RecordSource(), adapter);
    EXPECT_TRUE(numbers->Active()) << "the source found is initialised";

    // A name that finds nothing leaves the band without a source.
    GetRecordSource(band, "Missing");
    EXPECT_EQ(band.RecordSource(), nullptr);
    GetRecordSource(band, "");
    EXPECT_EQ(band.RecordSource(), nullptr);
    // "Numbers" does find a component, but it is a data set and no record source, so the cast
    // raises instead of leaving the band empty. "3x" raises a conversion error and is not treated
    // as a missing name.
    EXPECT_THROW(GetRecordSource(band, "Numbers"), EInvalidCast);
    EXPECT_THROW(GetRecordSource(band, "3x"), EConvertError);

    // Releasing calls Done on the source.
    adapter->CloseDataSource = true;
    GetRecordSource(band, "Source");
    band.ReleaseRecordSource();
    EXPECT_EQ(band.RecordSource(), nullptr);
    EXPECT_FALSE(numbers->Active());
}

TEST_F(RecordSources, DefaultDataSetFollowsTheCurrentBand) {
    TMemDataSet* master = Numbers(&form, "Master", 1);
    TMemDataSet* detail = Numbers(&form, "Detail", 1);
    TMemDataSet* subdetail = Numbers(&form, "Subdetail", 1);
    TMemDataSet* cross = Numbers(&form, "Cross", 1);
    TqvPage page;
    // Each call puts a new band of the given type into the page, with its own adapter over the
    // given data set. All data sets differ, so comparing pointers tells which band was asked.
    auto bind = [&](TqvBandType type, TDataSet* dataSet) {
        auto* source = new TqvDBDataSet(&form);
        source->SetDataSet(dataSet);
        page.Bands[type] = std::make_unique<TqvBand>(&page, type, "");
        page.Bands[type]->SetRecordSource(source);
    };
    bind(btMasterData, master);
    bind(btDetailData, detail);
    bind(btSubdetailData, subdetail);
    bind(btCrossData, cross);
    report->SetDataset(adapter);
    Engine.CurPage = &page;

    EXPECT_EQ(GetDefaultDataSet(), numbers) << "no band: the report's";
    struct Case {
        TqvBandType type;
        TDataSet* dataSet;
    } cases[] = {
        {btReportTitle, master},
        {btReportSummary, master},
        {btPageHeader, master},
        {btPageFooter, master},
        {btMasterHeader, master},
        {btMasterData, master},
        {btMasterFooter, master},
        {btGroupHeader, master},
        {btGroupFooter, master},
        {btDetailData, detail},
        {btDetailFooter, detail},
        {btSubdetailData, subdetail},
        {btSubdetailFooter, subdetail},
        {btCrossData, cross},
        {btCrossFooter, cross},
        {btDetailHeader, numbers},
        {btSubdetailHeader, numbers},
        {btOverlay, numbers},
        {btColumnHeader, numbers},
        {btColumnFooter, numbers},
        {btCrossHeader, numbers},
        {btChild, numbers},
        {btNone, numbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // This band is not put into page.Bands. Only its type counts: it selects the data band of
        // the page whose source is used, for example btGroupFooter leads to the master band.
        TqvBand band(&page, c.type, "");
        Engine.CurBand = &band;
        EXPECT_EQ(GetDefaultDataSet(), c.dataSet);
    }

    // This band lives until the end of the test, so CurBand stays valid for the checks that change
    // the page beneath it.
    TqvBand footer(&page, btDetailFooter, "");
    Engine.CurBand = &footer;
    // A page without that data band keeps the report's data set.
    page.Bands[btDetailData].reset();
    EXPECT_EQ(GetDefaultDataSet(), numbers);
    // A data band without a source gives none; a source that is no adapter neither.
    page.Bands[btDetailData] = std::make_unique<TqvBand>(&page, btDetailData, "");
    EXPECT_EQ(GetDefaultDataSet(), nullptr);
    GetRecordSource(*page.Bands[btDetailData], "2");
    EXPECT_EQ(GetDefaultDataSet(), nullptr);
    // A dialog page has no bands to ask.
    page.PageType = ptDialog;
    EXPECT_EQ(GetDefaultDataSet(), numbers);
    page.PageType = ptReport;
    // An adapter without a data set raises.
    page.Bands[btDetailData]->SetRecordSource(new TqvDBDataSet(&form));
    EXPECT_THROW(GetDefaultDataSet(), EDSError);
    // The page and the band are locals and go before the fixture's destructor resets the engine,
    // so the global pointers are cleared here.
    Engine.CurBand = nullptr;
    Engine.CurPage = nullptr;
}

TEST_F(RecordSources, BlobFieldsFieldNamesAndBookmarks) {
    numbers->Open();
    TField* number = numbers->FieldByName("NUMBER");
    TField* text = numbers->FieldByName("TEXT");
    EXPECT_FALSE(IsBlobField(number));
    EXPECT_TRUE(IsBlobField(text));
    EXPECT_FALSE(IsBlobField(nullptr));

    TStringList lines;
    AssignBlobField(text, lines);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[1], "second");
    TMemoryStream stream;
    // The two bytes leave the position at 2. The blob is written from there and the stream is then
    // rewound, hence a size of 16 and a position of 0.
    stream.WriteBuffer("ab", 2);
    AssignBlobField(text, stream);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 2 + 14);
    TMemoryStream digits;
    // A field that is no blob is written as its text: the value 1 becomes the single byte "1".
    AssignBlobField(number, digits);
    EXPECT_EQ(digits.Size(), 1);

    TStringList names;
    GetFieldNames(numbers, names);
    EXPECT_EQ(names.Text(), "NUMBER\r\nTEXT\r\n");
    Speechless speechless;
    EXPECT_NO_THROW(GetFieldNames(&speechless, names));

    numbers->Next();
    TBookmark second = GetBookmark(numbers);
    numbers->Last();
    TBookmark last = GetBookmark(numbers);
    // Only the difference is checked, not its sign, so no order of bookmarks is promised here.
    EXPECT_NE(CompareBookmarks(numbers, second, last), 0);
    EXPECT_EQ(CompareBookmarks(numbers, second, second), 0);
    GotoBookmark(numbers, second);
    // The field object taken at the start follows the data set, so it reads row 2 after the jump
    // from the last row.
    EXPECT_EQ(number->AsInteger(), 2);
    FreeBookmark(numbers, second);
    EXPECT_TRUE(second.empty());
}
