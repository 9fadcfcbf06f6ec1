// Statements on an embedded database: the import's INSERT, selects fetched row by row,
// the IS NULL rewrite and macros on the server, row counts, plans, errors and the retry
// hook of TpDVXQuery.
#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/DateTime.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/dbclient/StatementTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// Each test gets its own database file, an open connection and a running transaction. The three
// raw pointers are created with module as their owner and are not deleted here.
class QueryTest : public ::testing::Test {
protected:
    QueryTest() {
        module.SetName("dm");
        db = new TDVXDatabase(&module);
        db->SetName("db");
        UseTestParams(*db, file.Path());
        tr = new TDVXTransaction(&module);
        tr->SetName("tr");
        // Queries that are given only the database run in this transaction, as those in
        // InsertRules and Count do.
        db->SetDefaultTransaction(tr);
        // The connection has to be open before the transaction can start on it.
        db->Open();
        tr->StartTransaction();
        query = new TpDVXQuery(&module);
        // With the owner's name this makes "dm.q", the prefix that the error and trace texts are
        // checked for.
        query->SetName("q");
        query->SetDatabase(db);
    }

    // Rows of LOG with RULE given (null for nullptr), committed.
    void InsertRules(std::initializer_list<const char*> rules) {
        TpDVXQuery insert;
        insert.SetDatabase(db);
        insert.SQL().SetText("insert into LOG (RULE, ORIGSENT) values (:rule, :sent)");
        // Rows are numbered from 1 in the order given, so {"a", "b", "c"} gets ORIGSENT 1, 2 and
        // 3. Tests use these numbers to pick and sort rows.
        int sent = 0;
        for (const char* rule : rules) {
            if (rule != nullptr) {
                insert.ParamByName("rule").SetAsString(rule);
            } else {
                // An INSERT has no WHERE, so this null is sent as a value and not rewritten.
                insert.ParamByName("rule").SetIsNull(true);
            }
            insert.ParamByName("sent").SetAsInteger(++sent);
            insert.ExecQuery();
        }
        // Keeps the transaction running after the commit, so a test can go on without starting a
        // new one.
        tr->CommitRetaining();
    }

    // Uses a query of its own, so the state of the query under test stays as it was. The condition
    // is appended as it stands and must bring its own WHERE.
    std::int64_t Count(const std::string& where = "") {
        TpDVXQuery count;
        count.SetDatabase(db);
        count.SQL().SetText("select count(*) from LOG " + where);
        count.ExecQuery();
        return count.Fields(0).AsInt64();
    }

    // Declared first and so destroyed last: the module with its connection is gone before the file
    // object is.
    TempDatabase file;
    TComponent module;
    TDVXDatabase* db;
    TDVXTransaction* tr;
    TpDVXQuery* query;
};

} // namespace

TEST_F(QueryTest, AnInsertRunsTenThousandTimesWithOnePrepare) {
    query->SQL().SetText(LogInsertSQL());
    ASSERT_EQ(query->Params().Count(), 11);
    EXPECT_EQ(query->Params().Vars(0).Name(), "DATE_TIME");
    EXPECT_EQ(query->Params().Vars(10).Name(), "TERMSENT");
    // Created before the first execution, so the one prepare expected below is the one that
    // execution makes.
    PrepareCounter prepares;
    constexpr int kRows = 10000;
    for (int row = 0; row < kRows; ++row) {
        std::vector<std::string> values = ImportValues(row);
        for (int i = 0; i < 11; ++i) {
            query->Params().Vars(i).SetAsString(values[static_cast<std::size_t>(i)]);
        }
        query->ExecQuery();
    }
    EXPECT_EQ(prepares.Count(), 1);
    EXPECT_EQ(query->SQLType(), SQLInsert);
    // Counts the last execution only, not the sum of all rows inserted.
    EXPECT_EQ(query->RowsAffected(), 1);
    EXPECT_FALSE(query->Rewritten());
    // Parameters reach the server as text, which converts them to the columns' types.
    EXPECT_EQ(query->Params().Vars(5).SQLType(), SQL_TEXT);
    // The reader below is a separate transaction and sees only what has been committed.
    tr->Commit();

    TDVXTransaction reader;
    reader.SetDefaultDatabase(db);
    reader.StartTransaction();
    TpDVXQuery select;
    select.SetTransaction(&reader);
    select.SQL().SetText("select DATE_TIME, RULE, CONNIPPROTO, CONNRECVIF, CONNSRCIP, CONNSRCPORT, "
                         "CONNDESTIF, CONNDESTIP, CONNDESTPORT, ORIGSENT, TERMSENT from LOG "
                         "order by ID");
    select.ExecQuery();
    int row = 0;
    // ExecQuery already stands on the first row, so the loop tests for the end before it fetches.
    for (; !select.Eof(); select.FetchNext(), ++row) {
        // Every row is fetched but only rows 0, 997, 1994 up to 9970 are compared, eleven in all.
        if (row % 997 != 0) {
            continue;
        }
        std::vector<std::string> values = ImportValues(row);
        EXPECT_DOUBLE_EQ(select.FieldByName("date_time").AsDateTime(), ImportTime(row)) << row;
        EXPECT_EQ(select.Fields(0).SQLType(), SQL_TIMESTAMP);
        // Starts at 1 because column 0 is the timestamp, compared above as a time and not as text.
        for (int i = 1; i < 11; ++i) {
            EXPECT_EQ(select.Fields(i).AsString(), values[static_cast<std::size_t>(i)]) << row;
        }
        EXPECT_EQ(select.FieldByName("CONNSRCPORT").SQLType(), SQL_LONG);
        EXPECT_EQ(select.FieldByName("CONNSRCPORT").AsInteger(), std::stoi(values[5]));
    }
    EXPECT_EQ(row, kRows);
    EXPECT_EQ(select.RecordCount(), kRows);
}

TEST_F(QueryTest, BadValueRaisesTheServersMessageAndTheStatementStaysUsable) {
    query->SQL().SetText(LogInsertSQL());
    PrepareCounter prepares;
    auto setRow = [&](int row) {
        std::vector<std::string> values = ImportValues(row);
        for (int i = 0; i < 11; ++i) {
            query->Params().Vars(i).SetAsString(values[static_cast<std::size_t>(i)]);
        }
    };
    setRow(0);
    query->ExecQuery();
    setRow(1);
    // Only one value of the row is spoilt. The client takes any text here; the conversion fails on
    // the server when the statement runs.
    query->ParamByName("connsrcport").SetAsString("port80");
    try {
        query->ExecQuery();
        ADD_FAILURE() << "no error";
    } catch (const EDVXInterBaseError& e) {
        EXPECT_NE(e.Message().find("conversion error from string \"port80\""), std::string::npos)
            << e.Message();
        EXPECT_EQ(e.SourceObject(), query);
        // A search from the end limited to position 0 finds the prefix only at the very start of
        // the message.
        EXPECT_EQ(e.Message().rfind("dm.q:\r\n", 0), 0u) << e.Message();
    }
    EXPECT_TRUE(query->Prepared());
    setRow(2);
    query->ExecQuery();
    // Read before Count(), which has to prepare a statement of its own. The two rows are 0 and 2;
    // the failed row 1 left nothing behind.
    EXPECT_EQ(prepares.Count(), 1);
    EXPECT_EQ(Count(), 2);
}

TEST_F(QueryTest, SelectFetchedRowByRow) {
    InsertRules({"a", "b", "c"});
    // The third column has no name of its own and the fourth repeats the second, to show how both
    // can still be found by name. The order goes by column 2, ORIGSENT.
    query->SQL().SetText("select RULE, ORIGSENT, ORIGSENT * 2, ORIGSENT from LOG where "
                         "ORIGSENT >= :from order by 2");
    query->ParamByName("from").SetAsInteger(1);
    // With this off, execution only opens the cursor: it stands before the first row and has
    // counted none.
    query->SetGoToFirstRecordOnExecute(false);
    query->ExecQuery();
    EXPECT_TRUE(query->Open());
    EXPECT_TRUE(query->Bof());
    EXPECT_FALSE(query->Eof());
    EXPECT_EQ(query->RecordCount(), 0);
    EXPECT_EQ(query->Current().Vars(2).Name(), "MULTIPLY"); // the server's name
    EXPECT_EQ(query->Current().Vars(3).Name(), "ORIGSENT2");
    std::string rules;
    while (TDVXXSQLDA* row = query->FetchNext()) {
        // Each fetch fills the same row object, so values needed later must be copied before the
        // next call, as rules does here.
        EXPECT_EQ(row, &query->Current());
        EXPECT_FALSE(query->Bof());
        rules += query->FieldByName("rule").AsString();
        EXPECT_EQ(query->FieldByName("multiply").AsInteger(), 2 * query->Fields(1).AsInteger());
        EXPECT_EQ(query->FieldByName("origsent2").AsInteger(), query->Fields(1).AsInteger());
    }
    EXPECT_EQ(rules, "abc");
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->RecordCount(), 3);
    {
        // After the end no server call is made.
        FetchCounter fetches;
        EXPECT_EQ(query->FetchNext(), nullptr);
        EXPECT_EQ(fetches.Count(), 0);
    }
    EXPECT_EQ(ClientCode([&] { query->FieldByName("NOPE"); }), 41);
    // Four columns have the indexes 0 to 3, so 4 is the first one outside. It raises the same code
    // as an unknown name.
    EXPECT_EQ(ClientCode([&] { query->Fields(4); }), 41);
    // The text cannot be replaced while the cursor is open, not even after its last row; it has to
    // be closed first.
    EXPECT_EQ(ClientCode([&] { query->SQL().SetText("select 1 from LOG"); }), 28);

    query->Close();
    EXPECT_FALSE(query->Open());
    EXPECT_TRUE(query->Eof());
    query->Close(); // closing a closed cursor is nothing
    EXPECT_EQ(ClientCode([&] {
                  query->Current();
                  query->FetchNext();
              }),
              29);

    query->SetGoToFirstRecordOnExecute(true);
    query->ExecQuery();
    // The first row was fetched by the execution itself and counts.
    EXPECT_EQ(query->RecordCount(), 1);
    EXPECT_FALSE(query->Bof());
    EXPECT_EQ(query->Fields(0).AsString(), "a");
    query->ParamByName("from").SetAsInteger(100);
    // The cursor of the previous run is still open; executing again needs no Close before it. No
    // row has ORIGSENT of 100 or more, so the result is empty.
    query->ExecQuery();
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->RecordCount(), 0);
    // With no row, a field can still be read and is null.
    EXPECT_TRUE(query->Fields(0).IsNull());
}

TEST_F(QueryTest, StatementWithoutParametersReachesTheServerAsWritten) {
    std::vector<std::string> prepared;
    TraceTexts trace(prepared);
    // The markers stand in comments, so there is nothing to replace, and neither upper-casing nor
    // blank removal may touch the text.
    query->SQL().SetText("select /* :x */ count(*)\r\n  from log -- ?y");
    query->ExecQuery();
    ASSERT_EQ(prepared.size(), 1u);
    // The added line break comes from holding the text as a list of lines.
    EXPECT_EQ(prepared[0], "select /* :x */ count(*)\r\n  from log -- ?y\r\n");
    EXPECT_EQ(query->Fields(0).AsInt64(), 0);
}

TEST_F(QueryTest, NullParameterBecomesIsNullAndBack) {
    // Two of the four rows have no rule, so the rewritten query must count 2 where a plain
    // comparison with null would count 0.
    InsertRules({"allow", nullptr, nullptr, "drop"});
    query->SQL().SetText("select count(*) from LOG where RULE = :rule");
    PrepareCounter prepares;
    query->ParamByName("rule").SetAsString("allow");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 1);
    EXPECT_FALSE(query->Rewritten());
    EXPECT_EQ(query->WorkingParams().Count(), 1);

    query->ParamByName("rule").SetIsNull(true);
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 2);
    EXPECT_TRUE(query->Rewritten());
    EXPECT_NE(query->ExecText().Text().find("RULE IS NULL"), std::string::npos);
    // The marker has gone from the text, so no value may be sent for it.
    EXPECT_EQ(query->WorkingParams().Count(), 0);
    // The rewrite changes the text itself, and a changed text needs a prepare of its own.
    EXPECT_EQ(prepares.Count(), 2);
    query->ExecQuery(); // nothing changed: no new prepare
    EXPECT_EQ(prepares.Count(), 2);

    query->ParamByName("rule").SetAsString("drop");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 1);
    EXPECT_FALSE(query->Rewritten());
    // Leaving null brings the comparison back, which is a third text. Going from one value to
    // another afterwards, as below, changes no text and costs no prepare.
    EXPECT_EQ(prepares.Count(), 3);
    query->ParamByName("rule").SetAsString("allow");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 1);
    EXPECT_EQ(prepares.Count(), 3);

    // With qoNoForceIsNull a null is sent and the comparison finds nothing.
    query->SetOptions({qoNoForceIsNull});
    query->ParamByName("rule").SetIsNull(true);
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 0);
}

TEST_F(QueryTest, MacrosOnTheServer) {
    InsertRules({"allow", "allow", "drop"});
    // Run as it is, this reads "from LOG where 1=1". The default of COND holds an = sign and ends
    // at the blank or the end of the text.
    query->SQL().SetText("select count(*) from @TABLE%LOG where @COND%1=1");
    PrepareCounter prepares;
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 3);
    query->ExecQuery();
    EXPECT_EQ(prepares.Count(), 1);

    query->ParamByName("cond").SetAsString("RULE = 'drop'");
    EXPECT_TRUE(query->MacrosChanged());
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 1);
    // A macro's value is part of the text, so unlike a parameter's value each change of it costs a
    // prepare.
    EXPECT_EQ(prepares.Count(), 2);

    // A macro value may bring parameters of its own; they are set like any other and keep
    // their values across prepares.
    query->ParamByName("cond").SetAsString("RULE = :rule");
    // Can be found before the statement is executed, which is what lets the caller give it a value
    // in time.
    TDVXXSQLVAR* rule = query->FindParam("rule");
    ASSERT_NE(rule, nullptr);
    rule->SetAsString("allow");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 2);
    EXPECT_EQ(query->KeptParamNames().Count(), 1);
    // Changes the text once more. The parameter rule came from another macro's value and must not
    // lose "allow" in the new prepare.
    query->ParamByName("table").SetAsString("LOG L");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInt64(), 2);
    EXPECT_EQ(query->ParamByName("rule").AsString(), "allow");
}

TEST_F(QueryTest, RowsAffectedAndPlan) {
    InsertRules({"a", "b", "c"});
    EXPECT_EQ(query->RowsAffected(), -1); // not prepared
    EXPECT_EQ(query->Plan(), "");
    query->SQL().SetText("update LOG set RULE = 'x' where ORIGSENT >= :n");
    query->ParamByName("n").SetAsInteger(2);
    // Only the rows with ORIGSENT 2 and 3 meet the condition; both become 'x' and are the two
    // deleted next.
    query->ExecQuery();
    EXPECT_EQ(query->SQLType(), SQLUpdate);
    EXPECT_EQ(query->RowsAffected(), 2);
    EXPECT_EQ(query->Plan(), "PLAN (LOG NATURAL)");

    // An UPDATE opens no cursor, so the text can be changed without a Close.
    query->SQL().SetText("delete from LOG where RULE = 'x'");
    query->ExecQuery();
    EXPECT_EQ(query->RowsAffected(), 2);
    // One row is left after the delete, so the statement copies exactly one.
    query->SQL().SetText("insert into LOG (RULE) select RULE from LOG");
    query->ExecQuery();
    EXPECT_EQ(query->RowsAffected(), 1);
    EXPECT_EQ(query->Plan(), "");

    query->SQL().SetText("select * from LOG where DATE_TIME > :d");
    query->ParamByName("d").SetAsDateTime(EncodeDate(2024, 1, 1));
    query->ExecQuery();
    // For a select the count is -1, the same as for a statement that is not prepared.
    EXPECT_EQ(query->RowsAffected(), -1);
    // The condition on DATE_TIME lets the server use an index, while the update above had to read
    // the whole table.
    EXPECT_EQ(query->Plan(), "PLAN (LOG INDEX (LOG_DATE_TIME))");
}

TEST_F(QueryTest, TypedValuesRoundTripThroughTheServer) {
    // Each case sends one value through a cast to the named type and compares the text read back.
    struct Case {
        const char* cast;
        std::function<void(TDVXXSQLVAR&)> set;
        std::string text;
    };
    // Text forms use a decimal comma. The raw currency value counts ten-thousandths, so -123456 is
    // -12,3456. NUMERIC(9,3) keeps three decimals, which rounds 12.3456 to 12,346. The BCD value
    // -50 with scale 2 is -0.50 and loses its last zero as text. CHAR(3) pads "a" with two blanks,
    // and the three bytes for VARCHAR must come back unchanged.
    const Case cases[] = {
        {"INTEGER", [](TDVXXSQLVAR& v) { v.SetAsInteger(-42); }, "-42"},
        {"BIGINT", [](TDVXXSQLVAR& v) { v.SetAsInt64(9007199254740993LL); }, "9007199254740993"},
        {"DOUBLE PRECISION", [](TDVXXSQLVAR& v) { v.SetAsDouble(0.125); }, "0,125"},
        {"NUMERIC(18,4)", [](TDVXXSQLVAR& v) { v.SetAsCurrency(Currency::FromRaw(-123456)); },
         "-12,3456"},
        {"NUMERIC(18,2)", [](TDVXXSQLVAR& v) { v.SetAsString("1234,5"); }, "1234,5"},
        {"NUMERIC(9,3)", [](TDVXXSQLVAR& v) { v.SetAsExtended(12.3456L); }, "12,346"},
        {"NUMERIC(18,2)",
         [](TDVXXSQLVAR& v) {
             v.SetAsBcd(TBcd{-50, 2});
         },
         "-0,5"},
        {"TIMESTAMP",
         [](TDVXXSQLVAR& v) { v.SetAsDateTime(EncodeDateTime(1850, 6, 1, 6, 30, 0, 0)); },
         "01.06.1850 6:30:00"},
        {"TIMESTAMP", [](TDVXXSQLVAR& v) { v.SetAsString("2024-03-05 10:15:00"); },
         "05.03.2024 10:15:00"},
        {"DATE", [](TDVXXSQLVAR& v) { v.SetAsDate(EncodeDate(2024, 2, 29)); }, "29.02.2024"},
        {"TIME", [](TDVXXSQLVAR& v) { v.SetAsTime(EncodeTime(23, 59, 58, 0)); }, "23:59:58"},
        {"BOOLEAN", [](TDVXXSQLVAR& v) { v.SetAsBoolean(true); }, "True"},
        {"BOOLEAN", [](TDVXXSQLVAR& v) { v.SetAsVariant(Variant(false)); }, "False"},
        {"VARCHAR(10)", [](TDVXXSQLVAR& v) { v.SetAsVariant(Variant("\xC0\xE1\xE2")); },
         "\xC0\xE1\xE2"},
        {"CHAR(3)", [](TDVXXSQLVAR& v) { v.SetAsString("a"); }, "a  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cast);
        query->SQL().SetText(std::string("select cast(:v as ") + c.cast + ") from RDB$DATABASE");
        // Prepared first, so the parameters know the server's types (as a data set's do).
        query->Prepare();
        // Found by name after the prepare, in each round anew, because every new text makes a new
        // parameter list.
        c.set(query->ParamByName("v"));
        query->ExecQuery();
        EXPECT_EQ(query->Fields(0).AsString(), c.text);
        // Without this the next SetText would meet an open cursor and raise an error.
        query->Close();
    }
    // Text for a blob parameter goes to the server, which makes the blob.
    query->SQL().SetText("select cast(:v as blob sub_type text) from RDB$DATABASE");
    query->Prepare();
    // The type the server expects is known from the prepare alone, before any value is set.
    EXPECT_EQ(query->ParamByName("v").ServerType(), SQL_BLOB);
    query->ParamByName("v").SetAsString("blob text");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).SQLType(), SQL_BLOB);
    EXPECT_FALSE(query->Fields(0).IsNull());
    query->Close();

    // Numeric text takes its decimal point also when the parameter held text before.
    query->SQL().SetText("select cast(:v as NUMERIC(9,2)) from RDB$DATABASE");
    query->Prepare();
    query->ParamByName("v").SetAsString("1,25");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsString(), "1,25");
    // No prepare in between: the parameter still holds the text of the run before, and the new
    // decimal comma must be handled all the same.
    query->ParamByName("v").SetAsString("2,5");
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsString(), "2,5");
}

TEST_F(QueryTest, ProcedureCallOutputAndRepeatedPrepare) {
    ExecuteImmediate(*tr, "create procedure DOUBLE_IT (A integer) returns (DOUBLED integer) as "
                          "begin DOUBLED = A * 2; end");
    // The new procedure can be called only after its creation has been committed.
    tr->CommitRetaining();
    query->SQL().SetText("execute procedure DOUBLE_IT :a");
    PrepareCounter prepares;
    query->ParamByName("a").SetAsInteger(21);
    query->ExecQuery();
    EXPECT_EQ(query->SQLType(), SQLExecProcedure);
    EXPECT_TRUE(query->OutputReady());
    // A procedure returns one row of results without a cursor. Its columns can be read by name
    // through ParamByName as well as through FieldByName.
    EXPECT_EQ(query->ParamByName("doubled").AsInteger(), 42);
    query->ParamByName("a").SetAsInteger(5);
    query->ExecQuery();
    EXPECT_EQ(query->FieldByName("DOUBLED").AsInteger(), 10);
    EXPECT_EQ(prepares.Count(), 2); // a procedure call is prepared afresh each time
}

TEST_F(QueryTest, PrepareFailuresLeaveNoHandle) {
    std::vector<std::string> lines;
    TraceLines trace(lines);
    query->SQL().SetText("select NO_SUCH_COLUMN from LOG");
    // The column is unknown to the server, so the error comes from there. The three errors further
    // down carry client codes: the client itself refuses SET TRANSACTION, an empty text and a
    // query without a database.
    EXPECT_THROW(query->Prepare(), EDVXInterBaseError);
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->Handle(), 0u);
    // One failure must leave exactly one trace line; a second one would mean that it was reported
    // twice.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("dm.q: [Prepare] dm.q:\r\n", 0), 0u) << lines[0];

    query->SQL().SetText("set transaction");
    EXPECT_EQ(ClientCode([&] { query->Prepare(); }), 2);
    EXPECT_EQ(query->Handle(), 0u);
    query->SQL().Clear();
    EXPECT_EQ(ClientCode([&] { query->Prepare(); }), 37);

    query->SQL().SetText("insert into LOG (ID) values (1)");
    query->ExecQuery();
    // Drops the lines of the failures above, so that the count below covers this execution alone.
    lines.clear();
    EXPECT_THROW(query->ExecQuery(), EDVXInterBaseError); // the primary key
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("dm.q: [Execute] ", 0), 0u) << lines[0];
    // A failed execution, unlike a failed prepare, keeps the statement, so it can run again with
    // other values.
    EXPECT_TRUE(query->Prepared());

    TDVXQuery orphan;
    orphan.SQL().SetText("select 1 from RDB$DATABASE");
    EXPECT_EQ(ClientCode([&] { orphan.ExecQuery(); }), 21);
}

TEST_F(QueryTest, TransactionEndAndDisconnect) {
    InsertRules({"a", "b"});
    query->SQL().SetText("select RULE from LOG");
    query->ExecQuery();
    tr->CommitRetaining(); // a soft end keeps the cursor
    EXPECT_TRUE(query->Open());
    EXPECT_NE(query->FetchNext(), nullptr);
    // A full commit ends the transaction and with it the cursor, which cannot live longer.
    tr->Commit();
    EXPECT_FALSE(query->Open());
    EXPECT_TRUE(query->Prepared()); // statements outlive transactions

    // With qoAutoCommit a select keeps the cursor it opened; a change is committed.
    tr->StartTransaction();
    query->SetOptions({qoAutoCommit});
    query->ExecQuery();
    EXPECT_TRUE(query->Open());
    EXPECT_NE(query->FetchNext(), nullptr);
    TpDVXQuery insert;
    insert.SetDatabase(db);
    // Both options are needed: no transaction is running when this insert executes, so it has to
    // start one and then commit it.
    insert.SetOptions({qoAutoCommit, qoStartTransaction});
    insert.SQL().SetText("insert into LOG (RULE) values ('c')");
    query->Close();
    // Ends the running transaction, so that the insert below really starts its own. The cursor is
    // closed before that.
    tr->Commit();
    insert.ExecQuery();
    // The commit made by the insert was a full one, so Count() needs a new transaction first.
    EXPECT_FALSE(tr->Active());
    tr->StartTransaction();
    EXPECT_EQ(Count(), 3);

    query->SetOptions({});
    query->ExecQuery();
    db->Close();
    EXPECT_FALSE(query->Open());
    // Closing the connection also drops the prepared statement, since its handle belongs to that
    // connection. The text stays and is prepared anew after the next Open.
    EXPECT_FALSE(query->Prepared());
    EXPECT_EQ(query->Handle(), 0u);
    db->Open();
    tr->StartTransaction();
    query->ExecQuery(); // prepared again on the new connection
    EXPECT_EQ(query->Fields(0).AsString(), "a");
}

TEST_F(QueryTest, ExecuteEventsAndRetry) {
    std::vector<std::string> events;
    query->BeforeExecute = [&](TObject*) { events.push_back("before"); };
    query->AfterExecute = [&](TObject*) { events.push_back("after"); };
    query->SQL().SetText("insert into LOG (ID, RULE) values (:id, 'x')");
    query->ParamByName("id").SetAsInteger(1);
    query->ExecQuery();
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));

    // Without a handler the error passes and AfterExecute does not fire.
    events.clear();
    // The same ID a second time breaks the primary key.
    EXPECT_THROW(query->ExecQuery(), EDVXInterBaseError);
    EXPECT_EQ(events, (std::vector<std::string>{"before"}));

    // A handler that fixes the value and retries.
    events.clear();
    // The action arrives as daFail, so a handler that leaves it alone lets the error pass. The
    // query comes as a reference, so its parameters can be corrected before the retry.
    query->OnExecuteError = [&](TpDVXQuery& q, EDVXError& error, TDataAction& action) {
        EXPECT_EQ(&q, query);
        EXPECT_EQ(action, daFail);
        events.push_back("error " + std::to_string(error.ErrorCode()));
        q.ParamByName("id").SetAsInteger(2);
        action = daRetry;
    };
    query->ExecQuery();
    // The failed insert of ID 1 gives -803, the SQL code for a duplicate key. A retry repeats the
    // execution only: "before" appears once although the statement ran twice.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "error -803", "after"}));

    // Retry once, then give up: the handler is asked twice, then the error passes.
    events.clear();
    int calls = 0;
    query->OnExecuteError = [&](TpDVXQuery&, EDVXError&, TDataAction& action) {
        // The ID is still 2, which the successful retry above has stored, so the repeated attempt
        // fails as well and the handler is asked again.
        action = ++calls == 1 ? daRetry : daFail;
    };
    EXPECT_THROW(query->ExecQuery(), EDVXInterBaseError);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(events, (std::vector<std::string>{"before"}));

    events.clear();
    query->OnExecuteError = [](TpDVXQuery&, EDVXError&, TDataAction& action) { action = daAbort; };
    // daAbort replaces the server's error with EAbort, so the caller no longer sees the original
    // one.
    EXPECT_THROW(query->ExecQuery(), EAbort);
    EXPECT_EQ(events, (std::vector<std::string>{"before"}));

    // Errors that are no library errors do not reach the handler.
    query->SQL().SetText("select RULE from LOG");
    calls = 0;
    query->OnExecuteError = [&](TpDVXQuery&, EDVXError&, TDataAction&) { ++calls; };
    // The two rows stored above give the execution a first row to fetch; stopping there ends it
    // with EAbort.
    query->OnFetchRow = [](int, bool& stop) { stop = true; };
    EXPECT_THROW(query->ExecQuery(), EAbort);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(TpDVXQuery::About(), "4.8.0");
}

TEST_F(QueryTest, ConditionsNarrowTheStatementUntilCancelled) {
    InsertRules({"a", "b", "c", nullptr});
    query->SQL().SetText("select count(*) from LOG where ORIGSENT >= :least");
    query->ParamByName("least").SetAsInteger(1);
    TConditions& conditions = query->Conditions();
    // Only the first = separates the name from the condition, so the condition may contain more of
    // them.
    conditions.Add("ab=RULE = 'a' or RULE = 'b'");
    conditions.Add("notA=RULE <> 'a'");
    conditions.Add("few=ORIGSENT < 3");
    // Only the first and third conditions are switched on; notA is in the list but must have no
    // effect yet.
    conditions.Condition(0)->SetEnabled(true);
    conditions.Condition(2)->SetEnabled(true);
    const std::string primary = query->SQL().Text();

    conditions.Apply();
    conditions.Apply(); // starts again from the kept text: nothing stacks
    EXPECT_TRUE(conditions.Applied());
    EXPECT_EQ(conditions.PrimarySQL(), primary);
    query->ExecQuery();
    EXPECT_EQ(query->Fields(0).AsInteger(), 2); // a and b, both sent below 3
    // Applying conditions changes the text, so the cursor has to be closed first.
    query->Close();

    conditions.Condition(2)->SetEnabled(false);
    conditions.Condition(1)->SetEnabled(true);
    conditions.Apply();
    query->ExecQuery();
    // Shows that the condition with "or" is put in brackets. Without them "RULE = 'a' or RULE =
    // 'b' and RULE <> 'a'" would let row a through and count 2.
    EXPECT_EQ(query->Fields(0).AsInteger(), 1); // b only
    query->Close();

    conditions.CancelApply();
    EXPECT_FALSE(conditions.Applied());
    EXPECT_EQ(query->SQL().Text(), primary);
    query->ExecQuery();
    // All four rows count again, the one without a rule included. The value of :least has survived
    // every change of the text.
    EXPECT_EQ(query->Fields(0).AsInteger(), 4);
    query->Close();

    // A text change of the statement's own drops the applied state and the kept text.
    conditions.Apply();
    query->SQL().SetText("select count(*) from LOG");
    EXPECT_FALSE(conditions.Applied());
    EXPECT_EQ(conditions.PrimarySQL(), "");
    // Nothing is applied any more, so this must not bring back the earlier text over the new one.
    conditions.CancelApply();
    EXPECT_EQ(query->SQL().Text(), "select count(*) from LOG\r\n");

    // The text cannot change under an open cursor, so neither can the conditions.
    query->ExecQuery();
    EXPECT_EQ(ClientCode([&] { conditions.Apply(); }), 28);
    // The refused Apply must leave the text whole, not half changed.
    EXPECT_EQ(query->SQL().Text(), "select count(*) from LOG\r\n");
}
