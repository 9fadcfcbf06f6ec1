// The vocabulary of the data-set framework: states, field types and kinds, data events,
// record-buffer and bookmark types, and the event signatures of data sets and fields.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/data/DatabaseError.h"

class TComponent;
class TDataSet;
class TDataSource;
class TField;
class EDatabaseError;

// A record buffer: raw memory laid out by the data set that allocates it.
using TRecordBuffer = std::uint8_t*;

// Makes a field of one class with the given owner: what a data set answers for a field
// type (TDataSet::GetFieldClass). FieldClassOf<TStringField> is such a maker.
using TFieldClass = TField* (*)(TComponent* owner);
template <class F> TField* FieldClassOf(TComponent* owner) {
    return new F(owner);
}

// A bookmark's bytes (BookmarkSize of them); empty stands for no bookmark.
using TBookmark = std::vector<std::uint8_t>;

enum TDataSetState : std::uint8_t {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
};

// Edit, insert and set-key: the states UpdateRecord and Post accept.
bool IsEditMode(TDataSetState state);

// The platform's field types, in the platform's order (blob types are the seven from
// ftBlob to ftTypedBinary).
enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
};

bool IsBlobType(TFieldType type);

// The field class of every field type: what a data set's GetFieldClass answers. A data
// set with field classes of its own starts from the framework's table
// (TDataSet::FrameworkFieldClasses) and replaces entries.
class TFieldClassTable {
public:
    using TEntries = std::initializer_list<std::pair<TFieldType, TFieldClass>>;

    // Every type without a class, then `entries`.
    explicit TFieldClassTable(TEntries entries = {});
    // nullptr for a type without a class.
    TFieldClass Find(TFieldType type) const;
    // A copy with the classes of `entries` in place of its own (nullptr: no class).
    TFieldClassTable With(TEntries entries) const;

private:
    std::array<TFieldClass, ftLargeint + 1> m_classes{};
};
// "String", "SmallInt", "Integer", ... as the platform names the types in messages.
std::string_view FieldTypeName(TFieldType type);

enum TFieldKind : std::uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

// Notifications from a data set to its data sources and their links.
enum TDataEvent : std::uint8_t {
    deFieldChange,     // info: the TField
    deRecordChange,    // info: the TField or 0
    deDataSetChange,   // the window of records was rebuilt
    deDataSetScroll,   // info: how far the window's records moved (negative: towards index 0)
    deLayoutChange,    // fields or their display changed
    deUpdateRecord,    // controls: put your pending values into the fields
    deUpdateState,     // the state changed
    deCheckBrowseMode, // controls: finish editing
    deFocusControl,    // info: the TField to focus
};

// The TField behind the info of deFieldChange, deRecordChange and deFocusControl.
inline TField* EventField(std::intptr_t info) {
    return reinterpret_cast<TField*>(info);
}
inline std::intptr_t FieldEventInfo(TField* field) {
    return reinterpret_cast<std::intptr_t>(field);
}

enum TGetMode : std::uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : std::uint8_t { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a record, before the first, after the last, or a
// record being inserted.
enum TBookmarkFlag : std::uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TResyncModeFlag : unsigned { rmExact = 1u << 0, rmCenter = 1u << 1 };
using TResyncMode = unsigned;

enum TUpdateStatus : std::uint8_t { usUnmodified, usModified, usInserted, usDeleted };
enum TUpdateKind : std::uint8_t { ukModify, ukInsert, ukDelete };

enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

enum TFilterOption : unsigned { foCaseInsensitive = 1u << 0, foNoPartialCompare = 1u << 1 };
using TFilterOptions = unsigned;

enum TBlobStreamMode : std::uint8_t { bmRead, bmWrite, bmReadWrite };

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

enum TParamType : std::uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
// Set `action` to daAbort (end silently) or daRetry (run the operation again); the
// preset daFail raises the error.
using TDataSetErrorEvent =
    std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TFieldNotifyEvent = std::function<void(TField* field)>;
using TFieldGetTextEvent = std::function<void(TField* field, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* field, const std::string& text)>;
using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;
