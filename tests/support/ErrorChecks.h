// What an action raises, for tests that check a failure by its kind, code or text.
#pragma once

#include <functional>
#include <string>

#include "platform/core/Exceptions.h"

// The message of the exception of class E that `action` raises, or "no error".
template <class E, class Action> std::string ErrorText(Action action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

template <class Action> std::string ConvertErrorText(Action action) {
    return ErrorText<EConvertError>(action);
}

// The number of the database library's client error (EDVXClientError) that `action`
// raises, or -1 when it raises none. Linked from test_support.
int ClientCode(const std::function<void()>& action);
