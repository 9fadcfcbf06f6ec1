/*
 * Checks the table that maps blob subtypes to a read and a write procedure, first on its own and
 * then through a database component. Procedures change the buffer in place, so the text left
 * behind shows which one ran. Filtering is expected for negative subtypes with a non-empty buffer,
 * and the table stays sorted by subtype.
 */
#include "dbclient/IBBlobFilter.h"

#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"

namespace {

// The tag is captured by value because the procedure outlives the argument string.
TBlobFilterProc Append(const std::string& tag) {
    return [tag](std::string& buffer) { buffer += tag; };
}

} // namespace

TEST(TIBBlobFilters, OnlyNegativeSubtypesWithDataAreFiltered) {
    TIBBlobFilters filters;
    std::string buffer = "data";
    filters.Apply(buffer, true, -1); // nothing registered
    EXPECT_EQ(buffer, "data");

    filters.Add(-5, Append("<r5"), Append(">w5"));
    filters.Add(-1, Append("<r1"), nullptr);
    // Subtypes 1 and 0 get procedures too, yet the cases below expect their data back unchanged.
    filters.Add(1, Append("<text"), Append(">text"));
    filters.Add(0, Append("<bytes"), Append(">bytes"));

    struct Case {
        std::int32_t subtype;
        bool reading;
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {-5, true, "a", "a<r5"}, {-5, false, "a", "a>w5"}, {-1, true, "a", "a<r1"},
        {-1, false, "a", "a"},   {-3, true, "a", "a"},     {1, true, "a", "a"},
        {0, false, "a", "a"},    {-5, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.subtype << (c.reading ? " read" : " write"));
        std::string data = c.input;
        filters.Apply(data, c.reading, c.subtype);
        EXPECT_EQ(data, c.expected);
    }
}

TEST(TIBBlobFilters, FindOrdersBySubtype) {
    TIBBlobFilters filters;
    for (std::int32_t subtype : {-2, -9, -4, -7}) {
        filters.Add(subtype, Append("r"), Append("w"));
    }
    int index = -1;
    EXPECT_TRUE(filters.Find(-4, index));
    EXPECT_EQ(index, 2); // -9, -7, -4, -2
    // A failed search reports the place where the subtype would go: -5 sorts between -7 and -4, so
    // 2; 0 comes after all four entries, so 4.
    EXPECT_FALSE(filters.Find(-5, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(filters.Find(0, index));
    EXPECT_EQ(index, 4);

    // A later registration of a subtype replaces its procedures.
    filters.Add(-4, Append("R"), nullptr);
    EXPECT_EQ(filters.Count(), 4);
    std::string data;
    (*filters.FilterFor(-4, true))(data);
    EXPECT_EQ(data, "R");
    EXPECT_EQ(filters.FilterFor(-4, false), nullptr);
}

TEST(TIBBlobFilters, DatabasePassesBuffersThroughItsTable) {
    TDVXDatabase database;
    database.BlobFilters().Add(
        -2, [](std::string& buffer) { buffer = "decoded:" + buffer; }, nullptr);
    std::string buffer = "xyz";
    database.ApplyBlobFilter(buffer, true, -2);
    EXPECT_EQ(buffer, "decoded:xyz");
    // No write procedure is registered, so this pass must not add a second prefix.
    database.ApplyBlobFilter(buffer, false, -2);
    EXPECT_EQ(buffer, "decoded:xyz");
}
