// The DOS (OEM) code page of Russian Windows, CP866, as the platform's CharToOemBuff
// gives it from the ANSI code page.
#pragma once

#include <cstddef>

// Converts `length` bytes of Windows-1251 text into CP866 (source and target may be the
// same buffer). Bytes below 128 stay as they are; a character CP866 lacks becomes '?'.
void CharToOemBuff(const char* source, char* target, std::size_t length);
