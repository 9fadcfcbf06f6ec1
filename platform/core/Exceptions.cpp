/*
 * Throws the silent abort and system errors, the latter with strerror's text on a second line.
 */
#include "platform/core/Exceptions.h"

#include <cstring>

void Abort() { throw EAbort("Operation aborted"); }

void RaiseOSError(int code) {
    std::string text = "System Error.  Code: " + std::to_string(code) + ".\r\n" + std::strerror(code);
    throw EOSError(std::move(text), code);
}
