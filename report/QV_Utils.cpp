// Font-style codes, engine texts, numbers, and dotted names resolved to data sets and
// fields.
#include "report/QV_Utils.h"

#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/GlobalComponents.h"
#include "platform/core/NumberText.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "report/QV_Class.h"
#include "report/QV_DBRel.h"
#include "report/QV_DSet.h"
#include "report/QV_Locale.h"
#include "report/QV_State.h"

// Swaps the two lowest style bits and keeps the others: bits 5 (101) give code 6 (110).
int FontStyleToCode(TFontStyles styles) {
    int bits = styles.ToBits();
    return (bits & ~3) | ((bits & 1) << 1) | ((bits & 2) >> 1);
}

// The same swap backwards, 6 giving 5 again. Bits above the fourth are dropped.
TFontStyles CodeToFontStyle(int code) {
    int bits = (code & 0x0C) | ((code & 1) << 1) | ((code & 2) >> 1);
    return TFontStyles::FromBits(static_cast<std::uint8_t>(bits));
}

std::string LoadLocalizedStr(int id) {
    return EngineLocale().LoadText(id);
}

// Point and comma both become the configured separator, so "1.5" and "1,5" read alike whatever the
// settings.
Extended StrToFloatAnySep(std::string_view text) {
    const TFormatSettings& settings = FormatSettings();
    std::string number = Trim(text);
    for (char& c : number) {
        if (c == ',' || c == '.') {
            c = settings.DecimalSeparator;
        }
    }
    return StrToFloat(number, settings);
}

// Opens a closed data set as a side effect, since the field's value is read from it.
void GetFieldValue(TField* field, Variant& value) {
    TDataSet* dataSet = field->DataSet();
    if (dataSet != nullptr && !dataSet->Active()) {
        dataSet->Open();
    }
    // A display handler takes precedence over the stored value; the result is then text, as it is
    // for large integers.
    if (field->OnGetText || field->DataType() == ftLargeint) {
        value = Variant(field->DisplayText());
        return;
    }
    value = field->AsVariant();
    // Null becomes the empty value of the field's type (empty text, False or 0), so callers do not
    // receive Null from this branch.
    if (value.IsNull()) {
        switch (field->DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            value = Variant(std::string());
            break;
        case ftBoolean:
            value = Variant(false);
            break;
        default:
            value = Variant(0);
            break;
        }
    }
}

std::string CheckFieldName(TDataSet* dataSet, const std::string& name) {
    if (dataSet == nullptr) {
        return {};
    }
    TStringList names;
    GetFieldNames(dataSet, names);
    return names.IndexOf(name) >= 0 ? name : std::string();
}

// Two quotes with nothing between them are returned unchanged, as the length must exceed 2.
std::string UnquoteName(std::string_view text) {
    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

// A single name is looked up in the owner, and raises without one. Two or three names start from a
// global component and descend; longer paths give null.
TComponent* FindComponentByPath(TComponent* owner, std::string_view path) {
    std::vector<std::string_view> steps;
    for (std::size_t start = 0;;) {
        std::size_t point = path.find('.', start);
        // In the last step point is npos; substr cuts the huge count down to the rest of the path.
        steps.push_back(path.substr(start, point - start));
        if (point == std::string_view::npos) {
            break;
        }
        start = point + 1;
    }
    if (steps.size() == 1) {
        if (owner == nullptr) {
            throw EClassNotFound("Missing " + std::string(path));
        }
        return owner->FindComponent(path);
    }
    if (steps.size() > 3) {
        return nullptr;
    }
    TComponent* component = FindGlobalComponent(steps[0]);
    for (std::size_t i = 1; i < steps.size() && component != nullptr; ++i) {
        component = component->FindComponent(steps[i]);
    }
    return component;
}

// A name without points keeps the caller's data set; a dotted one replaces it. Query1."a.b" is cut
// into Query1 and the quoted a.b, and an unknown field leaves fieldName empty.
void FindDataSetAndField(std::string_view text, TDataSet*& dataSet, std::string& fieldName) {
    fieldName.clear();
    // A double quote ends the cutting: a quoted field name may hold points.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            break;
        }
        if (text[i] == '.') {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    bool quoted = start < text.size() && text[start] == '"';
    parts.push_back(quoted ? text.substr(start, 255) : text.substr(start));
    std::string field = UnquoteName(parts.back());
    switch (parts.size()) {
    case 1:
        fieldName = CheckFieldName(dataSet, field);
        return;
    case 2: {
        // With no current report the owner is null, and FindComponentByPath then raises instead of
        // returning null.
        TComponent* owner = Engine.CurReport != nullptr ? Engine.CurReport->Owner() : nullptr;
        dataSet = dynamic_cast<TDataSet*>(FindComponentByPath(owner, parts[0]));
        break;
    }
    case 3:
    case 4: {
        TComponent* container = FindGlobalComponent(parts[0]);
        // Leaves the caller's data set as it was, whereas a failure further down the path sets it
        // to null.
        if (container == nullptr) {
            return;
        }
        for (std::size_t i = 1; i + 1 < parts.size() && container != nullptr; ++i) {
            container = container->FindComponent(parts[i]);
        }
        dataSet = dynamic_cast<TDataSet*>(container);
        break;
    }
    default:
        return;
    }
    fieldName = CheckFieldName(dataSet, field);
}

bool FieldIsNull(std::string_view text) {
    TDataSet* dataSet = nullptr;
    // The default data set serves names without points; otherwise such a name finds no data set
    // and counts as null.
    if (Engine.CurReport != nullptr && Engine.CurReport->UseDefaultDataSetName()) {
        dataSet = GetDefaultDataSet();
    }
    std::string fieldName;
    FindDataSetAndField(text, dataSet, fieldName);
    if (dataSet == nullptr) {
        return true;
    }
    return dataSet->FieldByName(fieldName)->IsNull();
}

// Empty items between semicolons are kept, but a final semicolon adds none: "a;;b;" gives a, an
// empty item and b.
void SplitSemicolonList(std::string_view text, TStrings& list) {
    list.Clear();
    std::size_t start = 0;
    for (std::size_t semicolon = text.find(';'); semicolon != std::string_view::npos;
         semicolon = text.find(';', start)) {
        list.Add(std::string(text.substr(start, semicolon - start)));
        start = semicolon + 1;
    }
    if (start < text.size()) {
        list.Add(std::string(text.substr(start)));
    }
}
