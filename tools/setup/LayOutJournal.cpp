#include "LayOutJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace plankora::setup {

namespace {

void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Access for the installing user and the dealer's group only.
constexpr auto kClosedFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                               QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;

// A file with the journals SQLite keeps beside a database.
bool removeWithJournals(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
    return !QFileInfo::exists(path) || QFile::remove(path);
}

}  // namespace

QString LayOutJournal::asideName(const QString& path) { return path + QStringLiteral(".before-setup"); }

void LayOutJournal::makeFolder(const QString& path, bool closed) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(absolute).isDir())
        return;
    // The topmost folder made here is the one to take back.
    QString top = absolute;
    for (QString up = QFileInfo(top).absolutePath(); !QFileInfo::exists(up) && up != top; up = QFileInfo(up).absolutePath())
        top = up;
    if (!QDir().mkpath(absolute))
        fail(QStringLiteral("cannot make the folder %1").arg(absolute));
    entries_.push_back({Entry::Folder, top, {}, {}});
    if (closed && !QFile::setPermissions(absolute, kClosedFolder))
        fail(QStringLiteral("cannot set the access of the folder %1").arg(absolute));
}

void LayOutJournal::madeFile(const QString& path) { entries_.push_back({Entry::File, path, {}, {}}); }

void LayOutJournal::replaceFile(const QString& partial, const QString& target) {
    if (QFileInfo::exists(target)) {
        const QString aside = asideName(target);
        QFile::remove(aside);
        if (!QFile::rename(target, aside))
            fail(QStringLiteral("cannot move %1 aside").arg(target));
        entries_.push_back({Entry::ReplacedFile, target, {}, {}});
    } else {
        entries_.push_back({Entry::File, target, {}, {}});
    }
    if (!QFile::rename(partial, target))
        fail(QStringLiteral("cannot move %1 into place").arg(target));
}

void LayOutJournal::replaceFolder(const QString& partial, const QString& target) {
    if (QFileInfo::exists(target)) {
        const QString aside = asideName(target);
        QDir(aside).removeRecursively();
        if (!QDir().rename(target, aside))
            fail(QStringLiteral("cannot move %1 aside").arg(target));
        entries_.push_back({Entry::ReplacedFolder, target, {}, {}});
    } else {
        entries_.push_back({Entry::Folder, target, {}, {}});
    }
    if (!QDir().rename(partial, target))
        fail(QStringLiteral("cannot move %1 into place").arg(target));
}

void LayOutJournal::keepContent(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    entries_.push_back({Entry::Content, path, f.readAll(), f.permissions()});
}

void LayOutJournal::setPermissions(const QString& path, QFileDevice::Permissions permissions) {
    const auto before = QFileInfo(path).permissions();
    if (before == permissions)
        return;
    entries_.push_back({Entry::Access, path, {}, before});
    if (!QFile::setPermissions(path, permissions))
        fail(QStringLiteral("cannot set the access of %1").arg(path));
}

void LayOutJournal::commit() {
    for (const auto& e : entries_) {
        if (e.kind == Entry::ReplacedFile)
            QFile::remove(asideName(e.path));
        else if (e.kind == Entry::ReplacedFolder)
            QDir(asideName(e.path)).removeRecursively();
    }
    entries_.clear();
}

QStringList LayOutJournal::undo() {
    QStringList left;
    for (auto e = entries_.rbegin(); e != entries_.rend(); ++e) {
        switch (e->kind) {
        case Entry::Folder:
            if (QFileInfo::exists(e->path) && !QDir(e->path).removeRecursively())
                left << QStringLiteral("the folder %1, made by this set-up, could not be removed").arg(e->path);
            break;
        case Entry::File:
            if (!removeWithJournals(e->path))
                left << QStringLiteral("the file %1, made by this set-up, could not be removed").arg(e->path);
            break;
        case Entry::ReplacedFile:
            // The new file goes only once the earlier one is there to take
            // its place.
            if (!QFileInfo::exists(asideName(e->path)) || !(QFile::remove(e->path) || !QFileInfo::exists(e->path)) ||
                !QFile::rename(asideName(e->path), e->path))
                left << QStringLiteral("%1 could not be put back: the file from before the set-up is %2")
                            .arg(e->path, asideName(e->path));
            break;
        case Entry::ReplacedFolder:
            if (!QFileInfo(asideName(e->path)).isDir() || !QDir(e->path).removeRecursively() ||
                !QDir().rename(asideName(e->path), e->path))
                left << QStringLiteral("%1 could not be put back: the folder from before the set-up is %2")
                            .arg(e->path, asideName(e->path));
            break;
        case Entry::Content: {
            QSaveFile f(e->path);
            const bool written = f.open(QIODevice::WriteOnly) && f.write(e->bytes) == e->bytes.size() && f.commit() &&
                                 QFile::setPermissions(e->path, e->permissions);
            if (!written)
                left << QStringLiteral("%1 could not be given back what it held before the set-up").arg(e->path);
            break;
        }
        case Entry::Access:
            if (QFileInfo::exists(e->path) && !QFile::setPermissions(e->path, e->permissions))
                left << QStringLiteral("the access of %1 could not be set back").arg(e->path);
            break;
        }
    }
    entries_.clear();
    return left;
}

}  // namespace plankora::setup
