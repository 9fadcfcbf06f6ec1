// The program's global components: its forms and data modules, which dotted names
// ("Form.Component") reach from anywhere by the first part.
#pragma once

#include <string_view>

#include "platform/core/Component.h"

// Forms and data modules register themselves for their lifetime; registering twice
// keeps one entry. Main thread only.
void RegisterGlobalComponent(TComponent* component);
void UnregisterGlobalComponent(TComponent* component);
// The registered component of that name (compared without regard to case), the one
// registered first when several share it; nil when there is none.
TComponent* FindGlobalComponent(std::string_view name);

// A non-visual container of components (data sets, queries, ...) that is global.
class TDataModule : public TComponent {
public:
    explicit TDataModule(TComponent* owner = nullptr);
    ~TDataModule() override;
};
