// What an action raises, for tests that check a failure by its kind, code or text.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Exceptions.h"

// The message of the EConvertError that `action` raises, or "no error".
template <class Action> std::string ConvertErrorText(Action action) {
    try {
        action();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return "no error";
}

// The number of the database library's client error (EDVXClientError) that `action`
// raises, or -1 when it raises none. Linked from test_support.
int ClientCode(const std::function<void()>& action);
