/*
 * Checks how client errors and failed server calls turn into exceptions, and how those exceptions
 * are then classified. Client errors are built from a code and its arguments. Server errors take
 * two steps: a failing call, or a test copying items by hand, fills the calling thread's status
 * vector, and RaiseStatusError then reads that vector, so both steps must happen on the same
 * thread and in that order. Two pieces of state outlive a test: the process-wide message options,
 * which a guard restores, and the thread's status vector, which tests that fill it by hand set
 * back to zero.
 */
#include "dbclient/dvx.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "dbclient/IB_Intf.h"
#include "platform/core/Component.h"
#include "tests/support/TempDatabase.h"

namespace {

// Restores the process-wide message options after a test.
class MessageOptionsGuard {
public:
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so changed
    // options do not leak into later tests.
    ~MessageOptionsGuard() { SetErrorMessageOptions(m_saved); }

private:
    // The current options are read when the guard is constructed, so the guard has to be declared
    // before the first SetErrorMessageOptions call of a test.
    unsigned m_saved = ErrorMessageOptions();
};

// Attaches a database file that does not exist; the status vector then holds the error.
ISC_STATUS AttachMissing(const std::string& path) {
    // Each path in these tests that reaches a ClientApi entry point calls CheckClientLibrary
    // first; keep that order when adding a call.
    CheckClientLibrary();
    isc_db_handle handle = 0;
    // A name length of 0 tells the client library that the path ends at its null character. The
    // handle must be zero on entry, and the last two arguments mean that no parameter block is
    // passed.
    return ClientApi::isc_attach_database(StatusVector(), 0, path.c_str(), &handle, 0, nullptr);
}

// Splits at CR LF and adds whatever follows the last break, even when that is empty. So
// "a\r\nb\r\n" gives "a", "b" and "", which lets a caller see that a text ends with a line break;
// an empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

TEST(ClientErrors, FormatTheirTextWithoutPrefix) {
    struct Case {
        int code;
        // An initializer_list does not own its elements. They live as long as the `cases` array
        // initialised with them, so the loop below works by reference and a Case should not be
        // copied to outlive the array.
        std::initializer_list<TVarRec> args;
        const char* message;
    };
    // The messages are compared exactly, so the doubled space in the text of code 37 and the
    // trailing space in that of code 45 belong to the check. The row for 57 shows that arguments
    // may be integers as well as text.
    const Case cases[] = {
        {12, {"dm.db"}, "dm.db: Cannot perform operation -- DB is not open."},
        {21, {"F.Q"}, "Database not assigned for F.Q."},
        {37, {"open"}, "Can't open , because  query is empty"},
        {45, {"x"}, "Can't post. (x) "},
        {51, {"F.Q", "bad"}, "SQL Parse Error in :F.Q \r\n\r\nbad"},
        {57, {1, 2}, "Column types don't match. (From index: 1, To index: 2)"},
        {74, {"T", "F"}, "Field Size too small. Field T.F"},
        // Codes outside the table read text 0 and keep their number.
        {75, {}, "Unknown error."},
        {-1, {}, "Unknown error."},
        {1000, {}, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            RaiseClientError(c.code, c.args);
        } catch (const EDVXClientError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
            // RaiseClientError takes a code and arguments but no object, so there is no source and
            // nothing is put before the text.
            EXPECT_EQ(e.SourceObject(), nullptr);
        }
    }
}

TEST(ClientErrors, MissingArgumentsStillRaiseTheClientError) {
    try {
        RaiseClientError(12);
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 12);
        // With no argument to fill it, the placeholder stays in the text as it is; formatting does
        // not replace the client error by another failure.
        EXPECT_EQ(e.Message(), "%s: Cannot perform operation -- DB is not open.");
    }
}

TEST(DVXError, ComponentSourcePrefixesItsQualifiedName) {
    TComponent module;
    module.SetName("dmConnection");
    // Constructed with `module` as its owner, which supplies the first half of the qualified name
    // and is also why the test does not delete the component.
    auto* database = new TComponent(&module);
    database->SetName("dDatabase");
    EDVXError withComponent(5, database, "text");
    EXPECT_EQ(withComponent.Message(), "dmConnection.dDatabase:\r\ntext");
    EXPECT_EQ(withComponent.SourceObject(), database);
    // A source that is not a component has no name to show, so the text comes back unchanged.
    TObject plain;
    EXPECT_EQ(EDVXError(5, &plain, "text").Message(), "text");
    // A component that has no name, nor its owners, puts no empty name before the text.
    TComponent unnamedOwner;
    auto* unnamed = new TComponent(&unnamedOwner);
    EXPECT_EQ(EDVXError(5, unnamed, "text").Message(), "text");
}

// The server's lines, read with options 2 alone, are the building block of the others.
TEST(ServerErrors, MessageFollowsTheOptions) {
    MessageOptionsGuard guard;
    TempFolder folder;
    std::string path = folder.File("missing.fdb");
    TComponent module;
    module.SetName("dmConnection");
    auto* database = new TComponent(&module);
    database->SetName("dDatabase");

    // Sets the options, fails a new attach so that the status vector is filled again, and returns
    // the resulting message. The codes and the source object are checked on each call because they
    // must not depend on the options.
    auto raise = [&](unsigned options) {
        SetErrorMessageOptions(options);
        EXPECT_GT(AttachMissing(path), 0);
        try {
            RaiseStatusError(database);
        } catch (const EDVXInterBaseError& e) {
            // ErrorCode is the SQLCODE, a broad class shared by many failures, while
            // ServerErrorCode is the specific code from the status vector.
            EXPECT_EQ(e.ErrorCode(), -902);
            EXPECT_EQ(e.ServerErrorCode(), isc_io_error);
            EXPECT_EQ(e.SourceObject(), database);
            return e.Message();
        }
        ADD_FAILURE() << "no error";
        // Written as std::string so that both return statements of the lambda deduce the same
        // type.
        return std::string();
    };

    const std::string prefix = "dmConnection.dDatabase:\r\n";
    const std::string sqlText = "Unsuccessful execution caused by a system error that precludes "
                                "successful execution of subsequent statements.";
    std::string serverLines = raise(kErrorShowServerLines);
    ASSERT_TRUE(serverLines.starts_with(prefix));
    // Without the prefix, the server's lines can be appended to the other parts in the
    // expectations below.
    serverLines.erase(0, prefix.size());
    std::vector<std::string> lines = Lines(serverLines);
    // Three entries are the two known lines and the empty one after the final break. This is an
    // ASSERT because the checks below index into the vector.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "I/O error during \"open\" operation for file \"" + path + "\".");
    EXPECT_EQ(lines[1], "Error while trying to open file.");
    EXPECT_EQ(lines.back(), ""); // the message ends with a line break
    // Stops before the last entry, which is empty and could not end with a period. Lines between
    // the second and the last are checked for their single closing period, not for their wording.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].ends_with(".") && !lines[i].ends_with("..")) << lines[i];
    }

    // The defaults give the SQL text and the server's lines but no SQLCODE line.
    EXPECT_EQ(raise(kDefaultErrorMessageOptions), prefix + sqlText + "\r\n" + serverLines);
    // 7 switches on the three parts together, which fixes their order: SQLCODE, SQL text, server's
    // lines.
    EXPECT_EQ(raise(7), prefix + "SQLCODE: -902\r\n" + sqlText + "\r\n" + serverLines);
    // Parts are joined by a line break, so a message without the server's lines does not end with
    // one.
    EXPECT_EQ(raise(kErrorShowSQLCode), prefix + "SQLCODE: -902");
    EXPECT_EQ(raise(kErrorShowSQLText), prefix + sqlText);
    EXPECT_EQ(raise(kErrorShowSQLCode | kErrorShowSQLText), prefix + "SQLCODE: -902\r\n" + sqlText);
}

TEST(ServerErrors, EachThreadReportsFromItsOwnStatusVector) {
    CheckClientLibrary();
    TempFolder folder;
    std::string path = folder.File("missing.fdb");
    std::barrier bothFailed(2);
    // Each thread writes just the slot of its own index, and the slots are read after both joins,
    // so no lock is needed.
    ISC_STATUS* vectors[2] = {};
    int serverCodes[2] = {};

    // The failing call is passed in as a function so that it runs on the new thread;
    // StatusVector() inside it then yields that thread's vector.
    auto run = [&](int index, const std::function<ISC_STATUS()>& failingCall) {
        vectors[index] = StatusVector();
        // Must stay an EXPECT: an ASSERT would return before the barrier and leave the other
        // thread waiting for ever.
        EXPECT_GT(failingCall(), 0);
        bothFailed.arrive_and_wait(); // both vectors are filled before either is read
        try {
            RaiseStatusError(nullptr);
        } catch (const EDVXInterBaseError& e) {
            serverCodes[index] = e.ServerErrorCode();
        }
    };
    std::thread attach(run, 0, [&] { return AttachMissing(path); });
    std::thread detach(run, 1, [] {
        // A non-zero value that no attach returned, so the detach fails with a different code than
        // the attach on the other thread.
        isc_db_handle bogus = 12345;
        return ClientApi::isc_detach_database(StatusVector(), &bogus);
    });
    attach.join();
    detach.join();
    // The addresses are comparable because the barrier keeps both threads alive at the same time.
    // If one ended before the other started, the second could be given the same storage again.
    EXPECT_NE(vectors[0], vectors[1]);
    EXPECT_EQ(serverCodes[0], isc_io_error);
    EXPECT_EQ(serverCodes[1], isc_bad_db_handle);
}

TEST(StatusVector, HasCodeWalksItemsByTheirLength) {
    ISC_STATUS* status = StatusVector();
    const char* text = "abc";
    // Items take two slots, a tag and its value, except isc_arg_cstring, which takes three: tag,
    // length and pointer. Stepping over it by two would read the pointer as a tag and then take
    // isc_arg_number for a value, which the last check on this vector rules out.
    const ISC_STATUS items[] = {isc_arg_gds,
                                isc_io_error,
                                isc_arg_cstring,
                                3,
                                reinterpret_cast<ISC_STATUS>(text),
                                isc_arg_number,
                                42,
                                isc_arg_string,
                                reinterpret_cast<ISC_STATUS>(text),
                                isc_arg_end};
    std::copy(std::begin(items), std::end(items), status);
    EXPECT_TRUE(StatusVectorHasCode({isc_io_error}));
    // One match from the list is enough: 7 is absent and 42 is present. The value of a number item
    // counts too, not just codes that follow isc_arg_gds.
    EXPECT_TRUE(StatusVectorHasCode({7, 42}));
    EXPECT_FALSE(StatusVectorHasCode({3})); // a counted string's length is no code
    EXPECT_FALSE(StatusVectorHasCode({isc_arg_number}));

    // A vector without an end marker is walked only within its length.
    std::fill(status, status + ISC_STATUS_LENGTH, isc_arg_gds);
    EXPECT_FALSE(StatusVectorHasCode({99}));
    // Puts an end marker back, so that later tests on this thread do not start from a vector
    // without one.
    std::fill(status, status + ISC_STATUS_LENGTH, 0);
}

// What an error means, read from the status vectors the server gives: each row's vector is
// raised as the library raises a failed call and asked the five questions.
enum class Meaning { Other, LockConflict, NoPermission, KeyClash, HeldElsewhere };

TEST(ErrorMeaning, EachStatusVectorIsOneKindOfError) {
    CheckClientLibrary();
    const char* text = "abc";
    // The vector holds strings as pointers stored in integer slots, so the characters must stay
    // alive until the error has been raised; a literal does.
    const auto string = reinterpret_cast<ISC_STATUS>(text);
    struct Case {
        const char* name;
        std::vector<ISC_STATUS> status;
        const char* refusal; // a part of the refusal's reason, or null when none
        // Independent of `refusal`: a duplicate key is both a refused record and a key clash,
        // while an overflow is refused and has no other meaning.
        Meaning meaning;
    };
    // Several rows are decided by a code after the first. The conversion row starts with generic
    // statement codes, yet its reason must name the conversion, and the failing disk and the file
    // held by another engine both start with isc_io_error and differ by isc_already_opened.
    const Case cases[] = {
        {"conversion after the statement's generic lines",
         {isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_sqlerr, isc_arg_number, -303, isc_arg_gds,
          isc_convert_error, isc_arg_string, string, isc_arg_end},
         "conversion error from string \"abc\"",
         Meaning::Other},
        {"overflow",
         {isc_arg_gds, isc_arith_except, isc_arg_gds, isc_numeric_out_of_range, isc_arg_end},
         "arithmetic exception",
         Meaning::Other},
        {"text too long for its column",
         {isc_arg_gds, isc_arith_except, isc_arg_gds, isc_string_truncation, isc_arg_end},
         "arithmetic exception",
         Meaning::Other},
        {"duplicate key",
         {isc_arg_gds, isc_unique_key_violation, isc_arg_string, string, isc_arg_string, string,
          isc_arg_end},
         "violation of PRIMARY or UNIQUE KEY",
         Meaning::KeyClash},
        {"duplicate value in a unique index",
         {isc_arg_gds, isc_no_dup, isc_arg_string, string, isc_arg_end},
         "attempt to store duplicate value",
         Meaning::KeyClash},
        {"malformed text",
         {isc_arg_gds, isc_malformed_string, isc_arg_end},
         "Malformed string",
         Meaning::Other},
        {"deadlock of a waiting transaction",
         {isc_arg_gds, isc_deadlock, isc_arg_gds, isc_update_conflict, isc_arg_end},
         nullptr,
         Meaning::LockConflict},
        {"lock conflict without waiting",
         {isc_arg_gds, isc_lock_conflict, isc_arg_gds, isc_concurrent_transaction, isc_arg_number,
          7, isc_arg_end},
         nullptr,
         Meaning::LockConflict},
        {"no permission",
         {isc_arg_gds, isc_no_priv, isc_arg_string, string, isc_arg_string, string, isc_arg_string,
          string, isc_arg_end},
         nullptr,
         Meaning::NoPermission},
        {"a failing disk",
         {isc_arg_gds, isc_io_error, isc_arg_string, string, isc_arg_string, string, isc_arg_end},
         nullptr,
         Meaning::Other},
        {"a database file another engine holds",
         {isc_arg_gds, isc_io_error, isc_arg_string, string, isc_arg_string, string, isc_arg_gds,
          isc_already_opened, isc_arg_end},
         nullptr,
         Meaning::HeldElsewhere},
        {"a lost connection",
         {isc_arg_gds, isc_network_error, isc_arg_string, string, isc_arg_end},
         nullptr,
         Meaning::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies the row's own items and no more; leftovers of a longer earlier row lie behind
        // isc_arg_end and are not read.
        std::copy(c.status.begin(), c.status.end(), StatusVector());
        try {
            RaiseStatusError(nullptr);
        } catch (const EDVXError& error) {
            const std::optional<std::string> reason = RecordRefusalReason(error);
            EXPECT_EQ(IsRecordRefused(error), c.refusal != nullptr);
            if (c.refusal != nullptr) {
                // Stops here when there is no reason, because the next line dereferences it.
                ASSERT_TRUE(reason.has_value());
                EXPECT_NE(reason->find(c.refusal), std::string::npos) << *reason;
            }
            EXPECT_EQ(IsLockConflict(error), c.meaning == Meaning::LockConflict);
            EXPECT_EQ(IsNoPermission(error), c.meaning == Meaning::NoPermission);
            EXPECT_EQ(IsKeyClash(error), c.meaning == Meaning::KeyClash);
            EXPECT_EQ(IsDatabaseHeldElsewhere(error), c.meaning == Meaning::HeldElsewhere);
        }
    }
    std::fill(StatusVector(), StatusVector() + ISC_STATUS_LENGTH, 0);
}

TEST(ErrorMeaning, TheClientsRefusalOfAValueIsARefusedRecordAndNoOtherClientError) {
    TComponent statement;
    statement.SetName("qInsert");
    try {
        // The exception puts the line "qInsert:" before its message; the reason expected below is
        // the bare text of error 33.
        throw EDVXClientError(kClientInvalidConversion, &statement, ClientErrorText(33));
    } catch (const EDVXError& error) {
        EXPECT_EQ(RecordRefusalReason(error), "Invalid data conversion.")
            << "without the line that names the statement";
        EXPECT_FALSE(IsLockConflict(error));
    }
    try {
        // Also a client error, but about something other than a value, so it must not count as a
        // refused record.
        RaiseClientError(34, {"ID"});
    } catch (const EDVXError& error) {
        EXPECT_FALSE(IsRecordRefused(error));
        EXPECT_FALSE(IsNoPermission(error));
    }
}
