// The local sort of the row cache: orders by each kind of field, two keys, Nulls, Cyrillic
// letters, the ways to name a field and the refused ones, the current row, an edit under
// way, the server row a later delete reaches, an edit reverted after a sort, moving a row,
// and the sort description.
#include <gtest/gtest.h>

#include <any>

#include "DataSetTestSupport.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// A small table is loaded afresh for every test, opened in ID order and then reordered in memory
// by SortRows or MoveRow, and the resulting sequence of IDs is compared with one worked out from
// the rows. Sorting leaves the server alone except where an edit under way gets posted, so tests
// that also write check the server separately with ServerCount. Fields are created before the data
// set is opened, and the pointers kept to them stay usable while it is closed and re-opened.
// Closing drops the local order, which lets one test run many sorts from the same start.
class LocalSort : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        // Three BIGINT columns: SENT's values lie 2^32 - 1 apart, the most that one packed
        // 64-bit entry holds; SPAN's 2^32 apart; LOWEST holds the smallest BIGINT beside Nulls.
        shared->Execute("CREATE TABLE SORTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "AMOUNT DOUBLE PRECISION, SEEN TIMESTAMP, QTY INTEGER, SENT BIGINT, "
                        "SPAN BIGINT, LOWEST BIGINT)");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // Tests change and delete rows, so the table is emptied and refilled each time. The values are
    // chosen for ties and limits: AMOUNT is 2.5 in rows 1, 4 and 7, QTY holds both ends of the
    // 32-bit range, and most columns have a Null.
    void SetUp() override {
        shared->Execute("DELETE FROM SORTS");
        const char* rows[] = {
            "1, 'ёж', 2.5, '2020-01-03', 5, 7000000000, 4294967296, -9223372036854775803",
            "2, 'еж', -1, '2020-01-01', NULL, NULL, 0, -9223372036854775808",
            "3, NULL, 7.25, NULL, -2147483648, 5000000000, 1, NULL",
            "4, 'Ab', 2.5, '2020-01-02', 5, 9294967295, NULL, -9223372036854775807",
            "5, 'ab', NULL, '2020-01-05', 0, 7000000000, 4294967295, -9223372036854775808",
            "6, 'жук', 0, '2020-01-04', NULL, NULL, 0, -9223372036854775806",
            "7, 'B', 2.5, '2019-12-31', 2147483647, 5000000001, 2147483648, NULL",
        };
        for (const char* row : rows) {
            // The Cyrillic literals are UTF-8 in this source and must reach the database in the
            // ANSI encoding.
            shared->Execute(Utf8ToAnsi(std::string("INSERT INTO SORTS VALUES (") + row + ")"));
        }
        ds = shared->NewDataSet("select * from SORTS order by ID", "sorts");
        ds->UpdateSQL().SetText("update SORTS set NAME = :NAME where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from SORTS where ID = :OLD_ID");
        // The fields are created in column order with CALC last, so indexes 0, 1 and 2 are ID,
        // NAME and AMOUNT, and CALC has index 8.
        id = Persistent<TDVXIntegerField>("ID");
        name = Persistent<TDVXStringField>("NAME");
        name->SetSize(20);
        Persistent<TDVXFloatField>("AMOUNT");
        Persistent<TDVXDateTimeField>("SEEN");
        Persistent<TDVXIntegerField>("QTY");
        for (const char* bigint : {"SENT", "SPAN", "LOWEST"}) {
            Persistent<TDVXBCDField>(bigint);
        }
        calc = Persistent<TDVXIntegerField>("CALC", fkCalculated);
        // Gives 3, 6, 2, 5, 1, 4, 0 for IDs 1 to 7: all different, so a sort by CALC has no ties
        // and its order 7, 5, 3, 1, 6, 4, 2 resembles no other column's.
        ds->OnCalcFields = [this](TDataSet*) { calc->SetAsInteger(id->AsInteger() * 3 % 7); };
    }
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    // The data set is passed as owner, so deleting it in TearDown also frees the field.
    template <class F> F* Persistent(const std::string& fieldName, TFieldKind kind = fkData) {
        auto* field = new F(ds);
        field->SetFieldName(fieldName);
        field->SetFieldKind(kind);
        field->SetDataSet(ds);
        return field;
    }

    // The fatal assertion ends this helper and not the calling test, which goes on with whatever
    // row is current.
    void GoTo(int key) { ASSERT_TRUE(GoToId(*ds, key)) << "no row " << key; }

    // Asks the server rather than the row cache, starting a transaction if none is active. The
    // cast needs the count to arrive as a 64-bit integer and throws otherwise.
    static std::int64_t ServerCount(const std::string& condition) {
        if (!shared->tr->Active()) {
            shared->tr->StartTransaction();
        }
        return std::any_cast<std::int64_t>(
            SelectValue(*shared->tr, "select count(*) from SORTS where " + condition));
    }

    static DataSetDatabase* shared;
    TestDataSet* ds = nullptr;
    TField* id = nullptr;
    TField* name = nullptr;
    TField* calc = nullptr;
};

DataSetDatabase* LocalSort::shared = nullptr;

TEST_F(LocalSort, OrdersByEachKindOfField) {
    struct Case {
        const char* what;
        std::vector<TSortFieldRef> fields;
        std::vector<bool> ascending;
        std::vector<int> ids;
    };
    // An empty direction list means ascending. Nulls come first ascending and last descending.
    // Equal values keep their cache order in both directions: QTY is 5 in rows 1 and 4, and 1
    // precedes 4 even descending, so a descending sort is not simply the ascending one reversed.
    const std::vector<Case> cases = {
        {"text, Null first, Latin before Cyrillic, е beside ё",
         {"NAME"},
         {},
         {3, 5, 4, 7, 2, 1, 6}},
        {"text descending, Null last", {"NAME"}, {false}, {6, 1, 2, 7, 4, 5, 3}},
        {"double, equal values in cache order", {"AMOUNT"}, {true}, {5, 2, 6, 1, 4, 7, 3}},
        {"two keys, the second descending",
         {"AMOUNT", "NAME"},
         {true, false},
         {5, 2, 6, 1, 7, 4, 3}},
        {"time stamp descending", {"SEEN"}, {false}, {5, 6, 1, 4, 2, 7, 3}},
        {"calculated field", {"CALC"}, {}, {7, 5, 3, 1, 6, 4, 2}},
        {"integer by index", {0}, {false}, {7, 6, 5, 4, 3, 2, 1}},
        {"integer with Nulls and both ends of its range", {"QTY"}, {}, {2, 6, 3, 5, 1, 4, 7}},
        {"integer descending", {"QTY"}, {false}, {7, 1, 4, 5, 3, 2, 6}},
        {"BIGINT with Nulls, equal values in cache order", {"SENT"}, {}, {2, 6, 3, 7, 1, 5, 4}},
        {"BIGINT descending", {"SENT"}, {false}, {4, 1, 5, 7, 3, 2, 6}},
        {"BIGINT values 2^32 apart", {"SPAN"}, {}, {4, 2, 6, 3, 7, 5, 1}},
        {"the smallest BIGINT beside Nulls", {"LOWEST"}, {}, {3, 7, 2, 5, 4, 6, 1}},
        {"the smallest BIGINT descending", {"LOWEST"}, {false}, {1, 6, 4, 2, 5, 3, 7}},
        {"the field object", {name}, {}, {3, 5, 4, 7, 2, 1, 6}},
        {"index and name as variants",
         {Variant(2), Variant("ID")},
         {false, false},
         {3, 7, 4, 1, 6, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens anew to start from ID order, as the expected order of ties depends on
        // where the rows stood before the sort.
        ds->Open();
        ds->SortRows(c.fields, c.ascending);
        EXPECT_EQ(IntegerColumn(*ds, "ID"), c.ids);
        EXPECT_TRUE(ds->LocallySorted());
        ds->Close();
    }
}

TEST_F(LocalSort, TheDescriptionNamesTheFieldsAndTheirDirections) {
    ds->Open();
    EXPECT_EQ(ds->SortFieldCount(), 0);
    // One field is given by name in another letter case and one as an object. The description
    // reports both by the field's own name.
    ds->SortRows({"amount", name}, {true, false});
    EXPECT_EQ(ds->SortFieldCount(), 2);
    EXPECT_EQ(ds->SortFieldNames(), "AMOUNT;NAME");
    struct Case {
        int position;
        const char* name;
        int index;
        int place;
        // Positions count from 1 while field indexes count from 0. Position 0 and position 3, one
        // past the two sort keys, yield the Unknown entry with -1 for both numbers instead of an
        // error.
        bool ascending;
    } cases[] = {{1, "AMOUNT", 2, 1, true},
                 {2, "NAME", 1, 2, false},
                 {0, "Unknown", -1, -1, true},
                 {3, "Unknown", -1, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const TSortFieldInfo info = ds->SortFieldInfo(c.position);
        EXPECT_EQ(info.FieldName, c.name);
        EXPECT_EQ(info.FieldIndex, c.index);
        EXPECT_EQ(info.Position, c.place);
        EXPECT_EQ(info.Ascending, c.ascending);
    }
    // A re-open brings the server's order back, and the description goes with the local sort.
    ds->Close();
    ds->Open();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(ds->SortFieldCount(), 0);
    EXPECT_FALSE(ds->LocallySorted());
}

TEST_F(LocalSort, RefusedAndEmptySorts) {
    // The data set is still closed here, which is refused with a client error of its own before
    // any field is looked at.
    EXPECT_EQ(ClientError([this] { ds->SortRows({"ID"}); }), 29);

    ds->Open();
    GoTo(4);
    struct Case {
        const char* what;
        std::vector<TSortFieldRef> fields;
        const char* message;
    };
    shared->ds->Open();
    // This field has the same name as one of the sorted set's own fields, so it must be told apart
    // by the data set it belongs to.
    TField* foreign = shared->ds->FieldByName("ID");
    // The number in the message is the zero-based place of the bad entry in the list, even when
    // valid entries come before it. Index 9 is the first one past the nine fields.
    const std::vector<Case> cases = {
        {"unknown name", {"NOPE"}, "Can't sort. Invalid parameter: Fields[0]"},
        {"index past the fields", {"ID", 9}, "Can't sort. Invalid parameter: Fields[1]"},
        {"another data set's field",
         {"ID", "NAME", foreign},
         "Can't sort. Invalid parameter: Fields[2]"},
        {"a variant of neither kind", {Variant(1.5)}, "Can't sort. Invalid parameter: Fields[0]"},
        {"a one-letter name", {'X'}, "Can't sort. Invalid parameter: Fields[0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ds->SortRows(c.fields);
            ADD_FAILURE() << "sorted";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
        // A refused sort must leave no trace: no description, and the current row still the one
        // chosen before the loop.
        EXPECT_EQ(ds->SortFieldCount(), 0);
        EXPECT_EQ(id->AsInteger(), 4);
    }
    shared->ds->Close();
    ds->Close();

    // One row: nothing to order, no description.
    ds->SelectSQL().SetText("select * from SORTS where ID = 3");
    ds->Open();
    ds->SortRows({"NAME"});
    EXPECT_EQ(ds->SortFieldCount(), 0);
    EXPECT_FALSE(ds->LocallySorted());
    EXPECT_EQ(id->AsInteger(), 3);
}

TEST_F(LocalSort, TheCurrentRowStaysCurrent) {
    ds->Open();
    GoTo(4);
    ds->SortRows({"CALC"});
    EXPECT_EQ(id->AsInteger(), 4);
    // Row 4 has CALC 5, the sixth smallest, so its record number changes from 4 to 6 while it
    // stays current. The row before it is now ID 6 with CALC 4.
    EXPECT_EQ(ds->RecNo(), 6);
    ds->Prior();
    EXPECT_EQ(id->AsInteger(), 6);
    EXPECT_EQ(calc->AsInteger(), 4);
}

TEST_F(LocalSort, AnEditUnderWayIsPostedFirst) {
    ds->Open();
    GoTo(3);
    ds->Edit();
    name->SetAsString("aa");
    ds->SortRows({"NAME"});
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(id->AsInteger(), 3);
    // Row 3 comes first with 'aa' just as it did with Null, so this order alone does not show that
    // the new name was used. The server count below shows that the edit was posted.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 5, 4, 7, 2, 1, 6}));
    EXPECT_EQ(ServerCount("ID = 3 and NAME = 'aa'"), 1);
}

// After a post the edit save buffer names the posted row by number; sorting moves rows, so
// the number must follow, or a delete of the row that moved into that place would bind the
// posted row's key.
TEST_F(LocalSort, ADeleteAfterTheSortReachesTheRowDeleted) {
    ds->Open();
    GoTo(2);
    ds->Edit();
    name->SetAsString("zz");
    ds->Post();
    ds->SortRows({"ID"}, {false});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    GoTo(6); // now in place 2, where row 2 was before
    ds->Delete();
    EXPECT_EQ(ServerCount("ID = 6"), 0);
    EXPECT_EQ(ServerCount("ID = 2 and NAME = 'zz'"), 1);
    EXPECT_EQ(ServerCount("1 = 1"), 6);
    // The posted row itself must still be reachable with its own key after both the sort and the
    // removal of another row.
    GoTo(2);
    ds->Delete();
    EXPECT_EQ(ServerCount("ID = 2"), 0);
}

TEST_F(LocalSort, ACachedEditRevertedAfterTheSort) {
    ds->SetCachedUpdates(true);
    ds->Open();
    GoTo(5);
    ds->Edit();
    name->SetAsString("zz");
    ds->Post();
    ds->SortRows({"NAME"});
    // With 'zz' row 5 follows the other Latin names but still precedes the Cyrillic ones, which
    // puts it in place 4.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 7, 5, 2, 1, 6}));
    GoTo(5);
    const int place = ds->RecNo();
    // Reverting restores the values and not the position: 'ab' would sort into second place, but
    // the row stays fourth until the next sort.
    ds->RevertRecord();
    EXPECT_EQ(name->AsString(), "ab");
    EXPECT_EQ(ds->CachedStatus(), cusUnmodified);
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_EQ(ds->RecNo(), place);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{3, 4, 7, 5, 2, 1, 6}));
    GoTo(5);
    // The old value has to be that of the reverted row too, not one left from the edit or from a
    // row that moved.
    EXPECT_EQ(name->OldValue().AsString(), "ab");
}

TEST_F(LocalSort, MovingARowShiftsTheRowsBetween) {
    ds->Open();
    GoTo(2);
    struct Case {
        int from;
        int to;
        std::vector<int> ids;
        int current;
    } cases[] = {
        {2, 5, {1, 3, 4, 5, 2, 6, 7}, 2}, {5, 1, {2, 1, 3, 4, 5, 6, 7}, 2},
        {1, 0, {2, 1, 3, 4, 5, 6, 7}, 2}, {1, 100, {1, 3, 4, 5, 6, 7, 2}, 2},
        {3, 2, {1, 4, 3, 5, 6, 7, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ds->MoveRow(c.from, c.to);
        EXPECT_EQ(id->AsInteger(), c.current);
        // The record number is read right after the move and compared below with the place where a
        // search finds the row, so the cursor and the moved cache must agree.
        const int place = ds->RecNo();
        EXPECT_EQ(IntegerColumn(*ds, "ID"), c.ids);
        GoTo(c.current);
        EXPECT_EQ(ds->RecNo(), place);
    }
}

} // namespace
