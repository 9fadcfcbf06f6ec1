// Variant comparison and arithmetic.
#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Int128.h"
#include "platform/core/Variant.h"

namespace {

[[noreturn]] void InvalidOperation() {
    throw EVariantError("Invalid variant operation");
}

bool IsText(const Variant& v) {
    return VarIsStr(v);
}

// Kinds whose integer results may need 64 bits.
bool IsWideInteger(const Variant& v) {
    return v.VarType() == varInt64 || v.VarType() == varLongWord;
}

bool IsIntegerLike(const Variant& v) {
    return VarIsOrdinal(v) || v.IsEmpty();
}

// Without a wide operand the result is a 32-bit integer if it fits, otherwise Int64: 2147483647 +
// 1 becomes the Int64 2147483648. With a wide operand even 1 + 1 stays Int64.
Variant IntegerResult(std::int64_t value, bool wide) {
    if (!wide && value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return Variant(static_cast<int>(value));
    }
    return Variant(static_cast<long long>(value));
}

// The range is tested before narrowing to double. A NaN passes both tests and is returned as a
// NaN.
Variant DoubleResult(Extended value) {
    if (std::isinf(value) || std::fabs(value) > DBL_MAX) {
        throw EOverflow();
    }
    return Variant(static_cast<double>(value));
}

void CheckOperands(const Variant& a, const Variant& b) {
    if (a.IsArray() || b.IsArray()) {
        InvalidOperation();
    }
}

// vrNotEqual comes out only for values with no order, such as a NaN, for which all three
// comparisons are false.
template <typename T> TVariantRelationship Order(T x, T y) {
    if (x < y) {
        return TVariantRelationship::vrLessThan;
    }
    if (y < x) {
        return TVariantRelationship::vrGreaterThan;
    }
    return x == y ? TVariantRelationship::vrEqual : TVariantRelationship::vrNotEqual;
}

// The zero of b's kind, for an Empty compared with b.
Variant ZeroBeside(const Variant& b) {
    // No branch returns Empty, which is what ends the recursion in VarCompareValue after one step.
    if (IsText(b)) {
        return Variant("");
    }
    if (b.VarType() == varBoolean) {
        return Variant(false);
    }
    return Variant(0);
}

// --- arithmetic ---

enum class TNumKind { Integer, Currency, Float, Date };

// Kind says which member counts: Int, Curr, or Float for both Float and Date. The other members
// keep their defaults.
struct TNumber {
    TNumKind Kind = TNumKind::Integer;
    std::int64_t Int = 0;
    Currency Curr;
    Extended Float = 0;

    Extended Value() const {
        switch (Kind) {
        case TNumKind::Integer:
            return static_cast<Extended>(Int);
        case TNumKind::Currency:
            return Curr.ToExtended();
        default:
            return Float;
        }
    }
    // Valid for Integer and Currency only; Arithmetic deals with dates and floats before it calls
    // this.
    Currency AsCurrency() const {
        return Kind == TNumKind::Currency ? Curr : Currency::FromInt64(Int);
    }
};

// An operand as a number; text beside a date is read as a date, otherwise as a number.
TNumber NumberOf(const Variant& v, bool besideDate) {
    TNumber n;
    switch (v.VarType()) {
    case varCurrency:
        n.Kind = TNumKind::Currency;
        n.Curr = v.AsCurrency();
        break;
    case varSingle:
    case varDouble:
        n.Kind = TNumKind::Float;
        n.Float = v.AsExtended();
        break;
    case varDate:
        n.Kind = TNumKind::Date;
        n.Float = v.AsExtended();
        break;
    case varString:
    case varOleStr:
        n.Kind = besideDate ? TNumKind::Date : TNumKind::Float;
        n.Float = besideDate ? v.AsDateTime() : v.AsExtended();
        break;
    default:
        n.Int = v.AsInt64();
        break; // Empty, Boolean, integers
    }
    return n;
}

enum class TOp { Add, Subtract, Multiply };

Extended Apply(TOp op, Extended x, Extended y) {
    switch (op) {
    case TOp::Add:
        return x + y;
    case TOp::Subtract:
        return x - y;
    default:
        return x * y;
    }
}

// Tries the cases in a fixed order: Null, text joining, date, float, currency, integer. The first
// that applies settles the type of the result, so the order of the tests is part of the rules.
Variant Arithmetic(TOp op, const Variant& a, const Variant& b) {
    CheckOperands(a, b);
    if (a.IsNull() || b.IsNull()) {
        return Null();
    }
    // Adding joins only if at least one side is text and the other is text or Empty: "1" + "2" is
    // "12", while "1" + 2 is read as numbers and gives the Double 3. Two Empties go on to the
    // integer sum.
    if (op == TOp::Add && (IsText(a) || a.IsEmpty()) && (IsText(b) || b.IsEmpty()) &&
        (IsText(a) || IsText(b))) {
        return Variant(a.AsString() + b.AsString());
    }
    bool dateA = a.VarType() == varDate;
    bool dateB = b.VarType() == varDate;
    TNumber x = NumberOf(a, dateB);
    TNumber y = NumberOf(b, dateA);
    if (x.Kind == TNumKind::Date || y.Kind == TNumKind::Date) {
        Extended r = Apply(op, x.Value(), y.Value());
        // Text read as a date counts here as well. Date minus date is a number of days and a
        // product is a plain number; other sums and differences stay dates.
        bool bothDates = x.Kind == TNumKind::Date && y.Kind == TNumKind::Date;
        if (op == TOp::Multiply || (op == TOp::Subtract && bothDates)) {
            return DoubleResult(r);
        }
        return VarFromDateTime(DoubleResult(r).AsDouble());
    }
    if (x.Kind == TNumKind::Float || y.Kind == TNumKind::Float) {
        return DoubleResult(Apply(op, x.Value(), y.Value()));
    }
    if (x.Kind == TNumKind::Currency || y.Kind == TNumKind::Currency) {
        // Neither side is a float or a date any more, so an integer partner can be lifted to
        // Currency and the operation done in fixed point.
        Currency p = x.AsCurrency();
        Currency q = y.AsCurrency();
        switch (op) {
        case TOp::Add:
            return Variant(p + q);
        case TOp::Subtract:
            return Variant(p - q);
        default:
            return Variant(p * q);
        }
    }
    std::int64_t r = 0;
    bool overflow = false;
    switch (op) {
    case TOp::Add:
        // The builtins compute with wrap-around and report whether the exact result fails to fit
        // 64 bits, so no undefined signed overflow occurs.
        overflow = __builtin_add_overflow(x.Int, y.Int, &r);
        break;
    case TOp::Subtract:
        overflow = __builtin_sub_overflow(x.Int, y.Int, &r);
        break;
    default:
        overflow = __builtin_mul_overflow(x.Int, y.Int, &r);
        break;
    }
    if (overflow) {
        throw EIntOverflow();
    }
    return IntegerResult(r, IsWideInteger(a) || IsWideInteger(b));
}

enum class TIntOp { Div, Mod };

Variant IntegerDivision(TIntOp op, const Variant& a, const Variant& b) {
    CheckOperands(a, b);
    if (a.IsNull() || b.IsNull()) {
        return Null();
    }
    std::int64_t x = a.AsInt64();
    std::int64_t y = b.AsInt64();
    if (y == 0) {
        throw EDivByZero();
    }
    // Dividing the smallest 64-bit value by -1 is undefined in C++ for both / and %. A remainder
    // by -1 is 0 for every x, so Mod returns at once.
    if (y == -1) { // the smallest value has no positive counterpart
        if (op == TIntOp::Mod) {
            return IntegerResult(0, IsWideInteger(a) || IsWideInteger(b));
        }
        if (x == std::numeric_limits<std::int64_t>::min()) {
            throw EIntOverflow();
        }
    }
    // C++ rounds toward zero, and the remainder takes the sign of x: -7 with divisor 2 gives -3
    // for Div and -1 for Mod.
    std::int64_t r = op == TIntOp::Div ? x / y : x % y;
    return IntegerResult(r, IsWideInteger(a) || IsWideInteger(b));
}

enum class TLogic { And, Or, Xor };

bool BooleanWord(const Variant& v) {
    return SameText(v.AsString(), "True") || SameText(v.AsString(), "False");
}

// Taken as a Boolean beside a Boolean: Booleans, Empty and the words True/False.
bool Boolish(const Variant& v) {
    return v.VarType() == varBoolean || v.IsEmpty() || (IsText(v) && BooleanWord(v));
}

// Works on truth values if one operand is a real Boolean and both are Boolish, otherwise on the
// bits of 64-bit integers: 6 and 3 give 2 for And, 7 for Or, 5 for Xor.
Variant Logical(TLogic op, const Variant& a, const Variant& b) {
    CheckOperands(a, b);
    if (a.IsNull() || b.IsNull()) {
        return Null();
    }
    // Two texts such as "True" and "False" do not qualify, since neither is a Boolean; they go to
    // the integer conversion below.
    if ((a.VarType() == varBoolean || b.VarType() == varBoolean) && Boolish(a) && Boolish(b)) {
        bool x = a.AsBoolean();
        bool y = b.AsBoolean();
        switch (op) {
        case TLogic::And:
            return Variant(x && y);
        case TLogic::Or:
            return Variant(x || y);
        default:
            return Variant(x != y);
        }
    }
    std::int64_t x = a.AsInt64();
    std::int64_t y = b.AsInt64();
    std::int64_t r = op == TLogic::And ? (x & y) : (op == TLogic::Or ? (x | y) : (x ^ y));
    return IntegerResult(r, IsWideInteger(a) || IsWideInteger(b));
}

} // namespace

// Null equals only Null and has no order with anything else, so the ordering operators are false
// for Null beside another value.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    CheckOperands(a, b);
    if (a.IsNull() || b.IsNull()) {
        return a.IsNull() && b.IsNull() ? TVariantRelationship::vrEqual
                                        : TVariantRelationship::vrNotEqual;
    }
    if (a.IsEmpty() && b.IsEmpty()) {
        return TVariantRelationship::vrEqual;
    }
    // The zero takes the place of the Empty without swapping sides, so less and greater keep their
    // meaning.
    if (a.IsEmpty()) {
        return VarCompareValue(ZeroBeside(b), b);
    }
    if (b.IsEmpty()) {
        return VarCompareValue(a, ZeroBeside(a));
    }
    if (IsText(a) && IsText(b)) {
        return Order(AnsiCompareStr(a.AsString(), b.AsString()), 0);
    }
    bool boolA = a.VarType() == varBoolean;
    bool boolB = b.VarType() == varBoolean;
    if ((boolA && (boolB || IsText(b))) || (boolB && IsText(a))) {
        return Order(a.AsBoolean(), b.AsBoolean());
    }
    if ((a.VarType() == varDate && IsText(b)) || (b.VarType() == varDate && IsText(a))) {
        return Order(a.AsDateTime(), b.AsDateTime());
    }
    if (IsIntegerLike(a) && IsIntegerLike(b)) {
        return Order(a.AsInt64(), b.AsInt64());
    }
    bool exactA = IsIntegerLike(a) || a.VarType() == varCurrency;
    bool exactB = IsIntegerLike(b) || b.VarType() == varCurrency;
    if (exactA && exactB) {
        // Counts of 1/10000 compared exactly.
        auto raw = [](const Variant& v) {
            // Multiplying a 64-bit integer by the scale can exceed 64 bits, hence Int128. Currency
            // 1.5 against the integer 2 compares 15000 with 20000.
            return v.VarType() == varCurrency ? static_cast<Int128>(v.AsCurrency().Raw())
                                              : static_cast<Int128>(v.AsInt64()) * Currency::kScale;
        };
        return Order(raw(a), raw(b));
    }
    return Order(a.AsExtended(), b.AsExtended());
}

// Answers false where operator== would throw EVariantError, as for an array, even one compared
// with itself. Other exceptions still pass through.
bool VarSameValue(const Variant& a, const Variant& b) {
    try {
        return VarCompareValue(a, b) == TVariantRelationship::vrEqual;
    } catch (const EVariantError&) {
        return false;
    }
}

bool operator==(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == TVariantRelationship::vrEqual;
}

bool operator<(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == TVariantRelationship::vrLessThan;
}

bool operator>(const Variant& a, const Variant& b) {
    return VarCompareValue(a, b) == TVariantRelationship::vrGreaterThan;
}

// Not the negation of >: Null beside 1 gives vrNotEqual, for which both <= and > must be false.
bool operator<=(const Variant& a, const Variant& b) {
    TVariantRelationship r = VarCompareValue(a, b);
    return r == TVariantRelationship::vrLessThan || r == TVariantRelationship::vrEqual;
}

bool operator>=(const Variant& a, const Variant& b) {
    TVariantRelationship r = VarCompareValue(a, b);
    return r == TVariantRelationship::vrGreaterThan || r == TVariantRelationship::vrEqual;
}

Variant operator+(const Variant& a, const Variant& b) {
    return Arithmetic(TOp::Add, a, b);
}
Variant operator-(const Variant& a, const Variant& b) {
    return Arithmetic(TOp::Subtract, a, b);
}
Variant operator*(const Variant& a, const Variant& b) {
    return Arithmetic(TOp::Multiply, a, b);
}

// The quotient is a Double even for integers: 7 / 2 is 3.5 and 6 / 2 is the Double 3. Text beside
// a date is read as a number here, since both calls pass false.
Variant operator/(const Variant& a, const Variant& b) {
    CheckOperands(a, b);
    if (a.IsNull() || b.IsNull()) {
        return Null();
    }
    Extended x = NumberOf(a, false).Value();
    Extended y = NumberOf(b, false).Value();
    // Tested before dividing, so no infinity or NaN comes from a zero divisor; 0 / 0 has an
    // exception of its own.
    if (y == 0) {
        if (x == 0) {
            throw EInvalidOp();
        }
        throw EZeroDivide();
    }
    return DoubleResult(x / y);
}

Variant operator%(const Variant& a, const Variant& b) {
    return IntegerDivision(TIntOp::Mod, a, b);
}

Variant VarIntDiv(const Variant& a, const Variant& b) {
    return IntegerDivision(TIntOp::Div, a, b);
}

Variant operator-(const Variant& a) {
    if (a.IsArray()) {
        InvalidOperation();
    }
    switch (a.VarType()) {
    case varNull:
        return Null();
    case varSingle:
        return Variant(static_cast<float>(-a.AsDouble()));
    case varDouble:
        return Variant(-a.AsDouble());
    case varDate:
        return VarFromDateTime(-a.AsDateTime());
    case varCurrency:
        return Variant(-a.AsCurrency());
    case varString:
    case varOleStr:
        return DoubleResult(-a.AsExtended());
    default: {
        std::int64_t v = a.AsInt64();
        // -2^63 has no positive counterpart in 64 bits, whereas negating the 32-bit -2147483648
        // succeeds and yields an Int64.
        if (v == std::numeric_limits<std::int64_t>::min()) {
            throw EIntOverflow();
        }
        return IntegerResult(-v, IsWideInteger(a));
    }
    }
}

Variant VarAnd(const Variant& a, const Variant& b) {
    return Logical(TLogic::And, a, b);
}
Variant VarOr(const Variant& a, const Variant& b) {
    return Logical(TLogic::Or, a, b);
}
Variant VarXor(const Variant& a, const Variant& b) {
    return Logical(TLogic::Xor, a, b);
}

// Flips a Boolean or the words True/False; other values get their bits inverted, so 5 becomes -6.
Variant VarNot(const Variant& a) {
    if (a.IsArray()) {
        InvalidOperation();
    }
    if (a.IsNull()) {
        return Null();
    }
    if (a.VarType() == varBoolean || (IsText(a) && BooleanWord(a))) {
        return Variant(!a.AsBoolean());
    }
    return IntegerResult(~a.AsInt64(), IsWideInteger(a));
}
