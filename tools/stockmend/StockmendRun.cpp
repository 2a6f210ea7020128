#include "StockmendRun.h"

#include "CatalogueMerge.h"

#include "core/config/DealerLocation.h"
#include "core/db/Rows.h"
#include "core/schema/Schema.h"

#include <exception>

namespace plankora::stockmend {

namespace {

const QString kTranslationFile = QStringLiteral("XltProd.stm");

// The day the dealer database was last compacted, or tidied on a server.
QDate lastCompacted(db::Database& dealer) {
    return QDate::fromString(
        db::scalar(dealer, QStringLiteral("SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'")).toString().left(10),
        Qt::ISODate);
}

// The server keeps its own pages sound and reclaims space on its own; it
// is only asked to tidy, at most once a day. The day is taken before the
// server starts its tidying, so that workstations started together do not
// all wait on one another's.
void tidyOnServer(db::Database& dealer, const QDate& today) {
    try {
        if (lastCompacted(dealer) == today)
            return;
        schema::recordDealerCompaction(dealer, today);
        dealer.compact();
    } catch (const std::exception&) {
        // Housekeeping: a server that does not answer is left as it is.
    }
}

void checkAndCompact(const db::DatabaseLocation& location, schema::Kind kind, const QDate& today) {
    try {
        auto d = schema::openDatabase(kind, location);
        if (d.isServer()) {
            tidyOnServer(d, today);
            return;
        }
        // The dealer database is compacted at most once a day: its check and
        // compaction take longer the more it holds, and every start of every
        // workstation runs Stockmend.
        if (kind == schema::Kind::Dealer && lastCompacted(d) == today)
            return;
        if (!d.integrityCheck())
            return;
        if (kind == schema::Kind::Dealer)
            schema::compactDealerDatabase(d, today);
        else
            d.compact();
    } catch (const std::exception&) {
        // Compaction is housekeeping: a file in use or missing, or a server
        // that does not answer, is left as it is.
    }
}

}  // namespace

RunDatabases RunDatabases::inFolder(const QString& databaseFolder, const std::optional<db::DatabaseLocation>& dealer) {
    return {dealer.value_or(db::DatabaseLocation::file(databaseFolder + kDealerFileName)), databaseFolder + kTranslationFile};
}

void RepairAndCompactDatabases(const RunDatabases& databases, const QDate& today) {
    checkAndCompact(databases.dealer, schema::Kind::Dealer, today);
    checkAndCompact(db::DatabaseLocation::file(databases.translationPath), schema::Kind::Translation, today);
}

RunResult RunStockmend(const RunDatabases& databases, const QDate& today) {
    db::Database dealer;
    db::Database translation;
    try {
        if (databases.dealer.isServer()) {
            // One connection to the server for the whole run, its tidy
            // included: every workstation's start runs Stockmend.
            dealer = schema::openDatabase(schema::Kind::Dealer, databases.dealer);
            tidyOnServer(dealer, today);
            checkAndCompact(db::DatabaseLocation::file(databases.translationPath), schema::Kind::Translation, today);
        } else {
            RepairAndCompactDatabases(databases, today);
            dealer = schema::openDatabase(schema::Kind::Dealer, databases.dealer);
        }
        translation = schema::openDatabase(schema::Kind::Translation, databases.translationPath);
    } catch (const db::DbError& e) {
        return {kCannotOpen, QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()), {}};
    }

    // The same upgrade, under the same schema version, as Plankora's start.
    try {
        schema::upgrade(dealer, schema::Kind::Dealer);
    } catch (const std::exception&) {
        return {kUpgradeFailed, kCriticalErrorMessage, {}};
    }

    CatalogueMerge merge(dealer, translation);
    try {
        schema::upgrade(translation, schema::Kind::Translation);
        const QString report = merge.Run().text();
        if (const auto& older = merge.olderCatalogue())
            return {kOlderCatalogue, older->text(), report};
        return {kFinished, {}, report};
    } catch (const UnusableCatalogue& e) {
        return {kCatalogueRefused, e.text(), {}};
    } catch (const db::DbError& e) {
        return {kMergeFailed, QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()), merge.reportBeforeFailure().text()};
    } catch (const std::exception& e) {
        return {kMergeFailed, QString::fromLocal8Bit(e.what()), merge.reportBeforeFailure().text()};
    }
}

}  // namespace plankora::stockmend
