#pragma once

// For tests: a disk that fills up, without a memory disk to mount. The
// file-placing jobs (and the PDF writer, the updater and the set-up through
// them) ask a WriteFault before each write; SQLite is given one through a
// file layer of its own while a SqliteWriteFault lives.

#include "core/config/FilePlacing.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace plankora::test {

// A disk of `room` bytes for the files below the folder: a write that
// would need more than is left fails as on a full disk (ENOSPC), and so
// does every later one. Removing a file gives no room back. Safe to ask
// from any thread.
WriteFault smallDisk(const QString& folder, qint64 room);

// Runs `job` in a process of its own that has a real memory disk of
// `bytes` mounted at the folder (made in a user and mount namespace of its
// own, so no privilege is needed), and gives back the text `job` returned;
// nothing when the system lets no process mount one. `job` must not
// touch Qt's GUI or threads that the test started.
std::optional<QByteArray> onMemoryDisk(const QString& folder, qint64 bytes, const std::function<QByteArray()>& job);

// Fills the disk that holds the folder with a file named "filler" until a
// write finds no room. False when the file cannot be made.
bool fillDisk(const QString& folder);

// While it lives, every SQLite database opened (on any thread) writes
// through a layer that asks the fault before each write to a file, its
// journals and its shared-memory file included: a failed write is reported
// as the system reports a full disk (SQLITE_FULL, or the I/O error of a
// shared-memory file that cannot grow, with the system error ENOSPC).
// Databases opened under it must be closed before it goes.
class SqliteWriteFault {
public:
    explicit SqliteWriteFault(WriteFault fault);
    ~SqliteWriteFault();
    SqliteWriteFault(const SqliteWriteFault&) = delete;
    SqliteWriteFault& operator=(const SqliteWriteFault&) = delete;

    struct Layer;

private:
    std::unique_ptr<Layer> layer_;
};

}  // namespace plankora::test
