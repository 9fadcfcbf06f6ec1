/*
 * Keeps running totals for the AVG, COUNT, MAX, MIN and SUM calls of report bands. While
 * aggregates are being collected, AggregateFunction registers an entry on the data band and links
 * the calling band to it; at other times the same call reads the entry back through that link.
 * AccumulateAggregates adds the current record to the entries, and ResetAggregates starts a band's
 * entries over. These steps meet only through the text key built by AggregateKey, so they must
 * agree on its layout. The splitter picks aggregate calls out of memo and script text.
 */
#include "report/QV_Class_Aggregates.h"

#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"
#include "report/QV_Intrp.h"
#include "report/QV_State.h"

namespace {

// The data band whose records a band of this type totals when the call names none.
TqvBandType ImpliedDataBand(TqvBandType type) {
    switch (type) {
    case btReportSummary:
    case btPageFooter:
    case btMasterFooter:
    case btGroupFooter:
        return btMasterData;
    case btDetailFooter:
        return btDetailData;
    case btSubdetailFooter:
        return btSubdetailData;
    case btCrossFooter:
        return btCrossData;
    default:
        // With btNone, a call that names no band registers nothing.
        return btNone;
    }
}

// A key of a column copy or template starts with the column number: a part more.
bool HasColumnPart(std::string_view key) {
    return !key.empty() && key[0] >= '0' && key[0] <= '9';
}

TqvVariables* DictionaryVariables() {
    return Engine.CurReport != nullptr ? &Engine.CurReport->Dictionary().Variables : nullptr;
}

} // namespace

// Writing the separator as |, the layout is owner|code|expression|flag|. The last part is closed
// too, because ValuePart does not return an unclosed part.
std::string AggregateKey(std::string_view owner, char code, std::string_view expression,
                         std::string_view flag) {
    std::string key;
    // Four separators and the code take 5 characters, so 6 spare ones avoid a second allocation.
    key.reserve(owner.size() + expression.size() + flag.size() + 6);
    key.append(owner).append(1, kKeySeparator);
    key.append(1, code).append(1, kKeySeparator);
    key.append(expression).append(1, kKeySeparator);
    key.append(flag).append(1, kKeySeparator);
    return key;
}

// Parts are numbered from 1. A missing part gives an empty string, the same result as a part that
// is present but empty.
std::string ValuePart(std::string_view key, int part) {
    std::size_t start = 0;
    for (int i = 1; i < part; ++i) {
        start = key.find(kKeySeparator, start);
        if (start == std::string_view::npos) {
            return {};
        }
        ++start;
    }
    std::size_t end = key.find(kKeySeparator, start);
    return end == std::string_view::npos ? std::string()
                                         : std::string(key.substr(start, end - start));
}

// MIN and MAX have no neutral number to start from, so they stay Null until a record is taken; the
// others start at 0.
Variant InitialAggregateValue(char code) {
    return code == kAggregateMin || code == kAggregateMax ? Null() : Variant(0);
}

char AggregateCode(std::string_view key) {
    std::string code = ValuePart(key, HasColumnPart(key) ? 3 : 2);
    // A malformed key yields '\0', which the callers here treat like a sum: it starts at 0 and
    // adds.
    return code.size() == 1 ? code[0] : '\0';
}

// Value and count are set together, since a count of 0 tells AccumulateAggregates that the next
// record is the first.
void AddAggregateValue(TqvBand& band, const std::string& key, const Variant& initial) {
    band.Values.SetVariable(key, initial);
    band.ValueCounts[key] = 0;
}

// An AVG entry stores the plain sum and is divided only here: 10, 20 and 60 are kept as 90 with a
// count of 3 and read as 30. With no records taken it reads as 0.
Variant GetAggregateValue(TqvBand& band, const std::string& key) {
    Variant value = band.Values.Variable(key);
    if (AggregateCode(key) == kAggregateAvg) {
        auto count = band.ValueCounts.find(key);
        int taken = count != band.ValueCounts.end() ? count->second : 0;
        return taken > 0 ? value / Variant(taken) : Variant(0);
    }
    return value;
}

// val is written only when a total is read; while collecting, or when the band has no source, it
// keeps the caller's value.
void AggregateFunction(char code, std::string_view expression, std::string_view bandText,
                       std::string_view flag, Variant& val) {
    TqvBand* band = Engine.CurBand;
    if (band == nullptr) {
        throw EReportStateError("Aggregate functions are evaluated only in the bands of a page");
    }
    if (Engine.CollectingAggregates) {
        TqvBand* dataBand = Engine.AggregateBand;
        if (dataBand == nullptr) {
            throw EReportStateError("Aggregates are collected without a data band");
        }
        std::string bandName(bandText);
        if (bandName.empty()) {
            TqvBandType implied = ImpliedDataBand(band->Type);
            if (implied == btNone || dataBand->Type != implied) {
                return;
            }
            bandName = dataBand->Name;
        }
        // Each call is tried against one data band at a time, and a name that does not match,
        // ignoring case and outer spaces, is skipped.
        if (!AnsiSameText(Trim(bandName), dataBand->Name)) {
            return;
        }
        std::string owner = band->Name;
        // Column 0 marks a template, from which AccumulateAggregates makes one copy per real
        // column.
        if (band->Type != btCrossFooter && band->HoldsCrossCells()) {
            owner = std::string("0") + kKeySeparator + owner;
        }
        AddAggregateValue(*dataBand, AggregateKey(owner, code, expression, flag),
                          InitialAggregateValue(code));
        // Later reads and ResetAggregates both find the totals through this link.
        band->AggregateSource = dataBand;
        return;
    }
    TqvBand* source = band->AggregateSource;
    if (source == nullptr) {
        return;
    }
    std::string owner = band->Name;
    if (band->Type == btCrossData) {
        // A cell of a cross data band reads the column's copy kept by the row band's
        // data band.
        if (Engine.CurPage == nullptr) {
            throw EReportStateError("A cross-tab aggregate needs the page being formed");
        }
        // The owner needs the row band's name, so it is built before source moves on to the data
        // band. At column 3 with row band Footer1 it becomes 3|Footer1, matching the copy's key.
        owner = IntToStr(Engine.CurPage->ColPos) + kKeySeparator + source->Name;
        source = source->AggregateSource;
        if (source == nullptr) {
            return;
        }
    }
    val = GetAggregateValue(*source, AggregateKey(owner, code, expression, flag));
}

detail::TAggregateFunctionNames::TAggregateFunctionNames() {
    for (const char* name : {"AVG", "COUNT", "MAX", "MIN", "SUM"}) {
        FunctionNames.Add(name);
    }
}

// The variables are taken from the report current at construction, and are null if there is none.
TAggregateFunctionsSplitter::TAggregateFunctionsSplitter(TStrings* output)
    : TqvFunctionSplitter(&FunctionNames, output, DictionaryVariables()), m_output(output),
      m_variables(DictionaryVariables()) {}

void TAggregateFunctionsSplitter::SplitMemo(const TStrings& lines) {
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines.Get(i);
        std::size_t pos = 0;
        while (pos < line.size()) {
            // The last character is let through even when it is not a bracket; the check on finish
            // then ends the line.
            if (line[pos] != '[' && pos + 1 != line.size()) {
                ++pos;
                continue;
            }
            std::size_t finish = 0;
            std::string_view inner = TqvParser::ReadBracketedName(line, pos, finish);
            if (finish == TqvParser::kNoBracket || finish == pos) {
                break; // no group: the line is done
            }
            // ReadBracketedName hands back the text without its outer brackets, so they are put
            // back before splitting.
            Split("[" + std::string(inner) + "]");
            pos = finish + 1;
        }
    }
}

void TAggregateFunctionsSplitter::SplitScript(const TStrings& lines) {
    if (lines.Count() == 0) {
        return;
    }
    TqvInterpretator interpreter;
    interpreter.SplitExpressions(lines, &FunctionNames, m_variables, m_output);
}

// Runs once per record of the data band, with the record's values current for the parser.
void AccumulateAggregates(TqvBand& band) {
    TqvVariables& values = band.Values;
    bool cross = band.HoldsCrossCells();
    std::string column;
    if (cross) {
        column = IntToStr(Engine.CurPage != nullptr ? Engine.CurPage->ColPos : 1) + kKeySeparator;
        // New keys are gathered first and added afterwards, so the list does not grow while it is
        // being walked.
        std::vector<std::string> copies;
        for (int i = 0; i < values.Count(); ++i) {
            std::string key = values.Name(i);
            if (key.starts_with(std::string("0") + kKeySeparator)) {
                // Dropping the 2 characters of the 0| prefix turns 0|Footer1|... into
                // 3|Footer1|... for column 3.
                std::string copy = column + key.substr(2);
                // An existing copy already holds totals from earlier records, and adding it again
                // would restart them.
                if (values.IndexOf(copy) < 0) {
                    copies.push_back(copy);
                }
            }
        }
        for (const std::string& copy : copies) {
            AddAggregateValue(band, copy, InitialAggregateValue(AggregateCode(copy)));
        }
    }
    std::string previousExpression;
    Variant previousResult;
    bool havePrevious = false;
    for (int i = 0; i < values.Count(); ++i) {
        std::string key = values.Name(i);
        std::string_view plain = key;
        if (cross) {
            // The prefix includes the separator, so column 1 does not also match the keys of
            // column 12. Templates and other columns are left alone.
            if (!key.starts_with(column)) {
                continue;
            }
            plain.remove_prefix(column.size());
        }
        char code = AggregateCode(plain);
        std::string expression = ValuePart(plain, 3);
        Variant result = Variant(0);
        if (code != kAggregateCount) {
            // Neighbouring entries with the same expression share one evaluation; COUNT needs
            // none.
            if (!havePrevious || expression != previousExpression) {
                previousResult = EngineParser().Evaluate(expression);
                previousExpression = expression;
                havePrevious = true;
            }
            // A Null result enters the total as 0 and still raises the count.
            if (!previousResult.IsNull()) {
                result = previousResult;
            }
        }
        // A hidden band contributes only to entries whose flag is 1. Its expression has been
        // evaluated by this point all the same.
        if (!band.Visible && Trim(ValuePart(plain, 4)) != "1") {
            continue;
        }
        int& taken = band.ValueCounts[key];
        Variant value = values.Value(i);
        switch (code) {
        case kAggregateMin:
            // The first record replaces the Null start without comparing against it: 5 then 3
            // gives 5, then 3.
            value = taken == 0 || result < value ? result : value;
            break;
        case kAggregateMax:
            value = taken == 0 || result > value ? result : value;
            break;
        case kAggregateCount:
            value = value + Variant(1);
            break;
        default:
            // SUM and AVG both add here; GetAggregateValue does the division for AVG.
            value = value + result;
            break;
        }
        values.SetValue(i, value);
        ++taken;
    }
    // Counts records even when the band is hidden, unlike the per-entry counts.
    ++band.AggregateRowCount;
}

void ResetAggregates(TqvBand& band) {
    if (band.Type == btGroupHeader) {
        // A group header holds no totals to clear. It and the headers chained after it store their
        // current condition value instead, or Null where there is no condition.
        for (TqvBand* header = &band; header != nullptr; header = header->Next.get()) {
            header->GroupValue = header->GroupCondition.empty()
                                     ? Null()
                                     : EngineParser().EvaluatePostfix(header->GroupCondition);
        }
        return;
    }
    TqvBand* source = band.AggregateSource;
    if (source == nullptr) {
        return;
    }
    TqvVariables& values = source->Values;
    for (int i = 0; i < values.Count(); ++i) {
        std::string key = values.Name(i);
        // The owner is the second part when a column number leads the key, so a band's template
        // and all its column copies are cleared together. Entries of other bands on the same
        // source keep their totals.
        if (AnsiSameText(ValuePart(key, HasColumnPart(key) ? 2 : 1), band.Name)) {
            values.SetValue(i, InitialAggregateValue(AggregateCode(key)));
            source->ValueCounts[key] = 0;
        }
    }
    // The row count belongs to the data band as a whole, so resetting one owner restarts it for
    // the others too.
    source->AggregateRowCount = 0;
}
