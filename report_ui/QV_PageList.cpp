/*
 * Turns a page-range text into inclusive number pairs and tests pages against them. The pairs are
 * built aside and stored after the last piece has parsed, so an error midway leaves the earlier
 * choice intact.
 */
#include "report_ui/QV_PageList.h"

#include <algorithm>
#include <string>

#include "platform/core/NumberText.h"

void TqvPageList::SetText(std::string_view text) {
    std::string compact;
    for (char c : text) {
        if (c != ' ') {
            compact += c;
        }
    }
    std::vector<std::pair<int, int>> ranges;
    if (!compact.empty()) {
        // The added comma ends the last piece too, so the loop needs no special case: "1,3,5-12"
        // gives (1,1), (3,3) and (5,12).
        compact += ',';
        std::size_t start = 0;
        for (std::size_t comma = compact.find(','); comma != std::string::npos;
             start = comma + 1, comma = compact.find(',', start)) {
            std::string_view piece = std::string_view(compact).substr(start, comma - start);
            std::size_t hyphen = piece.find('-');
            if (hyphen == std::string_view::npos) {
                int page = StrToInt(piece);
                ranges.emplace_back(page, page);
                continue;
            }
            int first = StrToInt(piece.substr(0, hyphen));
            int last = StrToInt(piece.substr(hyphen + 1));
            if (last >= first) {
                ranges.emplace_back(first, last);
            }
        }
    }
    // Taken from the text, not from the ranges: "5-3" yields no range yet must not mean every
    // page.
    m_all = compact.empty();
    m_ranges = std::move(ranges);
}

void TqvPageList::Clear() {
    m_all = true;
    m_ranges.clear();
}

bool TqvPageList::Selected(int pageNo) const {
    return m_all ||
           std::any_of(m_ranges.begin(), m_ranges.end(), [pageNo](const std::pair<int, int>& r) {
               return pageNo >= r.first && pageNo <= r.second;
           });
}
