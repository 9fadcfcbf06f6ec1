// The data-set framework's error: the base of every database library exception.
#pragma once

#include "platform/core/Exceptions.h"

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};
