// The spreadsheet export's pure steps: the grid that the objects' edges make and the cells
// each object covers, the cut of merged areas, and what a text object gives a cell (its
// text and the Excel codes of its alignment).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/FormatSettings.h"

// Report units per point of row height, per character of column width, and per point of
// a picture's size.
inline constexpr double kUnitsPerPoint = 1.3;
inline constexpr double kUnitsPerCharacter = 8;
inline constexpr double kUnitsPerPicturePoint = 1.5;

// An edge of the grid: a column or row boundary in report units.
using TObjCell = std::int32_t;

// The grid position of a collected object: its index in the collected objects, the
// 0-based edge indexes of its left and top edges, and how many columns and rows it spans.
struct TObjPos {
    int Index = 0;
    int Column = 0;
    int Row = 0;
    int ColSpan = 1;
    int RowSpan = 1;

    bool operator==(const TObjPos&) const = default;
};

// Sorts the edges by value and removes repeated ones.
void SortEdges(std::vector<TObjCell>& edges);

// The cells an object covers along one axis of sorted edges, from its edge `start` over
// its `size`: the index of that edge (0 when it is none of them) and the number of cells
// up to its far edge, leaving out a last cell that it enters by less than 10 units; at
// least one cell.
std::pair<int, int> CellSpan(const std::vector<TObjCell>& edges, int start, int size);

// Cuts the spans of positions[index] so that it covers the top-left cell of no later
// position (the positions are in reading order): a later one on its first row ends its
// columns before that one's column and leaves it one row high; one further down ends its
// rows above that one's row. Looks only at the positions that start in its rows.
void CutByLaterPositions(std::vector<TObjPos>& positions, std::size_t index);

// The areas merged so far, so that a new one never overlaps them (a worksheet with
// overlapping merged areas is damaged).
class TqvMergedAreas {
public:
    // Cuts the spans as CutByLaterPositions does, at the first merged cell in reading order
    // that the position covers.
    void Cut(TObjPos& position) const;
    void Add(const TObjPos& position);

private:
    // Per row, the column ranges (first, last) merged in it.
    std::unordered_map<int, std::vector<std::pair<int, int>>> m_rows;
};

// A text object's lines as one cell text: every CR and every character of code 1
// removed, then the trailing line feeds.
std::string CleanCellText(std::string_view memoText);

// Whether Excel would take the text for a number once its first full stop became a
// comma; such a text gets the text number format "@", so that it stays as written.
bool NeedsTextFormat(std::string_view text, const TFormatSettings& settings = FormatSettings());

// Excel's alignment codes of a text object's Alignment bits.
inline constexpr int xlHAlignLeft = -4131;
inline constexpr int xlHAlignRight = -4152;
inline constexpr int xlHAlignJustify = -4130;
inline constexpr int xlCenter = -4108;
inline constexpr int xlVAlignTop = -4160;
inline constexpr int xlVAlignBottom = -4107;
int HorizontalAlignment(int alignment);
int VerticalAlignment(int alignment);
