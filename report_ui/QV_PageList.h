// The pages an export's range text chooses ("1, 3, 5-12"), shared by the exports that
// let the user pick pages.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

// Held as ranges, so that "1-2000000000" costs nothing. A new list chooses every page.
class TqvPageList {
public:
    // Blanks are removed; an empty text chooses every page; otherwise the text is cut at
    // commas, a piece that is one number adds it, two numbers joined by a hyphen add every
    // number from the first to the second (none when the second is smaller, so that "5-3"
    // alone chooses no page). A piece that is no number ("x", "-3", "1-", an empty piece)
    // raises EConvertError and leaves the list as it was.
    void SetText(std::string_view text);
    // Every page chosen.
    void Clear();
    // Whether the page (from 1) is chosen.
    bool Selected(int pageNo) const;

private:
    bool m_all = true;
    std::vector<std::pair<int, int>> m_ranges;
};
