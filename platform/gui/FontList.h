// The installed font families, as the platform's font enumeration lists them.
#pragma once

#include <string>
#include <vector>

// Font types of the enumeration: bit 4 marks an outline (TrueType) font.
constexpr int RASTER_FONTTYPE = 1;
constexpr int TRUETYPE_FONTTYPE = 4;

struct TFontFamilyInfo {
    std::string Name;
    int FontType = 0;
};

// Every family of the font database whose name Windows-1251 can spell, and the names
// drawn with a stand-in family ("Arial" with Liberation Sans) when that family is
// installed; scalable families are TrueType, others raster. Printers draw with the same
// fonts. In no particular order; main thread only.
std::vector<TFontFamilyInfo> ScreenFontFamilies();
