/*
 * Keeps a tree of components in which an owner deletes what it owns, plus two-way links that let
 * components outside that tree drop their references in time. Joining, leaving and dying are all
 * announced through Notification, which passes the news down to the owned components. Loading
 * marks the tree from the top and later clears it from the bottom up.
 */
#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/AnsiText.h"

TComponent::TComponent(TComponent* owner) {
    // This runs in the base constructor, so the owner's Notification meets a component whose
    // derived part is not yet built.
    if (owner != nullptr) {
        owner->InsertComponent(this);
    }
}

TComponent::~TComponent() {
    // Set first, so that code reached by the notifications below can see IsDestroying.
    Destroying();
    // Tell everybody who asked, last first; each may remove itself from the list.
    while (!m_freeNotifies.empty()) {
        TComponent* other = m_freeNotifies.back();
        m_freeNotifies.pop_back();
        // The reverse link is cut before the call, so the other side keeps no pointer to this
        // component even if its Notification override skips the base.
        auto& back = other->m_freeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    // An owner that is deleting this component has already cleared m_owner; the branch serves a
    // direct delete.
    if (m_owner != nullptr) {
        m_owner->RemoveComponent(this);
    }
}

void TComponent::Destroying() { m_state |= csDestroying; }

void TComponent::SetName(const std::string& name) {
    if (name == m_name) {
        return;
    }
    if (!name.empty() && m_owner != nullptr) {
        TComponent* other = m_owner->FindComponent(name);
        // FindComponent ignores case, so "edit1" clashes with "Edit1"; the test against this lets
        // a component change just the case of its own name.
        if (other != nullptr && other != this) {
            throw EComponentError("A component named " + name + " already exists");
        }
    }
    m_name = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) {
        return nullptr;
    }
    for (TComponent* c : m_components) {
        if (AnsiSameText(c->m_name, name)) {
            return c;
        }
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (component->m_owner != nullptr) {
        component->m_owner->RemoveComponent(component);
    }
    m_components.push_back(component);
    component->m_owner = this;
    Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    // Announced while the component is still listed and owned, so handlers can still see where it
    // belonged.
    Notification(component, TOperation::opRemove);
    m_components.erase(std::remove(m_components.begin(), m_components.end(), component),
                       m_components.end());
    component->m_owner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!m_components.empty()) {
        TComponent* last = m_components.back();
        // Detached before the delete, so the destructor does not touch this list again. The list
        // is read afresh each round because a destructor may remove siblings.
        RemoveComponent(last);
        delete last;
    }
}

// The link is entered on both sides, once each, so whichever component dies first tells the other.
void TComponent::FreeNotification(TComponent* component) {
    if (component == nullptr || component == this) {
        return;
    }
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end()) {
        m_freeNotifies.push_back(component);
    }
    if (std::find(component->m_freeNotifies.begin(), component->m_freeNotifies.end(), this) ==
        component->m_freeNotifies.end()) {
        component->m_freeNotifies.push_back(this);
    }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr) {
        return;
    }
    m_freeNotifies.erase(std::remove(m_freeNotifies.begin(), m_freeNotifies.end(), component),
                         m_freeNotifies.end());
    auto& other = component->m_freeNotifies;
    other.erase(std::remove(other.begin(), other.end(), this), other.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component != nullptr) {
        RemoveFreeNotification(component);
    }
    // Owned components hear of siblings that come and go, so references clear.
    std::vector<TComponent*> owned = m_components;
    // A copy is walked because a handler may insert or remove components, which would invalidate
    // iterators of the real list.
    for (TComponent* c : owned) {
        if (c != component) {
            c->Notification(component, operation);
        }
    }
}

void TComponent::BeginLoading() {
    m_state |= csLoading;
    for (TComponent* c : m_components) {
        c->BeginLoading();
    }
}

void TComponent::EndLoading() {
    std::vector<TComponent*> owned = m_components;
    for (TComponent* c : owned) {
        c->EndLoading();
    }
    Loaded();
}

// An override has to call this one, or csLoading stays set.
void TComponent::Loaded() { m_state &= ~csLoading; }
