// The server's date and time encodings against TDateTime and TTimeStamp.
#include "dbclient/StdFuncs.h"

TDateTime SqlDateToDateTime(std::int32_t date) {
    // Day 15019 gives 1, the day after the origin; days before 15018 come out negative.
    return date - kSqlDateDelta;
}

TDateTime SqlTimeToDayFraction(std::uint32_t time) {
    // The cast keeps the fraction: integer division would give 0 for any time below a full day.
    // Noon, 432000000, gives 0.5.
    return static_cast<double>(time) / kSqlTimeUnitsPerDay;
}

TDateTime SqlTimeToDateTime(std::uint32_t time) {
    return -kDateDelta - SqlTimeToDayFraction(time);
}

TDateTime SqlTimeStampToDateTime(std::int32_t date, std::uint32_t time) {
    // Day -1 at 06:00 gives -1.25, not -0.75.
    return ComposeDateTime(SqlDateToDateTime(date), SqlTimeToDayFraction(time));
}

TTimeStamp SqlDateToTimeStamp(std::int32_t date) {
    return MakeTimeStamp(date + kTimeStampSqlDateDelta, 0);
}

TTimeStamp SqlTimeToTimeStamp(std::uint32_t time) {
    // Dropping the tenths of a millisecond loses the last digit: 12345 becomes 1234, and
    // TimeStampToSqlTime turns that into 12340.
    return MakeTimeStamp(0, static_cast<std::int32_t>(time / 10));
}

TTimeStamp SqlTimeStampToTimeStamp(std::int32_t date, std::uint32_t time) {
    return MakeTimeStamp(date + kTimeStampSqlDateDelta, static_cast<std::int32_t>(time / 10));
}

std::int32_t TimeStampToSqlDate(const TTimeStamp& stamp) {
    return stamp.Date - kTimeStampSqlDateDelta;
}

std::uint32_t TimeStampToSqlTime(const TTimeStamp& stamp) {
    return static_cast<std::uint32_t>(stamp.Time) * 10;
}

TTimeStamp MakeTimeStamp(std::int32_t date, std::int32_t time) {
    TTimeStamp stamp;
    stamp.Date = date;
    stamp.Time = time;
    return stamp;
}

std::int64_t TimeStampToMSecsEx(const TTimeStamp& stamp) {
    return stamp.Date == 0 ? stamp.Time : TimeStampToMSecs(stamp);
}

TDateTime TimeStampToDateTimeEx(const TTimeStamp& stamp) {
    if (stamp.Date == 0) {
        // For 06:00, Date 1 gives -693593.25 and the step back -693594.25, the same value
        // SqlTimeToDateTime gives.
        return TimeStampToDateTime(MakeTimeStamp(1, stamp.Time)) - 1;
    }
    return TimeStampToDateTime(stamp);
}
