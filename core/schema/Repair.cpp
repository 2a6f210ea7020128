#include "Schema.h"

#include "core/config/FilePlacing.h"
#include "core/db/Recordset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <optional>

namespace plankora::schema {

namespace {

// Whether another process holds one of the locks SQLite takes on a database
// file (every process that has a WAL database open holds a shared one). Only
// asked about a file this process has no connection to: closing the probe
// would drop this process's own locks on it.
bool lockedByAnotherProcess(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;  // SQLite's lock bytes: pending, reserved, shared
    probe.l_len = 512;
    const bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A name beside the file for its damaged original, with the date and time.
QString backupPathFor(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    return candidate;
}

QStringList columnsOf(db::Database& d, const QString& schemaName, const QString& table) {
    QStringList columns;
    auto rs = d.openRecordset(QStringLiteral("SELECT name FROM %1.pragma_table_info(?)").arg(schemaName), {table},
                              db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        columns << rs.value(0).toString();
    return columns;
}

struct TableSalvage {
    int kept = 0;
    bool readable = true;  // every row of the table could be read
};

// Copies the rows of one table from the damaged file (main) into the
// rebuilt one (rebuilt), by the column names both know. The table is read
// without its indexes, which may be what is damaged. A statement that fails
// part-way is taken again row by row, keeping the rows up to the damage and
// those after it that can still be reached.
TableSalvage copyTable(db::Database& hold, const QString& table, const QStringList& columns) {
    QStringList quoted;
    for (const auto& c : columns)
        quoted << db::quoteIdentifier(c);
    const QString list = quoted.join(QStringLiteral(", "));
    const QString source = QStringLiteral("main.%1 NOT INDEXED").arg(db::quoteIdentifier(table));
    const QString target = QStringLiteral("rebuilt.%1").arg(db::quoteIdentifier(table));
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (%2) ").arg(target, list);

    TableSalvage result;
    try {
        result.kept = hold.execute(insert + QStringLiteral("SELECT %1 FROM %2").arg(list, source));
        return result;
    } catch (const db::DbError&) {
        result.readable = false;
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insertRow = insert + QStringLiteral("VALUES (%1)").arg(marks.join(QStringLiteral(", ")));
    qint64 after = std::numeric_limits<qint64>::min();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            auto rs = hold.openRecordset(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid").arg(list, source),
                                         {after}, db::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext()) {
                QVariantList values;
                for (int i = 0; i < columns.size(); ++i)
                    values << rs.value(i + 1);
                after = rs.value(0).toLongLong();
                result.kept += hold.execute(insertRow, values);
            }
            break;
        } catch (const db::DbError&) {
            // Step over the row that could not be read and try the rest.
            if (after < std::numeric_limits<qint64>::max())
                ++after;
        }
    }
    return result;
}

const char* const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// Moves the damaged file's journals aside, under the backup's name: beside
// the rebuilt file they would be taken for its own. True when all went.
bool moveJournalsAside(const QString& path, const QString& backup) {
    bool all = true;
    for (const char* suffix : kJournalSuffixes)
        if (PathPresent(path + QLatin1String(suffix)))
            all = QFile::rename(path + QLatin1String(suffix), backup + QLatin1String(suffix)) && all;
    return all;
}

void moveJournalsBack(const QString& path, const QString& backup) {
    for (const char* suffix : kJournalSuffixes)
        if (PathPresent(backup + QLatin1String(suffix)))
            QFile::rename(backup + QLatin1String(suffix), path + QLatin1String(suffix));
}

}  // namespace

RepairReport repairDatabaseFile(const QString& path, Kind kind) {
    const QFileInfo info(path);
    const QString target = info.absoluteFilePath();
    const QString temp = info.dir().filePath(kRepairFileName);
    if (QFileInfo::exists(temp))
        throw db::DbError(db::err::CannotOpen, QStringLiteral("'%1' exists already.").arg(temp));
    if (!info.exists())
        throw db::DbError(db::err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));

    // Sole access first: a file another workstation has open is left alone,
    // or its next saves would go to a file that is no longer there.
    std::optional<db::Database> hold;
    try {
        hold = db::Database::open(target, {.exclusive = true, .busyTimeoutMs = 1000});
    } catch (const db::DbError& e) {
        if (e.number() != db::err::Damaged)
            throw;
        // Not readable as a database at all; still nobody may be holding it.
        if (lockedByAnotherProcess(target))
            throw db::DbError(db::err::FileInUse, QStringLiteral("'%1' is in use by another program or workstation.").arg(path));
    }

    RepairReport report;
    bool anythingRead = false;
    try {
        createDatabase(kind, temp).close();
        // Readable by no more users than the damaged file while it is made.
        if (const Placed set = SetAccess(temp, QFileInfo(target).permissions()); !set)
            throw db::DbError(db::err::CannotOpen, QStringLiteral("Could not make '%1': %2").arg(temp, set.problem()));

        if (hold) {
            hold->execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
            hold->execute(QStringLiteral("ATTACH DATABASE ? AS rebuilt"), {temp});
            QStringList tables;
            {
                auto rs = hold->openRecordset(
                    QStringLiteral("SELECT name FROM rebuilt.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                    {}, db::RecordsetType::Snapshot);
                for (; !rs.eof(); rs.moveNext())
                    tables << rs.value(0).toString();
            }
            for (const auto& table : tables) {
                QStringList common;
                try {
                    const QStringList old = columnsOf(*hold, QStringLiteral("main"), table);
                    for (const auto& c : columnsOf(*hold, QStringLiteral("rebuilt"), table))
                        if (old.contains(c, Qt::CaseInsensitive))
                            common << c;
                } catch (const db::DbError&) {
                }
                if (common.isEmpty()) {
                    report.notes << QStringLiteral("%1: not found in the damaged file or could not be read").arg(table);
                    continue;
                }
                // The damaged file's rows stand in for the fresh file's
                // reserved rows, unless none of them can be read.
                db::Transaction t(*hold);
                hold->execute(QStringLiteral("DELETE FROM rebuilt.%1").arg(db::quoteIdentifier(table)));
                const TableSalvage salvage = copyTable(*hold, table, common);
                if (salvage.kept == 0 && !salvage.readable) {
                    t.rollback();
                    report.notes << QStringLiteral("%1: could not be read").arg(table);
                    continue;
                }
                t.commit();
                anythingRead = true;
                report.notes << (salvage.readable ? QStringLiteral("%1: %2 rows kept")
                                                  : QStringLiteral("%1: %2 rows kept, some rows could not be read"))
                                    .arg(table)
                                    .arg(salvage.kept);
            }
            // Tables this program does not know stay in the backup only.
            try {
                auto rs = hold->openRecordset(
                    QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), {},
                    db::RecordsetType::Snapshot);
                for (; !rs.eof(); rs.moveNext())
                    if (!tables.contains(rs.value(0).toString(), Qt::CaseInsensitive))
                        report.notes << QStringLiteral("%1: not a table of this database; kept in the backup only")
                                            .arg(rs.value(0).toString());
            } catch (const db::DbError&) {
            }
            // Numbering of new rows goes on after the highest number given.
            try {
                auto seq = hold->openRecordset(QStringLiteral("SELECT name, seq FROM main.sqlite_sequence"), {},
                                               db::RecordsetType::Snapshot);
                for (; !seq.eof(); seq.moveNext())
                    hold->execute(QStringLiteral("UPDATE rebuilt.sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"),
                                  {seq.value(1), seq.value(0)});
            } catch (const db::DbError&) {
            }
            hold->execute(QStringLiteral("DETACH DATABASE rebuilt"));
        }
        if (kind == Kind::Dealer && !anythingRead)
            throw db::DbError(db::err::Damaged,
                              QStringLiteral("Nothing of '%1' can be read, so it has not been repaired. "
                                             "Restore it from a backup; only the set-up makes a new dealer database.")
                                  .arg(path));

        {
            db::Database rebuilt = db::Database::open(temp);
            QStringList check;
            if (!rebuilt.integrityCheck(&check, false))
                throw db::DbError(db::err::Damaged, QStringLiteral("The rebuilt '%1' is not sound.").arg(temp));
            rebuilt.integrityCheck(&check, true);
            for (const auto& line : check)
                if (line != QLatin1String("ok"))
                    report.notes << line;
        }

        // Keep the damaged original, then put the rebuilt content in place.
        report.backupPath = backupPathFor(target);
        if (hold) {
            // The file stays the same file: its content is replaced through
            // the held connection, in one transaction.
            if (const Placed kept = CopyFileTo(target, report.backupPath); !kept)
                throw db::DbError(db::err::CannotOpen,
                                  QStringLiteral("Could not keep '%1' as '%2': %3").arg(path, report.backupPath, kept.problem()));
            const QString wal = target + QStringLiteral("-wal");
            if (QFileInfo(wal).size() > 0)
                (void)CopyFileTo(wal, report.backupPath + QStringLiteral("-wal"));
            hold->overwriteWith(temp);
            hold->close();
            RemovePath(temp);
        } else {
            // A file that is no database: nobody can be using it. The rebuilt
            // file takes its name in one step, the damaged one kept under the
            // backup's name from before the move, so that the name never
            // stands empty.
            if (!moveJournalsAside(target, report.backupPath)) {
                moveJournalsBack(target, report.backupPath);
                throw db::DbError(db::err::CannotOpen, QStringLiteral("Could not keep the journals of '%1' aside.").arg(path));
            }
            if (const Placed placed = PlaceBeside(temp, target, report.backupPath); placed.inPlace()) {
                // The rebuilt file is the database all the same; the journals
                // stay with the damaged one they belong to, in its backup.
                report.notes << QStringLiteral("The rebuilt file is in place. %1").arg(placed.inPlaceNote());
            } else if (!placed) {
                moveJournalsBack(target, report.backupPath);
                throw db::DbError(db::err::CannotOpen,
                                  QStringLiteral("Could not put the rebuilt '%1' in place: %2").arg(path, placed.problem()));
            }
        }
    } catch (...) {
        if (hold)
            hold->close();
        RemovePath(temp);
        for (const char* suffix : kJournalSuffixes)
            RemovePath(temp + QLatin1String(suffix));
        throw;
    }
    return report;
}

}  // namespace plankora::schema
