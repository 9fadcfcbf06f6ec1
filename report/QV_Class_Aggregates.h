// Aggregate calls (SUM, MIN, MAX, AVG, COUNT): the key of a value kept by a data band,
// registration while the calls are collected, the value while the report is built, and
// the splitter that finds the calls in memos and scripts.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Strings.h"
#include "report/QV_Pars.h"

class TqvBand;

// Function codes, the second part of a key.
inline constexpr char kAggregateSum = 11;
inline constexpr char kAggregateMin = 12;
inline constexpr char kAggregateMax = 13;
inline constexpr char kAggregateAvg = 14;
inline constexpr char kAggregateCount = 15;
// Ends each part of a key.
inline constexpr char kKeySeparator = '\x01';

// The key: owner, function code, expression text, flag text, each followed by 0x01.
std::string AggregateKey(std::string_view owner, char code, std::string_view expression,
                         std::string_view flag);
// Part `part` (from 1) of a key: the text between the (part - 1)-th and the part-th 0x01;
// '' when that 0x01 is missing.
std::string ValuePart(std::string_view key, int part);

// The band's value of a key := initial.
void AddAggregateValue(TqvBand& band, const std::string& key, const Variant& initial);
// The band's value of a key; an AVG value divided by the band's row count (0 when the
// count is 0 or less).
Variant GetAggregateValue(TqvBand& band, const std::string& key);

// One aggregate call of the standard library, its texts unevaluated. While the calls are
// collected it registers its key in the data band scanned when the band text names it
// (or, when empty, when that band is the current band's data band); while the report is
// built it reads the value from the current band's aggregate source. `val` is left alone
// when there is nothing to do. Without a current band: EReportStateError.
void AggregateFunction(char code, std::string_view expression, std::string_view bandText,
                       std::string_view flag, Variant& val);

namespace detail {
// Made before the splitter's base, which refers to it.
struct TAggregateFunctionNames {
    TAggregateFunctionNames();
    TStringList FunctionNames;
};
} // namespace detail

// The splitter preset for the five aggregate functions over the current report's
// dictionary variables.
class TAggregateFunctionsSplitter : private detail::TAggregateFunctionNames,
                                    public TqvFunctionSplitter {
public:
    explicit TAggregateFunctionsSplitter(TStrings* output);

    // The bracketed groups of every line.
    void SplitMemo(const TStrings& lines);
    // The expressions of coded script lines.
    void SplitScript(const TStrings& lines);

private:
    TStrings* m_output;
    TqvVariables* m_variables;
};
