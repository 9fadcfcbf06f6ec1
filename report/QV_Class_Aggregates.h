// Aggregate calls (SUM, MIN, MAX, AVG, COUNT): the key of a value kept by a data band,
// registration while the calls are collected, the value while the report is built, and
// the splitter that finds the calls in memos and scripts.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Strings.h"
#include "report/QV_Pars.h"

class TqvBand;
class TqvPage;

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

// The function code of a key (of a column copy too).
char AggregateCode(std::string_view key);
// The value a key starts from: Null for MIN and MAX (they take their first value, and
// give Null over no value), the integer 0 for the others.
Variant InitialAggregateValue(char code);
// The band's value of a key := initial; the key has taken no value yet.
void AddAggregateValue(TqvBand& band, const std::string& key, const Variant& initial);
// The band's value of a key; an AVG value divided by the number of values it took since
// its own reset (0 over none).
Variant GetAggregateValue(TqvBand& band, const std::string& key);
// After a data band printed or was skipped as invisible (and after each cross column):
// every value takes the current record (a visible band, or flag "1"); a band with
// cross-tab cells updates the current column's copies, made from the column templates
// when missing. The band's row count grows by one.
void AccumulateAggregates(TqvBand& band);
// After a band printed: a group header and the further group headers of its chain keep
// their conditions' values; any other band sets the values it shows back to their start.
void ResetAggregates(TqvBand& band);
// Before a page is built: binds every object whose text is a bracketed field name to
// that field, and registers the aggregate calls of the footers in the data bands they
// total. An error is recorded as the report's calculation error.
void PrepareObjects(TqvPage& page);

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
