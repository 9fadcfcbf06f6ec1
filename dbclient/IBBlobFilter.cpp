// TIBBlobFilters: filter procedures by blob subtype, found by bisection.
#include "dbclient/IBBlobFilter.h"

#include <algorithm>

// Keeps one entry per subtype and sorts lazily: appending an entry marks the table unsorted, and
// the next lookup sorts it before bisecting. Data goes in through Apply, which screens out what
// needs no filtering and asks FilterFor for the procedure of the given direction; FilterFor gets
// the position from Find, and the procedure then changes the buffer in place.
void TIBBlobFilters::Add(std::int32_t subtype, TBlobFilterProc readFilter,
                         TBlobFilterProc writeFilter) {
    // A linear scan, since the table may be unsorted here; it keeps subtypes unique.
    auto same = std::find_if(m_entries.begin(), m_entries.end(),
                             [subtype](const Entry& entry) { return entry.subtype == subtype; });
    if (same != m_entries.end()) {
        // The subtype stays, so the order and m_sorted still hold.
        same->readFilter = std::move(readFilter);
        same->writeFilter = std::move(writeFilter);
        return;
    }
    m_entries.push_back({subtype, std::move(readFilter), std::move(writeFilter)});
    m_sorted = false;
}

bool TIBBlobFilters::Find(std::int32_t subtype, int& index) {
    if (!m_sorted) {
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry& a, const Entry& b) { return a.subtype < b.subtype; });
        m_sorted = true;
    }
    auto first = std::lower_bound(
        m_entries.begin(), m_entries.end(), subtype,
        [](const Entry& entry, std::int32_t wanted) { return entry.subtype < wanted; });
    // With subtypes -5 and -2 in the table, -3 gives index 1 and false.
    index = static_cast<int>(first - m_entries.begin());
    return first != m_entries.end() && first->subtype == subtype;
}

const TBlobFilterProc* TIBBlobFilters::FilterFor(std::int32_t subtype, bool reading) {
    int index = 0;
    if (m_entries.empty() || !Find(subtype, index)) {
        return nullptr;
    }
    const Entry& entry = m_entries[static_cast<std::size_t>(index)];
    const TBlobFilterProc& filter = reading ? entry.readFilter : entry.writeFilter;
    // An empty procedure becomes null, because calling an empty std::function throws. The pointer
    // leads into m_entries, so use it before the next Add or sort.
    return filter ? &filter : nullptr;
}

void TIBBlobFilters::Apply(std::string& buffer, bool reading, std::int32_t subtype) {
    if (subtype >= 0 || buffer.empty()) {
        return;
    }
    if (const TBlobFilterProc* filter = FilterFor(subtype, reading)) {
        (*filter)(buffer);
    }
}
