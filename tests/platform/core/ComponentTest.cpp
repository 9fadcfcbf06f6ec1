/*
 * Exercises component ownership: deleting an owner deletes the components created under it,
 * removals are announced through Notification, and names must differ under one owner. Probe logs
 * its name when destroyed and clears its reference when told that the component has gone, which
 * makes both effects visible to the tests.
 */
#include "platform/core/Component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Null turns logging off, so probes in the other tests are destroyed without a trace.
std::vector<std::string>* destroyed = nullptr;

class Probe : public TComponent {
public:
    explicit Probe(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    ~Probe() override {
        if (destroyed) {
            destroyed->push_back(Name());
        }
    }
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == reference) {
            reference = nullptr;
        }
    }
    TComponent* reference = nullptr;
};

} // namespace

TEST(TComponent, OwnerDestroysChildrenLastFirst) {
    std::vector<std::string> log;
    destroyed = &log;
    {
        auto* form = new Probe(nullptr, "F1");
        new Probe(form, "A");
        new Probe(form, "B");
        EXPECT_EQ(form->ComponentCount(), 2);
        EXPECT_EQ(form->FindComponent("b")->Name(), "B");
        // F1 is logged first because the body of ~Probe runs before the base destructor, which
        // then deletes B and A.
        delete form;
    }
    destroyed = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"F1", "B", "A"}));
}

TEST(TComponent, FreeNotificationClearsReferences) {
    Probe form(nullptr, "F1");
    auto* database = new Probe(&form, "DB");
    Probe outsider(nullptr, "Q");
    outsider.reference = database;
    // The outsider does not share the owner, so it has to register to be told of the removal.
    database->FreeNotification(&outsider);
    auto* sibling = new Probe(&form, "Q2");
    sibling->reference = database;  // siblings hear of each other through the owner
    delete database;
    EXPECT_EQ(outsider.reference, nullptr);
    EXPECT_EQ(sibling->reference, nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(TComponent, DuplicateNamesUnderOneOwnerAreRefused) {
    Probe form(nullptr, "F1");
    new Probe(&form, "A");
    auto* b = new Probe(&form, "B");
    // Names clash regardless of case: "a" collides with the sibling "A".
    EXPECT_THROW(b->SetName("a"), EComponentError);
}
