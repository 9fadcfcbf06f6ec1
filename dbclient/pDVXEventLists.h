// Lists of notify handlers that databases and transactions call at connect, disconnect
// and destruction. A handler whose object is a component leaves the list when that
// component is destroyed.
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Method.h"

class TCallBackList : public TComponent {
public:
    explicit TCallBackList(TComponent* owner = nullptr) : TComponent(owner) {}

    // The index of an equal handler when there is one; otherwise appends it. The list
    // asks a component object for its free notification. An empty handler gives -1.
    int Add(const TNotifyMethod& event);
    // Removes every handler equal to `event`.
    void Remove(const TNotifyMethod& event);
    // The index of the last equal handler, or -1.
    int IndexOf(const TNotifyMethod& event) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    // The handler at `index`, or an empty one when the index is out of range.
    TNotifyMethod Items(int index) const;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    // Calls every handler with `sender`, first to last or last to first. A handler may
    // add or remove handlers: each handler present at the start is called once if it is
    // still present when its turn comes; handlers added meanwhile are not called.
    void CallAll(TObject* sender, bool lastFirst) const;

private:
    std::vector<TNotifyMethod> m_items;
};

class TNotifyEventList : public TCallBackList {
public:
    using TCallBackList::CallAll;
    using TCallBackList::TCallBackList;
};
