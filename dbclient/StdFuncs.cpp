/*
 * Builds a component's dotted owner path and gives two small number helpers, none of which keeps
 * state between calls.
 */
#include "dbclient/StdFuncs.h"

#include "platform/core/Component.h"

std::string FullComponentName(const TComponent* component) {
    std::string result;
    for (const TComponent* c = component; c != nullptr; c = c->Owner()) {
        if (c->Name().empty()) {
            continue;
        }
        result = result.empty() ? c->Name() : c->Name() + "." + result;
    }
    return result;
}

int MinInt(int a, int b) {
    return a < b ? a : b;
}

int Sign(Extended value) {
    // NaN fails both comparisons and gives 0.
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}
