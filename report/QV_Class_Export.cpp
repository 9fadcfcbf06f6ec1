/*
 * Supplies the neutral default for each step of an export, so a concrete filter overrides only
 * what its format needs, and keeps the one table of registered filters. Registering, unregistering
 * and listing share that table through FilterTable. Its entries point to filters that it does not
 * own, so a filter's destructor removes any entry still naming it.
 */
#include "report/QV_Class_Export.h"

#include <algorithm>

#include "platform/core/ClassName.h"

namespace {

std::vector<TqvExportFilterEntry>& FilterTable() {
    // Built on first use, so a filter registered during static initialisation finds it ready.
    static std::vector<TqvExportFilterEntry> table;
    return table;
}

// Matches by class and not by instance: a second filter of a listed class finds the first one's
// entry, and unregistering it removes that entry.
auto FindClassEntry(const TqvExportFilter& filter) {
    std::vector<TqvExportFilterEntry>& table = FilterTable();
    std::string className = ClassNameOf(filter);
    return std::find_if(table.begin(), table.end(), [&](const TqvExportFilterEntry& entry) {
        return ClassNameOf(*entry.Filter) == className;
    });
}

} // namespace

TqvExportFilter::TqvExportFilter(TComponent* owner) : TComponent(owner) {}

TqvExportFilter::~TqvExportFilter() {
    // Inside a destructor the call reaches this class's version, not an override.
    ClearLines();
    // Compares addresses, because another instance of the class may hold the entry, and the
    // derived type is already gone at this point.
    std::erase_if(FilterTable(),
                  [this](const TqvExportFilterEntry& entry) { return entry.Filter == this; });
}

void TqvExportFilter::ClearLines() {
    // Chains are unlinked one item at a time, so a long chain frees without recursion.
    for (std::unique_ptr<TqvTextRec>& head : Lines) {
        while (head) {
            head = std::move(head->Next);
        }
    }
    Lines.clear();
}

int TqvExportFilter::ShowModal() {
    return 1;
}

void TqvExportFilter::OnBeginDoc() {}

void TqvExportFilter::OnEndDoc() {}

void TqvExportFilter::OnBeginPage() {}

void TqvExportFilter::OnEndPage() {}

void TqvExportFilter::OnData(int /*x*/, int /*y*/, TqvView* /*view*/) {}

void TqvExportFilter::OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/,
                             const std::string& /*text*/, int /*frameTyp*/, TqvView* /*view*/) {}

bool TqvExportFilter::WritesOwnFiles() const {
    return false;
}

void TqvExportFilter::FinishExport(const std::string& /*fileName*/) {}

void TqvExportFilter::OnAbortDoc() noexcept {}

void TqvExportFilter::WriteToStream(std::string_view bytes) {
    if (Stream == nullptr) {
        throw EWriteError("Stream write error");
    }
    Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void RegisterExportFilter(TqvExportFilter* filter, const std::string& description,
                          const std::string& mask) {
    std::vector<TqvExportFilterEntry>& table = FilterTable();
    if (filter == nullptr || FindClassEntry(*filter) != table.end()) {
        return;
    }
    table.push_back({filter, description, mask});
}

void UnregisterExportFilter(TqvExportFilter* filter) {
    if (filter == nullptr) {
        return;
    }
    auto entry = FindClassEntry(*filter);
    if (entry != FilterTable().end()) {
        FilterTable().erase(entry);
    }
}

const std::vector<TqvExportFilterEntry>& ExportFilters() {
    return FilterTable();
}
