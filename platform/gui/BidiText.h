// The visual order of a line of Windows-1251 text read from right to left: the
// bidirectional rules for a right-to-left paragraph (no explicit embeddings).
#pragma once

#include <string_view>
#include <vector>

struct TVisualChar {
    // Index of the byte in the text.
    int Index = 0;
    // Shown as its mirror image ("(" as ")"): the character runs right to left.
    bool Mirrored = false;
};

// Left to right on the screen: runs of letters and numbers keep their own order,
// neutral characters between runs of different direction and at the ends take the
// paragraph's direction, and the whole line is then reversed.
std::vector<TVisualChar> RightToLeftVisualOrder(std::string_view text);
