/*
 * Pins the settings of data sets and databases: the bit values of option sets, format and
 * generator defaults, named access to connection lines, and switchable conditions merged into a
 * statement's WHERE. The condition tests run on a small fake statement that reports text changes
 * to its conditions and counts update brackets. Switches and text are set first; Apply then keeps
 * the original text and writes the merged one, and CancelApply puts the original back.
 */
#include "dbclient/pDVXProps.h"

#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "platform/core/FormatSettings.h"

// A constant's position in its enum is its bit, so inserting or reordering constants would change
// the meaning of stored values.
TEST(OptionSets, StoredValuesFollowTheDeclarationOrder) {
    // The data sets' stored defaults.
    EXPECT_EQ((TpDVXDsOptions{poTrimCharFields, poRefreshAfterPost, poStartTransaction,
                              poAutoFormatFields})
                  .ToBits(),
              27);
    // 76 is 4 + 8 + 64: the three constants sit at positions 2, 3 and 6 of one enum, although
    // their prefixes differ.
    EXPECT_EQ((TpPrepareOptions{pfImportDefaultValues, psUseBooleanField, psGetOrderInfo}).ToBits(),
              76);
    EXPECT_EQ(TpDVXDsOptions{poNoForceIsNull}.ToBits(), 1u << 10);
    EXPECT_EQ(TpPrepareOptions{psAskRecordCount}.ToBits(), 0x80);
    EXPECT_EQ((TpDVXQueryOptions{qoStartTransaction, qoNoForceIsNull}.ToBits()), 9);
    EXPECT_EQ((TDetailConditions{dcForceMasterRefresh, dcWaitEndMasterScroll}.ToBits()), 6);
    EXPECT_EQ(static_cast<int>(wgBeforePost), 2);

    TpDVXDsOptions options = TpDVXDsOptions::FromBits(27);
    EXPECT_TRUE(options.Contains(poStartTransaction));
    EXPECT_FALSE(options.Contains(poRefreshDeletedRecord));
    // 27 is 1 + 2 + 8 + 16; without bit 0 and with bit 6 it becomes 90.
    options.Exclude(poTrimCharFields).Include(poKeepSorting);
    EXPECT_EQ(options.ToBits(), 27 - 1 + 64);
    EXPECT_EQ(options - TpDVXDsOptions{poKeepSorting}, TpDVXDsOptions::FromBits(26));
    EXPECT_TRUE((options * TpDVXDsOptions{poVisibleRecno}).Empty());
}

TEST(TFormatFields, DefaultsFollowTheLocaleAndTheNumberMasks) {
    TFormatFields formats;
    // Compared with FormatSettings() because these masks vary with the locale; the numeric ones
    // below are fixed.
    EXPECT_EQ(formats.DateTimeDisplayFormat(), FormatSettings().LongDateFormat);
    EXPECT_EQ(formats.DisplayFormatDate(), FormatSettings().ShortDateFormat);
    EXPECT_EQ(formats.DisplayFormatTime(), FormatSettings().ShortTimeFormat);
    EXPECT_EQ(formats.NumericDisplayFormat(), "#,##0.");
    EXPECT_EQ(formats.NumericEditFormat(), "0.");
}

TEST(TAutoUpdateOptions, TableNameNamesTheGeneratorOnce) {
    TAutoUpdateOptions options;
    options.SetUpdateTableName("CUSTOMERS");
    EXPECT_EQ(options.GeneratorName(), "GEN_CUSTOMERS_ID");
    // A generator name that is already set survives a new table name.
    options.SetUpdateTableName("ORDERS");
    EXPECT_EQ(options.UpdateTableName(), "ORDERS");
    EXPECT_EQ(options.GeneratorName(), "GEN_CUSTOMERS_ID");
}

TEST(TAutoUpdateOptions, SelectGenIDKeepsAChosenMoment) {
    TAutoUpdateOptions options;
    EXPECT_FALSE(options.SelectGenID());
    // Switching on picks wgBeforePost only when no moment is set; the second call finds
    // wgOnNewRecord and leaves it.
    options.SetSelectGenID(true);
    EXPECT_EQ(options.WhenGetGenID(), wgBeforePost);
    options.SetWhenGetGenID(wgOnNewRecord);
    options.SetSelectGenID(true);
    EXPECT_EQ(options.WhenGetGenID(), wgOnNewRecord);
    options.SetSelectGenID(false);
    EXPECT_EQ(options.WhenGetGenID(), wgNever);
}

TEST(TAutoUpdateOptions, LegacyStoredValues) {
    struct Case {
        bool selectGenID;
        bool readGenBeforePost;
        bool genBeforePost;
        TWhenGetGenID expected;
    };
    // Two older flags map onto one moment: selection on gives wgBeforePost, which GenBeforePost =
    // false then turns into wgOnNewRecord. With selection off, the second flag has no effect.
    const Case cases[] = {
        {true, true, false, wgOnNewRecord}, {true, true, true, wgBeforePost},
        {true, false, false, wgBeforePost}, // GenBeforePost absent: its default
        {false, true, true, wgNever},       {false, true, false, wgNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selectGenID << c.readGenBeforePost << c.genBeforePost);
        TAutoUpdateOptions options;
        options.ReadLegacySelectGenID(c.selectGenID);
        if (c.readGenBeforePost) {
            options.ReadLegacyGenBeforePost(c.genBeforePost);
        }
        EXPECT_EQ(options.WhenGetGenID(), c.expected);
    }
}

TEST(TConnectParams, NamedViewOnTheDatabaseLines) {
    TDVXDatabase database;
    database.DBParams().SetText("isc_dpb_user_name=SYSDBA\r\nlc_ctype=WIN1251\r\npassword=x");
    TConnectParams& params = database.ConnectParams();
    EXPECT_EQ(params.UserName(), "SYSDBA");
    EXPECT_EQ(params.CharSet(), "WIN1251");
    EXPECT_EQ(params.Password(), "x");
    EXPECT_EQ(params.RoleName(), "");

    params.SetRoleName("ADMIN");
    params.SetUserName("LOGGER");
    params.SetPassword("");
    // The user name is rewritten in place, its long isc_dpb_ spelling giving way to the short one;
    // the empty password removes its line, and the role is appended as sql_role_name.
    EXPECT_EQ(database.DBParams().Text(), "user_name=LOGGER\r\nlc_ctype=WIN1251\r\n"
                                          "sql_role_name=ADMIN\r\n");

    TConnectParams detached(nullptr);
    detached.SetUserName("ignored");
    EXPECT_EQ(detached.UserName(), "");
}

TEST(TDBParams, StoredLinesLeaveOutThePasswordOnlyWhenAsked) {
    TDVXDatabase database;
    // Two password lines, one under the long name in capitals: the filter must know both spellings
    // and ignore letter case.
    database.DBParams().SetText("user_name=SYSDBA\r\npassword=secret\r\nISC_DPB_PASSWORD=again\r\n"
                                "lc_ctype=WIN1251");
    TStringList stored;
    database.DBParams().StoredLines(stored);
    EXPECT_EQ(stored.Count(), 4);

    database.SetDesignDBOptions(ddoStoreConnected | ddoNotSavePassword);
    database.DBParams().StoredLines(stored);
    EXPECT_EQ(stored.Text(), "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n");
    // Only the stored copy loses the passwords; the live parameters keep both lines.
    EXPECT_EQ(database.ConnectParams().Password(), "secret");
    EXPECT_EQ(database.DBParams().Count(), 4);
}

namespace {

// A statement as TConditions sees it: its text, the update counter, and the text-change
// notice the statement class sends.
class FakeStatement : public TConditionsStatement {
public:
    FakeStatement() {
        // Lets a text set from outside drop the applied state and the kept original. The
        // constructor body runs after the members are built, so conditions exists by then.
        m_sql.OnChanging = [this](TObject*) { conditions.SQLChanging(); };
    }
    TStrings& SQL() override { return m_sql; }
    void BeginSQLUpdate() override { ++updateCount; }
    void EndSQLUpdate() override {
        // Brackets may nest; only the outermost end counts as a parse.
        if (--updateCount == 0) {
            ++parses;
        }
    }

    TStringList m_sql;
    TConditions conditions{*this};
    int updateCount = 0;
    int parses = 0;
};

} // namespace

TEST(TConditions, ApplyGivesTheseTexts) {
    struct Case {
        const char* what;
        const char* sql;
        std::vector<const char*> enabled;
        const char* expected;
    };
    // Without an outer WHERE one is opened. Otherwise the present condition is bracketed first,
    // since "and" binds tighter than "or": unbracketed, A = 1 or B = 2 and (X>1) would let rows
    // through on A = 1 alone. New conditions go before GROUP BY or ORDER BY, and a WHERE inside a
    // subquery does not count.
    const Case cases[] = {
        {"no WHERE", "select * from LOG", {"A"}, "select * from LOG\r\n WHERE (X>1)\r\n"},
        {"two conditions",
         "select * from LOG",
         {"A", "D"},
         "select * from LOG\r\n WHERE (X>1)\r\n\r\n and (Z=3)\r\n"},
        {"WHERE",
         "select * from LOG\r\nwhere ID > 5",
         {"A"},
         "select * from LOG\r\nwhere  (ID > 5)\r\nand (X>1)\r\n\r\n"},
        {"WHERE with OR",
         "select * from LOG where A = 1 or B = 2 order by ID",
         {"A", "D"},
         "select * from LOG where  (A = 1 or B = 2)\r\nand (X>1)\r\n\r\n and (Z=3)\r\n"
         " order by ID\r\n"},
        {"WHERE in a subquery only",
         "select (select max(ID) from LOG where RULE = 'r') from LOG",
         {"A"},
         "select (select max(ID) from LOG where RULE = 'r') from LOG\r\n WHERE (X>1)\r\n"},
        {"GROUP BY",
         "select RULE, count(*) from LOG group by RULE",
         {"D"},
         "select RULE, count(*) from LOG  WHERE (Z=3)\r\n group by RULE\r\n"},
        {"disabled", "select * from LOG where ID > 5", {}, "select * from LOG where ID > 5\r\n"},
        {"blank conditions", "select * from LOG", {"C", "E", "F"}, "select * from LOG\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeStatement statement;
        TConditions& conditions = statement.conditions;
        // The condition is what follows the first "=", so D=Z=3 yields Z=3; C, E and F yield
        // nothing and add nothing even when enabled.
        conditions.SetText("A=X>1\r\nB=Y<2\r\nC=\r\nD=Z=3\r\nE=   \r\nF");
        for (const char* name : c.enabled) {
            // Lines start with their one-letter names ("F" has no "=").
            for (int i = 0; i < conditions.Count(); ++i) {
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test.
                if (conditions[i].rfind(name, 0) == 0) {
                    conditions.Condition(i)->SetEnabled(true);
                }
            }
        }
        statement.m_sql.SetText(c.sql);
        // Read back instead of using c.sql, because the list ends its last line with a line break.
        std::string original = statement.m_sql.Text();

        conditions.Apply();
        EXPECT_EQ(statement.m_sql.Text(), c.expected);
        EXPECT_TRUE(conditions.Applied());
        EXPECT_EQ(conditions.PrimarySQL(), original);
        EXPECT_EQ(statement.updateCount, 0);
        // One closed update per Apply, even in the disabled case, where no condition is added.
        EXPECT_EQ(statement.parses, 1);

        // Applying again starts from the kept text: nothing stacks.
        conditions.Apply();
        EXPECT_EQ(statement.m_sql.Text(), c.expected);

        conditions.CancelApply();
        EXPECT_FALSE(conditions.Applied());
        EXPECT_EQ(statement.m_sql.Text(), original);
    }
}

TEST(TConditions, SwitchesAndTextChangesDropTheAppliedState) {
    FakeStatement statement;
    TConditions& conditions = statement.conditions;
    conditions.Add("A=X>1");
    conditions.Add("B=Y<2");
    conditions.Condition(0)->SetEnabled(true);
    statement.m_sql.SetText("select * from LOG");
    conditions.Apply();
    const std::string applied = statement.m_sql.Text();

    // A switch clears the flag; the text waits for the next Apply, which starts afresh.
    conditions.Condition(1)->SetEnabled(true);
    EXPECT_FALSE(conditions.Applied());
    EXPECT_EQ(statement.m_sql.Text(), applied);
    conditions.Apply();
    // The second Apply restarts from the kept original, so X>1 appears once.
    EXPECT_EQ(statement.m_sql.Text(), "select * from LOG\r\n WHERE (X>1)\r\n\r\n and (Y<2)\r\n");

    // A text written by someone else replaces the kept one.
    statement.m_sql.SetText("select ID from LOG");
    EXPECT_FALSE(conditions.Applied());
    EXPECT_EQ(conditions.PrimarySQL(), "");
    // Nothing is kept now, so cancelling leaves the new text alone and does not bring back the
    // earlier query.
    conditions.CancelApply();
    EXPECT_EQ(statement.m_sql.Text(), "select ID from LOG\r\n");
    conditions.Apply();
    EXPECT_EQ(conditions.PrimarySQL(), "select ID from LOG\r\n");
}

TEST(TConditions, EveryLineOwnsOneCondition) {
    FakeStatement statement;
    TConditions& conditions = statement.conditions;
    conditions.Add("A=X>1");
    conditions.Insert(0, "B=Y<2");
    conditions.Put(2, "C=Z=3"); // the line at Count appends
    // Insert put B in front, so the order is B, A, C.
    ASSERT_EQ(conditions.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(conditions.Condition(i), nullptr);
        EXPECT_EQ(conditions.Condition(i)->Owner(), &conditions);
        EXPECT_FALSE(conditions.Condition(i)->Enabled());
    }
    EXPECT_EQ(conditions.Condition(3), nullptr);
    EXPECT_EQ(conditions.Condition(-1), nullptr);

    TObject stranger;
    // AddObject refuses with -1, InsertObject by throwing. Neither leaves a line behind: the next
    // accepted condition lands at index 3.
    EXPECT_EQ(conditions.AddObject("D=1", &stranger), -1);
    EXPECT_THROW(conditions.InsertObject(0, "D=1", &stranger), EStringListError);
    // A condition of another list stays there.
    EXPECT_EQ(conditions.AddObject("D=1", conditions.Condition(0)), -1);
    auto* mine = new TCondition;
    EXPECT_EQ(conditions.AddObject("D=W>0", mine), 3);
    EXPECT_EQ(mine->Owner(), &conditions);

    // Moving and exchanging keep each condition with its line.
    TCondition* b = conditions.Condition(0);
    // B, A, C, D becomes A, C, D, B; exchanging the ends then gives B, C, D, A.
    conditions.Move(0, 3);
    EXPECT_EQ(conditions.Condition(3), b);
    conditions.Exchange(0, 3);
    EXPECT_EQ(conditions.Condition(0), b);
    EXPECT_EQ(conditions[0], "B=Y<2");

    // A fresh condition may replace a line's (which goes); nothing else may.
    auto* fresh = new TCondition;
    conditions.PutObject(1, fresh);
    EXPECT_EQ(conditions.Condition(1), fresh);
    EXPECT_EQ(fresh->Owner(), &conditions);
    EXPECT_THROW(conditions.PutObject(1, nullptr), EStringListError);
    EXPECT_THROW(conditions.PutObject(1, &stranger), EStringListError);

    // Deleting a condition removes its line, and deleting a line its condition.
    delete mine;
    EXPECT_EQ(conditions.IndexOfName("D"), -1);
    // With D gone the lines are B, C, A, so this removes B.
    conditions.Delete(0);
    EXPECT_EQ(conditions.Text(), "C=Z=3\r\nA=X>1\r\n");
    conditions.Clear();
    EXPECT_EQ(conditions.Count(), 0);
}

TEST(TConditions, AssignAndStoredSwitches) {
    FakeStatement first;
    first.conditions.SetText("A=X>1\r\nB=Y<2\r\nC=Z=3");
    EXPECT_FALSE(first.conditions.StoreEnabled());
    // One digit per line, in line order and without names, so the text fits only the same sequence
    // of lines.
    EXPECT_EQ(first.conditions.EnabledText(), "[0,0,0]");
    first.conditions.Condition(0)->SetEnabled(true);
    first.conditions.Condition(2)->SetEnabled(true);
    EXPECT_TRUE(first.conditions.StoreEnabled());
    EXPECT_EQ(first.conditions.EnabledText(), "[1,0,1]");

    FakeStatement second;
    // Copies lines and switches but creates new condition objects, since each list owns its own.
    second.conditions.Assign(first.conditions);
    EXPECT_EQ(second.conditions.Text(), first.conditions.Text());
    EXPECT_EQ(second.conditions.EnabledText(), "[1,0,1]");
    EXPECT_NE(second.conditions.Condition(0), first.conditions.Condition(0));

    FakeStatement third;
    third.conditions.SetText("A=1\r\nB=2\r\nC=3\r\nD=4");
    // Three switches for four lines: they apply from the first line on, and D stays off.
    third.conditions.ReadEnabledText("[0,1,1]");
    EXPECT_EQ(third.conditions.EnabledText(), "[0,1,1,0]");

    FakeStatement empty;
    EXPECT_EQ(empty.conditions.EnabledText(), "]");
}
