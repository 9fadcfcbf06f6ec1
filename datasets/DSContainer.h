// TDataSetsContainer: one place for the events of many TpDVXDataSet instances. Every data set
// whose Container is this one reports its events and its post and delete errors here.
// Containers chain through MasterContainer: a master hears every event before the container
// below it and registers the data sets of the whole chain below it. User events travel by
// name from any sender to the registered data sets whose owner-qualified name matches a
// mask.
//
// Ownership: the container owns nothing. It refers to its master and to the registered
// data sets; free notifications clear both.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datasets/pDVXDataSet.h"

using TOnDataSetEvent = std::function<void(TDataSet* dataSet, TKindDataSetEvent event)>;
using TOnDataSetError = std::function<void(TDataSet* dataSet, TKindDataSetError event,
                                           EDatabaseError& error, TDataAction& action)>;

class TDataSetsContainer : public TCustomDataSetsContainer {
public:
    explicit TDataSetsContainer(TComponent* owner = nullptr) : TCustomDataSetsContainer(owner) {}
    // The registered data sets leave the master's chain.
    ~TDataSetsContainer() override;

    // An inactive container calls none of its handlers but still passes events up.
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    TDataSetsContainer* MasterContainer() const { return m_master; }
    // The registered data sets leave the old master's chain and join the new one's.
    // Exception "Circular link is not allowed." (the old master stays) when `master` is this
    // container or has it among its own masters.
    void SetMasterContainer(TDataSetsContainer* master);
    void CheckCircularLink(const TDataSetsContainer* master) const;

    // This container's data sets and those of the containers below it, each once, in the
    // order they came.
    const std::vector<TComponent*>& DataSets() const { return m_dataSets; }
    // Registers here and up the master chain; nothing for null.
    void AddDataSet(TComponent* dataSet) override;
    // Unregisters here and up the master chain.
    void RemoveDataSet(TComponent* dataSet) override;

    // Each goes to the master first (which passes it on up), then to this container's
    // handler while Active.
    void NotifyDataSetEvent(TDataSet* dataSet, TKindDataSetEvent event) override;
    void NotifyDataSetError(TDataSet* dataSet, TKindDataSetError event, EDatabaseError& error,
                            TDataAction& action) override;
    void NotifyUserEvent(TObject* sender, TDataSet* receiver, const std::string& eventName,
                         std::string& info) override;

    // To each registered TpDVXDataSet in turn whose owner's name, ".", and name match
    // `receiverMask` (wildcards * and ?, letter case ignored; an empty mask matches all) and
    // whose ReceiveEvents is empty or has a mask matching `eventName`: its UserEvent. Data
    // sets freed or unregistered meanwhile (by a handler, or by "CLOSE" and "OPEN") are
    // skipped; those registered meanwhile wait for the next broadcast.
    virtual void BroadcastEvent(TObject* sender, const std::string& receiverMask,
                                const std::string& eventName, std::string& info);

    TOnDataSetEvent OnDataSetEvent;
    TOnDataSetError OnDataSetError;
    TUserEvent OnUserEvent;

    // A freed data set leaves the list; a freed master leaves MasterContainer.
    void Notification(TComponent* component, TOperation operation) override;

private:
    void Unregister(const TComponent* dataSet);

    bool m_active = true;
    TDataSetsContainer* m_master = nullptr;
    std::vector<TComponent*> m_dataSets;
    // The snapshots of the broadcasts under way: a data set that leaves is blanked in each.
    std::vector<std::vector<TComponent*>*> m_walks;
};
