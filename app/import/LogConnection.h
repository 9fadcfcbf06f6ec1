// How the program connects to its LOG database, shared by the program's data module, the
// tests' import processes and the benchmarks, so that what they run and measure is what the
// program does.
#pragma once

#include <string>

class TDVXDatabase;

// The page cache, in pages, that the program asks the embedded engine for when it opens a
// local database file. With the engine's default (2,048 pages) the LOG_DATE_TIME index of a
// table of millions of rows does not stay in the cache, and a folder whose time stamps are
// not in order pushes a dirty page out, a synchronous write (forced writes), for nearly
// every row it inserts: 0.33-0.40 of the rate into an empty table at 2,000,000 rows.
extern const int kLocalPageCachePages;

// Whether the client library opens `name` through the embedded engine: a name without a
// host ("host:path", "host/port:path").
bool IsLocalDatabaseName(const std::string& name);

// Names the database `name` (as the client library takes it) and sets what the program
// connects with: WIN1251 text, the user SYSDBA, no role, dialect 3, and for a local file a
// page cache of kLocalPageCachePages pages. The engine sizes the cache once, for the
// attachment that opens the file; a cache written into the database's header (gfix
// -buffers) goes before it. A server's cache is its own settings' business. The password is
// the caller's.
void SetLogConnection(TDVXDatabase& database, const std::string& name);
