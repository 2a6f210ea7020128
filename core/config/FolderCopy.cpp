/*
 * Puts new files and folders in place by building them beside the target under its partial name
 * and then renaming, so a failed copy leaves the target untouched. Single files go through
 * writePartial, which syncs the bytes, and then MoveIntoPlace, which syncs once more and renames.
 * Folders go through CopyFolder and then an exchange of the two names, with plain renames as the
 * fallback. The partial and old names are fixed for each target, so two replacements of one target
 * must not run at once.
 */
#include "FolderCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace plankora {

namespace {

bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The descriptor is read-only, yet fsync still flushes what was written to the file through
    // other descriptors.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void pass(const Checkpoint& at, const char* moment) {
    if (at)
        at(moment);
}

// Moves `from` over `to` in one step (a file over a file, or into a name
// that is free) and makes the move durable.
bool moveOver(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    SyncFolder(QFileInfo(to).absolutePath());
    return true;
}

// Writes `partial` anew from the bytes the source gives, durable when it
// returns true.
bool writePartial(const QString& partial, const std::function<bool(QFile&)>& fill) {
    if (QFileInfo(partial).isDir())
        return false;
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The flush must come first: it hands QFile's own buffer to the system, and fsync reaches only
    // the bytes already there.
    const bool written = fill(out) && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!written)
        QFile::remove(partial);
    return written;
}

// Reads at most 1 MiB at a time, which bounds the memory used: a file of 2.5 MiB takes reads of 1,
// 1 and 0.5 MiB.
bool copyInto(const QString& from, QFile& out) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(1 << 20);
        if (buffer.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(buffer) != buffer.size())
            return false;
    }
    return in.error() == QFileDevice::NoError;
}

// A file copied with its permissions, write access for the owner added.
bool copyFile(const QString& from, const QString& to) {
    // When the permissions cannot be set, the written copy remains at `to`; ReplaceFile and
    // CopyFolder then remove it.
    return writePartial(to, [&](QFile& out) { return copyInto(from, out); }) &&
           QFile::setPermissions(to, QFileInfo(from).permissions() | QFileDevice::WriteOwner);
}

}  // namespace

bool SyncFile(const QString& path) { return syncPath(path, O_RDONLY); }

bool SyncFolder(const QString& folder) { return syncPath(folder, O_RDONLY | O_DIRECTORY); }

QString PartialName(const QString& to) { return to + QStringLiteral(".partial"); }

QString OldFolderName(const QString& to) { return to + QStringLiteral(".old"); }

// Takes charge of `partial`: each failure removes it, and success turns it into `to`.
bool MoveIntoPlace(const QString& partial, const QString& to, const Checkpoint& at) {
    // This sync also covers the permissions that copyFile sets after writePartial has done its
    // own.
    if (QFileInfo(to).isDir() || !SyncFile(partial)) {
        QFile::remove(partial);
        return false;
    }
    pass(at, "before-move");
    if (!moveOver(partial, to)) {
        QFile::remove(partial);
        return false;
    }
    pass(at, "after-move");
    return true;
}

bool WriteFileSafely(const QString& path, const QByteArray& bytes, const Checkpoint& at) {
    const QString partial = PartialName(path);
    return writePartial(partial, [&](QFile& out) { return out.write(bytes) == bytes.size(); }) && MoveIntoPlace(partial, path, at);
}

bool ReplaceFile(const QString& from, const QString& to, const Checkpoint& at) {
    if (QFileInfo(to).isDir())
        return false;
    const QString partial = PartialName(to);
    if (!copyFile(from, partial)) {
        QFile::remove(partial);
        return false;
    }
    return MoveIntoPlace(partial, to, at);
}

// Lists files only, so CopyFolder, which works from this list, does not recreate a subfolder that
// holds no files.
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
    // QDirIterator promises no order; sorted, "images/a.png" comes before "index.html" on every
    // run.
    files.sort();
    return files;
}

// `to` must not exist yet, so the removal after a failed copy cannot take files that were there
// before the call.
bool CopyFolder(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir() || QFileInfo::exists(to) || !QDir().mkpath(to))
        return false;
    const QDir source(from), target(to);
    QStringList folders{to};
    for (const QString& name : FilesBelow(from)) {
        const QString copy = target.filePath(name);
        const QString folder = QFileInfo(copy).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
        if (!QDir().mkpath(folder) || !copyFile(source.filePath(name), copy)) {
            QDir(to).removeRecursively();
            return false;
        }
    }
    // The names of the copied files, deepest folders first.
    for (auto it = folders.crbegin(); it != folders.crend(); ++it)
        SyncFolder(*it);
    return true;
}

bool ReplaceFolder(const QString& from, const QString& to, const Checkpoint& at) {
    const QString partial = PartialName(to);
    const QString old = OldFolderName(to);
    if (QFileInfo::exists(to) && !QFileInfo(to).isDir())
        return false;
    // Clears what an interrupted run may have left, since CopyFolder refuses a target that exists.
    QDir(partial).removeRecursively();
    if (!CopyFolder(from, partial))
        return false;
    pass(at, "before-move");
    const QByteArray partialName = QFile::encodeName(partial);
    const QByteArray toName = QFile::encodeName(to);
    if (!QFileInfo::exists(to)) {
        // The parent of `to` exists by now even if it was missing: CopyFolder made it along with
        // the partial folder.
        if (!moveOver(partial, to)) {
            QDir(partial).removeRecursively();
            return false;
        }
    } else if (::renameat2(AT_FDCWD, partialName.constData(), AT_FDCWD, toName.constData(), RENAME_EXCHANGE) == 0) {
        // The old folder now has the partial copy's name.
        SyncFolder(QFileInfo(to).absolutePath());
    } else {
        // A file system that cannot exchange two names: the old folder is
        // moved aside for a moment.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            QDir(partial).removeRecursively();
            return false;
        }
        // A folder left under the old name would keep the next rename from taking it.
        QDir(old).removeRecursively();
        if (!QDir().rename(to, old)) {
            QDir(partial).removeRecursively();
            return false;
        }
        if (!QDir().rename(partial, to)) {
            // Puts the previous folder back under its own name before the copy is dropped.
            QDir().rename(old, to);
            QDir(partial).removeRecursively();
            return false;
        }
        SyncFolder(QFileInfo(to).absolutePath());
        // Gives the old folder the partial name, as the exchange does, so the removal at the end
        // serves both ways.
        QDir().rename(old, partial);
    }
    pass(at, "after-move");
    QDir(partial).removeRecursively();
    return true;
}

}  // namespace plankora
