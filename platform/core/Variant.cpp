// Variant construction, copying and conversions between kinds.
#include "platform/core/Variant.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NumberText.h"
#include "platform/core/VariantArray.h"

namespace {

[[noreturn]] void CastError() {
    throw EVariantError("Invalid variant type conversion");
}
[[noreturn]] void Overflow() {
    throw EVariantError("Variant overflow");
}

// Boolean is left out although it shares m_int; VarIsOrdinal adds it where it should count.
bool IsIntegerKind(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        return true;
    default:
        return false;
    }
}

bool IsTextKind(TVarType t) {
    return t == varString || t == varOleStr;
}

// The scalar kinds a value can be converted to.
bool IsScalarKind(TVarType t) {
    return IsIntegerKind(t) || IsTextKind(t) || t == varEmpty || t == varNull || t == varBoolean ||
           t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

std::int64_t RoundChecked(Extended x) {
    // Written as a negated range so that NaN, which fails every comparison, lands here too and
    // becomes a conversion error instead of an overflow. The upper bound itself is excluded:
    // 9223372036854775807.5 is a tie that would round to 9223372036854775808, one more than
    // std::int64_t holds.
    if (!(x > -9223372036854775809.0L && x < 9223372036854775807.5L)) {
        if (std::isnan(x)) {
            CastError();
        }
        Overflow();
    }
    return Round(x);
}

// The Boolean words of text, or the text as a number.
bool TextToBoolean(const std::string& text) {
    if (SameText(text, "True")) {
        return true;
    }
    if (SameText(text, "False")) {
        return false;
    }
    Extended number = 0;
    if (!TryStrToFloat(text, number)) {
        CastError();
    }
    // Not rounded first, so text holding a half is True.
    return number != 0;
}

// The As... conversions call this first, directly or through one another, so their switches need
// no case for Null or arrays. Empty passes and is served by the zero or empty text it was built
// with.
void CheckScalar(const Variant& v) {
    if (v.IsArray() || v.IsNull()) {
        CastError();
    }
}

} // namespace

Variant::Variant() noexcept = default;
// Stored as 1, while the numeric conversions answer -1 for True; read m_int of a Boolean only as
// zero or not zero.
Variant::Variant(bool value) : m_type(varBoolean), m_int(value ? 1 : 0) {}
Variant::Variant(std::int8_t value) : m_type(varShortInt), m_int(value) {}
Variant::Variant(std::uint8_t value) : m_type(varByte), m_int(value) {}
Variant::Variant(std::int16_t value) : m_type(varSmallint), m_int(value) {}
Variant::Variant(std::uint16_t value) : m_type(varWord), m_int(value) {}
Variant::Variant(int value) : m_type(varInteger), m_int(value) {}
Variant::Variant(unsigned value) : m_type(varLongWord), m_int(value) {}
Variant::Variant(long value) : m_type(varInt64), m_int(value) {}
Variant::Variant(long long value) : m_type(varInt64), m_int(value) {}
Variant::Variant(float value) : m_type(varSingle), m_float(value) {}
Variant::Variant(double value) : m_type(varDouble), m_float(value) {}
Variant::Variant(long double value) : m_type(varDouble), m_float(static_cast<double>(value)) {}
// Keeps the scaled integer, not a floating value, so no digits are lost; m_int of a Currency
// therefore has to be divided by Currency::kScale to get units.
Variant::Variant(Currency value) : m_type(varCurrency), m_int(value.Raw()) {}
Variant::Variant(char value) : m_type(varString), m_text(1, value) {}
// A null pointer becomes an empty String, not the Null kind.
Variant::Variant(const char* text) : m_type(varString), m_text(text != nullptr ? text : "") {}
Variant::Variant(std::string text) : m_type(varString), m_text(std::move(text)) {}
Variant::Variant(std::string_view text) : m_type(varString), m_text(text) {}

Variant::Variant(const Variant& other)
    : m_type(other.m_type), m_int(other.m_int), m_float(other.m_float), m_text(other.m_text),
      m_array(other.m_array ? std::make_unique<TVarArray>(*other.m_array) : nullptr) {}

Variant::Variant(Variant&& other) noexcept
    : m_type(other.m_type), m_int(other.m_int), m_float(other.m_float),
      m_text(std::move(other.m_text)), m_array(std::move(other.m_array)) {
    // The array has moved away, so the source must stop reporting an array kind: IsArray would
    // otherwise be true while ArrayData is null.
    other.m_type = varEmpty;
}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is made in full before this object changes, so a failed allocation leaves the
        // old value; the move that follows cannot throw.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // Without this test a self-move would end by marking its own value Empty.
    if (this != &other) {
        m_type = other.m_type;
        m_int = other.m_int;
        m_float = other.m_float;
        m_text = std::move(other.m_text);
        m_array = std::move(other.m_array);
        other.m_type = varEmpty;
    }
    return *this;
}

Variant::~Variant() = default;

Variant Null() {
    Variant v;
    v.m_type = varNull;
    return v;
}

Variant Unassigned() {
    return Variant();
}

// A Date is held in m_float just like a Double; only the type code, replaced here, tells them
// apart.
Variant VarFromDateTime(TDateTime value) {
    Variant v(value);
    v.m_type = varDate;
    return v;
}

bool Variant::AsBoolean() const {
    CheckScalar(*this);
    if (IsTextKind(m_type)) {
        return TextToBoolean(m_text);
    }
    if (m_type == varSingle || m_type == varDouble || m_type == varDate) {
        // Any fraction counts: 0.4 is True here although AsInt64 rounds it to 0.
        return m_float != 0;
    }
    return m_int != 0; // Empty, Boolean, integers, Currency
}

std::int64_t Variant::AsInt64() const {
    CheckScalar(*this);
    switch (m_type) {
    case varBoolean:
        return m_int != 0 ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return RoundChecked(m_float);
    case varCurrency: {
        // Whole units, the remainder rounded to the nearest with a tie to even.
        std::int64_t units = m_int / Currency::kScale;
        std::int64_t rest = m_int % Currency::kScale;
        std::int64_t twice = (rest < 0 ? -rest : rest) * 2;
        // Comparing twice the remainder with the scale finds the half without fractions. 2.5 is a
        // tie on even 2 and stays 2; 3.5 is a tie on odd 3 and becomes 4.
        if (twice > Currency::kScale || (twice == Currency::kScale && units % 2 != 0)) {
            // The sign comes from m_int because units may be 0: -0.7 has units 0 and must become
            // -1.
            units += m_int < 0 ? -1 : 1;
        }
        return units;
    }
    case varString:
    case varOleStr: {
        // Whole numbers are read directly as integers; only other text takes the floating route
        // and is rounded, so text for 2.5 gives 2.
        std::int64_t value = 0;
        if (TryStrToInt64(m_text, value)) {
            return value;
        }
        Extended number = 0;
        if (!TryStrToFloat(m_text, number)) {
            CastError();
        }
        return RoundChecked(number);
    }
    default:
        return m_int; // Empty and the integer kinds
    }
}

std::int32_t Variant::AsInteger() const {
    std::int64_t value = AsInt64();
    // Tested after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
    // 2147483648 and raises.
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        Overflow();
    }
    return static_cast<std::int32_t>(value);
}

Extended Variant::AsExtended() const {
    CheckScalar(*this);
    switch (m_type) {
    case varBoolean:
        return m_int != 0 ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
        return m_float;
    case varCurrency:
        return Currency::FromRaw(m_int).ToExtended();
    case varString:
    case varOleStr: {
        Extended number = 0;
        if (!TryStrToFloat(m_text, number)) {
            CastError();
        }
        return number;
    }
    default:
        return static_cast<Extended>(m_int);
    }
}

double Variant::AsDouble() const {
    Extended value = AsExtended();
    // Extended can exceed a double's range, so the test precedes the cast. Infinity is refused as
    // well, while NaN compares false and passes through.
    if (std::fabs(value) > DBL_MAX) {
        Overflow();
    }
    return static_cast<double>(value);
}

Currency Variant::AsCurrency() const {
    CheckScalar(*this);
    Currency result;
    switch (m_type) {
    case varCurrency:
        return Currency::FromRaw(m_int);
    case varSingle:
    case varDouble:
    case varDate:
        // Taken out first so that NaN raises the conversion error rather than the overflow below.
        if (std::isnan(m_float)) {
            CastError();
        }
        if (!TryFloatToCurr(m_float, result)) {
            Overflow();
        }
        return result;
    case varString:
    case varOleStr:
        // A failure here means either no number or one that Currency cannot take; the two calls
        // after it tell these apart.
        if (TryStrToCurr(m_text, result)) {
            return result;
        }
        AsExtended(); // raises the conversion error for text that is no number
        Overflow();
    default:
        try {
            // Serves Empty, Boolean and the integer kinds, so True becomes -1 unit. EOverflow is
            // turned into EVariantError, the error the other conversions raise.
            return Currency::FromInt64(AsInt64());
        } catch (const EOverflow&) {
            Overflow();
        }
    }
}

TDateTime Variant::AsDateTime() const {
    CheckScalar(*this);
    if (IsTextKind(m_type)) {
        TDateTime value = 0;
        if (!TryStrToDateTime(m_text, value)) {
            CastError();
        }
        return value;
    }
    // A number is taken as the date value itself, without any scaling.
    return AsDouble();
}

std::string Variant::AsString() const {
    CheckScalar(*this);
    switch (m_type) {
    case varEmpty:
        return {};
    case varBoolean:
        return m_int != 0 ? "True" : "False";
    case varSingle:
        return FloatToStrF(m_float, TFloatFormat::ffGeneral, 7, 0);
    case varDouble:
        return FloatToStr(m_float);
    case varCurrency:
        return CurrToStr(Currency::FromRaw(m_int));
    case varDate:
        return DateTimeToStr(m_float);
    case varString:
    case varOleStr:
        return m_text;
    default:
        return IntToStr(m_int);
    }
}

TVarType VarType(const Variant& value) {
    return value.VarType();
}
bool VarIsEmpty(const Variant& value) {
    return value.IsEmpty();
}
bool VarIsNull(const Variant& value) {
    return value.IsNull();
}
bool VarIsArray(const Variant& value) {
    return value.IsArray();
}
bool VarIsStr(const Variant& value) {
    return IsTextKind(value.VarType());
}
bool VarIsOrdinal(const Variant& value) {
    return IsIntegerKind(value.VarType()) || value.VarType() == varBoolean;
}
// Goes by kind, not by storage: Currency counts although it lives in m_int, and Date does not
// although it lives in m_float.
bool VarIsFloat(const Variant& value) {
    TVarType t = value.VarType();
    return t == varSingle || t == varDouble || t == varCurrency;
}
// Text is not numeric even when it reads as a number, and neither is a Date.
bool VarIsNumeric(const Variant& value) {
    return VarIsOrdinal(value) || VarIsFloat(value);
}

// Builds the result by running the As... conversion that fits the target and storing its answer in
// the member that kind uses. The value passed in is never changed, and a conversion that raises
// leaves no result behind.
Variant VarAsType(const Variant& value, TVarType type) {
    // Comes before the checks, so Null to Null and an array to its own type are plain copies and
    // do not raise.
    if (type == value.VarType()) {
        return value;
    }
    if (!IsScalarKind(type) || value.IsArray()) {
        CastError();
    }
    // Empty and Null targets take nothing from the value, so they are answered before any
    // conversion.
    if (type == varEmpty) {
        return Variant();
    }
    if (type == varNull) {
        return Null();
    }
    Variant result;
    result.m_type = type;
    switch (type) {
    case varBoolean:
        // Goes through AsBoolean rather than AsInt64 to keep the stored 0 or 1; AsInt64 would give
        // -1 for True.
        result.m_int = value.AsBoolean() ? 1 : 0;
        break;
    case varSingle: {
        Extended x = value.AsExtended();
        if (std::fabs(x) > FLT_MAX) {
            Overflow();
        }
        // Narrowed on purpose before it is widened into m_float, so the variant holds only what a
        // Single can: 0.1 is kept as about 0.10000000149.
        result.m_float = static_cast<float>(x);
        break;
    }
    case varDouble:
        result.m_float = value.AsDouble();
        break;
    case varDate:
        result.m_float = value.AsDateTime();
        break;
    case varCurrency:
        result.m_int = value.AsCurrency().Raw();
        break;
    case varString:
    case varOleStr:
        result.m_text = value.AsString();
        break;
    default: {
        // Already rounded when the limits are applied: for varByte 255.4 becomes 255 and fits,
        // while 255.5 becomes 256 and raises.
        std::int64_t v = value.AsInt64();
        // The full 64-bit limits remain in force for varInt64, which the inner switch leaves to
        // its default.
        std::int64_t low = std::numeric_limits<std::int64_t>::min();
        std::int64_t high = std::numeric_limits<std::int64_t>::max();
        switch (type) {
        case varShortInt:
            low = -128, high = 127;
            break;
        case varByte:
            low = 0, high = 255;
            break;
        case varSmallint:
            low = -32768, high = 32767;
            break;
        case varWord:
            low = 0, high = 65535;
            break;
        case varInteger:
            low = std::numeric_limits<std::int32_t>::min(),
            high = std::numeric_limits<std::int32_t>::max();
            break;
        case varLongWord:
            low = 0, high = 0xFFFFFFFFLL;
            break;
        default:
            break;
        }
        if (v < low || v > high) {
            Overflow();
        }
        result.m_int = v;
        break;
    }
    }
    return result;
}

std::string VarToStr(const Variant& value) {
    return VarToStrDef(value, "");
}

std::string VarToStrDef(const Variant& value, std::string_view defaultValue) {
    // Only Null takes the default. Empty goes on to AsString and gives "" whatever the default is,
    // and an array raises there.
    return value.IsNull() ? std::string(defaultValue) : value.AsString();
}

TDateTime VarToDateTime(const Variant& value) {
    return value.AsDateTime();
}
