#include "dbclient/StdFuncs.h"

#include <gtest/gtest.h>

#include "platform/core/Component.h"

TEST(FullComponentName, JoinsNamedOwnersOutermostFirst) {
    TComponent application;
    auto* form = new TComponent(&application);
    form->SetName("F1");
    auto* query = new TComponent(form);
    query->SetName("Q1");
    EXPECT_EQ(FullComponentName(query), "F1.Q1");  // the unnamed application is skipped
    EXPECT_EQ(FullComponentName(nullptr), "");
    TComponent unnamed;
    EXPECT_EQ(FullComponentName(&unnamed), "");
}
