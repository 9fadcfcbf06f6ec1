// Notify handler lists that forget handlers of destroyed components.
#include "dbclient/pDVXEventLists.h"

#include <algorithm>

// Keeps notify handlers in the order they were added, with equal ones stored once, and calls them
// from a copy. Add registers with a handler's component, which is what later brings Notification
// here to drop that component's handlers before they could run on a destroyed object.
int TCallBackList::Add(const TNotifyMethod& event) {
    if (!event) {
        return -1;
    }
    int index = IndexOf(event);
    if (index >= 0) {
        return index;
    }
    m_items.push_back(event);
    if (auto* component = dynamic_cast<TComponent*>(event.Object())) {
        component->FreeNotification(this);
    }
    return Count() - 1;
}

void TCallBackList::Remove(const TNotifyMethod& event) {
    std::erase(m_items, event);
}

int TCallBackList::IndexOf(const TNotifyMethod& event) const {
    for (int i = Count() - 1; i >= 0; --i) {
        if (m_items[static_cast<std::size_t>(i)] == event) {
            return i;
        }
    }
    return -1;
}

TNotifyMethod TCallBackList::Items(int index) const {
    if (index < 0 || index >= Count()) {
        return {};
    }
    return m_items[static_cast<std::size_t>(index)];
}

void TCallBackList::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component != nullptr) {
        // One component may have several handlers here, so all entries with its address go.
        std::erase_if(m_items, [component](const TNotifyMethod& event) {
            return event.Object() == static_cast<TObject*>(component);
        });
    }
    TComponent::Notification(component, operation);
}

void TCallBackList::CallAll(TObject* sender, bool lastFirst) const {
    std::vector<TNotifyMethod> snapshot = m_items;
    if (lastFirst) {
        std::reverse(snapshot.begin(), snapshot.end());
    }
    // Iterating the copy stays valid while handlers change m_items; the lookup skips one that an
    // earlier handler removed.
    for (const TNotifyMethod& event : snapshot) {
        if (IndexOf(event) >= 0) {
            event(sender);
        }
    }
}
