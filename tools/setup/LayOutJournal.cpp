#include "LayOutJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

namespace plankora::setup {

namespace {

void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Access for the installing user and the dealer's group only.
constexpr auto kClosedFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                               QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;

// What stands at the path (not followed), told apart from anything else.
std::optional<std::pair<dev_t, ino_t>> objectAt(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// A file with the journals SQLite keeps beside a database.
bool removeWithJournals(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        RemovePath(path + QLatin1String(suffix));
    return static_cast<bool>(RemovePath(path));
}

}  // namespace

QString LayOutJournal::asideName(const QString& path) { return path + QStringLiteral(".before-setup"); }

void LayOutJournal::makeFolder(const QString& path, bool closed) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return;
    // The topmost folder made here is the one to take back.
    QString top = absolute;
    for (QString up = QFileInfo(top).absolutePath(); !PathPresent(up) && up != top; up = QFileInfo(up).absolutePath())
        top = up;
    // A disk may make a folder and report it not made: what stands there
    // afterwards is what counts, and what was made is taken back with the
    // rest of the run.
    const bool made = QDir().mkpath(absolute);
    if (made || PathPresent(top))
        entries_.push_back({Entry::Folder, top, {}, {}});
    if (!made && !QFileInfo(absolute).isDir())
        fail(QStringLiteral("cannot make the folder %1").arg(absolute));
    if (closed && !SetAccess(absolute, kClosedFolder))
        fail(QStringLiteral("cannot set the access of the folder %1").arg(absolute));
}

void LayOutJournal::madeFile(const QString& path) { entries_.push_back({Entry::File, path, {}, {}}); }

void LayOutJournal::clearLeftovers(const QString& target) {
    if (const Placed cleared = ClearLeftovers(target, asideName(target)); !cleared)
        fail(QStringLiteral("cannot clear what an earlier set-up left beside %1: %2").arg(target, cleared.problem()));
}

void LayOutJournal::replace(const QString& partial, const QString& target, const std::optional<QFileDevice::Permissions>& access) {
    const PathKind before = KindOf(target);
    const bool folder = KindOf(partial) == PathKind::Folder;
    const auto was = objectAt(target);
    const Placed placed = MoveIntoPlace(partial, target, asideName(target), at_, access);
    // A link that stood there was removed as a link; it is not put back.
    const bool replaced = before == PathKind::File || before == PathKind::Folder;
    if (placed) {
        entries_.push_back({replaced ? Entry::Replaced : folder ? Entry::Folder : Entry::File, target, {}, {}});
        return;
    }
    // A move that failed may have changed the target all the same (the
    // disk failed once it was made): what stands there is taken back with
    // the rest of the run, and what the move left aside goes with it.
    const QString aside = asideName(target);
    if (replaced && objectAt(target) == was) {
        if (PathPresent(aside))
            entries_.push_back({Entry::Aside, aside, {}, {}});
    } else if (replaced) {
        if (PathPresent(aside))
            entries_.push_back({Entry::Replaced, target, {}, {}});
    } else if (PathPresent(target)) {
        entries_.push_back({folder ? Entry::Folder : Entry::File, target, {}, {}});
    }
    fail(QStringLiteral("cannot move %1 into place: %2").arg(target, placed.problem()));
}

void LayOutJournal::keepContent(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    entries_.push_back({Entry::Content, path, f.readAll(), f.permissions()});
}

QStringList LayOutJournal::commit() {
    QStringList left;
    for (const auto& e : entries_)
        if (e.kind == Entry::Replaced)
            if (const Placed removed = RemovePath(asideName(e.path)); !removed)
                left << QStringLiteral("left %1, the one from before the set-up, beside %2: it could not be removed (%3); the "
                                       "next set-up removes it")
                            .arg(asideName(e.path), e.path, removed.problem());
    entries_.clear();
    return left;
}

QStringList LayOutJournal::undo() {
    QStringList left;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        switch (e->kind) {
        case Entry::Folder:
            if (!RemovePath(e->path))
                left << QStringLiteral("the folder %1, made by this set-up, could not be removed").arg(e->path);
            break;
        case Entry::File:
            if (!removeWithJournals(e->path))
                left << QStringLiteral("the file %1, made by this set-up, could not be removed").arg(e->path);
            break;
        case Entry::Replaced: {
            // The earlier one is moved back over the new one in one step: the
            // new one goes only once the earlier one is in its place.
            const QString aside = asideName(e->path);
            const PathKind kept = KindOf(aside);
            const Placed back = kept == PathKind::File || kept == PathKind::Folder
                                    ? PlaceBeside(aside, e->path)
                                    : Placed::refused(QStringLiteral("%1 is missing").arg(aside));
            if (back.inPlace())
                left << QStringLiteral("%1 is put back. %2").arg(e->path, back.inPlaceNote());
            else if (!back)
                left << QStringLiteral("%1 could not be put back (%4): the %2 from before the set-up is %3")
                            .arg(e->path, kept == PathKind::Folder ? QStringLiteral("folder") : QStringLiteral("file"), aside,
                                 back.problem());
            break;
        }
        case Entry::Aside:
            // A copy or a second name of a file the set-up left as it was.
            if (const Placed removed = RemovePath(e->path); !removed)
                left << QStringLiteral("%1, a copy of the file from before the set-up, could not be removed (%2); the next set-up "
                                       "removes it")
                            .arg(e->path, removed.problem());
            break;
        case Entry::Content: {
            // Unchanged (the run's own write failed, a full disk say): there
            // is nothing to give back.
            if (QFile now(e->path); now.open(QIODevice::ReadOnly) && now.readAll() == e->bytes && now.permissions() == e->permissions)
                break;
            // The access is set on the new file before it takes the name.
            const Placed given = WriteFileThroughLink(e->path, e->bytes, e->permissions);
            if (given.inPlace())
                left << QStringLiteral("%1 holds again what it held before the set-up. %2").arg(e->path, given.inPlaceNote());
            else if (!given)
                left << QStringLiteral("%1 could not be given back what it held before the set-up: %2").arg(e->path, given.problem());
            break;
        }
        }
    }
    entries_.clear();
    return left;
}

}  // namespace plankora::setup
