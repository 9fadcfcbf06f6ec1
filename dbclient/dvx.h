// The database library's errors: the EDVXError family, the per-thread status vector of
// the client library, the table of client error texts and the routines that raise them;
// and the translation of name=value parameter lists into parameter blocks.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Format.h"
#include "platform/data/DatabaseError.h"

class TObject;
class TStrings;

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

// One message of the server's status: the error code it stands for and its text.
struct TDVXServerMessage {
    ISC_STATUS code = 0;
    std::string text;
};

// A failed client-library call; ErrorCode is the SQLCODE of the status vector.
// ServerMessages: each error code of the status with its message line, whatever the
// message options put into the text, so that callers can tell errors apart by any code
// (a conversion error comes after the statement's generic ones).
class EDVXInterBaseError : public EDVXError {
public:
    using EDVXError::EDVXError;
    EDVXInterBaseError(int errorCode, TObject* sourceObject, const std::string& message,
                       std::vector<TDVXServerMessage> serverMessages)
        : EDVXError(errorCode, sourceObject, message), m_serverMessages(std::move(serverMessages)) {
    }

    const std::vector<TDVXServerMessage>& ServerMessages() const noexcept {
        return m_serverMessages;
    }

private:
    std::vector<TDVXServerMessage> m_serverMessages;
};

// A refusal of the library itself; ErrorCode is the client error number (0-74).
class EDVXClientError : public EDVXError {
public:
    using EDVXError::EDVXError;
};

// The client's refusal of a value its column or parameter cannot take (a text too long, a
// number out of range).
constexpr int kClientInvalidConversion = 33;

// The error's message without the line that names its source component, for a user who
// knows no component names.
std::string MessageWithoutSource(const EDVXError& error);

// What an error means, for callers that must tell its kinds apart; the status codes behind
// each answer stay in this library.
//
// The reason a record's values were refused (a conversion, an overflow, a truncation, a
// constraint, malformed text, a value its parameter cannot take): the message line of the first
// refusing code, or of the client's refusal. Empty for every other error (a disk, the
// connection, a lock, a missing table).
std::optional<std::string> RecordRefusalReason(const EDVXError& error);
bool IsRecordRefused(const EDVXError& error);
// A row held or changed by another transaction: Firebird 3 reports a deadlock (SQLCODE -913)
// to a waiting transaction, a lock conflict with nowait, and an update conflict to a snapshot
// transaction.
bool IsLockConflict(const EDVXError& error);
// The user may not do this to the table (SQLCODE -551).
bool IsNoPermission(const EDVXError& error);
// A row whose primary or unique key another row holds already (a refusal as well).
bool IsKeyClash(const EDVXError& error);
// A local database file that another process holds open (the embedded engine and a Firebird
// server or tool by the system's settings open a file for one process), so this one cannot.
bool IsDatabaseHeldElsewhere(const EDVXError& error);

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

// Parameter blocks. Each list line is name=value; names are the published item names
// with or without their "isc_dpb_"/"isc_tpb_" prefix, in any case. Building trims every
// line and writes the trimmed text back into the list (only where that changes it).
//
// Raises client errors 8/10 for items the library does not support, 9/11 for unknown
// names, 61 for an sql_dialect outside 1-3, and EConvertError for a number that is no
// whole number, a negative number, or a text value longer than 255 bytes. A build that
// raises returns nothing: callers store a block only after it succeeded.

// The database parameter block of `params` (starts with isc_dpb_version1). Numbers of
// one-byte items above 255 are written with four bytes (little-endian).
std::string BuildDPB(TStrings& params);
// The transaction parameter block of `params`; empty for an empty list.
std::string BuildTPB(TStrings& params);

// The item code of a name (without prefix, lower case); 0 when unknown.
int DPBCode(const std::string& name);
int TPBCode(const std::string& name);
// The DPB name of `code` (1-67, and isc_dpb_config: "config") without prefix; empty for
// any other code.
std::string DPBName(int code);

// Single connection parameters in a DBParams list. A line belongs to the DPB item of
// `code` when its name (the text before the first "=", blanks around the line ignored,
// any case, with or without "isc_dpb_") is that item's whole name.
//
// The index of the item's first line, or -1 (also for a code outside 1-67).
int IndexOfDBParam(const TStrings& params, int code);
// The text after the first "=" of the first line of the item; empty when the code is
// outside 1-67, no line belongs to it or the line has no "=".
std::string ReadDBParam(const TStrings& params, int code);
// A non-empty value replaces the item's first line by name=value, or appends that line;
// an empty value deletes the item's first line. The name is written without prefix.
void WriteDBParam(TStrings& params, int code, const std::string& value);
