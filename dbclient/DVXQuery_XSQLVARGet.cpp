// TDVXXSQLVAR getters: the stored value read as text, numbers, dates, identifiers and
// variants.
#include <algorithm>
#include <cstring>
#include <limits>

#include "dbclient/DVXQuery.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"

namespace {

// Copies the bytes instead of casting the pointer, because a raw char buffer promises neither the
// alignment nor the type of T. Nothing checks the size: the caller must choose T to match SQLType.
template <class T> T Read(const char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// What each date getter makes of the forms a date can be stored in.
template <class Result> struct TMomentReading;

template <> struct TMomentReading<TDateTime> {
    static TDateTime FromText(TDateTime value) { return value; }
    static TDateTime FromTimeStamp(const ISC_TIMESTAMP& stamp) {
        return SqlTimeStampToDateTime(stamp.timestamp_date, stamp.timestamp_time);
    }
    static TDateTime FromDate(ISC_DATE date) { return SqlDateToDateTime(date); }
    static TDateTime FromTime(ISC_TIME time) { return SqlTimeToDateTime(time); }
};

// The three binary forms are converted straight from their SQL parts; only a text takes the detour
// through TDateTime.
template <> struct TMomentReading<TTimeStamp> {
    static TTimeStamp FromText(TDateTime value) { return DateTimeToTimeStamp(value); }
    static TTimeStamp FromTimeStamp(const ISC_TIMESTAMP& stamp) {
        return SqlTimeStampToTimeStamp(stamp.timestamp_date, stamp.timestamp_time);
    }
    static TTimeStamp FromDate(ISC_DATE date) { return SqlDateToTimeStamp(date); }
    static TTimeStamp FromTime(ISC_TIME time) { return SqlTimeToTimeStamp(time); }
};

// The two types also differ in storage: AsBoolean reads a short for SQL_IB_BOOLEAN and a single
// byte for SQL_BOOLEAN.
bool IsBooleanType(short type) {
    return type == SQL_BOOLEAN || type == SQL_IB_BOOLEAN;
}

// v / 10^places rounded to the nearest, a tie to even (places 1..18).
bool DivideRounded(std::int64_t value, int places, std::int64_t& result) {
    if (places > 18) {
        result = 0;
        return true;
    }
    const std::int64_t divisor = kPowersOfTen[static_cast<std::size_t>(places)];
    // C++ division truncates toward zero and the remainder takes the sign of the value: -26 over
    // 10 gives -2 and -6.
    std::int64_t quotient = value / divisor;
    std::int64_t remainder = value % divisor;
    // Compare 2|r| with the divisor without overflow.
    std::uint64_t twice = 2 * static_cast<std::uint64_t>(remainder < 0 ? -remainder : remainder);
    auto divisorU = static_cast<std::uint64_t>(divisor);
    // With one place, 25 stays at 2 and 35 goes to 4, both being ties, while 26 goes to 3. The
    // step follows the sign of the value, not of the quotient, which may be 0: -6 becomes -1.
    if (twice > divisorU || (twice == divisorU && (quotient % 2) != 0)) {
        quotient += value < 0 ? -1 : 1;
    }
    result = quotient;
    return true;
}

bool MultiplyChecked(std::int64_t value, int places, std::int64_t& result) {
    // Beyond 10^18 no value but zero can fit in 64 bits, and the table is not indexed that far.
    if (places > 18) {
        return value == 0 && (result = 0, true);
    }
    // The builtin returns true on overflow, hence the negation. After a false the result must not
    // be used.
    return !__builtin_mul_overflow(value, kPowersOfTen[static_cast<std::size_t>(places)], &result);
}

// value x 10^shift, exactly rounded (a tie to even); false when it does not fit.
bool Rescale(std::int64_t value, int shift, std::int64_t& result) {
    // Shift 2 turns 1234 into 123400; shift -2 turns 1250 into 12, a tie that stays at the even
    // neighbour.
    if (shift >= 0) {
        return MultiplyChecked(value, shift, result);
    }
    return DivideRounded(value, -shift, result);
}

// value x 10^shift, a negative shift truncating as the platform's integer division does.
bool RescaleTruncated(std::int64_t value, int shift, std::int64_t& result) {
    if (shift >= 0) {
        return MultiplyChecked(value, shift, result);
    }
    // 199 with shift -2 gives 1 and -199 gives -1. A shift below -18 leaves nothing of a 64-bit
    // value, so the table is not asked.
    result = -shift > 18 ? 0 : value / kPowersOfTen[static_cast<std::size_t>(-shift)];
    return true;
}

// Refuses a value outside 32 bits rather than letting the cast drop its upper half.
std::int32_t ToInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        RaiseClientError(kClientInvalidConversion);
    }
    return static_cast<std::int32_t>(value);
}

// Turns a failure of Round into the client's own conversion error, so callers see one kind of
// error for a number that cannot be converted.
std::int64_t RoundToInt64(Extended value) {
    try {
        return Round(value);
    } catch (const Exception&) {
        RaiseClientError(kClientInvalidConversion);
    }
}

} // namespace

// Expects a text type and a value that is not null; the getters test both before they call it.
std::string TDVXXSQLVAR::TextValue() const {
    const char* data = m_data->sqldata;
    std::size_t length = 0;
    if (SQLType() == SQL_VARYING) {
        // A varying text starts with a two-byte length, which is clamped to 0..sqllen so that the
        // read stays inside the declared field: with sqllen 10, a prefix of 12 counts as 10.
        length = static_cast<std::size_t>(
            std::clamp<int>(Read<ISC_SHORT>(data), 0, std::max<int>(m_data->sqllen, 0)));
        data += 2;
    } else {
        length = static_cast<std::size_t>(std::max<int>(m_data->sqllen, 0));
    }
    if (m_query != nullptr && m_query->Options().Contains(qoTrimCharFields)) {
        // Trims blanks and control characters at the end only, so "ab \r\n" becomes "ab" and a
        // blank field becomes empty. The unsigned cast keeps bytes from 128 up from looking
        // negative and being trimmed.
        while (length > 0 && static_cast<unsigned char>(data[length - 1]) < 33) {
            --length;
        }
    }
    return std::string(data, length);
}

// The integer as stored, before its scale is applied: 12.34 with scale -2 comes back as 1234.
// Every type other than short and long is read as 8 bytes, so only integer types may get here.
std::int64_t TDVXXSQLVAR::ScaledValue() const {
    switch (SQLType()) {
    case SQL_SHORT:
        return Read<ISC_SHORT>(m_data->sqldata);
    case SQL_LONG:
        return Read<ISC_LONG>(m_data->sqldata);
    default:
        return Read<ISC_INT64>(m_data->sqldata);
    }
}

Extended TDVXXSQLVAR::NumericValue() const {
    switch (SQLType()) {
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return Read<double>(m_data->sqldata);
    case SQL_FLOAT:
        return Read<float>(m_data->sqldata);
    default:
        // An integer is multiplied by its power of ten: 1234 with scale -2 becomes 12.34.
        return static_cast<Extended>(ScaledValue()) * PowerOfTen(Scale());
    }
}

// Null becomes an empty string, so a caller who must tell the two apart has to ask IsNull.
std::string TDVXXSQLVAR::AsString() const {
    if (IsNull()) {
        return {};
    }
    switch (SQLType()) {
    case SQL_VARYING:
    case SQL_TEXT:
        return TextValue();
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return FloatToStr(AsDouble());
    case SQL_LONG:
    case SQL_SHORT:
        return Scale() == 0 ? IntToStr(ScaledValue()) : FloatToStr(AsDouble());
    case SQL_INT64:
        // 64-bit values are formatted from the integer itself, since a double cannot hold all
        // their digits. With a positive scale AsInt64 multiplies first and raises an error when
        // the product does not fit.
        return Scale() >= 0
                   ? Int64ToStrExact(AsInt64())
                   : ScaledInt64ToStr(-Scale(), FormatSettings().DecimalSeparator, ScaledValue());
    case SQL_TIMESTAMP:
        return DateTimeToStr(AsDateTime());
    case SQL_TYPE_DATE:
        return DateToStr(AsDateTime());
    case SQL_TYPE_TIME:
        return TimeToStr(AsDateTime());
    case SQL_BLOB:
        try {
            return ReadBlobContent(m_query, AsQuad(), m_data->sqlsubtype);
        } catch (const std::exception&) {
            // A blob that cannot be read shows a marker instead of failing the whole conversion.
            return "(Blob)";
        }
    case SQL_ARRAY:
        return "(Array)";
    case SQL_BOOLEAN:
    case SQL_IB_BOOLEAN:
        return AsBoolean() ? "True" : "False";
    default:
        ConversionError();
    }
}

// The shared body of AsInteger and AsInt64. They pass in what differs: the text parser, how the
// scale is removed, and whether a boolean counts as a number.
std::int64_t TDVXXSQLVAR::WholeValue(std::int64_t (*readText)(const std::string&),
                                     bool (*unscale)(std::int64_t, int, std::int64_t&),
                                     bool booleans) const {
    if (IsNull()) {
        return 0;
    }
    switch (SQLType()) {
    case SQL_VARYING:
    case SQL_TEXT:
        try {
            return readText(TextValue());
        } catch (const Exception&) {
            ConversionError();
        }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        // Floating values are rounded for both callers, also for AsInt64, which truncates scaled
        // integers.
        return RoundToInt64(AsDouble());
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64: {
        std::int64_t value = 0;
        if (!unscale(ScaledValue(), Scale(), value)) {
            ConversionError();
        }
        return value;
    }
    case SQL_BOOLEAN:
    case SQL_IB_BOOLEAN:
        if (booleans) {
            return AsBoolean() ? 1 : 0;
        }
        ConversionError();
    default:
        ConversionError();
    }
}

// A stored 199 with scale -2 reads as 2 here, while AsInt64 gives 1. The range check comes after
// the scale is removed, so a large 64-bit value passes if its scaled result fits 32 bits.
std::int32_t TDVXXSQLVAR::AsInteger() const {
    return ToInt32(WholeValue(
        [](const std::string& text) -> std::int64_t { return StrToInt(text); }, Rescale, true));
}

// Truncates scaled integers and refuses booleans with a conversion error.
std::int64_t TDVXXSQLVAR::AsInt64() const {
    return WholeValue([](const std::string& text) { return StrToInt64(text); }, RescaleTruncated,
                      false);
}

double TDVXXSQLVAR::AsDouble() const {
    if (IsNull()) {
        return 0;
    }
    // Handled before AsExtended is called, because AsExtended refuses booleans.
    if (IsBooleanType(SQLType())) {
        return AsBoolean() ? 1.0 : 0.0;
    }
    return static_cast<double>(AsExtended());
}

// Takes texts and numbers; dates, blobs, arrays and booleans raise a conversion error.
Extended TDVXXSQLVAR::AsExtended() const {
    if (IsNull()) {
        return 0;
    }
    switch (SQLType()) {
    case SQL_VARYING:
    case SQL_TEXT:
        try {
            return StrToFloat(TextValue());
        } catch (const Exception&) {
            ConversionError();
        }
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_INT64:
        return NumericValue();
    default:
        ConversionError();
    }
}

Currency TDVXXSQLVAR::AsCurrency() const {
    if (IsNull()) {
        return {};
    }
    if (SQLDialect() >= 3 && SQLType() == SQL_INT64) {
        std::int64_t raw = 0;
        // Currency keeps four decimals as an integer, so the shift is the scale plus 4. 1234 with
        // scale -2 is shifted by 2 to 123400, which is 12.3400. With scale -6 the shift is -2 and
        // the surplus digits are rounded.
        if (!Rescale(ScaledValue(), Scale() + 4, raw)) {
            ConversionError();
        }
        return Currency::FromRaw(raw);
    }
    Currency value;
    // The remaining types go through a double, and a result outside the currency range raises a
    // conversion error.
    if (!TryFloatToCurr(static_cast<Extended>(AsDouble()), value)) {
        ConversionError();
    }
    return value;
}

// Rounds where AsInt64 truncates. A 64-bit integer is rescaled without floating point, so it keeps
// all its digits; the other types pass through a double.
std::int64_t TDVXXSQLVAR::AsComp() const {
    if (IsNull()) {
        return 0;
    }
    if (SQLType() == SQL_INT64) {
        std::int64_t value = 0;
        if (!Rescale(ScaledValue(), Scale(), value)) {
            ConversionError();
        }
        return value;
    }
    return RoundToInt64(AsDouble());
}

TBcd TDVXXSQLVAR::AsBcd() const {
    TBcd bcd;
    if (IsNull()) {
        return bcd;
    }
    // In dialect 3 and up a 64-bit integer is converted with all its digits. Everything else goes
    // through AsCurrency and so keeps at most four decimals.
    bool converted = SQLDialect() >= 3 && SQLType() == SQL_INT64
                         ? ScaledInt64ToBCD(-Scale(), bcd, ScaledValue())
                         : CurrToBCD(AsCurrency(), bcd, 32, 4);
    if (!converted) {
        ConversionError();
    }
    return bcd;
}

// Null reads as the result's zero; a text is read as a date, and only the platform's
// conversion error becomes client error 33.
template <class Result> Result TDVXXSQLVAR::ReadMoment() const {
    using Reading = TMomentReading<Result>;
    if (IsNull()) {
        return Result{};
    }
    const char* data = m_data->sqldata;
    switch (SQLType()) {
    case SQL_VARYING:
    case SQL_TEXT:
        try {
            return Reading::FromText(StrToDate(TextValue()));
        } catch (const EConvertError&) {
            ConversionError();
        }
    case SQL_TIMESTAMP:
        return Reading::FromTimeStamp(Read<ISC_TIMESTAMP>(data));
    case SQL_TYPE_DATE:
        return Reading::FromDate(Read<ISC_DATE>(data));
    case SQL_TYPE_TIME:
        return Reading::FromTime(Read<ISC_TIME>(data));
    default:
        ConversionError();
    }
}

TDateTime TDVXXSQLVAR::AsDateTime() const {
    return ReadMoment<TDateTime>();
}

TTimeStamp TDVXXSQLVAR::AsTimeStamp() const {
    return ReadMoment<TTimeStamp>();
}

// The id behind a blob or an array. Null gives a zero id, not an error.
ISC_QUAD TDVXXSQLVAR::AsQuad() const {
    if (IsNull()) {
        return {};
    }
    switch (SQLType()) {
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD:
        return Read<ISC_QUAD>(m_data->sqldata);
    default:
        ConversionError();
    }
}

// Only a stored 1 is true; any other stored number reads as false. Numeric and text types are not
// interpreted and raise a conversion error.
bool TDVXXSQLVAR::AsBoolean() const {
    if (IsNull()) {
        return false;
    }
    switch (SQLType()) {
    case SQL_IB_BOOLEAN:
        return Read<ISC_SHORT>(m_data->sqldata) == 1;
    case SQL_BOOLEAN:
        return Read<unsigned char>(m_data->sqldata) == 1;
    default:
        ConversionError();
    }
}

// The one getter here that keeps null apart from zero and empty. Blobs and arrays yield a marker
// text; their contents are not read.
Variant TDVXXSQLVAR::AsVariant() const {
    if (IsNull()) {
        return Null();
    }
    switch (SQLType()) {
    case SQL_VARYING:
    case SQL_TEXT:
        return Variant(TextValue());
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return Variant(AsDouble());
    case SQL_LONG:
    case SQL_SHORT:
        return Scale() == 0 ? Variant(static_cast<int>(ScaledValue())) : Variant(AsDouble());
    case SQL_INT64:
        if (Scale() == 0) {
            return Variant(static_cast<long long>(ScaledValue()));
        }
        return Scale() < -4 ? Variant(AsDouble()) : Variant(static_cast<double>(AsExtended()));
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
        return VarFromDateTime(AsDateTime());
    case SQL_BLOB:
        return Variant("(BLOB)");
    case SQL_ARRAY:
        return Variant("(Array)");
    case SQL_BOOLEAN:
    case SQL_IB_BOOLEAN:
        return Variant(AsBoolean());
    default:
        ConversionError();
    }
}
