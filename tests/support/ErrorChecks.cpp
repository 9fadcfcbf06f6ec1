/*
 * Turns the client error an action raises into its number; other exceptions pass through to the
 * caller.
 */
#include "tests/support/ErrorChecks.h"

#include "dbclient/dvx.h"

int ClientCode(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDVXClientError& e) {
        return e.ErrorCode();
    }
    return -1;
}
