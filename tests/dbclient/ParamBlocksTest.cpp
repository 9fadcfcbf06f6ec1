/*
 * Checks the translation of "name=value" lines into the binary parameter blocks for attaching to a
 * database and for starting a transaction, and the helpers that read and write single lines. The
 * tables feed lines to BuildDPB or BuildTPB through Outcome, which turns the block or the error
 * into one string, so good and bad input share a table. Building also trims the lines in the
 * caller's list. ReadDBParam and WriteDBParam work on the same lists but address a parameter by
 * its numeric code.
 */
#include <gtest/gtest.h>

#include "dbclient/dvx.h"
#include "platform/core/Strings.h"

namespace {

TStringList List(std::initializer_list<const char*> lines) {
    TStringList list;
    for (const char* line : lines) {
        list.Add(line);
    }
    return list;
}

// Appends byte by byte, so zero bytes and values above 127 end up in the string, which a plain
// text literal would make awkward.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) {
        s += static_cast<char>(b);
    }
    return s;
}

// A block built from `lines`, or the error it raised as "class code: message".
using Builder = std::string (*)(TStrings&);
// Only the two expected error classes become text; any other exception leaves the function and
// fails the test. The class prefix keeps a client error apart from a conversion error with a
// similar message.
std::string Outcome(Builder build, TStringList& list) {
    try {
        return build(list);
    } catch (const EDVXClientError& e) {
        return "client " + std::to_string(e.ErrorCode()) + ": " + e.Message();
    } catch (const EConvertError& e) {
        return "convert: " + e.Message();
    }
}

// An initializer_list does not own its strings, so a case has to stay in the braced table that
// creates it; a copy kept for longer would dangle.
struct BlockCase {
    std::initializer_list<const char*> lines;
    std::string expected;
};

} // namespace

TEST(ParamBlocks, DatabaseParameterBlocks) {
    // A block starts with the version byte 1, followed by code, length and data for each item.
    // Numbers up to 255 take one byte, larger ones four bytes with the low byte first: 300 is
    // 0x012C and gives 5, 4, 0x2C, 0x01, 0, 0. A leading "$" marks hexadecimal, so $10 is 16.
    // Items such as sweep carry a fixed byte, and a value given for no_garbage_collect is ignored.
    const BlockCase cases[] = {
        // The worked example: an empty role becomes a zero-length item.
        {{"lc_ctype=WIN1251", "user_name=SYSDBA", "sql_role_name="},
         Bytes({1, 48, 7}) + "WIN1251" + Bytes({28, 6}) + "SYSDBA" + Bytes({60, 0})},
        {{"ISC_DPB_USER_NAME=x"}, Bytes({1, 28, 1}) + "x"},
        {{"isc_dpb_password=p", "Password_Enc=q", "lc_messages=m"},
         Bytes({1, 29, 1}) + "p" + Bytes({30, 1}) + "q" + Bytes({47, 1}) + "m"},
        {{"license=a", "sys_user_name=b", "encrypt_key=c"},
         Bytes({1, 18, 1}) + "a" + Bytes({19, 1}) + "b" + Bytes({20, 1}) + "c"},
        {{"num_buffers=75", "verify=1", "dbkey_scope=0", "damaged=2"},
         Bytes({1, 5, 1, 75, 9, 1, 1, 13, 1, 0, 17, 1, 2})},
        {{"force_write=1", "no_reserve=0", "connect_timeout=$10", "dummy_packet_interval=255"},
         Bytes({1, 24, 1, 1, 27, 1, 0, 57, 1, 16, 58, 1, 255})},
        // Values above one byte take four bytes instead of being cut to their low byte.
        {{"num_buffers=300"}, Bytes({1, 5, 4, 0x2C, 0x01, 0, 0})},
        {{"connect_timeout=70000"}, Bytes({1, 57, 4, 0x70, 0x11, 0x01, 0})},
        {{"garbage_collect", "no_garbage_collect=5", "sweep", "activate_shadow"},
         Bytes({1, 8, 1, 0, 16, 1, 0, 10, 1, 2, 21, 1, 0})},
        {{"delete_shadow", "begin_log", "quit_log"}, Bytes({1, 23, 1, 0, 25, 1, 0, 26, 1, 0})},
        {{"sweep_interval=20000"}, Bytes({1, 22, 4, 0x20, 0x4E, 0, 0})},
        {{"sql_dialect=3"}, Bytes({1, 63, 1, 3})},
        {{"sql_dialect=1"}, Bytes({1, 63, 1, 1})},
        // The engine's settings as one text: everything after the first "=".
        {{"config=DefaultDbCachePages=16384"}, Bytes({1, 87, 25}) + "DefaultDbCachePages=16384"},
        // Blank lines are skipped; duplicates are emitted as often as they occur.
        {{"", "  user_name=a  ", "   ", "user_name=b"},
         Bytes({1, 28, 1}) + "a" + Bytes({28, 1}) + "b"},
        {{}, Bytes({1})},
        {{"page_size=4096"}, "client 8: DPB Constant (isc_dpb_page_size) is unsupported."},
        {{"ISC_DPB_Bogus=1"}, "client 9: DPB Constant (bogus) is unknown."},
        // Blanks around "=" belong to the name, which then is unknown.
        {{"user_name =x"}, "client 9: DPB Constant (user_name ) is unknown."},
        {{"num_buffers=-1"}, "convert: Parameter num_buffers cannot be negative: -1"},
        {{"sweep_interval=-5"}, "convert: Parameter sweep_interval cannot be negative: -5"},
        {{"num_buffers=ten"}, "convert: 'ten' is not a valid integer value"},
        {{"num_buffers=4294967296"}, "convert: '4294967296' is not a valid integer value"},
        // The dialect is read as a whole number: "13" is not dialect 1.
        {{"sql_dialect=13"}, "client 61: SQL Dialect invalid"},
        {{"sql_dialect=0"}, "client 61: SQL Dialect invalid"},
        {{"sql_dialect=4"}, "client 61: SQL Dialect invalid"},
        {{"sql_dialect=3a"}, "convert: '3a' is not a valid integer value"},
    };
    for (const BlockCase& c : cases) {
        TStringList list;
        for (const char* line : c.lines) {
            list.Add(line);
        }
        SCOPED_TRACE(list.Text());
        EXPECT_EQ(Outcome(&BuildDPB, list), c.expected);
    }
}

TEST(ParamBlocks, DatabaseTextValuesUpTo255Bytes) {
    TStringList list = List({});
    // The length of a text item is stored in a single byte, so 255 is the longest value that fits;
    // one byte more has to raise an error, not be cut.
    list.Add("user_name=" + std::string(255, 'u'));
    EXPECT_EQ(BuildDPB(list), Bytes({1, 28, 255}) + std::string(255, 'u'));
    list.Add("password=" + std::string(256, 'p'));
    EXPECT_EQ(Outcome(&BuildDPB, list), "convert: Parameter password is longer than 255 bytes");
}

TEST(ParamBlocks, BuildingWritesTrimmedLinesBack) {
    TStringList list = List({"  user_name=a  ", " ", "lc_ctype=WIN1251"});
    int changes = 0;
    // The handler counts writes to the list. Only the first two lines have blanks to trim, so two
    // changes are expected; the third line is not written again.
    list.OnChange = [&](TObject*) { ++changes; };
    BuildDPB(list);
    EXPECT_EQ(list.Text(), "user_name=a\r\n\r\nlc_ctype=WIN1251\r\n");
    EXPECT_EQ(changes, 2);
    BuildDPB(list); // already trimmed: the list is left alone
    EXPECT_EQ(changes, 2);
}

TEST(ParamBlocks, TransactionParameterBlocks) {
    // The block starts with the version byte 3 and then lists bare codes in line order, without
    // lengths. Only the lock items carry data, a length and the table name in the case given:
    // "lock_read=log" gives 10, 3, "log". An empty list yields an empty block without even the
    // version byte, unlike the database block, which is then a single 1.
    const BlockCase cases[] = {
        {{"read", "nowait", "rec_version", "read_committed"}, Bytes({3, 8, 7, 17, 15})},
        {{"consistency", "concurrency", "shared", "protected", "exclusive", "wait", "write",
          "ignore_limbo", "no_rec_version"},
         Bytes({3, 1, 2, 3, 4, 5, 6, 9, 14, 18})},
        {{"ISC_TPB_WRITE", "Isc_Tpb_Wait"}, Bytes({3, 9, 6})},
        {{"lock_write=LOG"}, Bytes({3, 11, 3}) + "LOG"},
        {{"lock_read=log", "shared"}, Bytes({3, 10, 3}) + "log" + Bytes({3})},
        {{"write", "  ", "wait"}, Bytes({3, 9, 6})},
        {{"write", "write"}, Bytes({3, 9, 9})},
        {{}, ""},
        {{"autocommit"}, "client 10: TPB Constant (isc_tpb_autocommit) is unsupported."},
        {{"verb_time"}, "client 10: TPB Constant (isc_tpb_verb_time) is unsupported."},
        {{"no_auto_undo"}, "client 10: TPB Constant (isc_tpb_no_auto_undo) is unsupported."},
        {{"dirty_read"}, "client 11: TPB Constant (dirty_read) is unknown."},
    };
    for (const BlockCase& c : cases) {
        TStringList list;
        for (const char* line : c.lines) {
            list.Add(line);
        }
        SCOPED_TRACE(list.Text());
        EXPECT_EQ(Outcome(&BuildTPB, list), c.expected);
    }
    // Transaction lines are trimmed in the caller's list as well; the blank line is emptied but
    // keeps its place.
    TStringList blank = List({"write", "  "});
    BuildTPB(blank);
    EXPECT_EQ(blank[1], "");
    TStringList longName = List({});
    longName.Add("lock_read=" + std::string(256, 'T'));
    EXPECT_EQ(Outcome(&BuildTPB, longName),
              "convert: Parameter lock_read is longer than 255 bytes");
}

TEST(ParamBlocks, NameTables) {
    EXPECT_EQ(DPBName(1), "cdd_pathname");
    EXPECT_EQ(DPBName(48), "lc_ctype");
    EXPECT_EQ(DPBName(67), "gstat_attach");
    // The table runs from 1 to 67, and codes outside it have an empty name. The code of config
    // lies apart from that range and is still found.
    EXPECT_EQ(DPBName(0), "");
    EXPECT_EQ(DPBName(68), "");
    EXPECT_EQ(DPBName(isc_dpb_config), "config");
    // Every name sits at the published code of its item.
    EXPECT_EQ(DPBCode("sql_dialect"), isc_dpb_sql_dialect);
    EXPECT_EQ(DPBCode("config"), isc_dpb_config);
    EXPECT_EQ(DPBCode("gfix_attach"), isc_dpb_gfix_attach);
    EXPECT_EQ(DPBCode("set_db_sql_dialect"), isc_dpb_set_db_sql_dialect);
    EXPECT_EQ(DPBCode("dummy_packet_interval"), isc_dpb_dummy_packet_interval);
    EXPECT_EQ(TPBCode("no_auto_undo"), isc_tpb_no_auto_undo);
    EXPECT_EQ(TPBCode("restart_requests"), isc_tpb_restart_requests);
    // The lookup takes the bare lower-case name and answers 0 for anything else. BuildTPB accepts
    // "ISC_TPB_WRITE" all the same, so prefix and case have to be dealt with before the lookup.
    EXPECT_EQ(TPBCode("Write"), 0);
}

TEST(ParamBlocks, ReadDBParamMatchesWholeNames) {
    // password_enc stands before password on purpose: a search by prefix would return "zzz" for
    // the password. The second line shows that blanks, upper case and the isc_dpb_ prefix do not
    // hinder a match, and the last that the value starts after the first "=".
    TStringList list = List({"password_enc=zzz", " ISC_DPB_PASSWORD=secret ", "user_name=SYSDBA",
                             "lc_ctype", "sql_role_name=a=b"});
    EXPECT_EQ(ReadDBParam(list, isc_dpb_password), "secret");
    EXPECT_EQ(ReadDBParam(list, isc_dpb_password_enc), "zzz");
    EXPECT_EQ(ReadDBParam(list, isc_dpb_user_name), "SYSDBA");
    EXPECT_EQ(ReadDBParam(list, isc_dpb_lc_ctype), "");
    EXPECT_EQ(ReadDBParam(list, isc_dpb_sql_role_name), "a=b");
    EXPECT_EQ(ReadDBParam(list, isc_dpb_lc_messages), "");
    EXPECT_EQ(ReadDBParam(list, 0), "");
    // Codes without a name match no line, so the result is empty and no error is raised.
    EXPECT_EQ(ReadDBParam(list, 68), "");

    TStringList shorter = List({"user=x"}); // a prefix of user_name is another name
    EXPECT_EQ(ReadDBParam(shorter, isc_dpb_user_name), "");
}

TEST(ParamBlocks, WriteDBParamReplacesAppendsAndDeletes) {
    TStringList list = List({"password_enc=zzz", "isc_dpb_password=secret", "user_name=SYSDBA"});
    // An existing line is replaced where it stands and loses its prefix; a missing one is appended
    // at the end.
    WriteDBParam(list, isc_dpb_password, "new");
    WriteDBParam(list, isc_dpb_lc_ctype, "WIN1251");
    EXPECT_EQ(list.Text(), "password_enc=zzz\r\npassword=new\r\nuser_name=SYSDBA\r\n"
                           "lc_ctype=WIN1251\r\n");
    // An empty value deletes the line. For a parameter that is not in the list nothing is added,
    // and a code without a name is ignored.
    WriteDBParam(list, isc_dpb_password, "");
    WriteDBParam(list, isc_dpb_sql_role_name, "");
    WriteDBParam(list, 99, "ignored");
    EXPECT_EQ(list.Text(), "password_enc=zzz\r\nuser_name=SYSDBA\r\nlc_ctype=WIN1251\r\n");
}
