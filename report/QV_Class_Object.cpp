/*
 * Gives report objects properties and methods that can be reached by name. The base versions do
 * nothing or answer Null, which derived classes take as a sign to try their own names. Each object
 * owns a list of property records that RegisterProperties fills on demand through EnsurePropList,
 * and FindPropRec looks names up in it. Helpers shared by derived classes handle font properties
 * and string lists.
 */
#include "report/QV_Class_Object.h"

#include "platform/core/AnsiText.h"
#include "platform/core/VariantArray.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_Utils.h"

namespace {

bool IsArrayOfVariants(const Variant& value) {
    return value.VarType() == (varArray | varVariant);
}

// The argument is the text of an expression, not a finished value.
Variant EvaluatedArgument(const Variant& argument) {
    return EngineParser().Evaluate(VarToStr(argument));
}

} // namespace

std::vector<Variant> EnumValues(int count) {
    std::vector<Variant> values;
    for (int i = 0; i < count; ++i) {
        values.emplace_back(i);
    }
    return values;
}

TqvObject::TqvObject() = default;

TqvObject::~TqvObject() = default;

void TqvObject::SetPropertyValue(const std::string& /*propName*/, const Variant& /*value*/) {}

void TqvObject::GetPropertyValue(const std::string& /*propName*/, Variant& value) {
    value = Null();
}

void TqvObject::CallMethod(const std::string& /*methodName*/, const Variant& /*par1*/,
                           const Variant& /*par2*/, const Variant& /*par3*/, Variant& result) {
    result = Null();
}

void TqvObject::RegisterProperties() {}

void TqvObject::ClearPropList() {
    m_properties.clear();
}

void TqvObject::AddProperty(std::string_view name, std::uint16_t propKind,
                            TNotifyMethod editorHook) {
    auto entry = std::make_unique<TqvPropRec>();
    // Longer names are cut to kPropNameLength.
    entry->Name = std::string(name.substr(0, kPropNameLength));
    entry->PropKind = propKind;
    entry->EditorHook = editorHook;
    m_properties.push_back(std::move(entry));
}

// The values come either one by one or as a single variant array in the first element. Names and
// values pair up by position: "a;b;c" goes with EnumValues(3), which is 0, 1, 2.
void TqvObject::AddEnumProperty(std::string_view name, std::string_view enumText,
                                const std::vector<Variant>& values) {
    AddProperty(name, pkEnum);
    TqvPropRec& entry = *m_properties.back();
    entry.ValueNames = std::make_unique<TStringList>();
    SplitSemicolonList(enumText, *entry.ValueNames);
    if (!values.empty() && IsArrayOfVariants(values[0])) {
        entry.Values = values[0];
    } else {
        entry.Values = VarArrayOf(values);
    }
    // The bounds are compared first so that an empty array is not read. A Null first value means
    // the property has names but no values.
    if (VarArrayHighBound(entry.Values, 1) >= VarArrayLowBound(entry.Values, 1) &&
        VarArrayGet(entry.Values, {VarArrayLowBound(entry.Values, 1)}).IsNull()) {
        entry.Values = Null();
    }
}

// The name has to be in upper case already; other names are ignored.
void TqvObject::SetFontProp(TFont& font, const std::string& propName, const Variant& value) {
    if (propName == "FONT.NAME") {
        font.SetName(VarToStr(value));
    } else if (propName == "FONT.SIZE") {
        font.SetSize(value.AsInteger());
    } else if (propName == "FONT.STYLE") {
        font.SetStyle(CodeToFontStyle(value.AsInteger()));
    } else if (propName == "FONT.COLOR") {
        font.SetColor(value.AsInteger());
    }
}

void TqvObject::GetFontProp(const TFont& font, const std::string& propName, Variant& value) {
    // Clears whatever the caller had in value, so call this before trying other names.
    value = Null();
    if (propName == "FONT.NAME") {
        value = Variant(font.Name());
    } else if (propName == "FONT.SIZE") {
        value = Variant(font.Size());
    } else if (propName == "FONT.STYLE") {
        value = Variant(FontStyleToCode(font.Style()));
    } else if (propName == "FONT.COLOR") {
        value = Variant(font.Color());
    }
}

// Serves a list under the name listName, with methodName in upper case. Index and value of an
// indexed property are used as given, while the arguments of the dotted methods are evaluated
// first. Only reading an item and INDEXOF set a result.
void TqvObject::LinesMethod(TStrings& list, const std::string& methodName,
                            const std::string& listName, const Variant& par1, const Variant& par2,
                            const Variant& par3, Variant& result) {
    if (methodName == "SETINDEXPROPERTY") {
        if (VarToStr(par1) == listName) {
            list.Put(par2.AsInteger(), VarToStr(par3));
        }
    } else if (methodName == "GETINDEXPROPERTY") {
        if (VarToStr(par1) == listName) {
            result = Variant(list.Get(par2.AsInteger()));
        }
    } else if (methodName.size() > listName.size() && methodName.starts_with(listName) &&
               methodName[listName.size()] == '.') {
        // The dot stays in the rest: "LINES.ADD" with the list "LINES" leaves ".ADD".
        std::string_view method = std::string_view(methodName).substr(listName.size());
        if (method == ".ADD") {
            list.Add(VarToStr(EvaluatedArgument(par1)));
        } else if (method == ".CLEAR") {
            list.Clear();
        } else if (method == ".DELETE") {
            list.Delete(EvaluatedArgument(par1).AsInteger());
        } else if (method == ".INDEXOF") {
            result = Variant(list.IndexOf(VarToStr(EvaluatedArgument(par1))));
        }
    }
}

// Returns the first match, ignoring case. The record still belongs to the object and is gone after
// ClearPropList.
TqvPropRec* FindPropRec(const TqvObject* object, std::string_view name) {
    if (object == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<TqvPropRec>& entry : object->Properties()) {
        if (AnsiSameText(entry->Name, name)) {
            return entry.get();
        }
    }
    return nullptr;
}

// Registers only while the list is empty, so repeated calls add no duplicates.
void EnsurePropList(TqvObject& object) {
    if (object.Properties().empty()) {
        object.RegisterProperties();
    }
}

// Works on a copy turned by 90 degrees (900 tenths); the font passed in is unchanged.
TFont CreateRotatedFont(const TFont& font) {
    TFont rotated = font;
    rotated.SetEscapement(900);
    return rotated;
}
