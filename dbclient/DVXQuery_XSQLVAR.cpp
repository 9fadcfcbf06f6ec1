// TDVXXSQLVAR: null and nullable state, the change routine shared by every setter, and
// the setters.
#include <algorithm>
#include <cstring>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXArray.h"
#include "platform/core/FormatSettings.h"

namespace {

// The longest value a descriptor record can hold (sqllen is 16 bits).
constexpr std::size_t kMaxValueLength = 32767;

// Holds the null state and value changes of one parameter or column. A setter picks an SQL type
// for its value and passes the bytes to SetData, or hands over to another setter; the change then
// goes through ApplyChange, which repeats it on all parameters sharing the name, and ChangeHere,
// which edits one record. The record's sqldata and sqlind point into the entry's own storage, so
// whatever resizes that storage must set the pointer again. Storing data resets the scale to 0, so
// a scaled value needs SetScale after its data, never before.
bool IsNumericType(short type) {
    switch (type) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_D_FLOAT:
    case SQL_INT64:
        return true;
    default:
        return false;
    }
}

bool IsDbKey(const XSQLVAR& record) {
    // The name field is read by its length, held within the 32 bytes of the field, rather than
    // relying on a terminating NUL.
    std::string_view name(record.sqlname,
                          static_cast<std::size_t>(std::clamp<int>(record.sqlname_length, 0, 32)));
    return name == "DB_KEY" || name == "RDB$DB_KEY";
}

} // namespace

// m_data stays null until the list's SetCount points it at a record; the state and value methods
// need that first.
TDVXXSQLVAR::TDVXXSQLVAR(TDVXXSQLDA* parent, TDVXQuery* query) : m_query(query), m_parent(parent) {}

void TDVXXSQLVAR::ConversionError() {
    RaiseClientError(kClientInvalidConversion);
}

int TDVXXSQLVAR::SQLDialect() const {
    TDVXDatabase* database = m_query != nullptr ? m_query->Database() : nullptr;
    return database != nullptr ? database->SQLDialect() : 3;
}

void TDVXXSQLVAR::ResizeBuffer(std::size_t size) {
    // At least one byte is kept so that sqldata never becomes null, even for an empty value.
    // Unlike ReserveBuffer this also reduces the buffer's size.
    m_buffer.resize(std::max<std::size_t>(size, 1));
    m_data->sqldata = m_buffer.data();
}

void TDVXXSQLVAR::ReserveBuffer(std::size_t size) {
    // A 10-byte text stored after a 200-byte one leaves the buffer at 200; sqllen, not the buffer
    // size, tells how much is valid.
    if (m_buffer.size() < size) {
        m_buffer.resize(size);
    }
    m_data->sqldata = m_buffer.data();
}

void TDVXXSQLVAR::AttachBuffers() {
    if (m_buffer.empty()) {
        m_buffer.resize(1);
    }
    m_data->sqldata = m_buffer.data();
    // The client library gets an indicator only for a nullable record, so sqlind has to follow the
    // nullable bit.
    m_data->sqlind = IsNullable() ? &m_indicator : nullptr;
}

const TDVXXSQLVAR* TDVXXSQLVAR::WorkingVar() const {
    // Only a user parameter of a prepared statement has a counterpart; columns and working
    // parameters get null.
    if (m_parent == nullptr || !m_parent->IsUserList() || !m_query->m_prepared) {
        return nullptr;
    }
    TDVXXSQLDA& working = *m_query->m_workingParams;
    // Once the text was rewritten, positions in the two lists need not agree, so the match goes by
    // name and may find nothing.
    if (m_query->m_rewritten) {
        return working.FindOwn(m_name);
    }
    // Not rewritten: the working list was scanned from the same text, so it holds the
    // same parameters in the same order.
    return m_index < working.Count() ? working.m_vars[static_cast<std::size_t>(m_index)].get()
                                     : nullptr;
}

short TDVXXSQLVAR::ServerType() const {
    const TDVXXSQLVAR* working = WorkingVar();
    // A described type below 2 means no describe has filled it in, and the variable's own type is
    // used. After text is set on a parameter for an INTEGER column, SQLType is SQL_TEXT while this
    // still gives SQL_LONG.
    return working != nullptr && working->m_describedType >= 2 ? working->m_describedType
                                                               : SQLType();
}

// --- The change routine ---

void TDVXXSQLVAR::ApplyChange(const TChange& change) {
    // Setting :ID through index 2 of group {0, 2} changes entries 0 and 2, each copying the value
    // into its own buffer.
    if (m_equalGroup >= 0 && m_parent != nullptr) {
        for (int index : m_parent->m_equalGroups[static_cast<std::size_t>(m_equalGroup)]) {
            m_parent->m_vars[static_cast<std::size_t>(index)]->ChangeHere(change);
        }
    } else {
        ChangeHere(change);
    }
    // A macro is compared with its value at the last expansion, so setting the same value again
    // forces no new expansion. The flag is only raised here; returning to the old value does not
    // lower it.
    if (m_isMacro && m_query != nullptr && !m_query->m_macrosChanged &&
        !VarSameValue(AsVariant(), m_oldValue)) {
        m_query->m_macrosChanged = true;
    }
}

void TDVXXSQLVAR::ChangeHere(const TChange& change) {
    XSQLVAR& record = *m_data;
    switch (change.kind) {
    case TChangeKind::NullFlag:
        if (change.flag) {
            // Below 2 there is no type, at most the nullable bit. The variable becomes an empty
            // TEXT so that the record has a valid type to carry the null.
            if (record.sqltype < 2) {
                record.sqltype = static_cast<ISC_SHORT>(SQL_TEXT | (record.sqltype & 1));
                record.sqllen = 0;
                ResizeBuffer(1);
            }
            if (!IsNullable()) {
                // Calls ChangeHere rather than ApplyChange, which is already walking the group.
                // The indicator must be set to -1 after this, because switching the bit on resets
                // it to 0.
                ChangeHere({.kind = TChangeKind::NullableFlag, .flag = true});
            }
            m_indicator = -1;
        } else if (IsNullable()) {
            m_indicator = 0;
        }
        m_modified = true;
        break;
    case TChangeKind::NullableFlag:
        // Nothing happens when the flag already matches, so making a nullable variable nullable
        // again does not lose its null. A real change resets the indicator and leaves m_modified
        // alone.
        if (change.flag != IsNullable()) {
            record.sqltype =
                static_cast<ISC_SHORT>(change.flag ? record.sqltype | 1 : record.sqltype & ~1);
            m_indicator = 0;
            record.sqlind = change.flag ? &m_indicator : nullptr;
        }
        break;
    case TChangeKind::Scale:
        record.sqlscale = static_cast<ISC_SHORT>(change.scale);
        break;
    case TChangeKind::Data: {
        // Storing a value ends a null state; otherwise the indicator would go on hiding the new
        // data.
        if (IsNullable()) {
            m_indicator = 0;
        }
        // A scale left from an earlier value would shift the new one by powers of ten.
        record.sqlscale = 0;
        // The buffer only grows: values of changing length reuse it.
        auto length = static_cast<std::size_t>(change.length);
        record.sqllen = static_cast<ISC_SHORT>(change.length);
        ReserveBuffer(std::max<std::size_t>(length, 1));
        // The new type comes without the nullable bit, so the record's own is carried over: a
        // nullable variable set to SQL_LONG (496) gets 497.
        record.sqltype = static_cast<ISC_SHORT>(change.type | (record.sqltype & 1));
        if (length > 0) {
            // The bytes may lie in this very buffer, which memmove allows. ReserveBuffer cannot
            // have moved them then, as a value inside the buffer is never longer than it.
            std::memmove(m_buffer.data(), change.bytes, length);
        }
        m_modified = true;
        break;
    }
    case TChangeKind::Record: {
        const XSQLVAR& source = *change.record;
        if (&source != &record) {
            // The copy below overwrites these pointers with the source's, which belong to another
            // owner, so they are saved and restored.
            ISC_SCHAR* data = record.sqldata;
            ISC_SHORT* indicator = record.sqlind;
            std::memcpy(&record, &source, sizeof record);
            record.sqldata = data;
            record.sqlind = indicator;
        }
        if ((source.sqltype & 1) != 0) {
            // The indicator's value is copied, not its address; a nullable source without an
            // indicator counts as not null.
            m_indicator = source.sqlind != nullptr ? *source.sqlind : 0;
            record.sqlind = &m_indicator;
        } else {
            record.sqlind = nullptr;
        }
        // For VARYING the two-byte length in front is copied too: a sqllen of 10 means 12 bytes.
        std::size_t size = static_cast<std::size_t>(std::max<int>(record.sqllen, 0)) +
                           ((record.sqltype & ~1) == SQL_VARYING ? 2 : 0);
        // Copied aside first because the source's data may be this entry's own buffer, which
        // ResizeBuffer can move or cut.
        std::vector<char> copy;
        if (source.sqldata != nullptr && size > 0) {
            copy.assign(source.sqldata, source.sqldata + size);
        }
        ResizeBuffer(size);
        if (!copy.empty()) {
            std::memcpy(m_buffer.data(), copy.data(), copy.size());
        }
        m_modified = true;
        break;
    }
    }
}

void TDVXXSQLVAR::SetData(short type, int length, const void* bytes) {
    // The bytes are copied into the buffers before this returns, so callers may pass the address
    // of a local variable.
    ApplyChange({.kind = TChangeKind::Data,
                 .type = type,
                 .length = length,
                 .bytes = static_cast<const char*>(bytes)});
}

// --- State ---

void TDVXXSQLVAR::SetIsNull(bool isNull) {
    ApplyChange({.kind = TChangeKind::NullFlag, .flag = isNull});
}

void TDVXXSQLVAR::SetIsNullable(bool isNullable) {
    ApplyChange({.kind = TChangeKind::NullableFlag, .flag = isNullable});
}

void TDVXXSQLVAR::SetScale(int scale) {
    ApplyChange({.kind = TChangeKind::Scale, .scale = scale});
}

// --- Setters ---

void TDVXXSQLVAR::SetAsInteger(std::int32_t value) {
    SetData(SQL_LONG, sizeof value, &value);
}

void TDVXXSQLVAR::SetAsInt64(std::int64_t value) {
    SetData(SQL_INT64, sizeof value, &value);
}

void TDVXXSQLVAR::SetAsDouble(double value) {
    SetData(SQL_DOUBLE, sizeof value, &value);
}

void TDVXXSQLVAR::SetAsExtended(Extended value) {
    int digits = NumDigits(value);
    // More than 18 digits would call for a negative power of ten and a positive scale; such values
    // go as DOUBLE, as does everything below dialect 3.
    if (SQLDialect() < 3 || digits > 18) {
        SetAsDouble(static_cast<double>(value));
        return;
    }
    // 18 significant digits: as exact as the server's numbers get.
    std::int64_t scaled = 0;
    try {
        // If NumDigits gives 3 for 123.45, the value is multiplied by 10^15 to 123450000000000000
        // and the scale becomes 3 - 18 = -15.
        scaled = Round(value * PowerOfTen(18 - digits));
    } catch (const Exception&) {
        ConversionError();
    }
    SetAsInt64(scaled);
    SetScale(digits - 18);
}

void TDVXXSQLVAR::SetAsCurrency(Currency value) {
    if (SQLDialect() < 3) {
        SetAsDouble(value.ToDouble());
        return;
    }
    // The raw integer counts ten-thousandths, which scale -4 expresses: 12.5 is sent as 125000.
    SetAsInt64(value.Raw());
    SetScale(-4);
}

void TDVXXSQLVAR::SetAsTimeStamp(const TTimeStamp& value) {
    bool dialect3 = SQLDialect() >= 3;
    // The date is tested first, so a stamp with both parts 0 becomes a TIME. A date at exactly
    // midnight takes the next branch and becomes a DATE, not a TIMESTAMP.
    if (dialect3 && value.Date == 0) {
        ISC_TIME time = TimeStampToSqlTime(value);
        SetData(SQL_TYPE_TIME, sizeof time, &time);
    } else if (dialect3 && value.Time == 0) {
        ISC_DATE date = TimeStampToSqlDate(value);
        SetData(SQL_TYPE_DATE, sizeof date, &date);
    } else {
        ISC_TIMESTAMP stamp{TimeStampToSqlDate(value), TimeStampToSqlTime(value)};
        SetData(SQL_TIMESTAMP, sizeof stamp, &stamp);
    }
}

void TDVXXSQLVAR::SetAsDateTime(TDateTime value) {
    SetAsTimeStamp(DateTimeToTimeStamp(value));
}

void TDVXXSQLVAR::SetAsDate(TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    if (SQLDialect() >= 3) {
        // Clearing the time leads SetAsTimeStamp to its DATE branch. Older dialects have no such
        // branch, so there the time of day stays in the TIMESTAMP.
        stamp.Time = 0;
    }
    SetAsTimeStamp(stamp);
}

void TDVXXSQLVAR::SetAsTime(TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    if (SQLDialect() >= 3) {
        // A date of 0 makes SetAsTimeStamp choose TIME, whatever day the value carried.
        stamp.Date = 0;
    }
    SetAsTimeStamp(stamp);
}

void TDVXXSQLVAR::SetAsQuad(const ISC_QUAD& value) {
    // Only the identifier is stored, no content; a variable without a type becomes a BLOB.
    SetData(SQLType() == SQL_ARRAY ? SQL_ARRAY : SQL_BLOB, sizeof value, &value);
}

void TDVXXSQLVAR::SetAsBoolean(bool value) {
    // InterBase's BOOLEAN holds two bytes, Firebird's one; keep the form the server uses.
    if (SQLType() == SQL_IB_BOOLEAN || ServerType() == SQL_IB_BOOLEAN) {
        ISC_SHORT flag = value ? 1 : 0;
        SetData(SQL_IB_BOOLEAN, sizeof flag, &flag);
    } else {
        auto flag = static_cast<unsigned char>(value ? 1 : 0);
        SetData(SQL_BOOLEAN, sizeof flag, &flag);
    }
}

void TDVXXSQLVAR::SetAsBcd(const TBcd& value) {
    if (value.Scale < 0 || value.Scale > kMaxBcdScale) {
        ConversionError();
    }
    if (SQLDialect() < 3) {
        SetAsExtended(BcdToDouble(value));
        return;
    }
    // The unscaled integer is sent as it is and the scale's sign turned: Value 12345 with Scale 2
    // goes out as 12345 with sqlscale -2, which is 123.45.
    SetAsInt64(value.Value);
    SetScale(-value.Scale);
}

void TDVXXSQLVAR::SetAsString(std::string_view value) {
    // Tested before the length limit, which applies to text held in the record and not to a blob's
    // content.
    if (ServerType() == SQL_BLOB) {
        StoreBlob(std::string(value), m_data->sqlsubtype);
        return;
    }
    if (value.size() > kMaxValueLength) {
        ConversionError();
    }
    // The server reads numbers with a decimal point only.
    std::string converted;
    const char separator = FormatSettings().DecimalSeparator;
    auto isSeparator = [separator](char c) { return c == ',' || c == separator; };
    // Decided by the server's type, not the variable's, which is often TEXT already: "1,5" becomes
    // "1.5" for a DOUBLE column but keeps its comma for a VARCHAR one.
    if (std::any_of(value.begin(), value.end(), isSeparator) && IsNumericType(ServerType())) {
        converted.assign(value);
        std::replace_if(converted.begin(), converted.end(), isSeparator, '.');
        // value now views the local converted, which is declared outside this block so that it
        // lives until SetData has copied it.
        value = converted;
    }
    if (m_data->sqlname_length > 0 && IsDbKey(*m_data)) {
        // A DB_KEY keeps its own type and length; the text is its raw bytes.
        std::string key(static_cast<std::size_t>(std::max<int>(m_data->sqllen, 0)), '\0');
        // Text shorter than the key is filled up with zero bytes and longer text is cut: 5 bytes
        // for a key of 8 get 3 zeros.
        std::memcpy(key.data(), value.data(), std::min(key.size(), value.size()));
        SetData(SQLType(), static_cast<int>(key.size()), key.data());
        return;
    }
    // Empty text is stored as a TEXT of length 0 and is not null.
    SetData(SQL_TEXT, static_cast<int>(value.size()), value.data());
}

void TDVXXSQLVAR::SetAsVariant(const Variant& value) {
    if (value.IsArray()) {
        SetArrayValues(value);
        return;
    }
    const short type = SQLType();
    switch (value.VarType()) {
    case varEmpty:
    case varNull:
        SetIsNull(true);
        break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        SetAsInteger(value.AsInteger());
        break;
    case varLongWord:
    case varInt64:
        // An unsigned 32-bit value can exceed a 32-bit Integer, 4294967295 for example, so it goes
        // as INT64 too.
        SetAsInt64(value.AsInt64());
        break;
    case varSingle:
    case varDouble:
        if (type == SQL_TIMESTAMP || type == SQL_TYPE_DATE) {
            // The number is taken as a date-time and sent round again as a varDate, so that the
            // variable's type picks the setter.
            SetAsVariant(VarFromDateTime(value.AsDouble()));
        } else {
            SetAsDouble(value.AsDouble());
        }
        break;
    case varCurrency:
        SetAsCurrency(value.AsCurrency());
        break;
    case varDate:
        if (type == SQL_TYPE_TIME) {
            SetAsTime(value.AsDateTime());
        } else if (type == SQL_TYPE_DATE) {
            SetAsDate(value.AsDateTime());
        } else {
            // For other types the value itself decides: in dialect 3 a whole day becomes a DATE
            // and a time without a day a TIME.
            SetAsDateTime(value.AsDateTime());
        }
        break;
    case varOleStr:
    case varString:
        SetAsString(value.AsString());
        break;
    case varBoolean: {
        // Asks for the server's type since the variable may still hold another kind of value; for
        // columns that are not BOOLEAN the value goes as 1 or 0.
        short serverType = ServerType();
        if (serverType == SQL_BOOLEAN || serverType == SQL_IB_BOOLEAN) {
            SetAsBoolean(value.AsBoolean());
        } else {
            SetAsInteger(value.AsBoolean() ? 1 : 0);
        }
        break;
    }
    default:
        RaiseClientError(2);
    }
}

void TDVXXSQLVAR::AssignXSQLVAR(const XSQLVAR& record) {
    // The record and its data are copied into every same-named parameter; the caller's record is
    // not kept.
    ApplyChange({.kind = TChangeKind::Record, .record = &record});
}

void TDVXXSQLVAR::Assign(const TDVXXSQLVAR& source) {
    if (&source == this) {
        return;
    }
    // Comes before the ARRAY test, so a null source makes even an ARRAY variable null; only
    // non-null arrays are left uncopied.
    if (source.IsNull()) {
        SetIsNull(true);
        return;
    }
    if (source.SQLType() == SQL_ARRAY || SQLType() == SQL_ARRAY) {
        return;
    }
    // Copying the record would carry over just the blob's identifier, so the content takes its own
    // route.
    if (source.SQLType() == SQL_BLOB || SQLType() == SQL_BLOB) {
        AssignBlob(source);
        return;
    }
    // Type, scale and the record's name fields come along with the data, so a copied DB_KEY is
    // still recognised as one when text is set later.
    AssignXSQLVAR(*source.m_data);
}
