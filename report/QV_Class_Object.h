// The reflection layer of report objects: a list of named properties per object, and
// reading, writing and calling members by name with Variants. Scripts and expressions
// reach views and pages only through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Method.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"
#include "platform/gui/Graphics.h"

// How an object inspector would present a property (nothing in the engine reads it).
enum TqvPropKind : std::uint16_t {
    pkText = 1,
    pkInteger = 2,
    pkReal = 4,
    pkBoolean = 8,
    pkColor = 16,
    pkEnum = 32,
    pkEditor = 64,
    pkLength = 128,
    pkOneObject = 256,
};

// Names longer than this are cut.
inline constexpr std::size_t kPropNameLength = 32;

struct TqvPropRec {
    std::string Name;
    std::uint16_t PropKind = 0;
    // The names of an enumeration's values; nil for other properties.
    std::unique_ptr<TStringList> ValueNames;
    // The values of the names (a Variant array), or Null; unassigned for other properties.
    Variant Values;
    // For an object inspector; nobody calls it here.
    TNotifyMethod EditorHook;
};

class TqvObject : public TObject {
public:
    TqvObject();
    TqvObject(const TqvObject&) = delete;
    TqvObject& operator=(const TqvObject&) = delete;
    ~TqvObject() override;

    // Overrides upper-case the name and compare it exactly; an unknown name leaves the
    // object unchanged (set) or gives Null (get). The base does nothing / gives Null.
    virtual void SetPropertyValue(const std::string& propName, const Variant& value);
    virtual void GetPropertyValue(const std::string& propName, Variant& value);
    // Method names arrive upper-cased. Overrides call the inherited method first and act
    // only on the names they know. The base gives Null.
    virtual void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                            const Variant& par3, Variant& result);
    // Overrides start with ClearPropList, so that a second call rebuilds the list.
    virtual void RegisterProperties();

    const std::vector<std::unique_ptr<TqvPropRec>>& Properties() const { return m_properties; }
    void ClearPropList();
    void AddProperty(std::string_view name, std::uint16_t propKind, TNotifyMethod editorHook = {});
    // An enumeration: the names are the pieces of `enumText` between semicolons. `values`
    // is taken whole when its first element is itself an array of Variants; Values is
    // Null when the first value is Null.
    void AddEnumProperty(std::string_view name, std::string_view enumText,
                         const std::vector<Variant>& values);

    // FONT.NAME, FONT.SIZE, FONT.STYLE (the engine's style code) and FONT.COLOR; the name
    // is upper case. Other names: set does nothing, get gives Null.
    void SetFontProp(TFont& font, const std::string& propName, const Variant& value);
    void GetFontProp(const TFont& font, const std::string& propName, Variant& value);
    // The list methods of a string list named `listName` (upper case): SETINDEXPROPERTY
    // and GETINDEXPROPERTY with par1 = listName (par2 the index, par3 the value),
    // listName + ".ADD", ".CLEAR", ".DELETE", ".INDEXOF" (par1 an expression, evaluated
    // by the engine's parser). An index outside the list raises EStringListError.
    void LinesMethod(TStrings& list, const std::string& methodName, const std::string& listName,
                     const Variant& par1, const Variant& par2, const Variant& par3,
                     Variant& result);

private:
    std::vector<std::unique_ptr<TqvPropRec>> m_properties;
};

// The values 0 to count - 1 of an enumeration numbered from 0.
std::vector<Variant> EnumValues(int count);
// The first property of that name, ignoring case; nil when there is none.
TqvPropRec* FindPropRec(const TqvObject* object, std::string_view name);
// Builds the object's property list when it is still empty.
void EnsurePropList(TqvObject& object);
// A font like `font`, turned by 90 degrees (rotated memo text and band captions).
TFont CreateRotatedFont(const TFont& font);
