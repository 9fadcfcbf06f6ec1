// The platform's Format: "%[index:][-][width][.precision]type" with the types
// d u e f g n m p s x, "*" for width or precision taken from the arguments,
// and "%%". Float types use the decimal separator of the settings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/FormatSettings.h"

// One argument of Format: an integer (remembering whether it was 64-bit), a float,
// a text or a pointer.
class TVarRec {
public:
    TVarRec(int v) : m_value(static_cast<std::int64_t>(v)) {}
    TVarRec(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
    TVarRec(long v) : m_value(static_cast<std::int64_t>(v)), m_is64(true) {}
    TVarRec(long long v) : m_value(static_cast<std::int64_t>(v)), m_is64(true) {}
    TVarRec(unsigned long v) : m_value(static_cast<std::int64_t>(v)), m_is64(true) {}
    TVarRec(double v) : m_value(static_cast<long double>(v)) {}
    TVarRec(long double v) : m_value(v) {}
    TVarRec(char c) : m_value(std::string(1, c)) {}
    TVarRec(const char* s) : m_value(std::string(s ? s : "")) {}
    TVarRec(std::string s) : m_value(std::move(s)) {}
    TVarRec(std::string_view s) : m_value(std::string(s)) {}
    TVarRec(const void* p) : m_value(p) {}

    const std::variant<std::int64_t, long double, std::string, const void*>& Value() const {
        return m_value;
    }
    bool Is64() const { return m_is64; }

private:
    std::variant<std::int64_t, long double, std::string, const void*> m_value;
    bool m_is64 = false;
};

// Raises EConvertError "Format '<format>' invalid or incompatible with argument"
// for a bad specifier, a missing argument or an argument of the wrong kind.
std::string Format(std::string_view format, std::initializer_list<TVarRec> args,
                   const TFormatSettings& settings = FormatSettings());
std::string Format(std::string_view format, const TVarRec* args, std::size_t count,
                   const TFormatSettings& settings = FormatSettings());
