// The engine's string table: its texts by numeric id, compiled into the program
// (Windows-1251). Engine code reads them through LoadLocalizedStr, which lets a
// localisation handler answer first.
#pragma once

#include <optional>
#include <string_view>

// The text of an id; nullopt for an id the table does not hold.
std::optional<std::string_view> EngineStringTableText(int id);

// Ids of texts that stand for tables.
inline constexpr int kStrBandNames = 55077;      // 23 band type names
inline constexpr int kStrBooleanFormats = 55170; // 4 formats
inline constexpr int kStrDateFormats = 55175;    // 4 formats
inline constexpr int kStrTimeFormats = 55179;    // 4 formats
inline constexpr int kStrDefaultCharset = 55337;
