// The server date and time encodings checked against the client library's own
// isc_encode_*/isc_decode_* routines (no server needed).
#include <dlfcn.h>
#include <ibase.h>

#include <gtest/gtest.h>

#include <ctime>

#include "dbclient/StdFuncs.h"

namespace {

// The client library's conversion routines, loaded once for the suite.
class ClientDates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_library = dlopen("libfbclient.so.2", RTLD_NOW);
        ASSERT_NE(s_library, nullptr) << dlerror();
        s_encodeDate = Resolve<decltype(&isc_encode_sql_date)>("isc_encode_sql_date");
        s_decodeDate = Resolve<decltype(&isc_decode_sql_date)>("isc_decode_sql_date");
        s_encodeTime = Resolve<decltype(&isc_encode_sql_time)>("isc_encode_sql_time");
        s_decodeTime = Resolve<decltype(&isc_decode_sql_time)>("isc_decode_sql_time");
        s_encodeStamp = Resolve<decltype(&isc_encode_timestamp)>("isc_encode_timestamp");
        s_decodeStamp = Resolve<decltype(&isc_decode_timestamp)>("isc_decode_timestamp");
    }

    static void TearDownTestSuite() {
        if (s_library != nullptr) {
            dlclose(s_library);
        }
    }

    // The function type comes from the declaration in ibase.h, so a signature here cannot drift
    // from the header. EXPECT_NE is used because the ASSERT macros return without a value and do
    // not compile in a function that returns F.
    template <typename F> static F Resolve(const char* name) {
        void* symbol = dlsym(s_library, name);
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<F>(symbol);
    }

    // std::tm counts years from 1900 and months from 0, so 1 February 2005 is stored as tm_year
    // 105 and tm_mon 1.
    static std::tm Tm(int year, int month, int day, int hour = 0, int min = 0, int sec = 0) {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hour;
        t.tm_min = min;
        t.tm_sec = sec;
        return t;
    }

    static ISC_DATE ClientDate(int year, int month, int day) {
        std::tm t = Tm(year, month, day);
        ISC_DATE date = 0;
        s_encodeDate(&t, &date);
        return date;
    }

    static ISC_TIME ClientTime(int hour, int min, int sec) {
        // Only the time fields matter to isc_encode_sql_time; the date merely fills the structure
        // with valid values.
        std::tm t = Tm(2000, 1, 1, hour, min, sec);
        ISC_TIME time = 0;
        s_encodeTime(&t, &time);
        return time;
    }

    // Takes the long way, from TDateTime through TTimeStamp to the server's day number, so one
    // comparison covers all three conversions.
    static std::int32_t OurDate(int year, int month, int day) {
        return TimeStampToSqlDate(DateTimeToTimeStamp(EncodeDate(year, month, day)));
    }

    static inline void* s_library = nullptr;
    static inline decltype(&isc_encode_sql_date) s_encodeDate = nullptr;
    static inline decltype(&isc_decode_sql_date) s_decodeDate = nullptr;
    static inline decltype(&isc_encode_sql_time) s_encodeTime = nullptr;
    static inline decltype(&isc_decode_sql_time) s_decodeTime = nullptr;
    static inline decltype(&isc_encode_timestamp) s_encodeStamp = nullptr;
    static inline decltype(&isc_decode_timestamp) s_decodeStamp = nullptr;
};

} // namespace

TEST_F(ClientDates, TheConstantsAreTheClientLibrarys) {
    // The server counts days from 17 November 1858 and TDateTime from 30 December 1899, which is
    // 15018 days later. Each origin is therefore checked in the other's count: 0 there is -15018
    // here.
    EXPECT_EQ(ClientDate(1858, 11, 17), 0);
    EXPECT_EQ(ClientDate(1899, 12, 30), kSqlDateDelta);
    EXPECT_EQ(SqlDateToDateTime(ClientDate(1899, 12, 30)), 0);
    EXPECT_EQ(SqlDateToDateTime(ClientDate(1858, 11, 17)), -15018);
    // TTimeStamp day 1 is 1 January of year 1.
    EXPECT_EQ(ClientDate(1, 1, 1) + kTimeStampSqlDateDelta, 1);
    EXPECT_EQ(ClientDate(1899, 12, 30) + kTimeStampSqlDateDelta, kDateDelta);
    EXPECT_EQ(ClientTime(12, 0, 0), kSqlTimeUnitsPerDay / 2);
    // One second is 10000 units, so the last second of the day starts 10000 units before the day's
    // total.
    EXPECT_EQ(ClientTime(23, 59, 59), kSqlTimeUnitsPerDay - 10000);
}

TEST_F(ClientDates, DatesAgreeOverTheWholeRange) {
    // Every 97th day from 1 January of year 1 to the end of year 9999, and the days
    // around the origins and leap days.
    std::vector<std::int32_t> days;
    // The step gives about 37,650 samples out of some 3.65 million days, and since 97 is no
    // multiple of a week, month or year, they fall on changing days and months.
    for (std::int32_t d = ClientDate(1, 1, 1); d <= ClientDate(9999, 12, 31); d += 97) {
        days.push_back(d);
    }
    // -1 lies before the server's origin, where day numbers turn negative. 1900 was no leap year
    // and 2000 was one, so 1 March 1900 and 29 February 2000 test both sides of the century rule.
    for (std::int32_t d :
         {-1, 0, 1, kSqlDateDelta - 1, kSqlDateDelta, kSqlDateDelta + 1, ClientDate(2000, 2, 29),
          ClientDate(1900, 3, 1), ClientDate(9999, 12, 31)}) {
        days.push_back(d);
    }
    // The client library decodes each day number first, and our decoding must give the same
    // fields. Encoding those fields again must return the number we started from. The ASSERT
    // macros stop at the first bad day instead of reporting thousands.
    for (std::int32_t d : days) {
        std::tm t{};
        s_decodeDate(&d, &t);
        int year = 0, month = 0, day = 0;
        DecodeDate(SqlDateToDateTime(d), year, month, day);
        ASSERT_EQ(year, t.tm_year + 1900) << d;
        ASSERT_EQ(month, t.tm_mon + 1) << d;
        ASSERT_EQ(day, t.tm_mday) << d;
        ASSERT_EQ(OurDate(year, month, day), d);
        // This round trip stays in whole days and never passes through TDateTime.
        ASSERT_EQ(TimeStampToSqlDate(SqlDateToTimeStamp(d)), d);
    }
}

TEST_F(ClientDates, TimesAgreeEverySevenSeconds) {
    // 7 and 60 have no common factor, so the samples reach every value of the minutes and seconds.
    // For example, second 3661 splits into 3661 / 3600 = 1 hour, 61 % 60 = 1 minute and 1 second.
    for (int second = 0; second < kSecsPerDay; second += 7) {
        int hour = second / 3600;
        int min = second / 60 % 60;
        int sec = second % 60;
        ISC_TIME client = ClientTime(hour, min, sec);
        ASSERT_EQ(TimeStampToSqlTime(DateTimeToTimeStamp(EncodeTime(hour, min, sec, 0))), client);
        int h = 0, n = 0, s = 0, ms = 0;
        DecodeTime(SqlTimeToDayFraction(client), h, n, s, ms);
        ASSERT_EQ(h * 3600 + n * 60 + s, second);
        std::tm t{};
        s_decodeTime(&client, &t);
        ASSERT_EQ(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec, second);
    }
    // A time without a date: the platform's negative value whose fraction is the time.
    ISC_TIME noon = ClientTime(12, 0, 0);
    // Day 0 of a TTimeStamp lies 693594 days before TDateTime's origin. Below zero the time of day
    // is counted away from zero, so noon adds another -0.5 rather than +0.5.
    EXPECT_EQ(SqlTimeToDateTime(noon), -693594.5);
    EXPECT_EQ(SqlTimeToDateTime(noon), TimeStampToDateTimeEx(SqlTimeToTimeStamp(noon)));
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(SqlTimeToDateTime(ClientTime(6, 30, 15)), h, n, s, ms);
    // The three fields are packed into one decimal number, 6:30:15 as 63015, so one comparison
    // checks them all.
    EXPECT_EQ(h * 10000 + n * 100 + s, 63015);
}

TEST_F(ClientDates, TimeStampsAgreeOnBothSidesOfTheOrigin) {
    struct Case {
        int year, month, day, hour, min, sec;
    } cases[] = {{1899, 12, 29, 6, 0, 0}, {1899, 12, 30, 18, 0, 0}, {1858, 11, 16, 23, 59, 59},
                 {1, 1, 1, 12, 0, 0},     {2005, 2, 1, 9, 5, 7},    {9999, 12, 31, 23, 59, 59},
                 {1900, 2, 28, 0, 0, 1}};
    // Take 16 November 1858, 23:59:59: the server stores day -1 and a positive time of 863990000
    // units. TDateTime holds about -15019.99999, because its fraction grows away from zero on
    // negative days. Joining the pair by plain addition would give a wrong moment for such dates.
    for (const Case& c : cases) {
        std::tm t = Tm(c.year, c.month, c.day, c.hour, c.min, c.sec);
        ISC_TIMESTAMP client{};
        s_encodeStamp(&t, &client);
        TDateTime ours = EncodeDateTime(c.year, c.month, c.day, c.hour, c.min, c.sec, 0);
        TTimeStamp stamp = DateTimeToTimeStamp(ours);
        EXPECT_EQ(TimeStampToSqlDate(stamp), client.timestamp_date) << c.year;
        EXPECT_EQ(TimeStampToSqlTime(stamp), client.timestamp_time) << c.year;

        // Back from the server's pair: the same fields, also before 30 December 1899.
        TDateTime back = SqlTimeStampToDateTime(client.timestamp_date, client.timestamp_time);
        // The comparison is exact, without a tolerance: the server's pair has to produce the very
        // same floating-point value as EncodeDateTime.
        EXPECT_EQ(back, ours) << c.year;
        TTimeStamp viaStamp = SqlTimeStampToTimeStamp(client.timestamp_date, client.timestamp_time);
        EXPECT_EQ(TimeStampToDateTimeEx(viaStamp), ours) << c.year;
        std::tm decoded{};
        s_decodeStamp(&client, &decoded);
        int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, ms = 0;
        DecodeDate(back, year, month, day);
        DecodeTime(back, hour, min, sec, ms);
        EXPECT_EQ(year, decoded.tm_year + 1900);
        EXPECT_EQ(month, decoded.tm_mon + 1);
        EXPECT_EQ(day, decoded.tm_mday);
        EXPECT_EQ(hour * 3600 + min * 60 + sec,
                  decoded.tm_hour * 3600 + decoded.tm_min * 60 + decoded.tm_sec);
    }
    // 29 December 1899, 06:00 is -1.25, not -1 + 0.25.
    EXPECT_EQ(SqlTimeStampToDateTime(kSqlDateDelta - 1, kSqlTimeUnitsPerDay / 4), -1.25);
}
