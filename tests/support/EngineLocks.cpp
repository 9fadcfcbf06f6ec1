// Every test process keeps the embedded engine's lock files (FIREBIRD_LOCK) in a folder of
// its own (see TEngineLockFolder): in the machine's shared folder a test that kills a process
// would hang every later process of the machine that opens a database. The processes a test
// starts get folders of their own too (TChildProcess, RunningProgram), so that one killed
// holding a mutex hangs neither the test nor the next one it starts.
#include <cstdlib>
#include <memory>

#include "tests/support/EngineLockFolder.h"

namespace {

std::unique_ptr<TEngineLockFolder> OwnFolder() {
    if (std::getenv("FIREBIRD_LOCK") != nullptr) {
        return nullptr;
    }
    auto folder = std::make_unique<TEngineLockFolder>();
    if (!folder->Path().empty()) {
        ::setenv("FIREBIRD_LOCK", folder->Path().c_str(), 1);
    }
    return folder;
}

const std::unique_ptr<TEngineLockFolder> lockFolder = OwnFolder();

} // namespace
