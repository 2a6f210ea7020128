#pragma once

// A database in a SQLite file on this workstation (FileEngine.cpp).

#include "DbError.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace plankora::db {

struct ConnectionState;
struct OpenOptions;

namespace file {

// Opens (or, with create, makes) the file on the state's connection and
// gives the state its engine. Refusals as Database::open(path) describes.
void open(ConnectionState& state, const QString& path, const OpenOptions& options);

// The error of a failed call of the engine, by its extended result code,
// its message and the system's error behind it (sqlite3_system_errno): a
// disk that is full is said to be so, whichever way the engine reports it.
DbError errorForCode(int code, const QString& text, const QString& sql, int systemError = 0);

// Makes a statement ready for the cursor's own reads; raises DbError.
sqlite3_stmt* prepareForCursor(sqlite3* handle, const QString& sql);

}  // namespace file
}  // namespace plankora::db
