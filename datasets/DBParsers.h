// TExpressionParser: the filter expression of a data set, compiled by the platform's
// TExprParser and evaluated against the data set's current record (while the data set is
// in its filter state the fields read the row being judged).
//
// Evaluation errors are EDatabaseError "Incorrectly formed filter expression" (a node or
// operator the evaluator does not know, LIKE or DATE(text, format) without their routine)
// and "Expression expected but %s found" (an unknown function, a malformed SUBSTRING
// argument), variant conversion errors for operands that cannot be converted, and the
// data set's "Field 'X' not found". The text functions read Null as the empty text;
// the date functions of Null give Null, and so does a list of one Null.
//
// Ownership: the parser refers to its data set without owning it; fields are looked up by
// name once and kept in a cache that the data set empties whenever its fields are made
// again (ClearFieldCache).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/core/Strings.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSet.h"
#include "platform/data/ExprParser.h"

// Pattern matching for LIKE: whether `value` matches `mask`.
using TLikeRoutine = std::function<bool(std::string_view value, std::string_view mask)>;
// DATE(text, format): the text read as a date in the short-date format `format`.
using TDateRoutine = std::function<TDateTime(const std::string& text, const std::string& format)>;

// The date routine data sets supply: `text` read with a copy of the format settings whose
// short-date format is `format` and whose date separator is the format's first character
// that is no letter (so "yyyy-mm-dd" reads "2005-02-01"). EConvertError when it is no date.
TDateTime FilterDate(const std::string& text, const std::string& format);

class TExpressionParser : public TExprParser {
public:
    // Compiles `text` (EExprParserError when it is no expression). Either routine may be
    // empty: LIKE or DATE(text, format) then raise when evaluated.
    TExpressionParser(TDataSet* dataSet, TLikeRoutine likeRoutine, TDateRoutine dateRoutine,
                      TFilterOptions options, std::string_view text);

    // The text the parser was built from.
    const std::string& FilterText() const { return m_filterText; }
    TDataSet* DataSet() const { return m_dataSet; }

    // The value of the whole expression for the current record.
    Variant Evaluate();
    // Evaluate, converted to Boolean by the variant rules.
    bool EvaluateAsBoolean();
    // From the cache, else the data set's FieldByName (which raises for an unknown name),
    // then cached.
    TField* FieldByNameCached(const std::string& name);
    void ClearFieldCache();

    // The value of one node; public so that trees built by hand can be evaluated.
    Variant Evaluate(const TExprNode& node);

private:
    Variant EvaluateUnary(const TExprNode& node);
    Variant EvaluateBinary(const TExprNode& node);
    // The Boolean value of a node; conditions are answered without a Variant.
    bool Condition(const TExprNode& node);
    bool BinaryCondition(const TExprNode& node);
    bool CompareCondition(const TExprNode& node);
    Variant EvaluateConstant(const TExprNode& node);
    Variant EvaluateFunction(const TExprNode& node);
    Variant EvaluateList(const TExprNode& node);
    bool Like(const Variant& value, const Variant& mask) const;
    TField* FieldOfNode(const TExprNode& node);
    void CollectFieldNodes(const TExprNode& node);

    std::string m_filterText;
    TDataSet* m_dataSet;
    TDateRoutine m_dateRoutine;
    TLikeRoutine m_likeRoutine;
    TStringList m_fieldCache;
    // The field nodes of the tree with their fields once looked up: every row reads them,
    // and a pointer comparison is cheaper than a search by name.
    std::vector<std::pair<const TExprNode*, TField*>> m_fieldNodes;
};
