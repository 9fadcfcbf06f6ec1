// Opening, closing and moving through a data set: the window of record buffers as a grid
// sees it, Bof/Eof, record numbers, bookmarks, scroll events and disabled controls.
#include <gtest/gtest.h>

#include "tests/support/data/DataSetTestSupport.h"

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<int>;

// A data set of ten numbered rows feeds a recording link through a data source, and the link's
// four buffers set the size of the window. The tests move the data set and then compare three
// views of the result: the active record, the IDs in the link's window and the notifications it
// logged. Data set events are recorded separately by an EventLog, attached just before the calls
// of interest. Both logs build up, so they are emptied between steps.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        AddNumberedRows(ds, 10);
        source.SetDataSet(&ds);
        grid.SetDataSource(&source);
        grid.SetBufferCount(4);
    }

    int Id() { return ds.FieldByName("ID")->AsInteger(); }

    TMemDataSet ds;
    TDataSource source;
    RecordingLink grid;
};

} // namespace

TEST_F(Navigation, OpenFillsTheWindowFromTheFirstRecord) {
    // The log is attached before Open so that it catches the opening events; Take also empties it,
    // so the later call sees only the closing ones.
    EventLog events(ds);
    ds.Open();
    EXPECT_EQ(events.Take(), (Strings{"BeforeOpen", "InternalOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(ds.BufferCount(), 4) << "the largest BufferCount of the links";
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 4}));
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(grid.Log, (Strings{"active"}));
    ds.Close();
    EXPECT_EQ(events.Take(), (Strings{"BeforeClose", "InternalClose", "AfterClose"}));
    // A closed data set counts as being at its end, so a loop that runs until Eof does nothing on
    // it.
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldCount(), 0) << "default fields go with the cursor";
}

TEST_F(Navigation, AnEmptyDataSetIsAtBothEnds) {
    TMemDataSet empty;
    empty.AddColumn("ID", ftInteger);
    EventLog events(empty);
    empty.Open();
    EXPECT_EQ(events.Take(), (Strings{"BeforeOpen", "InternalOpen", "AfterOpen"}))
        << "no AfterScroll without a record";
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    // MoveBy returns the distance really moved, which is 0 without records.
    EXPECT_EQ(empty.MoveBy(1), 0);
    // Without a record, reading a field gives null and asking for a bookmark gives an empty one,
    // while Delete is an error.
    EXPECT_TRUE(empty.FieldByName("ID")->IsNull());
    EXPECT_TRUE(empty.GetBookmark().empty());
    EXPECT_THROW(empty.Delete(), EDatabaseError);
}

TEST_F(Navigation, TheWindowScrollsWithTheActiveRecord) {
    ds.Open();
    grid.Log.clear();
    // Each step starts where the one before ended. From ID 4 in the last row of the window, moving
    // 1 gives ID 5 and shifts the window to 2 to 5.
    struct Step {
        int distance;
        // The move stops at either end: -5 from ID 3 gives -2, and 100 from ID 1 gives 9.
        int moved;
        int id;
        Ids window;
        int activeRecord; // in the grid's window
        bool bof;
        bool eof;
        // The number is the shift of the window, not the distance moved. Going -3 from ID 8 to ID
        // 5 stays within 5 to 8, so it reports 0.
        std::string event;
    } steps[] = {
        {1, 1, 2, {1, 2, 3, 4}, 1, false, false, "scrolled 0"},
        {2, 2, 4, {1, 2, 3, 4}, 3, false, false, "scrolled 0"},
        {1, 1, 5, {2, 3, 4, 5}, 3, false, false, "scrolled 1"},
        {3, 3, 8, {5, 6, 7, 8}, 3, false, false, "scrolled 3"},
        {-3, -3, 5, {5, 6, 7, 8}, 0, false, false, "scrolled 0"},
        {-2, -2, 3, {3, 4, 5, 6}, 0, false, false, "scrolled -2"},
        {-5, -2, 1, {1, 2, 3, 4}, 0, true, false, "scrolled -2"},
        {100, 9, 10, {7, 8, 9, 10}, 3, false, true, "scrolled 6"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("MoveBy " + std::to_string(step.distance) + " to " + std::to_string(step.id));
        EXPECT_EQ(ds.MoveBy(step.distance), step.moved);
        EXPECT_EQ(Id(), step.id);
        EXPECT_EQ(grid.WindowIds(), step.window);
        EXPECT_EQ(grid.ActiveRecord(), step.activeRecord);
        EXPECT_EQ(ds.Bof(), step.bof);
        EXPECT_EQ(ds.Eof(), step.eof);
        EXPECT_EQ(grid.Log, (Strings{"check browse mode", step.event}));
        grid.Log.clear();
    }
}

TEST_F(Navigation, FirstLastAndTheEnds) {
    ds.Open();
    EventLog events(ds);
    ds.Last();
    EXPECT_EQ(Id(), 10);
    EXPECT_EQ(grid.WindowIds(), (Ids{7, 8, 9, 10}));
    EXPECT_EQ(grid.ActiveRecord(), 3);
    EXPECT_TRUE(ds.Eof());
    ds.Next();
    EXPECT_EQ(Id(), 10);
    EXPECT_EQ(events.Take(), (Strings{"BeforeScroll", "AfterScroll", "BeforeScroll"}))
        << "a move past the end fires BeforeScroll only";
    // One step back is enough to clear Eof, even though the failed Next had just confirmed it.
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    ds.First();
    EXPECT_EQ(grid.WindowIds(), (Ids{1, 2, 3, 4}));
    EXPECT_TRUE(ds.Bof());
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(WalkIds(ds), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A fetch that fails still ends the move at its end, with the change sent and AfterScroll
// fired; the fetch's error reaches the caller, also when AfterScroll raises too.
TEST_F(Navigation, AFailedFetchOfFirstOrLastStillEndsTheMove) {
    // Member pointers let one loop body test both ends, each with its own move, end flag and
    // refused row.
    struct Case {
        const char* what;
        void (TDataSet::*move)();
        int refusedId;
        bool (TDataSet::*atEnd)() const;
    } cases[] = {
        {"First", &TDataSet::First, 1, &TDataSet::Bof},
        {"Last", &TDataSet::Last, 10, &TDataSet::Eof},
    };
    // No row has ID 0, so while this is 0 both handlers stay quiet; setting it arms them together.
    int refusedId = 0;
    int afterScrolls = 0;
    ds.OnFilterRecord = [&](TDataSet* dataSet, bool&) {
        if (dataSet->FieldByName("ID")->AsInteger() == refusedId) {
            throw Exception("row refused");
        }
    };
    ds.AfterScroll = [&](TDataSet*) {
        ++afterScrolls;
        if (refusedId != 0) {
            throw Exception("after scroll refused");
        }
    };
    ds.SetFiltered(true);
    ds.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Going from ID 1 to ID 5 puts the record away from both ends, so First and Last each have
        // a real move to make. The second round starts from ID 1 again, because First ended the
        // round before.
        ds.MoveBy(4);
        grid.Log.clear();
        afterScrolls = 0;
        // The handlers are armed only after MoveBy, whose own AfterScroll would otherwise raise.
        refusedId = c.refusedId;
        try {
            (ds.*c.move)();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Both handlers raise during this move, and the caller must get the fetch's error, not
            // the later one.
            EXPECT_EQ(e.Message(), "row refused");
        }
        // Disarming first lets the repeated move below succeed and read the row.
        refusedId = 0;
        EXPECT_TRUE((ds.*c.atEnd)());
        EXPECT_EQ(afterScrolls, 1);
        EXPECT_EQ(grid.Log, (Strings{"check browse mode", "changed"}));
        (ds.*c.move)();
        EXPECT_EQ(Id(), c.refusedId) << "the row is read again";
    }
}

TEST_F(Navigation, ALinkWithFewerRowsKeepsTheActiveRecordInView) {
    RecordingLink narrow;
    narrow.SetDataSource(&source);
    narrow.SetBufferCount(2);
    // This link sets no buffer count and works with one row.
    RecordingLink single;
    single.SetDataSource(&source);
    ds.Open();
    EXPECT_EQ(narrow.WindowIds(), (Ids{1, 2}));
    EXPECT_EQ(single.WindowIds(), (Ids{1}));
    // The data set's own window stays at 1 to 4; each smaller link slides its view inside it, to 3
    // and 4 or to 4 alone.
    ds.MoveBy(3);
    EXPECT_EQ(narrow.WindowIds(), (Ids{3, 4}));
    EXPECT_EQ(narrow.ActiveRecord(), 1);
    EXPECT_EQ(single.WindowIds(), (Ids{4}));
    EXPECT_EQ(single.ActiveRecord(), 0);
    ds.MoveBy(-3);
    EXPECT_EQ(narrow.WindowIds(), (Ids{1, 2}));
    EXPECT_EQ(narrow.ActiveRecord(), 0);
    // With a single row in view, the link's shift equals the full distance of the move.
    EXPECT_EQ(single.Log.back(), "scrolled -3");
}

TEST_F(Navigation, ChangingBufferCountKeepsTheActiveRecord) {
    ds.Open();
    ds.MoveBy(3);
    // Shrinking from four rows to two drops IDs 1 and 2, not the active ID 4. Growing to five
    // keeps 3 on top and fills in rows below.
    grid.SetBufferCount(2);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(grid.WindowIds(), (Ids{3, 4}));
    grid.SetBufferCount(5);
    EXPECT_EQ(grid.WindowIds(), (Ids{3, 4, 5, 6, 7}));
    EXPECT_EQ(Id(), 4);
    // Refilling read ahead to ID 7, so this checks that the next move still counts from the active
    // record.
    ds.Next();
    EXPECT_EQ(Id(), 5);
}

TEST_F(Navigation, RecordNumbersGoThroughTheHooks) {
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 10);
    EXPECT_EQ(ds.RecNo(), 1);
    // The rows are numbered from 1, so ID and record number agree. With four buffers the window
    // gets one row before the record and two after it.
    ds.SetRecNo(7);
    EXPECT_EQ(Id(), 7);
    EXPECT_EQ(ds.RecNo(), 7);
    EXPECT_EQ(grid.WindowIds(), (Ids{6, 7, 8, 9})) << "the record is centred";
}

TEST_F(Navigation, BookmarksReturnToTheirRecord) {
    ds.Open();
    ds.MoveBy(2);
    TBookmark third = ds.GetBookmark();
    ASSERT_EQ(third.size(), static_cast<std::size_t>(ds.BookmarkSize()));
    ds.Last();
    TBookmark last = ds.Bookmark();
    EventLog events(ds);
    // The window is built anew around the record found, giving 2 to 5 for ID 3.
    ds.GotoBookmark(third);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(events.Take(), (Strings{"BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(grid.WindowIds(), (Ids{2, 3, 4, 5}));
    ds.SetBookmark(last);
    EXPECT_EQ(Id(), 10);
    EXPECT_EQ(ds.CompareBookmarks(third, third), 0);
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), TBookmark()), 0);
    // An empty bookmark compares as greater than a set one, and two empty ones are equal. For two
    // different records only a nonzero result is expected, not its sign.
    EXPECT_EQ(ds.CompareBookmarks(TBookmark(), third), 1);
    EXPECT_EQ(ds.CompareBookmarks(third, TBookmark()), -1);
    EXPECT_NE(ds.CompareBookmarks(third, last), 0);
    ds.GotoBookmark(TBookmark());
    EXPECT_EQ(Id(), 10) << "an empty bookmark goes nowhere";
    EXPECT_TRUE(ds.BookmarkValid(third));
    // FreeBookmark empties the caller's own variable.
    ds.FreeBookmark(third);
    EXPECT_TRUE(third.empty());
    ds.Insert();
    EXPECT_TRUE(ds.GetBookmark().empty()) << "a record being inserted has no bookmark yet";
}

TEST_F(Navigation, DisabledControlsHearOneChangeWhenEnabled) {
    ds.Open();
    grid.Log.clear();
    ds.DisableControls();
    // Disabling nests, so two calls need two EnableControls before the link hears anything.
    ds.DisableControls();
    ds.Next();
    ds.Last();
    ds.Edit();
    ds.EnableControls();
    EXPECT_TRUE(grid.Log.empty()) << "still disabled once";
    ds.EnableControls();
    EXPECT_FALSE(ds.ControlsDisabled());
    // Next and Last are merged into one "changed", and the change of state is held back too and
    // reported before it.
    EXPECT_EQ(grid.Log, (Strings{"editing", "changed"}));
    EXPECT_EQ(grid.WindowIds(), (Ids{7, 8, 9, 10}));
    // Leaving edit mode before the log is cleared keeps its notices out of the next check.
    ds.Cancel();
    grid.Log.clear();
    ds.DisableControls();
    ds.FieldByName("NAME")->SetDisplayLabel("Name");
    ds.EnableControls();
    EXPECT_EQ(grid.Log, (Strings{"layout"})) << "a missed layout change is sent instead";
}

TEST_F(Navigation, ClosedDataSetsRefuseToMove) {
    EXPECT_TRUE(ds.Eof());
    try {
        ds.First();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
    }
    // Once the data set has a name, its messages begin with it.
    ds.SetName("Rows");
    try {
        ds.Next();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Rows: Cannot perform this operation on a closed dataset");
    }
}

TEST_F(Navigation, FilteringThroughOnFilterRecord) {
    // While the handler runs, the fields read the row being judged, not the active record. Of IDs
    // 1 to 10, the remainder is 0 for 3, 6 and 9.
    ds.OnFilterRecord = [](TDataSet* dataSet, bool& accept) {
        EXPECT_EQ(dataSet->State(), dsFilter);
        accept = dataSet->FieldByName("ID")->AsInteger() % 3 == 0;
    };
    ds.SetFilter("ID mod 3 = 0");
    ds.Open();
    // Setting the filter text and the handler hides nothing by itself; Filtered switches it on,
    // here on a data set already open, and RecordCount then counts only accepted rows.
    EXPECT_EQ(WalkIds(ds), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "not filtered yet";
    ds.SetFiltered(true);
    EXPECT_EQ(WalkIds(ds), (Ids{3, 6, 9}));
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.Filter(), "ID mod 3 = 0");
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(Navigation, AFailedOpenLeavesTheDataSetClosed) {
    // No column has this name, so binding fails after the cursor was opened. InternalClose undoes
    // that step, and neither AfterOpen nor the close events fire.
    TStringField missing(nullptr);
    missing.SetFieldName("MISSING");
    missing.SetDataSet(&ds);
    EventLog events(ds);
    try {
        ds.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Field 'MISSING' not found");
    }
    EXPECT_FALSE(ds.Active());
    EXPECT_EQ(events.Take(), (Strings{"BeforeOpen", "InternalOpen", "InternalClose"}));
    EXPECT_EQ(grid.Log, Strings{}) << "the links never saw the data set open";
}

TEST_F(Navigation, LoadingOpensOnceLoadedAndDestructionClosesQuietly) {
    TComponent form;
    auto* loaded = new TMemDataSet(&form);
    AddNumberedRows(*loaded, 2);
    EventLog events(*loaded);
    // Between these two calls SetActive only stores the wish; EndLoading carries it out, with the
    // usual events.
    form.BeginLoading();
    loaded->SetActive(true);
    EXPECT_FALSE(loaded->Active()) << "only remembered while loading";
    form.EndLoading();
    EXPECT_TRUE(loaded->Active());
    EXPECT_EQ(events.Take(), (Strings{"BeforeOpen", "InternalOpen", "AfterOpen", "AfterScroll"}));
    Strings closing;
    loaded->BeforeClose = [&](TDataSet*) { closing.push_back("BeforeClose"); };
    loaded->AfterClose = [&](TDataSet*) { closing.push_back("AfterClose"); };
    TDataSource watching;
    watching.SetDataSet(loaded);
    RecordingLink link;
    link.SetDataSource(&watching);
    // Deleting the open data set also removes it from form, so it is not freed twice. The source
    // and the link outlive it and must both let go.
    delete loaded;
    EXPECT_TRUE(closing.empty()) << "no close events while destroying";
    EXPECT_EQ(watching.DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
}
