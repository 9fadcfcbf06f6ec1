// The row lock before an edit with two attachments and nowait transactions (a row the other
// holds, deleted or shares its condition with another row, a retry after the other commits,
// a silent abort, the lock marks of posted rows and their end at a retaining commit), and
// the values of new rows (default keywords, the empty-string default, generator values at
// the new record or before post, 64-bit keys).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "OrdersTestSupport.h"
#include "datasets/DVXDataSet_Fields.h"
#include "platform/core/DateTime.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// The lock statement expected when UpdateSQL has the condition "ID = :OLD_ID": it sets the first
// plain column of the select and takes over the WHERE text as written. Locks compares whole texts,
// so even the spacing in "ID= ?ID" counts.
const std::string kLockText = "UPDATE ORDERS SET ID= ?ID WHERE ID = :OLD_ID";

// The data set works through shared->tr, the other user through shared->otherTr. shared->tr lists
// the texts it executed, and the tests find out whether a row was locked by counting lock
// statements in that list.
class RowLock : public OrdersTest {
protected:
    void SetUp() override {
        // Rows 2 and 3 share QTY 2 on purpose: a condition on QTY then matches two rows.
        shared->ResetOrders({{1, "one", 1}, {2, "two", 2}, {3, "three", 2}});
        shared->tr->executed.clear();
        Open("select * from ORDERS order by ID");
    }

    // Replaces the data set, so a test may call it again with another select. UpdateSQL supplies
    // the condition of the lock, RefreshSQL reads the locked row again, and poProtectedEdit makes
    // Edit take the lock. It does not clear the list of executed texts; a test that counts from
    // here does that itself.
    void Open(const std::string& select) {
        delete ds;
        ds = shared->NewDataSet(select);
        ds->UpdateSQL().SetText("update ORDERS set NAME = :NAME, QTY = :QTY where ID = :OLD_ID");
        ds->RefreshSQL().SetText("select * from ORDERS where ID = :OLD_ID");
        ds->SetOptions(ds->Options() + TpDVXDsOptions{poProtectedEdit});
        ds->Open();
    }
    // The other user changes a row and keeps its transaction open.
    void OtherHolds(const std::string& sql) {
        shared->otherTr->StartTransaction();
        ExecuteImmediate(*shared->otherTr, sql);
    }
    // Counts exact matches since the list was last cleared. A lock on another column or with
    // another condition does not count, so the number also checks the text.
    int Locks(const std::string& text = kLockText) {
        int count = 0;
        for (const std::string& executed : shared->tr->executed) {
            count += executed == text ? 1 : 0;
        }
        return count;
    }
    // The message of the exception Edit raises; empty when it raises none.
    std::string EditError() {
        // EAbort is caught ahead of Exception, so that a silent abort is told apart from an error
        // with a message.
        try {
            ds->Edit();
        } catch (const EAbort&) {
            return "EAbort";
        } catch (const Exception& error) {
            return error.Message();
        }
        return {};
    }
};

TEST_F(RowLock, FailedLocksByStatusAndMessage) {
    // `other` runs after the cursor is on the row, so the data set holds the row as it was before
    // the other user acted. A null updateSQL keeps the text given by Open.
    struct Case {
        const char* what;
        const char* select;
        const char* updateSQL;
        std::function<void()> other;
        int id;
        TLockStatus status;
        const char* message;
    };
    // In the last case row 2 has OLD_QTY 2, which also matches row 3. Its select starts with NAME
    // because the lock sets the first plain column: with ID first, one key would be written into
    // two rows and the primary key would fail before the count of rows could matter.
    const Case cases[] = {
        {"the other holds the row", "select * from ORDERS order by ID", nullptr,
         [this] { OtherHolds("UPDATE ORDERS SET QTY = 20 WHERE ID = 2"); }, 2, lsDeadLock,
         "Error of record updating:Deadlock detected"},
        {"the other deleted the row", "select * from ORDERS order by ID", nullptr,
         [] { shared->Execute("DELETE FROM ORDERS WHERE ID = 2"); }, 2, lsNotExist,
         "Error of record updating:Record does not exist"},
        {"the condition matches two rows", "select NAME, ID, QTY from ORDERS order by ID",
         "update ORDERS set NAME = :NAME where QTY = :OLD_QTY", [] {}, 2, lsMultiply,
         "Error of record updating:Attempt to edit multiple records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case leaves rows changed, deleted or held by the other user, so the fixture is wound
        // down and set up again by hand. TearDown comes first because SetUp has already run once
        // for the test.
        TearDown();
        SetUp();
        Open(c.select);
        if (c.updateSQL != nullptr) {
            ds->UpdateSQL().SetText(c.updateSQL);
        }
        ASSERT_TRUE(GoToId(*ds, c.id));
        c.other();
        // With false the failure comes back as a status. The Edit that follows runs into the same
        // obstacle and raises the message instead, and the data set must then still be browsing.
        EXPECT_EQ(ds->LockCurrentRow(false), c.status);
        EXPECT_EQ(EditError(), c.message);
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

TEST_F(RowLock, TheLockSetsTheFirstPlainColumnUnderTheUpdateCondition) {
    ASSERT_TRUE(GoToId(*ds, 2));
    // The lock is sent by Edit itself; the edit is cancelled, so no post is needed for the count
    // of 1.
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(Locks(), 1);

    // A computed first column would fail on the server: the next one is set.
    Open("select TOTAL, ID, NAME, QTY from ORDERS order by ID");
    // Cleared after the second Open so that the count starts again. TOTAL is passed over and ID
    // set, which gives the same text as before.
    shared->tr->executed.clear();
    ASSERT_TRUE(GoToId(*ds, 3));
    ds->Edit();
    EXPECT_EQ(Locks(), 1);
    ds->FieldByName("NAME")->SetAsString("drei");
    ds->Post();

    // Nothing to lock without an UPDATE; "No Action" changes nothing to hold.
    ds->UpdateSQL().Clear();
    try {
        // With true the missing statement is raised as an error.
        ds->LockCurrentRow(true);
        ADD_FAILURE() << "locked without UpdateSQL";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Unable to lock record. Update query is empty");
    }
    ds->UpdateSQL().SetText("No Action");
    // The list is emptied first, so that its staying empty proves success was reported without a
    // statement being sent.
    shared->tr->executed.clear();
    EXPECT_EQ(ds->LockCurrentRow(true), lsSuccess);
    EXPECT_TRUE(shared->tr->executed.empty());
}

TEST_F(RowLock, APostedRowIsLockedOnceUntilARetainingCommit) {
    ASSERT_TRUE(GoToId(*ds, 1));
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("uno");
    ds->Post();
    // The row is already written, yet its status stays usModified: that marks it as held by this
    // transaction, and the next Edit can skip the lock. Two edits therefore give one lock.
    EXPECT_EQ(ds->UpdateStatus(), usModified) << "the lock mark";
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(11);
    ds->Post();
    EXPECT_EQ(Locks(), 1);

    // A retaining commit gives up the row on the server while the data set stays open. If the mark
    // outlived it, the next Edit would rely on a lock that is no longer held.
    shared->tr->CommitRetaining();
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(Locks(), 2);

    // An automatic commit lets the row go at once.
    ds->SetAutoCommit(true);
    // Both edits lock, so the count goes from 2 to 4. If the mark survived the automatic commit,
    // it would stop at 3.
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(12);
    ds->Post();
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(Locks(), 4);
}

TEST_F(RowLock, GeneratedStatementsGiveTheLockItsCondition) {
    // Built anew, because the way the statements are generated has to be set before Open.
    delete ds;
    ds = shared->NewDataSet("select * from ORDERS order by ID");
    GenerateStatementsPerRow(*ds);
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poProtectedEdit});
    ds->Open();
    // The condition is the generated one, with the key qualified by its table, and so differs from
    // kLockText. UpdateSQL is written at a post, so the first Edit finds no condition left there
    // by an earlier one.
    const std::string lock = "UPDATE ORDERS SET ID= ?ID WHERE ORDERS.ID=?OLD_ID";
    // The second round starts with the "No Action" that the first post left. Set by hand in the
    // test above, that text locks nothing; here the row must still be locked. The list is not
    // cleared in between, so the count equals the round.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(GoToId(*ds, 2));
        ds->Edit();
        EXPECT_EQ(Locks(lock), round);
        // Nothing changed: the post leaves "No Action", which must not end the locking.
        ds->Post();
        EXPECT_EQ(ds->UpdateSQL().Text(), "No Action\r\n");
        // Ends the lock and its mark, so that the next round has to lock again and the other user
        // can take row 2 after the loop.
        shared->tr->CommitRetaining();
    }
    // UpdateSQL still reads "No Action" here; the deadlock shows that Edit asks the server all the
    // same.
    OtherHolds("UPDATE ORDERS SET QTY = 20 WHERE ID = 2");
    EXPECT_EQ(EditError(), "Error of record updating:Deadlock detected");
}

TEST_F(RowLock, LockErrorHandlersRetryAbortOrChangeTheMessage) {
    OtherHolds("UPDATE ORDERS SET QTY = 99 WHERE ID = 2");
    ASSERT_TRUE(GoToId(*ds, 2));
    int calls = 0;
    // Each call of Edit below meets one branch: the first changes the message and leaves the
    // action alone, so the changed text is raised; the second aborts silently; the third frees the
    // row and retries.
    ds->OnLockError = [&](TDataSet*, TLockStatus status, std::string& message,
                          TDataAction& action) {
        ++calls;
        EXPECT_EQ(status, lsDeadLock);
        if (calls == 1) {
            message = "changed: " + message;
        } else if (calls == 2) {
            action = daAbort;
        } else {
            // The other user must commit before the retry, or the retry would meet the same lock.
            shared->otherTr->Commit();
            action = daRetry;
        }
    };
    EXPECT_EQ(EditError(), "changed: Error of record updating:Deadlock detected");
    EXPECT_EQ(EditError(), "EAbort");
    EXPECT_EQ(EditError(), "");
    // Three calls for three edits: the retried lock succeeded without asking the handler again.
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(ds->State(), dsEdit);
    // The data set had fetched QTY 2, so 99 shows that the row was read again after the lock. This
    // matters because UpdateSQL writes both NAME and QTY: a post from the old row would put 2 back
    // over the other user's 99.
    EXPECT_EQ(ds->FieldByName("QTY")->AsInteger(), 99) << "the edit starts from the other's row";
    ds->FieldByName("NAME")->SetAsString("mine");
    ds->Post();
    shared->tr->Commit();
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS where ID = 2 and QTY = 99 and "
                                "NAME = 'mine'"),
              1);
}

// --- new rows ------------------------------------------------------------------------------

class NewRows : public OrdersTest {
protected:
    // The base version runs first, since the statements after it need `shared`. EMPTYTXT has an
    // empty string as its default, which has to stay distinct from having no default.
    static void SetUpTestSuite() {
        OrdersTest::SetUpTestSuite();
        shared->Execute(
            "CREATE TABLE NEWROWS (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(40), "
            "ON_DAY DATE, STAMP TIMESTAMP, NUM INTEGER, EMPTYTXT VARCHAR(10) DEFAULT '')");
        shared->Execute("CREATE TABLE BIGROWS (ID BIGINT NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
        shared->Execute("CREATE GENERATOR NEWROWS_ID");
        shared->Execute("CREATE GENERATOR BIG_ID");
        // The next value is 5000000001, beyond the 4294967295 that 32 bits can hold.
        shared->Execute("SET GENERATOR BIG_ID TO 5000000000");
    }
    void SetUp() override {
        // The rows go before each test, but the generators keep counting, so tests measure
        // NEWROWS_ID from a value read at their start.
        shared->Execute("DELETE FROM NEWROWS");
        ds = shared->NewDataSet("select * from NEWROWS order by ID");
        ds->InsertSQL().SetText(
            "insert into NEWROWS values (:ID, :TXT, :ON_DAY, :STAMP, :NUM, :EMPTYTXT)");
    }
    // A step of 0 reads the generator without advancing it.
    std::int64_t Generator(const char* name) {
        return shared->Committed(std::string("select gen_id(") + name + ", 0) from RDB$DATABASE");
    }
};

TEST_F(NewRows, DefaultExpressionsAndTheirKeywords) {
    ds->Open();
    // `check` gets the clock read just before and just after Append, since the moment a keyword
    // was evaluated can only be bracketed.
    struct Case {
        const char* field;
        const char* expression;
        std::function<void(TField*, TDateTime before, TDateTime after)> check;
    };
    auto text = [](const char* expected) {
        return [expected](TField* field, TDateTime, TDateTime) {
            EXPECT_EQ(field->AsString(), expected);
        };
    };
    auto now = [](TField* field, TDateTime before, TDateTime after) {
        // A TDateTime counts in days, so this is one millisecond, the slack for rounding in the
        // field's value.
        const double ms = 1.0 / 86400000;
        EXPECT_GE(field->AsDateTime(), before - ms);
        EXPECT_LE(field->AsDateTime(), after + ms);
    };
    auto day = [](int offset) {
        // Midnight may pass between the two readings of the clock: either day will do.
        return [offset](TField* field, TDateTime before, TDateTime after) {
            // The value must equal a whole day, so a time of day left in it fails the check too.
            const TDateTime value = field->AsDateTime();
            EXPECT_TRUE(value == std::trunc(before) + offset || value == std::trunc(after) + offset)
                << value << " between " << before << " and " << after;
        };
    };
    auto null = [](TField* field, TDateTime, TDateTime) { EXPECT_TRUE(field->IsNull()); };
    // Keywords are matched without regard to case or outer blanks. current_time gives the full
    // date and time, as now does. "Now()" is no keyword and arrives as plain text, like the 42 for
    // NUM.
    const Case cases[] = {
        {"TXT", "user", text("SYSDBA")},
        {"TXT", " current_user ", text("SYSDBA")},
        {"TXT", "role", null},
        {"TXT", "current_role", null},
        {"STAMP", "now", now},
        {"STAMP", "current_time", now},
        {"STAMP", "Current_Timestamp", now},
        {"ON_DAY", "today", day(0)},
        {"ON_DAY", "current_date", day(0)},
        {"ON_DAY", "tomorrow", day(1)},
        {"ON_DAY", "yesterday", day(-1)},
        {"NUM", "null", null},
        {"NUM", "42", text("42")},
        {"TXT", "Now()", text("Now()")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.expression);
        TField* field = ds->FieldByName(c.field);
        field->SetDefaultExpression(c.expression);
        const TDateTime before = Now();
        ds->Append();
        const TDateTime after = Now();
        c.check(field, before, after);
        // The row has no ID and is not meant to be stored. The default is then cleared, so that it
        // cannot fill the field in a later case.
        ds->Cancel();
        field->SetDefaultExpression("");
    }
}

TEST_F(NewRows, TheEmptyStringDefaultIsStoredAsText) {
    ds->Open();
    auto* empty = dynamic_cast<TDVXStringField*>(ds->FieldByName("EMPTYTXT"));
    ASSERT_NE(empty, nullptr);
    ASSERT_TRUE(empty->DefaultIsEmptyString());
    ds->Append();
    EXPECT_FALSE(empty->IsNull());
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->Post();
    // The flag is on after the post although the value was kept as text: it is set aside for the
    // default and then put back.
    EXPECT_TRUE(empty->EmptyStrToNull()) << "restored";
    shared->tr->Commit();
    // In SQL a NULL never equals '', so a count of 1 proves that an empty string was stored.
    EXPECT_EQ(shared->Committed("select count(*) from NEWROWS where ID = 1 and EMPTYTXT = ''"), 1);
}

TEST_F(NewRows, GeneratorValuesAtTheNewRecordOrBeforePost) {
    TAutoUpdateOptions& options = ds->AutoUpdateOptions();
    options.SetKeyFields("ID");
    options.SetGeneratorName("NEWROWS_ID");
    options.SetWhenGetGenID(wgOnNewRecord);
    ds->Open();
    // Read before the first Append, as the base for the keys: start + 1 at the new record, start +
    // 2 before the second post.
    const std::int64_t start = Generator("NEWROWS_ID");
    ds->Append();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), start + 1);
    ds->Post();

    // Before post: the NOT NULL key may stay empty until then.
    ds->Close();
    // Has NOT NULL columns marked as required at the next open; that is why the data set was
    // closed first.
    ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{pfSetRequiredFields});
    options.SetWhenGetGenID(wgBeforePost);
    ds->Open();
    ASSERT_TRUE(ds->FieldByName("ID")->Required());
    ds->Append();
    // The mark is lifted for the new row, since a required key that is still null would stop Post
    // before the generator could fill it.
    EXPECT_FALSE(ds->FieldByName("ID")->Required());
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), start + 2);

    // A key given by OnNewRecord stays.
    ds->OnNewRecord = [](TDataSet* dataSet) { dataSet->FieldByName("ID")->SetAsInteger(500); };
    ds->Append();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 500);
    // The generator has not moved: a key that already has a value costs no number. The three rows
    // counted below have the keys start + 1, start + 2 and 500.
    EXPECT_EQ(Generator("NEWROWS_ID"), start + 2);
    shared->tr->Commit();
    EXPECT_EQ(shared->Committed("select count(*) from NEWROWS"), 3);

    // With no database to ask, the call ends in client error 21.
    TpDVXDataSet unbound;
    unbound.AutoUpdateOptions().SetWhenGetGenID(wgOnNewRecord);
    EXPECT_EQ(ClientError([&] { unbound.AssignGeneratorValue(); }), 21);
}

TEST_F(NewRows, GeneratorValuesKeepSixtyFourBits) {
    delete ds;
    ds = shared->NewDataSet("select * from BIGROWS");
    ds->InsertSQL().SetText("insert into BIGROWS values (:ID, :NAME)");
    ds->AutoUpdateOptions().SetKeyFields("ID");
    ds->AutoUpdateOptions().SetGeneratorName("BIG_ID");
    ds->AutoUpdateOptions().SetWhenGetGenID(wgOnNewRecord);
    ds->Open();
    ds->Append();
    // Read as a 64-bit integer; AsInteger could not return this value.
    EXPECT_EQ(ds->FieldByName("ID")->AsLargeInt(), 5000000001LL);
    ds->Post();
    shared->tr->Commit();
    EXPECT_EQ(shared->Committed("select count(*) from BIGROWS where ID = 5000000001"), 1);

    // An INTEGER key cannot hold the value: the new row is refused, not cut to 32 bits.
    delete ds;
    ds = shared->NewDataSet("select * from NEWROWS");
    ds->InsertSQL().SetText("insert into NEWROWS (ID) values (:ID)");
    ds->AutoUpdateOptions().SetKeyFields("ID");
    ds->AutoUpdateOptions().SetGeneratorName("BIG_ID");
    ds->AutoUpdateOptions().SetWhenGetGenID(wgOnNewRecord);
    ds->Open();
    // The generator's next value is 5000000002, which cut to 32 bits would be 705032706, a key
    // that looks valid. Append must raise and leave the insert state again.
    EXPECT_THROW(ds->Append(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
}

} // namespace
