// The provider operations: metadata answers, statements with "?" parameters (literals,
// quoted names and comments left alone) with and without a result set, the parameter list
// by SQL type, a delta written back with and without OnUpdateRecord (an exact NUMERIC), the
// update exception, and the transactions a provider starts and ends.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "OrdersTestSupport.h"
#include "platform/data/Params.h"
#include "tests/support/data/MemDataSet.h"

namespace {

// A provider's delta: the fields' old values are the stored row, new values the record
// being edited, and the fields named `unchanged` give no new value.
class Delta : public TMemDataSet {
public:
    std::set<std::string> unchanged;

protected:
    // An empty Variant stands for "not changed" when the new value is asked for. Other states go
    // to the base class, so the old value of such a field can still be read and serve as the key.
    Variant GetStateFieldValue(TDataSetState state, TField* field) override {
        if (state == dsNewValue && unchanged.count(field->FieldName()) > 0) {
            return Variant();
        }
        return TMemDataSet::GetStateFieldValue(state, field);
    }
};

// The provider methods are called directly on the data set. It is left closed by SetUp, since most
// of them work from the statements and the transaction, not from fetched rows.
class Provider : public OrdersTest {
protected:
    static void SetUpTestSuite() {
        OrdersTest::SetUpTestSuite();
        shared->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "PRICE NUMERIC(18, 6))");
        shared->Execute("CREATE TABLE TYPES (I INTEGER, S VARCHAR(10), D DATE, TS TIMESTAMP, "
                        "BIG BIGINT, SM SMALLINT, TM TIME, F DOUBLE PRECISION, N NUMERIC(9, 2))");
    }
    void SetUp() override {
        // The question mark in the third name is there for the test that numbers parameters.
        shared->ResetOrders({{1, "one", 1}, {2, "two", 2}, {3, "what?", 3}});
        shared->Execute("DELETE FROM ITEMS");
        shared->Execute("INSERT INTO ITEMS VALUES (1, 'item', 1.5)");
        ds = shared->NewDataSet("select * from ORDERS order by ID");
        // Emptied last, so that the list holds just what the test itself executes.
        shared->tr->executed.clear();
    }
};

TEST_F(Provider, MetadataAnswers) {
    const char* join = "select o.ID, c.CITY from ORDERS o join CUSTOMERS c on c.ID = o.ID";
    struct Case {
        const char* select;
        const char* updateTable;
        const char* expected;
    };
    // UpdateTableName counts only when the select reads that table: CUSTOMERS is taken, while an
    // empty name or ITEMS falls back to the first table, ORDERS. A procedure call has no table and
    // gives an empty name.
    const Case cases[] = {
        {join, "CUSTOMERS", "CUSTOMERS"},
        {join, "", "ORDERS"},
        {join, "ITEMS", "ORDERS"},
        {"select 1 from RDB$DATABASE", "", "RDB$DATABASE"},
        {"execute procedure NOTHING", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        // The data set is never opened here, so the answer must come from the text alone.
        ds->SelectSQL().SetText(c.select);
        ds->AutoUpdateOptions().SetUpdateTableName(c.updateTable);
        EXPECT_EQ(ds->PSGetTableName(), c.expected);
    }
    ds->AutoUpdateOptions().SetKeyFields("ID;NAME");
    EXPECT_EQ(ds->PSGetKeyFields(), "ID;NAME");
    EXPECT_EQ(ds->PSGetQuoteChar(), "\"");
    EXPECT_TRUE(ds->PSIsSQLBased());
    EXPECT_TRUE(ds->PSIsSQLSupported());

    // An empty command text is ignored: the select of the last case above is still there.
    ds->PSSetCommandText("");
    EXPECT_EQ(ds->SelectSQL().Text(), "execute procedure NOTHING\r\n");
    ds->PSSetCommandText("select * from ITEMS");
    EXPECT_EQ(ds->SelectSQL().Text(), "select * from ITEMS\r\n");
    // Executing opens the select query and leaves it open, so the test closes it.
    ds->PSExecute();
    EXPECT_TRUE(ds->SelectQuery().Open());
    ds->SelectQuery().Close();

    // A data set that is not based on SQL answers with the defaults of the base class.
    TMemDataSet plain;
    EXPECT_EQ(plain.PSGetTableName(), "");
    EXPECT_FALSE(plain.PSIsSQLBased());
    EXPECT_EQ(plain.PSGetParams(), nullptr);
}

TEST_F(Provider, StatementsNumberTheirQuestionMarks) {
    TParams params;
    // The parameters have no names; they are matched to the question marks by position.
    params.CreateParam(ftString, "", ptInput).SetValue(Variant(std::string("set")));
    params.CreateParam(ftInteger, "", ptInput).SetValue(Variant(2));
    ds->PSStartTransaction();
    // Five question marks, of which two are parameters. Those in the comment and in the two
    // literals must be left alone, or the numbering would shift and the two values would not
    // suffice.
    const std::string sql = "update ORDERS /* who? */ set NAME = ? where ID = ? or NAME = "
                            "'what?' or \"NAME\" = '?'";
    // Row 2 matches by its ID and row 3 by its name 'what?', so both are now called 'set'.
    EXPECT_EQ(ds->PSExecuteStatement(sql, params), 2);
    // The pooled statement keeps the normalised text: the comment is gone, the numbers show.
    EXPECT_EQ(shared->tr->executed.back(), " UPDATE ORDERS SET NAME = ?PARAM0 WHERE ID = ?PARAM1 "
                                           "OR NAME = 'what?' OR \"NAME\" = '?'");
    // One question mark for two values: it takes the first, 'set', and the second is left over.
    EXPECT_EQ(ds->PSExecuteStatement("select * from ORDERS where NAME = ?", params), 2)
        << "the rows fetched";

    // QTY >= 2 matches rows 2 and 3, which makes row 2 the first in order of ID.
    TParams bound;
    bound.CreateParam(ftInteger, "", ptInput).SetValue(Variant(2));
    std::unique_ptr<TDataSet> rows;
    EXPECT_EQ(
        ds->PSExecuteStatement("select * from ORDERS where QTY >= ? order by ID", bound, &rows), 2);
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(rows->Active());
    rows->First();
    EXPECT_EQ(rows->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(rows->FieldByName("NAME")->AsString(), "set") << "the same transaction";
    // Emptied before the failing call, so that a data set found in it afterwards can only come
    // from that call.
    rows.reset();

    try {
        ds->PSExecuteStatement("select NOPE from ORDERS", bound, &rows);
        ADD_FAILURE() << "opened";
    } catch (const EDVXError&) {
        EXPECT_NE(rows, nullptr) << "handed out also when opening fails";
    }
}

TEST_F(Provider, ParametersByTheirSQLTypes) {
    delete ds;
    ds = shared->NewDataSet("select * from TYPES where I = :I and S = :S and D = :D and TS = :TS "
                            "and BIG = :BIG and SM = :SM and TM = :TM and F = :F and N = :N");
    // Null parameters stay parameters: the server describes each.
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poNoForceIsNull});
    // One parameter gets a value and the rest stay null, to show below that both kinds are handed
    // on.
    ds->SelectQuery().Params().FindByName("I")->SetAsInteger(5);
    ds->Open();
    TParams* params = ds->PSGetParams();
    ASSERT_NE(params, nullptr);
    struct Case {
        const char* name;
        TFieldType type;
    };
    // In the order of the select, which the returned list must keep. Two types are not the obvious
    // ones: BIGINT is given as ftFloat and NUMERIC(9, 2) as ftInteger.
    const Case cases[] = {{"I", ftInteger},   {"S", ftString},  {"D", ftDate},
                          {"TS", ftDateTime}, {"BIG", ftFloat}, {"SM", ftSmallint},
                          {"TM", ftTime},     {"F", ftFloat},   {"N", ftInteger}};
    // Asserted rather than expected, because the loop uses one index for both lists.
    ASSERT_EQ(params->Count(), 9);
    for (int i = 0; i < params->Count(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(params->Items(i)->Name(), cases[i].name);
        EXPECT_EQ(params->Items(i)->DataType(), cases[i].type);
        EXPECT_EQ(params->Items(i)->ParamType(), ptInputOutput);
    }
    EXPECT_EQ(params->Items(0)->Value().AsInteger(), 5);
    EXPECT_TRUE(params->Items(1)->IsNull());

    // Names are matched without regard to case, so "s" sets S, and a name the query does not have
    // is passed over without an error.
    TParams given;
    given.CreateParam(ftString, "s", ptInput).SetValue(Variant(std::string("text")));
    given.CreateParam(ftString, "NOPE", ptInput).SetValue(Variant(std::string("x")));
    ds->PSSetParams(given);
    EXPECT_EQ(ds->SelectQuery().Params().FindByName("S")->AsString(), "text");
}

TEST_F(Provider, DeltaRowsAreWrittenThroughTheStatementsOrTheHandler) {
    delete ds;
    ds = shared->NewDataSet("select * from ITEMS");
    // Three ways to name a value: plain NAME and NEW_PRICE take the edited value, OLD_ID the
    // stored one.
    ds->UpdateSQL().SetText("update ITEMS set NAME = :NAME, PRICE = :NEW_PRICE where ID = :OLD_ID");
    Delta delta;
    delta.AddColumn("ID", ftInteger);
    delta.AddColumn("NAME", ftString, 20);
    delta.AddColumn("PRICE", ftBCD, 6);
    delta.AddRow({Variant(1), Variant(std::string("item")), Variant(std::string("1.5"))});
    delta.Open();
    delta.Edit();
    delta.FieldByName("NAME")->SetAsString("renamed");
    // Eighteen significant digits, more than a double can hold: the exact match below fails if the
    // value passes through floating point on its way.
    delta.FieldByName("PRICE")->SetAsString("123456789012,123456");
    // ID gives no new value, as for a column the client did not touch; the row is still found
    // through OLD_ID. The delta stays in edit state, which is where its new values are read from.
    delta.unchanged = {"ID"};

    EXPECT_TRUE(ds->PSUpdateRecord(ukModify, delta));
    EXPECT_FALSE(ds->PSUpdateRecord(ukInsert, delta)) << "no InsertSQL";
    shared->tr->Commit();
    EXPECT_EQ(shared->Committed("select count(*) from ITEMS where ID = 1 and NAME = 'renamed' and "
                                "PRICE = 123456789012.123456"),
              1);

    std::vector<TUpdateKind> kinds;
    TDVXUpdateAction answer = uaApplied;
    // The action arrives as uaFail, so a handler that forgets to set it does not report success.
    ds->OnUpdateRecord = [&](TDataSet* dataSet, TUpdateKind kind, TDVXUpdateAction& action) {
        EXPECT_EQ(dataSet, &delta);
        EXPECT_EQ(action, uaFail);
        kinds.push_back(kind);
        action = answer;
    };
    // True although there is no DeleteSQL: with a handler its answer decides and the statements
    // are not used. uaApplied gives true, uaSkip gives false.
    EXPECT_TRUE(ds->PSUpdateRecord(ukDelete, delta));
    answer = uaSkip;
    EXPECT_FALSE(ds->PSUpdateRecord(ukInsert, delta));
    EXPECT_EQ(kinds, (std::vector<TUpdateKind>{ukDelete, ukInsert}));
    EXPECT_EQ(shared->Committed("select count(*) from ITEMS"), 1) << "the handler wrote nothing";
}

TEST_F(Provider, UpdateExceptionsCarryTheCodes) {
    EDVXError server(-803, nullptr, "duplicate");
    // With no earlier error to refer to, PreviousError is 0.
    const std::unique_ptr<EUpdateError> first = ds->PSGetUpdateException(server, nullptr);
    EXPECT_EQ(first->Message(), "duplicate");
    EXPECT_EQ(first->ErrorCode(), -803);
    EXPECT_EQ(first->PreviousError(), 0);
    ASSERT_NE(dynamic_cast<const EDVXError*>(first->OriginalException()), nullptr);

    // A plain Exception has no code and gives 0, while PreviousError takes over the -803 of the
    // first. The exception passed here is gone after this statement, so the result has to hold its
    // own copy to answer below.
    const std::unique_ptr<EUpdateError> second =
        ds->PSGetUpdateException(Exception("other"), first.get());
    EXPECT_EQ(second->Message(), "other");
    EXPECT_EQ(second->ErrorCode(), 0);
    EXPECT_EQ(second->PreviousError(), -803);
    EXPECT_EQ(second->OriginalException()->Message(), "other");
}

TEST_F(Provider, TransactionsOfTheProvider) {
    // A separate transaction for updates, so that the test can see which one the provider starts
    // and ends.
    TDVXTransaction update;
    update.SetDefaultDatabase(shared->db);
    ds->SetUpdateTransaction(&update);
    // Ended first, so that the provider finds no transaction running.
    if (shared->tr->Active()) {
        shared->tr->Commit();
    }
    EXPECT_FALSE(ds->PSInTransaction());
    ds->PSStartTransaction();
    EXPECT_TRUE(ds->PSInTransaction());
    EXPECT_TRUE(update.Active());
    ds->UpdateSQL().SetText("update ORDERS set NAME = :NAME where ID = :OLD_ID");
    Delta delta;
    delta.AddColumn("ID", ftInteger);
    delta.AddColumn("NAME", ftString, 20);
    delta.AddRow({Variant(2), Variant(std::string("two"))});
    delta.Open();
    delta.Edit();
    delta.FieldByName("NAME")->SetAsString("zwei");
    EXPECT_TRUE(ds->PSUpdateRecord(ukModify, delta));
    // True commits: the transaction is closed afterwards and the new name can be counted from
    // outside.
    ds->PSEndTransaction(true);
    EXPECT_FALSE(ds->PSInTransaction());
    EXPECT_FALSE(update.Active());
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS where NAME = 'zwei'"), 1);
    // `update` is a local and dies with this test, before TearDown deletes the data set, so the
    // data set must let go of it here.
    ds->SetUpdateTransaction(shared->tr);

    TpDVXDataSet unbound;
    // The missing parts are reported one at a time: 21 without a database, 22 with a database but
    // no transaction.
    EXPECT_EQ(ClientError([&] { unbound.PSStartTransaction(); }), 21);
    TDVXDatabase lonely;
    unbound.SetDatabase(&lonely);
    EXPECT_EQ(ClientError([&] { unbound.PSStartTransaction(); }), 22);
}

TEST_F(Provider, ResetReadsTheRowsAgain) {
    ds->Open();
    shared->Execute("UPDATE ORDERS SET NAME = 'new' WHERE ID = 1");
    shared->tr->CommitRetaining();
    // Open had already fetched row 1 as 'one', so 'new' shows that the reset went back to the
    // server. The data set has to be open again afterwards.
    ds->PSReset();
    ASSERT_TRUE(ds->Active());
    ds->First();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "new");
}

} // namespace
