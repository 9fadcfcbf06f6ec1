#include "dbclient/pDVXLists.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// An object that records its destruction, to see who frees what.
class TTracked : public TObject {
public:
    TTracked(int id, std::vector<int>& freed) : m_id(id), m_freed(freed) {}
    ~TTracked() override { m_freed.push_back(m_id); }
    int Id() const { return m_id; }

private:
    int m_id;
    std::vector<int>& m_freed;
};

int IdAt(const TObjStringList& list, int index) {
    return dynamic_cast<const TTracked&>(*list.Objects(index)).Id();
}

// "Az", "BU" and "C0" share one hash: (c1 - 32) * 37 + (c2 - 32) stays the same when
// c1 grows by one and c2 falls by 37. So does "D\x0B", which is never stored.
constexpr const char* kCollidingKeys[] = {"Az", "BU", "C0"};
constexpr const char* kAbsentCollidingKey = "D\x0B";

} // namespace

TEST(ObjStringListTests, HashOfShortAndLongKeys) {
    EXPECT_EQ(TObjStringList::Hash(""), 0);
    EXPECT_EQ(TObjStringList::Hash("A"), 33);
    EXPECT_EQ(TObjStringList::Hash("AB"), 33 * 37 + 34);
    for (const char* key : kCollidingKeys) {
        EXPECT_EQ(TObjStringList::Hash(key), 1311) << key;
    }
    EXPECT_EQ(TObjStringList::Hash(kAbsentCollidingKey), 1311);
    // 16 characters: every second one counts, base 39. For "!" (code 33) that is
    // 1 + 39 + ... + 39^7 = 140842348960, which wraps to -891571808 in 32 bits.
    EXPECT_EQ(TObjStringList::Hash(std::string(16, '!')), -891571808);
    // Only the sampled positions 0, 2, ..., 14 count in a key of 16.
    std::string sampled(16, '!');
    sampled[1] = 'x';
    sampled[15] = 'y';
    EXPECT_EQ(TObjStringList::Hash(sampled), -891571808);
    // Below 16 characters every one counts, base 37 with wrap-around.
    EXPECT_EQ(TObjStringList::Hash("abcdefghijklmno"), -2015528520);
}

TEST(ObjStringListTests, HashModeKeepsCollidingKeysApart) {
    std::vector<int> freed;
    {
        TObjStringList list(nullptr, true);
        list.Add("Zz", std::make_unique<TTracked>(9, freed)); // hash 2236
        int id = 0;
        for (const char* key : kCollidingKeys) {
            list.Add(key, std::make_unique<TTracked>(++id, freed));
        }
        list.Add("A", std::make_unique<TTracked>(0, freed)); // hash 33
        ASSERT_EQ(list.Count(), 5);

        // Ascending by hash: A, the three colliding keys, Zz.
        EXPECT_EQ(list.Strings(0), "A");
        EXPECT_EQ(list.Strings(4), "Zz");
        for (int i = 1; i < list.Count(); ++i) {
            EXPECT_LE(TObjStringList::Hash(list.Strings(i - 1)),
                      TObjStringList::Hash(list.Strings(i)));
        }

        id = 0;
        for (const char* key : kCollidingKeys) {
            int index = -1;
            ASSERT_TRUE(list.Find(key, index)) << key;
            EXPECT_EQ(list.Strings(index), key);
            EXPECT_EQ(IdAt(list, index), ++id);
        }

        // Exact keys: another letter case is another key.
        int index = -1;
        EXPECT_FALSE(list.Find("az", index));
        // A missing key of a known hash would go before the run of that hash...
        EXPECT_FALSE(list.Find(kAbsentCollidingKey, index));
        EXPECT_EQ(index, 1);
        // ...or to the end when the run ends the list.
        auto zz = list.Remove("Zz");
        ASSERT_NE(zz, nullptr);
        EXPECT_EQ(dynamic_cast<TTracked&>(*zz).Id(), 9);
        EXPECT_TRUE(freed.empty()); // removing hands the object back, it frees nothing
        EXPECT_FALSE(list.Find(kAbsentCollidingKey, index));
        EXPECT_EQ(index, list.Count());

        // A missing hash: its insertion point.
        EXPECT_FALSE(list.Find("B", index)); // hash 34
        EXPECT_EQ(index, 1);

        // Taking out the middle of a run keeps the others findable.
        auto middle = list.Remove("BU");
        ASSERT_NE(middle, nullptr);
        EXPECT_TRUE(list.Find("Az", index));
        EXPECT_TRUE(list.Find("C0", index));
        EXPECT_FALSE(list.Find("BU", index));
        EXPECT_EQ(list.Remove("BU"), nullptr);
        EXPECT_EQ(list.Count(), 3);
    }
    // The list freed the three it still held (A, Az, C0); the removed ones went with
    // their unique_ptrs.
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{0, 1, 2, 3, 9}));
}

TEST(ObjStringListTests, AddOfAPresentKeyKeepsTheFirstObject) {
    for (bool useHash : {true, false}) {
        SCOPED_TRACE(useHash ? "hash" : "sorted");
        std::vector<int> freed;
        TObjStringList list(nullptr, useHash);
        const int first = list.Add("SELECT 1", std::make_unique<TTracked>(1, freed));
        list.Add("SELECT 2", std::make_unique<TTracked>(2, freed));
        int index = -1;
        ASSERT_TRUE(list.Find("SELECT 1", index));
        EXPECT_EQ(list.Add("SELECT 1", std::make_unique<TTracked>(3, freed)), index);
        EXPECT_EQ(IdAt(list, index), 1);
        EXPECT_EQ(freed, std::vector<int>{3}); // the refused object is not leaked
        EXPECT_EQ(list.Count(), 2);
        EXPECT_GE(first, 0);

        list.ClearObjects();
        EXPECT_EQ(list.Count(), 0);
        std::sort(freed.begin(), freed.end());
        EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(list.Find("SELECT 1", index));
    }
}

TEST(ObjStringListTests, SortedModeIgnoresLetterCase) {
    std::vector<int> freed;
    TObject owner;
    TObjStringList list(&owner, false);
    EXPECT_EQ(list.Owner(), &owner);
    list.Add("beta", std::make_unique<TTracked>(2, freed));
    list.Add("alpha", std::make_unique<TTracked>(1, freed));
    list.Add("Gamma", std::make_unique<TTracked>(3, freed));
    EXPECT_EQ(list.Strings(0), "alpha");
    EXPECT_EQ(list.Strings(2), "Gamma");

    int index = -1;
    EXPECT_TRUE(list.Find("BETA", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.Add("ALPHA", std::make_unique<TTracked>(4, freed)), 0);
    EXPECT_EQ(IdAt(list, 0), 1);
    EXPECT_FALSE(list.Find("delta", index));
    EXPECT_EQ(index, 2);

    auto gamma = list.Remove("GAMMA");
    ASSERT_NE(gamma, nullptr);
    EXPECT_EQ(dynamic_cast<TTracked&>(*gamma).Id(), 3);
    auto first = list.Delete(0);
    EXPECT_EQ(dynamic_cast<TTracked&>(*first).Id(), 1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "beta");
    EXPECT_THROW(list.Objects(5), EStringListError);
}

TEST(SortedListTests, AscendingSetWithBinarySearch) {
    TSortedList list;
    EXPECT_EQ(list.Last(), -1);
    EXPECT_EQ(list.Add(5), 0);
    EXPECT_EQ(list.Add(3), 0);
    EXPECT_EQ(list.Add(9), 2);
    EXPECT_EQ(list.Add(3), 0); // present: its index, nothing added
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), 3);
    EXPECT_EQ(list.Items(1), 5);
    EXPECT_EQ(list.Items(2), 9);
    EXPECT_EQ(list.Last(), 9);

    struct Case {
        int value;
        bool found;
        int index;
    };
    const Case cases[] = {{4, false, 1},  {3, true, 0},   {9, true, 2},
                          {10, false, 3}, {-7, false, 0}, {5, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        int index = -1;
        EXPECT_EQ(list.Find(c.value, index), c.found);
        EXPECT_EQ(index, c.index);
    }

    list.Remove(4); // absent: nothing changes
    EXPECT_EQ(list.Count(), 3);
    list.Remove(5);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(1), 9);
    EXPECT_THROW(list.Items(2), std::out_of_range);
    list.Add(-2);
    EXPECT_EQ(list.Items(0), -2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Last(), -1);
}
