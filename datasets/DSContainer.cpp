// TDataSetsContainer: registration along the chain of containers, the notifications passed
// up to the masters, and user events broadcast by mask.
#include "datasets/DSContainer.h"

#include <algorithm>

#include "dbclient/StrUtil.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"

// Keeps each container's list of data sets in step with the lists above it and hands events to
// handlers, outermost master first. Adding and removing change the local list and then recurse
// through m_master, so a change of master withdraws the entries from the old chain before they
// join the new one. Free notifications end in Notification, which clears the matching pointer. A
// broadcast walks a copy of the list that is entered in m_walks, where Unregister can reach it
// while handlers run.
TDataSetsContainer::~TDataSetsContainer() {
    if (m_master != nullptr) {
        for (TComponent* dataSet : m_dataSets) {
            m_master->RemoveDataSet(dataSet);
        }
        m_master->RemoveFreeNotification(this);
    }
}

// Walks upward from the proposed master. If A already has master B, then B.SetMasterContainer(A)
// visits A, then B, which is this container, and raises. A null master ends the loop at once, so
// unlinking passes.
void TDataSetsContainer::CheckCircularLink(const TDataSetsContainer* master) const {
    for (const TDataSetsContainer* link = master; link != nullptr; link = link->m_master) {
        if (link == this) {
            throw Exception("Circular link is not allowed.");
        }
    }
}

void TDataSetsContainer::SetMasterContainer(TDataSetsContainer* master) {
    if (master == m_master) {
        return;
    }
    // Must come before the first change: when it raises, the old link and its registrations are
    // still whole.
    CheckCircularLink(master);
    if (m_master != nullptr) {
        for (TComponent* dataSet : m_dataSets) {
            m_master->RemoveDataSet(dataSet);
        }
        m_master->RemoveFreeNotification(this);
    }
    m_master = master;
    if (m_master != nullptr) {
        m_master->FreeNotification(this);
        for (TComponent* dataSet : m_dataSets) {
            m_master->AddDataSet(dataSet);
        }
    }
}

void TDataSetsContainer::AddDataSet(TComponent* dataSet) {
    if (dataSet == nullptr) {
        return;
    }
    // Keeps the list free of duplicates. The call up the chain below is made even for a known data
    // set, since each master makes this test itself.
    if (std::find(m_dataSets.begin(), m_dataSets.end(), dataSet) == m_dataSets.end()) {
        m_dataSets.push_back(dataSet);
    }
    if (m_master != nullptr) {
        m_master->AddDataSet(dataSet);
    }
    dataSet->FreeNotification(this);
}

void TDataSetsContainer::RemoveDataSet(TComponent* dataSet) {
    Unregister(dataSet);
    if (m_master != nullptr) {
        m_master->RemoveDataSet(dataSet);
    }
}

void TDataSetsContainer::Unregister(const TComponent* dataSet) {
    std::erase(m_dataSets, dataSet);
    for (std::vector<TComponent*>* walk : m_walks) {
        // Entries are blanked, not erased, because BroadcastEvent may be iterating over this very
        // vector and erasing would invalidate its iterators.
        std::replace(walk->begin(), walk->end(), const_cast<TComponent*>(dataSet),
                     static_cast<TComponent*>(nullptr));
    }
}

void TDataSetsContainer::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove) {
        if (component == m_master) {
            m_master = nullptr;
        } else {
            // Nothing is passed up here: AddDataSet asked for a free notification at each level,
            // so each master is told of the freed data set itself.
            Unregister(component);
        }
    }
    TCustomDataSetsContainer::Notification(component, operation);
}

// --- notifications ---------------------------------------------------------------------------

void TDataSetsContainer::NotifyDataSetEvent(TDataSet* dataSet, TKindDataSetEvent event) {
    if (m_master != nullptr) {
        m_master->NotifyDataSetEvent(dataSet, event);
    }
    if (m_active && OnDataSetEvent) {
        OnDataSetEvent(dataSet, event);
    }
}

void TDataSetsContainer::NotifyDataSetError(TDataSet* dataSet, TKindDataSetError event,
                                            EDatabaseError& error, TDataAction& action) {
    if (m_master != nullptr) {
        m_master->NotifyDataSetError(dataSet, event, error, action);
    }
    if (m_active && OnDataSetError) {
        OnDataSetError(dataSet, event, error, action);
    }
}

void TDataSetsContainer::NotifyUserEvent(TObject* sender, TDataSet* receiver,
                                         const std::string& eventName, std::string& info) {
    if (m_master != nullptr) {
        m_master->NotifyUserEvent(sender, receiver, eventName, info);
    }
    if (m_active && OnUserEvent) {
        OnUserEvent(sender, receiver, eventName, info);
    }
}

// --- user events -------------------------------------------------------------------------------

void TDataSetsContainer::BroadcastEvent(TObject* sender, const std::string& receiverMask,
                                        const std::string& eventName, std::string& info) {
    std::vector<TComponent*> walk = m_dataSets;
    m_walks.push_back(&walk);
    const std::string mask = AnsiUpperCase(receiverMask);
    TOnExit unlist([this, &walk] { std::erase(m_walks, &walk); });
    for (TComponent* entry : walk) {
        // The cast gives null both for an entry blanked during the walk and for a component of
        // another class, so one test skips both.
        auto* dataSet = dynamic_cast<TpDVXDataSet*>(entry);
        if (dataSet == nullptr) {
            continue;
        }
        if (!mask.empty()) {
            const std::string owner =
                dataSet->Owner() != nullptr ? dataSet->Owner()->Name() : std::string();
            // Owner "Form1" and name "Orders" are compared as "FORM1.ORDERS", which the mask
            // "form1.*" matches once raised to upper case. Without an owner the text is ".ORDERS".
            if (!WildcardCompare(AnsiUpperCase(owner + "." + dataSet->Name()), mask)) {
                continue;
            }
        }
        if (dataSet->ReceiveEvents().Count() > 0 &&
            IndexOfMask(dataSet->ReceiveEvents(), eventName, false) < 0) {
            continue;
        }
        dataSet->UserEvent(sender, eventName, info);
    }
}
