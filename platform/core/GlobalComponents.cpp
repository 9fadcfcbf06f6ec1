/*
 * Keeps a process-wide list of component pointers, in order of registration, and searches it by
 * name. The list owns nothing, so a component must be taken out before it is destroyed, which
 * TDataModule does in its destructor.
 */
#include "platform/core/GlobalComponents.h"

#include <algorithm>
#include <vector>

#include "platform/core/AnsiText.h"

namespace {

// Created on first use, so a component built during static initialisation can already register.
std::vector<TComponent*>& GlobalComponents() {
    static std::vector<TComponent*> components;
    return components;
}

} // namespace

void RegisterGlobalComponent(TComponent* component) {
    auto& list = GlobalComponents();
    if (std::find(list.begin(), list.end(), component) == list.end()) {
        list.push_back(component);
    }
}

void UnregisterGlobalComponent(TComponent* component) {
    auto& list = GlobalComponents();
    list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

TComponent* FindGlobalComponent(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* component : GlobalComponents()) {
        // The name is read at each search, so a component may be named or renamed after
        // registering.
        if (AnsiSameText(component->Name(), name)) {
            return component;
        }
    }
    return nullptr;
}

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {
    RegisterGlobalComponent(this);
}

TDataModule::~TDataModule() {
    UnregisterGlobalComponent(this);
}
