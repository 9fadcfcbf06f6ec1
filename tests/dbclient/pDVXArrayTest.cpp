// Array columns on an embedded database: descriptors attached at prepare, whole arrays of
// every element kind written through parameters and read back (and read by the server's
// own subscripts), and the checks on dimensions, extents, element lengths and slice calls.
#include "dbclient/pDVXArray.h"

#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/VariantRtn.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/DateTime.h"
#include "platform/core/DateTimeText.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// A variant array with the bounds and the elements in row-major order.
Variant MakeArray(const std::vector<std::pair<int, int>>& bounds,
                  const std::vector<Variant>& elements) {
    Variant array = CreateVarArray(bounds, varVariant);
    // Elements that run short are left as empty variants: bounds 1 to 5 with the list {1} give 1
    // and four empties, and an empty list gives an array of the right shape alone. Surplus
    // elements are ignored.
    std::size_t next = 0;
    // WalkForRead hands out writable elements and so is the walk that fills an array; WalkForWrite
    // hands out const ones. The unnamed bool could stop the walk and is left alone here.
    WalkForRead(array, [&](Variant& element, const std::vector<int>&, bool&) {
        element = next < elements.size() ? elements[next] : Variant();
        ++next;
    });
    return array;
}

std::vector<std::string> ElementTexts(const Variant& array) {
    std::vector<std::string> texts;
    WalkForWrite(array, [&](const Variant& element, const std::vector<int>&, bool&) {
        texts.push_back(element.IsNull() ? "<null>" : element.AsString());
    });
    return texts;
}

// Has the parameter list of the real entry point, so that ReplaceEntryPoint can install it. It
// touches nothing but the status vector.
ISC_STATUS FailedGetSlice(ISC_STATUS* status, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                          const ISC_ARRAY_DESC*, void*, ISC_LONG*) {
    return FailStatus(status, isc_io_error);
}
ISC_STATUS FailedPutSlice(ISC_STATUS* status, isc_db_handle*, isc_tr_handle*, ISC_QUAD*,
                          const ISC_ARRAY_DESC*, void*, ISC_LONG*) {
    return FailStatus(status, isc_io_error);
}

// A database with the table ARR of array columns of every element kind.
class ArrayTest : public ::testing::Test {
protected:
    ArrayTest() {
        UseTestParams(db, file.Path());
        // The queries in these tests are given a database and no transaction, so they depend on
        // this default.
        db.SetDefaultTransaction(&tr);
        db.Open();
        tr.StartTransaction();
        ExecuteImmediate(tr, "create table ARR (ID integer, I integer[1:5], S smallint[1:3, 1:4], "
                             "V varchar(10)[1:3], D date[1:2], C char(4)[1:2], "
                             "T timestamp[0:1], TM time[1:2], DB double precision[1:2], "
                             "F float[1:2], N numeric(9, 2)[1:2], BG bigint[1:2])");
        // The new table can be used by other statements once its creation is committed, hence the
        // second StartTransaction before the tests run.
        tr.Commit();
        tr.StartTransaction();
        select.SetDatabase(&db);
    }

    // Inserts row `id` with `value` in `column` through a parameter.
    void Insert(int id, const std::string& column, const Variant& value) {
        TpDVXQuery insert;
        insert.SetDatabase(&db);
        insert.SQL().SetText("insert into ARR (ID, " + column + ") values (:id, :value)");
        // Comes before the parameters are set, because preparing attaches the array descriptor
        // that SetAsVariant needs to check and convert the value.
        insert.Prepare();
        insert.ParamByName("id").SetAsInteger(id);
        // The elements are sent to the server here, not by ExecQuery, so a bad shape or a failed
        // slice call raises at this line.
        insert.ParamByName("value").SetAsVariant(value);
        insert.ExecQuery();
    }

    // The row's column, fetched (the cursor stays open on it).
    TDVXXSQLVAR& Fetch(int id, const std::string& column) {
        // `select` is shared by the calls, so a reference returned earlier should not be used
        // after the next Fetch.
        select.Close();
        select.SQL().SetText("select " + column + " from ARR where ID = " + std::to_string(id));
        select.ExecQuery();
        EXPECT_FALSE(select.Eof());
        return select.Fields(0);
    }

    // The server's own reading of one element (its text).
    std::string Subscript(int id, const std::string& element) {
        // Uses a query of its own, leaving the cursor of `select` untouched. The cast makes the
        // server format the value, which checks the stored data without this library's array
        // reading. `element` may be any expression, not just a subscript.
        TpDVXQuery query;
        query.SetDatabase(&db);
        query.SQL().SetText("select cast(" + element +
                            " as varchar(40)) from ARR where ID = " + std::to_string(id));
        query.ExecQuery();
        return query.Fields(0).IsNull() ? "<null>" : query.Fields(0).AsString();
    }

    // Members are destroyed in reverse order, so the queries and the connection are gone before
    // the database file is removed.
    TempDatabase file;
    TDVXDatabase db;
    TDVXTransaction tr;
    TpDVXQuery select;
};

} // namespace

TEST_F(ArrayTest, DescriptorsAttachedAtPrepare) {
    select.SQL().SetText("select ID, I, S, V, C, BG from ARR");
    select.Prepare();
    struct Case {
        const char* column;
        TFieldType kind;
        std::vector<std::pair<int, int>> bounds;
        int sliceSize;
    };
    const Case cases[] = {
        {"I", ftInteger, {{1, 5}}, 20},        {"S", ftSmallint, {{1, 3}, {1, 4}}, 24},
        {"V", ftString, {{1, 3}}, 3 * 12 + 2}, {"C", ftString, {{1, 2}}, 8},
        {"BG", ftLargeint, {{1, 2}}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TDVXXSQLVAR& column = select.FieldByName(c.column);
        ASSERT_NE(column.ArrayObject(), nullptr);
        const TpDVXArray& array = *column.ArrayObject();
        EXPECT_EQ(array.TableName(), "ARR");
        EXPECT_EQ(array.FieldName(), c.column);
        EXPECT_EQ(array.ElementKind(), c.kind);
        ASSERT_EQ(array.DimensionCount(), static_cast<int>(c.bounds.size()));
        for (int dim = 0; dim < array.DimensionCount(); ++dim) {
            EXPECT_EQ(array.DimensionBounds(dim), c.bounds[static_cast<std::size_t>(dim)]);
        }
        // Dimensions are numbered from 0, so the count itself is the first index out of range.
        EXPECT_EQ(ClientCode([&] { array.DimensionBounds(array.DimensionCount()); }), 60);
        EXPECT_EQ(column.ArraySize(), c.sliceSize);
    }
    // A plain column has no array object, and the calls meant for arrays raise client error 59
    // instead of returning a default.
    EXPECT_EQ(select.FieldByName("ID").ArrayObject(), nullptr);
    EXPECT_EQ(ClientCode([&] { select.FieldByName("ID").CheckArrayColumn(); }), 59);
    EXPECT_EQ(ClientCode([&] { select.FieldByName("ID").ArraySize(); }), 59);

    // The same entries prepared for other columns get those columns' descriptors.
    select.SQL().SetText("select S, I from ARR");
    select.Prepare();
    // Entry 0 was the plain column ID in the first statement, so it has to gain a descriptor here.
    EXPECT_EQ(select.Fields(0).ArrayObject()->FieldName(), "S");
    EXPECT_EQ(select.Fields(1).ArraySize(), 20);
}

TEST_F(ArrayTest, EveryElementKindRoundTrips) {
    const TDateTime day = EncodeDate(2024, 2, 29);
    const TDateTime noon = EncodeTime(12, 30, 15, 250);
    std::vector<Variant> shorts;
    for (int i = 1; i <= 12; ++i) {
        // Gives -600 for i = 1 up to 500 for i = 12. S[2,3] is element (2 - 1) * 4 + 3 = 7 in
        // row-major order, and 7 * 100 - 700 = 0 is what the server must report.
        shorts.emplace_back(i * 100 - 700);
    }
    struct Case {
        const char* column;
        Variant value;
        // The library's texts use a decimal comma, the server's a point, so 0.5 is "0,5" here and
        // "0.50000000" in `serverText`.
        std::vector<std::string> readBack; // element texts, row-major
        const char* element;               // read by the server
        const char* serverText;
    };
    // An element inside a stored array cannot stay null. It comes back as the base value of its
    // kind: 0 for an integer, a single space for V, 17 November 1858 for a date and midnight for a
    // time. C is padded to its four characters, and -1.25 covers a timestamp before day zero.
    const Case cases[] = {
        {"I",
         MakeArray({{1, 5}}, {10, -20, 30, Null(), 2147483647}),
         {"10", "-20", "30", "0", "2147483647"},
         "I[3]",
         "30"},
        {"S",
         MakeArray({{1, 3}, {1, 4}}, shorts),
         {"-600", "-500", "-400", "-300", "-200", "-100", "0", "100", "200", "300", "400", "500"},
         "S[2,3]",
         "0"},
        {"V",
         MakeArray({{1, 3}}, {"ab", Null(), "full-width"}),
         {"ab", " ", "full-width"},
         "V[3]",
         "full-width"},
        {"D",
         MakeArray({{1, 2}}, {VarFromDateTime(day), Null()}),
         {DateTimeToStr(day), DateTimeToStr(EncodeDate(1858, 11, 17))},
         "D[1]",
         "2024-02-29"},
        {"C", MakeArray({{1, 2}}, {"xy", "wxyz"}), {"xy  ", "wxyz"}, "C[1]", "xy  "},
        {"T",
         MakeArray({{0, 1}}, {VarFromDateTime(day + noon), VarFromDateTime(-1.25)}),
         {DateTimeToStr(day + noon), DateTimeToStr(-1.25)},
         "T[0]",
         "2024-02-29 12:30:15.2500"},
        {"TM",
         MakeArray({{1, 2}}, {VarFromDateTime(noon), Variant()}),
         {DateTimeToStr(noon), DateTimeToStr(0.0)},
         "TM[1]",
         "12:30:15.2500"},
        {"DB",
         MakeArray({{1, 2}}, {0.1, -1e300}),
         {"0,1", "-1E300"},
         "DB[2]",
         "-1.000000000000000e+300"},
        {"F", MakeArray({{1, 2}}, {0.5, 1024}), {"0,5", "1024"}, "F[1]", "0.50000000"},
        {"N", MakeArray({{1, 2}}, {12.34, Variant(-5)}), {"12,34", "-5"}, "N[1]", "12.34"},
        {"BG",
         MakeArray({{1, 2}}, {Variant(static_cast<long long>(1) << 40), 7}),
         {"1099511627776", "7"},
         "BG[1]",
         "1099511627776"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Insert(++id, c.column, c.value);
        Variant read = Fetch(id, c.column).GetArrayValues();
        EXPECT_EQ(VarArrayDimCount(read), VarArrayDimCount(c.value));
        // The lower bound must survive as well: T starts at 0 while the other columns start at 1.
        EXPECT_EQ(VarArrayLowBound(read, 1), VarArrayLowBound(c.value, 1));
        EXPECT_EQ(ElementTexts(read), c.readBack);
        EXPECT_EQ(Subscript(id, c.element), c.serverText);
    }
    // The text of a VARYING element reaches the server as written, with nothing appended.
    EXPECT_EQ(Subscript(3, "char_length(V[1])"), "2");
}

TEST_F(ArrayTest, ANullOrUnstoredArrayReadsAsNulls) {
    ExecuteImmediate(tr, "insert into ARR (ID) values (1)");
    TDVXXSQLVAR& column = Fetch(1, "S");
    EXPECT_TRUE(column.IsNull());
    Variant read = column.GetArrayValues();
    EXPECT_EQ(VarArrayDimCount(read), 2);
    // Unlike a null element in a stored array, a column without an array gives real nulls, 3 * 4 =
    // 12 of them, in the shape taken from the column's descriptor.
    EXPECT_EQ(ElementTexts(read), std::vector<std::string>(12, "<null>"));
}

TEST_F(ArrayTest, ShapeAndElementsAreChecked) {
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into ARR (ID, I, S, V) values (1, :i, :s, :v)");
    // The statement is prepared but not executed; the checks below are made by SetAsVariant
    // itself.
    insert.Prepare();
    TDVXXSQLVAR& i = insert.ParamByName("i");
    TDVXXSQLVAR& s = insert.ParamByName("s");
    TDVXXSQLVAR& v = insert.ParamByName("v");
    // More dimensions than the column: client error 60; another extent: the bounds error.
    EXPECT_EQ(ClientCode([&] { i.SetAsVariant(MakeArray({{1, 5}, {1, 1}}, {})); }), 60);
    EXPECT_THROW(i.SetAsVariant(MakeArray({{1, 6}}, {1, 2, 3, 4, 5, 6})), EVariantError);
    EXPECT_THROW(s.SetAsVariant(MakeArray({{1, 3}, {1, 3}}, {})), EVariantError);
    // Twelve elements are as many as S holds, but in one dimension instead of two, so a matching
    // total is not enough.
    EXPECT_THROW(s.SetAsVariant(MakeArray({{1, 12}}, {})), EDVXClientError);
    // Other bounds of the same extents are fine.
    i.SetAsVariant(MakeArray({{0, 4}}, {1, 2, 3, 4, 5}));
    // An element longer than the column's text, or out of the element's range.
    EXPECT_EQ(ClientCode([&] { v.SetAsVariant(MakeArray({{1, 3}}, {"eleven char"})); }), 33);
    EXPECT_EQ(ClientCode([&] { s.SetAsVariant(MakeArray({{1, 3}, {1, 4}}, {40000})); }), 33);
}

TEST_F(ArrayTest, FailedSliceCallsRaise) {
    Insert(1, "I", MakeArray({{1, 5}}, {1, 2, 3, 4, 5}));
    TDVXXSQLVAR& column = Fetch(1, "I");
    {
        // Installed after the row has been written and fetched with the real calls, and limited to
        // this block so that the entry point is restored at its end.
        ReplaceEntryPoint<decltype(ClientApi::isc_array_get_slice)> failing{
            ClientApi::isc_array_get_slice, &FailedGetSlice};
        // Fetching the row does not yet read the elements; GetArrayValues makes the slice call, so
        // the failure appears here.
        EXPECT_THROW(column.GetArrayValues(), EDVXInterBaseError);
    }
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into ARR (ID, I) values (2, :i)");
    insert.Prepare();
    ReplaceEntryPoint<decltype(ClientApi::isc_array_put_slice)> failing{
        ClientApi::isc_array_put_slice, &FailedPutSlice};
    // The put call happens while the parameter is being set, so the insert fails before it is
    // executed.
    EXPECT_THROW(insert.ParamByName("i").SetAsVariant(MakeArray({{1, 5}}, {1})),
                 EDVXInterBaseError);
}

TEST(VariantRtnTests, WalksVisitTheLastIndexFastest) {
    Variant array = CreateVarArray({{1, 2}, {0, 2}}, varVariant);
    std::vector<std::string> order;
    WalkForRead(array, [&](Variant& element, const std::vector<int>& indices, bool&) {
        // Encodes the indices in the value, so [2, 1] holds 21 and the texts collected below show
        // the order of the visits.
        element = indices[0] * 10 + indices[1];
    });
    WalkForWrite(array, [&](const Variant& element, const std::vector<int>& indices, bool& go) {
        order.push_back(element.AsString());
        // Clearing the flag ends the walk after the current element: "20" is still recorded, while
        // 21 and 22 are not visited.
        go = !(indices[0] == 2 && indices[1] == 0);
    });
    EXPECT_EQ(order, (std::vector<std::string>{"10", "11", "12", "20"}));
    EXPECT_EQ(VarArrayGet(array, {2, 1}).AsInteger(), 21);

    Variant a = VarArrayOf({1, "two", 3.5});
    Variant b = VarArrayOf({1, "two", 4});
    EXPECT_TRUE(VarArraysEqual(a, b, 1));
    // The third argument is an index from 0 and not a count: index 2 brings in 3.5 against 4,
    // where a count of 2 would still find the arrays equal.
    EXPECT_FALSE(VarArraysEqual(a, b, 2));
    EXPECT_FALSE(VarArraysEqual(a, b, 3)); // past the end
    // Comparing with a variant that is no array gives false, whereas walking one raises
    // EVariantError.
    EXPECT_FALSE(VarArraysEqual(a, Variant(1), 0));
    EXPECT_THROW(WalkForRead(b = Variant(1), [](Variant&, const std::vector<int>&, bool&) {}),
                 EVariantError);
}
