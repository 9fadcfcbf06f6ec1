/*
 * Formats a raw value by first parsing the mask into a list of places, then walking that list with
 * a separate cursor into the value. Each place adds exactly one character to the result, so its
 * length depends on the mask alone.
 */
#include "platform/core/MaskText.h"

#include <vector>

#include "platform/core/AnsiText.h"

namespace {

enum class TCaseMode { cmNone, cmUpper, cmLower };

// One place of the mask: a character of the mask itself, or a typed character.
struct TMaskPlace {
    bool typed = false;
    char literal = 0;
    // The mode in force when the place was parsed. It is applied to typed characters only; the
    // mask's own characters keep their case.
    TCaseMode caseMode = TCaseMode::cmNone;
};

struct TParsedMask {
    std::vector<TMaskPlace> places;
    bool saveLiterals = true;
    bool rightJustify = false;
    char blank = '_';
};

bool IsTypedPlace(char c) {
    switch (c) {
    case '0':
    case '9':
    case '#':
    case 'L':
    case 'l':
    case 'A':
    case 'a':
    case 'C':
    case 'c':
        return true;
    default:
        return false;
    }
}

TParsedMask ParseMask(std::string_view editMask, const TFormatSettings& settings) {
    TParsedMask mask;
    TCaseMode caseMode = TCaseMode::cmNone;
    std::size_t i = 0;
    // Stops at the first ";" that is not escaped: the "\" branch consumes the character after it,
    // so "\;" never reaches this test. A "\" at the very end of the mask has nothing to escape and
    // becomes a literal.
    for (; i < editMask.size() && editMask[i] != ';'; ++i) {
        char c = editMask[i];
        if (c == '\\' && i + 1 < editMask.size()) {
            mask.places.push_back({false, editMask[++i], caseMode});
        } else if (c == '!') {
            mask.rightJustify = true;
        } else if (c == '<' && i + 1 < editMask.size() && editMask[i + 1] == '>') {
            // "<>" has to be tested before a lone "<", or it would switch to lower case and then
            // to upper.
            caseMode = TCaseMode::cmNone;
            ++i;
        } else if (c == '<') {
            caseMode = TCaseMode::cmLower;
        } else if (c == '>') {
            caseMode = TCaseMode::cmUpper;
        } else if (IsTypedPlace(c)) {
            mask.places.push_back({true, 0, caseMode});
        } else if (c == '_') {
            mask.places.push_back({false, ' ', caseMode});
        } else if (c == ':') {
            mask.places.push_back({false, settings.TimeSeparator, caseMode});
        } else if (c == '/') {
            mask.places.push_back({false, settings.DateSeparator, caseMode});
        } else {
            mask.places.push_back({false, c, caseMode});
        }
    }
    // The two fields after the mask: save literals, then the blank character.
    if (i + 1 < editMask.size() && editMask[i + 1] != ';') {
        // `i` is at the first ";" here. An empty save field, as in "00;;*", keeps the default.
        mask.saveLiterals = editMask[i + 1] != '0';
    }
    // In "00;0;*" `i` is 2, the second ";" is found at 4 and the blank is "*". In "00;;*" the
    // search starts right on the second ";", at 3.
    std::size_t blankField = editMask.find(';', i + 1);
    if (i < editMask.size() && blankField != std::string_view::npos &&
        blankField + 1 < editMask.size()) {
        mask.blank = editMask[blankField + 1];
    }
    return mask;
}

char ApplyCase(char c, TCaseMode mode) {
    switch (mode) {
    case TCaseMode::cmUpper:
        return AnsiUpperChar(c);
    case TCaseMode::cmLower:
        return AnsiLowerChar(c);
    case TCaseMode::cmNone:
        break;
    }
    return c;
}

} // namespace

std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& settings) {
    TParsedMask mask = ParseMask(editMask, settings);
    std::size_t typedPlaces = 0;
    for (const TMaskPlace& place : mask.places) {
        typedPlaces += place.typed ? 1 : 0;
    }
    // With "!" a short value leaves its blanks in the first typed places.
    std::size_t leadingBlanks = 0;
    // Only a value without literals can be measured against the typed places. "123" through
    // "!00-00;0;_" is one short of four, so it gives "_1-23".
    if (mask.rightJustify && !mask.saveLiterals && value.size() < typedPlaces) {
        leadingBlanks = typedPlaces - value.size();
    }
    std::string result;
    result.reserve(mask.places.size());
    std::size_t next = 0;
    for (const TMaskPlace& place : mask.places) {
        if (!place.typed) {
            result += place.literal;
            // A literal is skipped in the value only where it matches, so both "12-34" and "1234"
            // come out of "00-00" as "12-34".
            if (mask.saveLiterals && next < value.size() && value[next] == place.literal) {
                ++next;
            }
        } else if (leadingBlanks > 0) {
            result += mask.blank;
            --leadingBlanks;
        } else if (next < value.size()) {
            result += ApplyCase(value[next++], place.caseMode);
        } else {
            result += mask.blank;
        }
    }
    return result;
}
