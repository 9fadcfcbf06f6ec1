// Parameter and column lists and their typed values on heap descriptors (no server).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/dvx.h"
#include "tests/support/ErrorChecks.h"

namespace {

// A one-column list whose column has the type, length and scale a describe would give.
class Column {
public:
    // The type is stored with its lowest bit set, which marks the column nullable and makes
    // Initialize allocate a null indicator. The indicator is then zeroed, so the column starts as
    // not null. The query may be null; when given, it supplies the options and dialect that the
    // getters follow.
    Column(short type, int length, int scale = 0, TDVXQuery* query = nullptr) : list(query, false) {
        list.SetCount(1);
        XSQLVAR& record = *list.Vars(0).Data();
        record.sqltype = static_cast<ISC_SHORT>(type | 1);
        record.sqllen = static_cast<ISC_SHORT>(length);
        record.sqlscale = static_cast<ISC_SHORT>(scale);
        // This must come after the type and length are filled in, because Initialize sizes the
        // data buffer from them. It must also come before the indicator is written, since sqlind
        // points nowhere until then.
        list.Initialize();
        *record.sqlind = 0;
    }
    // Copies the raw bytes of the value into the column buffer without converting them. Nothing
    // checks the size, so T must have the width of the column's type; this is why callers spell
    // out Store<ISC_SHORT>(-5) instead of letting a plain int be deduced.
    template <class T> Column& Store(const T& value) {
        std::memcpy(var().Data()->sqldata, &value, sizeof value);
        return *this;
    }
    // Writes CHAR data, which has no length prefix. It adds no padding, so a caller passes the
    // blanks itself, as in "ab        " for a length of 10. The text must not be longer than the
    // column.
    Column& StoreText(const std::string& text) {
        std::memcpy(var().Data()->sqldata, text.data(), text.size());
        return *this;
    }
    // Writes VARCHAR data in its wire layout: a two-byte length, then the characters. For "12" the
    // buffer holds the number 2 followed by two characters. The buffer must have room for the text
    // plus these two bytes.
    Column& StoreVarying(const std::string& text) {
        auto length = static_cast<ISC_SHORT>(text.size());
        std::memcpy(var().Data()->sqldata, &length, 2);
        std::memcpy(var().Data()->sqldata + 2, text.data(), text.size());
        return *this;
    }
    TDVXXSQLVAR& var() { return list.Vars(0); }

    TDVXXSQLDA list;
};

// A statement on a disconnected database of the given dialect: the values' date and
// number rules follow it.
class DialectQuery {
public:
    // No connection is opened. The dialect is set on the database, and the query reaches it
    // through the pointer passed to SetDatabase.
    explicit DialectQuery(int dialect) {
        database.SetSQLDialect(dialect);
        query.SetDatabase(&database);
    }
    // Declared before the query so that it is destroyed after it: the query holds a pointer to
    // this object.
    TDVXDatabase database;
    TDVXQuery query;
};

// Reads the raw stored value, past the getters and their conversions. T must match the type the
// last setter chose, because the size is not checked. Copying the bytes avoids any alignment
// demand on the buffer.
template <class T> T ReadData(const TDVXXSQLVAR& var) {
    T value;
    std::memcpy(&value, var.Data()->sqldata, sizeof value);
    return value;
}

} // namespace

// Goes from 3 entries to 1 and then to 5, to show that entry objects outlive both a smaller count
// and a reallocated descriptor.
TEST(XSQLDATests, CountGrowsTheDescriptorAndKeepsEntriesForReuse) {
    TDVXXSQLDA list(nullptr, true);
    EXPECT_EQ(list.Descriptor(), nullptr);
    list.SetCount(3);
    ASSERT_NE(list.Descriptor(), nullptr);
    EXPECT_EQ(list.Descriptor()->version, SQLDA_VERSION1);
    EXPECT_EQ(list.Descriptor()->sqln, 3);
    EXPECT_EQ(list.Descriptor()->sqld, 3);
    TDVXXSQLVAR* second = &list.Vars(1);
    EXPECT_EQ(second->Data(), &list.Descriptor()->sqlvar[1]);
    second->SetAsString("kept");

    // Shrinking lowers the descriptor's count but not the number of entry objects, so Size stays
    // 3. Vars checks its index against the current count, which is why index 1 now raises client
    // error 23 although its entry still exists.
    list.SetCount(1);
    EXPECT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Descriptor()->sqln, 1);
    EXPECT_EQ(ClientCode([&] { list.Vars(1); }), 23);
    EXPECT_EQ(ClientCode([&] { list.Vars(-1); }), 23);

    list.SetCount(5); // grows: the descriptor moves, the entries stay
    // Callers may hold on to an entry's address across SetCount, but not to its Data pointer: the
    // entry is pointed at its slot in the new descriptor.
    EXPECT_EQ(&list.Vars(1), second);
    EXPECT_EQ(second->Data(), &list.Descriptor()->sqlvar[1]);
    EXPECT_EQ(second->AsString(), "kept");
    EXPECT_EQ(list.Vars(4).Data(), &list.Descriptor()->sqlvar[4]);
}

// Entries 0, 2 and 3 end up with the same name once case is ignored, while entry 1 stands apart as
// the control.
TEST(XSQLDATests, NamesAreFoundWithoutRegardToCaseAndSharedNamesShareValues) {
    TDVXXSQLDA list(nullptr, true);
    list.SetCount(4);
    list.AddName("a", 0);
    list.AddName("b", 1);
    list.AddName("A", 2);
    list.AddName("a", 3);
    EXPECT_EQ(list.Vars(0).Name(), "A"); // no statement: names are upper-cased
    EXPECT_TRUE(list.HasEqualNames());
    EXPECT_EQ(list.FindByName("a"), &list.Vars(3)); // the most recently added
    EXPECT_EQ(list.FindByName("B"), &list.Vars(1));
    EXPECT_EQ(list.FindByName("  b "), &list.Vars(1)); // without dialect 3: trimmed
    EXPECT_EQ(list.FindByName("c"), nullptr);

    // A write through one entry reaches the others of the same name. Entry 1 has another name and
    // stays null.
    list.Vars(2).SetAsString("x");
    for (int i : {0, 2, 3}) {
        EXPECT_EQ(list.Vars(i).AsString(), "x") << i;
    }
    EXPECT_TRUE(list.Vars(1).IsNull());
    // The null state is shared like the value: it is set through the first entry and read back
    // through the last.
    list.Vars(0).SetIsNull(true);
    EXPECT_TRUE(list.Vars(3).IsNull());

    // A column list does not share values.
    TDVXXSQLDA columns(nullptr, false);
    columns.SetCount(2);
    columns.AddName("ID", 0);
    columns.AddName("ID", 1);
    EXPECT_FALSE(columns.HasEqualNames());
}

// The same two names are added twice, before and after the option for upper-casing old names is
// switched on.
TEST(XSQLDATests, DialectThreeKeepsQuotedAndSpecialNamesAsGiven) {
    DialectQuery d3(3);
    TDVXXSQLDA list(&d3.query, true);
    list.SetCount(2);
    list.AddName("Mixed", 0);
    list.AddName("with blank", 1);
    EXPECT_EQ(list.Vars(0).Name(), "Mixed");
    // Keeping the case of a name does not make the lookup case-sensitive: the stored "Mixed" is
    // still found as "MIXED".
    EXPECT_EQ(list.FindByName("MIXED"), &list.Vars(0));
    EXPECT_EQ(list.FindByName(" mixed"), nullptr); // not trimmed in dialect 3

    // The names are added again after the option changes. An ordinary name is now upper-cased,
    // while one with a blank, which could only be written in quotes, keeps its form.
    d3.database.SetUpperOldNames(true);
    list.SetCount(2);
    list.AddName("Mixed", 0);
    list.AddName("with blank", 1);
    EXPECT_EQ(list.Vars(0).Name(), "MIXED");
    EXPECT_EQ(list.Vars(1).Name(), "with blank");
}

// Columns 0 and 1 have no alias and get a generated one; the rest repeat an alias, so that
// Initialize has to make the names unique.
TEST(XSQLDATests, InitializeNamesColumnsAndSizesBuffers) {
    struct Described {
        short type;
        int length;
        const char* alias;
    };
    // An alias of 31 characters fills the descriptor's 32-byte name field apart from the closing
    // zero, leaving no room to append a number.
    const std::string longAlias(31, 'L');
    const Described described[] = {
        {SQL_VARYING, 10, ""},
        {SQL_TEXT, 0, ""},
        {SQL_LONG, 4, "ID"},
        {SQL_INT64, 8, "ID"},
        {SQL_DOUBLE, 8, "id"},
        {SQL_BOOLEAN, 1, longAlias.c_str()},
        {SQL_TYPE_DATE, 4, longAlias.c_str()},
    };
    TDVXXSQLDA list(nullptr, false);
    list.SetCount(std::size(described));
    for (int i = 0; i < list.Count(); ++i) {
        XSQLVAR& record = *list.Vars(i).Data();
        // Odd positions get the nullable bit. The checks below use the same parity to tell which
        // columns must have a null indicator.
        record.sqltype = static_cast<ISC_SHORT>(described[i].type | (i % 2));
        record.sqllen = static_cast<ISC_SHORT>(described[i].length);
        record.aliasname_length = static_cast<ISC_SHORT>(std::strlen(described[i].alias));
        std::memcpy(record.aliasname, described[i].alias, record.aliasname_length);
    }
    list.Initialize();
    // Without a statement names are stored upper-cased; the descriptor keeps the alias.
    const char* names[] = {"F_1", "F_2", "ID", "ID2", "ID3"};
    // The third "id" becomes "id3" here but "ID3" as a name: the number is added to the alias in
    // its described case, and upper-casing touches the entry's name alone.
    const char* aliases[] = {"F_1", "F_2", "ID", "ID2", "id3"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list.Vars(i).Name(), names[i]) << i;
        EXPECT_EQ(std::string(list.Vars(i).Data()->aliasname), aliases[i]);
        EXPECT_EQ(list.Vars(i).Data()->aliasname_length, std::strlen(aliases[i]));
    }
    EXPECT_EQ(list.Vars(5).Name(), longAlias);
    // The number replaces the last character instead of being appended, so the unique name stays
    // at 31 characters: 30 letters and "2".
    EXPECT_EQ(list.Vars(6).Name(), std::string(30, 'L') + "2");
    EXPECT_EQ(list.FindByName("id2"), &list.Vars(3));

    // A VARCHAR of 10 needs 12 bytes because of its two-byte length prefix. The CHAR of length 0
    // is still expected to have one readable byte.
    const std::size_t sizes[] = {12, 1, 4, 8, 8, 1, 4};
    for (int i = 0; i < list.Count(); ++i) {
        const TDVXXSQLVAR& var = list.Vars(i);
        // DescribedType leaves out the nullable bit, so it equals the plain type at odd positions
        // too.
        EXPECT_EQ(var.DescribedType(), described[i].type);
        EXPECT_NE(var.Data()->sqldata, nullptr);
        EXPECT_EQ(var.Data()->sqlind != nullptr, i % 2 == 1) << i;
        // The buffer holds a value of the described size (zeroed).
        EXPECT_TRUE(std::all_of(var.Data()->sqldata, var.Data()->sqldata + sizes[i],
                                [](char c) { return c == 0; }));
    }

    // A type that is not known makes Initialize raise client error 30 instead of guessing a buffer
    // size.
    list.Vars(0).Data()->sqltype = 1000;
    EXPECT_EQ(ClientCode([&] { list.Initialize(); }), 30);
}

// Each row stores one raw value and lists what every getter should make of it. Scaled columns take
// the unscaled integer: 12345 with scale -2 reads as 123,45.
TEST(XSQLVARTests, GettersByType) {
    // nullopt: the getter raises client error 33.
    struct Case {
        const char* what;
        std::function<void(Column&)> store;
        short type;
        int length;
        int scale;
        // The expected texts use a decimal comma and dates in day.month.year order.
        std::string text;
        // AsInteger and AsInt64 treat scaled 64-bit values differently. With -123456789 at scale
        // -4, which is -12345.6789, AsInteger rounds to -12346 while AsInt64 cuts off to -12345.
        std::optional<std::int32_t> integer;
        std::optional<std::int64_t> int64;
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the expected number is one
        // less. The same value does not fit 32 bits, hence the error from AsInteger.
        std::optional<double> number;
        // An integer column with decimal places comes out as a double variant; without them it
        // stays an integer variant of its own width.
        TVarType variantType;
    };
    const Case cases[] = {
        {"varying", [](Column& c) { c.StoreVarying("12"); }, SQL_VARYING, 10, 0, "12", 12, 12, 12,
         varString},
        {"text", [](Column& c) { c.StoreText("ab        "); }, SQL_TEXT, 10, 0, "ab        ",
         std::nullopt, std::nullopt, std::nullopt, varString},
        {"double", [](Column& c) { c.Store(2.5); }, SQL_DOUBLE, 8, 0, "2,5", 2, 2, 2.5, varDouble},
        {"float", [](Column& c) { c.Store(-0.5f); }, SQL_FLOAT, 4, 0, "-0,5", 0, 0, -0.5,
         varDouble},
        {"short", [](Column& c) { c.Store<ISC_SHORT>(-5); }, SQL_SHORT, 2, 0, "-5", -5, -5, -5,
         varInteger},
        {"numeric(9,2)", [](Column& c) { c.Store<ISC_LONG>(12345); }, SQL_LONG, 4, -2, "123,45",
         123, 123, 123.45, varDouble},
        {"bigint beyond doubles", [](Column& c) { c.Store<ISC_INT64>(9007199254740993LL); },
         SQL_INT64, 8, 0, "9007199254740993", std::nullopt, 9007199254740993LL, 9007199254740992.0,
         varInt64},
        {"numeric(18,4)", [](Column& c) { c.Store<ISC_INT64>(-123456789); }, SQL_INT64, 8, -4,
         "-12345,6789", -12346, -12345, -12345.6789, varDouble},
        {"numeric(18,6)", [](Column& c) { c.Store<ISC_INT64>(1500000); }, SQL_INT64, 8, -6, "1,5",
         2, 1, 1.5, varDouble},
        {"boolean", [](Column& c) { c.Store<unsigned char>(1); }, SQL_BOOLEAN, 1, 0, "True", 1,
         std::nullopt, 1.0, varBoolean},
        {"interbase boolean", [](Column& c) { c.Store<ISC_SHORT>(0); }, SQL_IB_BOOLEAN, 2, 0,
         "False", 0, std::nullopt, 0.0, varBoolean},
        {"timestamp",
         [](Column& c) {
             // The date part counts days from 17 November 1858, so 15018 is 30 December 1899, day
             // zero of TDateTime. The time part counts ten-thousandths of a second: 432000000 is
             // 43200 seconds, or noon.
             c.Store(ISC_TIMESTAMP{15018, 432000000});
         },
         SQL_TIMESTAMP, 8, 0, "30.12.1899 12:00:00", std::nullopt, std::nullopt, std::nullopt,
         varDate},
        {"date", [](Column& c) { c.Store<ISC_DATE>(15019); }, SQL_TYPE_DATE, 4, 0, "31.12.1899",
         std::nullopt, std::nullopt, std::nullopt, varDate},
        {"blob",
         [](Column& c) {
             // The column holds just the blob's id, not its content, so the text getter answers
             // with a fixed marker.
             c.Store(ISC_QUAD{1, 2});
         },
         SQL_BLOB, 8, 0, "(Blob)", std::nullopt, std::nullopt, std::nullopt, varString},
        {"array",
         [](Column& c) {
             c.Store(ISC_QUAD{1, 2});
         },
         SQL_ARRAY, 8, 0, "(Array)", std::nullopt, std::nullopt, std::nullopt, varString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Column column(c.type, c.length, c.scale);
        c.store(column);
        TDVXXSQLVAR& var = column.var();
        EXPECT_FALSE(var.IsNull());
        EXPECT_EQ(var.AsString(), c.text);
        if (c.integer) {
            EXPECT_EQ(var.AsInteger(), *c.integer);
        } else {
            EXPECT_EQ(ClientCode([&] { var.AsInteger(); }), 33);
        }
        if (c.int64) {
            EXPECT_EQ(var.AsInt64(), *c.int64);
        } else {
            EXPECT_EQ(ClientCode([&] { var.AsInt64(); }), 33);
        }
        if (c.number) {
            EXPECT_DOUBLE_EQ(var.AsDouble(), *c.number);
        } else {
            EXPECT_EQ(ClientCode([&] { var.AsDouble(); }), 33);
        }
        EXPECT_EQ(var.AsVariant().VarType(), c.variantType);

        // Null reads as nothing, whatever the type.
        var.SetIsNull(true);
        EXPECT_EQ(var.AsString(), "");
        // The null test comes before any conversion: for the text and blob rows this same call
        // raised client error 33 a moment ago and now gives 0.
        EXPECT_EQ(var.AsInteger(), 0);
        EXPECT_TRUE(var.AsVariant().IsNull());
    }
}

TEST(XSQLVARTests, ExactNumbersDatesAndIdentifiers) {
    Column bigint(SQL_INT64, 8);
    bigint.Store<ISC_INT64>(9007199254740993LL);
    // The value is 2^53 + 1, so a detour through a double would show up as a lost last digit.
    EXPECT_EQ(bigint.var().AsVariant().AsInt64(), 9007199254740993LL);
    EXPECT_EQ(bigint.var().AsComp(), 9007199254740993LL);
    // Overflow raises instead of wrapping or giving 0.
    bigint.Store<ISC_INT64>(std::numeric_limits<std::int64_t>::max());
    // Currency keeps four decimal places in a 64-bit integer, so the value would have to be
    // multiplied by 10000, which the largest 64-bit number does not survive.
    EXPECT_EQ(ClientCode([&] { bigint.var().AsCurrency(); }), 33);
    EXPECT_EQ(ClientCode([&] { bigint.var().AsInteger(); }), 33);
    Column huge(SQL_DOUBLE, 8);
    huge.Store(1e300);
    EXPECT_EQ(ClientCode([&] { huge.var().AsCurrency(); }), 33);
    EXPECT_EQ(ClientCode([&] { huge.var().AsInteger(); }), 33);
    EXPECT_EQ(ClientCode([&] { huge.var().AsInt64(); }), 33);

    Column money(SQL_INT64, 8, -6);
    money.Store<ISC_INT64>(-1234567891); // -1234.567891
    // Currency has four places, so -1234.567891 is rounded to -1234.5679, raw -12345679.
    EXPECT_EQ(money.var().AsCurrency().Raw(), -12345679);
    // Six decimal places are more than Currency can carry, so the stored integer and its scale are
    // taken over unchanged.
    TBcd bcd = money.var().AsBcd();
    EXPECT_EQ(bcd.Value, -1234567891);
    EXPECT_EQ(bcd.Scale, 6);
    // AsComp rounds to the nearest whole number: -1234.567891 gives -1235, not -1234.
    EXPECT_EQ(money.var().AsComp(), -1235);
    Column narrow(SQL_LONG, 4, -2);
    narrow.Store<ISC_LONG>(1999);
    EXPECT_EQ(narrow.var().AsCurrency().Raw(), 199900);
    EXPECT_EQ(narrow.var().AsBcd().Value, 199900); // through Currency: 4 places
    EXPECT_EQ(narrow.var().AsBcd().Scale, 4);

    Column stamp(SQL_TIMESTAMP, 8);
    stamp.Store(ISC_TIMESTAMP{15018, 432000000});
    EXPECT_DOUBLE_EQ(stamp.var().AsDateTime(), 0.5);
    TTimeStamp ts = stamp.var().AsTimeStamp();
    // A TTimeStamp counts its days from the start of year 1, where 30 December 1899 is day 693594,
    // and its time in milliseconds.
    EXPECT_EQ(ts.Date, 693594);
    EXPECT_EQ(ts.Time, 43200000);
    // Before 30 December 1899 the time is taken away from the day.
    stamp.Store(ISC_TIMESTAMP{15017, 216000000});
    // Day 15017 is one day before day zero, giving -1, and 6:00 is a quarter of a day. The
    // fraction counts away from zero, so the result is -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(stamp.var().AsDateTime(), -1.25);
    EXPECT_EQ(stamp.var().AsString(), "29.12.1899 6:00:00");

    Column time(SQL_TYPE_TIME, 4);
    time.Store<ISC_TIME>(648000000); // 18:00
    // A bare time is placed on day 0 of the TTimeStamp count, which is -693594 as a TDateTime.
    // Since that is negative, the 0.75 for 18:00 is subtracted.
    EXPECT_DOUBLE_EQ(time.var().AsDateTime(), -693594.75);
    EXPECT_EQ(time.var().AsString(), "18:00:00");
    EXPECT_EQ(time.var().AsTimeStamp().Date, 0);
    EXPECT_EQ(time.var().AsTimeStamp().Time, 64800000);

    Column text(SQL_VARYING, 20);
    text.StoreVarying("05.03.2024");
    EXPECT_DOUBLE_EQ(text.var().AsDateTime(), EncodeDate(2024, 3, 5));
    text.StoreVarying("not a date");
    EXPECT_EQ(ClientCode([&] { text.var().AsDateTime(); }), 33);

    Column blob(SQL_BLOB, 8);
    blob.Store(ISC_QUAD{7, 9});
    EXPECT_EQ(blob.var().AsQuad().gds_quad_high, 7);
    EXPECT_EQ(blob.var().AsQuad().gds_quad_low, 9u);
    // The variant spells the marker in capitals, unlike AsString, which gives "(Blob)".
    EXPECT_EQ(blob.var().AsVariant().AsString(), "(BLOB)");
    // These two getters do not try to convert text; a VARCHAR column raises client error 33.
    EXPECT_EQ(ClientCode([&] { text.var().AsQuad(); }), 33);
    EXPECT_EQ(ClientCode([&] { text.var().AsBoolean(); }), 33);
}

// AsDateTime and AsTimeStamp over every type: the time keeps its ten-thousandths as a
// date-time and only its milliseconds as a time stamp. nullopt: client error 33.
TEST(XSQLVARTests, DateGettersByType) {
    struct Case {
        const char* what;
        std::function<void(Column&)> store;
        short type;
        int length;
        std::optional<TDateTime> dateTime;
        // The initializers below give the time first and the date second: {43200000, 693594} is
        // noon on 30 December 1899.
        std::optional<TTimeStamp> stamp;
    };
    // The two date results of a row differ by 693594 days: 5 March 2024 is 45356 as a TDateTime
    // and 738950 as a time stamp. Numeric columns are refused, even where the number would make a
    // valid date.
    const Case cases[] = {
        {"timestamp at noon",
         [](Column& c) {
             c.Store(ISC_TIMESTAMP{15018, 432000000});
         },
         SQL_TIMESTAMP, 8, 0.5, TTimeStamp{43200000, 693594}},
        {"timestamp before 1899",
         [](Column& c) {
             // The time stamp has no sign rule: it holds the earlier day, 693593, and a plain
             // 21600000 milliseconds for 6:00.
             c.Store(ISC_TIMESTAMP{15017, 216000000});
         },
         SQL_TIMESTAMP, 8, -1.25, TTimeStamp{21600000, 693593}},
        {"timestamp of half a millisecond",
         [](Column& c) {
             // Five ten-thousandths are half a millisecond, which the time stamp drops and the
             // date-time keeps.
             c.Store(ISC_TIMESTAMP{15018, 5});
         },
         SQL_TIMESTAMP, 8, 5.0 / 864000000, TTimeStamp{0, 693594}},
        {"date", [](Column& c) { c.Store<ISC_DATE>(15019); }, SQL_TYPE_DATE, 4, 1.0,
         TTimeStamp{0, 693595}},
        {"time", [](Column& c) { c.Store<ISC_TIME>(648000005); }, SQL_TYPE_TIME, 4,
         -693594 - 648000005.0 / 864000000, TTimeStamp{64800000, 0}},
        {"varying date", [](Column& c) { c.StoreVarying("05.03.2024"); }, SQL_VARYING, 20, 45356.0,
         TTimeStamp{0, 738950}},
        {"char date", [](Column& c) { c.StoreText("05.03.2024"); }, SQL_TEXT, 10, 45356.0,
         TTimeStamp{0, 738950}},
        {"text that is no date", [](Column& c) { c.StoreVarying("not a date"); }, SQL_VARYING, 20,
         std::nullopt, std::nullopt},
        {"long", [](Column& c) { c.Store<ISC_LONG>(15018); }, SQL_LONG, 4, std::nullopt,
         std::nullopt},
        {"double", [](Column& c) { c.Store(0.5); }, SQL_DOUBLE, 8, std::nullopt, std::nullopt},
        {"bigint", [](Column& c) { c.Store<ISC_INT64>(15018); }, SQL_INT64, 8, std::nullopt,
         std::nullopt},
        {"boolean", [](Column& c) { c.Store<unsigned char>(1); }, SQL_BOOLEAN, 1, std::nullopt,
         std::nullopt},
        {"blob",
         [](Column& c) {
             c.Store(ISC_QUAD{1, 2});
         },
         SQL_BLOB, 8, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Column column(c.type, c.length);
        c.store(column);
        TDVXXSQLVAR& var = column.var();
        if (c.dateTime) {
            EXPECT_DOUBLE_EQ(var.AsDateTime(), *c.dateTime);
        } else {
            EXPECT_EQ(ClientCode([&] { var.AsDateTime(); }), 33);
        }
        if (c.stamp) {
            TTimeStamp stamp = var.AsTimeStamp();
            EXPECT_EQ(stamp.Date, c.stamp->Date);
            EXPECT_EQ(stamp.Time, c.stamp->Time);
        } else {
            EXPECT_EQ(ClientCode([&] { var.AsTimeStamp(); }), 33);
        }

        // Null reads as zero, whatever the type.
        var.SetIsNull(true);
        EXPECT_EQ(var.AsDateTime(), 0.0);
        TTimeStamp none = var.AsTimeStamp();
        EXPECT_EQ(none.Date, 0);
        EXPECT_EQ(none.Time, 0);
    }
}

TEST(XSQLVARTests, TrimCharFieldsOption) {
    TDVXQuery query;
    Column text(SQL_TEXT, 10, 0, &query);
    text.StoreText("ab        ");
    EXPECT_EQ(text.var().AsString(), "ab        ");
    // The option is looked up when the value is read: the column was initialized earlier and its
    // stored blanks are untouched, yet the next AsString trims them.
    query.SetOptions({qoTrimCharFields});
    EXPECT_EQ(text.var().AsString(), "ab");
}

// A setter picks the parameter's type itself, partly by dialect. Dialect 3 stores exact numbers as
// scaled INT64 and has separate DATE and TIME types; dialect 1 falls back to DOUBLE and TIMESTAMP.
TEST(XSQLVARTests, SettersStoreTheirTypes) {
    struct Case {
        const char* what;
        int dialect;
        std::function<void(TDVXXSQLVAR&)> set;
        short type;
        int length;
        int scale;
        std::string text; // AsString of the stored value
    };
    const Case cases[] = {
        {"integer", 3, [](TDVXXSQLVAR& v) { v.SetAsInteger(-7); }, SQL_LONG, 4, 0, "-7"},
        {"int64", 3, [](TDVXXSQLVAR& v) { v.SetAsInt64(1LL << 60); }, SQL_INT64, 8, 0,
         "1152921504606846976"},
        {"double", 3, [](TDVXXSQLVAR& v) { v.SetAsDouble(0.25); }, SQL_DOUBLE, 8, 0, "0,25"},
        {"extended, dialect 3", 3, [](TDVXXSQLVAR& v) { v.SetAsExtended(123.456L); }, SQL_INT64, 8,
         -15, "123,456"},
        {"extended, dialect 1", 1, [](TDVXXSQLVAR& v) { v.SetAsExtended(123.456L); }, SQL_DOUBLE, 8,
         0, "123,456"},
        {"currency, dialect 3", 3,
         [](TDVXXSQLVAR& v) { v.SetAsCurrency(Currency::FromRaw(123456)); }, SQL_INT64, 8, -4,
         "12,3456"},
        {"currency, dialect 1", 1,
         [](TDVXXSQLVAR& v) { v.SetAsCurrency(Currency::FromRaw(123456)); }, SQL_DOUBLE, 8, 0,
         "12,3456"},
        {"midnight, dialect 3", 3, [](TDVXXSQLVAR& v) { v.SetAsDateTime(0.0); }, SQL_TYPE_DATE, 4,
         0, "30.12.1899"},
        {"midnight, dialect 1", 1, [](TDVXXSQLVAR& v) { v.SetAsDateTime(0.0); }, SQL_TIMESTAMP, 8,
         0, "30.12.1899"},
        {"date-time", 3,
         [](TDVXXSQLVAR& v) { v.SetAsDateTime(EncodeDateTime(2024, 3, 5, 10, 15, 0, 0)); },
         SQL_TIMESTAMP, 8, 0, "05.03.2024 10:15:00"},
        {"date", 3, [](TDVXXSQLVAR& v) { v.SetAsDate(EncodeDate(2024, 3, 5) + 0.5); },
         SQL_TYPE_DATE, 4, 0, "05.03.2024"},
        {"time", 3, [](TDVXXSQLVAR& v) { v.SetAsTime(EncodeDate(2024, 3, 5) + 0.75); },
         SQL_TYPE_TIME, 4, 0, "18:00:00"},
        {"time, dialect 1", 1, [](TDVXXSQLVAR& v) { v.SetAsTime(EncodeDate(2024, 3, 5) + 0.75); },
         SQL_TIMESTAMP, 8, 0, "05.03.2024 18:00:00"},
        {"boolean", 3, [](TDVXXSQLVAR& v) { v.SetAsBoolean(true); }, SQL_BOOLEAN, 1, 0, "True"},
        {"bcd, dialect 3", 3,
         [](TDVXXSQLVAR& v) {
             // The second member is the number of decimal places, so this is -123.45. The
             // descriptor's scale has the opposite sign, -2.
             v.SetAsBcd(TBcd{-12345, 2});
         },
         SQL_INT64, 8, -2, "-123,45"},
        {"bcd, dialect 1", 1,
         [](TDVXXSQLVAR& v) {
             v.SetAsBcd(TBcd{-12345, 2});
         },
         SQL_DOUBLE, 8, 0, "-123,45"},
        {"quad", 3,
         [](TDVXXSQLVAR& v) {
             v.SetAsQuad(ISC_QUAD{1, 2});
         },
         SQL_BLOB, 8, 0, "(Blob)"},
        {"text", 3, [](TDVXXSQLVAR& v) { v.SetAsString("1,5"); }, SQL_TEXT, 3, 0, "1,5"},
        {"empty text", 3, [](TDVXXSQLVAR& v) { v.SetAsString(""); }, SQL_TEXT, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialectQuery dialect(c.dialect);
        TDVXXSQLDA list(&dialect.query, true);
        list.SetCount(1);
        TDVXXSQLVAR& var = list.Vars(0);
        EXPECT_TRUE(var.IsNull()); // a fresh parameter has no type yet
        // Set before the value, to show that a setter keeps the nullable flag while it replaces
        // the type. SQLType must then report the type without that flag.
        var.SetIsNullable(true);
        c.set(var);
        EXPECT_FALSE(var.IsNull());
        EXPECT_TRUE(var.IsNullable());
        EXPECT_TRUE(var.Modified());
        EXPECT_EQ(var.SQLType(), c.type);
        EXPECT_EQ(var.Size(), c.length);
        EXPECT_EQ(var.Scale(), c.scale);
        EXPECT_EQ(var.AsString(), c.text);
    }
}

TEST(XSQLVARTests, SetterDetails) {
    TDVXXSQLDA list(nullptr, true);
    list.SetCount(1);
    TDVXXSQLVAR& var = list.Vars(0);

    var.SetAsExtended(123.456L);
    // Without a statement the setters follow the dialect 3 rules. 123.456 with 15 decimal places
    // is 123.456 * 10^15, the 18-digit number expected here.
    EXPECT_EQ(ReadData<ISC_INT64>(var), 123456000000000000LL);
    var.SetAsDateTime(0.0);
    EXPECT_EQ(ReadData<ISC_DATE>(var), 15018);
    var.SetAsTime(0.75);
    // Three quarters of a day is 0.75 * 864000000 ten-thousandths of a second.
    EXPECT_EQ(ReadData<ISC_TIME>(var), 648000000u);

    // A fresh parameter set null becomes an empty nullable TEXT.
    list.SetCount(1);
    // The entry still has the type from the setters above, because SetCount reuses entries.
    // Clearing it by hand brings back the state of a parameter without a type.
    var.Data()->sqltype = 0;
    var.SetIsNull(true);
    EXPECT_EQ(var.SQLType(), SQL_TEXT);
    EXPECT_TRUE(var.IsNullable());
    EXPECT_TRUE(var.IsNull());

    // The descriptor's length is 16 bits: longer text is refused, not wrapped.
    EXPECT_EQ(ClientCode([&] { var.SetAsString(std::string(32768, 'x')); }), 33);
    // The refused text must leave the parameter as it was, here still null. One character less,
    // 32767, is the longest that fits.
    EXPECT_TRUE(var.IsNull());
    var.SetAsString(std::string(32767, 'x'));
    EXPECT_EQ(var.Size(), 32767);

    // InterBase's two-byte BOOLEAN keeps its form.
    Column ib(SQL_IB_BOOLEAN, 2);
    // The existing type decides: a parameter without one would become the one-byte SQL_BOOLEAN
    // instead.
    ib.var().SetAsBoolean(true);
    EXPECT_EQ(ib.var().SQLType(), SQL_IB_BOOLEAN);
    EXPECT_EQ(ReadData<ISC_SHORT>(ib.var()), 1);

    // A text sent to a numeric column takes a decimal point; other text stays.
    Column numeric(SQL_LONG, 4, -2);
    numeric.var().SetAsString("1,5");
    // The entry now holds text, so AsString returns the characters as sent, with the point, and
    // does not format a number.
    EXPECT_EQ(numeric.var().AsString(), "1.5");
    Column varying(SQL_VARYING, 10);
    varying.var().SetAsString("1,5");
    EXPECT_EQ(varying.var().AsString(), "1,5");
}

TEST(XSQLVARTests, VariantsByKind) {
    struct Case {
        const char* what;
        // The variant's kind normally decides the stored type. The column's described type matters
        // for the rows aimed at a date, time or boolean column.
        short columnType;
        Variant value;
        short type;
        std::string text;
    };
    // 4000000000 is above the signed 32-bit limit of 2147483647 and therefore goes to INT64. A
    // boolean is sent as the number 1 unless the column itself is boolean.
    const Case cases[] = {
        {"integer", SQL_VARYING, Variant(42), SQL_LONG, "42"},
        {"int64", SQL_VARYING, Variant(9007199254740993LL), SQL_INT64, "9007199254740993"},
        {"longword", SQL_VARYING, Variant(4000000000u), SQL_INT64, "4000000000"},
        {"double", SQL_VARYING, Variant(1.5), SQL_DOUBLE, "1,5"},
        {"double into a date column", SQL_TYPE_DATE, Variant(1.0), SQL_TYPE_DATE, "31.12.1899"},
        {"currency", SQL_VARYING, Variant(Currency::FromRaw(15000)), SQL_INT64, "1,5"},
        {"date", SQL_VARYING, VarFromDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)),
         SQL_TIMESTAMP, "02.01.2024 3:04:05"},
        {"date into a time column", SQL_TYPE_TIME,
         VarFromDateTime(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)), SQL_TYPE_TIME, "3:04:05"},
        {"string", SQL_LONG, Variant("12"), SQL_TEXT, "12"},
        {"boolean", SQL_VARYING, Variant(true), SQL_LONG, "1"},
        {"boolean into a boolean column", SQL_BOOLEAN, Variant(true), SQL_BOOLEAN, "True"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Column column(c.columnType, 8);
        column.var().SetAsVariant(c.value);
        EXPECT_EQ(column.var().SQLType(), c.type);
        EXPECT_EQ(column.var().AsString(), c.text);
    }
    Column column(SQL_VARYING, 8);
    column.var().SetAsVariant(Null());
    EXPECT_TRUE(column.var().IsNull());
    // A real value in between clears the null state, so the next check proves that an empty
    // variant sets null by itself, just as Null() does.
    column.var().SetAsInteger(1);
    column.var().SetAsVariant(Variant());
    EXPECT_TRUE(column.var().IsNull());
    // An array goes to the column's array descriptor, which a VARCHAR has not.
    EXPECT_EQ(ClientCode([&] { column.var().SetAsVariant(VarArrayOf({Variant(1)})); }), 59);
}

TEST(XSQLVARTests, AssignCopiesTheValue) {
    Column source(SQL_VARYING, 10);
    source.StoreVarying("abc");
    TDVXXSQLDA list(nullptr, true);
    list.SetCount(2);
    list.AddName("P", 0);
    list.AddName("P", 1);
    // Assigning to one of two parameters named P must fill both, with the type taken from the
    // source as well as the value.
    list.Vars(0).Assign(source.var());
    for (int i : {0, 1}) {
        EXPECT_EQ(list.Vars(i).SQLType(), SQL_VARYING);
        EXPECT_EQ(list.Vars(i).AsString(), "abc");
        // The copy has buffers of its own.
        EXPECT_NE(list.Vars(i).Data()->sqldata, source.var().Data()->sqldata);
    }
    source.var().SetIsNull(true);
    // Null is copied too, and it travels the other way this time: assigned through the second
    // entry, read through the first.
    list.Vars(1).Assign(source.var());
    EXPECT_TRUE(list.Vars(0).IsNull());
}
