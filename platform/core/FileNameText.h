// File names between the file system (UTF-8 bytes on Linux) and library text
// (Windows-1251), where a name is shown or stored as text.
#pragma once

#include <string>
#include <string_view>

// A valid UTF-8 name is converted (characters the code page lacks become '?'); any
// other name is kept byte for byte, as bytes that were written in the code page.
std::string FileNameToAnsi(std::string_view fileName);
// The file-system name of a name held as text.
std::string AnsiToFileName(std::string_view text);
