// Forms and data modules found by name from anywhere.
#include "platform/core/GlobalComponents.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/Forms.h"
#include "tests/support/gui/GuiTestApplication.h"

TEST(GlobalComponents, FormsAndDataModulesAreFoundByNameForTheirLifetime) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("ReportsForm");
    auto module = std::make_unique<TDataModule>();
    module->SetName("dmData");
    TComponent plain;
    plain.SetName("Plain");
    RegisterGlobalComponent(module.get()); // twice: one entry

    // Lookup ignores case. The plain component has a name too but is not found, and an empty name
    // matches nothing.
    EXPECT_EQ(FindGlobalComponent("reportsform"), form.get());
    EXPECT_EQ(FindGlobalComponent("DMDATA"), module.get());
    EXPECT_EQ(FindGlobalComponent("Plain"), nullptr);
    EXPECT_EQ(FindGlobalComponent(""), nullptr);

    // Destruction must take the module out of the registry. Had the repeated registration left a
    // second entry, the next lookup could return a dangling pointer.
    module.reset();
    EXPECT_EQ(FindGlobalComponent("dmData"), nullptr);
    form.reset();
    EXPECT_EQ(FindGlobalComponent("ReportsForm"), nullptr);
}
