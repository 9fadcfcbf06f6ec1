// The page numbers of a print: the print dialog's range text ("1,3,5-12", "5-") read
// into ranges of page numbers.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

class TqvPageNumbers {
public:
    // Blanks are left out; an empty text chooses every page. A text ending in "-" runs to
    // `pageCount`. Otherwise the text is read left to right: a number before "-" starts a
    // range, a number before "," (or the end) adds itself, or every number from the
    // range's start to it (none when it is smaller). Ranges are kept as ranges, so
    // "1-2000000000" costs nothing. A part that is no number raises EConvertError.
    TqvPageNumbers(std::string_view text, int pageCount);

    bool All() const { return m_all; }
    // Whether the page (from 1) is chosen.
    bool Contains(int pageNo) const;

private:
    bool m_all = false;
    std::vector<std::pair<int, int>> m_ranges;
};
