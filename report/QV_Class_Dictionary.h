// The report's data dictionary: its variables (named expressions in categories),
// aliases that show data sets and fields under other names, and the cache of names met
// in expressions that resolved to a field.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Streams.h"
#include "platform/core/Strings.h"
#include "report/QV_Pars.h"

class TDataSet;

class TqvDataDictionary : public TObject {
public:
    // Empties Variables, FieldAliases and BandDatasources.
    void Clear();
    // Forgets the names resolved to fields (each build pass starts without them).
    void ClearCache();
    // The first entry of a name stays.
    void AddCacheItem(const std::string& name, TDataSet* dataSet, const std::string& fieldName);
    // The data set and field a name was resolved to; False for a name not cached.
    bool FindCacheItem(const std::string& name, TDataSet*& dataSet, std::string& fieldName) const;

    // A cached name, a variable, or a name that resolves to a field (from the current
    // band's data set, through the aliases); a resolved name is cached. A variable whose
    // text resolves to a field is cached with it.
    bool IsVariable(const std::string& name);
    // A cached name: its field's value (the data set opened first). A variable: the
    // script variable of that name when there is one, else its text evaluated (a text
    // that reaches its own variable again raises EParserError 'Undefined symbol "NAME"'),
    // or a value that is no text as it is. Null otherwise.
    Variant GetValue(const std::string& name);

    // Splits at the last point outside double quotes; the field part loses its quotes.
    // False when there is no such point.
    static bool SplitFieldName(std::string_view text, std::string& dataSetPart,
                               std::string& fieldPart);
    // The source name whose alias is `name` (ignoring case); `name` when there is none.
    std::string RealDataSetName(const std::string& name) const;

    // Marker -2, then the variables, aliases and band data sources: each a 32-bit count,
    // then name and value texts.
    void SaveToStream(TStream& stream) const;
    // Marker -1 or -2 as written; any other marker is the oldest layout (aliases with
    // system-name indexes, then a string list of categories and variables). Strings are
    // read in the form of the engine's StreamVersion. A count below 0 or beyond what
    // the stream holds, or a system-name index outside 0 to 8, raises EReadError; the
    // dictionary changes only when the whole of it was read.
    void LoadFromStream(TStream& stream);

    // Name to expression text; names starting with a blank are category headings.
    TqvVariables Variables;
    // Source name ("Set" or "Set.Field") to the name shown to the user.
    TqvVariables FieldAliases;
    // Stored and loaded only.
    TqvVariables BandDatasources;
    TStringList DisabledDatasets;

private:
    struct TCacheItem {
        TDataSet* DataSet;
        std::string FieldName;
    };

    bool ResolveField(const std::string& name, const std::string& text);

    std::unordered_map<std::string, TCacheItem> m_cache;
    // The variables whose texts are being evaluated.
    std::unordered_set<std::string> m_evaluating;
};

// EParserError: "Undefined symbol" (engine text 55439), a blank and the name in double
// quotes.
[[noreturn]] void RaiseUndefinedSymbol(const std::string& name);
