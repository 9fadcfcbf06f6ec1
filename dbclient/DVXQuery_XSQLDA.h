// A statement's parameter and column lists (TDVXXSQLDA) laid over the client library's
// XSQLDA descriptor, and their typed values (TDVXXSQLVAR), read and written as text,
// numbers, dates, BCD and variants.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Bcd.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Object.h"
#include "platform/core/Rounding.h"
#include "platform/core/Variant.h"

class TDVXQuery;
class TpDVXArray;
class TStream;
class TDVXXSQLDA;

// SQL type codes (sqltype without the nullable bit 0). ibase.h has the rest, among them
// Firebird's one-byte SQL_BOOLEAN (32764) and SQL_NULL (32766), the type of an untyped
// input such as "? IS NULL", which accepts a value of any type.
inline constexpr short SQL_IB_BOOLEAN = 590; // InterBase's two-byte BOOLEAN

// One parameter or result column: a typed view of one XSQLVAR record of its list's
// descriptor. The entry owns the buffers that the record's sqldata and sqlind point to.
//
// Getters convert the stored value to the asked kind; a null value reads as the empty
// text, 0, False, a zero identifier or time stamp, or Null. A conversion that does not
// apply, text that is no number or date, and a value outside the asked kind's range raise
// client error 33 ("Invalid data conversion."). Setters store the value in the SQL type
// its kind maps to; on a parameter list they set every parameter of the same name at
// once. Dates follow the connection's SQL dialect (3 when the list has no statement or
// the statement no database).
//
// Blob contents travel through TDVXBlobStream on the statement's database and
// transaction (started first under qoStartTransaction): AsString of a BLOB reads the whole
// blob, and text, streams or another blob written to a BLOB variable create a new server
// blob whose identifier it takes. ARRAY values travel as variant arrays through the
// entry's ArrayObject (pDVXArray.h).
class TDVXXSQLVAR : public TObject {
public:
    TDVXXSQLVAR(TDVXXSQLDA* parent, TDVXQuery* query);
    TDVXXSQLVAR(const TDVXXSQLVAR&) = delete;
    TDVXXSQLVAR& operator=(const TDVXXSQLVAR&) = delete;
    ~TDVXXSQLVAR() override;

    int Index() const { return m_index; }
    const std::string& Name() const { return m_name; }
    TDVXXSQLDA* Parent() const { return m_parent; }
    TDVXQuery* Query() const { return m_query; }
    // The record in the list's descriptor; it moves when the list grows.
    XSQLVAR* Data() const { return m_data; }

    // Set by every value change, cleared by the list's ClearModified.
    bool Modified() const { return m_modified; }
    // Macro flags (the preprocessor's).
    bool IsMacro() const { return m_isMacro; }
    void SetIsMacro(bool isMacro) { m_isMacro = isMacro; }
    bool Quoted() const { return m_quoted; }
    void SetQuoted(bool quoted) { m_quoted = quoted; }
    // The value the preprocessor keeps: a macro's at the last expansion or execution; a
    // parameter brought in by a macro value keeps its own here around a describe.
    const Variant& OldValue() const { return m_oldValue; }
    void SetOldValue(const Variant& value) { m_oldValue = value; }
    // Whether the value was null at the last expansion or execution: a change of that
    // makes the next prepare expand the text again (IS NULL rewrite).
    bool WasNull() const { return m_wasNull; }
    void SetWasNull(bool wasNull) { m_wasNull = wasNull; }
    // The type the server described (nullable bit cleared); 0 before any describe.
    short DescribedType() const { return m_describedType; }

    // --- State ---
    // True when nullable and the indicator is -1, or when the variable has no type yet.
    bool IsNull() const {
        return m_data->sqltype < 2 ||
               (IsNullable() && m_data->sqlind != nullptr && *m_data->sqlind == -1);
    }
    // True: an untyped variable becomes an empty TEXT; the variable is made nullable and
    // its indicator -1. False: a nullable variable's indicator becomes 0.
    void SetIsNull(bool isNull);
    bool IsNullable() const { return (m_data->sqltype & 1) != 0; }
    void SetIsNullable(bool isNullable);
    // sqltype without the nullable bit.
    short SQLType() const { return static_cast<short>(m_data->sqltype & ~1); }
    // The type the server expects: for a parameter of a prepared statement's user list,
    // the described type of the working parameter it stands for; otherwise SQLType.
    short ServerType() const;
    int Scale() const { return m_data->sqlscale; }
    void SetScale(int scale);
    // The byte length of the value (sqllen).
    int Size() const { return m_data->sqllen; }

    // --- Getters ---
    // Text: CHAR/VARCHAR as stored (trailing characters below 33 cut with the statement's
    // qoTrimCharFields), numbers as the platform writes them (scaled INT64 exactly, with
    // the locale's decimal separator), dates with DateTimeToStr/DateToStr/TimeToStr,
    // BOOLEAN "True"/"False", ARRAY "(Array)", BLOB the blob's whole content ("(Blob)"
    // when it cannot be read).
    std::string AsString() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    Extended AsExtended() const;
    // INT64 (dialect 3): exact rescaling to 4 places; otherwise AsDouble rounded.
    Currency AsCurrency() const;
    // The whole number nearest the value (INT64 rounded exactly).
    std::int64_t AsComp() const;
    // INT64 (dialect 3): the exact scaled value; otherwise the BCD of AsCurrency.
    TBcd AsBcd() const;
    // TIME reads as a negative date-time whose fraction is the time of day.
    TDateTime AsDateTime() const;
    TTimeStamp AsTimeStamp() const;
    // BLOB, ARRAY and QUAD identifiers.
    ISC_QUAD AsQuad() const;
    bool AsBoolean() const;
    // Text as String; floats, scaled numbers as Double; SHORT/LONG of scale 0 as Integer,
    // INT64 of scale 0 as Int64; dates as Date; BOOLEAN as Boolean; null as Null.
    Variant AsVariant() const;

    // --- Setters ---
    void SetAsInteger(std::int32_t value);
    void SetAsInt64(std::int64_t value);
    void SetAsDouble(double value);
    // Dialect 3: an INT64 with 18 significant digits; otherwise a DOUBLE.
    void SetAsExtended(Extended value);
    // Dialect 3: an INT64 of scale -4; otherwise a DOUBLE.
    void SetAsCurrency(Currency value);
    // Dialect 3: Date 0 gives a TIME, Time 0 a DATE; otherwise a TIMESTAMP.
    void SetAsTimeStamp(const TTimeStamp& value);
    void SetAsDateTime(TDateTime value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    // ARRAY when the variable is an ARRAY, else BLOB.
    void SetAsQuad(const ISC_QUAD& value);
    // A two-byte BOOLEAN when the variable is one (InterBase), else Firebird's one-byte.
    void SetAsBoolean(bool value);
    // Dialect 3: the exact scaled integer; otherwise its value through SetAsExtended.
    void SetAsBcd(const TBcd& value);
    // Sent as TEXT for the server to convert to the column's type. A parameter of a
    // numeric column takes "." (and the locale's separator) in place of ",". Raises
    // client error 33 for text longer than 32767 bytes (the longest the descriptor holds).
    // A variable whose server type is BLOB gets a new text blob instead (empty text: the
    // zero identifier, an empty blob); when that fails the variable becomes null and the
    // error is raised, so it never keeps an earlier blob.
    void SetAsString(std::string_view value);
    // By the variant's kind: Null/Empty null, integers AsInteger/AsInt64, floats AsDouble
    // (a date for a TIMESTAMP or DATE variable), Currency, Date (TIME/DATE/TIMESTAMP by the
    // variable's type), text, Boolean (AsBoolean for a BOOLEAN variable, else the integer
    // 1 or 0), a variant array through SetArrayValues.
    void SetAsVariant(const Variant& value);
    // Copies the whole 152-byte record and its data, keeping this variable's buffers.
    void AssignXSQLVAR(const XSQLVAR& record);
    // Copies another variable's value: null, or its record and data. Nothing when either
    // side is an ARRAY. With a BLOB on either side the content moves: into a new server
    // blob when this variable is a BLOB (or a parameter the server takes as one), else as
    // TEXT (client error 33 beyond 32767 bytes). Blob filters decode with the source's
    // subtype and encode with the target's when the two differ.
    void Assign(const TDVXXSQLVAR& source);

    // --- Blob contents ---
    // Writes the blob's whole content at the stream's position.
    void SaveToStream(TStream& stream) const;
    // The whole stream (from its start) becomes a new server blob whose identifier the
    // variable takes; on failure the variable becomes null and the error is raised.
    void LoadFromStream(TStream& stream);

    // --- Arrays ---
    // The array descriptor of an ARRAY column or parameter, attached at prepare; null
    // otherwise. Owned.
    TpDVXArray* ArrayObject() const { return m_arrayObject.get(); }
    void SetArrayObject(std::unique_ptr<TpDVXArray> arrayObject);
    // Client error 59 ("<relation>.<name>") unless the variable is an ARRAY with an
    // ArrayObject.
    void CheckArrayColumn() const;
    // Bytes of the whole slice.
    int ArraySize() const;
    // The stored array as a variant array with the column's bounds (all Null when the
    // variable is null or the array has no slice).
    Variant GetArrayValues() const;
    // Writes the variant array as a new slice (its dimensions and extents must match the
    // column's) and takes the new array identifier.
    void SetArrayValues(const Variant& value);

private:
    friend class TDVXXSQLDA;
    friend class TDVXQuery;

    // One value change; ApplyChange makes it on every same-named parameter.
    enum class TChangeKind { NullFlag, NullableFlag, Scale, Data, Record };
    struct TChange {
        TChangeKind kind;
        bool flag = false;
        int scale = 0;
        short type = 0;
        int length = 0;
        const char* bytes = nullptr;
        const XSQLVAR* record = nullptr;
    };
    void ApplyChange(const TChange& change);
    void ChangeHere(const TChange& change);
    void SetData(short type, int length, const void* bytes);
    void ResizeBuffer(std::size_t size);
    // Grows the buffer to hold `size` bytes at least (keeps a larger one for reuse).
    void ReserveBuffer(std::size_t size);
    // Points the record at this entry's buffers (after the descriptor moved or a describe).
    void AttachBuffers();
    int SQLDialect() const;
    // The working parameter this user parameter stands for; null when none.
    const TDVXXSQLVAR* WorkingVar() const;
    [[noreturn]] static void ConversionError();
    // A new server blob of `content` on the statement's database and transaction; the
    // variable takes its identifier, or becomes null when writing fails (then raises).
    void StoreBlob(const std::string& content, std::int32_t filterSubType);
    // Through a blob stream on the statement's database and transaction (started first
    // under qoStartTransaction); client error 21 without a statement.
    static std::string ReadBlobContent(TDVXQuery* query, const ISC_QUAD& id,
                                       std::int32_t filterSubType);
    static ISC_QUAD WriteBlobContent(TDVXQuery* query, const std::string& content,
                                     std::int32_t filterSubType);
    void AssignBlob(const TDVXXSQLVAR& source);

    std::string TextValue() const;
    // AsDateTime and AsTimeStamp: one reading of each type that holds a date or a time.
    template <class Result> Result ReadMoment() const;
    std::int64_t ScaledValue() const; // the stored integer of SHORT, LONG or INT64
    Extended NumericValue() const;    // stored integer x 10^scale, or the float
    // The value as a whole number: null as 0, text read by `readText`, a float rounded, a
    // stored integer brought to scale 0 by `unscale` (false when it does not fit), a Boolean as
    // 0 or 1 where `booleans`; any other type, or a text `readText` refuses, is a conversion
    // error.
    std::int64_t WholeValue(std::int64_t (*readText)(const std::string&),
                            bool (*unscale)(std::int64_t value, int scale, std::int64_t& result),
                            bool booleans) const;

    int m_index = 0;
    bool m_modified = false;
    std::string m_name;
    TDVXQuery* m_query;
    XSQLVAR* m_data = nullptr;
    TDVXXSQLDA* m_parent;
    bool m_isMacro = false;
    bool m_quoted = false;
    Variant m_oldValue{""};
    bool m_wasNull = false;
    short m_describedType = 0;
    int m_equalGroup = -1; // index of the list's group of same-named parameters, or -1
    std::vector<char> m_buffer;
    short m_indicator = 0;
    std::unique_ptr<TpDVXArray> m_arrayObject;
};

// An ordered list of a statement's parameters or result columns over one XSQLDA. Entries
// are found by index and by name (without regard to letter case); names that occur more
// than once in a parameter list share every value set through any of them. The list owns
// its descriptor and its entries; entries beyond Count keep their buffers for reuse.
class TDVXXSQLDA : public TObject {
public:
    TDVXXSQLDA(TDVXQuery* query, bool isParams);
    TDVXXSQLDA(const TDVXXSQLDA&) = delete;
    TDVXXSQLDA& operator=(const TDVXXSQLDA&) = delete;
    ~TDVXXSQLDA() override;

    int Count() const { return m_count; }
    // Clears the names; grows the descriptor (never shrinks it) and sets sqln and sqld.
    void SetCount(int count);
    // Client error 23 unless 0 <= index < Count.
    TDVXXSQLVAR& Vars(int index) const;
    // The entry of that name, null when none. A name missing from a statement's user list
    // is looked up in its working list (after rebuilding the executable text when a macro
    // changed), so that parameters brought in by macro values can be set.
    TDVXXSQLVAR* FindByName(std::string_view name);
    TDVXXSQLVAR* ByName(std::string_view name) { return FindByName(name); }
    // Stores the (folded) name for the entry at index; a parameter list notes names
    // that occur more than once.
    void AddName(const std::string& name, int index);
    // Every entry null, each keeping whether it is nullable.
    void ClearValues();
    void ClearModified();
    // After a describe: names unnamed result columns ("F_1", "F_2", ...; a repeated name
    // gets 2, 3, ... appended) and sizes every entry's buffers for its type. Client error
    // 30 for a type the list does not know.
    void Initialize();

    // The record passed to the client library; null before the first SetCount above 0.
    XSQLDA* Descriptor() const { return m_descriptor.get(); }
    TDVXQuery* Query() const { return m_query; }
    bool IsParams() const { return m_isParams; }
    // Entries allocated (never decreases).
    int Size() const { return m_size; }
    // True when some name occurs more than once (a parameter list only).
    bool HasEqualNames() const { return !m_equalGroups.empty(); }

private:
    friend class TDVXXSQLVAR;
    friend class TDVXQuery;

    struct DescriptorDeleter {
        void operator()(XSQLDA* descriptor) const;
    };
    // The name as the list stores it: upper-cased unless the connection keeps it.
    std::string FoldForStore(const std::string& name) const;
    std::string FoldForLookup(std::string_view name) const;
    // The lookup without the user list's fall-back to the working list.
    TDVXXSQLVAR* FindOwn(std::string_view name);
    TDVXXSQLVAR* Lookup(std::string_view name, bool allowRebuild);
    bool IsUserList() const;

    std::vector<std::vector<int>> m_equalGroups;               // entry indices per shared name
    std::unordered_map<std::string, int> m_equalNames;         // upper-cased name -> group
    std::unordered_map<std::string, TDVXXSQLVAR*> m_nameCache; // upper-cased as asked
    int m_count = 0;
    std::unordered_map<std::string, int> m_names; // upper-cased name -> latest index
    TDVXQuery* m_query;
    int m_size = 0;
    std::unique_ptr<XSQLDA, DescriptorDeleter> m_descriptor;
    std::vector<std::unique_ptr<TDVXXSQLVAR>> m_vars;
    bool m_isParams;
};
