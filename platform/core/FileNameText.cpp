/*
 * Converts file names to and from the code page, first testing whether the bytes are well-formed
 * UTF-8, so that a name already in the code page is not converted again.
 */
#include "platform/core/FileNameText.h"

#include "platform/core/AnsiText.h"

namespace {

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t follow = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, so they are refused; the masks keep the lead
        // byte's payload bits.
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + follow, which must lie inside the text.
        if (i + follow >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Six bits join per byte: D0 94 gives 0x10, then 0x414.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past the Unicode range.
        if ((follow == 2 && code < 0x800) || (follow == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

} // namespace

std::string FileNameToAnsi(std::string_view fileName) {
    return IsValidUtf8(fileName) ? Utf8ToAnsi(fileName) : std::string(fileName);
}

std::string AnsiToFileName(std::string_view text) {
    return AnsiToUtf8(text);
}
