/*
 * Gives tests folders and files of their own to work on. isolateFromHome redirects environment
 * variables to one temporary folder, so it has to run before code that reads them; each TempFolder
 * owns a separate one. copyTree and snapshotOf both walk a tree and name its entries relative to
 * its top, so trees in different places can be compared.
 */
#include "TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace plankora::test {

TempFolder::TempFolder() {
    if (!dir_.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

void isolateFromHome() {
    // Static, so that the folder outlives this call and stays until the process ends; a plain
    // local would be removed on return.
    static QTemporaryDir home;
    const QByteArray root = home.path().toUtf8();
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("PLANKORA_CONFIG_DIR", root + "/config/plankora");
    QDir().mkpath(home.path() + "/config/plankora");
}

QString stageFolder() {
    return QStringLiteral(PLANKORA_STAGE_DIR);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString copy = to + "/" + QDir(from).relativeFilePath(path);
        // QFile::copy does not overwrite, so a file already present at the destination makes this
        // throw too.
        if (QFileInfo(path).isDir())
            QDir().mkpath(copy);
        else if (!QFile::copy(path, copy))
            throw std::runtime_error("cannot copy " + path.toStdString());
    }
}

std::map<QString, QString> snapshotOf(const QString& folder) {
    std::map<QString, QString> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The hex digits stand for owner, current user, group and others: on Unix, a user's own
        // file of mode 0644 gives "6644".
        QString entry = QString::number(static_cast<int>(info.permissions()), 16);
        if (info.isFile()) {
            QFile f(path);
            // A file that cannot be opened gets a marker instead of ending the walk.
            entry += f.open(QIODevice::ReadOnly) ? ' ' + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex()
                                                 : QStringLiteral(" unreadable");
        } else {
            entry += QStringLiteral(" folder");
        }
        entries[QDir(folder).relativeFilePath(path)] = entry;
    }
    return entries;
}

}  // namespace plankora::test
