// The database library's errors: the EDVXError family, the per-thread status vector of
// the client library, the table of client error texts and the routines that raise them.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/core/Format.h"
#include "platform/data/DatabaseError.h"

class TObject;

// The common base. ErrorCode: the SQLCODE (server errors) or the client error number;
// ServerErrorCode: entry 1 of the raising thread's status vector when the error was made
// (the first error code of that thread's last failed client call); SourceObject: the
// object the error is raised for, not owned (may be null).
class EDVXError : public EDatabaseError {
public:
    // A component source prefixes the message with its owner-qualified name, ":" and CR LF.
    EDVXError(int errorCode, TObject* sourceObject, const std::string& message);

    int ErrorCode() const noexcept { return m_errorCode; }
    int ServerErrorCode() const noexcept { return m_serverErrorCode; }
    TObject* SourceObject() const noexcept { return m_sourceObject; }

private:
    int m_errorCode;
    int m_serverErrorCode;
    TObject* m_sourceObject;
};

// A failed client-library call; ErrorCode is the SQLCODE of the status vector.
class EDVXInterBaseError : public EDVXError {
public:
    using EDVXError::EDVXError;
};

// A refusal of the library itself; ErrorCode is the client error number (0-74).
class EDVXClientError : public EDVXError {
public:
    using EDVXError::EDVXError;
};

// The calling thread's status vector, passed first to every client-library call.
ISC_STATUS* StatusVector();

// True when an error-code or number entry of the calling thread's status vector equals
// one of `codes`.
bool StatusVectorHasCode(std::initializer_list<ISC_STATUS> codes);

// What a server error message holds (a set of these bits, process-wide).
constexpr unsigned kErrorShowSQLCode = 1;     // a first line "SQLCODE: <n>"
constexpr unsigned kErrorShowServerLines = 2; // every line the server gives
constexpr unsigned kErrorShowSQLText = 4;     // the client library's text for the SQLCODE
constexpr unsigned kDefaultErrorMessageOptions = kErrorShowServerLines | kErrorShowSQLText;

unsigned ErrorMessageOptions();
void SetErrorMessageOptions(unsigned options);

// The unformatted text of client error `code`; text 0 for codes outside 0-74.
const char* ClientErrorText(int code);

// Raises EDVXClientError with the code's text formatted with `args` (no source object).
// Text 62 takes the name of the client library sought.
[[noreturn]] void RaiseClientError(int code, std::initializer_list<TVarRec> args = {});

// Composes the server error message from the calling thread's status vector (by the
// message options) and raises EDVXInterBaseError with its SQLCODE for `source`.
// Call it right after the failed client call, on the same thread.
[[noreturn]] void RaiseStatusError(TObject* source);
