// TDVXCustomDataSet: the local sort of the row cache, moving a row, the sort description
// and the order read from the select's ORDER BY.
//
// The sort orders an index of the rows (16 bytes a row: an order-preserving 64-bit key of
// the first field, the row number and a null rank; 8 bytes for one whole-number field whose
// values lie within 2^32 of each other), then permutes the row block in place cycle by cycle
// through spare records (64 KiB at most), so the cache is never copied. std::sort gives
// n log n with a bounded stack; every comparison is a strict weak order (values that cannot
// be compared order by their kind, ties by row number), so the sort stays in its range.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "datasets/DVXDataSet.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "platform/core/ScopeGuard.h"

namespace {

template <class T> T Load(const void* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The rank of each byte in the text order (AnsiCompareStr decides at the first byte that
// differs, so comparing ranks byte by byte is the same order). 0 is left for "no byte".
const std::array<std::uint8_t, 256>& TextRanks() {
    static const std::array<std::uint8_t, 256> ranks = [] {
        std::array<unsigned char, 255> bytes{};
        std::iota(bytes.begin(), bytes.end(), static_cast<unsigned char>(1));
        std::sort(bytes.begin(), bytes.end(), [](unsigned char a, unsigned char b) {
            return AnsiCompareStr(std::string(1, static_cast<char>(a)),
                                  std::string(1, static_cast<char>(b))) < 0;
        });
        std::array<std::uint8_t, 256> result{};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            result[bytes[i]] = static_cast<std::uint8_t>(i + 1);
        }
        return result;
    }();
    return ranks;
}

int CompareText(const std::uint8_t* a, std::size_t lengthA, const std::uint8_t* b,
                std::size_t lengthB) {
    const std::array<std::uint8_t, 256>& ranks = TextRanks();
    const std::size_t n = std::min(lengthA, lengthB);
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return ranks[a[i]] < ranks[b[i]] ? -1 : 1;
        }
    }
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

// Null and Empty, then numbers (Booleans, dates and currencies among them), then texts,
// then anything else.
int ValueClass(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        return 0;
    }
    if (VarIsStr(value)) {
        return 2;
    }
    if (VarIsNumeric(value) || value.VarType() == varDate) {
        return 1;
    }
    return 3;
}

int CompareValues(const Variant& a, const Variant& b) {
    const int classA = ValueClass(a);
    const int classB = ValueClass(b);
    if (classA != classB) {
        return classA < classB ? -1 : 1;
    }
    if (classA == 1) {
        const Extended x = a.AsExtended();
        const Extended y = b.AsExtended();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (classA == 2) {
        const std::string x = a.AsString();
        const std::string y = b.AsString();
        return CompareText(reinterpret_cast<const std::uint8_t*>(x.data()), x.size(),
                           reinterpret_cast<const std::uint8_t*>(y.data()), y.size());
    }
    return 0;
}

enum class TKeyKind : std::uint8_t { Int32, Int64, Boolean, Float, Text, Calculated, None };

// How one sort field's value is read from a cached record.
struct TSortKey {
    TKeyKind Kind = TKeyKind::None;
    TField* Field = nullptr;
    bool Ascending = true;
    int NullOffset = 0;
    int Offset = 0;
    int Size = 0;
    bool Varying = false;
    bool Trim = false;
    // Calculated and lookup fields: the value of each row.
    std::vector<Variant> Values;

    bool IsNull(const std::uint8_t* record) const {
        return Kind == TKeyKind::None || record[NullOffset] != 0;
    }

    std::size_t TextLength(const std::uint8_t* record) const {
        const std::uint8_t* text = record + Offset;
        auto length = static_cast<std::size_t>(Size);
        if (Trim) {
            while (length > 0 && text[length - 1] <= ' ') {
                --length;
            }
        } else if (Varying) {
            length =
                static_cast<std::size_t>(std::find(text, text + length, std::uint8_t{0}) - text);
        }
        return length;
    }

    std::int64_t Integer(const std::uint8_t* record) const {
        const std::uint8_t* slot = record + Offset;
        switch (Kind) {
        case TKeyKind::Int32:
            return Load<std::int32_t>(slot);
        case TKeyKind::Int64:
            return Load<std::int64_t>(slot);
        default:
            return std::any_of(slot, slot + Size, [](std::uint8_t b) { return b != 0; }) ? 1 : 0;
        }
    }

    double Float(const std::uint8_t* record) const { return Load<double>(record + Offset); }

    // -1, 0 or 1 in ascending order: Null first.
    int CompareAscending(const std::uint8_t* a, int rowA, const std::uint8_t* b, int rowB) const {
        if (Kind == TKeyKind::Calculated) {
            return CompareValues(Values[static_cast<std::size_t>(rowA)],
                                 Values[static_cast<std::size_t>(rowB)]);
        }
        const bool nullA = IsNull(a);
        const bool nullB = IsNull(b);
        if (nullA || nullB) {
            return nullA == nullB ? 0 : (nullA ? -1 : 1);
        }
        switch (Kind) {
        case TKeyKind::Float: {
            const double x = Float(a);
            const double y = Float(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        case TKeyKind::Text:
            return CompareText(a + Offset, TextLength(a), b + Offset, TextLength(b));
        default: {
            const std::int64_t x = Integer(a);
            const std::int64_t y = Integer(b);
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        }
    }

    int Compare(const std::uint8_t* a, int rowA, const std::uint8_t* b, int rowB) const {
        const int result = CompareAscending(a, rowA, b, rowB);
        return Ascending ? result : -result;
    }

    // Whether the 64-bit key decides every comparison of two values.
    bool KeyIsExact() const {
        return Kind == TKeyKind::Int32 || Kind == TKeyKind::Int64 || Kind == TKeyKind::Boolean ||
               Kind == TKeyKind::Float;
    }

    // An unsigned key in ascending order of the value (for text: of its first 8 bytes).
    std::uint64_t Key(const std::uint8_t* record) const {
        constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
        switch (Kind) {
        case TKeyKind::Float: {
            double value = Float(record);
            if (value == 0) {
                value = 0; // -0 and 0 are equal
            }
            const auto bits = std::bit_cast<std::uint64_t>(value);
            return (bits & kSign) != 0 ? ~bits : bits | kSign;
        }
        case TKeyKind::Text: {
            const std::array<std::uint8_t, 256>& ranks = TextRanks();
            const std::size_t length = std::min<std::size_t>(TextLength(record), 8);
            std::uint64_t key = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                key = (key << 8) | (i < length ? ranks[record[Offset + static_cast<int>(i)]] : 0);
            }
            return key;
        }
        case TKeyKind::Calculated:
        case TKeyKind::None:
            return 0;
        default:
            return static_cast<std::uint64_t>(Integer(record)) ^ kSign;
        }
    }
};

// One row in the sort order: the first field's key, its null rank and the row number.
struct TSortEntry {
    std::uint64_t Key = 0;
    std::int32_t Row = 0;
    std::uint8_t Rank = 0;
};
static_assert(sizeof(TSortEntry) == 16);

constexpr std::uint64_t kRowMask = (std::uint64_t{1} << 31) - 1;

// The packed order of one whole-number field, a row's entry rank << 63 | key << 31 | row: the
// key is the value's distance from the smallest value (from the largest when descending).
// False when the values lie 2^32 or more apart (only a BIGINT's can), or when a BIGINT holds
// its smallest value beside a Null: a Null is kept as 0 until the smallest value is known.
template <class TRecordAt>
bool PackWholeNumbers(const TSortKey& key, int rows, TRecordAt record,
                      std::vector<std::uint64_t>& packed) {
    packed.resize(static_cast<std::size_t>(rows));
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;
    bool nulls = false;
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* r = record(row);
        std::uint64_t value = 0;
        if (key.IsNull(r)) {
            nulls = true;
        } else {
            value = key.Key(r);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        packed[static_cast<std::size_t>(row)] = value;
    }
    if ((nulls && lowest == 0) || (lowest <= highest && highest - lowest > UINT32_MAX)) {
        return false;
    }
    for (int row = 0; row < rows; ++row) {
        std::uint64_t& entry = packed[static_cast<std::size_t>(row)];
        const bool isNull = entry < lowest;
        const std::uint64_t rank = isNull == key.Ascending ? 0 : 1;
        const std::uint64_t distance =
            isNull ? 0 : (key.Ascending ? entry - lowest : highest - entry);
        entry = rank << 63 | distance << 31 | static_cast<std::uint64_t>(row);
    }
    return true;
}

// The sorted order: the row each place takes, in the packed entries or the 16-byte ones. The
// sort's keys are not needed after it, and their room names the spare record that holds a
// place's row while the rows move (the place is a seed).
class TPlaces {
public:
    TPlaces(std::vector<std::uint64_t>& packed, std::vector<TSortEntry>& entries)
        : m_packed(packed), m_entries(entries) {
        for (std::uint64_t& entry : m_packed) {
            entry &= kRowMask;
        }
        for (TSortEntry& entry : m_entries) {
            entry.Key = 0;
        }
    }

    int RowAt(int place) const {
        const auto index = static_cast<std::size_t>(place);
        return m_packed.empty() ? m_entries[index].Row
                                : static_cast<int>(m_packed[index] & kLowHalf);
    }
    void SetRowAt(int place, int row) {
        const auto index = static_cast<std::size_t>(place);
        if (m_packed.empty()) {
            m_entries[index].Row = row;
        } else {
            m_packed[index] = (m_packed[index] & ~kLowHalf) | static_cast<std::uint64_t>(row);
        }
    }
    // 1 + the number of the spare that holds the place's row; 0 when none does.
    std::uint32_t SpareOf(int place) const {
        const auto index = static_cast<std::size_t>(place);
        return static_cast<std::uint32_t>(m_packed.empty() ? m_entries[index].Key
                                                           : m_packed[index] >> 32);
    }
    void SetSpareOf(int place, std::uint32_t spare) {
        const auto index = static_cast<std::size_t>(place);
        if (m_packed.empty()) {
            m_entries[index].Key = spare;
        } else {
            m_packed[index] = (m_packed[index] & kLowHalf) | std::uint64_t{spare} << 32;
        }
    }
    void Prefetch(int place) const {
        const auto index = static_cast<std::size_t>(place);
        if (m_packed.empty()) {
            __builtin_prefetch(&m_entries[index]);
        } else {
            __builtin_prefetch(&m_packed[index]);
        }
    }

private:
    static constexpr std::uint64_t kLowHalf = 0xFFFFFFFF;

    std::vector<std::uint64_t>& m_packed;
    std::vector<TSortEntry>& m_entries;
};

// Asks for the cache lines of the `size` bytes at `bytes`.
void Prefetch(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t line = 0; line < size; line += 64) {
        __builtin_prefetch(bytes + line);
    }
    __builtin_prefetch(bytes + size - 1);
}

// Moves every row into its place, in place: place p takes the row at place RowAt(p), each
// cycle of the permutation walked once. `record(place)` is the memory of a place's row,
// `size` bytes; `arrived(record, place)` follows each row that arrived.
//
// The rows lie anywhere in the block, and a single walk waits on memory at every step. So
// the cycles are cut at seeds, places whose rows are first copied to spares, and the pieces
// between them are walked side by side, a step of each in turn, each fetching its next row
// while the others copy: a piece ends at the next seed, whose row it takes from the spare.
// A round's seeds are the next places whose rows are not theirs yet; a cycle without one
// waits for a later round.
template <class TRecordAt, class TArrived>
void MoveRows(TPlaces& places, int rows, std::size_t size, TRecordAt record, TArrived arrived) {
    // 64 walks, fewer where their spares would take more than 64 KiB (one at least).
    constexpr std::size_t kWalks = 64;
    const std::size_t walkCount = std::clamp<std::size_t>((64 << 10) / size, 1, kWalks);
    std::vector<std::uint8_t> spares(walkCount * size);
    struct TWalk {
        int Place;
        int From;
    };
    std::vector<TWalk> walks;
    auto fetch = [&](int place) {
        Prefetch(record(place), size);
        places.Prefetch(place);
    };
    for (int scan = 0; scan < rows;) {
        // A seed's mark stays after its round: only places of this round's cycles are read.
        for (std::size_t seeds = 0; scan < rows && seeds < walkCount; ++scan) {
            const int from = places.RowAt(scan);
            if (from != scan) {
                std::memcpy(spares.data() + seeds * size, record(scan), size);
                places.SetSpareOf(scan, static_cast<std::uint32_t>(++seeds));
                walks.push_back({scan, from});
                fetch(from);
            }
        }
        while (!walks.empty()) {
            for (std::size_t i = 0; i < walks.size();) {
                TWalk& walk = walks[i];
                const std::uint32_t spare = places.SpareOf(walk.From);
                std::uint8_t* target = record(walk.Place);
                std::memcpy(target,
                            spare != 0 ? spares.data() + (spare - 1) * size : record(walk.From),
                            size);
                arrived(target, walk.Place);
                places.SetRowAt(walk.Place, walk.Place);
                if (spare != 0) {
                    walk = walks.back();
                    walks.pop_back();
                    continue;
                }
                walk = {walk.From, places.RowAt(walk.From)};
                fetch(walk.From);
                ++i;
            }
        }
    }
}

} // namespace

TField* TSortFieldRef::Resolve(const TDataSet& dataSet) const {
    switch (m_kind) {
    case TKind::Index:
        return m_index >= 0 && m_index < dataSet.FieldCount() ? dataSet.Fields()[m_index] : nullptr;
    case TKind::Name:
        return dataSet.FindField(m_name);
    case TKind::Field:
        return m_field != nullptr && m_field->DataSet() == &dataSet ? m_field : nullptr;
    case TKind::Value:
        if (VarIsStr(m_value)) {
            return dataSet.FindField(m_value.AsString());
        }
        if (VarIsOrdinal(m_value) && m_value.VarType() != varBoolean) {
            return TSortFieldRef(m_value.AsInteger()).Resolve(dataSet);
        }
        return nullptr;
    }
    return nullptr;
}

// --- sorting -----------------------------------------------------------------------------------

void TDVXCustomDataSet::SortRows(const std::vector<TSortFieldRef>& fields,
                                 const std::vector<bool>& ascending) {
    RaiseIfClosed(" do local sorting ");
    if (m_uniDirectional) {
        // Two row slots: there is no cache to order.
        return;
    }
    // An edit names its row by number: it is finished before the rows move.
    CheckBrowseMode();
    ScreenCursorScope cursor(m_sqlScreenCursor);
    FetchAll();
    if (m_rowCount < 2) {
        return;
    }
    std::vector<TField*> resolved;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TField* field = fields[i].Resolve(*this);
        if (field == nullptr) {
            throw Exception("Can't sort. Invalid parameter: Fields[" + std::to_string(i) + "]");
        }
        resolved.push_back(field);
    }
    if (resolved.empty()) {
        return;
    }
    m_showAll = true;
    DisableControls();
    {
        TOnExit sorted([this] {
            m_showAll = false;
            EnableControls();
        });
        SortCachedRows(resolved, ascending);
    }
    RepositionAfterVisibilityChange();
}

Variant TDVXCustomDataSet::CalculatedSortValue(TField* field, int row,
                                               std::vector<std::uint8_t>& scratch) {
    // Read as a filter reads: the row is looked at whatever the view shows.
    auto read = [&] {
        SetAddressedRow(row, true);
        const TDataSetState saved = SetTempState(dsFilter);
        TOnExit back([this, saved] {
            RestoreState(saved);
            SetAddressedRow(-1, false);
        });
        return field->AsVariant();
    };
    Variant value = read();
    if (!value.IsNull()) {
        return value;
    }
    // The cache has no value for the row yet: computed for it (and kept in the cache).
    LoadRow(row, scratch.data(), false);
    GetCalcFields(scratch.data());
    return read();
}

void TDVXCustomDataSet::SortCachedRows(const std::vector<TField*>& fields,
                                       const std::vector<bool>& ascending) {
    const int rows = m_rowCount;
    std::vector<TSortKey> keys(fields.size());
    std::vector<std::uint8_t> scratch(m_template);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TSortKey& key = keys[i];
        key.Field = fields[i];
        key.Ascending = i >= ascending.size() || ascending[i];
        const TDVXFieldDescr* descr = ColumnDescr(key.Field);
        if (descr == nullptr) {
            key.Kind = TKeyKind::Calculated;
            key.Values.resize(static_cast<std::size_t>(rows));
            for (int row = 0; row < rows; ++row) {
                key.Values[static_cast<std::size_t>(row)] =
                    CalculatedSortValue(key.Field, row, scratch);
            }
            continue;
        }
        key.NullOffset = kHeaderSize + key.Field->FieldNo() - 1;
        key.Offset = descr->Offset;
        key.Size = descr->Size;
        switch (descr->SQLType) {
        case SQL_VARYING:
        case SQL_TEXT:
            key.Kind = TKeyKind::Text;
            key.Varying = descr->SQLType == SQL_VARYING;
            key.Trim = m_options.Contains(poTrimCharFields) && !descr->IsDBKey;
            break;
        case SQL_LONG:
        case SQL_SHORT:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            key.Kind = TKeyKind::Int32;
            break;
        case SQL_INT64:
            key.Kind = descr->Scale < -4 && !m_prepareOptions.Contains(psSQLINT64ToBCD)
                           ? TKeyKind::Float
                           : TKeyKind::Int64;
            break;
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_D_FLOAT:
        case SQL_TIMESTAMP:
            key.Kind = TKeyKind::Float;
            break;
        case SQL_BOOLEAN:
        case SQL_IB_BOOLEAN:
            key.Kind = TKeyKind::Boolean;
            break;
        default:
            key.Kind = TKeyKind::None;
            break;
        }
    }

    const auto size = static_cast<std::size_t>(m_recordSize);
    auto record = [&](int row) { return m_rows.At(static_cast<std::size_t>(row)); };
    const TSortKey& first = keys.front();
    // One whole-number field: packed 64-bit entries, sorted as numbers (8 bytes a row) when its
    // values allow. Otherwise 16-byte entries with the first field's key and a comparison of
    // rows.
    std::vector<std::uint64_t> packedOrder;
    std::vector<TSortEntry> order;
    const bool packed = keys.size() == 1 &&
                        (first.Kind == TKeyKind::Int32 || first.Kind == TKeyKind::Int64 ||
                         first.Kind == TKeyKind::Boolean) &&
                        PackWholeNumbers(first, rows, record, packedOrder);
    if (packed) {
        std::sort(packedOrder.begin(), packedOrder.end());
    } else {
        // Given back before the larger entries are made.
        std::vector<std::uint64_t>().swap(packedOrder);
        order.resize(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            TSortEntry& entry = order[static_cast<std::size_t>(row)];
            const std::uint8_t* r = record(row);
            entry.Row = row;
            const bool isNull = first.Kind != TKeyKind::Calculated && first.IsNull(r);
            entry.Rank = static_cast<std::uint8_t>(isNull == first.Ascending ? 0 : 1);
            const std::uint64_t key = isNull ? 0 : first.Key(r);
            entry.Key = first.Ascending ? key : ~key;
        }
        const std::size_t fullFrom = first.KeyIsExact() ? 1 : 0;
        std::sort(order.begin(), order.end(), [&](const TSortEntry& x, const TSortEntry& y) {
            if (x.Rank != y.Rank) {
                return x.Rank < y.Rank;
            }
            if (x.Key != y.Key) {
                return x.Key < y.Key;
            }
            const std::uint8_t* a = record(x.Row);
            const std::uint8_t* b = record(y.Row);
            for (std::size_t k = fullFrom; k < keys.size(); ++k) {
                const int result = keys[k].Compare(a, x.Row, b, y.Row);
                if (result != 0) {
                    return result < 0;
                }
            }
            return x.Row < y.Row;
        });
    }
    TPlaces places(packedOrder, order);

    // The rows that are tracked by number: the current one and the edit save buffer's.
    const TRecordBuffer active = ActiveRowBuffer();
    const int current = active != nullptr ? RowNumberOf(active) : -1;
    const int saved = m_editSave.empty() ? -1 : RowNumberOf(m_editSave.data());
    int newCurrent = current;
    int newSaved = saved;
    for (int place = 0; place < rows; ++place) {
        const int row = places.RowAt(place);
        if (row == current) {
            newCurrent = place;
        }
        if (row == saved) {
            newSaved = place;
        }
    }

    MoveRows(places, rows, size, record,
             [this](std::uint8_t* moved, int place) { RenumberRecord(moved, place); });
    if (saved >= 0 && saved < rows) {
        SetRowNumberOf(m_editSave.data(), newSaved);
    }

    Variant description = VarArrayCreate({0, static_cast<int>(keys.size()) - 1, 0, 1}, varVariant);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const int index = static_cast<int>(i);
        VarArrayPut(description, Variant(keys[i].Field->FieldName()), {index, 0});
        VarArrayPut(description, Variant(keys[i].Ascending), {index, 1});
    }
    m_sortDescription = std::move(description);
    m_locallySorted = true;
    CachedRowsChanged();
    if (newCurrent >= 0) {
        m_cursor = newCurrent;
        Resync(0);
    }
}

void TDVXCustomDataSet::RenumberRecord(std::uint8_t* record, int row) {
    SetRowNumberOf(record, row);
    if (std::uint8_t* oldCopy = OldCopyOf(record)) {
        SetRowNumberOf(oldCopy, row);
    }
}

// --- moving a row --------------------------------------------------------------------------------

void TDVXCustomDataSet::MoveRow(int from, int to) {
    RaiseIfClosed(" move row ");
    if (m_uniDirectional) {
        return;
    }
    const int current = TDVXCustomDataSet::GetRecNo();
    to = std::max(to, 1);
    if (to > m_rowCount) {
        FetchAll();
        to = std::min(to, m_rowCount);
    }
    if (from == to || from < 1 || from > m_rowCount) {
        return;
    }
    const int a = from - 1;
    const int b = to - 1;
    const int saved = m_editSave.empty() ? -1 : RowNumberOf(m_editSave.data());
    std::vector<std::uint8_t> moving(m_template.size());
    LoadRow(a, moving.data(), false);
    if (a < b) {
        ShiftRows(a + 1, b, -1);
    } else {
        ShiftRows(b, a - 1, 1);
    }
    RenumberRecord(moving.data(), b);
    StoreRow(b, moving.data());
    if (saved == a) {
        SetRowNumberOf(m_editSave.data(), b);
    }
    CachedRowsChanged();
    int target = current;
    if (current == from) {
        target = to;
    } else if (from < current && current <= to) {
        target = current - 1;
    } else if (to <= current && current < from) {
        target = current + 1;
    }
    if (target >= 1) {
        DisableControls();
        TOnExit enable([this] { EnableControls(); });
        m_cursor = target - 1;
        Resync(0);
    }
}

// --- the sort description ------------------------------------------------------------------------

int TDVXCustomDataSet::SortFieldCount() const {
    return m_sortDescription.IsArray() ? VarArrayHighBound(m_sortDescription, 1) + 1 : 0;
}

TSortFieldInfo TDVXCustomDataSet::SortFieldInfo(int position) const {
    TSortFieldInfo info;
    if (position < 1 || position > SortFieldCount()) {
        info.FieldName = "Unknown";
        return info;
    }
    info.FieldName = VarArrayGet(m_sortDescription, {position - 1, 0}).AsString();
    info.Ascending = VarArrayGet(m_sortDescription, {position - 1, 1}).AsBoolean();
    info.Position = position;
    if (TField* field = FindField(info.FieldName)) {
        info.FieldIndex = field->Index();
    }
    return info;
}

std::string TDVXCustomDataSet::SortFieldNames() const {
    std::string names;
    for (int i = 0; i < SortFieldCount(); ++i) {
        if (i > 0) {
            names += ';';
        }
        names += VarArrayGet(m_sortDescription, {i, 0}).AsString();
    }
    return names;
}

void TDVXCustomDataSet::ReadOrderInfo() {
    if (m_options.Contains(poPersistentSorting) && SortFieldCount() > 0 && m_locallySorted) {
        return;
    }
    if (m_sortDescription.IsNull() && !m_locallySorted) {
        const std::string text = SelectSQL().Text();
        const std::optional<std::vector<TOrderByItem>> items = ParseOrderBy(text);
        if (items && !items->empty()) {
            const int count = static_cast<int>(items->size());
            Variant description = VarArrayCreate({0, count - 1, 0, 1}, varVariant);
            for (int i = 0; i < count; ++i) {
                const TOrderByItem& item = (*items)[static_cast<std::size_t>(i)];
                std::string name;
                std::int32_t number = 0;
                if (TryStrToInt(item.FieldName, number) && number > 0) {
                    TField* field = Fields().FieldByNumber(number);
                    name = field != nullptr ? field->FieldName() : "NotPresented";
                } else {
                    TField* field = nullptr;
                    if (item.FieldName.find('.') != std::string::npos) {
                        field = FieldByOrigin(item.FieldName);
                        if (field == nullptr) {
                            field = FieldByOrigin(ResolveAliasInFieldName(text, item.FieldName));
                        }
                    } else {
                        for (TField* candidate : Fields()) {
                            if (FieldOriginColumn(candidate) == item.FieldName) {
                                field = candidate;
                                break;
                            }
                        }
                    }
                    if (field == nullptr) {
                        description = Null();
                        break;
                    }
                    name = field->FieldName();
                }
                VarArrayPut(description, Variant(name), {i, 0});
                VarArrayPut(description, Variant(item.Ascending), {i, 1});
            }
            m_sortDescription = std::move(description);
        }
    }
    m_locallySorted = false;
}

// --- keeping the order after a post
// ---------------------------------------------------------------

void TDVXCustomDataSet::KeepPostedRowSorted() {
    if (SortFieldCount() == 0 || m_uniDirectional) {
        return;
    }
    if (!m_options.Contains(poKeepSorting)) {
        // The posted row may stand out of order now.
        m_sortDescription = Null();
        m_locallySorted = false;
        return;
    }
    m_sortAnchor = TDVXCustomDataSet::GetRecNo();
    if (m_sortAnchor < 1) {
        m_sortAnchor = -1;
        return;
    }
    SuppressScrollEvents();
    TOnExit anchorDone([this] {
        ReleaseScrollEvents();
        m_sortAnchor = -1;
    });
    const std::string names = SortFieldNames();
    const Variant values = FieldValues(names);
    LocateWithOptions(names, values, srBinarySearch | srInsertionPoint);
    int target = TDVXCustomDataSet::GetRecNo();
    if (m_sortAnchor < target && !Eof()) {
        --target;
    }
    if (target < 1) {
        target = m_sortAnchor;
    }
    if (target != m_sortAnchor) {
        MoveRow(m_sortAnchor, target);
    }
    if (TDVXCustomDataSet::GetRecNo() != target) {
        GoToPhysicalRow(target - 1);
    }
}
