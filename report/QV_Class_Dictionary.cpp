/*
 * Turns names met in expressions into values, and reads and writes the lists this needs.
 * IsVariable looks a name up in the cache, then among the variables, then as a field through the
 * aliases, and stores the field it finds in the cache. GetValue reads that cache first and looks
 * up no fields itself, so a field name has to pass through IsVariable before its value can be had.
 * Variable texts go to the engine's parser, with a set of names under evaluation to stop circles.
 * Loading gathers all entries in local lists and fills the members last.
 */
#include "report/QV_Class_Dictionary.h"

#include <utility>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// The marker written today. A list marked -1 has the same layout, but loading drops some of its
// empty entries.
constexpr std::int16_t kMarkerCurrent = -2;
constexpr std::int16_t kMarkerChecked = -1;
constexpr int kUndefinedSymbol = 55439;

// The system names of the oldest layout's aliases by index (1 stands for a text).
constexpr const char* kOldSystemNames[] = {
    "PAGE#", "", "DATE", "TIME", "LINE#", "LINETHROUGH#", "COLUMN#", "CURRENT#", "TOTALPAGES"};

using TEntries = std::vector<std::pair<std::string, std::string>>;

std::int64_t Remaining(TStream& stream) {
    return stream.Size() - stream.Position();
}

// A count of entries that need at least `entryBytes` each.
int ReadCount(TStream& stream, int entryBytes) {
    std::int32_t count = ReadStreamInt(stream);
    // The product is taken in 64 bits: a damaged count of 2000000000 with 6 bytes each would
    // overflow an int and could pass the test. Checking first also avoids a long loop over entries
    // that are not there.
    if (count < 0 || static_cast<std::int64_t>(count) * entryBytes > Remaining(stream)) {
        throw EReadError("The dictionary holds a count of " + std::to_string(count) +
                         " entries that the stream cannot hold");
    }
    return count;
}

TEntries ReadEntries(TStream& stream) {
    // Two strings: a length word and a zero byte each, or a zero byte each before 23.
    int entryBytes = Engine.StreamVersion < 23 ? 2 : 6;
    int count = ReadCount(stream, entryBytes);
    TEntries entries;
    for (int i = 0; i < count; ++i) {
        std::string name;
        std::string value;
        ReadString(stream, name);
        ReadString(stream, value);
        entries.emplace_back(std::move(name), std::move(value));
    }
    return entries;
}

void WriteEntries(TStream& stream, const TqvVariables& list) {
    WriteStreamInt(stream, list.Count());
    for (int i = 0; i < list.Count(); ++i) {
        WriteStreamString(stream, list.Name(i));
        WriteStreamString(stream, VarToStr(list.Value(i)));
    }
}

// One length byte, so at most 255 characters follow. An empty string has no data after the byte.
std::string ReadShortString(TStream& stream) {
    std::string s(ReadStreamByte(stream), '\0');
    if (!s.empty()) {
        stream.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    }
    return s;
}

// The oldest layout: aliases, each kind, index and three short strings, then the list of
// categories and variables; a variable's text is the alias stored under its line.
TEntries ReadOldestLayout(TStream& stream) {
    // The smallest entry is 8 bytes: one for the kind, four for the index and one length byte for
    // each of the three strings.
    int count = ReadCount(stream, 8);
    TqvVariables aliases;
    for (int i = 0; i < count; ++i) {
        std::uint8_t kind = ReadStreamByte(stream);
        std::int32_t index = ReadStreamInt(stream);
        std::string s1 = ReadShortString(stream);
        std::string s2 = ReadShortString(stream);
        std::string s3 = ReadShortString(stream);
        std::string value;
        if (kind == 2) {
            if (index < 0 || index > 8) {
                throw EReadError("The dictionary names system value " + std::to_string(index) +
                                 ", which does not exist");
            }
            // Index 1 takes its text from the entry itself, which is why the table holds an empty
            // string there; index 3 gives TIME.
            value = index == 1 ? s2 : kOldSystemNames[index];
        } else if (kind == 1) {
            // A field alias becomes a quoted field name: the strings Orders and Total give
            // Orders."Total".
            value = s1 + ".\"" + s2 + "\"";
        }
        // The blank in front matches the variable lines of the list below, which can then be
        // looked up just as they were read.
        aliases.SetVariable(" " + s3, Variant(value));
    }
    TStringList lines;
    ReadStrings(stream, lines);
    TEntries variables;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines[i];
        std::string value;
        // In this layout a leading blank marks a variable. A line without one is a category and
        // gets an empty value; LoadFromStream turns the blanks round later.
        if (!line.empty() && line[0] == ' ') {
            value = VarToStr(aliases.Variable(line));
        }
        variables.emplace_back(std::move(line), std::move(value));
    }
    return variables;
}

bool ResolvesToField(const std::string& text) {
    TDataSet* dataSet = nullptr;
    std::string fieldName;
    try {
        FindDataSetAndField(text, dataSet, fieldName);
    } catch (const std::exception&) {
        // A name that cannot be looked up names no field.
        return false;
    }
    return dataSet != nullptr && !fieldName.empty();
}

void Fill(TqvVariables& list, const TEntries& entries) {
    list.Clear();
    for (const auto& [name, value] : entries) {
        list.SetVariable(name, Variant(value));
    }
}

} // namespace

void RaiseUndefinedSymbol(const std::string& name) {
    throw EParserError(LoadLocalizedStr(kUndefinedSymbol) + " \"" + name + "\"");
}

// The cache and DisabledDatasets are left alone, so names resolved earlier still answer until
// ClearCache is called.
void TqvDataDictionary::Clear() {
    Variables.Clear();
    FieldAliases.Clear();
    BandDatasources.Clear();
}

void TqvDataDictionary::ClearCache() {
    // The cache holds plain pointers to data sets it does not own, so it must be emptied before
    // those data sets go away.
    m_cache.clear();
}

void TqvDataDictionary::AddCacheItem(const std::string& name, TDataSet* dataSet,
                                     const std::string& fieldName) {
    m_cache.try_emplace(name, TCacheItem{dataSet, fieldName});
}

// The two results are written only when the name is found.
bool TqvDataDictionary::FindCacheItem(const std::string& name, TDataSet*& dataSet,
                                      std::string& fieldName) const {
    auto found = m_cache.find(name);
    if (found == m_cache.end()) {
        return false;
    }
    dataSet = found->second.DataSet;
    fieldName = found->second.FieldName;
    return true;
}

// `text` is what is looked up and `name` is the key it is cached under; they differ for a variable
// that stands for a field. The search starts from the default data set, so a field name without a
// data set part can be found there.
bool TqvDataDictionary::ResolveField(const std::string& name, const std::string& text) {
    TDataSet* dataSet = GetDefaultDataSet();
    std::string fieldName;
    FindDataSetAndField(text, dataSet, fieldName);
    if (dataSet == nullptr || fieldName.empty()) {
        return false;
    }
    AddCacheItem(name, dataSet, fieldName);
    return true;
}

// More than a test: it fills the cache that GetValue relies on.
bool TqvDataDictionary::IsVariable(const std::string& name) {
    if (m_cache.contains(name)) {
        return true;
    }
    if (const Variant* variable = Variables.Find(name)) {
        if (!variable->IsNull()) {
            std::string text = VarToStr(*variable);
            // Only a text with a point is tried as a field. If that fails, the name is still a
            // variable and its text is evaluated by GetValue.
            if (text.find('.') != std::string::npos) {
                ResolveField(name, text);
            }
        }
        return true;
    }
    std::string text = name;
    std::string dataSetPart;
    std::string fieldPart;
    if (name.find('.') != std::string::npos && SplitFieldName(name, dataSetPart, fieldPart)) {
        // Aliases are turned back into source names. With Customer shown as Clients and
        // Customer.CustName shown as Name, the name Clients.Name first gives the set Customer,
        // then the field CustName, and Customer."CustName" is looked up.
        dataSetPart = RealDataSetName(dataSetPart);
        std::string sourceField = fieldPart;
        for (int i = 0; i < FieldAliases.Count(); ++i) {
            std::string key = FieldAliases.Name(i);
            std::string keySet;
            std::string keyField;
            if (AnsiSameText(VarToStr(FieldAliases.Value(i)), fieldPart) &&
                AnsiSameText(std::string_view(key).substr(0, dataSetPart.size()), dataSetPart) &&
                SplitFieldName(key, keySet, keyField)) {
                sourceField = keyField;
                break;
            }
        }
        text = dataSetPart + ".\"" + sourceField + "\"";
    }
    return ResolveField(name, text);
}

// The cache comes before the variables, so a variable whose text names a field gives the field's
// value directly, without the parser.
Variant TqvDataDictionary::GetValue(const std::string& name) {
    if (auto cached = m_cache.find(name); cached != m_cache.end()) {
        TDataSet* dataSet = cached->second.DataSet;
        if (!dataSet->Active()) {
            dataSet->Open();
        }
        Variant value;
        GetFieldValue(dataSet->FieldByName(cached->second.FieldName), value);
        return value;
    }
    int index = Variables.IndexOf(name);
    if (index < 0) {
        return Null();
    }
    // A script variable is used only when the dictionary has a variable of that name; other names
    // have already returned Null.
    if (const Variant* assigned = ScriptVariables().Find(name)) {
        return *assigned;
    }
    Variant stored = Variables.Value(index);
    if (!VarIsStr(stored) || VarToStr(stored).empty()) {
        return stored;
    }
    // A text that leads back to its own variable would be evaluated for ever.
    std::string variable = Variables.Name(index);
    // With A defined as B + 1 and B as A, evaluating A inserts A, then B, and the second attempt
    // at A fails to insert and raises the error. The key is the list's own spelling, so other
    // spellings the list accepts count as the same variable.
    if (!m_evaluating.insert(variable).second) {
        RaiseUndefinedSymbol(name);
    }
    // The mark is removed when the parser raises an error too; otherwise the variable would count
    // as circular from then on.
    TOnExit evaluated([this, &variable] { m_evaluating.erase(variable); });
    return EngineParser().Evaluate(VarToStr(stored));
}

// Orders."Net.Sum" splits into Orders and Net.Sum, because the point inside the quotes does not
// count, and A.B.C splits into A.B and C. Both results keep their old content when the answer is
// false.
bool TqvDataDictionary::SplitFieldName(std::string_view text, std::string& dataSetPart,
                                       std::string& fieldPart) {
    std::size_t point = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == '.' && !quoted) {
            point = i;
        }
    }
    if (point == std::string_view::npos) {
        return false;
    }
    dataSetPart = std::string(text.substr(0, point));
    fieldPart = UnquoteName(text.substr(point + 1));
    return true;
}

std::string TqvDataDictionary::RealDataSetName(const std::string& name) const {
    for (int i = 0; i < FieldAliases.Count(); ++i) {
        if (AnsiSameText(VarToStr(FieldAliases.Value(i)), name)) {
            return FieldAliases.Name(i);
        }
    }
    return name;
}

void TqvDataDictionary::SaveToStream(TStream& stream) const {
    // The marker comes first because loading chooses the layout by it, and the three lists follow
    // in the order they are read back.
    WriteStreamWord(stream, kMarkerCurrent);
    WriteEntries(stream, Variables);
    WriteEntries(stream, FieldAliases);
    WriteEntries(stream, BandDatasources);
}

void TqvDataDictionary::LoadFromStream(TStream& stream) {
    std::int16_t marker = ReadStreamWord(stream);
    TEntries variables;
    TEntries aliases;
    TEntries bands;
    if (marker == kMarkerCurrent || marker == kMarkerChecked) {
        variables = ReadEntries(stream);
        aliases = ReadEntries(stream);
        bands = ReadEntries(stream);
    } else {
        // The oldest layout has no marker: the two bytes just read belong to its first count, so
        // the stream steps back over them.
        stream.Seek(-2, soCurrent);
        variables = ReadOldestLayout(stream);
    }
    // Category headings start with a blank; older lists had it the other way round.
    if (!variables.empty() && !variables.front().first.starts_with(' ')) {
        for (auto& [name, value] : variables) {
            name = name.starts_with(' ') ? name.substr(1) : " " + name;
        }
    }
    if (marker == kMarkerChecked) {
        // An alias with an empty shown name stays only if its source name still leads to a field.
        std::erase_if(aliases, [](const auto& entry) {
            return entry.second.empty() && !ResolvesToField(entry.first);
        });
        std::erase_if(bands, [](const auto& entry) { return entry.second.empty(); });
    }
    // Names cached before the load stay in the cache; filling the lists does not touch it.
    Fill(Variables, variables);
    Fill(FieldAliases, aliases);
    Fill(BandDatasources, bands);
}
