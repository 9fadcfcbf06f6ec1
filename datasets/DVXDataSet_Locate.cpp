// TDVXCustomDataSet: searching the cached rows by key values (SearchRows), Locate,
// LocateWithOptions and Lookup.
#include <algorithm>

#include "datasets/DVXDataSet.h"
#include "dbclient/StrUtil.h"
#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"

// The keys of one search, prepared once.
struct TDVXCustomDataSet::TSearchKeys {
    std::vector<TField*> Fields;
    std::vector<Variant> Values;
    // Per key field: the direction of the sort field at its place in the sort description.
    std::vector<bool> Ascending;
    int Options = 0;
    // More than one key field, or the values came as an array.
    bool Multiple = false;
};

namespace {

// Where the key lies against a value it does not match: 1 after it, -1 before it.
int KeyDirection(const Variant& key, const Variant& value) {
    try {
        switch (VarCompareValue(key, value)) {
        case TVariantRelationship::vrLessThan:
            return -1;
        case TVariantRelationship::vrGreaterThan:
            return 1;
        default:
            break;
        }
    } catch (const Exception&) {
        // Values that cannot be compared give no direction.
    }
    return 1;
}

} // namespace

int TDVXCustomDataSet::MatchCurrentRow(const TSearchKeys& keys) {
    const bool caseInsensitive = (keys.Options & srCaseInsensitive) != 0;
    for (std::size_t i = 0; i < keys.Fields.size(); ++i) {
        TField* field = keys.Fields[i];
        const Variant& key = keys.Values[i];
        const int sign = keys.Ascending[i] ? 1 : -1;
        Variant value = VarIsStr(key) ? Variant(field->AsString()) : field->AsVariant();
        if (key.IsNull() && value.IsNull()) {
            continue;
        }
        if (key.IsNull() || value.IsNull()) {
            // Null sorts first.
            return sign * (key.IsNull() ? -1 : 1);
        }
        if (!key.IsEmpty()) {
            try {
                value = VarAsType(value, key.VarType());
            } catch (const Exception&) {
                return sign;
            }
        }
        if (field->DataType() == ftString) {
            std::string text = value.AsString();
            std::string wanted = key.AsString();
            if (caseInsensitive) {
                text = AnsiUpperCase(text);
                if (keys.Multiple) {
                    wanted = AnsiUpperCase(wanted);
                }
            }
            bool match = false;
            if ((keys.Options & srPartialKey) != 0) {
                match = text.compare(0, wanted.size(), wanted) == 0;
            } else if ((keys.Options & srPattern) != 0) {
                match = LikeCompare(text, wanted);
            } else {
                match = text == wanted;
            }
            if (!match) {
                return sign * (AnsiCompareStr(wanted, text) < 0 ? -1 : 1);
            }
            continue;
        }
        if (key.IsEmpty() || value.IsEmpty()) {
            if (key.IsEmpty() && value.IsEmpty()) {
                continue;
            }
            return sign * (key.IsEmpty() ? -1 : 1);
        }
        if (!VarSameValue(value, key)) {
            return sign * KeyDirection(key, value);
        }
    }
    return 0;
}

void TDVXCustomDataSet::GoToPhysicalRow(int row) {
    m_cursor = row;
    Resync(0);
}

bool TDVXCustomDataSet::CachedRowVisible(int row) {
    std::vector<std::uint8_t> buffer(m_template);
    LoadRow(row, buffer.data(), false);
    return IsRowVisible(buffer.data());
}

bool TDVXCustomDataSet::LinearSearch(const TSearchKeys& keys, int options, int startCount) {
    int steps = 0;
    while (!Eof()) {
        if (MatchCurrentRow(keys) == 0) {
            return true;
        }
        if ((options & srBoundedScan) != 0) {
            if (steps >= startCount - 1) {
                return false;
            }
            ++steps;
        }
        Next();
    }
    return false;
}

// Over the physical rows (RecordCount counts no deleted rows, so RecNo-based bounds would
// miss the last rows), probing only visible rows other than the anchor.
bool TDVXCustomDataSet::BinarySearch(const TSearchKeys& keys, bool& keyAfter) {
    keyAfter = false;
    FetchAll();
    const int anchor = m_sortAnchor - 1;
    auto usable = [&](int row) { return row != anchor && CachedRowVisible(row); };
    auto probe = [&](int row) {
        GoToPhysicalRow(row);
        const int match = MatchCurrentRow(keys);
        keyAfter = match > 0;
        return match;
    };
    int last = m_rowCount - 1;
    while (last >= 0 && !usable(last)) {
        --last;
    }
    if (last < 0) {
        return false;
    }
    int match = probe(last);
    if (match >= 0) {
        return match == 0;
    }
    int low = 0;
    int high = last - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        int row = middle;
        while (row <= high && !usable(row)) {
            ++row;
        }
        if (row > high) {
            row = middle - 1;
            while (row >= low && !usable(row)) {
                --row;
            }
            if (row < low) {
                break;
            }
        }
        match = probe(row);
        if (match == 0) {
            return true;
        }
        if (match < 0) {
            high = row - 1;
        } else {
            low = row + 1;
        }
    }
    return false;
}

bool TDVXCustomDataSet::SearchRows(std::string_view keyFields, const Variant& keyValues,
                                   int options) {
    TSearchKeys keys;
    keys.Fields = GetFieldList(keyFields);
    keys.Options = options;
    keys.Multiple = keys.Fields.size() > 1 || keyValues.IsArray();
    for (std::size_t i = 0; i < keys.Fields.size(); ++i) {
        Variant value = keyValues;
        if (keys.Multiple) {
            value = VarArrayGet(keyValues, {VarArrayLowBound(keyValues, 1) + static_cast<int>(i)});
        } else if (VarIsStr(value) && (options & srCaseInsensitive) != 0) {
            value = Variant(AnsiUpperCase(value.AsString()));
        }
        keys.Values.push_back(std::move(value));
        keys.Ascending.push_back(SortFieldInfo(static_cast<int>(i) + 1).Ascending);
    }
    const TBookmark bookmark = GetBookmark();
    const int startCount = RecordCount();
    bool keyAfter = false;
    bool found = false;
    if ((options & srBinarySearch) != 0 && !m_uniDirectional) {
        found = BinarySearch(keys, keyAfter);
    } else {
        found = LinearSearch(keys, options, startCount);
    }
    if (!found) {
        if ((options & (srBinarySearch | srInsertionPoint)) == 0) {
            GotoBookmark(bookmark);
        } else if ((options & srInsertionPoint) != 0 && keyAfter) {
            Next();
        }
    }
    CursorPosChanged();
    return found;
}

// --- Locate, LocateWithOptions, Lookup ---------------------------------------------------------

bool TDVXCustomDataSet::SearchFromFirst(std::string_view keyFields, const Variant& keyValues,
                                        int options, bool keepUnfoundPosition) {
    const TBookmark bookmark = GetBookmark();
    bool stay = false;
    // A search that raises leaves the cursor where it was, as one that finds nothing does.
    TOnExit back([&] {
        if (!stay) {
            GotoBookmark(bookmark);
        }
    });
    First();
    const bool found = SearchRows(keyFields, keyValues, options);
    stay = found || keepUnfoundPosition;
    return found;
}

bool TDVXCustomDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                               TLocateOptions options) {
    bool found = false;
    DisableControls();
    TOnExit enable([this] { EnableControls(); });
    DoBeforeScroll();
    SuppressScrollEvents();
    {
        TOnExit release([this] { ReleaseScrollEvents(); });
        found =
            SearchFromFirst(keyFields, keyValues,
                            static_cast<int>(options & (loCaseInsensitive | loPartialKey)), false);
    }
    if (found) {
        DoAfterScroll();
    }
    return found;
}

bool TDVXCustomDataSet::LocateWithOptions(std::string_view keyFields, const Variant& keyValues,
                                          int options) {
    bool found = false;
    {
        // Made first, so put back last: the controls are enabled while scroll events are
        // still suppressed, and a BeforeScroll that raises leaves no suppression behind.
        TKeepValue<int> suppression(m_scrollSuppression, m_scrollSuppression);
        DisableControls();
        TOnExit enable([this] { EnableControls(); });
        DoBeforeScroll();
        SuppressScrollEvents();
        found = SearchFromFirst(keyFields, keyValues, options,
                                (options & (srBinarySearch | srInsertionPoint)) != 0);
    }
    if (found) {
        DoAfterScroll();
    }
    return found;
}

Variant TDVXCustomDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                                  std::string_view resultFields) {
    Variant result = Null();
    DisableControls();
    TOnExit enable([this] { EnableControls(); });
    const TBookmark bookmark = GetBookmark();
    SuppressScrollEvents();
    TOnExit release([this] { ReleaseScrollEvents(); });
    // Back to the bookmark while the scroll events are suppressed, also after an error.
    TOnExit back([&] { GotoBookmark(bookmark); });
    First();
    // Only the client's own sort is in the client's order: an ORDER BY follows the
    // server's collation, where a binary search would miss keys.
    const bool sortedByKeys = m_locallySorted && SortFieldNames() == keyFields && AllRowsFetched();
    if (SearchRows(keyFields, keyValues, sortedByKeys ? srBinarySearch : 0) &&
        !resultFields.empty()) {
        result = FieldValues(resultFields);
    }
    return result;
}
