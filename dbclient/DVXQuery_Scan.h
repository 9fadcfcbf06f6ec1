// The statement preprocessor's scan, without a statement: where a text's parameters and
// macros stand, and the text the server gets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A parameter (":NAME", "?NAME", ":"quoted name"") or a macro (the macro character, the
// name, an optional "%" and default; "@@NAME@", the macro character doubled, reads up to
// the closing one), in order of appearance.
struct TScannedName {
    std::string Name; // without marker or default
    bool Macro = false;
    bool Quoted = false;     // the name stood in double quotes
    std::string DefaultText; // a macro's default, after the first "%" outside quotes
    bool operator==(const TScannedName&) const = default;
};

struct TScannedSQL {
    // The text with every parameter as "?" and a blank after it, macros as written (the
    // marker, the name and a blank, their defaults left out); strings and comments as
    // they are.
    std::string Text;
    std::vector<TScannedName> Names;
    // "EOF in comment detected", "EOF in string detected" (a comment or string still
    // open at the end), "Parameter name expected" (a marker without a name); null when
    // the text is sound. The scan stops at the error.
    const char* Error = nullptr;
};

// Scans `text` for parameters and macros of `macroChar`, skipping quoted strings and
// /* */ comments. Pure; the statement turns an error into client error 51.
TScannedSQL ScanSQL(std::string_view text, char macroChar);
