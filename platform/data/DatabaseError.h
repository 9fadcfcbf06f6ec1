// The data-set framework's error: the base of every database library exception, the
// raising helpers that name the component at fault, and the answers an error handler gives.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

class TComponent;

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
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
