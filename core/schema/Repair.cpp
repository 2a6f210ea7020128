#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace plankora::schema {

void repairDatabaseFile(const QString& path, Kind kind) {
    const QFileInfo info(path);
    const QString temp = info.dir().filePath(kRepairFileName);
    if (QFileInfo::exists(temp))
        throw db::DbError(db::err::CannotOpen, QStringLiteral("'%1' exists already.").arg(temp));
    if (!info.exists())
        throw db::DbError(db::err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));

    try {
        db::Database rebuilt = createDatabase(kind, temp);
        // Salvage table by table; whatever cannot be read is lost, the rest kept.
        bool attached = false;
        try {
            rebuilt.execute(QStringLiteral("ATTACH DATABASE ? AS damaged"), {info.absoluteFilePath()});
            attached = true;
        } catch (const db::DbError&) {
        }
        if (attached) {
            for (const auto& table : rebuilt.tableNames()) {
                try {
                    rebuilt.execute(QStringLiteral("INSERT OR IGNORE INTO main.%1 SELECT * FROM damaged.%1")
                                        .arg(db::quoteIdentifier(table)));
                } catch (const db::DbError&) {
                }
            }
            rebuilt.execute(QStringLiteral("DETACH DATABASE damaged"));
        }
        if (!rebuilt.integrityCheck())
            throw db::DbError(db::err::Damaged, QStringLiteral("The rebuilt '%1' is not sound.").arg(temp));
        rebuilt.close();
    } catch (...) {
        QFile::remove(temp);
        throw;
    }

    // The damaged file's journals must not be applied to the rebuilt one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(info.absoluteFilePath() + QLatin1String(suffix));
    std::error_code ec;
    std::filesystem::rename(temp.toStdString(), info.absoluteFilePath().toStdString(), ec);
    if (ec) {
        QFile::remove(temp);
        throw db::DbError(db::err::CannotOpen,
                          QStringLiteral("Could not replace '%1': %2").arg(path, QString::fromStdString(ec.message())));
    }
}

}  // namespace plankora::schema
