// Searching cached rows: Locate with its options, key arrays and Null keys, the scroll
// events of Locate and Lookup, searches whose handler or keys raise, SearchRows' own options,
// binary searches over locally sorted rows (deleted rows among them), the ORDER BY as the
// known order (column numbers, aliases, the server's collation), and keeping a posted row in
// its sorted place.
#include <gtest/gtest.h>

#include <functional>

#include "DataSetTestSupport.h"
#include "platform/core/AnsiText.h"

namespace {

// Positions a data set on a known row, runs a search or an edit, and checks the result, the row
// the cursor ends on and the number of scroll events. The table is made once, but its eight rows
// are written anew for every test because some tests change them. The handlers set in SetUp count
// events in before and after, so a test zeroes both after its own positioning and just before the
// call it measures. Whether rows were sorted locally, and not merely by the server, decides how
// far a search may rely on their order.
class Searching : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE WORDS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "GRP INTEGER)");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        shared->Execute("DELETE FROM WORDS");
        // The rows are chosen as near misses: 1 and 2 differ in case alone, 4 and 5 in one
        // Cyrillic letter, row 6 has a Null GRP and row 8 a Null NAME. IDs equal positions under
        // order by ID.
        const char* rows[] = {"1, 'ABC', 1", "2, 'abc', 1",   "3, 'АБВГ', 2", "4, 'Ёж', 2",
                              "5, 'Еж', 3",  "6, 'ab', NULL", "7, 'B', 3",    "8, NULL, 4"};
        for (const char* row : rows) {
            // The source text is UTF-8 while the connection takes ANSI text, so the whole
            // statement is converted. Text() does the same for search keys.
            shared->Execute(Utf8ToAnsi(std::string("INSERT INTO WORDS VALUES (") + row + ")"));
        }
        ds = shared->NewPDataSet("select * from WORDS order by ID", "words");
        // OLD_ID is bound from the row's old version, so the statement reaches the right server
        // row only if that version follows the row when it moves in the cache.
        ds->UpdateSQL().SetText("update WORDS set NAME = :NAME, GRP = :GRP where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from WORDS where ID = :OLD_ID");
        ds->BeforeScroll = [this](TDataSet*) {
            // Counted before the throw, so a refused scroll is counted too.
            ++before;
            if (refuseScroll) {
                throw Exception("scroll refused");
            }
        };
        ds->AfterScroll = [this](TDataSet*) { ++after; };
    }
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    int Id() { return ds->FieldByName("ID")->AsInteger(); }

    // A failed ASSERT in a helper returns from the helper alone. The calling test goes on, with
    // the failure recorded.
    void GoTo(int key) { ASSERT_TRUE(GoToId(*ds, key)) << "no row " << key; }

    static Variant Text(const char* utf8) { return Variant(Utf8ToAnsi(utf8)); }

    // The IDs the server has, as the data set's transaction sees them.
    static std::vector<int> ServerIds() {
        TDVXDataSet rows;
        rows.SetDatabase(shared->db);
        rows.SelectSQL().SetText("select ID from WORDS order by ID");
        rows.Open();
        return IntegerColumn(rows, "ID");
    }

    static DataSetDatabase* shared;
    TestPDataSet* ds = nullptr;
    int before = 0;
    int after = 0;
    bool refuseScroll = false;
};

DataSetDatabase* Searching::shared = nullptr;

TEST_F(Searching, LocateFindsTheFirstMatchingRow) {
    struct Case {
        const char* what;
        const char* fields;
        Variant values;
        TLocateOptions options;
        int id; // 0: not found
    };
    // Where several rows match, the first in row order wins: "ab" as a case-insensitive partial
    // key gives row 1, although row 6 is equal to it. Several keys must match in one and the same
    // row, so "Еж" with 2 finds nothing: that name has group 3, and group 2 belongs to "Ёж".
    const std::vector<Case> cases = {
        {"partial key", "NAME", Variant("AB"), loPartialKey, 1},
        {"partial and case-insensitive", "NAME", Variant("ab"), loPartialKey | loCaseInsensitive,
         1},
        {"case-insensitive", "NAME", Variant("abc"), loCaseInsensitive, 1},
        {"exact", "NAME", Variant("abc"), 0, 2},
        {"exact, no such text", "NAME", Variant("AB"), 0, 0},
        {"Cyrillic, case-insensitive and partial", "NAME", Text("абв"),
         loCaseInsensitive | loPartialKey, 3},
        {"Cyrillic, case matters", "NAME", Text("абв"), loPartialKey, 0},
        {"Е is not Ё", "NAME", Text("еж"), loCaseInsensitive, 5},
        {"two keys", "NAME;GRP", VarArrayOf({Variant("abc"), Variant(1)}), 0, 2},
        {"two keys, case-insensitive", "NAME;GRP", VarArrayOf({Variant("abc"), Variant(1)}),
         loCaseInsensitive, 1},
        {"two keys, no such pair", "NAME;GRP", VarArrayOf({Text("Еж"), Variant(2)}), 0, 0},
        {"an array for one key", "GRP", VarArrayOf({Variant(3)}), 0, 5},
        {"text key on an integer field", "GRP", Variant("2"), 0, 3},
        {"Null text", "NAME", Null(), 0, 8},
        {"Null integer", "GRP", Null(), 0, 6},
        {"Null in a key array", "NAME;GRP", VarArrayOf({Null(), Variant(4)}), 0, 8},
    };
    ds->Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at row 7 shows two things: matches above the cursor are found, so the search
        // covers the rows from the top, and a failed search returns to where it began.
        GoTo(7);
        EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.id != 0);
        EXPECT_EQ(Id(), c.id != 0 ? c.id : 7);
    }
}

TEST_F(Searching, ScrollEventsOfLocateAndLookup) {
    ds->Open();
    GoTo(4);
    before = after = 0;
    // A search that fails still announces itself through BeforeScroll, but AfterScroll stays
    // silent because the cursor ends where it was.
    EXPECT_FALSE(ds->Locate("NAME", Variant("none"), 0));
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 0);

    before = after = 0;
    EXPECT_TRUE(ds->Locate("GRP", Variant(3), 0));
    EXPECT_EQ(Id(), 5);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    before = after = 0;
    // Two result fields come back as an array in the order asked for, and a single field as a
    // plain value. A missing row gives Null, and so does an empty result list even though the row
    // exists.
    const Variant found = ds->Lookup("NAME", Variant("B"), "ID;GRP");
    ASSERT_TRUE(found.IsArray());
    EXPECT_EQ(VarArrayGet(found, {0}).AsInteger(), 7);
    EXPECT_EQ(VarArrayGet(found, {1}).AsInteger(), 3);
    EXPECT_EQ(ds->Lookup("ID", Variant(3), "GRP").AsInteger(), 2);
    EXPECT_TRUE(ds->Lookup("NAME", Variant("none"), "ID").IsNull());
    EXPECT_TRUE(ds->Lookup("NAME", Variant("B"), "").IsNull());
    EXPECT_EQ(Id(), 5);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 0);
}

// The error of a BeforeScroll handler, of a filter handler met on the way or of a search's
// fields reaches the caller; the current row stays, the controls are enabled and scroll
// events fire again.
TEST_F(Searching, ASearchThatRaisesLeavesTheDataSetAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> search;
        bool refuseScroll;
        int refuseRow; // the ID whose filter call raises, once; 0: none
        std::string error;
    };
    const std::string unknown = "words: Field 'NOPE' not found";
    const std::vector<Case> cases = {
        {"Locate, BeforeScroll raises", [&] { ds->Locate("NAME", Variant("B"), 0); }, true, 0,
         "scroll refused"},
        {"LocateWithOptions, BeforeScroll raises",
         [&] { ds->LocateWithOptions("NAME", Variant("B"), 0); }, true, 0, "scroll refused"},
        {"LocateWithOptions binary search, BeforeScroll raises",
         [&] { ds->LocateWithOptions("ID", Variant(7), srBinarySearch); }, true, 0,
         "scroll refused"},
        {"Locate, the filter raises on a later row", [&] { ds->Locate("NAME", Variant("B"), 0); },
         false, 7, "row refused"},
        {"LocateWithOptions binary search, the filter raises while probing",
         [&] { ds->LocateWithOptions("ID", Variant(7), srBinarySearch); }, false, 7, "row refused"},
        {"Lookup by the sorted key, the filter raises while probing",
         [&] { ds->Lookup("ID", Variant(7), "NAME"); }, false, 7, "row refused"},
        {"Locate, unknown key field", [&] { ds->Locate("NOPE", Variant("B"), 0); }, false, 0,
         unknown},
        {"LocateWithOptions, unknown key field",
         [&] { ds->LocateWithOptions("NOPE", Variant("B"), 0); }, false, 0, unknown},
        {"LocateWithOptions at the insertion point, unknown key field",
         [&] {
             ds->LocateWithOptions("ID;NOPE", VarArrayOf({Variant(7), Variant(1)}),
                                   srBinarySearch | srInsertionPoint);
         },
         false, 0, unknown},
        {"Lookup, unknown key field", [&] { ds->Lookup("NOPE", Variant("B"), "ID"); }, false, 0,
         unknown},
        {"Lookup, unknown result field on the found row",
         [&] { ds->Lookup("NAME", Variant("B"), "NOPE"); }, false, 0, unknown},
    };
    int refuseRow = 0;
    // Clears refuseRow before raising, so the row is refused once and later moves over it work.
    // The zero also proves afterwards that the search reached the row.
    ds->OnFilterRecord = [&](TDataSet* dataSet, bool&) {
        if (refuseRow != 0 && dataSet->FieldByName("ID")->AsInteger() == refuseRow) {
            refuseRow = 0;
            throw Exception("row refused");
        }
    };
    ds->SetFiltered(true);
    ds->Open();
    // The local sort gives the binary searches and the Lookup on ID an order they can probe.
    ds->SortRows({"ID"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Positioning comes before the two refusals are armed, since GoTo could otherwise run into
        // them itself.
        GoTo(5);
        refuseScroll = c.refuseScroll;
        refuseRow = c.refuseRow;
        try {
            c.search();
            // ADD_FAILURE records the failure and carries on, so the switches below are still
            // reset and the remaining cases run.
            ADD_FAILURE() << "nothing raised";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.error);
        }
        // Both switches are turned off before Next, which has to scroll freely to show that the
        // events are enabled again.
        refuseScroll = false;
        EXPECT_EQ(refuseRow, 0) << "the filter never met the row";
        refuseRow = 0;
        EXPECT_EQ(Id(), 5);
        EXPECT_FALSE(ds->ControlsDisabled());
        before = after = 0;
        ds->Next();
        EXPECT_EQ(Id(), 6);
        EXPECT_EQ(before, 1);
        EXPECT_EQ(after, 1);
    }
}

TEST_F(Searching, SearchRowsOptions) {
    ds->Open();
    struct Case {
        const char* what;
        int options;
        Variant key;
        bool found;
        int id; // where the cursor ends
    };
    // "%b%" passes over 'ABC' and stops at 'abc', while ignoring case it matches row 1. The two
    // misses end differently: the pattern search goes back to row 1, and srInsertionPoint leaves
    // the cursor on the last row.
    const std::vector<Case> cases = {
        {"pattern", srPattern, Variant("%b%"), true, 2},
        {"pattern, case-insensitive", srPattern | srCaseInsensitive, Variant("%B%"), true, 1},
        {"pattern that matches nothing: back to the start", srPattern, Variant("x%"), false, 1},
        {"not found, insertion point without a binary search: at the end", srInsertionPoint,
         Variant("x"), false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ds->First();
        EXPECT_EQ(ds->SearchRows("NAME", c.key, c.options), c.found);
        EXPECT_EQ(Id(), c.id);
    }

    // A bounded scan takes at most RecordCount - 1 steps, the count taken at its start.
    ds->Close();
    // Reopening empties the cache, so RecordCount gives just the rows fetched so far. The
    // assertion below it matters: with all eight fetched, a bounded scan could not be told from a
    // full one.
    ds->Open();
    const int fetched = ds->RecordCount();
    ASSERT_LT(fetched, 8);
    // With n rows fetched, n - 1 steps from row 1 end on row n. ID n + 1 is thus one step out of
    // reach, and ID n is found on the last step.
    EXPECT_FALSE(ds->SearchRows("ID", Variant(fetched + 1), srBoundedScan));
    EXPECT_EQ(Id(), 1);
    EXPECT_TRUE(ds->SearchRows("ID", Variant(fetched), srBoundedScan));
    ds->First();
    // Without the bound the search goes on past the fetched rows until it meets row 8.
    EXPECT_TRUE(ds->SearchRows("ID", Variant(8), 0));
}

TEST_F(Searching, BinarySearchOverLocallySortedRows) {
    ds->Open();
    ds->SortRows({"ID"}, {false});
    // The deletion leaves a gap inside the sorted rows that the binary search has to step over
    // while probing.
    GoTo(3);
    ds->Delete();
    EXPECT_EQ(ds->RecordCount(), 7);
    // The order is now 8 7 6 5 4 2 1. An insertion point is the first row that sorts after the
    // key: for 3 that is row 2, for 9 the first row, and for 0 there is none, so the cursor ends
    // at Eof.
    struct Case {
        int key;
        int options;
        bool found;
        int id; // where the cursor ends; 0: at Eof
    } cases[] = {
        {1, srBinarySearch, true, 1},
        {8, srBinarySearch, true, 8},
        {4, srBinarySearch, true, 4},
        {2, srBinarySearch, true, 2},
        {3, srBinarySearch | srInsertionPoint, false, 2},
        {9, srBinarySearch | srInsertionPoint, false, 8},
        {0, srBinarySearch | srInsertionPoint, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        GoTo(5);
        EXPECT_EQ(ds->LocateWithOptions("ID", Variant(c.key), c.options), c.found);
        if (c.id == 0) {
            EXPECT_TRUE(ds->Eof());
        } else {
            EXPECT_EQ(Id(), c.id);
        }
    }
    // Lookup on the sorted key searches the same way; the current row stays.
    GoTo(5);
    EXPECT_EQ(ds->Lookup("ID", Variant(1), "NAME").AsString(), "ABC");
    EXPECT_EQ(ds->Lookup("ID", Variant(8), "GRP").AsInteger(), 4);
    // The deleted row must not be found, although its neighbours on both sides are.
    EXPECT_TRUE(ds->Lookup("ID", Variant(3), "NAME").IsNull());
    EXPECT_EQ(Id(), 5);
}

// The server's collation puts "B" before "ab" and "Ёж" before "Еж"; the client's text order
// does not, so a search that trusted the ORDER BY would miss keys.
TEST_F(Searching, LookupFindsEveryKeyOfAnOrderByName) {
    ds->SelectSQL().SetText("select * from WORDS where NAME is not null order by NAME");
    ds->Open();
    // Going to the end fetches every row first, so a missed key cannot be put down to rows not yet
    // read.
    ds->Last();
    // The sort field is known from the ORDER BY, but LocallySorted stays false. That difference
    // keeps the lookup from relying on an order the client would compare differently.
    EXPECT_EQ(ds->SortFieldNames(), "NAME");
    EXPECT_FALSE(ds->LocallySorted());
    for (const char* key : {"Ёж", "Еж", "ab", "B", "ABC", "abc", "АБВГ"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(ds->Lookup("NAME", Text(key), "ID").IsNull());
    }
}

TEST_F(Searching, OrderInformationFromTheSelect) {
    // In the first case column number 2 resolves to the alias N, and W.GRP loses its qualifier. An
    // expression such as upper(NAME) cannot be tied to a field, so the order counts as unknown.
    struct Case {
        const char* select;
        const char* names;
        std::vector<bool> ascending;
    } cases[] = {
        {"select ID, NAME as N, GRP from WORDS W order by 2 desc, W.GRP", "N;GRP", {false, true}},
        {"select * from WORDS order by WORDS.GRP desc, ID", "GRP;ID", {false, true}},
        {"select * from WORDS order by upper(NAME)", "", {}},
        {"select * from WORDS", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        ds->Close();
        ds->SelectSQL().SetText(c.select);
        // A new select text drops the old order at once, and the new one is known only after
        // opening.
        EXPECT_EQ(ds->SortFieldCount(), 0);
        ds->Open();
        EXPECT_EQ(ds->SortFieldNames(), c.names);
        for (std::size_t i = 0; i < c.ascending.size(); ++i) {
            // SortFieldInfo counts the sort fields from 1.
            EXPECT_EQ(ds->SortFieldInfo(static_cast<int>(i) + 1).Ascending, c.ascending[i]);
        }
    }

    // A column number without a field of its own.
    ds->Close();
    ds->SelectSQL().SetText("select ID, GRP from WORDS order by 2, 1");
    // Making ID by hand keeps the data set from adding a field for GRP. Column 2 of the ORDER BY
    // then has no field to name and is reported by a fixed word, while column 1 still resolves to
    // ID.
    auto* id = new TIntegerField(ds);
    id->SetFieldName("ID");
    id->SetDataSet(ds);
    ds->Open();
    EXPECT_EQ(ds->SortFieldNames(), "NotPresented;ID");
}

TEST_F(Searching, APostedRowKeepsItsSortedPlace) {
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poKeepSorting});
    ds->Open();
    ds->SortRows({"NAME"});
    // The client's text order puts Null first, then ab, abc, ABC, B, and the Cyrillic names after
    // the Latin ones.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{8, 6, 2, 1, 7, 3, 5, 4}));
    GoTo(6);
    ds->Edit();
    // "Bz" sorts after "B" in row 7 and before the Cyrillic names, so row 6 moves from second
    // place to fifth.
    ds->FieldByName("NAME")->SetAsString("Bz");
    before = after = 0;
    ds->Post();
    EXPECT_EQ(before + after, 0) << "an internal move";
    EXPECT_EQ(Id(), 6);
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{8, 2, 1, 7, 6, 3, 5, 4}));
    EXPECT_EQ(ds->SortFieldNames(), "NAME");
    // The posted row is the old version of its next change wherever it went: a delete of the
    // row now in its former place reaches that row on the server.
    GoTo(2);
    ds->Delete();
    // Row 2 took the second place that row 6 had left. Had the old version stayed with the place,
    // OLD_ID would have been 6 and the server would have lost that row instead.
    EXPECT_EQ(ServerIds(), (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
    ds->Close();
    ds->Open();
    ds->SortRows({"NAME"});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{8, 1, 7, 6, 3, 5, 4}));

    // And back to the front.
    GoTo(4);
    ds->Edit();
    // "a" sorts after the Null name and before "ABC", so the last row moves to second place.
    ds->FieldByName("NAME")->SetAsString("a");
    ds->Post();
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{8, 4, 1, 7, 6, 3, 5}));

    // Without poKeepSorting the row stays and the order is forgotten.
    ds->SetOptions(ds->Options() - TpDVXDsOptions{poKeepSorting});
    GoTo(1);
    ds->Edit();
    // "zz" belongs after "Bz" in row 6, yet row 1 keeps its third place. The rows are then no
    // longer in order, so the sort information has to go, or a later binary search could miss
    // keys.
    ds->FieldByName("NAME")->SetAsString("zz");
    ds->Post();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{8, 4, 1, 7, 6, 3, 5}));
    EXPECT_EQ(ds->SortFieldCount(), 0);
    EXPECT_FALSE(ds->LocallySorted());
}

TEST_F(Searching, APersistentSortComesBackAfterReopening) {
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poPersistentSorting});
    ds->Open();
    ds->SortRows({"GRP", "ID"}, {false, false});
    // Both fields descend: groups 4, 3, 2, 1, with the higher ID first inside a group. The Null
    // group, smallest in this order, comes last.
    const std::vector<int> sorted{8, 7, 5, 4, 3, 2, 1, 6};
    EXPECT_EQ(IntegerColumn(*ds, "ID"), sorted);
    ds->Close();
    ds->Open();
    // No SortRows call was made after reopening, so the order comes from the data set itself and
    // replaces the ORDER BY of the select.
    EXPECT_TRUE(ds->LocallySorted());
    EXPECT_EQ(ds->SortFieldNames(), "GRP;ID");
    EXPECT_EQ(IntegerColumn(*ds, "ID"), sorted);

    ds->Close();
    ds->SetOptions(ds->Options() - TpDVXDsOptions{poPersistentSorting});
    ds->Open();
    // With the option gone the rows are back in server order. The ORDER BY still supplies a sort
    // field name, but the order no longer counts as local.
    EXPECT_FALSE(ds->LocallySorted());
    EXPECT_EQ(ds->SortFieldNames(), "ID");
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // A new select text forgets any order.
    ds->SortRows({"NAME"});
    ds->Close();
    ds->SelectSQL().SetText("select * from WORDS");
    EXPECT_EQ(ds->SortFieldCount(), 0);
    EXPECT_FALSE(ds->LocallySorted());
}

} // namespace
