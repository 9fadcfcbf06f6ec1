// TExpressionParser: evaluation of filter expression trees.
#include "datasets/DBParsers.h"

#include <cmath>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"

namespace {

constexpr const char* kMalformed = "Incorrectly formed filter expression";
constexpr const char* kExpressionExpected = "Expression expected but %s found";
// Slots of the array a list of values gives.
constexpr int kListSlots = 51;

// DatabaseError has to throw: several functions below end in this call without returning a value,
// which the noreturn promise allows.
[[noreturn]] void Malformed() {
    DatabaseError(kMalformed);
}

// `found` is put into the message as it was written, either an unknown function name or SUBSTRING
// bounds that have no comma.
[[noreturn]] void ExpressionExpected(const std::string& found) {
    DatabaseErrorFmt(kExpressionExpected, {found});
}

// Unassigned and Null both count as blank; an empty text does not.
bool IsBlank(const Variant& value) {
    return value.IsEmpty() || value.IsNull();
}

// Text of a value for the text functions, LIKE and the compare form; Null is the empty text.
std::string Text(const Variant& value) {
    return VarToStr(value);
}

// Binary operators whose value is a Boolean: comparisons, LIKE, IN, AND, OR.
bool IsCondition(TExprOperator op) {
    switch (op) {
    case TExprOperator::And:
    case TExprOperator::Or:
    case TExprOperator::Equal:
    case TExprOperator::NotEqual:
    case TExprOperator::Greater:
    case TExprOperator::Less:
    case TExprOperator::GreaterOrEqual:
    case TExprOperator::LessOrEqual:
    case TExprOperator::Like:
    case TExprOperator::In:
        return true;
    default:
        return false;
    }
}

// Booleans and fractional types are left out and go through the general variant comparison.
bool IsPlainInteger(TVarType type) {
    return type == varInteger || type == varSmallint || type == varInt64 || type == varShortInt ||
           type == varByte || type == varWord || type == varLongWord;
}

// The variant comparison; the pairs every filtered row meets are answered directly, with the
// variant rules' results.
TVariantRelationship Relate(const Variant& a, const Variant& b) {
    const TVarType typeA = a.VarType();
    const TVarType typeB = b.VarType();
    if (IsPlainInteger(typeA) && IsPlainInteger(typeB)) {
        // Every type accepted above fits in 64 signed bits, so mixed widths and signs compare
        // exactly: a varByte 200 is greater than a varSmallint -1, and large values lose no digits
        // to a double.
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        return x < y   ? TVariantRelationship::vrLessThan
               : y < x ? TVariantRelationship::vrGreaterThan
                       : TVariantRelationship::vrEqual;
    }
    return VarCompareValue(a, b);
}

bool Equal(const Variant& a, const Variant& b) {
    // Text order puts no two different texts level: equal texts are equal bytes.
    if (a.VarType() == varString && b.VarType() == varString) {
        return a.AsString() == b.AsString();
    }
    return Relate(a, b) == TVariantRelationship::vrEqual;
}

// A constant's own value (null for other nodes), read without a copy.
const Variant* ConstantOf(const TExprNode& node) {
    const bool plain =
        node.NodeClass == TExprNodeClass::Constant && node.Operator == TExprOperator::Constant &&
        (node.DataType == ftString || node.DataType == ftInteger || node.DataType == ftFloat);
    return plain ? &node.Value : nullptr;
}

// The two operands of a node: constants where they stand, other nodes evaluated in place.
class TOperands {
public:
    // Both children must exist, since they are dereferenced unchecked; callers test for null
    // first. A constant operand leaves its Variant member unassigned and is read through the
    // pointer instead.
    template <class Evaluate>
    TOperands(const TExprNode& node, Evaluate evaluate)
        : m_leftConstant(ConstantOf(*node.Left)), m_rightConstant(ConstantOf(*node.Right)),
          m_leftValue(m_leftConstant != nullptr ? Variant() : evaluate(*node.Left)),
          m_rightValue(m_rightConstant != nullptr ? Variant() : evaluate(*node.Right)) {}

    // The reference points into the tree or into this object, so the object has to be kept in a
    // local for as long as its operands are used.
    const Variant& Left() const {
        return m_leftConstant != nullptr ? *m_leftConstant : m_leftValue;
    }
    const Variant& Right() const {
        return m_rightConstant != nullptr ? *m_rightConstant : m_rightValue;
    }

private:
    // The pointers must stay declared before the values: members are initialised in declaration
    // order, and the value initialisers read the pointers.
    const Variant* m_leftConstant;
    const Variant* m_rightConstant;
    Variant m_leftValue;
    Variant m_rightValue;
};

Variant Element(const Variant& array, int index) {
    return VarArrayGet(array, {index});
}

bool IsNumber(const Variant& value) {
    switch (value.VarType()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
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

// Accepts the bounds in two forms, told apart by the type of the second value: separate numbers,
// as in (NAME, 2, 3), or one text, as in (NAME, '2,3'). A lone argument is not an array, because
// EvaluateList reduces it to a plain value, and is refused.
Variant Substring(const Variant& argument) {
    if (!argument.IsArray()) {
        Malformed();
    }
    const std::string text = Text(Element(argument, 0));
    const Variant from = Element(argument, 1);
    std::int64_t start = 0;
    std::int64_t length = 0;
    if (IsNumber(from)) {
        start = from.AsInt64();
        length = Element(argument, 2).AsInt64();
    } else {
        const std::string bounds = Text(from);
        const std::size_t comma = bounds.find(',');
        if (comma == std::string::npos) {
            ExpressionExpected(bounds);
        }
        // Blanks around either number are dropped: '2, 3' splits at the comma into "2" and " 3",
        // giving start 2 and length 3.
        start = StrToInt64(Trim(bounds.substr(0, comma)));
        length = StrToInt64(Trim(bounds.substr(comma + 1)));
    }
    return Variant(Copy(text, start, length));
}

} // namespace

// Reads a date by an explicit format. The first character of the format that is not a Latin letter
// becomes the separator: '.' for dd.mm.yyyy, '-' for yyyy-mm-dd. A format of letters alone keeps
// the current separator. The work is done on a copy, leaving the program's own settings untouched.
TDateTime FilterDate(const std::string& text, const std::string& format) {
    TFormatSettings settings = FormatSettings();
    settings.ShortDateFormat = format;
    for (char c : format) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            settings.DateSeparator = c;
            break;
        }
    }
    return StrToDate(text, settings);
}

TExpressionParser::TExpressionParser(TDataSet* dataSet, TLikeRoutine likeRoutine,
                                     TDateRoutine dateRoutine, TFilterOptions options,
                                     std::string_view text)
    : TExprParser(text, options), m_filterText(text), m_dataSet(dataSet),
      m_dateRoutine(std::move(dateRoutine)), m_likeRoutine(std::move(likeRoutine)) {
    // FieldByNameCached looks names up with Find, which needs a sorted list. The tree is already
    // parsed by the base constructor, so its field nodes can be gathered right after.
    m_fieldCache.SetSorted(true);
    m_fieldCache.SetDuplicates(TDuplicates::dupIgnore);
    CollectFieldNodes(Root());
}

// Walks operands and list elements alike, recording each field node's address with no field yet.
// The lookup in the data set waits until the node is first evaluated. Because addresses are the
// keys, the tree must not be rebuilt afterwards.
void TExpressionParser::CollectFieldNodes(const TExprNode& node) {
    if (node.NodeClass == TExprNodeClass::Field) {
        m_fieldNodes.emplace_back(&node, nullptr);
    }
    for (const TExprNode* child : {node.Left.get(), node.Right.get()}) {
        if (child != nullptr) {
            CollectFieldNodes(*child);
        }
    }
    for (const auto& element : node.Elements) {
        CollectFieldNodes(*element);
    }
}

// Both caches hold pointers to the same fields, so they have to be emptied together; otherwise a
// node could keep using a field the data set has since destroyed. The node list itself stays, and
// fields are looked up again on demand.
void TExpressionParser::ClearFieldCache() {
    m_fieldCache.Clear();
    for (auto& entry : m_fieldNodes) {
        entry.second = nullptr;
    }
}

// Searches by node address, which spares a name comparison per row. Two nodes naming one field
// have separate entries but share the lookup by name. A node that was not collected still works
// through the name cache.
TField* TExpressionParser::FieldOfNode(const TExprNode& node) {
    for (auto& [fieldNode, field] : m_fieldNodes) {
        if (fieldNode == &node) {
            if (field == nullptr) {
                field = FieldByNameCached(node.Name);
            }
            return field;
        }
    }
    return FieldByNameCached(node.Name);
}

Variant TExpressionParser::Evaluate() {
    return Evaluate(Root());
}

// Walks the same tree as Evaluate, but AND, OR, NOT and comparisons hand plain bools upwards
// instead of wrapping each result in a Variant.
bool TExpressionParser::EvaluateAsBoolean() {
    return Condition(Root());
}

TField* TExpressionParser::FieldByNameCached(const std::string& name) {
    int index = 0;
    if (m_fieldCache.Find(name, index)) {
        return static_cast<TField*>(m_fieldCache.GetObject(index));
    }
    TField* field = m_dataSet->FieldByName(name);
    m_fieldCache.AddObject(name, field);
    return field;
}

// Dispatches on the node's class; the handlers then check that the operator suits the class, so an
// inconsistent tree raises an error instead of giving a value.
Variant TExpressionParser::Evaluate(const TExprNode& node) {
    switch (node.NodeClass) {
    case TExprNodeClass::Unary:
        return EvaluateUnary(node);
    case TExprNodeClass::Binary:
        return EvaluateBinary(node);
    case TExprNodeClass::Compare:
        return Variant(CompareCondition(node));
    case TExprNodeClass::Field:
        if (node.Operator != TExprOperator::Field) {
            Malformed();
        }
        return FieldOfNode(node)->AsVariant();
    case TExprNodeClass::Constant:
        return EvaluateConstant(node);
    case TExprNodeClass::Function:
        return EvaluateFunction(node);
    case TExprNodeClass::List:
        return EvaluateList(node);
    }
    Malformed();
}

// Boolean nodes are answered directly; anything else, such as a Boolean field standing alone, is
// evaluated and converted. A NOT without an operand also falls through, and Evaluate raises the
// error for it.
bool TExpressionParser::Condition(const TExprNode& node) {
    switch (node.NodeClass) {
    case TExprNodeClass::Binary:
        return BinaryCondition(node);
    case TExprNodeClass::Compare:
        return CompareCondition(node);
    case TExprNodeClass::Unary:
        if (node.Operator == TExprOperator::Not && node.Left != nullptr) {
            return !Condition(*node.Left);
        }
        break;
    default:
        break;
    }
    return Evaluate(node).AsBoolean();
}

Variant TExpressionParser::EvaluateUnary(const TExprNode& node) {
    if (node.Left == nullptr) {
        Malformed();
    }
    // NOT is settled before the operand is evaluated below, because Condition evaluates it itself
    // and the subtree would otherwise be computed twice.
    if (node.Operator == TExprOperator::Not) {
        return Variant(!Condition(*node.Left));
    }
    const Variant operand = Evaluate(*node.Left);
    switch (node.Operator) {
    case TExprOperator::IsBlank:
        return Variant(IsBlank(operand));
    case TExprOperator::NotBlank:
        return Variant(!IsBlank(operand));
    case TExprOperator::Negate:
        return -operand;
    case TExprOperator::Upper:
        return Variant(AnsiUpperCase(Text(operand)));
    case TExprOperator::Lower:
        return Variant(AnsiLowerCase(Text(operand)));
    default:
        Malformed();
    }
}

bool TExpressionParser::BinaryCondition(const TExprNode& node) {
    if (node.Left == nullptr || node.Right == nullptr) {
        Malformed();
    }
    if (!IsCondition(node.Operator)) {
        return EvaluateBinary(node).AsBoolean();
    }
    // The right side is skipped once the left decides, so its errors do not arise either: in QTY
    // <> 0 AND 10 / QTY > 2, a row with QTY 0 never reaches the division. OR works the same way.
    if (node.Operator == TExprOperator::And) {
        return Condition(*node.Left) && Condition(*node.Right);
    }
    if (node.Operator == TExprOperator::Or) {
        return Condition(*node.Left) || Condition(*node.Right);
    }
    const TOperands operands(node, [this](const TExprNode& operand) { return Evaluate(operand); });
    const Variant& left = operands.Left();
    const Variant& right = operands.Right();
    switch (node.Operator) {
    case TExprOperator::Equal:
        return Equal(left, right);
    case TExprOperator::NotEqual:
        return !Equal(left, right);
    case TExprOperator::Greater:
        return Relate(left, right) == TVariantRelationship::vrGreaterThan;
    case TExprOperator::Less:
        return Relate(left, right) == TVariantRelationship::vrLessThan;
    // Tests the two accepted relations instead of negating "less than": values that are merely
    // unequal, with no order between them, must fail both >= and <=.
    case TExprOperator::GreaterOrEqual: {
        const TVariantRelationship relation = Relate(left, right);
        return relation == TVariantRelationship::vrGreaterThan ||
               relation == TVariantRelationship::vrEqual;
    }
    case TExprOperator::LessOrEqual: {
        const TVariantRelationship relation = Relate(left, right);
        return relation == TVariantRelationship::vrLessThan ||
               relation == TVariantRelationship::vrEqual;
    }
    // A Null operand takes part here as the empty text, unlike in CompareCondition, which settles
    // Nulls before matching.
    case TExprOperator::Like:
        return Like(left, right);
    default:
        break;
    }
    // IN
    if (!right.IsArray()) {
        // A list of one value arrives as a plain text, not an array: N IN (5) compares N with '5',
        // and the variant comparison converts between number and text.
        return Equal(left, right);
    }
    // The array has a fixed size, so its high bound says nothing about how many values were
    // written. The first unassigned slot ends the list: for IN (1, 2) the loop stops at index 2. A
    // Null element is not an end and is compared like the others.
    const int high = VarArrayHighBound(right, 1);
    for (int i = 0; i <= high; ++i) {
        const Variant element = Element(right, i);
        if (element.IsEmpty()) {
            break;
        }
        if (Equal(left, element)) {
            return true;
        }
    }
    return false;
}

Variant TExpressionParser::EvaluateBinary(const TExprNode& node) {
    if (node.Left == nullptr || node.Right == nullptr) {
        Malformed();
    }
    if (IsCondition(node.Operator)) {
        return Variant(BinaryCondition(node));
    }
    switch (node.Operator) {
    // An assignment evaluates to its left operand; the right one is not evaluated.
    case TExprOperator::Assign:
        return Evaluate(*node.Left);
    case TExprOperator::Add:
        return Evaluate(*node.Left) + Evaluate(*node.Right);
    case TExprOperator::Subtract:
        return Evaluate(*node.Left) - Evaluate(*node.Right);
    case TExprOperator::Multiply:
        return Evaluate(*node.Left) * Evaluate(*node.Right);
    case TExprOperator::Divide:
        return Evaluate(*node.Left) / Evaluate(*node.Right);
    case TExprOperator::Modulus:
    case TExprOperator::Remainder:
        return Evaluate(*node.Left) % Evaluate(*node.Right);
    default:
        Malformed();
    }
}

// The routine may be absent, and a filter without LIKE then works normally. The error comes when a
// row actually reaches a LIKE.
bool TExpressionParser::Like(const Variant& value, const Variant& mask) const {
    if (!m_likeRoutine) {
        Malformed();
    }
    return m_likeRoutine(Text(value), Text(mask));
}

// Compares with the node's options for ignoring case and for partial length, and has its own Null
// rules. It accepts equality, inequality and LIKE; ordering operators are refused.
bool TExpressionParser::CompareCondition(const TExprNode& node) {
    if (node.Left == nullptr || node.Right == nullptr) {
        Malformed();
    }
    const bool notEqual = node.Operator == TExprOperator::NotEqual;
    if (node.Operator != TExprOperator::Equal && !notEqual &&
        node.Operator != TExprOperator::Like) {
        Malformed();
    }
    if (!node.CaseInsensitive && node.PartialLength == 0 && node.Operator == TExprOperator::Equal) {
        // A text field against a text, as nearly every filtered row meets it: the field's
        // text without a Variant (an empty text may be null).
        const Variant* leftConstant = ConstantOf(*node.Left);
        // The constant may stand on either side. With constants on both sides the supposed field
        // node fails the class test below, and the general path handles it.
        const TExprNode* fieldNode = leftConstant != nullptr ? node.Right.get() : node.Left.get();
        const Variant* text = leftConstant != nullptr ? leftConstant : ConstantOf(*node.Right);
        if (fieldNode->NodeClass == TExprNodeClass::Field && text != nullptr && VarIsStr(*text)) {
            TField* field = FieldOfNode(*fieldNode);
            if (field->DataType() == ftString) {
                const std::string value = field->AsString();
                // Gives the general path's answer: a Null field does not equal '', while a stored
                // empty text does. IsNull is asked only when the text is empty.
                return !(value.empty() && field->IsNull()) && value == text->AsString();
            }
        }
    }
    const TOperands operands(node, [this](const TExprNode& operand) { return Evaluate(operand); });
    const Variant& left = operands.Left();
    const Variant& right = operands.Right();
    // Null equals Null and differs from everything else: Null = 'a' is false, Null <> 'a' is true.
    // LIKE follows the same rule, so the match routine is not called when either side is Null.
    if (left.IsNull() != right.IsNull()) {
        return notEqual;
    }
    if (left.IsNull()) {
        return !notEqual;
    }
    if (!node.CaseInsensitive && node.PartialLength == 0) {
        if (node.Operator == TExprOperator::Like) {
            return Like(left, right);
        }
        // Comparing with notEqual flips the result for <> and leaves it alone for =.
        return Equal(left, right) != notEqual;
    }
    // From here on both sides are compared as texts, even if they are numbers.
    std::string leftText = Text(left);
    std::string rightText = Text(right);
    if (node.CaseInsensitive) {
        leftText = AnsiUpperCase(leftText);
        rightText = AnsiUpperCase(rightText);
    }
    // LIKE returns before the cut below, so a partial length has no effect on it.
    if (node.Operator == TExprOperator::Like) {
        return Like(Variant(leftText), Variant(rightText));
    }
    // Both sides are cut, not just the longer one. With length 3, 'Moscow' equals 'Mos', but 'Mo'
    // does not, as it is shorter than the cut. A negative length cuts nothing yet still forces the
    // comparison as texts.
    if (node.PartialLength > 0) {
        const auto length = static_cast<std::size_t>(node.PartialLength);
        leftText.resize(std::min(leftText.size(), length));
        rightText.resize(std::min(rightText.size(), length));
    }
    return (leftText == rightText) != notEqual;
}

Variant TExpressionParser::EvaluateConstant(const TExprNode& node) {
    if (node.Operator != TExprOperator::Constant) {
        Malformed();
    }
    switch (node.DataType) {
    case ftString:
    case ftFixedChar:
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return node.Value;
    // The value is rebuilt as a date-time Variant whatever kind the node stores, so all date
    // constants leave here in one form.
    case ftDate:
    case ftTime:
    case ftDateTime:
        return VarFromDateTime(node.Value.AsDateTime());
    case ftUnknown:
        // NULL written in the text.
        if (node.Value.IsNull()) {
            return Null();
        }
        break;
    default:
        break;
    }
    Malformed();
}

// Several arguments arrive as one array from EvaluateList, a single one as a plain value, and a
// missing one as unassigned. Names match regardless of case, while errors quote the name as
// written.
Variant TExpressionParser::EvaluateFunction(const TExprNode& node) {
    if (node.Operator != TExprOperator::Function) {
        Malformed();
    }
    const std::string name = AnsiUpperCase(node.Name);
    if (name.empty()) {
        ExpressionExpected(node.Name);
    }
    // Answered before any argument is evaluated. The clock is read on every call, so rows of one
    // pass can see slightly different times.
    if (name == "GETDATE") {
        return VarFromDateTime(Now());
    }
    const Variant argument = node.Left != nullptr ? Evaluate(*node.Left) : Unassigned();
    // DATE has two meanings: with a text and a format it converts through the date routine, and
    // with one value it drops the time of day further down. A Null text gives Null before the
    // routine is asked for anything.
    if (name == "DATE" && argument.IsArray()) {
        if (!m_dateRoutine) {
            Malformed();
        }
        const Variant text = Element(argument, 0);
        if (text.IsNull()) {
            return Null();
        }
        return VarFromDateTime(m_dateRoutine(Text(text), Text(Element(argument, 1))));
    }
    if (name == "SUBSTRING") {
        return Substring(argument);
    }
    static constexpr const char* kKnown[] = {"DAY",    "MONTH",  "YEAR",     "HOUR",
                                             "MINUTE", "SECOND", "DATE",     "UPPER",
                                             "LOWER",  "TRIM",   "TRIMLEFT", "TRIMRIGHT"};
    // Everything after this check relies on it: the last line returns the seconds for whichever
    // name is left over. A name added to the table without a branch of its own would silently
    // behave as SECOND.
    bool known = false;
    for (const char* knownName : kKnown) {
        known = known || name == knownName;
    }
    if (!known) {
        ExpressionExpected(node.Name);
    }
    if (name == "UPPER") {
        return Variant(AnsiUpperCase(Text(argument)));
    }
    if (name == "LOWER") {
        return Variant(AnsiLowerCase(Text(argument)));
    }
    if (name == "TRIM") {
        return Variant(Trim(Text(argument)));
    }
    if (name == "TRIMLEFT") {
        return Variant(TrimLeft(Text(argument)));
    }
    if (name == "TRIMRIGHT") {
        return Variant(TrimRight(Text(argument)));
    }
    // A Null date has no parts: a row with no date leaves the filter instead of failing it.
    if (argument.IsNull()) {
        return Null();
    }
    const TDateTime value = argument.AsDateTime();
    // Gives the day number as an integer, not as a date: 40527.75 becomes 40527.
    if (name == "DATE") {
        return Variant(static_cast<int>(std::trunc(value)));
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    if (name == "DAY") {
        return Variant(day);
    }
    if (name == "MONTH") {
        return Variant(month);
    }
    if (name == "YEAR") {
        return Variant(year);
    }
    if (name == "HOUR") {
        return Variant(hour);
    }
    if (name == "MINUTE") {
        return Variant(minute);
    }
    return Variant(second);
}

// Gives an array for two or more values and a plain value for fewer, which is why IN and the
// functions test IsArray first. Array values keep their types, while a lone value is turned into
// text.
Variant TExpressionParser::EvaluateList(const TExprNode& node) {
    if (node.Operator != TExprOperator::ListElement) {
        Malformed();
    }
    // Slots that are not filled stay unassigned, and this marks the end of the list for IN and for
    // the flattening below.
    Variant result = VarArrayCreate({0, kListSlots - 1}, varVariant);
    int count = 0;
    Variant first;
    auto place = [&](const Variant& value) {
        if (count == 0) {
            first = value;
        }
        VarArrayPut(result, value, {count});
        ++count;
    };
    for (const auto& element : node.Elements) {
        const Variant value = Evaluate(*element);
        if (!value.IsArray()) {
            place(value);
            continue;
        }
        // An element that is itself a list is spread into this one: ((1, 2), 3) becomes 1, 2, 3.
        // Copying stops at the inner list's first unassigned slot, so its unused tail takes no
        // room.
        const int high = VarArrayHighBound(value, 1);
        for (int i = VarArrayLowBound(value, 1); i <= high; ++i) {
            const Variant item = Element(value, i);
            if (item.IsEmpty()) {
                break;
            }
            place(item);
        }
    }
    // A lone NULL stays Null: as the empty text, "N IN (NULL)" would compare numbers with
    // '' and fail, and mean another thing than the same NULL beside a second value.
    if (count < 2) {
        // An empty list returns the unassigned value, and (5) returns the text '5'.
        return first.IsNull() || first.IsEmpty() ? first : Variant(first.AsString());
    }
    return result;
}
