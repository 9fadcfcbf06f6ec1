// Where the running program's file is: the settings file and the help page sit beside it.
#pragma once

#include <string>

// The full path of the program file (from /proc/self/exe), read once. Raises
// EOSError when the system cannot tell.
const std::string& ProgramFileName();
// The folder of the program file with a trailing "/".
std::string ProgramDir();
