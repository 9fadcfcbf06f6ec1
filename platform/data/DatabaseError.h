// The data-set framework's error: the base of every database library exception, the
// raising helpers that name the component at fault, and the answers an error handler gives.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

class TComponent;

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The error of one row a data provider wrote back: the error it was made from (a copy,
// shared; null when none), the code of the error before it in the same write-back (0 for
// the first) and its own code.
class EUpdateError : public EDatabaseError {
public:
    EUpdateError(std::string message, std::shared_ptr<const Exception> original, int previousError,
                 int errorCode)
        : EDatabaseError(std::move(message)), m_original(std::move(original)),
          m_previousError(previousError), m_errorCode(errorCode) {}

    const Exception* OriginalException() const noexcept { return m_original.get(); }
    int PreviousError() const noexcept { return m_previousError; }
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    std::shared_ptr<const Exception> m_original;
    int m_previousError;
    int m_errorCode;
};

// Raises EDatabaseError with the message, prefixed "<Name>: " when the component has a
// name, as the platform reports errors of a data set or a field.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
// The same with Format(message, args).
[[noreturn]] void DatabaseErrorFmt(std::string_view message, std::initializer_list<TVarRec> args,
                                   const TComponent* component = nullptr);

// What to do after a failed data operation: raise the error, leave silently (EAbort), or
// try the operation again.
enum TDataAction : std::uint8_t { daFail, daAbort, daRetry };
