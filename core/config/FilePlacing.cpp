#include "FilePlacing.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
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
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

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

// Writes every byte, going on after a signal; false with errno set.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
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

// Removes everything in the open folder, following no link.
bool emptyFolder(int folder) {
    const int listing = ::dup(folder);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    bool all = true;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            all = all && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const Descriptor below(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!below.valid() || !emptyFolder(below.get()) || ::unlinkat(folder, name, AT_REMOVEDIR) != 0)
                all = false;
        } else if (::unlinkat(folder, name, 0) != 0 && errno != ENOENT) {
            all = false;
        }
    }
    ::closedir(dir);
    return all;
}

// Writes `partial` anew (a link or file left there goes first; a folder
// there is refused) from what `fill` writes to its descriptor, with the
// access given (or that of the file it will replace, or the usual one for
// a new file). Durable when done; removed again on failure.
Placed writePartial(const QString& partial, const QString& replaces, const std::optional<mode_t>& mode,
                    const std::function<Placed(int fd)>& fill) {
    switch (KindOf(partial)) {
    case PathKind::Folder:
    case PathKind::Other:
        return Placed::refused(QStringLiteral("%1 is in the way of the new file").arg(partial));
    case PathKind::File:
    case PathKind::Link:
        if (const Placed removed = RemovePath(partial); !removed)
            return removed;
        break;
    case PathKind::Missing: break;
    }
    const QByteArray name = nameOf(partial);
    const Descriptor fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return Placed::failed(partial, errno);
    Placed written = fill(fd.get());
    if (written) {
        std::optional<mode_t> access = mode;
        struct stat st {};
        if (!access && ::lstat(nameOf(replaces).constData(), &st) == 0 && S_ISREG(st.st_mode))
            access = st.st_mode & 07777;
        if (access && ::fchmod(fd.get(), *access) != 0)
            written = Placed::failed(partial, errno);
        else if (::fsync(fd.get()) != 0)
            written = Placed::failed(partial, errno);
    }
    if (!written)
        ::unlink(name.constData());
    return written;
}

Placed copyInto(const QString& from, int fd, const QString& partial) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Placed::refused(QStringLiteral("%1 cannot be read: %2").arg(from, in.errorString()));
    while (!in.atEnd()) {
        const QByteArray buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        if (!writeAll(fd, buffer.constData(), buffer.size()))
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

Placed copyFile(const QString& from, const QString& to) {
    if (!QFileInfo(from).isFile())
        return Placed::refused(QStringLiteral("%1 is no file").arg(from));
    return writePartial(to, to, copyModeOf(from), [&](int fd) { return copyInto(from, fd, to); });
}

// Renames in one step and makes the folder's names durable.
Placed rename(const QString& from, const QString& to) {
    if (std::rename(nameOf(from).constData(), nameOf(to).constData()) != 0)
        return Placed::failed(to, errno);
    SyncFolder(folderOf(to));
    return {};
}

// Exchanges two names in one step; errno tells a file system that cannot.
bool exchange(const QString& a, const QString& b) {
    if (::renameat2(AT_FDCWD, nameOf(a).constData(), AT_FDCWD, nameOf(b).constData(), RENAME_EXCHANGE) != 0)
        return false;
    SyncFolder(folderOf(b));
    return true;
}

bool cannotExchange(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

Placed Placed::failed(const QString& path, int error) {
    if (error == ENOSPC)
        return refused(QStringLiteral("the disk that holds %1 is full").arg(folderOf(path)));
    if (error == EDQUOT)
        return refused(QStringLiteral("the disk quota for %1 is used up").arg(folderOf(path)));
    return refused(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

Placed Placed::refused(const QString& why) {
    Placed p;
    p.problem_ = why.isEmpty() ? QStringLiteral("failed") : why;
    return p;
}

PathKind KindOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty())
        return PathKind::Missing;
    if (::lstat(nameOf(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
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

QString OldFolderName(const QString& to) { return to + QStringLiteral(".old"); }

Placed RemovePath(const QString& path) {
    const QByteArray name = nameOf(path);
    switch (KindOf(path)) {
    case PathKind::Missing: return {};
    case PathKind::Folder: {
        const Descriptor folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.valid())
            return Placed::failed(path, errno);
        if (!emptyFolder(folder.get()))
            return Placed::refused(QStringLiteral("the folder %1 cannot be emptied").arg(path));
        if (::rmdir(name.constData()) != 0)
            return Placed::failed(path, errno);
        break;
    }
    default:
        if (::unlink(name.constData()) != 0 && errno != ENOENT)
            return Placed::failed(path, errno);
    }
    SyncFolder(folderOf(path));
    return {};
}

Placed SetAccess(const QString& path, QFileDevice::Permissions permissions) {
    const QByteArray name = nameOf(path);
    if (KindOf(path) == PathKind::Link)
        return Placed::refused(QStringLiteral("%1 is a symbolic link").arg(path));
    Descriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.valid())
        return ::fchmod(fd.get(), modeOf(permissions)) == 0 ? Placed() : Placed::failed(path, errno);
    if (errno != EACCES)
        return Placed::failed(path, errno);
    // A file its owner may not read: reached by its descriptor's name, which
    // names the file itself (a link would have been refused when opened).
    const Descriptor pathOnly(::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!pathOnly.valid() || ::fstat(pathOnly.get(), &st) != 0 || S_ISLNK(st.st_mode))
        return Placed::failed(path, EACCES);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(pathOnly.get());
    return ::chmod(self.constData(), modeOf(permissions)) == 0 ? Placed() : Placed::failed(path, errno);
}

Placed PlaceBeside(const QString& partial, const QString& to, const QString& aside, const Checkpoint& at) {
    const PathKind made = KindOf(partial);
    if (made != PathKind::File && made != PathKind::Folder)
        return Placed::refused(QStringLiteral("%1 is no complete copy").arg(partial));
    // A file written by someone else (a database, a printed document) is
    // made durable here; a folder is made durable by its copy.
    if (made == PathKind::File && !SyncFile(partial))
        return Placed::failed(partial, errno);
    const PathKind there = KindOf(to);
    if (there == PathKind::Other)
        return Placed::refused(QStringLiteral("%1 is neither a file nor a folder").arg(to));
    if (there == PathKind::Folder && made == PathKind::File)
        return Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(to));
    if (there == PathKind::File && made == PathKind::Folder)
        return Placed::refused(QStringLiteral("%1 is a file where a folder goes").arg(to));
    const bool keep = !aside.isEmpty() && (there == PathKind::File || there == PathKind::Folder);
    if (keep && PathPresent(aside))
        return Placed::refused(QStringLiteral("%1 is in the way").arg(aside));

    pass(at, "before-move");
    if (there == PathKind::Missing || (made == PathKind::File && !keep)) {
        // Into a free name, or over a file or a link (the link itself goes).
        if (const Placed moved = rename(partial, to); !moved)
            return moved;
        pass(at, "after-move");
        return {};
    }
    if (exchange(partial, to)) {
        // The old one (or the link that stood there) now has the partial name.
        pass(at, "after-move");
        if (!keep) {
            RemovePath(partial);
            return {};
        }
        if (const Placed kept = rename(partial, aside); !kept) {
            // The old one cannot be kept aside: it goes back in place.
            exchange(partial, to);
            return kept;
        }
        return {};
    }
    if (!cannotExchange(errno))
        return Placed::failed(to, errno);
    // A file system that cannot exchange two names: the old one is moved
    // aside for a moment (an interrupted job is mended by ClearLeftovers).
    const QString old = keep ? aside : OldFolderName(to);
    if (!keep)
        RemovePath(old);
    if (there == PathKind::File && keep) {
        // The old file stays reachable under the aside name throughout.
        if (::link(nameOf(to).constData(), nameOf(old).constData()) != 0)
            return Placed::failed(old, errno);
        if (const Placed moved = rename(partial, to); !moved) {
            RemovePath(old);
            return moved;
        }
        pass(at, "after-move");
        return {};
    }
    if (const Placed moved = rename(to, old); !moved)
        return moved;
    if (const Placed moved = rename(partial, to); !moved) {
        rename(old, to);
        return moved;
    }
    pass(at, "after-move");
    if (!keep)
        RemovePath(old);
    return {};
}

Placed ClearLeftovers(const QString& to, const QString& aside) {
    if (const Placed removed = RemovePath(PartialName(to)); !removed)
        return removed;
    if (aside.isEmpty())
        return {};
    switch (KindOf(aside)) {
    case PathKind::Missing: return {};
    case PathKind::File:
    case PathKind::Folder:
        // Moved aside and stopped before the new one came: it goes back.
        if (!PathPresent(to))
            return rename(aside, to);
        return RemovePath(aside);
    default: return RemovePath(aside);
    }
}

namespace {

// A partial copy of one's own goes when it cannot be placed.
}  // namespace

Placed WriteFileSafely(const QString& path, const QByteArray& bytes, const Checkpoint& at) {
    if (KindOf(path) == PathKind::Folder)
        return Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(path));
    const QString partial = PartialName(path);
    if (const Placed written = writePartial(partial, path, std::nullopt, [&](int fd) {
            return writeAll(fd, bytes.constData(), bytes.size()) ? Placed() : Placed::failed(partial, errno);
        });
        !written)
        return written;
    return MoveIntoPlace(partial, path, {}, at);
}

Placed CopyFileTo(const QString& from, const QString& to) {
    if (PathPresent(to))
        return Placed::refused(QStringLiteral("%1 is in the way").arg(to));
    return copyFile(from, to);
}

Placed ReplaceFile(const QString& from, const QString& to, const Checkpoint& at) {
    if (KindOf(to) == PathKind::Folder)
        return Placed::refused(QStringLiteral("%1 is a folder where a file goes").arg(to));
    const QString partial = PartialName(to);
    if (const Placed copied = copyFile(from, partial); !copied)
        return copied;
    return MoveIntoPlace(partial, to, {}, at);
}

Placed MoveIntoPlace(const QString& partial, const QString& to, const QString& aside, const Checkpoint& at) {
    const Placed placed = PlaceBeside(partial, to, aside, at);
    if (!placed)
        RemovePath(partial);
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

Placed CopyFolder(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir())
        return Placed::refused(QStringLiteral("%1 is no folder").arg(from));
    if (PathPresent(to))
        return Placed::refused(QStringLiteral("%1 is in the way").arg(to));
    // The folders above it are made as needed; the copy's own folders are
    // made here, one part at a time, so none of them can be a link.
    if (!QDir().mkpath(folderOf(to)))
        return Placed::refused(QStringLiteral("the folder %1 cannot be made").arg(folderOf(to)));
    if (::mkdir(nameOf(to).constData(), 0777) != 0)
        return Placed::failed(to, errno);
    const QDir source(from), target(to);
    QStringList folders{to};
    const auto undo = [&](const Placed& why) {
        RemovePath(to);
        return why;
    };
    for (const QString& name : FilesBelow(from)) {
        const QStringList parts = name.split(QLatin1Char('/'));
        QString folder = to;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += QLatin1Char('/') + parts[i];
            if (folders.contains(folder))
                continue;
            if (::mkdir(nameOf(folder).constData(), 0777) != 0)
                return undo(Placed::failed(folder, errno));
            folders << folder;
        }
        if (const Placed copied = copyFile(source.filePath(name), target.filePath(name)); !copied)
            return undo(copied);
    }
    // The names of the copied files, deepest folders first.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        SyncFolder(*it);
    SyncFolder(folderOf(to));
    return {};
}

Placed ReplaceFolder(const QString& from, const QString& to, const Checkpoint& at) {
    const PathKind there = KindOf(to);
    if (there == PathKind::File || there == PathKind::Other)
        return Placed::refused(QStringLiteral("%1 is a file where a folder goes").arg(to));
    // What an interrupted replacement left beside it goes first (an old
    // folder with nothing in its place goes back there).
    if (const Placed cleared = ClearLeftovers(to, OldFolderName(to)); !cleared)
        return cleared;
    const QString partial = PartialName(to);
    if (const Placed copied = CopyFolder(from, partial); !copied)
        return copied;
    return MoveIntoPlace(partial, to, {}, at);
}

}  // namespace plankora
