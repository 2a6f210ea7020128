#include "StatementLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace plankora::db {

StatementLog::StatementLog(QString folder) {
    QDir().mkpath(folder);
    file_ = QDir(folder).filePath(QStringLiteral("%1.sql").arg(QCoreApplication::applicationPid()));
}

void StatementLog::note(const QString& sql) {
    if (seen_.contains(sql))
        return;
    seen_.insert(sql);
    // A line each, whatever the statement holds; appended whole in one
    // write (unbuffered: a long line written in pieces could interleave with
    // another thread's), so the connections of one process may share the file.
    QFile out(file_);
    if (out.open(QIODevice::Append | QIODevice::Unbuffered))
        out.write(sql.toUtf8().toBase64() + '\n');
}

QStringList StatementLog::read(const QString& folder) {
    QSet<QString> seen;
    QStringList statements;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile in(QDir(folder).filePath(name));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        while (!in.atEnd()) {
            const QString sql = QString::fromUtf8(QByteArray::fromBase64(in.readLine().trimmed()));
            if (!sql.isEmpty() && !seen.contains(sql)) {
                seen.insert(sql);
                statements << sql;
            }
        }
    }
    return statements;
}

}  // namespace plankora::db
