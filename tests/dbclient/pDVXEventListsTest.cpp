/*
 * Checks a list of component-bound handlers: how it numbers and compares them, how it drops those
 * of a destroyed component, and how a call round copes with handlers that edit the list. The
 * handlers write to one shared log, so a test must clear it before reading it.
 */
#include "dbclient/pDVXEventLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

struct Form : TComponent {
    using TComponent::TComponent;
    void OnA(TObject*) { calls.push_back(Name() + ".A"); }
    void OnB(TObject*) { calls.push_back(Name() + ".B"); }
};

struct Named : Form {
    explicit Named(const char* name) { SetName(name); }
};

} // namespace

TEST(CallBackList, AddsOnceRemovesAllAndIndexes) {
    TNotifyEventList list;
    Named f("f");
    Named g("g");
    EXPECT_EQ(list.Add({&f, &Form::OnA}), 0);
    EXPECT_EQ(list.Add({&g, &Form::OnA}), 1);
    EXPECT_EQ(list.Add({&f, &Form::OnA}), 0); // already present
    EXPECT_EQ(list.Add({&f, &Form::OnB}), 2);
    EXPECT_EQ(list.Add({}), -1);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.IndexOf({&f, &Form::OnB}), 2);
    EXPECT_EQ(list.IndexOf({&g, &Form::OnB}), -1);
    EXPECT_EQ(list.Items(1), TNotifyMethod(&g, &Form::OnA));
    EXPECT_FALSE(list.Items(3));
    EXPECT_FALSE(list.Items(-1));
    // Only the pair of f and OnA goes; f's OnB stays and slides from index 2 to 1.
    list.Remove({&f, &Form::OnA});
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf({&f, &Form::OnB}), 1);
}

TEST(CallBackList, ForgetsHandlersOfADestroyedComponent) {
    TNotifyEventList list;
    Named keep("keep");
    auto* form = new Named("form");
    list.Add({form, &Form::OnA});
    list.Add({&keep, &Form::OnA});
    list.Add({form, &Form::OnB});
    // Both handlers of form go, the first and the last entry, so keep slides from 1 to 0.
    delete form;
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0), TNotifyMethod(&keep, &Form::OnA));
}

TEST(CallBackList, CallAllSurvivesHandlersThatChangeTheList) {
    calls.clear();
    TNotifyEventList list;
    Named a("a");
    Named b("b");
    Named c("c");
    struct Remover : Form {
        TNotifyEventList* list = nullptr;
        Form* victim = nullptr;
        Form* late = nullptr;
        void Run(TObject*) {
            calls.push_back("remover");
            list->Remove({victim, &Form::OnA});
            list->Add({late, &Form::OnB});
        }
    } remover;
    remover.list = &list;
    remover.victim = &b;
    remover.late = &c;
    list.Add({&a, &Form::OnA});
    list.Add({&remover, &Remover::Run});
    list.Add({&b, &Form::OnA});
    // b is removed before its turn, and c.B joins too late for the running round, so neither is
    // called.
    list.CallAll(&list, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"a.A", "remover"}));
    calls.clear();
    // The list now holds a.A, remover, c.B and runs from the end; remover's second Add finds c.B
    // present.
    list.CallAll(&list, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"c.B", "remover", "a.A"}));
}
