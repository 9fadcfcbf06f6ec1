// The row cache over many chunks, through the data set: an early bookmark and record stay
// put while a million more rows arrive, a reopen writes the new rows over the chunks the
// last one kept, and sorting, moving, inserting, deleting and reverting cached updates
// carry whole rows across the chunk borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DataSetTestSupport.h"

namespace {

// 0..999 twice over: a million rows made by the server, no table needed.
const char* const kMillionRows =
    "with recursive N (I) as (select 0 from RDB$DATABASE union all "
    "select I + 1 from N where I < 999) "
    "select cast(A.I * 1000 + B.I + 1 as integer) as ID from N A cross join N B";

// Rows of about 2 KB, about a thousand to a chunk: IDs FIRST to FIRST + ROWS - 1, each with
// a text that begins and ends with its ID, and SHUFFLE, (ID * 7) mod 3000 as a BIGINT.
const char* const kWideRows =
    "with recursive N (I) as (select 0 from RDB$DATABASE union all "
    "select I + 1 from N where I < 99) "
    "select ID, cast(mod(ID * 7, 3000) as bigint) as SHUFFLE, "
    "cast(rpad(ID, 1990, '.') || '|' || ID as char(2000)) as PAD from "
    "(select cast(:FIRST as integer) + A.I * 100 + B.I as ID from N A cross join N B "
    "where A.I * 100 + B.I < cast(:ROWS as integer)) order by ID";

std::string PadOf(int id) {
    std::string text = std::to_string(id);
    text.resize(1990, '.');
    return text + "|" + std::to_string(id);
}

class RowCache : public DataSetSuite {
protected:
    void OpenWide(int first, int rows) {
        ds->SelectQuery().ParamByName("FIRST").SetAsInteger(first);
        ds->SelectQuery().ParamByName("ROWS").SetAsInteger(rows);
        ds->Open();
        ds->FetchAll();
    }

    // The IDs of the visible rows from the first; every row's text must belong to its ID.
    std::vector<int> WideIds() {
        std::vector<int> ids;
        int wrong = 0;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const int id = ds->FieldByName("ID")->AsInteger();
            ids.push_back(id);
            wrong += ds->FieldByName("PAD")->AsString() == PadOf(id) ? 0 : 1;
        }
        EXPECT_EQ(wrong, 0) << "rows whose text is not their ID's";
        return ids;
    }
};

std::vector<int> Range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) {
        ids.push_back(id);
    }
    return ids;
}

TEST_F(RowCache, AnEarlyBookmarkAndRecordStayWhileAMillionMoreRowsArrive) {
    ds = shared->NewDataSet(kMillionRows);
    ds->Open();
    ds->MoveBy(2);
    const int id = ds->FieldByName("ID")->AsInteger();
    const TBookmark mark = ds->GetBookmark();
    const std::uint8_t* record = ds->CachedRecord(2);
    ASSERT_NE(record, nullptr);
    const std::vector<std::uint8_t> bytes(record, record + ds->RecordSize());
    ds->Next();
    const int nextId = ds->FieldByName("ID")->AsInteger();

    ds->Last();
    ASSERT_EQ(ds->RecordCount(), 1'000'000);
    EXPECT_GT(TCacheBlock::MappedBytes(), 1'000'000ULL * ds->RecordSize());
    ASSERT_EQ(ds->CachedRecord(2), record) << "the record moved";
    EXPECT_EQ(std::memcmp(record, bytes.data(), bytes.size()), 0);
    ds->GotoBookmark(mark);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), nextId);
}

TEST_F(RowCache, AReopenWritesItsOwnRowsOverTheChunksTheLastOneKept) {
    ds = shared->NewDataSet(kWideRows);
    OpenWide(1, 3000);
    ASSERT_EQ(ds->RecordCount(), 3000);
    const std::uint8_t* first = ds->CachedRecord(0);
    const std::size_t mapped = TCacheBlock::MappedBytes();
    ds->Close();
    EXPECT_EQ(ds->CacheBytes(), 0);
    EXPECT_EQ(ds->CachedRecord(0), nullptr);
    EXPECT_EQ(TCacheBlock::MappedBytes(), mapped) << "a close keeps the chunks";

    OpenWide(5001, 40);
    EXPECT_EQ(ds->CachedRecord(0), first) << "the first chunk was kept";
    EXPECT_EQ(WideIds(), Range(5001, 5040));
    EXPECT_EQ(ds->CachedRecord(40), nullptr);
    // Only what the smaller result needs stays mapped.
    EXPECT_LT(TCacheBlock::MappedBytes(), mapped);
    ds->Close();

    OpenWide(9001, 2500);
    EXPECT_EQ(WideIds(), Range(9001, 11500));
}

TEST_F(RowCache, SortingMovingAndInsertingCarryWholeRowsAcrossChunkBorders) {
    ds = shared->NewDataSet(kWideRows);
    ds->InsertSQL().SetText("No Action");
    ds->DeleteSQL().SetText("No Action");
    OpenWide(1, 3000);

    ds->SortRows({"ID"}, {false});
    std::vector<int> expected = Range(1, 3000);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(WideIds(), expected);

    // The first row to the end: every other row moves one place down.
    ds->MoveRow(1, 3000);
    expected.push_back(expected.front());
    expected.erase(expected.begin());
    EXPECT_EQ(WideIds(), expected);

    // A row inserted second moves every later one up, a cancelled one back down.
    ds->SetRecNo(2);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(-1);
    ds->Cancel();
    EXPECT_EQ(WideIds(), expected);
    ds->SetRecNo(2);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(-1);
    ds->FieldByName("PAD")->SetAsString(PadOf(-1));
    ds->Post();
    expected.insert(expected.begin() + 1, -1);
    EXPECT_EQ(WideIds(), expected);

    // One row deleted in each chunk, the last first (RecNo counts deleted rows too).
    for (int recNo : {2999, 1500, 2}) {
        ds->SetRecNo(recNo);
        expected.erase(expected.begin() + recNo - 1);
        ds->Delete();
    }
    EXPECT_EQ(WideIds(), expected);
    EXPECT_EQ(ds->RecordCount(), 2998);
}

// Sorted by SHUFFLE the rows move along 92 cycles of up to 60 places (a reversal moves them
// in pairs), each row from one chunk into another.
TEST_F(RowCache, ASortCarriesWholeRowsAlongLongCyclesAcrossChunkBorders) {
    ds = shared->NewDataSet(kWideRows);
    OpenWide(1, 3000);
    std::vector<int> expected = Range(1, 3000);
    std::sort(expected.begin(), expected.end(),
              [](int a, int b) { return a * 7 % 3000 < b * 7 % 3000; });

    ds->SortRows({"SHUFFLE"});
    EXPECT_EQ(WideIds(), expected);
    ds->SortRows({"SHUFFLE"}, {false});
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(WideIds(), expected);
}

TEST_F(RowCache, CachedUpdatesInEveryChunkAreRevertedFromTheirOldCopies) {
    ds = shared->NewDataSet(kWideRows);
    ds->UpdateSQL().SetText("No Action");
    ds->DeleteSQL().SetText("No Action");
    ds->SetCachedUpdates(true);
    OpenWide(1, 3000);

    for (int recNo : {1, 1200, 2400, 3000}) {
        ds->SetRecNo(recNo);
        ds->Edit();
        ds->FieldByName("ID")->SetAsInteger(-recNo);
        ds->FieldByName("PAD")->SetAsString(PadOf(-recNo));
        ds->Post();
    }
    ds->SetRecNo(2000);
    ds->Delete();
    std::vector<int> edited = Range(1, 3000);
    for (int recNo : {1, 1200, 2400, 3000}) {
        edited[static_cast<std::size_t>(recNo - 1)] = -recNo;
    }
    edited.erase(edited.begin() + 1999);
    EXPECT_EQ(WideIds(), edited);

    ds->CancelCachedUpdates();
    EXPECT_EQ(WideIds(), Range(1, 3000));
    EXPECT_FALSE(ds->UpdatesPending());
}

} // namespace
