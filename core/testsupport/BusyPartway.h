#pragma once

// A dealer database file made busy part-way through a command, as when
// another workstation starts a long write in the middle of it.

#include "DatabaseHolder.h"

#include "core/db/Database.h"

#include <QString>

#include <functional>

struct sqlite3;

namespace plankora::test {

// Just before the program's connection runs the statement `startsAt`
// picks, another process takes the file's write lock and keeps it for as
// long as this lives. That statement, and every write after it, waits out
// the connection's write wait and is refused as busy. Only the start of a
// statement while the connection holds no write of its own is such a moment
// (a write on its own, a transaction's BEGIN): startsAt is shown the text of
// each of those, in order, and of each COMMIT, until it answers true.
class BusyPartway {
public:
    BusyPartway(db::Database& program, DatabaseHolder& other, std::function<bool(const QString& sql)> startsAt);
    ~BusyPartway();
    BusyPartway(const BusyPartway&) = delete;
    BusyPartway& operator=(const BusyPartway&) = delete;

    // Whether the statement came and the other process took the lock then.
    bool reached() const { return taken_; }
    // Why the lock could not be taken, when the statement came and it was not.
    QString failure() const { return failure_; }

    // startsAt for the nth statement whose text begins with `start`, counted
    // from the first one that follows a statement beginning with `after`
    // (from the start when `after` is empty); quotes round names are not
    // compared.
    static std::function<bool(const QString& sql)> nth(const QString& start, int n, const QString& after = {});

private:
    static int traced(unsigned kind, void* self, void* statement, void* text);

    sqlite3* handle_ = nullptr;
    DatabaseHolder& other_;
    std::function<bool(const QString&)> startsAt_;
    bool done_ = false;
    bool taken_ = false;
    QString failure_;
};

}  // namespace plankora::test
