/*
 * Expands a format string in one left-to-right pass: ordinary characters are copied, and each
 * specifier is parsed, matched with an argument, turned into text, padded to its width and
 * appended. Two cursors carry the state, one in the format and one in the arguments, and the local
 * helpers advance both. An argument has to hold the kind its type letter asks for; nothing is
 * converted between integer, float, text and pointer. A failed check throws, so the caller gets
 * either the whole text or an exception.
 */
#include "platform/core/Format.h"

#include <cstdio>

#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"

namespace {

// Never returns, so the code after a failed check may dereference the pointer that was checked.
[[noreturn]] void FormatError(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Text that already has minDigits characters comes back unchanged; it is never cut.
std::string PadLeft(std::string text, std::size_t minDigits, char fill) {
    if (text.size() < minDigits) {
        text.insert(0, minDigits - text.size(), fill);
    }
    return text;
}

} // namespace

std::string Format(std::string_view format, std::initializer_list<TVarRec> args,
                   const TFormatSettings& settings) {
    return Format(format, args.begin(), args.size(), settings);
}

std::string Format(std::string_view format, const TVarRec* args, std::size_t count,
                   const TFormatSettings& settings) {
    std::string out;
    std::size_t argIndex = 0;
    std::size_t i = 0;
    // Takes the next argument and moves on. Width and precision stars draw from the same sequence
    // as the values, so "%*.*f" uses three arguments: width, precision, value.
    auto next = [&]() -> const TVarRec& {
        if (argIndex >= count) {
            FormatError(format);
        }
        return args[argIndex++];
    };
    // Reads a run of digits or a "*" at the cursor. False means that neither stood there, which
    // lets the caller tell a missing number from a written 0.
    auto readNumber = [&](int& value) -> bool {
        if (i < format.size() && format[i] == '*') {
            ++i;
            const auto* n = std::get_if<std::int64_t>(&next().Value());
            if (n == nullptr) {
                FormatError(format);
            }
            value = static_cast<int>(*n);
            return true;
        }
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i] - '0');
            any = true;
            ++i;
        }
        return any;
    };

    while (i < format.size()) {
        char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= format.size()) {
            FormatError(format);
        }
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A number right after "%" may be an index or a width, and only the character after it
        // decides. In "%1:5d" the colon makes 1 the index and 5 is read later as the width; in
        // "%5d" the 5 is kept as the width.
        int number = 0;
        bool haveNumber = readNumber(number);
        if (i < format.size() && format[i] == ':') {
            ++i;
            // The index moves the cursor for good: after "%0:s" a plain "%s" takes argument 1. A
            // colon without a number goes back to argument 0.
            argIndex = haveNumber ? static_cast<std::size_t>(number) : 0;
            haveNumber = false;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (!haveNumber) {
            readNumber(width);
        } else {
            width = number;
        }
        // -1 stands for no precision, so that each type can apply its own default. A point without
        // digits means 0.
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(precision)) {
                precision = 0;
            }
        }
        if (i >= format.size()) {
            FormatError(format);
        }
        // Setting bit 0x20 turns an upper-case letter into lower case, so "%D" and "%d" are the
        // same.
        char type = static_cast<char>(format[i++] | 0x20);
        const TVarRec& arg = next();
        const auto& value = arg.Value();
        std::string text;
        switch (type) {
        case 'd':
        case 'u': {
            const auto* n = std::get_if<std::int64_t>(&value);
            if (n == nullptr) {
                FormatError(format);
            }
            std::int64_t v = *n;
            if (type == 'u' && v < 0) {
                // A negative 32-bit value is read as its unsigned bit pattern: -1 becomes
                // 4294967295.
                v = arg.Is64() ? v : static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
            }
            bool negative = v < 0;
            // The sign is cut from the text instead of negating the number, because the lowest
            // 64-bit value has no positive counterpart. Zeros then go between sign and digits: -42
            // with precision 5 gives "-00042".
            std::string digits = negative ? std::to_string(v).substr(1) : std::to_string(v);
            text = (negative ? "-" : "") + PadLeft(digits, precision < 0 ? 0 : precision, '0');
            break;
        }
        case 'x': {
            const auto* n = std::get_if<std::int64_t>(&value);
            if (n == nullptr) {
                FormatError(format);
            }
            char buffer[32];
            if (arg.Is64()) {
                std::snprintf(buffer, sizeof buffer, "%llX",
                              static_cast<unsigned long long>(*n));
            } else {
                // Narrowing to 32 bits keeps a negative int at eight digits: -1 is FFFFFFFF, not
                // sixteen F's.
                std::snprintf(buffer, sizeof buffer, "%X", static_cast<std::uint32_t>(*n));
            }
            text = PadLeft(buffer, precision < 0 ? 0 : precision, '0');
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            long double v = 0;
            if (const auto* f = std::get_if<long double>(&value)) {
                v = *f;
            } else {
                // An integer argument is refused here, even for a whole number; callers must pass
                // a floating type.
                FormatError(format);
            }
            // e and g pass the precision on as the digit count, 15 when absent. f, n and m fix the
            // digit count at 18 and pass the precision as the decimals; without one, m takes them
            // from the settings and the other two use 2.
            switch (type) {
            case 'e':
                text = FloatToStrF(v, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3,
                                   settings);
                break;
            case 'g':
                text = FloatToStrF(v, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3,
                                   settings);
                break;
            case 'f':
                text = FloatToStrF(v, TFloatFormat::ffFixed, 18, precision < 0 ? 2 : precision,
                                   settings);
                break;
            case 'n':
                text = FloatToStrF(v, TFloatFormat::ffNumber, 18, precision < 0 ? 2 : precision,
                                   settings);
                break;
            default:
                text = FloatToStrF(v, TFloatFormat::ffCurrency, 18,
                                   precision < 0 ? settings.CurrencyDecimals : precision,
                                   settings);
                break;
            }
            break;
        }
        case 's': {
            const auto* s = std::get_if<std::string>(&value);
            if (s == nullptr) {
                FormatError(format);
            }
            // For text the precision is a maximum length in bytes; a longer text is cut, a shorter
            // one stays as it is.
            text = precision >= 0 && static_cast<std::size_t>(precision) < s->size()
                       ? s->substr(0, static_cast<std::size_t>(precision))
                       : *s;
            break;
        }
        case 'p': {
            const auto* p = std::get_if<const void*>(&value);
            if (p == nullptr) {
                FormatError(format);
            }
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%016llX",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(*p)));
            text = buffer;
            break;
        }
        default:
            FormatError(format);
        }
        // Width is a minimum, so longer text is never cut. A width of zero or below, which "*" can
        // supply, adds no padding.
        if (width > 0 && text.size() < static_cast<std::size_t>(width)) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}
