// The field classes of TDVXCustomDataSet.
#include "datasets/DVXDataSet_Fields.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "datasets/DVXDataSet.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FloatText.h"
#include "platform/core/NumberText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/FieldNative.h"

namespace {

TDVXCustomDataSet* DVXDataSetOf(const TField* field) {
    // Gives null both for a field without a data set and for one of another class. Callers take
    // that as the sign to use the framework's behaviour.
    return dynamic_cast<TDVXCustomDataSet*>(field->DataSet());
}

const TDVXFieldDescr* DescrOf(const TField* field) {
    TDVXCustomDataSet* dataSet = DVXDataSetOf(field);
    return dataSet != nullptr ? dataSet->ColumnDescr(field) : nullptr;
}

// value / 10^places rounded to the nearest, a tie to even (places 1..18).
std::int64_t DivideRounded(std::int64_t value, int places) {
    // Division truncates toward zero, and the doubled remainder is then compared with the divisor.
    // With places 1, 25 gives quotient 2 and an exact tie, and stays 2 because 2 is even; 35
    // becomes 4 and -35 becomes -4.
    const std::int64_t divisor = kPowersOfTen[static_cast<std::size_t>(places)];
    std::int64_t quotient = value / divisor;
    const std::int64_t remainder = value % divisor;
    const std::uint64_t twice =
        2 * static_cast<std::uint64_t>(remainder < 0 ? -remainder : remainder);
    const auto limit = static_cast<std::uint64_t>(divisor);
    if (twice > limit || (twice == limit && quotient % 2 != 0)) {
        quotient += value < 0 ? -1 : 1;
    }
    return quotient;
}

// value x 10^shift exactly (rounded to the nearest, a tie to even, for a negative shift);
// false when it does not fit 64 bits.
bool Rescale(std::int64_t value, int shift, std::int64_t& result) {
    if (shift >= 0) {
        // The power table ends at 10^18. Beyond it only 0 can be scaled up, as any other value
        // would leave 64 bits.
        if (shift > 18) {
            result = 0;
            return value == 0;
        }
        return !__builtin_mul_overflow(value, kPowersOfTen[static_cast<std::size_t>(shift)],
                                       &result);
    }
    result = -shift > 18 ? 0 : DivideRounded(value, -shift);
    return true;
}

} // namespace

// --- TDVXStringField -------------------------------------------------------------------------

void TDVXStringField::CheckTypeSize(int /*size*/) const {}

bool TDVXStringField::IsDBKey() const {
    const TDVXFieldDescr* descr = DescrOf(this);
    return descr != nullptr && descr->IsDBKey;
}

std::string TDVXStringField::AsString() {
    if (!IsDBKey()) {
        return TStringField::AsString();
    }
    // The zero-filled buffer has one byte more than Size. A Size of 8 gives two groups and so 16
    // digits; bytes left over after the last whole group are not shown.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Size()) + 1, 0);
    if (!GetData(bytes.data())) {
        return {};
    }
    std::string text;
    for (int group = 0; group < Size() / 4; ++group) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + 4 * group, sizeof value);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", value);
        text += digits;
    }
    return text;
}

Variant TDVXStringField::AsVariant() {
    if (!IsDBKey()) {
        // One read of the row: filter expressions read every row this way.
        return TStringField::AsVariant();
    }
    // AsString gives an empty text for null, so null has to be told apart before it is called.
    if (IsNull()) {
        return Null();
    }
    return Variant(AsString());
}

// --- TDVXIntegerField ------------------------------------------------------------------------

bool TDVXIntegerField::AsBoolean() {
    return AsInteger() > 0;
}

void TDVXIntegerField::SetAsBoolean(bool value) {
    SetAsInteger(value ? 1 : 0);
}

bool TDVXIntegerField::IsValidChar(char c) const {
    return (m_isTimeField && c == FormatSettings().TimeSeparator) || TIntegerField::IsValidChar(c);
}

void TDVXIntegerField::GetText(std::string& text, bool displayText) {
    if (!m_isTimeField || IsNull()) {
        TIntegerField::GetText(text, displayText);
        return;
    }
    // The sign is taken off first and put in front of the whole text, so that hours and minutes
    // are both computed from a positive count. 3900 gives 1 hour and 65 - 60 = 5 minutes, "01:05";
    // -3900 gives "-01:05". Seconds beyond the full minute are dropped, so 3959 reads the same as
    // 3900.
    const std::int64_t value = AsInteger();
    const std::int64_t seconds = value < 0 ? -value : value;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 - hours * 60;
    text = value < 0 ? "-" : "";
    text += (hours <= 9 ? "0" : "") + IntToStr(hours);
    text += FormatSettings().TimeSeparator;
    text += (minutes < 10 ? "0" : "") + IntToStr(minutes);
}

void TDVXIntegerField::SetText(const std::string& text) {
    if (!m_isTimeField || text.empty()) {
        TIntegerField::SetText(text);
        return;
    }
    // A sign belongs to the whole duration, as the text shows it.
    const bool negative = text.front() == '-';
    std::string_view rest(text);
    if (negative) {
        rest.remove_prefix(1);
    }
    const char separator = FormatSettings().TimeSeparator;
    std::int64_t parts[4] = {0, 0, 0, 0};
    // Takes up to four parts and stops at the last one present; missing or empty parts count as 0,
    // so ":30" is 1800 seconds. The fourth part takes all the remaining text, so a further
    // separator reaches StrToInt and is not silently ignored.
    for (int i = 0; i < 4; ++i) {
        std::size_t end = i < 3 ? rest.find(separator) : std::string_view::npos;
        std::string_view part = rest.substr(0, end);
        parts[i] = part.empty() ? 0 : StrToInt(part);
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    // The sum is built and passed on in 64 bits, so that a large hour count is not cut down before
    // the framework's setter sees it.
    std::int64_t value = parts[0] * 3600 + parts[1] * 60 + parts[2] + parts[3] * 10;
    SetAsLargeInt(negative ? -value : value);
}

// --- TDVXSmallIntField -----------------------------------------------------------------------

bool TDVXSmallIntField::AsBoolean() {
    return AsInteger() > 0;
}

void TDVXSmallIntField::SetAsBoolean(bool value) {
    SetAsInteger(value ? 1 : 0);
}

// --- TDVXFloatField --------------------------------------------------------------------------

void TDVXFloatField::SetAsFloat(double value) {
    if (m_roundByScale) {
        if (TDVXCustomDataSet* dataSet = DVXDataSetOf(this)) {
            const int scale = dataSet->FieldColumnScale(this);
            // Column scales are negative for decimals, hence the changed sign: scale -2 rounds to
            // 2 places. Scale 0 leaves the value as assigned, as does a field outside this data
            // set.
            if (scale != 0) {
                value = static_cast<double>(RoundToDecimals(-scale, value));
            }
        }
    }
    TFloatField::SetAsFloat(value);
}

// --- TDVXBooleanField ------------------------------------------------------------------------

int TDVXBooleanField::DataSize() const {
    // Without a column description, as for a field of another data set, the framework's size
    // applies.
    const TDVXFieldDescr* descr = DescrOf(this);
    return descr != nullptr ? descr->Size : TBooleanField::DataSize();
}

void TDVXBooleanField::SetAsBoolean(bool value) {
    TNativeValue native;
    native.Put<std::int32_t>(value ? 1 : 0);
    SetData(native.Data());
}

std::int32_t TDVXBooleanField::AsInteger() {
    return AsBoolean() ? 1 : 0;
}

void TDVXBooleanField::SetAsInteger(std::int32_t value) {
    SetAsBoolean(value != 0);
}

std::string TDVXBooleanField::AsString() {
    // Null needs its own test, because AsBoolean alone could not tell it from False.
    if (IsNull()) {
        return {};
    }
    return AsBoolean() ? m_stringTrue : m_stringFalse;
}

void TDVXBooleanField::SetAsString(const std::string& value) {
    // The digits are tested before the configurable texts, so "1" means True and "0" reaches the
    // False branch unless StringTrue itself is "0".
    if (value == "1" || AnsiSameText(value, m_stringTrue)) {
        SetAsBoolean(true);
    } else if (value == "0" || AnsiSameText(value, m_stringFalse)) {
        SetAsBoolean(false);
    } else {
        TBooleanField::SetAsString(value);
    }
}

Variant TDVXBooleanField::AsVariant() {
    if (IsNull()) {
        return Null();
    }
    return Variant(AsBoolean());
}

// --- TDVXArrayField --------------------------------------------------------------------------

Variant TDVXArrayField::AsVariant() {
    RaiseClientError(1);
}

void TDVXArrayField::SetVarValue(const Variant& /*value*/) {
    RaiseClientError(1);
}

void TDVXArrayField::GetText(std::string& text, bool /*displayText*/) {
    text = IsNull() ? "(Array)" : "(ARRAY)";
}

void TDVXArrayField::SaveArrayData() {
    // Sized for at least the 8-byte array identifier and zeroed, so that no bytes of an earlier
    // save remain in it.
    m_savedData.assign(static_cast<std::size_t>(std::max(DataSize(), 8)), 0);
    GetData(m_savedData.data());
}

void TDVXArrayField::RestoreArrayData() {
    // Before the first save there is nothing to put back, and the record stays untouched. The
    // saved bytes are kept, so the same state can be restored again.
    if (!m_savedData.empty()) {
        SetData(m_savedData.data());
    }
}

// --- TDVXBCDField ----------------------------------------------------------------------------

TDVXBCDField::TDVXBCDField(TComponent* owner) : TBCDField(owner) {
    SetSize(8);
}

void TDVXBCDField::CheckTypeSize(int /*size*/) const {}

bool TDVXBCDField::IsDataField() const {
    // Decides for nearly every method below between the exact 64-bit path and the framework's BCD
    // handling. Calculated fields and fields of other data sets take the latter, as their buffers
    // do not hold a raw integer.
    return FieldKind() == fkData && DVXDataSetOf(this) != nullptr;
}

int TDVXBCDField::DataSize() const {
    return IsDataField() ? 8 : TBCDField::DataSize();
}

int TDVXBCDField::Scale() {
    // Call it only after IsDataField has returned true, because the data set pointer is used
    // unchecked. The result is 0 or negative for decimals: a raw 12345 with scale -2 stands for
    // 123.45.
    return DVXDataSetOf(this)->FieldColumnScale(this);
}

bool TDVXBCDField::GetRaw(std::int64_t& raw) {
    TNativeValue native;
    // The flag tells the data set to hand over the slot unconverted during this one read. The
    // guard clears it even when GetData throws; left set, it would make later ordinary reads come
    // back raw.
    m_rawRead = true;
    bool hasValue = false;
    {
        TOnExit rawDone([this] { m_rawRead = false; });
        hasValue = GetData(native.Data());
    }
    // A null yields 0 together with a false result, so a caller that ignores the result sees zero.
    raw = hasValue ? native.Get<std::int64_t>() : 0;
    return hasValue;
}

void TDVXBCDField::SetRaw(std::int64_t raw) {
    TNativeValue native;
    native.Put(raw);
    SetData(native.Data());
}

void TDVXBCDField::ConversionFailure(const std::exception& error) const {
    std::string names =
        Name().empty() ? FieldName() + "." + FullComponentName(this) : FullComponentName(this);
    throw Exception(std::string(error.what()) + "\r\n" + names);
}

void TDVXBCDField::StoreScaled(long double value) {
    std::int64_t raw = 0;
    try {
        // For scale -2, 1.5 is multiplied by 100 and stored as 150. A failure in Round is raised
        // again with the field's names, and nothing is stored in that case.
        raw = Round(value * PowerOfTen(-Scale()));
    } catch (const std::exception& error) {
        ConversionFailure(error);
    }
    SetRaw(raw);
}

std::int64_t TDVXBCDField::AsInt64() {
    if (!IsDataField()) {
        // This does not recurse: for such a field AsLargeInt goes straight to the framework's
        // method.
        return AsLargeInt();
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        return 0;
    }
    std::int64_t whole = raw;
    // Scale -2 turns a raw 12345 into 123, and the ties 12250 and 12350 into 122 and 124.
    Rescale(raw, Scale(), whole);
    return whole;
}

void TDVXBCDField::SetAsInt64(std::int64_t value) {
    if (!IsDataField()) {
        // The framework's method is named explicitly, since this class's own SetAsLargeInt leads
        // back here and would never end.
        TBCDField::SetAsLargeInt(value);
        return;
    }
    const int scale = Scale();
    if (scale == 0) {
        SetRaw(value);
        return;
    }
    std::int64_t raw = 0;
    // The opposite sign scales up: 5 with scale -2 is stored as 500. A product beyond 64 bits is
    // reported and not stored.
    if (!Rescale(value, -scale, raw)) {
        ConversionFailure(EOverflow());
    }
    SetRaw(raw);
}

TBcd TDVXBCDField::AsBCD() {
    if (!IsDataField()) {
        return TBCDField::AsBCD();
    }
    std::int64_t raw = 0;
    // The result is not needed: a null leaves raw at 0, so the BCD value of a null field is zero.
    GetRaw(raw);
    TBcd bcd;
    ScaledInt64ToBCD(-Scale(), bcd, raw);
    return bcd;
}

void TDVXBCDField::SetAsBCD(const TBcd& value) {
    if (!IsDataField()) {
        TBCDField::SetAsBCD(value);
        return;
    }
    std::int64_t raw = 0;
    if (!BcdToScaled(value, Size(), raw)) {
        ConversionFailure(EOverflow());
    }
    SetRaw(raw);
}

std::string TDVXBCDField::AsString() {
    if (!IsDataField()) {
        return TBCDField::AsString();
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        return {};
    }
    const int scale = Scale();
    return scale != 0 ? ScaledInt64ToStr(-scale, FormatSettings().DecimalSeparator, raw)
                      : Int64ToStrExact(raw);
}

void TDVXBCDField::SetAsString(const std::string& value) {
    if (!IsDataField()) {
        TBCDField::SetAsString(value);
        return;
    }
    // Clear makes the field null, whereas passing an empty text on would mean converting it to a
    // number.
    if (value.empty()) {
        Clear();
        return;
    }
    const int scale = Scale();
    if (scale == 0) {
        SetAsInt64(StrToComp(value));
        return;
    }
    // Exactly when the text is a plain decimal; through the floating value otherwise.
    TBcd number;
    std::int64_t raw = 0;
    // With scale -2 the decimal 123.45 becomes 12345 without passing through binary floating
    // point. Text that TryStrToBcd refuses, or a number BcdToScaled cannot place, goes on to the
    // floating path, which raises its own errors.
    if (TryStrToBcd(value, number) && BcdToScaled(number, -scale, raw)) {
        SetRaw(raw);
        return;
    }
    StoreScaled(StrToFloat(value));
}

Currency TDVXBCDField::AsCurrency() {
    if (!IsDataField()) {
        return TBCDField::AsCurrency();
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        return Currency();
    }
    std::int64_t units = 0;
    // A Currency counts ten-thousandths, so the shift is the difference between 4 places and the
    // column's. Scale -2 gives shift 2: a raw 12345 becomes 1234500, that is 123.4500. A scale
    // below -4 shifts down and rounds.
    if (!Rescale(raw, 4 + Scale(), units)) {
        RangeError(AsString(),
                   CurrToStr(Currency::FromRaw(std::numeric_limits<std::int64_t>::min())),
                   CurrToStr(Currency::FromRaw(std::numeric_limits<std::int64_t>::max())));
    }
    return Currency::FromRaw(units);
}

void TDVXBCDField::SetAsCurrency(Currency value) {
    if (!IsDataField()) {
        TBCDField::SetAsCurrency(value);
        return;
    }
    const int scale = Scale();
    // Limits that are both zero mean no limits. Otherwise the value is rounded to the column's
    // places and scaled back before the comparison, so that the number checked is the number
    // stored: with scale -2, 123.4567 goes from 1234567 units to 12346 and back to 1234600, that
    // is 123.46.
    if (scale != 0 && (MinValue() != Currency() || MaxValue() != Currency())) {
        std::int64_t rounded = 0;
        Rescale(value.Raw(), -4 - scale, rounded);
        Rescale(rounded, 4 + scale, rounded);
        value = Currency::FromRaw(rounded);
        if (value < MinValue() || value > MaxValue()) {
            RangeError(CurrToStr(value), CurrToStr(MinValue()), CurrToStr(MaxValue()));
        }
    }
    std::int64_t raw = 0;
    // The shift is the reverse of the one in AsCurrency: with scale -2, 1234600 units become the
    // raw 12346.
    if (!Rescale(value.Raw(), -4 - scale, raw)) {
        ConversionFailure(EOverflow());
    }
    SetRaw(raw);
}

double TDVXBCDField::AsFloat() {
    if (!IsDataField()) {
        return TBCDField::AsFloat();
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        return 0;
    }
    // The product is formed in long double and narrowed once at the end, to lose as little
    // precision as possible.
    return static_cast<double>(static_cast<long double>(raw) * PowerOfTen(Scale()));
}

void TDVXBCDField::SetAsFloat(double value) {
    if (!IsDataField()) {
        TBCDField::SetAsFloat(value);
        return;
    }
    StoreScaled(value);
}

std::int32_t TDVXBCDField::AsInteger() {
    if (!IsDataField()) {
        return TBCDField::AsInteger();
    }
    // The range is checked after rounding. With scale -2, 2147483647.49 still fits, while
    // 2147483647.50 is a tie that rounds to the even 2147483648 and raises the range error.
    const std::int64_t whole = AsInt64();
    if (whole < std::numeric_limits<std::int32_t>::min() ||
        whole > std::numeric_limits<std::int32_t>::max()) {
        RangeError(AsString(), IntToStr(std::numeric_limits<std::int32_t>::min()),
                   IntToStr(std::numeric_limits<std::int32_t>::max()));
    }
    return static_cast<std::int32_t>(whole);
}

void TDVXBCDField::SetAsInteger(std::int32_t value) {
    SetAsInt64(value);
}

std::int64_t TDVXBCDField::AsLargeInt() {
    return IsDataField() ? AsInt64() : TBCDField::AsLargeInt();
}

void TDVXBCDField::SetAsLargeInt(std::int64_t value) {
    SetAsInt64(value);
}

Variant TDVXBCDField::AsVariant() {
    if (!IsDataField()) {
        return TBCDField::AsVariant();
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        return Null();
    }
    const int scale = Scale();
    if (scale == 0) {
        return Variant(static_cast<long long>(raw));
    }
    std::int64_t units = 0;
    std::int64_t back = 0;
    // Scales to Currency units and back, and accepts the Currency only if the raw integer returns
    // unchanged. With scale -5, 123450 gives 12345 units and comes back whole; 123456 gives 12346
    // units and comes back as 123460, so that value goes out as a Double.
    if (Rescale(raw, 4 + scale, units) && Rescale(units, -4 - scale, back) && back == raw) {
        return Variant(Currency::FromRaw(units));
    }
    return Variant(static_cast<double>(static_cast<long double>(raw) * PowerOfTen(scale)));
}

void TDVXBCDField::SetVarValue(const Variant& value) {
    if (!IsDataField()) {
        TBCDField::SetVarValue(value);
        return;
    }
    // Picks the setter that keeps the variant's precision: Currency, whole numbers and text each
    // have an exact way into the column. Only what remains is converted through a double.
    if (value.VarType() == varCurrency) {
        SetAsCurrency(value.AsCurrency());
    } else if (VarIsOrdinal(value)) {
        SetAsInt64(value.AsInt64());
    } else if (VarIsStr(value)) {
        SetAsString(value.AsString());
    } else {
        SetAsFloat(value.AsDouble());
    }
}

void TDVXBCDField::Assign(TField* source) {
    auto* bcd = dynamic_cast<TBCDField*>(source);
    // Sources that are not BCD fields, and targets without a raw integer, are left to the
    // framework.
    if (bcd == nullptr || !IsDataField()) {
        TBCDField::Assign(source);
        return;
    }
    if (bcd->IsNull()) {
        Clear();
        return;
    }
    // Text carries every digit of the source, and SetAsString then applies this column's scale, so
    // the two fields may differ in scale.
    SetAsString(BcdToStr(bcd->AsBCD()));
}

void TDVXBCDField::GetText(std::string& text, bool displayText) {
    if (!IsDataField()) {
        TBCDField::GetText(text, displayText);
        return;
    }
    std::int64_t raw = 0;
    if (!GetRaw(raw)) {
        text.clear();
        return;
    }
    const int places = -Scale();
    const std::string& format = TextFormat(displayText);
    // An explicit format wins over everything else. Next come plain integers for scale 0, then
    // currency with the local number of decimals, and last the exact text with all the column's
    // places. A raw 12345 with scale -2 thus shows 123.45, with the local separator.
    if (!format.empty()) {
        text = FormatDecimal(format, ScaledToDecimal(raw, places));
    } else if (places == 0) {
        text = Int64ToStrExact(raw);
    } else if (IsCurrency()) {
        text = DecimalToStrF(ScaledToDecimal(raw, places), TFloatFormat::ffFixed, 19,
                             FormatSettings().CurrencyDecimals);
    } else {
        text = ScaledInt64ToStr(places, FormatSettings().DecimalSeparator, raw);
    }
}
