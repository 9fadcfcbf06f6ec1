// Errors of the database library: the exception family, the per-thread status vector,
// the client error texts and the composition of server error messages.
#include "dbclient/dvx.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "dbclient/IB_Intf.h"
#include "dbclient/StdFuncs.h"
#include "platform/core/Component.h"

namespace {

// One vector per thread, so a failed call on one thread cannot overwrite the codes another is
// about to read. It starts out as zeros.
thread_local ISC_STATUS_ARRAY statusVector = {};

// A function-local static is built on first use, so the lock is ready even when the options are
// touched during static initialisation elsewhere.
std::mutex& OptionsLock() {
    static std::mutex lock;
    return lock;
}
unsigned messageOptions = kDefaultErrorMessageOptions;

// The position of a text is its client error number, so entries must not be reordered or removed:
// number 33, for example, is kClientInvalidConversion. The placeholders must match the arguments
// given to RaiseClientError. Fewer texts than the declared size would compile and leave null
// pointers at the end.
constexpr std::array<const char*, 75> kClientErrorTexts = {
    "Unknown error.",
    "Unsupported feature.",
    "Not permitted.",
    "Temporary file access error.",
    "Database connection timed out.",
    "Cannot set database.",
    "Cannot set transaction.",
    "Operation cancelled at user's request.",
    "DPB Constant (isc_dpb_%s) is unsupported.",
    "DPB Constant (%s) is unknown.",
    "TPB Constant (isc_tpb_%s) is unsupported.",
    "TPB Constant (%s) is unknown.",
    "%s: Cannot perform operation -- DB is not open.",
    "Cannot perform operation -- DB is currently open.",
    "Database name is missing.",
    "Transaction is not active.",
    "Transaction is active.",
    "Timeout values cannot be negative.",
    "No databases are listed in transaction component.",
    "Updating wrong database.",
    "Updating wrong transaction.",
    "Database not assigned for %s.",
    "Transaction not assigned for %s.",
    "XSQLDA index out of range.",
    "XSQLDA name does not exist (%s).",
    "End of file.",
    "Beginning of file.",
    "Invalid statement handle.",
    "Can't %s because %s dataset open.",
    "Can't %s because %s dataset closed.",
    "Unknown SQL Data type (%d).",
    "Invalid column index (index exceeds permitted range).",
    "Invalid parameter index (index exceeds permitted range).",
    "Invalid data conversion.",
    "Column cannot be set to null (%s)",
    "Blob stream cannot be read.",
    "Blob stream cannot be written.",
    "Can't %s , because  query is empty",
    "Can't \"open\" a non-select statement. Use ExecQuery.",
    "No access to field \"%s\".",
    "Field \"%s\" is read-only.",
    "Field \"%s\" not found.",
    "DataSet not in Edit or Insert mode.(%s)",
    "Not editing.",
    "Can't insert into dataset. (%s)",
    "Can't post. (%s) ",
    "Can't update. (%s)",
    "Can't delete from dataset. (%s)",
    "Can't refresh row. (%s)",
    "Buffer not set.",
    "Circular references not permitted.(%s)",
    "SQL Parse Error in :%s \r\n\r\n%s",
    "User abort.",
    "Data set is uni-directional.",
    "Cannot create shared resource. (Windows error %d)",
    "Windows API error. (Windows error %d [$%.8x])",
    "Column lists do not match.",
    "Column types don't match. (From index: %d, To index: %d)",
    "Can't end a shared transaction unless it is forced and equal to the transaction's "
    "TimeoutAction.",
    "Column types \"%s\" is not array field",
    "Dimension %d don't exist in \"%s\" ",
    "SQL Dialect invalid",
    // The library actually sought is named instead of the old fixed DLL name.
    "InterBase library %s not found in the path. Please install InterBase to use this "
    "functionality",
    "%s is an InterBase6 function. Please upgrade to InterBase6 to use this functonality",
    "InterBase Install DLL ibinstall.dll not found in the path. Please install InterBase 6 to "
    "use this functionality",
    "Cannot perform operation -- service is not attached",
    "Cannot perform operation -- service is attached",
    "Server Name Missing",
    "Query Parameters missing or incorrect",
    "Start Parameters missing or incorrect",
    "Unexpected Output buffer value",
    "Generic ServiceStart not applicable: Use Specific Procedures to set configuration params",
    "SPB Constant Not supported",
    "SPB Constant Unknown",
    "Field Size too small. Field %s.%s",
};

// The cast gives null for a null source as well as for an object that is no component; in both
// cases the message stays as it is.
std::string WithPrefix(TObject* source, const std::string& message) {
    auto* component = dynamic_cast<TComponent*>(source);
    // Without a name there is nothing to put before the text but a line holding ":".
    const std::string name = component != nullptr ? FullComponentName(component) : "";
    return name.empty() ? message : name + ":\r\n" + message;
}

// An empty message also becomes a single full stop.
void EnsureFullStop(std::string& message) {
    if (message.empty() || message.back() != '.') {
        message += '.';
    }
}

// The server's messages for the status vector, each line taken whole with the error code
// it interprets.
std::vector<TDVXServerMessage> ServerMessages() {
    std::vector<TDVXServerMessage> messages;
    char line[1024];
    // Only an entry of kind isc_arg_gds carries an error code; a line that starts at another kind
    // is recorded with code 0.
    auto codeAt = [](const ISC_STATUS* cursor) {
        return cursor[0] == isc_arg_gds ? cursor[1] : ISC_STATUS{0};
    };
    if (ClientApi::fb_interpret != nullptr) {
        const ISC_STATUS* cursor = StatusVector();
        for (;;) {
            // The code has to be read before the call, because the interpreter moves the cursor on
            // to the next message.
            ISC_STATUS code = codeAt(cursor);
            ISC_LONG length = ClientApi::fb_interpret(line, sizeof line, &cursor);
            if (length < 1) {
                break;
            }
            messages.push_back({code, std::string(line, static_cast<std::size_t>(length))});
        }
        return messages;
    }
    // Old clients only have the unbounded reader; their lines stay well below 1024 bytes.
    ISC_STATUS* cursor = StatusVector();
    // The same walk as above: the code first, then the line, until the reader returns no more
    // text. The cursor is a local copy, so the status vector itself stays as it was for later
    // readers.
    for (;;) {
        ISC_STATUS code = codeAt(cursor);
        ISC_LONG length = ClientApi::isc_interprete(line, &cursor);
        if (length < 1) {
            break;
        }
        messages.push_back({code, std::string(line, static_cast<std::size_t>(length))});
    }
    return messages;
}

} // namespace

// The server code is copied out of the vector during construction, so no other client call may run
// on this thread between the failure and the making of the exception. This holds for client errors
// too, which pick up whatever the last call left there.
EDVXError::EDVXError(int errorCode, TObject* sourceObject, const std::string& message)
    : EDatabaseError(WithPrefix(sourceObject, message)), m_errorCode(errorCode),
      m_serverErrorCode(static_cast<int>(StatusVector()[1])), m_sourceObject(sourceObject) {}

ISC_STATUS* StatusVector() {
    return statusVector;
}

bool StatusVectorHasCode(std::initializer_list<ISC_STATUS> codes) {
    const ISC_STATUS* status = StatusVector();
    std::size_t i = 0;
    // An item needs its kind and value inside the vector; a counted string spans three.
    while (i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end) {
        ISC_STATUS kind = status[i];
        // Only these two kinds hold a plain number to compare; the value of a string entry is a
        // pointer or a length and must not be taken for a code.
        if (kind == isc_arg_gds || kind == isc_arg_number) {
            for (ISC_STATUS code : codes) {
                if (status[i + 1] == code) {
                    return true;
                }
            }
        }
        i += kind == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

unsigned ErrorMessageOptions() {
    // The guard lives until the value has been copied for the return, so reader and writer never
    // touch the variable together.
    std::lock_guard guard(OptionsLock());
    return messageOptions;
}

void SetErrorMessageOptions(unsigned options) {
    std::lock_guard guard(OptionsLock());
    messageOptions = options;
}

const char* ClientErrorText(int code) {
    // A number outside the table falls back to entry 0, which keeps the index below valid for any
    // int.
    if (code < 0 || code >= static_cast<int>(kClientErrorTexts.size())) {
        code = 0;
    }
    return kClientErrorTexts[static_cast<std::size_t>(code)];
}

void RaiseClientError(int code, std::initializer_list<TVarRec> args) {
    const char* text = ClientErrorText(code);
    std::string message;
    try {
        message = Format(text, args);
    } catch (const EConvertError&) {
        // A raiser that passes the wrong arguments still reports its error.
        message = text;
    }
    throw EDVXClientError(code, nullptr, message);
}

void RaiseStatusError(TObject* source) {
    // The options are read once, so a change made by another thread meanwhile cannot give a
    // message composed half by the old set and half by the new.
    unsigned options = ErrorMessageOptions();
    ISC_LONG sqlCode = ClientApi::isc_sqlcode(StatusVector());
    std::string message;
    if ((options & kErrorShowSQLCode) != 0) {
        message = "SQLCODE: " + std::to_string(sqlCode);
    }
    if ((options & kErrorShowSQLText) != 0) {
        char text[512] = {};
        // The buffer is zeroed and offered one byte short, so the text stays terminated even when
        // it fills the whole length.
        ClientApi::isc_sql_interprete(static_cast<short>(sqlCode), text,
                                      static_cast<short>(sizeof text - 1));
        // The line break is needed only when an SQLCODE line stands before the text.
        if ((options & kErrorShowSQLCode) != 0) {
            message += "\r\n";
        }
        message += text;
        EnsureFullStop(message);
    }
    // The messages are collected whatever the options say, because RecordRefusalReason, IsKeyClash
    // and IsDatabaseHeldElsewhere judge the error by these codes and not by its text.
    std::vector<TDVXServerMessage> messages = ServerMessages();
    if ((options & kErrorShowServerLines) != 0) {
        // With the default options the result is the SQLCODE's text, a line break, then the
        // server's lines. When only server lines are wanted, nothing precedes them and no break is
        // added.
        if ((options & (kErrorShowSQLCode | kErrorShowSQLText)) != 0) {
            message += "\r\n";
        }
        for (const TDVXServerMessage& line : messages) {
            message += line.text;
            EnsureFullStop(message);
            // Each server line brings its own line break, so a message with server lines ends in
            // CR LF.
            message += "\r\n";
        }
    }
    throw EDVXInterBaseError(static_cast<int>(sqlCode), source, message, std::move(messages));
}

namespace {

// Codes of the server's status that refuse a record's values rather than tell of a failing
// disk, connection or lock.
bool RefusesTheValues(ISC_STATUS code) {
    // Codes not listed count as no refusal, so an unfamiliar error is treated as a failure of the
    // operation rather than of the record. The two unique-key codes are also those of IsKeyClash,
    // which makes every key clash a refusal.
    switch (code) {
    case isc_convert_error:
    case isc_arith_except:
    case isc_string_truncation:
    case isc_numeric_out_of_range:
    case isc_exception_integer_overflow:
    case isc_date_range_exceeded:
    case isc_not_valid:
    case isc_not_valid_for_var:
    case isc_no_dup:
    case isc_unique_key_violation:
    case isc_foreign_key:
    case isc_check_constraint:
    case isc_transliteration_failed:
    case isc_malformed_string:
        return true;
    default:
        return false;
    }
}

// The first line of the message, after the line that names the source object.
std::string FirstMessageLine(const EDVXError& error) {
    const std::string message = MessageWithoutSource(error);
    // Without a line break the search gives npos, and substr then returns the whole message.
    return message.substr(0, message.find_first_of("\r\n"));
}

// These are compared with ErrorCode, which holds an SQLCODE only in server errors; the callers
// therefore check the exception's class as well.
constexpr int kSQLCodeDeadlock = -913;
constexpr int kSQLCodeNoPermission = -551;

} // namespace

std::string MessageWithoutSource(const EDVXError& error) {
    std::string message = error.what();
    if (error.SourceObject() != nullptr) {
        // For "Orders:" followed by CR LF the break is found at 7, and 9 characters go: the name,
        // the colon and both break characters.
        const std::size_t nameEnd = message.find("\r\n");
        if (nameEnd != std::string::npos) {
            message.erase(0, nameEnd + 2);
        }
    }
    return message;
}

std::optional<std::string> RecordRefusalReason(const EDVXError& error) {
    if (const auto* server = dynamic_cast<const EDVXInterBaseError*>(&error)) {
        // The reason comes after the statement's generic lines ("Dynamic SQL Error", the SQL
        // error code), so every code is looked at.
        for (const TDVXServerMessage& message : server->ServerMessages()) {
            // The first refusing code in the order of the status decides, and its line is returned
            // as the server gave it, without the full stop added in the composed message.
            if (RefusesTheValues(message.code)) {
                return message.text;
            }
        }
        // A server error ends here even when its SQLCODE happens to equal a client error number.
        return std::nullopt;
    }
    // The class is tested before the number, since 33 means an invalid conversion only among
    // client errors.
    if (dynamic_cast<const EDVXClientError*>(&error) != nullptr &&
        error.ErrorCode() == kClientInvalidConversion) {
        return FirstMessageLine(error);
    }
    return std::nullopt;
}

bool IsRecordRefused(const EDVXError& error) {
    return RecordRefusalReason(error).has_value();
}

bool IsLockConflict(const EDVXError& error) {
    if (dynamic_cast<const EDVXInterBaseError*>(&error) == nullptr) {
        return false;
    }
    // This is only the first code of the status vector. A conflict reported further down is
    // recognised here through the deadlock SQLCODE alone, so either number is enough.
    const int code = error.ServerErrorCode();
    return error.ErrorCode() == kSQLCodeDeadlock || code == isc_lock_conflict ||
           code == isc_deadlock || code == isc_update_conflict;
}

bool IsNoPermission(const EDVXError& error) {
    return dynamic_cast<const EDVXInterBaseError*>(&error) != nullptr &&
           error.ErrorCode() == kSQLCodeNoPermission;
}

// All the messages are searched, because the key code may follow more general ones. The null test
// comes first, so client errors give false without a search.
bool IsKeyClash(const EDVXError& error) {
    const auto* server = dynamic_cast<const EDVXInterBaseError*>(&error);
    return server != nullptr &&
           std::ranges::any_of(server->ServerMessages(), [](const TDVXServerMessage& message) {
               return message.code == isc_unique_key_violation || message.code == isc_no_dup;
           });
}

// The answer rests on the collected messages: an EDVXInterBaseError made with the inherited
// three-argument constructor has none and gives false.
bool IsDatabaseHeldElsewhere(const EDVXError& error) {
    const auto* server = dynamic_cast<const EDVXInterBaseError*>(&error);
    return server != nullptr &&
           std::ranges::any_of(server->ServerMessages(), [](const TDVXServerMessage& message) {
               return message.code == isc_already_opened;
           });
}
