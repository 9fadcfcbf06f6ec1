// TIBBlobFilters: a database's table of filters for user-defined blob subtypes (negative
// subtype numbers), applied to every buffer of such a blob on its way to or from the
// server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.h"

// A filter: transforms the buffer in place and may change its size.
using TBlobFilterProc = std::function<void(std::string& buffer)>;

class TIBBlobFilters : public TObject {
public:
    // Registers the procedures of a subtype (either may be empty); a subtype registered
    // before gets the new procedures.
    void Add(std::int32_t subtype, TBlobFilterProc readFilter, TBlobFilterProc writeFilter);
    int Count() const { return static_cast<int>(m_entries.size()); }

    // Orders the table by subtype first when needed. True and the first entry of the
    // subtype, or false and the place where it would go.
    bool Find(std::int32_t subtype, int& index);
    // The procedure for data read from (`reading`) or written to the server; null when
    // the subtype has none.
    const TBlobFilterProc* FilterFor(std::int32_t subtype, bool reading);
    // Passes the buffer through the subtype's filter. Only negative subtypes are
    // filtered, and only non-empty buffers; anything else passes unchanged.
    void Apply(std::string& buffer, bool reading, std::int32_t subtype);

private:
    struct Entry {
        std::int32_t subtype;
        TBlobFilterProc readFilter;
        TBlobFilterProc writeFilter;
    };

    std::vector<Entry> m_entries;
    bool m_sorted = false;
};
