// Loading the client library and binding its entry points, with stand-ins for the
// functions an old (version 5) client lacks.
#include "dbclient/IB_Intf.h"

#include <clocale>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif
#include <langinfo.h>

#include "dbclient/dvx.h"
#include "platform/core/DynLib.h"

std::string ClientLibraryName = "libfbclient.so.2";

namespace ClientApi {
// Each pointer takes its type from the declaration in ibase.h, so a call through it is checked
// like a direct one. decltype does not evaluate its operand, so naming the function here creates
// no link dependency on the library.
decltype(&::BLOB_get) BLOB_get = nullptr;
decltype(&::BLOB_put) BLOB_put = nullptr;
decltype(&::isc_sqlcode) isc_sqlcode = nullptr;
decltype(&::isc_sql_interprete) isc_sql_interprete = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
decltype(&::isc_interprete) isc_interprete = nullptr;
#pragma GCC diagnostic pop
decltype(&::isc_vax_integer) isc_vax_integer = nullptr;
decltype(&::isc_blob_info) isc_blob_info = nullptr;
decltype(&::isc_open_blob2) isc_open_blob2 = nullptr;
decltype(&::isc_close_blob) isc_close_blob = nullptr;
decltype(&::isc_get_segment) isc_get_segment = nullptr;
decltype(&::isc_put_segment) isc_put_segment = nullptr;
decltype(&::isc_create_blob2) isc_create_blob2 = nullptr;
decltype(&::isc_decode_date) isc_decode_date = nullptr;
decltype(&::isc_encode_date) isc_encode_date = nullptr;
decltype(&::isc_dsql_free_statement) isc_dsql_free_statement = nullptr;
decltype(&::isc_dsql_execute2) isc_dsql_execute2 = nullptr;
decltype(&::isc_dsql_execute) isc_dsql_execute = nullptr;
decltype(&::isc_dsql_set_cursor_name) isc_dsql_set_cursor_name = nullptr;
decltype(&::isc_dsql_fetch) isc_dsql_fetch = nullptr;
decltype(&::isc_dsql_sql_info) isc_dsql_sql_info = nullptr;
decltype(&::isc_dsql_alloc_statement2) isc_dsql_alloc_statement2 = nullptr;
decltype(&::isc_dsql_prepare) isc_dsql_prepare = nullptr;
decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind = nullptr;
decltype(&::isc_dsql_describe) isc_dsql_describe = nullptr;
decltype(&::isc_dsql_execute_immediate) isc_dsql_execute_immediate = nullptr;
decltype(&::isc_drop_database) isc_drop_database = nullptr;
decltype(&::isc_detach_database) isc_detach_database = nullptr;
decltype(&::isc_attach_database) isc_attach_database = nullptr;
decltype(&::isc_database_info) isc_database_info = nullptr;
decltype(&::isc_start_multiple) isc_start_multiple = nullptr;
decltype(&::isc_commit_transaction) isc_commit_transaction = nullptr;
decltype(&::isc_commit_retaining) isc_commit_retaining = nullptr;
decltype(&::isc_rollback_transaction) isc_rollback_transaction = nullptr;
decltype(&::isc_cancel_events) isc_cancel_events = nullptr;
decltype(&::isc_que_events) isc_que_events = nullptr;
decltype(&::isc_event_counts) isc_event_counts = nullptr;
decltype(&::isc_event_block) isc_event_block = nullptr;
decltype(&::isc_free) isc_free = nullptr;
decltype(&::isc_array_lookup_bounds) isc_array_lookup_bounds = nullptr;
decltype(&::isc_array_get_slice) isc_array_get_slice = nullptr;
decltype(&::isc_array_put_slice) isc_array_put_slice = nullptr;
decltype(&::isc_wait_for_event) isc_wait_for_event = nullptr;
decltype(&::isc_transaction_info) isc_transaction_info = nullptr;
decltype(&::isc_rollback_retaining) isc_rollback_retaining = nullptr;
decltype(&::isc_service_attach) isc_service_attach = nullptr;
decltype(&::isc_service_detach) isc_service_detach = nullptr;
decltype(&::isc_service_query) isc_service_query = nullptr;
decltype(&::isc_service_start) isc_service_start = nullptr;
decltype(&::isc_decode_sql_date) isc_decode_sql_date = nullptr;
decltype(&::isc_decode_sql_time) isc_decode_sql_time = nullptr;
decltype(&::isc_decode_timestamp) isc_decode_timestamp = nullptr;
decltype(&::isc_encode_sql_date) isc_encode_sql_date = nullptr;
decltype(&::isc_encode_sql_time) isc_encode_sql_time = nullptr;
decltype(&::isc_encode_timestamp) isc_encode_timestamp = nullptr;
decltype(&::isc_portable_integer) isc_portable_integer = nullptr;
decltype(&::isc_get_client_version) isc_get_client_version = nullptr;
decltype(&::isc_get_client_major_version) isc_get_client_major_version = nullptr;
decltype(&::isc_get_client_minor_version) isc_get_client_minor_version = nullptr;
decltype(&::fb_interpret) fb_interpret = nullptr;
decltype(&::fb_shutdown_callback) fb_shutdown_callback = nullptr;
} // namespace ClientApi

namespace {

// How an entry point is bound: required ones stop the binding when missing; the
// version-6 group only when the client has isc_rollback_retaining; the version query
// only when the client has isc_get_client_version.
enum class Group {
    Required,
    // A group of one, whose presence marks a client of version 6 or later.
    RollbackRetaining,
    // Compulsory once isc_rollback_retaining has been found.
    Version6,
    ClientVersion,
    VersionQuery,
    Optional,
    ShutdownCallback
};

struct EntryPoint {
    const char* name;
    Group group;
    void (*assign)(void* address);
    void (*stub)();
    bool (*bound)();
};

// The slot is a template argument, so each instance writes one fixed pointer, and the cast gives
// the untyped address that slot's own function type. A null address clears the slot, which
// ClearEntryPoints relies on.
template <auto* Slot> void Assign(void* address) {
    *Slot = reinterpret_cast<std::remove_pointer_t<decltype(Slot)>>(address);
}

template <auto* Slot> bool Bound() {
    return *Slot != nullptr;
}

// A stand-in for an entry point of a newer client: raises client error 63 naming it.
template <const char* Name, class F> struct Stub;
// This specialization takes the function pointer type apart, so that Call has the same parameters
// and result as the entry it replaces and its address fits the slot without a cast.
template <const char* Name, class R, class... A> struct Stub<Name, R (*)(A...)> {
    static R Call(A...) { RaiseClientError(63, {Name}); }
};

// Takes no argument, because the slot and the signature both come from the template; that lets
// every instance fit the plain stub pointer of EntryPoint.
template <auto* Slot, const char* Name> void InstallStub() {
    *Slot = &Stub<Name, std::remove_pointer_t<decltype(Slot)>>::Call;
}

// clang-format off
#define DVX_ENTRY(name, group) \
    EntryPoint{#name, group, &Assign<&ClientApi::name>, nullptr, &Bound<&ClientApi::name>}
// The lookup name and the slot are made from the same token, so a row cannot bind one function's
// address to another function's pointer.
#define DVX_STUBBED(name, group, stubName) \
    EntryPoint{#name, group, &Assign<&ClientApi::name>, \
               &InstallStub<&ClientApi::name, stubName>, &Bound<&ClientApi::name>}
// clang-format on

constexpr char kRollbackRetaining[] = "isc_rollback_retaining";
// These names are arrays with static storage because a string literal cannot be a template
// argument, which Stub needs.
constexpr char kServiceAttach[] = "isc_service_attach";
constexpr char kServiceDetach[] = "isc_service_detach";
constexpr char kServiceQuery[] = "isc_service_query";
constexpr char kServiceStart[] = "isc_service_start";
constexpr char kDecodeSqlDate[] = "isc_decode_sql_date";
constexpr char kDecodeSqlTime[] = "isc_decode_sql_time";
constexpr char kDecodeTimestamp[] = "isc_decode_timestamp";
constexpr char kEncodeSqlDate[] = "isc_encode_sql_date";
constexpr char kEncodeSqlTime[] = "isc_encode_sql_time";
constexpr char kEncodeTimestamp[] = "isc_encode_timestamp";
// The version stand-ins name their function with a trailing blank, as the old texts do.
constexpr char kGetClientVersion[] = "isc_get_client_version ";
constexpr char kGetClientMajorVersion[] = "isc_get_client_major_version ";
constexpr char kGetClientMinorVersion[] = "isc_get_client_minor_version ";

// BindGroup walks the rows from the top, so the first absent name of a group is the one the error
// reports. A new entry point needs its slot in ClientApi and a row here; clearing, binding and
// UnboundEntryPoints then cover it through their loops.
const EntryPoint kEntryPoints[] = {
    DVX_ENTRY(BLOB_get, Group::Required),
    DVX_ENTRY(BLOB_put, Group::Required),
    DVX_ENTRY(isc_sqlcode, Group::Required),
    DVX_ENTRY(isc_sql_interprete, Group::Required),
    DVX_ENTRY(isc_interprete, Group::Required),
    DVX_ENTRY(isc_vax_integer, Group::Required),
    DVX_ENTRY(isc_blob_info, Group::Required),
    DVX_ENTRY(isc_open_blob2, Group::Required),
    DVX_ENTRY(isc_close_blob, Group::Required),
    DVX_ENTRY(isc_get_segment, Group::Required),
    DVX_ENTRY(isc_put_segment, Group::Required),
    DVX_ENTRY(isc_create_blob2, Group::Required),
    DVX_ENTRY(isc_decode_date, Group::Required),
    DVX_ENTRY(isc_encode_date, Group::Required),
    DVX_ENTRY(isc_dsql_free_statement, Group::Required),
    DVX_ENTRY(isc_dsql_execute2, Group::Required),
    DVX_ENTRY(isc_dsql_execute, Group::Required),
    DVX_ENTRY(isc_dsql_set_cursor_name, Group::Required),
    DVX_ENTRY(isc_dsql_fetch, Group::Required),
    DVX_ENTRY(isc_dsql_sql_info, Group::Required),
    DVX_ENTRY(isc_dsql_alloc_statement2, Group::Required),
    DVX_ENTRY(isc_dsql_prepare, Group::Required),
    DVX_ENTRY(isc_dsql_describe_bind, Group::Required),
    DVX_ENTRY(isc_dsql_describe, Group::Required),
    DVX_ENTRY(isc_dsql_execute_immediate, Group::Required),
    DVX_ENTRY(isc_drop_database, Group::Required),
    DVX_ENTRY(isc_detach_database, Group::Required),
    DVX_ENTRY(isc_attach_database, Group::Required),
    DVX_ENTRY(isc_database_info, Group::Required),
    DVX_ENTRY(isc_start_multiple, Group::Required),
    DVX_ENTRY(isc_commit_transaction, Group::Required),
    DVX_ENTRY(isc_commit_retaining, Group::Required),
    DVX_ENTRY(isc_rollback_transaction, Group::Required),
    DVX_ENTRY(isc_cancel_events, Group::Required),
    DVX_ENTRY(isc_que_events, Group::Required),
    DVX_ENTRY(isc_event_counts, Group::Required),
    DVX_ENTRY(isc_event_block, Group::Required),
    DVX_ENTRY(isc_free, Group::Required),
    DVX_ENTRY(isc_array_lookup_bounds, Group::Required),
    DVX_ENTRY(isc_array_get_slice, Group::Required),
    DVX_ENTRY(isc_array_put_slice, Group::Required),
    DVX_ENTRY(isc_wait_for_event, Group::Required),
    DVX_ENTRY(isc_transaction_info, Group::Required),
    DVX_STUBBED(isc_rollback_retaining, Group::RollbackRetaining, kRollbackRetaining),
    DVX_STUBBED(isc_service_attach, Group::Version6, kServiceAttach),
    DVX_STUBBED(isc_service_detach, Group::Version6, kServiceDetach),
    DVX_STUBBED(isc_service_query, Group::Version6, kServiceQuery),
    DVX_STUBBED(isc_service_start, Group::Version6, kServiceStart),
    DVX_STUBBED(isc_decode_sql_date, Group::Version6, kDecodeSqlDate),
    DVX_STUBBED(isc_decode_sql_time, Group::Version6, kDecodeSqlTime),
    DVX_STUBBED(isc_decode_timestamp, Group::Version6, kDecodeTimestamp),
    DVX_STUBBED(isc_encode_sql_date, Group::Version6, kEncodeSqlDate),
    DVX_STUBBED(isc_encode_sql_time, Group::Version6, kEncodeSqlTime),
    DVX_STUBBED(isc_encode_timestamp, Group::Version6, kEncodeTimestamp),
    DVX_ENTRY(isc_portable_integer, Group::Version6),
    DVX_STUBBED(isc_get_client_version, Group::ClientVersion, kGetClientVersion),
    DVX_STUBBED(isc_get_client_major_version, Group::VersionQuery, kGetClientMajorVersion),
    DVX_STUBBED(isc_get_client_minor_version, Group::VersionQuery, kGetClientMinorVersion),
    DVX_ENTRY(fb_interpret, Group::Optional),
    DVX_ENTRY(fb_shutdown_callback, Group::ShutdownCallback),
};

#undef DVX_ENTRY
#undef DVX_STUBBED

// Null means not loaded; a missing compulsory entry point sets it back to null before the error
// leaves Bind.
TLibHandle libraryHandle = nullptr;
int majorVersion = 0;
int minorVersion = 0;
// Not reset by Unload, so a library loaded later gets the callback registered as well.
bool programTakesSignals = false;

// The client's shutdown on SIGTERM or SIGINT runs on its own thread: it closes every
// attachment (undoing their transactions) and unloads the engine while the program still
// works with them, or while its exit handlers run. Asked to confirm it, the program says no.
int RefuseShutdownBySignal(const int reason, const int mask, void* /*arg*/) {
    // A nonzero answer to the confirmation request vetoes the shutdown. Both values are tested, so
    // a shutdown for another reason gets 0 and is not held up here.
    return mask == fb_shut_confirmation && reason == fb_shutrsn_signal ? 1 : 0;
}

// Reached from two sides, so that the order of loading and asking does not matter: Bind covers a
// request made before the load, and LeaveTerminationSignalsToTheProgram covers a library already
// loaded.
void RefuseTheClientsSignalShutdown() {
    if (!programTakesSignals || ClientApi::fb_shutdown_callback == nullptr) {
        return;
    }
    if (ClientApi::fb_shutdown_callback(StatusVector(), RefuseShutdownBySignal,
                                        fb_shut_confirmation, nullptr) != 0) {
        RaiseStatusError(nullptr);
    }
}

// A local static is built on first use, so the lock is ready even when another file's start-up
// code loads the library. The mutex is not recursive: Bind, Unload and their helpers run with it
// held and must not take it again.
std::mutex& BindingLock() {
    static std::mutex lock;
    return lock;
}

void ClearEntryPoints() {
    for (const EntryPoint& entry : kEntryPoints) {
        entry.assign(nullptr);
    }
    majorVersion = 0;
    minorVersion = 0;
}

// The pointers are cleared before the code they lead to is released. The caller holds BindingLock.
void Unload() {
    ClearEntryPoints();
    FreeLibrary(libraryHandle);
    libraryHandle = nullptr;
}

void* Resolve(const EntryPoint& entry) {
    return GetProcAddress(libraryHandle, entry.name);
}

// Binds every entry point of a group; false when one is missing (the rest stay unbound).
bool BindGroup(Group group, std::string& missing) {
    for (const EntryPoint& entry : kEntryPoints) {
        if (entry.group != group) {
            continue;
        }
        void* address = Resolve(entry);
        if (address == nullptr) {
            // Rows bound earlier in the loop keep their addresses; Bind answers false with
            // MissingEntryPoint, which clears them all.
            missing = entry.name;
            return false;
        }
        entry.assign(address);
    }
    return true;
}

void StubGroup(Group group) {
    for (const EntryPoint& entry : kEntryPoints) {
        if (entry.group == group && entry.stub != nullptr) {
            entry.stub();
        }
    }
}

// Binds a group only when all of its entry points are present; false otherwise.
bool BindIfPresent(Group group) {
    // Addresses are collected first and assigned only after the last lookup has succeeded, so an
    // incomplete group changes no pointer.
    std::vector<std::pair<const EntryPoint*, void*>> found;
    for (const EntryPoint& entry : kEntryPoints) {
        if (entry.group != group) {
            continue;
        }
        void* address = Resolve(entry);
        if (address == nullptr) {
            return false;
        }
        found.emplace_back(&entry, address);
    }
    for (auto [entry, address] : found) {
        entry->assign(address);
    }
    return true;
}

// The client library's start-up code may lower the x87 precision; extended arithmetic
// (long double) needs the full 64-bit mantissa back.
void RestoreExtendedPrecision() {
#if defined(__i386__) || defined(__x86_64__)
    fpu_control_t word;
    _FPU_GETCW(word);
    // _FPU_EXTENDED has both precision-control bits set, so OR-ing it in selects extended
    // precision whatever they held before, and leaves the rounding and exception bits as they
    // were.
    word |= _FPU_EXTENDED;
    _FPU_SETCW(word);
#endif
}

[[noreturn]] void MissingEntryPoint(const std::string& name) {
    // Read before Unload, whose own loader calls could replace the text of the last error.
    std::string reason = DynLibLastError();
    Unload();
    throw EOSError("Entry point " + name + " not found in " + ClientLibraryName + ": " + reason, 0);
}

// Expects libraryHandle to be set and BindingLock to be held. Each step may refine the version
// found by the one before: a client with isc_rollback_retaining but no version query ends as 6.0,
// one with neither ends as 5.0, and one whose query answers 6 and 3 ends as 6.3.
void Bind() {
    std::string missing;
    if (!BindGroup(Group::Required, missing)) {
        MissingEntryPoint(missing);
    }

    if (BindIfPresent(Group::RollbackRetaining)) {
        majorVersion = 6;
        minorVersion = 0;
        if (!BindGroup(Group::Version6, missing)) {
            MissingEntryPoint(missing);
        }
    } else {
        majorVersion = 5;
        minorVersion = 0;
        StubGroup(Group::RollbackRetaining);
        StubGroup(Group::Version6);
    }

    if (BindIfPresent(Group::ClientVersion)) {
        // Must come before the two calls below, which go through the slots bound here.
        if (!BindGroup(Group::VersionQuery, missing)) {
            MissingEntryPoint(missing);
        }
        majorVersion = ClientApi::isc_get_client_major_version();
        minorVersion = ClientApi::isc_get_client_minor_version();
    } else {
        // Without the query the major number stays as the step above set it.
        StubGroup(Group::ClientVersion);
        StubGroup(Group::VersionQuery);
        minorVersion = 0;
    }

    // The results are ignored because absence is allowed here. The two are separate groups, so a
    // client that lacks one still gets the other.
    BindIfPresent(Group::Optional);
    BindIfPresent(Group::ShutdownCallback);
    RestoreExtendedPrecision();
    // Comes after the ShutdownCallback group is bound, because it does nothing while that pointer
    // is null.
    RefuseTheClientsSignalShutdown();
}

// The client library reads a database's file name in the character set of the process's
// locale, while the program's file names are UTF-8 whatever the locale says: under the C or
// POSIX locale (no LANG, a locale that is not installed) a name with a Cyrillic letter could
// not be opened, and the server's message about it came back garbled. Only the character
// classes change; numbers and dates keep the user's locale.
void ReadCharactersAsUtf8() {
    // A UTF-8 locale is kept, and with it the user's own character rules. If C.UTF-8 is not
    // available, setlocale returns null and leaves the locale unchanged.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
}

} // namespace

// The lock is held for the whole load, so a second thread waits until the first has finished
// binding and then returns at the handle test, instead of loading again or going on with
// half-filled pointers.
void LoadClientLibrary() {
    std::lock_guard guard(BindingLock());
    if (libraryHandle != nullptr) {
        return;
    }
    // Done before the load, so that the client's start-up code and its first calls already find
    // the UTF-8 character set.
    ReadCharactersAsUtf8();
    libraryHandle = LoadLibrary(ClientLibraryName);
    // A null handle is not an error at this level: CheckClientLibrary turns it into one, and a
    // later call tries the load again.
    if (libraryHandle != nullptr) {
        Bind();
    }
}

// The lock is taken in two separate steps, because LoadClientLibrary takes the same mutex and
// would deadlock if it were still held here.
bool ClientLibraryLoaded() {
    {
        std::lock_guard guard(BindingLock());
        if (libraryHandle != nullptr) {
            return true;
        }
    }
    // A missing compulsory entry point leaves this call as an exception, so it does not show up as
    // false.
    LoadClientLibrary();
    std::lock_guard guard(BindingLock());
    return libraryHandle != nullptr;
}

void CheckClientLibrary() {
    if (!ClientLibraryLoaded()) {
        RaiseClientError(62, {ClientLibraryName});
    }
}

void LeaveTerminationSignalsToTheProgram() {
    std::lock_guard guard(BindingLock());
    // A repeated call returns here, so the callback is not registered twice with the same loaded
    // library.
    if (programTakesSignals) {
        return;
    }
    // Set before the handle test, because RefuseTheClientsSignalShutdown returns at once while the
    // flag is false. With no library loaded yet, the flag alone makes a later Bind register the
    // callback.
    programTakesSignals = true;
    if (libraryHandle != nullptr) {
        RefuseTheClientsSignalShutdown();
    }
}

void UnloadClientLibrary() {
    std::lock_guard guard(BindingLock());
    Unload();
}

// Does not load the library, so a caller that needs the real number must have it bound first, for
// example through CheckClientLibrary.
int ClientMajorVersion() {
    return majorVersion;
}
int ClientMinorVersion() {
    return minorVersion;
}

std::vector<std::string> UnboundEntryPoints() {
    std::vector<std::string> names;
    for (const EntryPoint& entry : kEntryPoints) {
        if (entry.group != Group::Optional && entry.group != Group::ShutdownCallback &&
            !entry.bound()) {
            names.emplace_back(entry.name);
        }
    }
    return names;
}

// ibase.h declares sqlvar as an array of one element that really runs on past the end of the
// structure, so the size is the offset of sqlvar plus `count` whole elements; adding them to
// sizeof(XSQLDA) would count one too many. A count of 0 gives the header alone, and 3 gives the
// header and three XSQLVAR. The count must not be negative, since the cast would turn it into a
// huge size.
std::size_t XSQLDALength(int count) {
    return offsetof(XSQLDA, sqlvar) + static_cast<std::size_t>(count) * sizeof(XSQLVAR);
}
