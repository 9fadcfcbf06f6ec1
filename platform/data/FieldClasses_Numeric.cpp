// The numeric field classes: integers, floats, currency and exact decimals.
#include "platform/data/FieldClasses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/NumberText.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldNative.h"

namespace {

// Beyond this a double has no exact 64-bit integer neighbour to round to.
constexpr double kInt64Limit = 9.2e18;

// Sets ok to false for NaN, infinities and magnitudes of 9.2e18 or more and returns 0, so a caller
// must look at ok before it uses the result. The test has to come before Round, because converting
// a double outside the 64-bit range has no defined result.
std::int64_t RoundChecked(double value, bool& ok) {
    ok = std::isfinite(value) && std::fabs(value) < kInt64Limit;
    return ok ? Round(value) : 0;
}

} // namespace

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const std::string& format) {
    m_displayFormat = format;
    PropertyChanged();
}

void TNumericField::SetEditFormat(const std::string& format) {
    m_editFormat = format;
    PropertyChanged();
}

// Edit text falls back to the display format when no edit format is set, but display text does not
// fall back the other way. The GetText methods take an empty result as the sign to use their own
// default formatting.
const std::string& TNumericField::TextFormat(bool displayText) const {
    return displayText || m_editFormat.empty() ? m_displayFormat : m_editFormat;
}

// --- integers ---------------------------------------------------------------------

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

// The two limits describe what the column type can hold and stay apart from m_minValue and
// m_maxValue, which CheckRange lays over them. The type matters later too, since GetValue uses it
// to choose signed or unsigned reading.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, std::int32_t minRange,
                             std::int32_t maxRange)
    : TNumericField(owner), m_minRange(minRange), m_maxRange(maxRange) {
    SetDataType(type);
}

TSmallintField::TSmallintField(TComponent* owner)
    : TIntegerField(owner, ftSmallint, -32768, 32767) {}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<std::int32_t>::min(),
                    std::numeric_limits<std::int32_t>::max()) {}

// Leaves value untouched when there is no data. AsInteger relies on this to read null as 0, while
// AsString and AsVariant use the returned flag to tell null from a real 0.
bool TIntegerField::GetValue(std::int32_t& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    // The column width decides how many bytes are read and the type decides the sign: the two
    // bytes 0xFFFF are 65535 in a word field and -1 in a smallint field.
    if (DataSize() == 2) {
        value = DataType() == ftWord ? native.Get<std::uint16_t>() : native.Get<std::int16_t>();
    } else {
        value = native.Get<std::int32_t>();
    }
    return true;
}

// Takes 64 bits so that callers can test a wide value before they narrow it.
void TIntegerField::CheckRange(std::int64_t value) const {
    std::int64_t low = m_minRange;
    std::int64_t high = m_maxRange;
    // Both limits at zero mean that no limit is set; once either is nonzero, both apply. They can
    // narrow the type's range but not widen it: a word field with -10 and 100 accepts 0 to 100.
    if (m_minValue != 0 || m_maxValue != 0) {
        low = std::max<std::int64_t>(low, m_minValue);
        high = std::min<std::int64_t>(high, m_maxValue);
    }
    if (value < low || value > high) {
        RangeError(IntToStr(value), IntToStr(low), IntToStr(high));
    }
}

std::int32_t TIntegerField::AsInteger() {
    std::int32_t value = 0;
    GetValue(value);
    return value;
}

void TIntegerField::SetAsInteger(std::int32_t value) {
    // The check must come before the store. The value is put as 32 bits even for a two-byte
    // column, and being in range guarantees that its low 16 bits carry all of it, as 40000
    // (0x9C40) does in a word field.
    CheckRange(value);
    TNativeValue native;
    native.Put(value);
    SetData(native.Data());
}

std::int64_t TIntegerField::AsLargeInt() {
    return AsInteger();
}

void TIntegerField::SetAsLargeInt(std::int64_t value) {
    // Tested at full width before the cast. Otherwise 4294967297 would narrow to 1 and pass the
    // second check in SetAsInteger.
    CheckRange(value);
    SetAsInteger(static_cast<std::int32_t>(value));
}

double TIntegerField::AsFloat() {
    return AsInteger();
}

void TIntegerField::SetAsFloat(double value) {
    bool ok = false;
    // The range is tested on the rounded number, so a smallint field accepts 32767.4 as 32767 but
    // refuses 32768.
    std::int64_t whole = RoundChecked(value, ok);
    if (!ok) {
        RangeError(FloatToStr(value), IntToStr(m_minRange), IntToStr(m_maxRange));
    }
    SetAsLargeInt(whole);
}

Currency TIntegerField::AsCurrency() {
    return Currency::FromInt64(AsInteger());
}

void TIntegerField::SetAsCurrency(Currency value) {
    // No RoundChecked is needed here: a Currency is a 64-bit count of ten-thousandths, so its
    // whole part fits in 64 bits with room to spare.
    SetAsLargeInt(Round(value.ToExtended()));
}

std::string TIntegerField::AsString() {
    std::int32_t value = 0;
    return GetValue(value) ? IntToStr(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
    // Empty text stores null, not 0, which mirrors AsString giving empty text for null.
    if (value.empty()) {
        Clear();
        return;
    }
    // Parsing at 64 bits separates two kinds of bad input: "3000000000" is a valid number and is
    // refused by the range check with the limits in the message, while "12x" is a conversion
    // error.
    std::int64_t number = 0;
    if (!TryStrToInt64(value, number)) {
        ConvertError(SInvalidIntegerValue, value);
    }
    SetAsLargeInt(number);
}

Variant TIntegerField::AsVariant() {
    std::int32_t value = 0;
    return GetValue(value) ? Variant(value) : Null();
}

void TIntegerField::GetText(std::string& text, bool displayText) {
    std::int32_t value = 0;
    // Null is handled before any format is applied, so a display format cannot make it look like
    // 0.
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    text = format.empty() ? IntToStr(value) : FormatFloat(format, value);
}

void TIntegerField::SetVarValue(const Variant& value) {
    SetAsLargeInt(value.AsInt64());
}

// --- 64-bit integers --------------------------------------------------------------

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftLargeint);
}

bool TLargeintField::GetValue(std::int64_t& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    value = native.Get<std::int64_t>();
    return true;
}

std::int64_t TLargeintField::AsLargeInt() {
    std::int64_t value = 0;
    GetValue(value);
    return value;
}

void TLargeintField::SetAsLargeInt(std::int64_t value) {
    // The type's own range needs no test, since each 64-bit value fits the column. As in the
    // integer fields, two zero limits switch the check off.
    if ((m_minValue != 0 || m_maxValue != 0) && (value < m_minValue || value > m_maxValue)) {
        RangeError(IntToStr(value), IntToStr(m_minValue), IntToStr(m_maxValue));
    }
    TNativeValue native;
    native.Put(value);
    SetData(native.Data());
}

// A stored value can be valid for the column and still fail here: 3000000000 goes to RangeError
// and is not wrapped to -1294967296. RangeError must not return, or the cast below would do just
// that.
std::int32_t TLargeintField::AsInteger() {
    std::int64_t value = AsLargeInt();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        RangeError(IntToStr(value), IntToStr(std::numeric_limits<std::int32_t>::min()),
                   IntToStr(std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::int32_t>(value);
}

void TLargeintField::SetAsInteger(std::int32_t value) {
    SetAsLargeInt(value);
}

double TLargeintField::AsFloat() {
    // A double holds whole numbers exactly only up to 2^53, so larger values may change in the
    // last digits: 9007199254740993 becomes 9007199254740992.
    return static_cast<double>(AsLargeInt());
}

void TLargeintField::SetAsFloat(double value) {
    bool ok = false;
    std::int64_t whole = RoundChecked(value, ok);
    if (!ok) {
        RangeError(FloatToStr(value), IntToStr(std::numeric_limits<std::int64_t>::min()),
                   IntToStr(std::numeric_limits<std::int64_t>::max()));
    }
    SetAsLargeInt(whole);
}

std::string TLargeintField::AsString() {
    std::int64_t value = 0;
    return GetValue(value) ? IntToStr(value) : std::string();
}

void TLargeintField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    std::int64_t number = 0;
    if (!TryStrToInt64(value, number)) {
        ConvertError(SInvalidIntegerValue, value);
    }
    SetAsLargeInt(number);
}

Variant TLargeintField::AsVariant() {
    std::int64_t value = 0;
    // The cast names one fixed Variant constructor, since std::int64_t is long on some platforms
    // and long long on others.
    return GetValue(value) ? Variant(static_cast<long long>(value)) : Null();
}

void TLargeintField::GetText(std::string& text, bool displayText) {
    std::int64_t value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    // Extended holds every 64-bit integer exactly.
    text = format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<Extended>(value));
}

void TLargeintField::SetVarValue(const Variant& value) {
    SetAsLargeInt(value.AsInt64());
}

// --- floats -------------------------------------------------------------------------

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner) {
    SetDataType(type);
}

// Values are still stored, checked and converted as doubles by the base class; the currency flag
// only changes the default formatting in GetText.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {
    SetCurrency(true);
}

void TFloatField::SetPrecision(int precision) {
    // Fifteen is the number of decimal digits a double keeps reliably. The precision shapes only
    // the text from GetText; stored values and AsString ignore it.
    m_precision = std::clamp(precision, 2, 15);
    PropertyChanged();
}

void TFloatField::SetCurrency(bool currency) {
    m_currency = currency;
    PropertyChanged();
}

bool TFloatField::GetValue(double& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    value = native.Get<double>();
    return true;
}

double TFloatField::AsFloat() {
    double value = 0;
    GetValue(value);
    return value;
}

void TFloatField::SetAsFloat(double value) {
    if ((m_minValue != 0 || m_maxValue != 0) && (value < m_minValue || value > m_maxValue)) {
        RangeError(FloatToStr(value), FloatToStr(m_minValue), FloatToStr(m_maxValue));
    }
    TNativeValue native;
    native.Put(value);
    SetData(native.Data());
}

// Rounding comes first and the 32-bit test second, so 2147483647.3 is read as 2147483647. The
// error message shows the unrounded value.
std::int32_t TFloatField::AsInteger() {
    std::int64_t value = AsLargeInt();
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        RangeError(FloatToStr(AsFloat()), IntToStr(std::numeric_limits<std::int32_t>::min()),
                   IntToStr(std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::int32_t>(value);
}

void TFloatField::SetAsInteger(std::int32_t value) {
    SetAsFloat(value);
}

std::int64_t TFloatField::AsLargeInt() {
    double value = AsFloat();
    bool ok = false;
    std::int64_t whole = RoundChecked(value, ok);
    if (!ok) {
        RangeError(FloatToStr(value), IntToStr(std::numeric_limits<std::int64_t>::min()),
                   IntToStr(std::numeric_limits<std::int64_t>::max()));
    }
    return whole;
}

void TFloatField::SetAsLargeInt(std::int64_t value) {
    SetAsFloat(static_cast<double>(value));
}

Currency TFloatField::AsCurrency() {
    return FloatToCurr(AsFloat());
}

void TFloatField::SetAsCurrency(Currency value) {
    SetAsFloat(value.ToDouble());
}

// Uses neither the formats nor the precision, so the text does not change with display settings.
std::string TFloatField::AsString() {
    double value = 0;
    return GetValue(value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number)) {
        ConvertError(SInvalidFloatValue, value);
    }
    SetAsFloat(number);
}

Variant TFloatField::AsVariant() {
    double value = 0;
    return GetValue(value) ? Variant(value) : Null();
}

void TFloatField::GetText(std::string& text, bool displayText) {
    double value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    // An explicit format wins over the currency flag. Without one, a currency field shows the
    // currency symbol only in display text; edit text uses the fixed style, which leaves plain
    // digits that SetAsString can parse back.
    if (!format.empty()) {
        text = FormatFloat(format, value);
    } else if (m_currency) {
        text = FloatToStrF(value, displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed,
                           m_precision, FormatSettings().CurrencyDecimals);
    } else {
        text = FloatToStrF(value, TFloatFormat::ffGeneral, m_precision, 0);
    }
}

void TFloatField::SetVarValue(const Variant& value) {
    SetAsFloat(value.AsDouble());
}

// --- exact decimals -----------------------------------------------------------------

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
    SetDataType(ftBCD);
    // Size is the number of decimal places in this class, not a length in bytes. SetAsBCD,
    // SetAsFloat and PrecisionError all use it as the scale.
    SetSize(4);
}

void TBCDField::CheckTypeSize(int size) const {
    if (size < 0 || size > kMaxBcdScale) {
        DatabaseError(SInvalidFieldSize);
    }
}

void TBCDField::SetPrecision(int precision) {
    // The lower bound of one digit keeps Limit at 9 or more, so the field can hold something
    // besides zero.
    m_precision = std::clamp(precision, 1, kMaxBcdPrecision);
    PropertyChanged();
}

void TBCDField::SetCurrency(bool currency) {
    m_currency = currency;
    PropertyChanged();
}

bool TBCDField::GetValue(TBcd& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    value = native.Get<TBcd>();
    return true;
}

TBcd TBCDField::AsBCD() {
    TBcd value;
    GetValue(value);
    return value;
}

// Gives the largest unscaled integer with m_precision digits. Precision 5 gives 99999, which
// stands for 999.99 when Size is 2. At the top precision the whole positive 64-bit range is
// allowed and the loop is skipped.
std::int64_t TBCDField::Limit() const {
    if (m_precision >= kMaxBcdPrecision) {
        return std::numeric_limits<std::int64_t>::max();
    }
    std::int64_t limit = 1;
    for (int i = 0; i < m_precision; ++i) {
        limit *= 10;
    }
    return limit - 1;
}

// Shows the limits with the field's decimal places: precision 5 and Size 2 report -999.99 and
// 999.99.
void TBCDField::PrecisionError(const std::string& value) const {
    RangeError(value, BcdToStr(TBcd{-Limit(), Size()}), BcdToStr(TBcd{Limit(), Size()}));
}

void TBCDField::SetAsBCD(const TBcd& value) {
    std::int64_t scaled = 0;
    if (!BcdToScaled(value, Size(), scaled) || scaled < -Limit() || scaled > Limit()) {
        PrecisionError(BcdToStr(value));
    }
    if (m_minValue != Currency() || m_maxValue != Currency()) {
        // The limits are Currency values and are turned into decimals so that the comparison is
        // exact. It looks at the value as passed in, before it is brought to the field's scale.
        TBcd low;
        TBcd high;
        CurrToBCD(m_minValue, low);
        CurrToBCD(m_maxValue, high);
        if (BcdCompare(value, low) < 0 || BcdCompare(value, high) > 0) {
            RangeError(BcdToStr(value), CurrToStr(m_minValue), CurrToStr(m_maxValue));
        }
    }
    TNativeValue native;
    // Stored with the field's scale, not the caller's, so 7 and 7.00 end up as the same 700 when
    // Size is 2.
    native.Put(TBcd{scaled, Size()});
    SetData(native.Data());
}

std::string TBCDField::AsString() {
    TBcd value;
    return GetValue(value) ? BcdToStr(value) : std::string();
}

void TBCDField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    TBcd number;
    // Goes from text straight to decimal, so no digits are lost on the way through a double.
    if (!TryStrToBcd(value, number)) {
        ConvertError(SInvalidFloatValue, value);
    }
    SetAsBCD(number);
}

double TBCDField::AsFloat() {
    return static_cast<double>(BcdToDouble(AsBCD()));
}

void TBCDField::SetAsFloat(double value) {
    // Through the decimal text of the value rounded to the field's places: the digits a
    // reader of the double expects, not its binary expansion.
    TFormatSettings settings = FormatSettings();
    // Works on a private copy that both the writing and the reading call receive, so the round
    // trip does not depend on the user's separator and the shared settings stay unchanged.
    settings.DecimalSeparator = '.';
    // With Size 4, the double nearest to 0.1 becomes "0.1000" and is stored as 1000 at scale 4.
    std::string text = FloatToStrF(value, TFloatFormat::ffFixed, 18, Size(), settings);
    TBcd number;
    if (!TryStrToBcd(text, number, settings)) {
        PrecisionError(FloatToStr(value));
    }
    SetAsBCD(number);
}

Currency TBCDField::AsCurrency() {
    TBcd value = AsBCD();
    Currency result;
    // A decimal can be too large for a Currency, which ends near 9.2e14: a field with no decimal
    // places can hold 10^15. The error names the two ends of the Currency range.
    if (!BCDToCurr(value, result)) {
        RangeError(BcdToStr(value),
                   CurrToStr(Currency::FromRaw(std::numeric_limits<std::int64_t>::min())),
                   CurrToStr(Currency::FromRaw(std::numeric_limits<std::int64_t>::max())));
    }
    return result;
}

void TBCDField::SetAsCurrency(Currency value) {
    TBcd number;
    CurrToBCD(value, number);
    SetAsBCD(number);
}

// Scale 0 asks for whole units, and BcdToScaled decides what becomes of the fraction.
std::int64_t TBCDField::WholeValue(const TBcd& value) const {
    std::int64_t whole = 0;
    if (!BcdToScaled(value, 0, whole)) {
        RangeError(BcdToStr(value), IntToStr(std::numeric_limits<std::int64_t>::min()),
                   IntToStr(std::numeric_limits<std::int64_t>::max()));
    }
    return whole;
}

std::int32_t TBCDField::AsInteger() {
    std::int64_t whole = AsLargeInt();
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max()) {
        // The message uses the full decimal text, so the fraction dropped from whole is still
        // visible to the user.
        RangeError(AsString(), IntToStr(std::numeric_limits<std::int32_t>::min()),
                   IntToStr(std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::int32_t>(whole);
}

void TBCDField::SetAsInteger(std::int32_t value) {
    SetAsBCD(TBcd{value, 0});
}

std::int64_t TBCDField::AsLargeInt() {
    return WholeValue(AsBCD());
}

void TBCDField::SetAsLargeInt(std::int64_t value) {
    // Scale 0 marks a whole number, and SetAsBCD rescales it. A value can fit 64 bits and still be
    // refused: 10^18 with Size 4 would need 10^22 units.
    SetAsBCD(TBcd{value, 0});
}

Variant TBCDField::AsVariant() {
    TBcd value;
    if (!GetValue(value)) {
        return Null();
    }
    Currency money;
    // Currency has four decimal places, so up to four are passed on exactly. The scale is tested
    // first so that a fifth place is not lost in the conversion. Finer or larger values become a
    // double, which may not keep all digits.
    if (value.Scale <= 4 && BCDToCurr(value, money)) {
        return Variant(money);
    }
    return Variant(static_cast<double>(BcdToDouble(value)));
}

void TBCDField::GetText(std::string& text, bool displayText) {
    TBcd value;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    const std::string& format = TextFormat(displayText);
    // The digits are taken from the stored integer and its scale, so formatting does not pass
    // through a double.
    TFloatDecimal decimal = ScaledToDecimal(value.Value, value.Scale);
    if (!format.empty()) {
        text = FormatDecimal(format, decimal);
    } else if (m_currency) {
        // Nineteen digits are enough for the longest 64-bit value.
        text =
            DecimalToStrF(decimal, displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed,
                          19, FormatSettings().CurrencyDecimals);
    } else {
        text = BcdToStr(value);
    }
}

// Each kind of variant takes the path that keeps its digits: currency and whole numbers go in
// exactly and text is parsed as decimal, with empty text storing null. Only what is left goes
// through a double.
void TBCDField::SetVarValue(const Variant& value) {
    if (value.VarType() == varCurrency) {
        SetAsCurrency(value.AsCurrency());
    } else if (VarIsOrdinal(value)) {
        SetAsLargeInt(value.AsInt64());
    } else if (VarIsStr(value)) {
        SetAsString(value.AsString());
    } else {
        SetAsFloat(value.AsDouble());
    }
}
