// Text across the Qt boundary: the libraries' Windows-1251 bytes to and from QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

// Every byte maps to one character, so ToQString never fails.
QString ToQString(std::string_view ansi);
// Characters the code page lacks (a surrogate pair counting as one) become '?'.
std::string FromQString(const QString& text);
