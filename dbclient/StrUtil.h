// Text routines of the database library: blank tests and trimming, search with
// delimiter sets, replacing, words, identifier quoting, date text and wildcards.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include <vector>

class TStrings;

// All routines work on single-byte (Windows-1251) text. Positions are 1-based as in
// the platform's Pos and Copy: a search that finds nothing gives 0. "Upper-cased"
// means the code page's case folding (AnsiUpperCase) unless a routine says a-z only.

// A set of byte values; membership is tested with InSet.
using TCharSet = std::bitset<256>;

TCharSet ToCharSet(std::string_view chars);
inline bool InSet(const TCharSet& set, char c) {
    return set[static_cast<unsigned char>(c)];
}

// --- Tests and trimming ---

// True when s is empty or holds only characters below 33.
bool IsBlankStr(std::string_view s);
// True when the list has no lines or only empty ones.
bool IsEmptyStrings(const TStrings& list);
// Removes characters <= 32 from both ends / from the end.
void TrimInPlace(std::string& s);
void TrimRightInPlace(std::string& s);
// A-Z become a-z; nothing else changes.
void LowerCaseAsciiInPlace(std::string& s);
// True when s equals one of the elements exactly.
bool IsStrInArray(std::string_view s, std::initializer_list<std::string_view> array);
bool IsStrInArray(std::string_view s, const std::vector<std::string>& array);
// Texts of different lengths are never equal; otherwise the case-insensitive
// comparison of the code page, or exact equality.
bool StrEquals(bool ignoreCase, std::string_view a, std::string_view b);

// --- Search ---

// Position of sub in s, both upper-cased.
std::size_t PosCI(std::string_view sub, std::string_view s);
// First sub at or after start (a start below 1 counts as 1). The text is read as a
// zero-terminated string from start: nothing after an embedded NUL is searched.
std::size_t PosFrom(std::string_view sub, std::string_view s, std::size_t start);
// When count >= length(s): PosFrom. Otherwise the first sub lying wholly inside the
// count characters from start, as a position in s.
std::size_t PosInSpan(std::string_view sub, std::string_view s, std::size_t start,
                      std::size_t count);
// The first occurrence of word (exact case) whose preceding character is in before
// (or that starts s) and whose following character is in after (or that ends s).
// A rejected occurrence makes the search go on from its end.
std::size_t PosWordSets(std::string_view word, std::string_view s, const TCharSet& before,
                        const TCharSet& after);
// The same, from start, over the count characters from start (PosInSpan).
std::size_t PosWordSetsFrom(std::string_view word, std::string_view s, std::size_t start,
                            const TCharSet& before, const TCharSet& after, std::size_t count);
// The two above on upper-cased copies of word and s.
std::size_t PosWordCI(std::string_view word, std::string_view s, const TCharSet& before,
                      const TCharSet& after);
std::size_t PosWordCIFrom(std::string_view word, std::string_view s, std::size_t start,
                          const TCharSet& before, const TCharSet& after, std::size_t count);
// The smallest position in s of any character of chars.
std::size_t PosFirstOf(std::string_view chars, std::string_view s);

// --- Copying and replacing ---

// Up to count characters of s from start; empty when there are none.
std::string CopyPart(std::string_view s, std::size_t start, std::size_t count);
// n copies of c; empty for n <= 0.
std::string ReplicateChar(char c, int n);
// Every occurrence of oldText replaced by newText, left to right, without overlaps.
// s is returned unchanged when oldText is empty or absent.
std::string ReplaceStr(std::string_view s, std::string_view oldText, std::string_view newText);
// The same with occurrences found without regard to case; the rest keeps its case.
std::string ReplaceStrCI(std::string_view s, std::string_view oldText, std::string_view newText);
// ReplaceStrCI applied to the characters first..last of s only (note the order of the
// two positions, last before first, as the library's callers pass them).
std::string ReplaceInSpan(std::string_view s, std::string_view oldText, std::string_view newText,
                          std::size_t last, std::size_t first);
inline std::string IfThenStr(bool flag, std::string_view a, std::string_view b) {
    return std::string(flag ? a : b);
}
// The text after the first "="; empty without one.
std::string ValueAfterEquals(std::string_view s);
// At the first "=": name before it, value after it. Without "=": name := s, value empty.
void SplitNameValue(std::string_view s, std::string& name, std::string& value);

// --- Words ---

// The number of maximal runs of characters not in delimiters.
int WordCount(std::string_view s, const TCharSet& delimiters);
// The n-th such run (n from 1). When s holds no run at all and n is 1: s itself.
// Empty when there are fewer than n runs.
std::string ExtractWord(int n, std::string_view s, const TCharSet& delimiters);

// --- Identifiers ---

// Dialect 3: true when the name begins with a double quote, is DAY, MONTH, SIZE,
// TOMORROW, YEAR or YESTERDAY, or holds a character other than # $ % 0-9 A-Z _.
bool NeedsQuotes(std::string_view name);
// True when the name begins with a double quote or holds a character other than
// # $ % 0-9 A-Z a-z _.
bool HasSpecialChars(std::string_view name);
// Dialect 1: trimmed and upper-cased. Otherwise a name that needs quotes is put in
// double quotes (inner double quotes doubled); a name already beginning with a double
// quote is taken as quoted and returned unchanged; other names are returned unchanged.
std::string QuoteIdentifier(int dialect, std::string_view name);
// Dialect 1: trimmed and upper-cased. Otherwise, when the name needs quotes (with
// lowerCaseOrdinary: when it has special characters), it is returned unchanged if empty
// or already quoted and put in double quotes otherwise; other names are upper-cased
// (a-z only).
std::string FormatIdentifier(int dialect, std::string_view name, bool lowerCaseOrdinary);

// --- Dates ---

// Every "-" becomes the settings' DateSeparator; then the first of JAN, FEB, ..., DEC
// that occurs (upper case, in that order) is replaced at every occurrence by its
// two-digit month number.
std::string NormalizeDateText(std::string_view s);

enum TDateTimeTextKind { dtkDateTime = 0, dtkDate = 1, dtkTime = 2 };

// Re-writes a date and/or time written as "dd.mm.yyyy", "mm/dd/yyyy" or with "-" and
// month names (see NormalizeDateText) in the form of the process-wide settings. A blank
// text gives ""; a date text with none of ".", "/", "-" comes back upper-cased.
// Raises EConvertError when the text is no valid date or time.
std::string NormalizeDateTimeStr(std::string_view s, TDateTimeTextKind kind);
// StrToDate with `format` as the short date format.
TDateTime StrToDateFmt(std::string_view s, std::string_view format);

// --- Wildcards and lists ---

// Drops the "*" and "?" that directly follow a "*"; the mask's last character stays
// unless it is a "*" right after a kept "*". A one-character mask is returned as is.
std::string CompressWildcards(std::string_view mask);
// Symmetric matching of the compressed a and b: either side may hold "*" (any run)
// and "?" (one character). Time O(length a * length b), memory O(length b).
bool WildcardCompare(std::string_view a, std::string_view b);
// LIKE matching of value against mask, "%" standing for any run (runs of "%" count as
// one); every other character, "*" and "?" included, matches only itself.
bool LikeCompare(std::string_view value, std::string_view mask);
// The index of the first line that WildcardCompare matches with value (both
// upper-cased unless caseSensitive); -1 when none.
int IndexOfMask(const TStrings& list, std::string_view value, bool caseSensitive);
// result := the lines of a, with their objects, that b does not contain. A sorted
// TStringList b is searched with Find, any other list with IndexOf.
void ListDifference(const TStrings& a, const TStrings& b, TStrings& result);
