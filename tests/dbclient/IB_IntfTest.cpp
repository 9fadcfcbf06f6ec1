#include "dbclient/IB_Intf.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "tests/dbclient/ClientLibraryFixture.h"
#include "tests/dbclient/DatabaseTestSupport.h"

TEST(ClientLibrary, BindsTheInstalledClientCompletely) {
    CheckClientLibrary();
    EXPECT_TRUE(ClientLibraryLoaded());
    EXPECT_EQ(UnboundEntryPoints(), std::vector<std::string>{});
    EXPECT_NE(ClientApi::fb_interpret, nullptr);
    // Firebird 3 numbers itself 6.3 in the InterBase-compatible query; its text says 3.0.
    EXPECT_EQ(ClientMajorVersion(), 6);
    EXPECT_EQ(ClientMinorVersion(), 3);
    char text[256] = {};
    ClientApi::isc_get_client_version(text);
    EXPECT_NE(std::string(text).find("Firebird 3.0"), std::string::npos) << text;
}

TEST(ClientLibrary, DescriptorSizeFollowsTheInstalledHeader) {
    EXPECT_EQ(XSQLDALength(1), sizeof(XSQLDA));
    EXPECT_EQ(XSQLDALength(3), XSQLDA_LENGTH(3));
    // XSQLDA already contains one XSQLVAR, so a descriptor for n columns adds n - 1 of them, and
    // one for zero columns is smaller than the structure itself.
    EXPECT_EQ(XSQLDALength(0), sizeof(XSQLDA) - sizeof(XSQLVAR));
}

TEST_F(ClientLibraryFixture, MissingLibraryRaisesError62NamingIt) {
    std::string name = m_folder.File("libnothere.so");
    Use(name);
    // The second attempt proves that a failed load is not remembered as done: it has to raise the
    // same error again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CheckClientLibrary();
            FAIL() << "no error";
        } catch (const EDVXClientError& e) {
            EXPECT_EQ(e.ErrorCode(), 62);
            EXPECT_EQ(e.Message(), "InterBase library " + name +
                                       " not found in the path. Please install InterBase to "
                                       "use this functionality");
        }
        EXPECT_FALSE(ClientLibraryLoaded());
        // 58 stands for the complete list, so it changes whenever a listed entry point is added or
        // removed. fb_interpret is not in that list: with the version 6 stub it is null while the
        // list is empty.
        EXPECT_EQ(UnboundEntryPoints().size(), 58u);
    }
}

TEST_F(ClientLibraryFixture, MissingRequiredEntryPointLeavesNothingBound) {
    Use(STUB_WITHOUT_REQUIRED);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CheckClientLibrary();
            FAIL() << "no error";
        } catch (const EOSError& e) {
            EXPECT_NE(e.Message().find("isc_dsql_fetch"), std::string::npos) << e.Message();
        }
        EXPECT_EQ(UnboundEntryPoints().size(), 58u);
        // A library that lacks one required function must not stay half bound, so the pointers and
        // the version number are back at their unloaded values.
        EXPECT_EQ(ClientApi::BLOB_get, nullptr);
        EXPECT_EQ(ClientMajorVersion(), 0);
    }
}

TEST_F(ClientLibraryFixture, OldClientGetsVersion5AndStandIns) {
    Use(STUB_VERSION5);
    CheckClientLibrary();
    EXPECT_EQ(ClientMajorVersion(), 5);
    EXPECT_EQ(ClientMinorVersion(), 0);
    // Only the portable-integer reader has no stand-in.
    EXPECT_EQ(UnboundEntryPoints(), std::vector<std::string>{"isc_portable_integer"});

    isc_tr_handle transaction = 0;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"isc_rollback_retaining",
         [&] { ClientApi::isc_rollback_retaining(StatusVector(), &transaction); }},
        {"isc_service_detach", [&] { ClientApi::isc_service_detach(StatusVector(), nullptr); }},
        {"isc_decode_sql_date", [&] { ClientApi::isc_decode_sql_date(nullptr, nullptr); }},
        {"isc_get_client_version ", [&] { ClientApi::isc_get_client_version(nullptr); }},
        {"isc_get_client_minor_version ", [&] { ClientApi::isc_get_client_minor_version(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            FAIL() << "no error";
        } catch (const EDVXClientError& e) {
            EXPECT_EQ(e.ErrorCode(), 63);
            EXPECT_EQ(e.Message(), std::string(c.name) +
                                       " is an InterBase6 function. Please upgrade to "
                                       "InterBase6 to use this functonality");
        }
    }
}

TEST_F(ClientLibraryFixture, ClientWithoutVersionQueryKeepsVersion6) {
    Use(STUB_VERSION6);
    CheckClientLibrary();
    EXPECT_EQ(ClientMajorVersion(), 6);
    EXPECT_EQ(ClientMinorVersion(), 0);
    EXPECT_EQ(UnboundEntryPoints(), std::vector<std::string>{});
    EXPECT_EQ(ClientApi::fb_interpret, nullptr);
    EXPECT_THROW(ClientApi::isc_get_client_major_version(), EDVXClientError);
}

namespace {

// In a process of its own: a connection, then the client's own shutdown for `reason`, as
// its thread runs it on a signal. Ends with 2 when the client refused the shutdown, plus 1
// when the connection still answers.
[[noreturn]] void ShutDownTheClient(bool programTakesSignals, int reason) {
    if (programTakesSignals) {
        LeaveTerminationSignalsToTheProgram();
    }
    TempDatabase file;
    TDVXDatabase database;
    UseTestParams(database, file.Path());
    database.SetConnected(true);
    // RTLD_NOLOAD returns a handle to the copy the connection already uses, or null if there is
    // none, so the shutdown reaches the client that holds this connection.
    void* library = ::dlopen(ClientLibraryName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto shutdown = reinterpret_cast<decltype(&::fb_shutdown)>(::dlsym(library, "fb_shutdown"));
    const bool refused = shutdown(0, reason) != 0;
    bool answers = false;
    try {
        // A new database has no rows in LOG, so a count of 0 means the connection still works.
        // After a completed shutdown the query raises, and the answer stays false.
        answers = CountLogRows(database) == 0;
    } catch (const EDVXError&) {
    }
    // Nothing of the process's own end may change the answer.
    ::_exit((refused ? 2 : 0) + (answers ? 1 : 0));
}

} // namespace

TEST(ClientLibrary, RefusesItsOwnShutdownOnASignalWhenTheProgramTakesTheSignals) {
    // The child runs this test alone: the client's threads do not survive a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        bool programTakesSignals;
        int reason;
        int result;
    };
    // The result is the exit code of the child: 3 is 2 (shutdown refused) plus 1 (connection
    // answers); 0 means the shutdown went through and the connection is dead.
    const Case cases[] = {
        {true, fb_shutrsn_signal, 3},
        // Left to the client, a signal closes the connection behind the program's back.
        {false, fb_shutrsn_signal, 0},
        // Any other shutdown (the process's end) goes on.
        {true, fb_shutrsn_exit_called, 0},
        {true, fb_shutrsn_app_stopped, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.programTakesSignals) + ", reason " +
                     std::to_string(c.reason));
        EXPECT_EXIT(ShutDownTheClient(c.programTakesSignals, c.reason),
                    testing::ExitedWithCode(c.result), "");
    }
}
