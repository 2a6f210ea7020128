/*
 * Makes writes run out of room in two ways: on a real tmpfs that a forked child mounts for itself
 * and fillDisk can fill, or by asking a WriteFault before a write goes ahead. For SQLite, a
 * wrapping VFS registered as the default puts that question in xWrite and xShmMap and hands the
 * other calls to the layer it wraps. An open file's pMethods lead SQLite to these functions, which
 * find the real file and the shared Layer through File. A fault's error number waits in the Layer
 * until SQLite asks for it with xGetLastError.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plankora::test {

WriteFault smallDisk(const QString& folder, qint64 room) {
    // Held by shared_ptr because a WriteFault may be copied: the copies draw on one budget, and it
    // outlives this call.
    auto left = std::make_shared<std::atomic<qint64>>(room);
    // The closing slash keeps a sibling out: for /tmp/a, the file /tmp/ab/x is not below it.
    const QString below = QFileInfo(folder).absoluteFilePath() + QLatin1Char('/');
    return [left, below](const QString& path, qint64 size) -> int {
        if (!QFileInfo(path).absoluteFilePath().startsWith(below))
            return 0;
        // With a room of 10000, two writes of 4096 leave 1808; a third finds too little, sets the
        // rest to 0 and fails, so even a later write of one byte fails. When another thread
        // changes the counter in between, the exchange fails and reloads now, and the check is
        // made again.
        qint64 now = left->load();
        do {
            if (now < size) {
                left->store(0);
                return ENOSPC;
            }
        } while (!left->compare_exchange_weak(now, now - size));
        return 0;
    };
}

bool fillDisk(const QString& folder) {
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    // QFile buffers what it is given, so only the flush shows whether the disk took the block. The
    // file stays behind, and with it the disk stays full.
    while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
    }
    return true;
}

std::optional<QByteArray> onMemoryDisk(const QString& folder, qint64 bytes, const std::function<QByteArray()>& job) {
    if (!QDir().mkpath(folder))
        return std::nullopt;
    // The answer travels through a file made before the fork, since the child's memory and its
    // mount are not visible to the parent.
    QTemporaryFile answer;
    if (!answer.open())
        return std::nullopt;
    const QByteArray answerPath = QFile::encodeName(answer.fileName());
    // Read before unshare: in a new user namespace the ids are unmapped and getuid would no longer
    // give the outer one.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // A process of one thread may make its own namespaces.
        const auto writeTo = [](const char* path, const QByteArray& text) {
            QFile f(QString::fromUtf8(path));
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        // Exit status 77 tells the parent that no disk could be mounted, which becomes nullopt
        // rather than a failure. _exit skips destructors and exit handlers inherited from the
        // parent, so the child does not remove the answer file.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        // Linux lets an unprivileged process write its gid_map only after setgroups is denied, so
        // this comes first.
        writeTo("/proc/self/setgroups", "deny");
        const QByteArray size = "size=" + QByteArray::number(bytes);
        // "0 1000 1" makes user 1000 outside root inside, for one id; as root of its own namespace
        // the child may mount a tmpfs.
        if (!writeTo("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeTo("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") ||
            ::mount("plankora-test", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) != 0)
            ::_exit(77);
        const QByteArray text = job();
        ::_exit(writeTo(answerPath.constData(), text) ? 0 : 3);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return QByteArray("the job's process was lost");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return std::nullopt;
    // A job killed by a signal or ending with another status gives a text, so the caller can tell
    // it from a system that cannot mount.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QByteArray("the job's process failed");
    QFile in(answer.fileName());
    return in.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(in.readAll()) : std::nullopt;
}

// SQLite's own layer for the system's files, wrapped: each file opened
// through it carries the real file behind its own part.
struct SqliteWriteFault::Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    sqlite3_io_methods methods{};
    WriteFault fault;
    // The last fault's error number, shared by the files opened through this layer; 0 when none is
    // waiting.
    std::atomic<int> lastError{0};
};

namespace {

using Layer = SqliteWriteFault::Layer;

// SQLite allocates this as raw memory and runs no constructor, hence the plain pointers. base must
// come first, because SQLite passes a sqlite3_file* that is cast back to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    Layer* layer;
    std::string* path;
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

// The error the fault gives a write, 0 for none.
int faultOf(sqlite3_file* f, const std::string& suffix, qint64 size) {
    auto* file = reinterpret_cast<File*>(f);
    // A file opened without a name (a temporary one) has no path to ask about and is not faulted.
    if (!file->layer->fault || !file->path)
        return 0;
    const int error = file->layer->fault(QString::fromStdString(*file->path + suffix), size);
    if (error) {
        file->layer->lastError = error;
        errno = error;
    }
    return error;
}

int xClose(sqlite3_file* f) {
    auto* file = reinterpret_cast<File*>(f);
    const int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
    delete file->path;
    file->path = nullptr;
    return rc;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return realOf(f)->pMethods->xRead(realOf(f), b, n, o); }
// On a fault nothing reaches the real file. The size asked for is that of the write, not of the
// file's growth: under smallDisk, writing one 4096-byte page twice takes 8192 bytes of room.
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (const int error = faultOf(f, {}, n))
        return error == ENOSPC || error == EDQUOT ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return realOf(f)->pMethods->xTruncate(realOf(f), s); }
int xSync(sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return realOf(f)->pMethods->xFileSize(realOf(f), s); }
int xLock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xLock(realOf(f), l); }
int xUnlock(sqlite3_file* f, int l) { return realOf(f)->pMethods->xUnlock(realOf(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), r); }
int xFileControl(sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); }
int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** p) {
    // A shared-memory file that must grow on a full disk: SQLite says "disk
    // I/O error", and the system error tells why.
    if (!realOf(f)->pMethods->xShmMap)
        return SQLITE_IOERR;
    // Without extend SQLite only looks for a region that exists, so the fault is not asked.
    if (extend && faultOf(f, "-shm", size))
        return SQLITE_IOERR_SHMSIZE;
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int flags) { return realOf(f)->pMethods->xShmLock(realOf(f), o, n, flags); }
void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return realOf(f)->pMethods->xShmUnmap ? realOf(f)->pMethods->xShmUnmap(realOf(f), d) : SQLITE_OK; }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    // xFetch came with version 3 of the methods. A null page with SQLITE_OK tells SQLite to fall
    // back to xRead.
    if (realOf(f)->pMethods->iVersion < 3) {
        *p = nullptr;
        return SQLITE_OK;
    }
    return realOf(f)->pMethods->xFetch(realOf(f), o, n, p);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return realOf(f)->pMethods->iVersion < 3 ? SQLITE_OK : realOf(f)->pMethods->xUnfetch(realOf(f), o, p);
}

int xOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    auto* layer = static_cast<Layer*>(vfs->pAppData);
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    // The real layer's file lies right behind File in the same allocation, which szOsFile makes
    // large enough.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->layer = layer;
    file->path = name ? new std::string(name) : nullptr;
    const int rc = layer->real->xOpen(layer->real, name, file->real, flags, outFlags);
    if (rc != SQLITE_OK || !file->real->pMethods) {
        // base.pMethods is still null here, so SQLite will not call xClose and the path has to be
        // freed now.
        delete file->path;
        file->path = nullptr;
        return rc;
    }
    file->base.pMethods = &layer->methods;
    return SQLITE_OK;
}

sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return static_cast<Layer*>(vfs->pAppData)->real; }
int xDelete(sqlite3_vfs* v, const char* n, int s) { return realVfs(v)->xDelete(realVfs(v), n, s); }
int xAccess(sqlite3_vfs* v, const char* n, int flags, int* out) { return realVfs(v)->xAccess(realVfs(v), n, flags, out); }
int xFullPathname(sqlite3_vfs* v, const char* n, int size, char* out) { return realVfs(v)->xFullPathname(realVfs(v), n, size, out); }
void* xDlOpen(sqlite3_vfs* v, const char* n) { return realVfs(v)->xDlOpen(realVfs(v), n); }
void xDlError(sqlite3_vfs* v, int n, char* m) { realVfs(v)->xDlError(realVfs(v), n, m); }
void (*xDlSym(sqlite3_vfs* v, void* h, const char* s))(void) { return realVfs(v)->xDlSym(realVfs(v), h, s); }
void xDlClose(sqlite3_vfs* v, void* h) { realVfs(v)->xDlClose(realVfs(v), h); }
int xRandomness(sqlite3_vfs* v, int n, char* out) { return realVfs(v)->xRandomness(realVfs(v), n, out); }
int xSleep(sqlite3_vfs* v, int us) { return realVfs(v)->xSleep(realVfs(v), us); }
int xCurrentTime(sqlite3_vfs* v, double* t) { return realVfs(v)->xCurrentTime(realVfs(v), t); }
int xCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* t) { return realVfs(v)->xCurrentTimeInt64(realVfs(v), t); }
// The system error behind the last failure: the fault's, else the real
// layer's.
int xGetLastError(sqlite3_vfs* v, int n, char* m) {
    auto* layer = static_cast<Layer*>(v->pAppData);
    // The exchange hands a fault's error out once; the next call goes to the real layer again.
    if (const int error = layer->lastError.exchange(0))
        return error;
    return realVfs(v)->xGetLastError(realVfs(v), n, m);
}

}  // namespace

SqliteWriteFault::SqliteWriteFault(WriteFault fault) : layer_(std::make_unique<Layer>()) {
    Layer& l = *layer_;
    l.fault = std::move(fault);
    l.real = sqlite3_vfs_find(nullptr);
    // Version 2 brought xCurrentTimeInt64, which is forwarded below.
    if (!l.real || l.real->iVersion < 2)
        throw std::runtime_error("SQLite has no file layer to wrap");
    l.vfs = *l.real;
    // Held at 2 even over a newer layer, so that SQLite does not use the system-call methods of
    // version 3, which are not wrapped.
    l.vfs.iVersion = 2;
    l.vfs.szOsFile = static_cast<int>(sizeof(File)) + l.real->szOsFile;
    l.vfs.pNext = nullptr;
    l.vfs.zName = "plankora-write-fault";
    l.vfs.pAppData = &l;
    l.vfs.xOpen = xOpen;
    l.vfs.xDelete = xDelete;
    l.vfs.xAccess = xAccess;
    l.vfs.xFullPathname = xFullPathname;
    l.vfs.xDlOpen = xDlOpen;
    l.vfs.xDlError = xDlError;
    l.vfs.xDlSym = xDlSym;
    l.vfs.xDlClose = xDlClose;
    l.vfs.xRandomness = xRandomness;
    l.vfs.xSleep = xSleep;
    l.vfs.xCurrentTime = xCurrentTime;
    l.vfs.xGetLastError = xGetLastError;
    l.vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
    l.methods = sqlite3_io_methods{3,           xClose,      xRead,        xWrite,     xTruncate,   xSync,
                                   xFileSize,   xLock,       xUnlock,      xCheckReservedLock,      xFileControl,
                                   xSectorSize, xDeviceCharacteristics, xShmMap,    xShmLock,    xShmBarrier,
                                   xShmUnmap,   xFetch,      xUnfetch};
    // The 1 makes this the default layer, used by databases opened without naming one. SQLite
    // keeps the pointer, so the Layer lives on the heap at a fixed address.
    if (sqlite3_vfs_register(&l.vfs, 1) != SQLITE_OK)
        throw std::runtime_error("the file layer could not be put in");
}

SqliteWriteFault::~SqliteWriteFault() {
    // Taken off SQLite's list before layer_ is freed; the wrapped layer then becomes the default
    // again. A file still open would keep pointing to the freed methods.
    sqlite3_vfs_unregister(&layer_->vfs);
    sqlite3_vfs_register(layer_->real, 1);
}

}  // namespace plankora::test
