// Line breaking of the text object: lines cut to a width measured per character, with
// optional Russian hyphenation. Pure functions over a table of character widths, so
// that every output breaks lines alike.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Strings.h"

// Ends the last line of a paragraph (such a line is never justified); a text holding it
// is taken as already wrapped.
inline constexpr char kLineEndMark = '\x01';

// The width of each byte (advance plus character spacing).
using TCharWidths = std::array<int, 256>;

// The positions (from 1) after which the word may be hyphenated, in order: after a
// vowel followed by a vowel within two letters, after a hard or soft sign not followed
// by a separator two letters on, or between two consonants before a vowel. Words of
// fewer than 4 letters, and words without Russian letters, have none.
std::vector<int> HyphenationPositions(std::string_view word);

// Breaks one paragraph into lines of at most `width` pixels and adds them to `lines`;
// the paragraph's last line ends with the mark. Lines break after the last blank that
// fits (the blank is dropped), at CR and LF (a run of them is one break; a trailing run
// adds no line), and inside a word that does not fit alone. With `wordBreak`, a Russian
// word is hyphenated at the last position that fits with its "-"; when none fits, the
// word is cut as without it. A line of one character may be wider than `width`.
void WrapLine(std::string_view text, int width, bool wordBreak, const TCharWidths& widths,
              TStrings& lines);
