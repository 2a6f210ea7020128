#include "FilePlacing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plankora {

namespace {

QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

void pass(const Checkpoint& at, const char* moment) {
    if (at)
        at(moment);
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

mode_t modeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    if (p & (QFileDevice::ReadOwner | QFileDevice::ReadUser))
        mode |= S_IRUSR;
    if (p & (QFileDevice::WriteOwner | QFileDevice::WriteUser))
        mode |= S_IWUSR;
    if (p & (QFileDevice::ExeOwner | QFileDevice::ExeUser))
        mode |= S_IXUSR;
    if (p & QFileDevice::ReadGroup)
        mode |= S_IRGRP;
    if (p & QFileDevice::WriteGroup)
        mode |= S_IWGRP;
    if (p & QFileDevice::ExeGroup)
        mode |= S_IXGRP;
    if (p & QFileDevice::ReadOther)
        mode |= S_IROTH;
    if (p & QFileDevice::WriteOther)
        mode |= S_IWOTH;
    if (p & QFileDevice::ExeOther)
        mode |= S_IXOTH;
    return mode;
}

bool sameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What a look without following found (errno tells why nothing was).
PathKind kindFound(bool found, const struct stat& st) {
    if (!found)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

// A name in an open folder. The folder is opened as named; the name's last
// part is never followed, and whatever is done to it is done relative to
// the open folder, so a link swapped in for a folder on the way changes
// nothing of where the job works.
class Entry {
public:
    // Nothing when the folder cannot be opened (errno set) or the path has
    // no last part to stand for.
    static std::optional<Entry> of(QString path) {
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = QFileInfo(path).fileName();
        if (path.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            errno = EINVAL;
            return std::nullopt;
        }
        Descriptor folder(::open(nameOf(folderOf(path)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            return std::nullopt;
        return Entry(std::move(folder), nameOf(name), path);
    }
    // The name `name` in the open folder `folder` (which stays the caller's).
    static Entry in(int folder, const QByteArray& name, const QString& path) {
        return Entry(Descriptor(::dup(folder)), name, path);
    }

    int folder() const { return folder_.get(); }
    const char* name() const { return name_.constData(); }
    const QString& path() const { return path_; }

    // What stands there, not followed; false when nothing does (errno set).
    bool stat(struct stat& st) const { return ::fstatat(folder(), name(), &st, AT_SYMLINK_NOFOLLOW) == 0; }
    PathKind kind() const {
        struct stat st {};
        const bool found = stat(st);
        return kindFound(found, st);
    }
    // The object there is the one described.
    bool holds(const struct stat& object) const {
        struct stat st {};
        return stat(st) && sameObject(st, object);
    }
    // Opens what stands there without following it.
    Descriptor open(int flags) const { return Descriptor(::openat(folder(), name(), flags | O_NOFOLLOW | O_CLOEXEC, 0666)); }
    // Makes the folder's names durable; false (errno set) when the disk
    // did not take them.
    bool sync() const { return ::fsync(folder()) == 0; }

private:
    Entry(Descriptor folder, QByteArray name, QString path)
        : folder_(std::move(folder)), name_(std::move(name)), path_(std::move(path)) {}
    Descriptor folder_;
    QByteArray name_;
    QString path_;
};

// A disk may make a change to a folder's names and report it failed (a
// network share whose answer was lost): after a call that failed, what
// stands at the names tells whether the change was made, and that is what
// counts, here and in everything a job says.

// Renames in one step (exchanges the two with RENAME_EXCHANGE); false when
// that was not done, errno telling why.
bool renameEntry(const Entry& from, const Entry& to, unsigned flags = 0) {
    struct stat moving {};
    struct stat there {};
    const bool exchange = (flags & RENAME_EXCHANGE) != 0;
    const bool known = from.stat(moving);
    const bool thereKnown = exchange && to.stat(there);
    const int made = flags == 0 ? ::renameat(from.folder(), from.name(), to.folder(), to.name())
                                : ::renameat2(from.folder(), from.name(), to.folder(), to.name(), flags);
    if (made == 0)
        return true;
    const int error = errno;
    if (known && to.holds(moving) && (!exchange || (thereKnown && from.holds(there))))
        return true;
    errno = error;
    return false;
}

// Gives the file at `from` the second name `to`; false when that was not
// done, errno telling why.
bool linkEntry(const Entry& from, const Entry& to) {
    struct stat st {};
    const bool known = from.stat(st);
    if (::linkat(from.folder(), from.name(), to.folder(), to.name(), 0) == 0)
        return true;
    const int error = errno;
    if (known && to.holds(st))
        return true;
    errno = error;
    return false;
}

// Removes the name in the open folder (an empty folder's with
// AT_REMOVEDIR); true also where nothing stood there, false when the name
// still stands for what it did, errno telling why.
bool unlinkIn(int folder, const char* name, int flags = 0) {
    struct stat before {};
    if (::fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        return true;
    if (::unlinkat(folder, name, flags) == 0 || errno == ENOENT)
        return true;
    const int error = errno;
    struct stat now {};
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 ? errno == ENOENT : !sameObject(now, before))
        return true;
    errno = error;
    return false;
}

// A make of a file or a folder is a change to a folder's names like any
// other: a disk may make it and report it not made. After a make that
// failed but for EEXIST (the name was free, then), an empty file of this
// user's with no other name, or an empty folder of his, that now stands at
// the name is the one the call made.
bool madeAllTheSame(const struct stat& st) {
    if (st.st_uid != ::geteuid())
        return false;
    return S_ISREG(st.st_mode) ? st.st_size == 0 && st.st_nlink == 1 : S_ISDIR(st.st_mode);
}

// Passes each name in the open folder but "." and ".." to `visit`: 0 when
// the folder could be read, else the error.
template <typename Visit>
int eachName(int folder, Visit visit) {
    const int listing = ::dup(folder);
    if (listing < 0)
        return errno;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        const int error = errno;
        ::close(listing);
        return error;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    ::closedir(dir);
    return 0;
}

bool folderIsEmpty(int fd) {
    bool empty = true;
    return eachName(fd, [&](const char*) { empty = false; }) == 0 && empty;
}

// Makes a new file at the entry, opened with `flags`; nothing (errno set)
// when it was not made. One the disk made but reported not made is opened;
// where that fails, it goes again.
Descriptor createFile(const Entry& e, int flags) {
    Descriptor fd = e.open(flags | O_CREAT | O_EXCL);
    if (fd.valid() || errno == EEXIST)
        return fd;
    const int error = errno;
    struct stat there {};
    if (e.stat(there) && S_ISREG(there.st_mode) && madeAllTheSame(there)) {
        Descriptor found = e.open(flags & ~(O_CREAT | O_EXCL | O_TRUNC));
        struct stat st {};
        if (found.valid() && ::fstat(found.get(), &st) == 0 && sameObject(st, there))
            return found;
        unlinkIn(e.folder(), e.name());
    }
    errno = error;
    return Descriptor();
}

// Makes a new folder named `name` in the open folder; false (errno set)
// when it was not made. One the disk made but reported not made is taken.
bool createFolder(int folder, const char* name) {
    if (::mkdirat(folder, name, 0777) == 0)
        return true;
    const int error = errno;
    if (error != EEXIST) {
        struct stat st {};
        const Descriptor made(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.valid() && ::fstat(made.get(), &st) == 0 && madeAllTheSame(st) && folderIsEmpty(made.get()))
            return true;
    }
    errno = error;
    return false;
}

// A file or a folder that could not be made at the entry: where the disk
// made it all the same and it could not be removed again, it is named.
Placed notMade(const Entry& e, int error) {
    const Placed why = Placed::failed(e.path(), error);
    if (e.kind() == PathKind::Missing)
        return why;
    return Placed::leaving(Placed::State::NotPlaced,
                           QStringLiteral("%1; %2 was made all the same, empty, and stays until the next job on it clears it")
                               .arg(why.problem(), e.path()),
                           e.path());
}

// A job that failed (`why`) and removed the partial copy it had made: where
// that removal failed too, the copy, which stays, is named.
Placed partialLeft(const Placed& why, const QString& partial) {
    if (!PathPresent(partial))
        return why;
    return why.saying(QStringLiteral("; the new one stays beside it as %1 until the next job on it clears it").arg(partial));
}

bool cannotDo(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Into a free name: refused when something stands there (where the file
// system can tell in the same step).
bool renameIntoFree(const Entry& from, const Entry& to) {
    if (renameEntry(from, to, RENAME_NOREPLACE))
        return true;
    if (!cannotDo(errno))
        return false;
    if (to.kind() != PathKind::Missing) {
        errno = EEXIST;
        return false;
    }
    return renameEntry(from, to);
}

// Writes every byte, going on after a signal; false with errno set.
bool writeAll(int fd, const char* data, qint64 size, const WriteFault& fault, const QString& path) {
    while (size > 0) {
        if (fault) {
            if (const int error = fault(path, size)) {
                errno = error;
                return false;
            }
        }
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The sync of a folder failed: the change made to its names at `path` may
// not be on the disk (a full disk is named as such).
Placed notKept(const QString& path, int error) {
    if (IsDiskFull(error))
        return Placed::failed(path, error);
    return Placed::refused(
        QStringLiteral("the disk did not keep the change to %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Removes everything in the open folder, following no link: 0 when done,
// else the error of the first thing that could not be removed (the rest is
// still tried).
int emptyFolder(int folder) {
    int first = 0;
    const auto failed = [&](int error) {
        if (first == 0)
            first = error;
    };
    if (const int unread = eachName(folder, [&](const char* name) {
            struct stat st {};
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    failed(errno);
                return;
            }
            if (S_ISDIR(st.st_mode)) {
                const Descriptor below(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!below.valid())
                    failed(errno);
                else if (const int error = emptyFolder(below.get()); error != 0)
                    failed(error);
                else if (!unlinkIn(folder, name, AT_REMOVEDIR))
                    failed(errno);
            } else if (!unlinkIn(folder, name)) {
                failed(errno);
            }
        });
        unread != 0)
        return unread;
    return first;
}

// Removes what stands at the entry: a file or a link as itself, a folder
// with everything below it (links in it as links).
Placed removeEntry(const Entry& e) {
    switch (e.kind()) {
    case PathKind::Missing: return {};
    case PathKind::Folder: {
        const Descriptor folder = e.open(O_RDONLY | O_DIRECTORY);
        if (!folder.valid())
            return Placed::failed(e.path(), errno);
        if (const int error = emptyFolder(folder.get()); error != 0)
            return Placed::refused(QStringLiteral("the folder %1 cannot be emptied: %2")
                                       .arg(e.path(), QString::fromLocal8Bit(std::strerror(error))));
        if (!unlinkIn(e.folder(), e.name(), AT_REMOVEDIR))
            return Placed::failed(e.path(), errno);
        break;
    }
    default:
        if (!unlinkIn(e.folder(), e.name()))
            return Placed::failed(e.path(), errno);
    }
    if (!e.sync())
        return notKept(e.path(), errno);
    return {};
}

// Makes the file anew at the entry (a file or link left there goes first;
// a folder there is refused) from what `fill` writes to its descriptor,
// with the access given (or that of the file it will replace, or the usual
// one for a new file); the access is set on the descriptor. Durable when
// done; removed again on failure.
Placed writeNew(const Entry& e, const QString& replaces, const std::optional<mode_t>& mode,
                const std::function<Placed(int fd)>& fill) {
    switch (e.kind()) {
    case PathKind::Folder:
    case PathKind::Other:
        return Placed::refused(QStringLiteral("%1 is in the way of the new file").arg(e.path()));
    case PathKind::File:
    case PathKind::Link:
        if (const Placed removed = removeEntry(e); !removed)
            return removed;
        break;
    case PathKind::Missing: break;
    }
    Descriptor fd = createFile(e, O_WRONLY);
    if (!fd.valid())
        return notMade(e, errno);
    Placed written = fill(fd.get());
    if (written) {
        std::optional<mode_t> access = mode;
        struct stat st {};
        if (!access && !replaces.isEmpty() && ::lstat(nameOf(replaces).constData(), &st) == 0 && S_ISREG(st.st_mode))
            access = st.st_mode & 07777;
        if (access && ::fchmod(fd.get(), *access) != 0)
            written = Placed::failed(e.path(), errno);
        else if (::fsync(fd.get()) != 0)
            written = Placed::failed(e.path(), errno);
    }
    if (!written) {
        struct stat ours {};
        // Only the file made here goes (not what someone swapped in).
        if (::fstat(fd.get(), &ours) == 0 && e.holds(ours) && !unlinkIn(e.folder(), e.name()))
            return partialLeft(written, e.path());
    }
    return written;
}

Placed copyInto(const QString& from, int fd, const QString& partial, const WriteFault& fault) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Placed::refused(QStringLiteral("%1 cannot be read: %2").arg(from, in.errorString()));
    while (!in.atEnd()) {
        const QByteArray buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        if (!writeAll(fd, buffer.constData(), buffer.size(), fault, partial))
            return Placed::failed(partial, errno);
    }
    if (in.error() != QFileDevice::NoError)
        return Placed::refused(QStringLiteral("%1 cannot be read: %2").arg(from, in.errorString()));
    return {};
}

// The source's access with write access for the owner, so a later update
// can replace the copy.
mode_t copyModeOf(const QString& from) {
    return modeOf(QFileInfo(from).permissions()) | S_IWUSR;
}

Placed copyFile(const QString& from, const Entry& to, const WriteFault& fault) {
    if (!QFileInfo(from).isFile())
        return Placed::refused(QStringLiteral("%1 is no file").arg(from));
    return writeNew(to, to.path(), copyModeOf(from), [&](int fd) { return copyInto(from, fd, to.path(), fault); });
}

Placed copyFile(const QString& from, const QString& to, const WriteFault& fault) {
    const auto entry = Entry::of(to);
    if (!entry)
        return Placed::failed(to, errno);
    return copyFile(from, *entry, fault);
}

Placed changedOnTheWay(const QString& path) {
    return Placed::refused(QStringLiteral("%1 was changed by something else while it was being put in place").arg(path));
}

// The names of one move into place: the job's own file or folder (as
// described by `st`) at the partial name, its place and the kept-aside name.
struct Move {
    const Entry& partial;
    const struct stat& st;
    const Entry& to;
    const std::optional<Entry>& aside;

    // The moves made durable in the folders they touched; else why not.
    Placed done() const {
        if (!to.sync())
            return notKept(to.path(), errno);
        if (partial.folder() != to.folder() && !partial.sync())
            return notKept(partial.path(), errno);
        if (aside && !aside->sync())
            return notKept(aside->path(), errno);
        return {};
    }
    // Something else reached `to` by the move: it goes back to the partial
    // name (where the caller removes it, as a link if it is one), and
    // `restore` puts the old one back.
    template <typename Restore>
    Placed undo(Restore restore) const {
        renameEntry(to, partial);
        restore();
        (void)done();  // the change found is what the job tells
        return changedOnTheWay(to.path());
    }
    // The disk did not keep the move (`why`): `back` gives `to` what it held
    // before (true when it could), so that the job fails with `to` as it
    // was. Where even that fails, the failure says what `to` holds: the
    // new one, not made durable, the one it replaced beside it under
    // `oldAt` where it stands there; or (a folder moved aside, the new one
    // moved back out) nothing, the old one standing beside it under `oldAt`.
    template <typename Back>
    Placed takeBack(const Placed& why, Back back, const Entry* oldAt = nullptr) const {
        if (back()) {
            (void)done();  // the disk's failure is told already
            return why;
        }
        if (to.holds(st)) {
            const QString left = oldAt && oldAt->kind() != PathKind::Missing ? oldAt->path() : QString();
            QString told = QStringLiteral("%1, and what %2 held before could not take its place again: it holds the new one").arg(why.problem(), to.path());
            if (!left.isEmpty())
                told += QStringLiteral(", and the one it held is beside it as %1").arg(left);
            return Placed::leaving(Placed::State::NotDurable, told, left, why.problem());
        }
        const QString old = oldAt ? oldAt->path() : partial.path();
        return Placed::leaving(Placed::State::NotPlaced,
                               QStringLiteral("%1, and what %2 held before could not take its place again: nothing stands there, and "
                                              "the one it held is beside it as %3, which the next job on it moves back")
                                   .arg(why.problem(), to.path(), old),
                               old);
    }
};

// The new one is in place and durable, but the removal of an old one from
// beside it, at `old`, failed (`removal` says why): the job is not done.
// What stands there tells which way: the old one, under a name only a job
// here gives, which the next job on `to`, or ClearLeftovers, clears; or
// nothing, the removal made but not made durable.
Placed oldLeft(const QString& to, const QString& old, const Placed& removal) {
    if (PathPresent(old))
        return Placed::leaving(
            Placed::State::OldBeside,
            QStringLiteral("%1 is the new one, but the one it replaced could not be cleared from beside it: %2").arg(to, removal.problem()), old,
            removal.problem());
    return Placed::leaving(Placed::State::OldGone,
                           QStringLiteral("%1 is the new one, and the one it replaced is gone from beside it, but %2").arg(to, removal.problem()),
                           QString(), removal.problem());
}

// Removes the name of a file (not a folder), made durable.
Placed unlinkName(const Entry& e) {
    if (!unlinkIn(e.folder(), e.name()))
        return Placed::failed(e.path(), errno);
    if (!e.sync())
        return notKept(e.path(), errno);
    return {};
}

// The start of the second names an old file gets for the moment of its
// replacement, beside it; a random part follows.
QString secondNamePrefix(const QString& to) { return OldFolderName(to) + QLatin1Char('-'); }

// Such second names an interrupted job left beside `to`.
QStringList secondNamesLeft(const QString& to) {
    QStringList left;
    const QString prefix = QFileInfo(secondNamePrefix(to)).fileName();
    const QDir folder(folderOf(to));
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 8)
            continue;
        const QStringView part = QStringView(name).mid(prefix.size());
        if (std::all_of(part.begin(), part.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'); }))
            left << folder.filePath(name);
    }
    return left;
}

// The names an old file or folder gets beside `to` for the moment of its
// replacement, where they stand: OldFolderName(to), and second names.
QStringList oldNamesBeside(const QString& to) {
    QStringList names;
    if (PathPresent(OldFolderName(to)))
        names << OldFolderName(to);
    return names + secondNamesLeft(to);
}

// The move is durable and the job's own old one gone: what earlier jobs on
// `to` left beside it under those names (a stop, or a removal that failed)
// is an older one than the one just replaced, which nothing needs; it goes,
// but for the one a caller keeps aside. Then the job is done.
Placed finishMove(const Move& m, const Checkpoint& at) {
    for (const QString& old : oldNamesBeside(m.to.path())) {
        if (m.aside && old == m.aside->path())
            continue;
        const Entry e = Entry::in(m.to.folder(), nameOf(QFileInfo(old).fileName()), old);
        if (const Placed removed = removeEntry(e); !removed)
            return oldLeft(m.to.path(), old, removed);
    }
    pass(at, "after-move");
    return {};
}

// A random part for a name beside a file that only a job here makes.
QString randomPart() {
    static constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString part;
    for (int i = 0; i < 8; ++i)
        part += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(36)]);
    return part;
}

// The old file's bytes and access, copied to the kept-aside name: written
// beside it (at its partial name) and moved in whole, made durable.
Placed copyAside(const Move& m) {
    const Descriptor old = m.to.open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat oldSt {};
    if (!old.valid() || ::fstat(old.get(), &oldSt) != 0)
        return Placed::refused(QStringLiteral("%1 cannot be read to keep it aside: %2").arg(m.to.path(), QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISREG(oldSt.st_mode))
        return changedOnTheWay(m.to.path());
    const QString copyPath = PartialName(m.aside->path());
    const Entry copy = Entry::in(m.aside->folder(), nameOf(QFileInfo(copyPath).fileName()), copyPath);
    if (const Placed written = writeNew(copy, QString(), oldSt.st_mode & 07777, [&](int fd) {
            std::vector<char> buffer(1 << 20);
            for (;;) {
                const ssize_t n = ::read(old.get(), buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return Placed::refused(QStringLiteral("%1 cannot be read to keep it aside: %2")
                                               .arg(m.to.path(), QString::fromLocal8Bit(std::strerror(errno))));
                if (n == 0)
                    return Placed();
                if (!writeAll(fd, buffer.data(), n, {}, copyPath))
                    return Placed::failed(copyPath, errno);
            }
        });
        !written)
        return written;
    struct stat copySt {};
    if (!copy.stat(copySt))
        return Placed::failed(copyPath, errno);
    if (!renameIntoFree(copy, *m.aside)) {
        const int error = errno;
        removeEntry(copy);
        return Placed::failed(m.aside->path(), error);
    }
    if (!m.aside->holds(copySt)) {
        renameEntry(*m.aside, copy);
        removeEntry(copy);
        return changedOnTheWay(copyPath);
    }
    // It must be on the disk before the new one takes the old one's name.
    if (!m.aside->sync()) {
        const Placed why = notKept(m.aside->path(), errno);
        removeEntry(*m.aside);
        return why;
    }
    return {};
}

// A file over the old file. The old one gets a second name first, under
// which it stays reachable until the new one is in: the kept-aside name,
// or a name beside it that only a job here makes. Where the file system
// makes no second name, the old one is exchanged with the new one in one
// step, or else the new one is moved over it in one step; a kept-aside one
// is then a copy. In every way the name holds the old file or the new one,
// never nothing. A failure before the move is durable gives the name back
// to the old one; after it, an old one that cannot be removed fails the job
// with the new one in place (oldLeft).
Placed placeFile(const Move& m, bool keep, const Checkpoint& at) {
    std::optional<Entry> second;
    bool linked = false;
    if (keep) {
        linked = linkEntry(m.to, *m.aside);
    } else {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString path = secondNamePrefix(m.to.path()) + randomPart();
            second = Entry::in(m.to.folder(), nameOf(QFileInfo(path).fileName()), path);
            linked = linkEntry(m.to, *second);
            if (linked || errno != EEXIST)
                break;
        }
    }
    const Entry& old = keep ? *m.aside : *second;
    if (linked) {
        // Until the move it is another name of the file at `to`: a job that
        // fails before it drops that name again; one that stays is named,
        // and cleared by the next job on `to` (nothing is lost with it).
        const auto failedKeepingOld = [&](const Placed& why) {
            if (unlinkIn(old.folder(), old.name()))
                return why;
            return Placed::leaving(Placed::State::NotPlaced,
                                   QStringLiteral("%1; %2 is as it was, but a second name of it stays beside it as %3 until the "
                                                  "next job on it clears it")
                                       .arg(why.problem(), m.to.path(), old.path()),
                                   old.path());
        };
        // A kept-aside one must be on the disk before the new one takes the
        // name; a second name that goes once the new one is in need not be.
        if (keep && !old.sync())
            return failedKeepingOld(notKept(old.path(), errno));
        if (!renameEntry(m.partial, m.to))
            return failedKeepingOld(Placed::failed(m.to.path(), errno));
        if (!m.to.holds(m.st))
            return m.undo([&] { renameEntry(old, m.to); });
        if (const Placed kept = m.done(); !kept)
            return m.takeBack(kept, [&] { return renameEntry(old, m.to); }, keep ? nullptr : &old);
        if (!keep) {
            pass(at, "moved-in");
            if (const Placed removed = unlinkName(old); !removed)
                return oldLeft(m.to.path(), old.path(), removed);
        }
        return finishMove(m, at);
    }
    if (errno != EPERM && errno != EMLINK && errno != EXDEV && !cannotDo(errno))
        return Placed::failed(old.path(), errno);

    if (keep) {
        if (const Placed kept = copyAside(m); !kept)
            return kept;
        if (!renameEntry(m.partial, m.to)) {
            const Placed why = Placed::failed(m.to.path(), errno);
            if (const Placed removed = removeEntry(*m.aside); !removed)
                return Placed::refused(QStringLiteral("%1; %2 is as it was, but its copy %3 stays beside it until the next job on "
                                                      "it clears it")
                                           .arg(why.problem(), m.to.path(), m.aside->path()));
            return why;
        }
        if (!m.to.holds(m.st))
            return m.undo([&] { renameEntry(*m.aside, m.to); });
        if (const Placed kept = m.done(); !kept)
            return m.takeBack(kept, [&] { return renameEntry(*m.aside, m.to); });
        return finishMove(m, at);
    }
    // Exchanged: the old file then has the partial name until it goes.
    if (renameEntry(m.partial, m.to, RENAME_EXCHANGE)) {
        const auto exchangeBack = [&] { return renameEntry(m.partial, m.to, RENAME_EXCHANGE); };
        if (!m.to.holds(m.st)) {
            exchangeBack();
            (void)m.done();
            return changedOnTheWay(m.to.path());
        }
        if (const Placed kept = m.done(); !kept)
            return m.takeBack(kept, exchangeBack, &m.partial);
        pass(at, "moved-in");
        if (const Placed removed = removeEntry(m.partial); !removed)
            return oldLeft(m.to.path(), m.partial.path(), removed);
        return finishMove(m, at);
    }
    if (!cannotDo(errno))
        return Placed::failed(m.to.path(), errno);
    // Moved over it, the old file going with the move. Only what someone
    // swapped in at the partial name, caught after the move, leaves the
    // name empty: the old file is gone by then, and what came is no file
    // of this job's to leave there. Where the disk does not keep the move,
    // the name holds the new one, and the job fails saying so.
    if (!renameEntry(m.partial, m.to))
        return Placed::failed(m.to.path(), errno);
    if (!m.to.holds(m.st))
        return m.undo([] {});
    if (const Placed kept = m.done(); !kept)
        return Placed::leaving(Placed::State::NotDurable,
                               QStringLiteral("%1; %2 holds the new one, and the one it replaced is gone").arg(kept.problem(), m.to.path()),
                               QString(), kept.problem());
    return finishMove(m, at);
}

// The move of PlaceBeside, with the new one open as `made` (described by
// `st`); whatever stands at the partial name must be it.
Placed placeMade(const Entry& partial, const struct stat& st, const Entry& to, const std::optional<Entry>& aside,
                 const Checkpoint& at) {
    const bool folder = S_ISDIR(st.st_mode);
    const PathKind there = to.kind();
    if (there == PathKind::Other)
        return Placed::refused(QStringLiteral("%1 is neither a file nor a folder").arg(to.path()));
    if (there == PathKind::Folder && !folder)
        return Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(to.path()));
    if (there == PathKind::File && folder)
        return Placed::refused(QStringLiteral("%1 is a file where a folder goes").arg(to.path()));
    const bool keep = aside && (there == PathKind::File || there == PathKind::Folder);
    if (keep && aside->kind() != PathKind::Missing)
        return Placed::refused(QStringLiteral("%1 is in the way").arg(aside->path()));
    // The name after the check and the move both stand for the job's own
    // file or folder, found through its descriptor.
    if (!partial.holds(st))
        return changedOnTheWay(partial.path());

    pass(at, "before-move");
    const Move m{partial, st, to, aside};

    if (there == PathKind::Link) {
        // A link holds nothing: it goes as a link, and the name is free.
        if (!unlinkIn(to.folder(), to.name()))
            return Placed::failed(to.path(), errno);
    }
    if (there == PathKind::Missing || there == PathKind::Link) {
        if (!renameIntoFree(partial, to))
            return Placed::failed(to.path(), errno);
        if (!to.holds(st))
            return m.undo([] {});
        if (const Placed kept = m.done(); !kept)
            return m.takeBack(kept, [&] { return renameEntry(to, partial); });
        return finishMove(m, at);
    }

    if (!folder)
        return placeFile(m, keep, at);

    if (!keep) {
        // Exchanged in one step; the old folder then has the partial name
        // until it goes.
        if (renameEntry(partial, to, RENAME_EXCHANGE)) {
            const auto exchangeBack = [&] { return renameEntry(partial, to, RENAME_EXCHANGE); };
            if (!to.holds(st)) {
                exchangeBack();
                (void)m.done();
                return changedOnTheWay(to.path());
            }
            if (const Placed kept = m.done(); !kept)
                return m.takeBack(kept, exchangeBack, &partial);
            pass(at, "moved-in");
            if (const Placed removed = removeEntry(partial); !removed)
                return oldLeft(to.path(), partial.path(), removed);
            return finishMove(m, at);
        }
        if (!cannotDo(errno))
            return Placed::failed(to.path(), errno);
    }
    // A folder on a file system that cannot exchange two names: the old one
    // moved aside for a moment (an interrupted job is mended by
    // ClearLeftovers), then the new one into the free name.
    const auto old = keep ? Entry::of(aside->path()) : Entry::of(OldFolderName(to.path()));
    if (!old)
        return Placed::failed(to.path(), errno);
    // One an earlier job left there, with the folder in its place, is older
    // than the folder.
    if (!keep) {
        if (const Placed cleared = removeEntry(*old); !cleared)
            return cleared;
    }
    if (!renameIntoFree(to, *old))
        return Placed::failed(old->path(), errno);
    if (!renameIntoFree(partial, to)) {
        const Placed why = Placed::failed(to.path(), errno);
        if (!renameEntry(*old, to))
            return Placed::leaving(Placed::State::NotPlaced,
                                   QStringLiteral("%1, and nothing stands there: the one it held is beside it as %2, which the next "
                                                  "job on it moves back")
                                       .arg(why.problem(), old->path()),
                                   old->path());
        (void)m.done();
        return why;
    }
    if (!to.holds(st))
        return m.undo([&] { renameEntry(*old, to); });
    if (const Placed kept = m.done(); !kept)
        return m.takeBack(kept, [&] { return renameEntry(to, partial) && renameEntry(*old, to); }, &*old);
    if (!keep) {
        pass(at, "moved-in");
        if (const Placed removed = removeEntry(*old); !removed)
            return oldLeft(to.path(), old->path(), removed);
    }
    return finishMove(m, at);
}

// The access of the file at the entry, as a replacement takes it; nothing
// where no file stands there.
std::optional<QFileDevice::Permissions> accessOfFile(const Entry& e) {
    struct stat st {};
    if (!e.stat(st) || !S_ISREG(st.st_mode))
        return std::nullopt;
    const mode_t m = st.st_mode;
    QFileDevice::Permissions p;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},   {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IXUSR, QFileDevice::ExeOwner | QFileDevice::ExeUser},     {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},                          {S_IXGRP, QFileDevice::ExeGroup},
        {S_IROTH, QFileDevice::ReadOther},                           {S_IWOTH, QFileDevice::WriteOther},
        {S_IXOTH, QFileDevice::ExeOther},
    };
    for (const auto& [bit, permission] : bits)
        if (m & bit)
            p |= permission;
    return p;
}

// Opens the partial file or folder at the entry for its move; a link, or a
// file with other names, is none of the job's own.
Placed openMade(const Entry& partial, Descriptor& made, struct stat& st) {
    made = partial.open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!made.valid() && errno == EACCES)
        made = partial.open(O_PATH);
    if (!made.valid() || ::fstat(made.get(), &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)))
        return Placed::refused(QStringLiteral("%1 is no complete copy").arg(partial.path()));
    if (S_ISREG(st.st_mode) && st.st_nlink != 1)
        return Placed::refused(QStringLiteral("%1 has other names (hard links): it is no copy of this job's own").arg(partial.path()));
    return {};
}

// Sets the access given and makes the content durable, on the descriptor.
Placed prepareMade(const Entry& partial, const Descriptor& made, const struct stat& st,
                   const std::optional<QFileDevice::Permissions>& access) {
    if (access && ::fchmod(made.get(), modeOf(*access)) != 0)
        return Placed::failed(partial.path(), errno);
    // A file written by someone else (a database, a printed document) is
    // made durable here; a folder is made durable by its copy.
    if (S_ISREG(st.st_mode) && ::fsync(made.get()) != 0)
        return Placed::failed(partial.path(), errno);
    return {};
}

}  // namespace

bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

Placed Placed::failed(const QString& path, int error) {
    Placed p = error == ENOSPC   ? refused(QStringLiteral("the disk that holds %1 is full").arg(folderOf(path)))
               : error == EDQUOT ? refused(QStringLiteral("the disk quota for %1 is used up").arg(folderOf(path)))
                                 : refused(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    p.diskFull_ = IsDiskFull(error);
    return p;
}

Placed Placed::refused(const QString& why) {
    Placed p;
    p.problem_ = why.isEmpty() ? QStringLiteral("failed") : why;
    p.state_ = State::NotPlaced;
    return p;
}

Placed Placed::leaving(State state, const QString& why, const QString& left, const QString& cause) {
    Placed p = refused(why);
    p.state_ = state;
    p.left_ = left;
    p.cause_ = cause.isEmpty() ? p.problem_ : cause;
    return p;
}

Placed Placed::saying(const QString& more) const {
    Placed p = *this;
    p.problem_ += more;
    return p;
}

QString Placed::inPlaceNote() const {
    switch (state_) {
    case State::OldBeside:
        return QStringLiteral("An earlier one could not be removed from beside it and is left there as %1, which the next "
                              "replacement of it clears (%2).")
            .arg(left_, cause_);
    case State::OldGone:
        return QStringLiteral("The one it replaced is gone, though the disk failed as it made that removal durable (%1).").arg(cause_);
    case State::NotDurable:
        return QStringLiteral("The disk did not confirm that it keeps this change (%1): should the computer stop before it "
                              "does, the one it replaced may be found there again.")
                   .arg(cause_) +
               (left_.isEmpty() ? QString()
                                : QStringLiteral(" That one is beside it as %1, which the next replacement of it clears.").arg(left_));
    case State::Done:
    case State::NotPlaced: break;
    }
    return {};
}

QString Placed::failureOf(const QString& path) const {
    if (inPlace())
        return QStringLiteral("%1 is written. %2").arg(path, inPlaceNote());
    return QStringLiteral("cannot write %1: %2").arg(path, problem_);
}

PathKind KindOf(const QString& path) {
    if (path.isEmpty())
        return PathKind::Missing;
    struct stat st {};
    const bool found = ::lstat(nameOf(path).constData(), &st) == 0;
    return kindFound(found, st);
}

bool PathPresent(const QString& path) { return KindOf(path) != PathKind::Missing; }

bool SyncFile(const QString& path) {
    const Descriptor fd(::open(nameOf(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool SyncFolder(const QString& folder) {
    const Descriptor fd(::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

QString PartialName(const QString& to) { return to + QStringLiteral(".partial"); }

// Distinct from any name an operator gives a copy of his own ("NAME.old").
QString OldFolderName(const QString& to) { return to + QStringLiteral(".plankora-old"); }

Placed RemovePath(const QString& path) {
    // What a job here left beside it goes first: its partial copy, and what
    // stands under the names an old one gets, none of which may outlive the
    // path (the next clearing would take it for the path's own and move it
    // back).
    for (const QString& old : QStringList{PartialName(path)} + oldNamesBeside(path)) {
        if (!PathPresent(old))
            continue;
        const auto entry = Entry::of(old);
        if (!entry)
            return Placed::failed(old, errno);
        if (const Placed removed = removeEntry(*entry); !removed)
            return removed;
    }
    if (KindOf(path) == PathKind::Missing)
        return {};
    const auto entry = Entry::of(path);
    if (!entry)
        return Placed::failed(path, errno);
    return removeEntry(*entry);
}

Placed SetAccess(const QString& path, QFileDevice::Permissions permissions) {
    const auto entry = Entry::of(path);
    if (!entry)
        return Placed::failed(path, errno);
    if (entry->kind() == PathKind::Link)
        return Placed::refused(QStringLiteral("%1 is a symbolic link").arg(path));
    Descriptor fd = entry->open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // A file its owner may not read is reached by a handle to it alone, and
    // changed by its descriptor's name, which names the file itself.
    const bool pathOnly = !fd.valid() && errno == EACCES;
    if (pathOnly)
        fd = entry->open(O_PATH);
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return Placed::failed(path, errno);
    if (S_ISLNK(st.st_mode))
        return Placed::refused(QStringLiteral("%1 is a symbolic link").arg(path));
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return Placed::refused(
            QStringLiteral("%1 has other names (hard links): its access is that of a file elsewhere too, and is left as it is").arg(path));
    if (!pathOnly)
        return ::fchmod(fd.get(), modeOf(permissions)) == 0 ? Placed() : Placed::failed(path, errno);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
    return ::chmod(self.constData(), modeOf(permissions)) == 0 ? Placed() : Placed::failed(path, errno);
}

Placed PlaceBeside(const QString& partial, const QString& to, const QString& aside, const Checkpoint& at,
                   const std::optional<QFileDevice::Permissions>& access) {
    const auto p = Entry::of(partial);
    const auto t = Entry::of(to);
    if (!p || !t)
        return Placed::failed(!p ? partial : to, errno);
    std::optional<Entry> a;
    if (!aside.isEmpty()) {
        a = Entry::of(aside);
        if (!a)
            return Placed::failed(aside, errno);
    }
    Descriptor made;
    struct stat st {};
    if (const Placed opened = openMade(*p, made, st); !opened)
        return opened;
    if (const Placed prepared = prepareMade(*p, made, st, access); !prepared)
        return prepared;
    return placeMade(*p, st, *t, a, at);
}

Placed ClearLeftovers(const QString& to, const QString& aside) {
    if (const Placed removed = RemovePath(PartialName(to)); !removed)
        return removed;
    QStringList kept;
    if (!aside.isEmpty()) {
        // A copy of the old file on its way to the kept-aside name.
        if (const Placed removed = RemovePath(PartialName(aside)); !removed)
            return removed;
        kept << aside;
    }
    if (aside != OldFolderName(to))
        kept << OldFolderName(to);
    kept << secondNamesLeft(to);
    for (const QString& old : kept) {
        switch (KindOf(old)) {
        case PathKind::Missing: break;
        case PathKind::File:
        case PathKind::Folder:
            // Moved aside and stopped before the new one came: it goes back.
            if (!PathPresent(to)) {
                const auto from = Entry::of(old);
                const auto into = Entry::of(to);
                if (!from || !into || !renameIntoFree(*from, *into))
                    return Placed::failed(to, errno);
                if (!into->sync() || !from->sync())
                    return notKept(to, errno);
                break;
            }
            if (const Placed removed = RemovePath(old); !removed)
                return removed;
            break;
        default:
            if (const Placed removed = RemovePath(old); !removed)
                return removed;
        }
    }
    return {};
}

Placed WriteFileSafely(const QString& path, const QByteArray& bytes, const Checkpoint& at, const WriteFault& fault,
                       const std::optional<QFileDevice::Permissions>& access) {
    PartialFile file(path, fault);
    if (!file.problem())
        return file.problem();
    file.write(bytes.constData(), bytes.size());
    return file.place(at, access);
}

namespace {

// The file that writing `path` writes: the one a symbolic link there leads
// to, else `path`. A link that leads to no file is refused (`why` set):
// whatever was made in its place would not be where the link leads.
QString linkedFile(const QString& path, Placed& why) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    if (const QString file = info.canonicalFilePath(); !file.isEmpty())
        return file;
    why = Placed::refused(QStringLiteral("%1 is a link to %2, which is not there; nothing was written. Make %2 reachable (mount "
                                         "the share it is on), or put a file in the link's place")
                              .arg(path, info.symLinkTarget()));
    return {};
}

}  // namespace

Placed WriteFileThroughLink(const QString& path, const QByteArray& bytes, const std::optional<QFileDevice::Permissions>& access) {
    Placed why;
    const QString file = linkedFile(path, why);
    if (!why)
        return why;
    return WriteFileSafely(file, bytes, {}, {}, access);
}

Placed RewriteFileThroughLink(const QString& path, const std::function<std::optional<QByteArray>(const QByteArray& now)>& change) {
    Placed why;
    const QString file = linkedFile(path, why);
    if (!why)
        return why;
    PartialFile partial(file);
    const std::optional<QByteArray> now = partial.current();
    if (!now)
        return partial.problem();
    const std::optional<QByteArray> bytes = change(*now);
    if (!bytes)
        return {};
    partial.write(bytes->constData(), bytes->size());
    return partial.place();
}

Placed CopyFileTo(const QString& from, const QString& to, const WriteFault& fault) {
    if (PathPresent(to))
        return Placed::refused(QStringLiteral("%1 is in the way").arg(to));
    return copyFile(from, to, fault);
}

Placed ReplaceFile(const QString& from, const QString& to, const Checkpoint& at, const WriteFault& fault) {
    if (KindOf(to) == PathKind::Folder)
        return Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(to));
    const QString partial = PartialName(to);
    if (const Placed copied = copyFile(from, partial, fault); !copied)
        return copied;
    return MoveIntoPlace(partial, to, {}, at);
}

Placed MoveIntoPlace(const QString& partial, const QString& to, const QString& aside, const Checkpoint& at,
                     const std::optional<QFileDevice::Permissions>& access) {
    struct stat old {};
    const bool hadOld = ::lstat(nameOf(to).constData(), &old) == 0;
    const Placed placed = PlaceBeside(partial, to, aside, at, access);
    // What stands under the partial name goes, but the one `to` held: after
    // an exchange it stands there, named by the failure, and the next job
    // on `to` clears it.
    struct stat now {};
    if (!placed && !(hadOld && ::lstat(nameOf(partial).constData(), &now) == 0 && sameObject(now, old)) && !RemovePath(partial))
        return partialLeft(placed, partial);
    return placed;
}

QStringList FilesBelow(const QString& folder) {
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    // The walk gives paths as the folder was named; one named relative to
    // the current folder would keep its own name in every relative path.
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QDir root(absolute);
    QDirIterator it(absolute, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << root.relativeFilePath(it.next());
    files.sort();
    return files;
}

Placed CopyFolder(const QString& from, const QString& to, const Checkpoint& at, const WriteFault& fault) {
    if (!QFileInfo(from).isDir())
        return Placed::refused(QStringLiteral("%1 is no folder").arg(from));
    if (PathPresent(to))
        return Placed::refused(QStringLiteral("%1 is in the way").arg(to));
    // The folders above it are made as needed; the copy's own folders are
    // made here, each in the open folder above it, so none of them can be
    // reached through a link.
    if (!QDir().mkpath(folderOf(to)))
        return Placed::refused(QStringLiteral("the folder %1 cannot be made").arg(folderOf(to)));
    const auto top = Entry::of(to);
    if (!top)
        return Placed::failed(to, errno);
    if (!createFolder(top->folder(), top->name()))
        return notMade(*top, errno);
    const auto undo = [&](const Placed& why) {
        removeEntry(*top);
        return why;
    };

    // What was made: where, and which folder or file it is.
    struct Made {
        int folder;  // the descriptor of the folder it is in
        QByteArray name;
        QString path;
        struct stat st;
    };
    std::vector<Made> made;
    std::map<QString, std::unique_ptr<Descriptor>> folders;  // by their path below `to` ("" for `to`)
    const auto openMadeFolder = [&](int in, const QByteArray& name, const QString& path, const QString& below) -> Placed {
        auto fd = std::make_unique<Descriptor>(::openat(in, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!fd->valid() || ::fstat(fd->get(), &st) != 0)
            return Placed::failed(path, errno);
        made.push_back({in, name, path, st});
        folders[below] = std::move(fd);
        return {};
    };
    if (const Placed opened = openMadeFolder(top->folder(), QByteArray(top->name()), to, QString()); !opened)
        return undo(opened);

    const QDir source(from);
    for (const QString& name : FilesBelow(from)) {
        const QStringList parts = name.split(QLatin1Char('/'));
        QString below;
        int folder = folders[QString()]->get();
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            below += (below.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
            if (const auto found = folders.find(below); found != folders.end()) {
                folder = found->second->get();
                continue;
            }
            const QByteArray part = nameOf(parts[i]);
            const QString path = to + QLatin1Char('/') + below;
            if (!createFolder(folder, part.constData()))
                return undo(Placed::failed(path, errno));
            if (const Placed opened = openMadeFolder(folder, part, path, below); !opened)
                return undo(opened);
            folder = folders[below]->get();
        }
        const QString path = to + QLatin1Char('/') + name;
        const Entry file = Entry::in(folder, nameOf(parts.last()), path);
        if (const Placed copied = copyFile(source.filePath(name), file, fault); !copied)
            return undo(copied);
        struct stat st {};
        if (!file.stat(st))
            return undo(Placed::failed(path, errno));
        made.push_back({folder, nameOf(parts.last()), path, st});
        pass(at, "copied");
    }
    // Every folder and file of the copy is still the one made, where it was
    // made: none was swapped for a link or another one meanwhile.
    for (const Made& m : made) {
        struct stat st {};
        if (::fstatat(m.folder, m.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !sameObject(st, m.st))
            return undo(changedOnTheWay(m.path));
    }
    // The names of the copied files, deepest folders first: a copy the
    // disk did not take is none.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        if (::fsync(it->second->get()) != 0)
            return undo(notKept(to + QLatin1Char('/') + it->first, errno));
    if (!top->sync())
        return undo(notKept(to, errno));
    return {};
}

Placed ReplaceFolder(const QString& from, const QString& to, const Checkpoint& at, const WriteFault& fault) {
    const PathKind there = KindOf(to);
    if (there == PathKind::File || there == PathKind::Other)
        return Placed::refused(QStringLiteral("%1 is a file where a folder goes").arg(to));
    // What an interrupted replacement left beside it goes first (an old
    // folder with nothing in its place goes back there).
    if (const Placed cleared = ClearLeftovers(to, OldFolderName(to)); !cleared)
        return cleared;
    const QString partial = PartialName(to);
    if (const Placed copied = CopyFolder(from, partial, {}, fault); !copied)
        return copied;
    return MoveIntoPlace(partial, to, {}, at);
}

namespace {

// How long a writer waits for the lock another writer of the same file
// holds: writing a settings file takes a moment, so one held longer is a
// program that is stuck or writes a long document, and the write is
// refused, saying so, rather than keeping the window waiting.
constexpr std::chrono::seconds kLockWait{5};

// Takes the lock a writer holds on its partial file while it writes it,
// and on the file it replaces while it takes its place: waits while
// another writer holds it, kLockWait at most. False (errno set) where it
// cannot be had: EWOULDBLOCK when the wait ran out; ENOLCK and the like
// where the file system keeps no such locks, which leaves the file to the
// check of PartialFile::place.
bool lockFile(int fd) {
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + kLockWait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (steady_clock::now() > giveUp) {
            errno = EWOULDBLOCK;
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
}

// The lock of `locked`, taken to write `to`, could not be had (`error`):
// another writer held it all the wait, or the lock itself failed.
Placed notLocked(const QString& to, const QString& locked, int error) {
    if (error == EWOULDBLOCK)
        return Placed::refused(QStringLiteral("%1 is being written by another program, which did not finish within %2 "
                                              "seconds; nothing was written. Try again once it is done")
                                   .arg(to)
                                   .arg(kLockWait.count()));
    return Placed::refused(QStringLiteral("%1 cannot be locked for writing: %2").arg(locked, QString::fromLocal8Bit(std::strerror(error))));
}

// A file system that keeps no such locks, or one that locks only a file
// open for writing (NFS) where it can be opened for reading only.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EBADF; }

// Opens the file at the entry to take its lock: for writing where it may
// (NFS locks only such a file), else for reading.
Descriptor openToLock(const Entry& e) {
    Descriptor fd = e.open(O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (!fd.valid())
        fd = e.open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    return fd;
}

}  // namespace

PartialFile::PartialFile(QString to, WriteFault fault) : to_(std::move(to)), fault_(std::move(fault)) {
    const QString partial = PartialName(to_);
    if (KindOf(to_) == PathKind::Folder) {
        problem_ = Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(to_));
        return;
    }
    const auto entry = Entry::of(partial);
    if (!entry) {
        problem_ = Placed::failed(partial, errno);
        return;
    }
    // The partial file is made anew and held locked while it is written:
    // another writer of the same file (another run writing the same
    // settings) waits for it, and one found unlocked is what a writer left
    // that was stopped, which goes.
    for (int attempt = 0; attempt < 100; ++attempt) {
        switch (entry->kind()) {
        case PathKind::Folder:
        case PathKind::Other: problem_ = Placed::refused(QStringLiteral("%1 is in the way of the new file").arg(partial)); return;
        case PathKind::Link:
            if (const Placed removed = removeEntry(*entry); !removed) {
                problem_ = removed;
                return;
            }
            continue;
        case PathKind::File: {
            Descriptor other = openToLock(*entry);
            struct stat st {};
            if (other.valid() && ::fstat(other.get(), &st) == 0 && !lockFile(other.get()) && !noLocksHere(errno)) {
                problem_ = notLocked(to_, partial, errno);
                return;
            }
            // Its writer is done with it (placed, or stopped): still there,
            // it is litter. One made a moment ago and not locked yet goes
            // too: its writer finds it gone once it has the lock.
            if (!other.valid() || entry->holds(st)) {
                if (const Placed removed = removeEntry(*entry); !removed) {
                    problem_ = removed;
                    return;
                }
            }
            continue;
        }
        case PathKind::Missing: break;
        }
        Descriptor made = createFile(*entry, O_RDWR);
        if (!made.valid()) {
            if (errno == EEXIST)
                continue;
            problem_ = notMade(*entry, errno);
            return;
        }
        struct stat st {};
        if (!lockFile(made.get()) && !noLocksHere(errno)) {
            const int error = errno;
            if (::fstat(made.get(), &st) == 0 && entry->holds(st))
                unlinkIn(entry->folder(), entry->name());
            problem_ = notLocked(to_, partial, error);
            return;
        }
        // Taken for litter by another writer before it was locked: made anew.
        if (::fstat(made.get(), &st) != 0 || !entry->holds(st))
            continue;
        fd_ = made.release();
        return;
    }
    problem_ = notLocked(to_, partial, EWOULDBLOCK);
}

PartialFile::~PartialFile() {
    (void)discard(problem_);
    if (replaced_ >= 0)
        ::close(replaced_);
}

Placed PartialFile::discard(const Placed& why) {
    if (fd_ < 0)
        return why;
    const Descriptor made(std::exchange(fd_, -1));
    // Only the file made here goes, whatever else has its name now.
    struct stat ours {};
    const auto entry = Entry::of(PartialName(to_));
    if (!entry || ::fstat(made.get(), &ours) != 0 || !entry->holds(ours) || removeEntry(*entry))
        return why;
    return partialLeft(why, PartialName(to_));
}

bool PartialFile::write(const char* data, qint64 size) {
    if (!problem_)
        return false;
    if (gathered_.size() + size > kBlock && !flush())
        return false;
    if (size >= kBlock) {
        // A block of its own needs no gathering.
        if (!writeAll(fd_, data, size, fault_, PartialName(to_))) {
            problem_ = Placed::failed(PartialName(to_), errno);
            return false;
        }
    } else {
        if (gathered_.capacity() < kBlock)
            gathered_.reserve(kBlock);
        gathered_.append(data, size);
    }
    written_ += size;
    return true;
}

bool PartialFile::flush() {
    if (!problem_)
        return false;
    const bool handed = writeAll(fd_, gathered_.constData(), gathered_.size(), fault_, PartialName(to_));
    if (!handed)
        problem_ = Placed::failed(PartialName(to_), errno);
    gathered_.clear();
    return handed;
}

QByteArray PartialFile::read(qint64 offset, qint64 size) {
    if (fd_ < 0 || offset < 0 || size <= 0 || !flush())
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd_, bytes.data() + got, static_cast<size_t>(size - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

Placed PartialFile::holdReplaced() {
    if (holdsReplaced_)
        return {};
    const auto t = Entry::of(to_);
    if (!t)
        return Placed::failed(to_, errno);
    // One that another writer placed a moment ago is still locked by it
    // while that writer finishes (its partial file's lock): this one waits
    // for it, and takes the lock of what stands there then.
    for (int attempt = 0; attempt < 100 && t->kind() == PathKind::File; ++attempt) {
        Descriptor there = openToLock(*t);
        struct stat thereSt {};
        if (!there.valid() || ::fstat(there.get(), &thereSt) != 0) {
            if (errno == ENOENT)
                continue;
            replacedUnread_ = errno;
            break;
        }
        if (!lockFile(there.get()) && !noLocksHere(errno))
            return notLocked(to_, to_, errno);
        if (t->holds(thereSt)) {
            replaced_ = there.release();
            replacedDevice_ = thereSt.st_dev;
            replacedInode_ = thereSt.st_ino;
            break;
        }
    }
    holdsReplaced_ = true;
    return {};
}

std::optional<QByteArray> PartialFile::current() {
    if (!problem_)
        return std::nullopt;
    if (const Placed held = holdReplaced(); !held) {
        problem_ = held;
        return std::nullopt;
    }
    readReplaced_ = true;
    if (replaced_ < 0) {
        if (replacedUnread_ == 0)
            return QByteArray();
        problem_ = Placed::refused(QStringLiteral("%1 cannot be read: %2").arg(to_, QString::fromLocal8Bit(std::strerror(replacedUnread_))));
        return std::nullopt;
    }
    QByteArray bytes;
    std::vector<char> buffer(1 << 16);
    for (qint64 offset = 0;;) {
        const ssize_t n = ::pread(replaced_, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            problem_ = Placed::refused(QStringLiteral("%1 cannot be read: %2").arg(to_, QString::fromLocal8Bit(std::strerror(errno))));
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer.data(), n);
        offset += n;
    }
}

Placed PartialFile::place(const Checkpoint& at, const std::optional<QFileDevice::Permissions>& access) {
    if (!flush())
        return problem_ = discard(problem_);
    const QString partial = PartialName(to_);
    const auto p = Entry::of(partial);
    const auto t = Entry::of(to_);
    if (!p || !t)
        return problem_ = Placed::failed(!p ? partial : to_, errno);
    struct stat st {};
    Placed placed = holdReplaced();
    Descriptor made(std::exchange(fd_, -1));
    // Held locked until this one is in its place.
    const Descriptor replaced(std::exchange(replaced_, -1));
    if (placed && ::fstat(made.get(), &st) != 0)
        placed = Placed::failed(partial, errno);
    // What was read to write this one is what it replaces: a file put
    // there meanwhile by a program that takes no lock is not written over.
    struct stat there {};
    if (placed && readReplaced_ &&
        (replaced.valid() ? !t->stat(there) || there.st_dev != replacedDevice_ || there.st_ino != replacedInode_
                          : t->kind() == PathKind::File))
        placed = changedOnTheWay(to_);
    if (placed && !p->holds(st))
        placed = changedOnTheWay(partial);
    else if (placed && st.st_nlink != 1)
        placed = Placed::refused(QStringLiteral("%1 has other names (hard links): it is no copy of this job's own").arg(partial));
    else if (placed)
        placed = prepareMade(*p, made, st, access ? access : accessOfFile(*t));
    if (placed)
        placed = placeMade(*p, st, *t, std::nullopt, at);
    if (!placed) {
        // Only the file written here goes.
        struct stat ours {};
        if (::fstat(made.get(), &ours) == 0 && p->holds(ours) && !removeEntry(*p))
            placed = partialLeft(placed, partial);
        problem_ = placed;
    }
    return placed;
}


}  // namespace plankora
