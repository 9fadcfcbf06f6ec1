// Binds a stand-in client library for one test and puts the installed one back after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "dbclient/IB_Intf.h"
#include "tests/support/TempDatabase.h"

class ClientLibraryFixture : public ::testing::Test {
protected:
    void Use(const std::string& name) {
        UnloadClientLibrary();
        ClientLibraryName = name;
    }
    void TearDown() override {
        UnloadClientLibrary();
        ClientLibraryName = m_saved;
    }

    TempFolder m_folder;

private:
    std::string m_saved = ClientLibraryName;
};
