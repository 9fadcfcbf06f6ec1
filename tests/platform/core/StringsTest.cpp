/*
 * Pins down how a string list behaves: splitting and joining text, name=value lines, sorted
 * insertion with its duplicate rules, case handling, change events, saving to a file, and objects
 * that travel with their lines. Each test builds its own lists, so no test depends on another.
 * Many checks compare Text(), where each line ends in CR LF whatever break it came in with, so one
 * comparison covers both contents and order.
 */
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"

TEST(TStringList, TextJoinsWithCrLfAndSplitsAnyBreak) {
    TStringList list;
    // The three kinds of break are mixed on purpose. The last CR ends the third line and does not
    // begin a fourth.
    list.SetText("select *\nfrom LOG\r\nwhere 1=1\r");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "from LOG");
    EXPECT_EQ(list.Text(), "select *\r\nfrom LOG\r\nwhere 1=1\r\n");
    list.SetText("a\r\n\r\nb");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "");
}

TEST(TStringList, NamesAndValues) {
    TStringList list;
    list.Add("user_name=SYSDBA");
    list.Add("password=x=y");
    list.Add("plain");
    EXPECT_EQ(list.Names(0), "user_name");
    // The line is split at its first '=', so the value may contain more of them. The name is
    // matched without regard to case.
    EXPECT_EQ(list.Values("PASSWORD"), "x=y");
    // A line without '=' has no name.
    EXPECT_EQ(list.Names(2), "");
    list.SetValue("password", "");
    EXPECT_EQ(list.Count(), 2);
    list.SetValue("lc_ctype", "WIN1251");
    EXPECT_EQ(list[2], "lc_ctype=WIN1251");
}

TEST(TStringList, SortedListsFollowTheDuplicatesRule) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"b", "A", "c", "a"}) {
        list.Add(s);
    }
    EXPECT_EQ(list.Text(), "A\r\nb\r\nc\r\n");  // "a" ignored: case-insensitive duplicate
    int index = -1;
    EXPECT_TRUE(list.Find("B", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("bb", index));
    // On a miss, Find gives the place where the line would go: "bb" belongs between "b" at 1 and
    // "c" at 2.
    EXPECT_EQ(index, 2);
    // A sorted list chooses the position itself, so inserting at a given one is refused.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("C"), EStringListError);
    list.SetDuplicates(TDuplicates::dupAccept);
    list.Add("b");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Find("b", index));
    EXPECT_EQ(index, 1);  // the first of equal lines
}

TEST(TStringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
    TStringList list;
    list.Add(Utf8ToAnsi("Проверка"));
    EXPECT_EQ(list.IndexOf(Utf8ToAnsi("ПРОВЕРКА")), 0);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf(Utf8ToAnsi("ПРОВЕРКА")), -1);
    EXPECT_THROW(list.Get(5), EStringListError);
}

TEST(TStringList, ChangeEventsFireOncePerUpdate) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.Add("a");
    EXPECT_EQ(changes, 1);
    list.BeginUpdate();
    list.Add("b");
    list.Add("c");
    list.EndUpdate();
    // The two additions inside the update count as one change, reported by EndUpdate.
    EXPECT_EQ(changes, 2);
    list.SetText("x\ny");
    EXPECT_EQ(changes, 3);
}

TEST(TStringList, ChangingFiresBeforeBulkUpdatesAndMayRefuseThem) {
    TStringList list;
    list.Add("a");
    int changing = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.SetText("x\ny");
    EXPECT_EQ(changing, 1);
    list.OnChanging = [](TObject*) { throw Exception("refused"); };
    TStringList other;
    other.Add("z");
    EXPECT_THROW(list.Assign(other), Exception);
    EXPECT_THROW(list.SetText("q"), Exception);
    EXPECT_EQ(list.Text(), "x\r\ny\r\n");
    // The refused calls leave no update open; otherwise later changes would go unreported.
    EXPECT_EQ(list.UpdateCount(), 0);
}

TEST(TStringList, SaveAndLoadRoundTrip) {
    TStringList list;
    list.SetText("one\ntwo");
    std::string file = testing::TempDir() + "strings-roundtrip.txt";
    list.SaveToFile(file);
    TStringList loaded;
    loaded.LoadFromFile(file);
    EXPECT_TRUE(loaded.Equals(list));
    EXPECT_THROW(loaded.LoadFromFile(file + ".missing"), EOSError);
}

TEST(TStringList, MoveAndExchangeKeepObjectsWithTheirLines) {
    TObject a;
    TObject b;
    TObject c;
    TStringList list;
    list.AddObject("a", &a);
    list.AddObject("b", &b);
    list.AddObject("c", &c);
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };

    // The target is the line's index after the move: a, b, c becomes b, c, a.
    list.Move(0, 2);
    EXPECT_EQ(list.Text(), "b\r\nc\r\na\r\n");
    EXPECT_EQ(list.GetObject(2), &a);
    list.Move(2, 0);
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(list.GetObject(0), &a);
    list.Exchange(0, 2);
    EXPECT_EQ(list.Text(), "c\r\nb\r\na\r\n");
    EXPECT_EQ(list.GetObject(0), &c);
    EXPECT_EQ(list.GetObject(2), &a);
    EXPECT_EQ(changes, 3);

    // A bad index or a sorted list refuses before anything is lost.
    EXPECT_THROW(list.Move(0, 3), EStringListError);
    // Sorting turns c, b, a into a, b, c, so the text below shows all three lines still there
    // after both refused moves.
    list.SetSorted(true);
    EXPECT_THROW(list.Move(0, 1), EStringListError);
    EXPECT_EQ(list.Text(), "a\r\nb\r\nc\r\n");
}
