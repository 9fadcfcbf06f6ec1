// The platform's Variant: one value of a run-time kind (Empty, Null, Boolean, the
// integer kinds, Single, Double, Currency, Date, String) or a multi-dimensional variant
// array, with the platform's conversions, comparisons and arithmetic.
//
// Conversions that cannot be made raise EVariantError "Invalid variant type conversion"
// (Null to anything but Null, text that is no number or date, an array to a scalar);
// values out of the target's range raise EVariantError "Variant overflow". Text is read
// and written with the process-wide FormatSettings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Rounding.h"

// The platform's type codes; stored data and type switches use these numbers.
using TVarType = std::uint16_t;
inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C; // element type of arrays of Variants
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000; // or-ed with the element type

struct TVarArray; // the elements and bounds of a variant array (VariantArray.cpp)

class Variant {
public:
    Variant() noexcept; // Empty
    Variant(bool value);
    Variant(std::int8_t value);   // ShortInt
    Variant(std::uint8_t value);  // Byte
    Variant(std::int16_t value);  // SmallInt
    Variant(std::uint16_t value); // Word
    Variant(int value);           // Integer
    Variant(unsigned value);      // LongWord
    Variant(long value);          // Int64
    Variant(long long value);     // Int64
    Variant(float value);         // Single
    Variant(double value);        // Double (a date: VarFromDateTime)
    Variant(long double value);   // Double
    Variant(Currency value);
    Variant(char value); // a String of one character
    Variant(const char* text);
    Variant(std::string text);
    Variant(std::string_view text);

    // Arrays are copied with their elements, as the platform does on assignment.
    Variant(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept;
    ~Variant();

    // Operators are found only beside a Variant operand, so that texts and numbers of
    // other types never turn into Variants to meet them. Rules: see VarCompareValue and
    // the arithmetic notes below the class.
    friend bool operator==(const Variant& a, const Variant& b);
    friend bool operator<(const Variant& a, const Variant& b);
    friend bool operator>(const Variant& a, const Variant& b);
    friend bool operator<=(const Variant& a, const Variant& b);
    friend bool operator>=(const Variant& a, const Variant& b);
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    friend Variant operator/(const Variant& a, const Variant& b);
    friend Variant operator%(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a);

    // The kind's code; for an array varArray | the element type.
    TVarType VarType() const { return m_type; }
    bool IsEmpty() const { return m_type == varEmpty; }
    bool IsNull() const { return m_type == varNull; }
    bool IsArray() const { return (m_type & varArray) != 0; }

    // Conversions by the rules above. Empty gives False, 0, 0.0 or "".
    // AsBoolean of text accepts "True"/"False" (any case) or a number.
    // AsInteger/AsInt64 round floating values to the nearest (a tie to even).
    // AsString: Boolean "True"/"False", integers IntToStr, Double FloatToStr, Single
    // with 7 significant digits, Currency CurrToStr, a Date DateTimeToStr.
    bool AsBoolean() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    Extended AsExtended() const;
    Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;

    // The array's storage; nullptr unless IsArray().
    TVarArray* ArrayData() { return m_array.get(); }
    const TVarArray* ArrayData() const { return m_array.get(); }

private:
    friend Variant Null();
    friend Variant VarFromDateTime(TDateTime value);
    friend Variant VarAsType(const Variant& value, TVarType type);
    friend Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);

    TVarType m_type = varEmpty;
    std::int64_t m_int = 0; // Boolean (0/1), the integer kinds, Currency's raw value
    double m_float = 0;     // Single, Double, Date
    std::string m_text;     // String, OleStr
    std::unique_ptr<TVarArray> m_array;
};

Variant Null();
Variant Unassigned();
// A Date variant.
Variant VarFromDateTime(TDateTime value);

TVarType VarType(const Variant& value);
bool VarIsEmpty(const Variant& value);
bool VarIsNull(const Variant& value);
bool VarIsArray(const Variant& value);
// String or OleStr.
bool VarIsStr(const Variant& value);
// The integer kinds and Boolean.
bool VarIsOrdinal(const Variant& value);
// Single, Double, Currency.
bool VarIsFloat(const Variant& value);
bool VarIsNumeric(const Variant& value);

// The value converted to another kind (a scalar type code); raises as the conversions.
Variant VarAsType(const Variant& value, TVarType type);
// Text of the value; Null and Empty give "".
std::string VarToStr(const Variant& value);
std::string VarToStrDef(const Variant& value, std::string_view defaultValue);
TDateTime VarToDateTime(const Variant& value);

// Comparison. Null equals only Null and is neither less nor greater than anything else;
// Empty compares as 0 with numbers and as "" with text. Numbers compare by value across
// kinds (64-bit integers exactly); text compares with text case-sensitively in the code
// page's order; text against a number, a date or a Boolean is converted to that kind
// first (EVariantError when it cannot be). Arrays cannot be compared (EVariantError
// "Invalid variant operation").
enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// Equality that never raises: values that cannot be compared are not the same.
bool VarSameValue(const Variant& a, const Variant& b);
// The comparison operators are declared in the class (see VarCompareValue).

// Arithmetic. Null in either operand gives Null; Empty counts as 0 (or "" beside text).
// +: text + text concatenates; text beside a number is converted to a number.
// Kinds: integers stay Integer while the result fits 32 bits, else Int64 (beyond:
// EIntOverflow); with Currency (and no floating operand) exact Currency; with Single,
// Double or converted text Double; Date + or - a number stays a Date, Date - Date is a
// Double. Boolean counts as an integer (True = -1).
// /: always Double; EZeroDivide for x / 0, EInvalidOp for 0 / 0.
// %: the platform's mod, VarIntDiv its div: on integers (floating values rounded),
// EDivByZero for a zero divisor.
// The arithmetic operators are declared in the class.
Variant VarIntDiv(const Variant& a, const Variant& b);
// and, or, xor, not: logical on Booleans (text "True"/"False" beside a Boolean too),
// bitwise on integers otherwise. Null gives Null.
Variant VarAnd(const Variant& a, const Variant& b);
Variant VarOr(const Variant& a, const Variant& b);
Variant VarXor(const Variant& a, const Variant& b);
Variant VarNot(const Variant& a);

// Variant arrays. `bounds` holds a (low, high) pair per dimension, high >= low - 1;
// elements are laid out with the last index varying fastest. Elements of a typed array
// start as that type's zero, of a varVariant array as Empty. Failure to create raises
// EVariantError "Unable to create variant array.".
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
// A one-dimensional varVariant array [0..n-1] of the values.
Variant VarArrayOf(const std::vector<Variant>& values);
// 0 for a value that is no array.
int VarArrayDimCount(const Variant& array);
// dim is 1-based. "Variant is not an array." / "Variant array index out of bounds.".
int VarArrayLowBound(const Variant& array, int dim);
int VarArrayHighBound(const Variant& array, int dim);
// One index per dimension. A value put into a typed array is converted to its type;
// text put into a varVariant array is stored as OleStr. Raises EVariantError "Variant is
// not an array." or "Variant array index out of bounds." (wrong count or an index
// outside its bounds).
Variant VarArrayGet(const Variant& array, const std::vector<int>& indices);
void VarArrayPut(Variant& array, const Variant& value, const std::vector<int>& indices);
// A new high bound for the last dimension; elements inside both old and new bounds keep
// their places, new ones start as in VarArrayCreate.
void VarArrayRedim(Variant& array, int highBound);
