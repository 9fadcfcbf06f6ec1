// The data-set framework's error: the base of every database library exception, and the
// answers an error handler gives.
#pragma once

#include "platform/core/Exceptions.h"

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// What to do after a failed data operation: raise the error, leave silently (EAbort), or
// try the operation again.
enum TDataAction { daFail, daAbort, daRetry };
