// SQL text routines: the canonical one-line form of a statement, the clauses of a
// select found by keyword and bracket counting, WHERE editing, the record-count
// statement, and the tables, aliases and ORDER BY list of a statement.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TStrings;

// Positions are 1-based, 0 when nothing is found (as the platform's Pos).
//
// Keywords are words found without regard to case: preceded by whitespace or ")" (or
// the start) and followed by whitespace (or the end); whitespace is tab, line feed,
// carriage return and blank. The clause routines (WHERE, FROM) do not see keywords
// or brackets inside quotes ('...' and "...") or comments (/* ... */ and -- to the end
// of the line).

// The canonical form: one line beginning with a blank; whitespace runs become one
// blank; comments vanish; outside quotes everything is upper-cased (a-z only), every
// parameter marker reads "?" after a blank, and operators stand between blanks ("!=",
// "^=" and "~=" become "<>"). Macros (macroChar, then a name; doubled macroChar for a
// macro closed by another macroChar) keep their text.
std::string NormalizeSQL(std::string_view text, char macroChar);

// The keyword search; PosOrder looks for ORDER.
std::size_t PosWord(std::string_view word, std::string_view text);
std::size_t PosOrder(std::string_view text);

// Open minus close brackets among the first length characters of text.
int BracketDepth(std::string_view text, std::size_t length);

// The number of WHERE keywords.
int CountWhere(std::string_view text);
// The ordinal (from 1) of the first WHERE outside all brackets; -1 when none.
int MainWhereIndex(std::string_view text);
// The condition of the WHERE with that ordinal: start and end are the positions of
// its first and last characters in text. The condition runs up to the bracket that
// closes the WHERE's own level or to the first GROUP, UNION, PLAN, ORDER or ROWS on
// its level, without surrounding whitespace. A missing WHERE gives 0, empty, 0.
void GetWhereClause(std::string_view text, int ordinal, std::size_t& start, std::string& condition,
                    std::size_t& end);
// Adds condition to the main WHERE: an existing condition c becomes
// "(c)" sep " and " sep "(condition)"; without a main WHERE, " WHERE " sep condition
// goes before the first GROUP, PLAN, ORDER or ROWS outside brackets (followed by sep,
// or a blank when sep is empty) or at the end. sep is CR LF and four blanks with
// lineBreak, else empty. A blank condition leaves the text as it is.
std::string AddToWhereClause(std::string_view text, std::string_view condition, bool lineBreak);
// The FROM part of a select: from is the position of the word FROM, end the position
// just past the part's last non-blank character (the part ends before the first
// WHERE, GROUP, UNION, PLAN, ORDER or ROWS outside brackets). False, and nothing set,
// when the text has no SELECT followed by whitespace or "(", or no FROM after it
// outside brackets with at least one character after "FROM ".
bool FindFromPart(std::string_view text, std::size_t& from, std::size_t& end);
// "Select Count(*) " + the FROM part, followed by CR LF " WHERE " + the main WHERE's
// condition when there is one; empty when the text is no select with a FROM part.
std::string MakeCountSQL(std::string_view text);
// The table an INSERT INTO, UPDATE, UPDATE OR INSERT INTO or DELETE FROM statement
// changes (a quoted name keeps its quotes); empty for other statements. The text is
// normalised first (macro character "@") unless alreadyNormalized.
std::string ModifiedTableName(std::string_view text, bool alreadyNormalized);
// Fills list with the items of the FROM part: a table name followed by its alias, or
// a table name alone. Joins count as commas; bracketed items (derived tables,
// procedure calls) are left out. The list is cleared first.
void GetFromTables(std::string_view text, TStrings& list);
// Fills list with the table names of a statement: the modified table, or else the
// tables of the FROM part.
void GetSQLTables(std::string_view text, TStrings& list);
// The table that alias stands for in the FROM part; the alias itself when no FROM item
// ends in it.
std::string AliasTable(std::string_view text, std::string_view alias);
// "alias.name" becomes "table.name"; a field without "." is returned as is.
std::string ResolveAliasInFieldName(std::string_view text, std::string_view field);

// One entry of an ORDER BY list.
struct TOrderByItem {
    std::string FieldName; // without double quotes; "A.X" keeps its qualifier
    bool Ascending = true;
};
// The ORDER BY list of the normalised text; nullopt (the library's Null) when the text
// has no ORDER ... BY.
std::optional<std::vector<TOrderByItem>> ParseOrderBy(std::string_view text);

// Helpers of GetFromTables, on a FROM part without the word FROM.
// Joins become commas and ON conditions vanish.
std::string JoinsToCommas(std::string_view fromPart);
// Items holding brackets are removed with their leading comma.
std::string RemoveBracketed(std::string_view fromPart);
