#include "platform/data/DatabaseError.h"

#include "platform/core/Component.h"

void DatabaseError(std::string_view message, const TComponent* component) {
    if (component != nullptr && !component->Name().empty()) {
        throw EDatabaseError(component->Name() + ": " + std::string(message));
    }
    throw EDatabaseError(std::string(message));
}

void DatabaseErrorFmt(std::string_view message, std::initializer_list<TVarRec> args,
                      const TComponent* component) {
    DatabaseError(Format(message, args), component);
}
