#include "DatabaseMaintenance.h"

#include "core/db/Database.h"
#include "core/schema/Schema.h"

namespace plankora::dbrepair {

namespace {

Result inUse(const QString& path) {
    return {Outcome::InUse,
            {QStringLiteral("%1 is in use by another workstation: it has been neither checked nor changed.").arg(path)}};
}

Result checkOnServer(const db::DatabaseLocation& location) {
    const QString name = location.describe();
    try {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, location);
        QStringList found;
        if (dealer.integrityCheck(&found)) {
            return {Outcome::Checked,
                    {QStringLiteral("The dealer database %1 answers and every table can be read. It is on a server, which "
                                    "keeps it in order itself: nothing has been changed.")
                         .arg(name)}};
        }
        QStringList lines{QStringLiteral("The dealer database %1 reports problems; nothing has been changed:").arg(name)};
        lines << found;
        return {Outcome::Failed, lines};
    } catch (const db::DbError& e) {
        return {Outcome::Failed,
                {QStringLiteral("The dealer database %1 could not be checked; nothing has been changed.").arg(name), e.description()}};
    }
}

Result maintainFile(const QString& path, const QDate& today) {
    try {
        try {
            // Held alone for the check and the compaction.
            auto dealer = db::Database::open(path, {.wal = true, .exclusive = true, .busyTimeoutMs = 1000});
            if (dealer.integrityCheck(nullptr, false)) {
                schema::compactDealerDatabase(dealer, today);
                return {Outcome::Compacted, {QStringLiteral("%1 is sound and has been compacted.").arg(path)}};
            }
        } catch (const db::DbError& e) {
            if (e.number() == db::err::FileInUse)
                return inUse(path);
            if (e.number() != db::err::Damaged)
                throw;
        }
        const auto report = schema::repairDatabaseFile(path, schema::Kind::Dealer);
        auto dealer = schema::openDatabase(schema::Kind::Dealer, path);
        schema::recordDealerCompaction(dealer, today);
        QStringList lines{QStringLiteral("%1 was damaged and has been rebuilt; the damaged file is kept as %2.")
                              .arg(path, report.backupPath)};
        lines << report.notes;
        return {Outcome::Repaired, lines};
    } catch (const db::DbError& e) {
        if (e.number() == db::err::FileInUse)
            return inUse(path);
        return {Outcome::Failed, {e.description()}};
    }
}

}  // namespace

Result maintainDealerDatabase(const db::DatabaseLocation& location, const QDate& today) {
    return location.isServer() ? checkOnServer(location) : maintainFile(location.path, today);
}

}  // namespace plankora::dbrepair
