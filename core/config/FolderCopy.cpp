#include "FolderCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace plankora {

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

bool CopyFolder(const QString& from, const QString& to) {
    if (!QFileInfo(from).isDir() || QFileInfo::exists(to) || !QDir().mkpath(to))
        return false;
    const QDir source(from), target(to);
    for (const QString& name : FilesBelow(from)) {
        const QString copy = target.filePath(name);
        const bool copied = QDir().mkpath(QFileInfo(copy).absolutePath()) && QFile::copy(source.filePath(name), copy) &&
                            QFile::setPermissions(copy, QFileInfo(source.filePath(name)).permissions() | QFileDevice::WriteOwner);
        if (!copied) {
            QDir(to).removeRecursively();
            return false;
        }
    }
    return true;
}

bool ReplaceFolder(const QString& from, const QString& to) {
    const QString partial = to + QStringLiteral(".partial");
    const QString old = to + QStringLiteral(".old");
    QDir(partial).removeRecursively();
    if (!CopyFolder(from, partial))
        return false;
    QDir(old).removeRecursively();
    const bool hadOld = QFileInfo::exists(to);
    if (hadOld && !QDir().rename(to, old)) {
        QDir(partial).removeRecursively();
        return false;
    }
    if (!QDir().rename(partial, to)) {
        if (hadOld)
            QDir().rename(old, to);
        QDir(partial).removeRecursively();
        return false;
    }
    QDir(old).removeRecursively();
    return true;
}

}  // namespace plankora
