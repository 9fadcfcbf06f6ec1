/*
 * Checks a handler made of an object and one of its member functions: two are equal when both
 * parts match, a call runs the member on its object, and an empty one converts to false. The local
 * classes count their calls, so a test can tell which body ran, and one has no TObject base, for
 * the case where Object() returns null.
 */
#include "platform/core/Method.h"

#include <gtest/gtest.h>

#include "platform/core/Component.h"

namespace {

struct Listener : TComponent {
    int calls = 0;
    TObject* lastSender = nullptr;
    void Changed(TObject* sender) {
        ++calls;
        lastSender = sender;
    }
    void Other(TObject*) {}
    virtual void Virtual(TObject*) { ++calls; }
};

struct Derived : Listener {
    // Adds 10, not 1, so after one Changed call a total of 11 proves that the override ran; the
    // base body would give 2.
    void Virtual(TObject*) override { calls += 10; }
};

struct Plain {
    int calls = 0;
    void Changed(TObject*) { ++calls; }
    void Look(TObject*) const {}
};

} // namespace

TEST(Method, ComparesByObjectAndMember) {
    Listener a;
    Listener b;
    EXPECT_EQ(TNotifyMethod(&a, &Listener::Changed), TNotifyMethod(&a, &Listener::Changed));
    EXPECT_NE(TNotifyMethod(&a, &Listener::Changed), TNotifyMethod(&b, &Listener::Changed));
    EXPECT_NE(TNotifyMethod(&a, &Listener::Changed), TNotifyMethod(&a, &Listener::Other));
    EXPECT_EQ(TNotifyMethod(&a, &Listener::Virtual), TNotifyMethod(&a, &Listener::Virtual));
    EXPECT_NE(TNotifyMethod(&a, &Listener::Virtual), TNotifyMethod(&a, &Listener::Changed));
    EXPECT_EQ(TNotifyMethod(), TNotifyMethod());
    EXPECT_NE(TNotifyMethod(), TNotifyMethod(&a, &Listener::Changed));
    Plain p;
    // The two member pointers differ in type, one being const, and still have to compare as
    // different.
    EXPECT_NE(TNotifyMethod(&p, &Plain::Changed), TNotifyMethod(&p, &Plain::Look));
}

TEST(Method, CallsTheMemberOnItsObject) {
    Derived d;
    Listener& base = d;
    TNotifyMethod handler(&d, &Listener::Changed);
    handler(&base);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(d.lastSender, &base);
    TNotifyMethod(&base, &Listener::Virtual)(nullptr); // virtual dispatch is kept
    EXPECT_EQ(d.calls, 11);
    EXPECT_FALSE(TNotifyMethod());
    EXPECT_TRUE(handler);
}

TEST(Method, KnowsItsObjectWhenItIsATObject) {
    Listener l;
    Plain p;
    EXPECT_EQ(TNotifyMethod(&l, &Listener::Changed).Object(), &l);
    EXPECT_EQ(TNotifyMethod(&p, &Plain::Changed).Object(), nullptr);
}
