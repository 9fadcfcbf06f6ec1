// The event container: notifications that reach the masters first, registration along the
// chain and its changes, refused circular links, freed data sets, masters and containers,
// and user events broadcast by owner-qualified masks and accepted by ReceiveEvents masks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datasets/DSContainer.h"
#include "platform/core/Exceptions.h"

namespace {

// Three containers write their notifications to one shared log and data sets write theirs to a
// second list, so the order of calls can be compared with a list of strings. Tests link containers
// with SetMasterContainer, attach data sets with SetContainer, then fire a Notify call or
// BroadcastEvent, or change the chain and look at DataSets(). Containers are heap objects owned by
// holder, while a data set belongs to a form or to nothing. A test can therefore delete one midway
// and check what the survivors still refer to.
class Containers : public ::testing::Test {
protected:
    Containers() {
        form1.SetName("Form1");
        form2.SetName("Form2");
        a = NewContainer("A");
        b = NewContainer("B");
        c = NewContainer("C");
    }
    // Data sets go before the containers they may be registered with. Doing this here rather than
    // in the fields' own destructors matters because log and received are declared last and so
    // destroyed first: a handler run after that would push into a dead vector.
    ~Containers() override {
        form1.DestroyComponents();
        form2.DestroyComponents();
        holder.DestroyComponents();
    }

    TDataSetsContainer* NewContainer(const std::string& name) {
        auto* container = new TDataSetsContainer(&holder);
        container->SetName(name);
        // The name is captured by value because the parameter is gone once NewContainer returns.
        // Events are logged by their enum number, so deAfterScroll shows up as "event 15".
        container->OnDataSetEvent = [this, name](TDataSet*, TKindDataSetEvent event) {
            log.push_back(name + " event " + std::to_string(event));
        };
        container->OnDataSetError = [this, name](TDataSet*, TKindDataSetError event,
                                                 EDatabaseError&, TDataAction& action) {
            log.push_back(name + " error " + std::to_string(event));
            action = daAbort;
        };
        container->OnUserEvent = [this, name](TObject*, TDataSet* receiver,
                                              const std::string& eventName, std::string& info) {
            log.push_back(name + " user " + eventName + " " + receiver->Name());
            // Appending rather than assigning lets info record the order of the handlers: a master
            // A followed by B gives "AB".
            info += name;
        };
        return container;
    }
    TpDVXDataSet* NewDataSet(TComponent* owner, const std::string& name) {
        auto* dataSet = new TpDVXDataSet(owner);
        dataSet->SetName(name);
        dataSet->OnUserEvent = [this](TObject*, TDataSet* receiver, const std::string& eventName,
                                      std::string&) {
            received.push_back(receiver->Name() + " " + eventName);
        };
        return dataSet;
    }

    TComponent holder;
    TComponent form1;
    TComponent form2;
    TDataSetsContainer* a;
    TDataSetsContainer* b;
    TDataSetsContainer* c;
    std::vector<std::string> log;
    std::vector<std::string> received;
};

using Texts = std::vector<std::string>;
using Components = std::vector<TComponent*>;

TEST_F(Containers, MastersHearFirstAndInactiveContainersStaySilent) {
    b->SetMasterContainer(a);
    TpDVXDataSet* ds = NewDataSet(&form1, "q1");
    // Attaching to b alone also registers the data set with b's master, so both lists hold it.
    ds->SetContainer(b);
    EXPECT_EQ(b->DataSets(), Components{ds});
    EXPECT_EQ(a->DataSets(), Components{ds});

    b->NotifyDataSetEvent(ds, deAfterScroll);
    EDatabaseError error("refused");
    TDataAction action = daFail;
    b->NotifyDataSetError(ds, deOnPostError, error, action);
    std::string info;
    b->NotifyUserEvent(nullptr, ds, "PING", info);
    EXPECT_EQ(log, (Texts{"A event 15", "B event 15", "A error 1", "B error 1", "A user PING q1",
                          "B user PING q1"}));
    EXPECT_EQ(action, daAbort);
    EXPECT_EQ(info, "AB");

    log.clear();
    // An inactive container skips only its own handler. The notification still climbs to a, so the
    // log holds A's line without B's.
    b->SetActive(false);
    b->NotifyDataSetEvent(ds, deBeforeOpen);
    EXPECT_EQ(log, Texts{"A event 0"});
}

TEST_F(Containers, ChangingTheMasterMovesTheDataSetsAlongTheChain) {
    c->SetMasterContainer(b);
    b->SetMasterContainer(a);
    TpDVXDataSet* ds = NewDataSet(&form1, "q1");
    ds->SetContainer(c);
    EXPECT_EQ(a->DataSets(), Components{ds});

    // With c under b and b under a, putting a under c would close the loop a-c-b-a; b under itself
    // is the shortest loop. The checks after the loop show that a refusal leaves the existing
    // links as they were.
    const std::pair<TDataSetsContainer*, TDataSetsContainer*> refused[] = {{a, c}, {b, b}};
    for (const auto& [target, master] : refused) {
        SCOPED_TRACE(target->Name() + " under " + master->Name());
        try {
            target->SetMasterContainer(master);
            ADD_FAILURE() << "linked";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Circular link is not allowed.");
        }
    }
    EXPECT_EQ(a->MasterContainer(), nullptr);
    EXPECT_EQ(b->MasterContainer(), a);

    // Relinking c from b straight to a takes ds out of b, while a, which had it through b before,
    // must still list it exactly once.
    c->SetMasterContainer(a);
    EXPECT_TRUE(b->DataSets().empty());
    EXPECT_EQ(a->DataSets(), Components{ds});
    // Without a master c keeps its own data set; only the former master loses it.
    c->SetMasterContainer(nullptr);
    EXPECT_TRUE(a->DataSets().empty());
    EXPECT_EQ(c->DataSets(), Components{ds});
}

TEST_F(Containers, FreedDataSetsMastersAndContainersLeaveTheChain) {
    b->SetMasterContainer(a);
    TpDVXDataSet* first = NewDataSet(&form1, "q1");
    TpDVXDataSet* second = NewDataSet(&form1, "q2");
    first->SetContainer(b);
    second->SetContainer(b);
    delete first;
    EXPECT_EQ(a->DataSets(), Components{second});
    EXPECT_EQ(b->DataSets(), Components{second});

    // Freeing the middle container also withdraws its data sets from the master above. The data
    // set itself belongs to form1 and lives on, with its container pointer cleared.
    delete b;
    EXPECT_TRUE(a->DataSets().empty());
    EXPECT_EQ(second->Container(), nullptr);

    c->SetMasterContainer(a);
    // The link must be cleared on the slave's side, or the SetContainer below would register
    // second with a freed master.
    delete a;
    EXPECT_EQ(c->MasterContainer(), nullptr);
    second->SetContainer(c);
    EXPECT_EQ(c->DataSets(), Components{second});
}

TEST_F(Containers, BroadcastsByOwnerMaskAndReceiveEvents) {
    TpDVXDataSet* q1 = NewDataSet(&form1, "q1");
    TpDVXDataSet* q2 = NewDataSet(&form1, "q2");
    TpDVXDataSet* q3 = NewDataSet(&form2, "q3");
    TpDVXDataSet* loose = NewDataSet(nullptr, "loose");
    q2->ReceiveEvents().SetText("REFRESH*");
    for (TpDVXDataSet* ds : {q1, q2, q3, loose}) {
        ds->SetContainer(a);
    }
    struct Case {
        const char* mask;
        const char* event;
        Texts expected;
    };
    // Masks are compared with "owner.name" ignoring case. A data set without an owner has nothing
    // before the dot, so ".LOOSE" finds it, and an empty mask reaches all four. q2 drops out of
    // PING because its own mask admits only REFRESH names, and the event name arrives in the
    // sender's spelling, as "refreshOne" shows.
    const Case cases[] = {
        {"form1.*", "REFRESHALL", {"q1 REFRESHALL", "q2 REFRESHALL"}},
        {"FORM1.Q?", "refreshOne", {"q1 refreshOne", "q2 refreshOne"}},
        {"Form1.*", "OPEN", {}},
        {"", "PING", {"q1 PING", "q3 PING", "loose PING"}},
        {".LOOSE", "PING", {"loose PING"}},
        {"*.q3", "PING", {"q3 PING"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + c.event);
        received.clear();
        std::string info;
        // q1 would open (and fail) on OPEN: it only ever gets the other names.
        if (std::string(c.event) == "OPEN") {
            // Each line is a separate mask. OPEN fits neither of them, nor q2's single mask, so
            // this case expects no receiver at all.
            q1->ReceiveEvents().SetText("PING\r\nREFRESH*");
        }
        a->BroadcastEvent(nullptr, c.mask, c.event, info);
        q1->ReceiveEvents().Clear();
        EXPECT_EQ(received, c.expected);
    }
    EXPECT_EQ(q1->Active(), false);
    // No form owns this one, so the fixture's cleanup would not free it.
    delete loose;
}

TEST_F(Containers, AHandlerMayFreeOrAddDataSetsDuringABroadcast) {
    TpDVXDataSet* q1 = NewDataSet(&form1, "q1");
    TpDVXDataSet* q2 = NewDataSet(&form1, "q2");
    TpDVXDataSet* q3 = NewDataSet(&form1, "q3");
    for (TpDVXDataSet* ds : {q1, q2, q3}) {
        ds->SetContainer(a);
    }
    TpDVXDataSet* added = nullptr;
    q1->OnUserEvent = [&](TObject*, TDataSet*, const std::string&, std::string&) {
        received.push_back("q1");
        // q2 is freed before its turn, so the broadcast must notice that and pass over it instead
        // of calling a dead object. q4 joins the container at once but is not called in the
        // broadcast already running, which leaves "q1" and "q3 PING".
        delete q2;
        added = NewDataSet(&form1, "q4");
        added->SetContainer(a);
    };
    std::string info;
    a->BroadcastEvent(nullptr, "", "PING", info);
    EXPECT_EQ(received, (Texts{"q1", "q3 PING"}));
    EXPECT_EQ(a->DataSets(), (Components{q1, q3, added}));
}

} // namespace
