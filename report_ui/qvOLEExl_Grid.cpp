/*
 * Works on plain numbers and text, without calling the spreadsheet program. Collected edges go
 * through SortEdges first, because CellSpan finds them by binary search; the indexes and counts it
 * returns become an object's position. Before a merge the position is cut by CutByLaterPositions
 * and then by TqvMergedAreas::Cut, and what remains is recorded with Add for later positions to
 * meet. The other functions turn a text object's text and alignment bits into what its cell
 * receives.
 */
#include "report_ui/qvOLEExl_Grid.h"

#include <algorithm>

#include "platform/core/NumberText.h"

namespace {

// The grid's far edge for an object is reached when fewer than this many report units
// of it are left: a narrow column it only touches is left out.
constexpr int kSpanTolerance = 10;

} // namespace

void SortEdges(std::vector<TObjCell>& edges) {
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
}

std::pair<int, int> CellSpan(const std::vector<TObjCell>& edges, int start, int size) {
    auto found = std::lower_bound(edges.begin(), edges.end(), start);
    if (found == edges.end() || *found != start) {
        return {0, 1};
    }
    const int first = static_cast<int>(found - edges.begin());
    const int last = static_cast<int>(edges.size()) - 1;
    // Counted in 64 bits, since start + size may pass the range of int.
    long long reached = start;
    int k = first;
    // With edges 0, 100, 105 and an object from 0 of size 105, the walk stops at 100, which is not
    // below 95: one cell, not two.
    while (reached < static_cast<long long>(start) + size - kSpanTolerance && k < last) {
        reached += edges[k + 1] - edges[k];
        ++k;
    }
    return {first, std::max(k - first, 1)};
}

void CutByLaterPositions(std::vector<TObjPos>& positions, std::size_t index) {
    TObjPos& p = positions[index];
    // Later positions are in reading order, so those starting in p's rows follow it.
    for (std::size_t j = index + 1; j < positions.size() && positions[j].Row < p.Row + p.RowSpan;
         ++j) {
        const TObjPos& later = positions[j];
        if (later.Column < p.Column || later.Column >= p.Column + p.ColSpan) {
            continue;
        }
        if (later.Row == p.Row) {
            // Columns 2 to 5 met by an object at column 4 leave ColSpan 2; one at the very same
            // cell leaves 0, which PlaceText does not merge.
            p.ColSpan = later.Column - p.Column;
            p.RowSpan = 1;
        } else {
            // The loop condition reads RowSpan again, so this cut also ends the search.
            p.RowSpan = later.Row - p.Row;
        }
    }
}

void TqvMergedAreas::Cut(TObjPos& position) const {
    for (int row = position.Row; row < position.Row + position.RowSpan; ++row) {
        auto merged = m_rows.find(row);
        if (merged == m_rows.end()) {
            continue;
        }
        // One past the right edge stands for a row with no covered cell.
        int firstCovered = position.Column + position.ColSpan;
        for (const auto& [first, last] : merged->second) {
            if (first < position.Column + position.ColSpan && last >= position.Column) {
                // A range that began left of the position counts from the position's own column.
                firstCovered = std::min(firstCovered, std::max(first, position.Column));
            }
        }
        if (firstCovered == position.Column + position.ColSpan) {
            continue;
        }
        if (row == position.Row) {
            position.ColSpan = firstCovered - position.Column;
            position.RowSpan = 1;
        } else {
            position.RowSpan = row - position.Row;
        }
        return;
    }
}

void TqvMergedAreas::Add(const TObjPos& position) {
    for (int row = position.Row; row < position.Row + position.RowSpan; ++row) {
        m_rows[row].emplace_back(position.Column, position.Column + position.ColSpan - 1);
    }
}

std::string CleanCellText(std::string_view memoText) {
    std::string text;
    text.reserve(memoText.size());
    for (char c : memoText) {
        if (c != '\r' && c != '\x01') {
            text += c;
        }
    }
    // Done after the CRs are gone, as a CR at the end would hide the line feeds before it.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

bool NeedsTextFormat(std::string_view text, const TFormatSettings& settings) {
    std::size_t stop = text.find('.');
    if (stop == std::string_view::npos) {
        return false;
    }
    std::string withComma(text);
    withComma[stop] = ',';
    Extended value = 0;
    return TryStrToFloat(withComma, value, settings);
}

int HorizontalAlignment(int alignment) {
    const bool right = (alignment & 1) != 0;
    const bool centre = (alignment & 2) != 0;
    if (right && centre) {
        return xlHAlignJustify;
    }
    if (right) {
        return xlHAlignRight;
    }
    return centre ? xlCenter : xlHAlignLeft;
}

int VerticalAlignment(int alignment) {
    // Bit 8 wins over bit 16, so 24 gives xlCenter.
    if ((alignment & 8) != 0) {
        return xlCenter;
    }
    return (alignment & 16) != 0 ? xlVAlignBottom : xlVAlignTop;
}
