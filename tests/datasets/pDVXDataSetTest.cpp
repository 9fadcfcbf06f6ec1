// The extended data set: record numbers and counts over visible rows and what changes them,
// the cost of counting while scrolling, the server's record count of plain, grouped,
// DISTINCT and UNION selects, event forwarding to a container, user events, lookups and the
// repository's statement texts.
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DataSetTestSupport.h"
#include "dbclient/dvx.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// The events and user events a container receives, as text.
class RecordingContainer : public TCustomDataSetsContainer {
public:
    using TCustomDataSetsContainer::TCustomDataSetsContainer;

    // The list mirrors which data sets are attached at the moment, so the tests can check both
    // that attaching registers and that detaching removes.
    void AddDataSet(TComponent* dataSet) override { registered.push_back(dataSet); }
    void RemoveDataSet(TComponent* dataSet) override {
        registered.erase(std::remove(registered.begin(), registered.end(), dataSet),
                         registered.end());
    }
    // The event goes into the log as its bare number, so the expected lists in the tests depend on
    // the values of TKindDataSetEvent.
    void NotifyDataSetEvent(TDataSet* /*dataSet*/, TKindDataSetEvent event) override {
        log->push_back("container " + std::to_string(event));
    }
    void NotifyDataSetError(TDataSet* /*dataSet*/, TKindDataSetError event,
                            EDatabaseError& /*error*/, TDataAction& /*action*/) override {
        log->push_back("container error " + std::to_string(event));
    }
    void NotifyUserEvent(TObject* /*sender*/, TDataSet* /*receiver*/, const std::string& name,
                         std::string& info) override {
        log->push_back("container user " + name);
        // Appending to the caller's string lets a test see that the container's change to info
        // gets back to whoever raised the user event.
        info += "+container";
    }

    std::vector<TComponent*> registered;
    // Has to be set before the first notification, since the Notify methods use it unchecked. The
    // log it points at belongs to the test.
    std::vector<std::string>* log = nullptr;
};

// One database serves the whole suite, while each test gets its own data set and a filterCalls
// that starts at 0. NUMS is refilled before each test; LOG and DVX$DATASETS_INFO are filled once
// and shared, so a test that changed them would affect the later ones.
class ExtendedDataSet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE NUMS (ID INTEGER NOT NULL PRIMARY KEY, GRP INTEGER, "
                        "NAME VARCHAR(10))");
        shared->Execute("CREATE TABLE DVX$DATASETS_INFO (DS_ID INTEGER, SELECT_SQL BLOB SUB_TYPE "
                        "TEXT, UPDATE_SQL BLOB SUB_TYPE TEXT, INSERT_SQL BLOB SUB_TYPE TEXT, "
                        "DELETE_SQL BLOB SUB_TYPE TEXT, REFRESH_SQL BLOB SUB_TYPE TEXT, "
                        "KEY_FIELD VARCHAR(31), NAME_GENERATOR VARCHAR(31), "
                        "DESCRIPTION VARCHAR(100))");
        // The row that data set ID 5 refers to. ASCII_CHAR(10) stores a bare line feed inside the
        // select, and the insert, delete and refresh texts are NULL.
        shared->Execute("INSERT INTO DVX$DATASETS_INFO VALUES (5, 'select ID, NAME from NUMS' || "
                        "ASCII_CHAR(10) || 'where ID <= 2', 'update NUMS set NAME = :NAME where "
                        "ID = :OLD_ID', NULL, NULL, NULL, 'ID', 'GEN_NUMS', 'Numbers')");
        shared->FillLog(500);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        shared->Execute("DELETE FROM NUMS");
        // Groups follow from MOD(ID, 3): 3, 6, 9 and 12 are in group 0, 1, 4, 7 and 10 in group 1,
        // and 2, 5, 8 and 11 in group 2. The counts 8 and 4 expected further down rest on this.
        shared->Execute("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 12) DO BEGIN "
                        "INSERT INTO NUMS VALUES (:I, MOD(:I, 3), 'n' || :I); I = I + 1; END END");
        ds = shared->NewPDataSet("select * from NUMS order by ID", "nums");
        ds->UpdateSQL().SetText("update NUMS set GRP = :GRP, NAME = :NAME where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from NUMS where ID = :OLD_ID");
        ds->InsertSQL().SetText("insert into NUMS values (:ID, :GRP, :NAME)");
    }
    // The data set goes before the transaction is committed. The commit keeps what the test
    // changed, which does no harm to the next test because SetUp empties NUMS first.
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    // Hides the rows whose ID is in `hidden`, counting the filter's calls.
    void HideIds(std::set<int> hidden) {
        // The set is captured by value because the handler runs long after this call has returned
        // and its parameter is gone.
        ds->OnFilterRecord = [this, hidden](TDataSet* dataSet, bool& accept) {
            ++filterCalls;
            accept = hidden.count(dataSet->FieldByName("ID")->AsInteger()) == 0;
        };
        ds->SetOptions(ds->Options() + TpDVXDsOptions{poVisibleRecno});
        ds->SetFiltered(true);
    }
    // Hides the rows of group 0, as the server has them now.
    void HideGroupZero() {
        // The verdict depends on the GRP value of the row itself, so an edit or a refresh can move
        // a row out of the filter. With HideIds the verdict stays fixed for an ID.
        ds->OnFilterRecord = [this](TDataSet* dataSet, bool& accept) {
            ++filterCalls;
            accept = dataSet->FieldByName("GRP")->AsInteger() != 0;
        };
        ds->SetOptions(ds->Options() + TpDVXDsOptions{poVisibleRecno});
        ds->SetFiltered(true);
    }
    // The select must yield a 64-bit integer, as count(*) does; for another type any_cast throws.
    // A transaction started here stays active and is committed in TearDown.
    std::int64_t ServerValue(const std::string& sql) {
        if (!shared->tr->Active()) {
            shared->tr->StartTransaction();
        }
        return std::any_cast<std::int64_t>(SelectValue(*shared->tr, sql));
    }
    // (ID, RecNo) of every visible row.
    std::vector<std::pair<int, int>> Numbering() {
        std::vector<std::pair<int, int>> rows;
        // The walk leaves the data set at its end, so a check of the current row has to come
        // before this call.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            rows.emplace_back(ds->FieldByName("ID")->AsInteger(), ds->RecNo());
        }
        return rows;
    }

    static DataSetDatabase* shared;
    TestPDataSet* ds = nullptr;
    int filterCalls = 0;
};

DataSetDatabase* ExtendedDataSet::shared = nullptr;

TEST_F(ExtendedDataSet, RecordNumbersCountVisibleRowsOnly) {
    struct Case {
        const char* sql;
        std::set<int> hidden;
        std::vector<std::pair<int, int>> numbering; // ID, RecNo
        std::vector<std::pair<int, int>> jumps;     // RecNo set, ID reached
    };
    // In the first case 3 and 5 are hidden, so ID 4 is visible row 3 and ID 7 is row 5. The jumps
    // go forwards and backwards, and the last one asks for row 9 of 5 and ends on the last visible
    // row, ID 7.
    const Case cases[] = {
        {"select * from NUMS where ID <= 7 order by ID",
         {3, 5},
         {{1, 1}, {2, 2}, {4, 3}, {6, 4}, {7, 5}},
         {{1, 1}, {3, 4}, {5, 7}, {4, 6}, {2, 2}, {9, 7}}},
        {"select * from NUMS order by ID",
         {3, 10},
         {{1, 1}, {2, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {11, 9}, {12, 10}},
         {{5, 6}, {9, 11}, {10, 12}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ds->SelectSQL().SetText(c.sql);
        HideIds(c.hidden);
        ds->Open();
        EXPECT_EQ(Numbering(), c.numbering);
        // Numbering has walked to the end by now, so the count covers the whole result and not
        // just the rows fetched on opening.
        EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.numbering.size()));
        for (const auto& [recNo, id] : c.jumps) {
            ds->SetRecNo(recNo);
            EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), id) << "RecNo " << recNo;
        }
        ds->Close();
        ds->SetFiltered(false);
    }

    // Without poVisibleRecno the numbers are the cache's.
    ds->SelectSQL().SetText("select * from NUMS where ID <= 7 order by ID");
    HideIds({3, 5});
    // HideIds has just switched the option on, so it is taken out again while the filter stays
    // active. ID 7 then has number 7 instead of 5, because the hidden rows 3 and 5 are counted
    // too.
    ds->SetOptions(ds->Options() - TpDVXDsOptions{poVisibleRecno});
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->RecNo(), 7);
    EXPECT_EQ(ds->RecordCount(), 7);
}

TEST_F(ExtendedDataSet, TheVisibleCountFollowsDeletesPostsRefreshesAndReopens) {
    // The refresh reads GRP, the field the filter judges by, so refreshing a row can hide it.
    ds->RefreshSQL().SetText("select GRP from NUMS where ID = :ID");
    HideGroupZero();
    ds->Open();
    ds->FetchAll();
    EXPECT_EQ(ds->RecordCount(), 8);

    ds->Delete(); // ID 1
    EXPECT_EQ(ds->RecordCount(), 7);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);

    // The count drops from 7 to 6 when the post puts ID 2 into group 0. ID 3 is hidden already, so
    // the cursor goes on to ID 4.
    ds->Edit(); // ID 2 leaves the filter
    ds->FieldByName("GRP")->SetAsInteger(0);
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);

    // This update bypasses the data set, whose cached row keeps group 1 until Refresh fetches the
    // new value. The row then disappears and ID 5 becomes current.
    ExecuteImmediate(*shared->tr, "update NUMS set GRP = 0 where ID = 4");
    ds->Refresh();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(Numbering(),
              (std::vector<std::pair<int, int>>{{5, 1}, {7, 2}, {8, 3}, {10, 4}, {11, 5}}));

    // As many rows after a re-open as before, other ones hidden.
    ExecuteImmediate(*shared->tr, "insert into NUMS values (13, 0, 'n13')");
    // After these changes 3, 6 and 10 are in group 1, 8 and 11 in group 2 and the rest in group 0.
    // The total is 5 again, so a count left over from before the close would go unnoticed;
    // comparing the numbering as well shows which rows are visible.
    ExecuteImmediate(*shared->tr, "update NUMS set GRP = 1 where ID in (3, 6)");
    ExecuteImmediate(*shared->tr, "update NUMS set GRP = 0 where ID in (5, 7)");
    ds->Close();
    ds->Open();
    ds->FetchAll();
    EXPECT_EQ(ds->RecordCount(), 5);
    EXPECT_EQ(Numbering(),
              (std::vector<std::pair<int, int>>{{3, 1}, {6, 2}, {8, 3}, {10, 4}, {11, 5}}));
}

TEST_F(ExtendedDataSet, CountingWhileScrollingTestsEachRowOnce) {
    ds->SelectSQL().SetText("select * from LOG order by ID");
    ds->OnFilterRecord = [this](TDataSet* dataSet, bool& accept) {
        ++filterCalls;
        // IDs divisible by 5 are hidden, 100 of the 500 rows, which leaves 400.
        accept = dataSet->FieldByName("ID")->AsInteger() % 5 != 0;
    };
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poVisibleRecno});
    ds->SetFiltered(true);
    ds->Open();
    int rows = 0;
    for (; !ds->Eof(); ds->Next()) {
        ++rows;
        EXPECT_EQ(ds->RecNo(), rows);
        // Asking for the count on every row is the point of the loop: counting from the start each
        // time would push the filter calls far beyond the limit of 1500 checked below.
        ASSERT_GE(ds->RecordCount(), rows);
    }
    EXPECT_EQ(rows, 400);
    EXPECT_EQ(ds->RecordCount(), 400);
    // Each of the 500 rows is judged when it is read and once when it is counted.
    EXPECT_LE(filterCalls, 3 * 500);
    const int calls = filterCalls;
    // With all rows counted, asking again must not call the filter at all.
    EXPECT_EQ(ds->RecordCount(), 400);
    EXPECT_EQ(filterCalls, calls);
}

TEST_F(ExtendedDataSet, TheServerCountsTheRowsOfTheWholeSelect) {
    // The expected group counts are taken from the server instead of being written down.
    // count(distinct) skips NULL while GROUP BY and DISTINCT give it a row, so the comparison
    // relies on both columns having no NULLs.
    const std::int64_t rules = ServerValue("select count(distinct RULE) from LOG");
    const std::int64_t protocols = ServerValue("select count(distinct CONNIPPROTO) from LOG");
    ASSERT_GT(rules, 1);
    struct Case {
        std::string sql;
        std::int64_t expected;
    };
    // MIN_ID is set to 10, so ID > :MIN_ID leaves 490 of 500 rows. The union adds IDs 1 to 3 to
    // those, which makes 493.
    const Case cases[] = {
        {"select * from LOG", 500},
        {"select * from LOG where ID > :MIN_ID order by ID", 490},
        {"select RULE, count(*) from LOG group by RULE", rules},
        {"select RULE, sum(ORIGSENT) from LOG\r\nwhere ID > :MIN_ID\r\ngroup by RULE order by 2",
         rules},
        {"select distinct CONNIPPROTO from LOG", protocols},
        {"select ID from LOG where ID <= 3 union select ID from LOG where ID > :MIN_ID", 493},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ds->SelectSQL().SetText(c.sql);
        ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psAskRecordCount});
        // Selects without MIN_ID give a null pointer here and need no value. The others must have
        // it before Open, when the select and its count run.
        if (TDVXXSQLVAR* param = ds->FindSelectParam("MIN_ID")) {
            param->SetAsInteger(10);
        }
        ds->Open();
        EXPECT_EQ(ds->ServerRecordCount(), c.expected);
        EXPECT_EQ(ds->RecordCount(), c.expected) << "before the rows are fetched";
        ds->Close();
    }
}

TEST_F(ExtendedDataSet, TheRecordCountStatementCanBeGivenAndItsFailureIsNamed) {
    ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psAskRecordCount});
    // The select itself returns 12 rows, so a count of 4, the size of group 1, shows that the text
    // from the handler was run.
    ds->OnAskRecordCount = [](TDVXDataSet*, std::string& text) {
        text = "select count(*) from NUMS where GRP = 1";
    };
    ds->Open();
    EXPECT_EQ(ds->ServerRecordCount(), 4);
    ds->Close();
    ds->OnAskRecordCount = [](TDVXDataSet*, std::string& text) {
        text = "select count(*) from NO_SUCH_TABLE";
    };
    try {
        ds->Open();
        ADD_FAILURE() << "no error";
    } catch (const EDVXError&) {
        // A plain EDVXError fails the test: the error has to arrive as a different exception that
        // names the data set.
        ADD_FAILURE() << "the server's error passed unchanged";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "dm.nums unable to get number of records");
    }
    EXPECT_FALSE(ds->Active());
}

TEST_F(ExtendedDataSet, EventsReachTheContainerFirst) {
    std::vector<std::string> log;
    // The module owns the container, but the test deletes it itself while the local log it writes
    // to still exists.
    auto* container = new RecordingContainer(&shared->module);
    container->log = &log;
    ds->SetContainer(container);
    EXPECT_EQ(container->registered, std::vector<TComponent*>{ds});
    ds->BeforeEdit = [&](TDataSet*) { log.push_back("user BeforeEdit"); };
    ds->BeforeCancel = [&](TDataSet*) { log.push_back("user BeforeCancel"); };
    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("y");
    ds->Post();
    ds->Edit();
    ds->Cancel();
    ds->Close();
    // Open gives 0, 1 and 15, Next 14 and 15, Edit 6 and 7, Post 8 and 9, Cancel 10 and 11, Close
    // 2 and 3. The user's BeforeEdit follows the container's 6, whereas BeforeCancel comes before
    // the container's 10.
    const std::vector<std::string> expected = {
        "container 0",  "container 1",     "container 15", "container 14",      "container 15",
        "container 6",  "user BeforeEdit", "container 7",  "container 8",       "container 9",
        "container 6",  "user BeforeEdit", "container 7",  "user BeforeCancel", "container 10",
        "container 11", "container 2",     "container 3"};
    EXPECT_EQ(log, expected);

    ds->Open();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(2); // the key exists
    ds->OnPostError = [&](TDataSet*, EDatabaseError&, TDataAction& action) {
        log.push_back("user OnPostError");
        // daAbort turns the database error into a silent EAbort, which is what Post is expected to
        // throw.
        action = daAbort;
    };
    log.clear();
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(log,
              (std::vector<std::string>{"container 8", "container error 1", "user OnPostError"}));
    ds->Cancel();

    // Deleting the container while it is still attached must clear the data set's pointer to it.
    delete container;
    EXPECT_EQ(ds->Container(), nullptr);
}

TEST_F(ExtendedDataSet, UserEventsByName) {
    std::vector<std::string> log;
    RecordingContainer container(nullptr);
    container.log = &log;
    ds->SetContainer(&container);
    ds->OnUserEvent = [&](TObject*, TDataSet* receiver, const std::string& name, std::string&) {
        log.push_back("user " + name + (receiver->Active() ? " open" : " closed"));
    };
    std::string info;
    ds->UserEvent(nullptr, "OPEN", info);
    ds->UserEvent(nullptr, "close", info);
    ds->UserEvent(nullptr, "RefreshAll", info);
    // "OPEN" and "close" are carried out whatever their case, before the user's handler runs,
    // which therefore sees the new state. They reach the container as ordinary open and close
    // events; RefreshAll goes to NotifyUserEvent, so info is extended once.
    EXPECT_EQ(log, (std::vector<std::string>{"container 0", "container 1", "container 15",
                                             "user OPEN open", "container 2", "container 3",
                                             "user close closed", "container user RefreshAll",
                                             "user RefreshAll closed"}));
    EXPECT_EQ(info, "+container");
    // The data set outlives this local container, so it is detached before the test ends.
    ds->SetContainer(nullptr);
    EXPECT_TRUE(container.registered.empty());
}

TEST_F(ExtendedDataSet, LookupsOfFieldsAndParameters) {
    ds->SelectSQL().SetText("select * from NUMS where ID > :LOW order by ID");
    // The parameter is written :LOW in the select, so the lookup ignores case. SelectParamByName
    // must return the same object, and it throws for an unknown name.
    TDVXXSQLVAR* low = ds->FindSelectParam("low");
    ASSERT_NE(low, nullptr);
    low->SetAsInteger(10);
    EXPECT_EQ(&ds->SelectParamByName("LOW"), low);
    try {
        ds->SelectParamByName("HIGH");
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Parameter \"HIGH\" does not exist in dm.nums");
    }
    ds->Open();
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{11, 12}));
    TField* name = ds->CachedFindField("\"NAME\"");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->FieldName(), "NAME");
    EXPECT_EQ(ds->CachedFindField("\"NAME\""), name);
    EXPECT_EQ(ds->CachedFindField("NOPE"), nullptr);
    EXPECT_EQ(ds->FieldOfTable("NUMS"), ds->FieldByName("ID"));
    EXPECT_EQ(ds->FieldByOrigin("NUMS.GRP"), ds->FieldByName("GRP"));
    EXPECT_EQ(ds->FieldOriginTable(*ds->FieldDefs().Find("NAME")), "NUMS");
    EXPECT_EQ(TpDVXDataSet::About(), "4.8.0");

    // The ID cannot be changed while the data set is open; the attempt raises client error 28.
    // Once closed it accepts 0, which leaves psApplyRepositary off.
    EXPECT_EQ(ClientError([this] { ds->SetDataSet_ID(5); }), 28);
    ds->Close();
    ds->SetDataSet_ID(0);
    EXPECT_FALSE(ds->PrepareOptions().Contains(psApplyRepositary));
}

TEST_F(ExtendedDataSet, TheRepositoryGivesTheStatementTexts) {
    // Clearing the texts from SetUp makes sure that the select and update seen below come from the
    // repository row.
    ds->SelectSQL().Clear();
    ds->UpdateSQL().Clear();
    ds->SetDataSet_ID(5);
    EXPECT_TRUE(ds->PrepareOptions().Contains(psApplyRepositary));
    ds->Open();
    // The stored line feed comes back as CR LF, and the last line gets a line end as well.
    EXPECT_EQ(ds->SelectSQL().Text(), "select ID, NAME from NUMS\r\nwhere ID <= 2\r\n");
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ds->Description(), "Numbers");
    EXPECT_EQ(ds->AutoUpdateOptions().KeyFields(), "ID");
    EXPECT_EQ(ds->AutoUpdateOptions().GeneratorName(), "GEN_NUMS");
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("stored");
    ds->Post();
    EXPECT_EQ(ServerValue("select count(*) from NUMS where NAME = 'stored' and ID = 1"), 1);
}

TEST_F(ExtendedDataSet, AllowedUpdateKindsLimitTheChanges) {
    ds->SetAllowedUpdateKinds({ukModify});
    ds->Open();
    EXPECT_TRUE(ds->CanModify());
    // A kind that is not allowed ends in EAbort before the state changes, so the data set is still
    // browsing afterwards. An empty set makes it read-only.
    EXPECT_THROW(ds->Delete(), EAbort);
    EXPECT_THROW(ds->Append(), EAbort);
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->SetAllowedUpdateKinds({});
    EXPECT_FALSE(ds->CanModify());
}

} // namespace
