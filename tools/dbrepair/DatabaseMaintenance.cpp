#include "DatabaseMaintenance.h"

#include "core/db/Database.h"
#include "core/schema/Schema.h"

namespace plankora::dbrepair {

namespace {

Result inUse(const QString& path) {
    return {Outcome::InUse,
            {QStringLiteral("%1 is in use by another workstation: it has been neither checked nor changed.").arg(path)}};
}

}  // namespace

Result maintainDealerDatabase(const QString& path, const QDate& today) {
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

}  // namespace plankora::dbrepair
