// Components: named objects with an owner that destroys them, and free
// notifications that let other components drop their references in time.
//
// Ownership: a component created with an owner is destroyed by that owner (owned
// components go in reverse order of creation). Deleting a component removes it
// from its owner first. Components without an owner belong to their creator.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"

enum class TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csReading = 1u << 1,
    csWriting = 1u << 2,
    csDestroying = 1u << 3,
    csDesigning = 1u << 4,
};

class EComponentError : public Exception {
public:
    using Exception::Exception;
};

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr);
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    ~TComponent() override;

    TComponent* Owner() const { return m_owner; }
    const std::string& Name() const { return m_name; }
    // Raises EComponentError when a sibling of the same owner has the name already.
    virtual void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    TComponent* Components(int index) const { return m_components.at(static_cast<std::size_t>(index)); }
    TComponent* FindComponent(std::string_view name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Destroys the owned components now, last created first. Owners whose own
    // members must outlive their children call this at the start of their destructor.
    void DestroyComponents();

    // `component` will be told (Notification opRemove) when this one is destroyed.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    unsigned ComponentState() const { return m_state; }
    bool IsLoading() const { return (m_state & csLoading) != 0; }
    bool IsDestroying() const { return (m_state & csDestroying) != 0; }
    bool IsDesigning() const { return (m_state & csDesigning) != 0; }
    // Marks this component and its owned ones as being loaded; EndLoading clears
    // the mark and calls Loaded on each, owned ones first in creation order.
    void BeginLoading();
    void EndLoading();

    // Called with opRemove when a component this one references goes away, and
    // with opInsert/opRemove when components join or leave this owner.
    virtual void Notification(TComponent* component, TOperation operation);

protected:
    // After all properties were set by loading; the default clears csLoading.
    virtual void Loaded();
    void Destroying();

private:
    void SetReference(bool enable);

    TComponent* m_owner = nullptr;
    std::string m_name;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    unsigned m_state = 0;
};
