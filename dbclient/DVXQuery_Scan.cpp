/*
 * Scans SQL text once, character by character, replacing each named parameter with "?" and
 * collecting the names of parameters and macros in the order they appear. A small state machine
 * keeps markers inside strings and comments from being taken for names. The rewritten text grows
 * alongside, with a blank after each name. A malformed text stops the scan with Error set, and the
 * caller must test that before using the text or the names.
 */
#include "dbclient/DVXQuery_Scan.h"

namespace {

// The order matters: the copy step at the end of the loop tests for states up to ssString, so
// states that collect a name must stay after it.
enum TScanState { ssNormal, ssComment, ssString, ssParam, ssMacro };

bool IsNameChar(char c) {
    return c == '#' || c == '$' || c == '%' || c == '.' || c == '_' || (c >= '0' && c <= '9') ||
           (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A macro's name and its default (after the first "%" outside double quotes).
void SplitMacro(const std::string& text, char macroChar, std::string& name,
                std::string& defaultText) {
    std::string_view rest = text;
    // A macro opened with a doubled macro character still has the second one at the front of its
    // collected name.
    if (!rest.empty() && rest.front() == macroChar) {
        rest.remove_prefix(1);
    }
    bool inQuotes = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') {
            inQuotes = !inQuotes;
        } else if (rest[i] == '%' && !inQuotes) {
            name = std::string(rest.substr(0, i));
            defaultText = std::string(rest.substr(i + 1));
            return;
        }
    }
    name = std::string(rest);
    defaultText.clear();
}

} // namespace

TScannedSQL ScanSQL(std::string_view text, char macroChar) {
    TScannedSQL scan;
    std::string& out = scan.Text;
    const std::size_t n = text.size();
    out.reserve(n);
    TScanState state = ssNormal;
    char quote = '\'';
    bool inQuotedName = false;
    // True for a macro opened by a single macro character, which ends at a blank, a carriage
    // return or the end of the text. A doubled opening runs to the next macro character and may
    // contain blanks.
    bool strict = false;
    std::string name;

    // Stores the collected name and returns to normal scanning. The state is read for the macro
    // flag before it is reset. A parameter adds only a blank, since its "?" is already written:
    // "ID=:X)" becomes "ID=? )".
    auto endName = [&](bool quoted) {
        TScannedName entry;
        entry.Macro = state == ssMacro;
        entry.Quoted = quoted;
        if (entry.Macro && !quoted) {
            SplitMacro(name, macroChar, entry.Name, entry.DefaultText);
        } else {
            entry.Name = name;
        }
        state = ssNormal;
        inQuotedName = false;
        if (entry.Macro) {
            out += quoted ? "\"" + entry.Name + "\"" : entry.Name;
        }
        out += ' ';
        scan.Names.push_back(std::move(entry));
        name.clear();
    };

    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const bool last = i + 1 >= n;
        const char next = last ? '\0' : text[i + 1];
        switch (state) {
        case ssNormal:
            if (c == '"' || c == '\'') {
                quote = c;
                state = ssString;
            } else if (c == ':' || c == '?') {
                state = ssParam;
                out += '?';
            } else if (c == '/' && next == '*') {
                out += '/';
                ++i;
                state = ssComment;
            } else if (c == macroChar) {
                state = ssMacro;
                strict = next != macroChar;
                out += c;
            }
            break;
        case ssComment:
            if (c == '*' && next == '/') {
                state = ssNormal;
            } else if (last) {
                scan.Error = "EOF in comment detected";
                return scan;
            }
            break;
        case ssString:
            // A doubled quote is written here once and once more by the copy step, so both
            // characters survive.
            if (c == quote) {
                if (next == quote) {
                    out += c; // a doubled quote stays inside the string
                    ++i;
                } else {
                    state = ssNormal;
                }
            }
            if (state == ssString && i + 1 >= n) {
                scan.Error = "EOF in string detected";
                return scan;
            }
            break;
        case ssParam:
        case ssMacro:
            // The opening quote is skipped without being copied. Inside the quotes any character
            // belongs to the name, blanks included.
            if (!inQuotedName && c == '"') {
                inQuotedName = true;
                ++i;
                continue;
            }
            if (inQuotedName || IsNameChar(c)) {
                name += c;
            } else if (state == ssParam || (strict && (c == ' ' || c == '\r'))) {
                scan.Error = "Parameter name expected";
                return scan;
            } else {
                name += c;
            }
            if (inQuotedName && next == '"') {
                endName(true);
                // Steps over the last character of the name and the closing quote; the continue
                // keeps both out of the copy step.
                i += 2;
                continue;
            }
            if (inQuotedName) {
                break;
            }
            if (state == ssParam) {
                // The end is found by looking ahead, so i moves to the delimiter, which the copy
                // step then writes out.
                if (!IsNameChar(next)) {
                    ++i;
                    endName(false);
                }
            } else if ((strict && (next == '\r' || next == ' ' || last)) ||
                       (!strict && next == macroChar)) {
                ++i;
                endName(false);
            }
            break;
        }
        // The character that ended a name is copied without being read.
        if (state <= ssString && i < n) {
            out += text[i];
        }
        ++i;
    }
    // The text ended before the name did, as with a lone "?" as the last character.
    if (state == ssParam || state == ssMacro) {
        scan.Error = "Parameter name expected";
    }
    return scan;
}
