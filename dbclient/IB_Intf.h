// The binding of the Firebird client library: loaded at run time by name, its entry
// points resolved into process-wide function pointers. Nothing links the library directly.
//
// Callers use the pointers of namespace ClientApi, passing the calling thread's status
// vector (dvx.h) first: ClientApi::isc_attach_database(StatusVector(), ...). The pointers
// are written while binding (on the thread that constructs the first database) and only
// read afterwards.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <string>
#include <vector>

// The name the library is loaded by; may be changed before the first database is
// constructed (tests point it at stand-in libraries).
extern std::string ClientLibraryName;

namespace ClientApi {
// Required entry points, in binding order.
extern decltype(&::BLOB_get) BLOB_get;
extern decltype(&::BLOB_put) BLOB_put;
extern decltype(&::isc_sqlcode) isc_sqlcode;
extern decltype(&::isc_sql_interprete) isc_sql_interprete;
// The unbounded message reader of old clients; fb_interpret is used when present.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
extern decltype(&::isc_interprete) isc_interprete;
#pragma GCC diagnostic pop
extern decltype(&::isc_vax_integer) isc_vax_integer;
extern decltype(&::isc_blob_info) isc_blob_info;
extern decltype(&::isc_open_blob2) isc_open_blob2;
extern decltype(&::isc_close_blob) isc_close_blob;
extern decltype(&::isc_get_segment) isc_get_segment;
extern decltype(&::isc_put_segment) isc_put_segment;
extern decltype(&::isc_create_blob2) isc_create_blob2;
extern decltype(&::isc_decode_date) isc_decode_date;
extern decltype(&::isc_encode_date) isc_encode_date;
extern decltype(&::isc_dsql_free_statement) isc_dsql_free_statement;
extern decltype(&::isc_dsql_execute2) isc_dsql_execute2;
extern decltype(&::isc_dsql_execute) isc_dsql_execute;
extern decltype(&::isc_dsql_set_cursor_name) isc_dsql_set_cursor_name;
extern decltype(&::isc_dsql_fetch) isc_dsql_fetch;
extern decltype(&::isc_dsql_sql_info) isc_dsql_sql_info;
extern decltype(&::isc_dsql_alloc_statement2) isc_dsql_alloc_statement2;
extern decltype(&::isc_dsql_prepare) isc_dsql_prepare;
extern decltype(&::isc_dsql_describe_bind) isc_dsql_describe_bind;
extern decltype(&::isc_dsql_describe) isc_dsql_describe;
extern decltype(&::isc_dsql_execute_immediate) isc_dsql_execute_immediate;
extern decltype(&::isc_drop_database) isc_drop_database;
extern decltype(&::isc_detach_database) isc_detach_database;
extern decltype(&::isc_attach_database) isc_attach_database;
extern decltype(&::isc_database_info) isc_database_info;
extern decltype(&::isc_start_multiple) isc_start_multiple;
extern decltype(&::isc_commit_transaction) isc_commit_transaction;
extern decltype(&::isc_commit_retaining) isc_commit_retaining;
extern decltype(&::isc_rollback_transaction) isc_rollback_transaction;
extern decltype(&::isc_cancel_events) isc_cancel_events;
extern decltype(&::isc_que_events) isc_que_events;
extern decltype(&::isc_event_counts) isc_event_counts;
extern decltype(&::isc_event_block) isc_event_block;
extern decltype(&::isc_free) isc_free;
extern decltype(&::isc_array_lookup_bounds) isc_array_lookup_bounds;
extern decltype(&::isc_array_get_slice) isc_array_get_slice;
extern decltype(&::isc_array_put_slice) isc_array_put_slice;
extern decltype(&::isc_wait_for_event) isc_wait_for_event;
extern decltype(&::isc_transaction_info) isc_transaction_info;

// Present from client version 6 on. On an older client every one of these except
// isc_portable_integer (left null) is a stand-in raising client error 63 naming it.
extern decltype(&::isc_rollback_retaining) isc_rollback_retaining;
extern decltype(&::isc_service_attach) isc_service_attach;
extern decltype(&::isc_service_detach) isc_service_detach;
extern decltype(&::isc_service_query) isc_service_query;
extern decltype(&::isc_service_start) isc_service_start;
extern decltype(&::isc_decode_sql_date) isc_decode_sql_date;
extern decltype(&::isc_decode_sql_time) isc_decode_sql_time;
extern decltype(&::isc_decode_timestamp) isc_decode_timestamp;
extern decltype(&::isc_encode_sql_date) isc_encode_sql_date;
extern decltype(&::isc_encode_sql_time) isc_encode_sql_time;
extern decltype(&::isc_encode_timestamp) isc_encode_timestamp;
extern decltype(&::isc_portable_integer) isc_portable_integer;

// The client version query; stand-ins raising client error 63 when the library lacks it.
extern decltype(&::isc_get_client_version) isc_get_client_version;
extern decltype(&::isc_get_client_major_version) isc_get_client_major_version;
extern decltype(&::isc_get_client_minor_version) isc_get_client_minor_version;

// Optional: the bounded message reader of newer clients; null when the library lacks it.
extern decltype(&::fb_interpret) fb_interpret;
// Optional: the registration of shutdown callbacks; null when the library lacks it.
extern decltype(&::fb_shutdown_callback) fb_shutdown_callback;
} // namespace ClientApi

// Loads the library by ClientLibraryName and binds every entry point. Does nothing when
// it is loaded already, or when the library cannot be loaded (ClientLibraryLoaded then answers
// false). A required entry point that is missing raises EOSError naming it; the library is then
// unloaded and every pointer cleared, so the library does not count as loaded and the next attempt
// starts over.
void LoadClientLibrary();
// Binds when not bound yet; true when the library is loaded and bound.
bool ClientLibraryLoaded();
// Raises client error 62 (naming ClientLibraryName) when the library cannot be loaded;
// a missing entry point raises EOSError as LoadClientLibrary does.
void CheckClientLibrary();
// For a program that takes SIGTERM and SIGINT itself, before or after the library loads.
// The client library installs handlers for the two when it loads (calling a handler the
// program installed before its own) and, on either signal, shuts itself down on a thread of
// its own: every attachment is closed, its transactions undone, and its code unloaded while
// the program still uses it. From this call on, the library is told to refuse that shutdown
// (through fb_shutdown_callback, when it has it), so the program alone decides when its
// connections close. Raises as a failed client call when the library refuses the callback.
void LeaveTerminationSignalsToTheProgram();
// Unloads the library and clears every entry point, so that the next CheckClientLibrary
// loads by ClientLibraryName again. For tests that switch libraries; nothing else calls it
// (the library stays loaded until the process ends, so no client thread outlives its code).
void UnloadClientLibrary();

// The version the bound client reports through its version query (Firebird 3 answers 6.3,
// the InterBase-compatible numbering); without the query 6.0 or 5.0 by the entry points
// present; 0.0 when unbound.
int ClientMajorVersion();
int ClientMinorVersion();

// Names of the binding's entry points (the optional ones excluded) that are not bound now.
std::vector<std::string> UnboundEntryPoints();

// Byte size of an XSQLDA descriptor with `count` variables, by this platform's ibase.h.
std::size_t XSQLDALength(int count);
