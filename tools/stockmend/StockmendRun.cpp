#include "StockmendRun.h"

#include "CatalogueMerge.h"

#include "core/schema/Schema.h"

#include <exception>

namespace plankora::stockmend {

namespace {

const QString kDealerFile = QStringLiteral("Plankora.mdb");
const QString kTranslationFile = QStringLiteral("XltProd.stm");

void checkAndCompact(const QString& path, schema::Kind kind, const QDate& today) {
    try {
        auto d = schema::openDatabase(kind, path);
        if (!d.integrityCheck())
            return;
        if (kind == schema::Kind::Dealer)
            schema::compactDealerDatabase(d, today);
        else
            d.compact();
    } catch (const std::exception&) {
        // Compaction is housekeeping: a file in use or missing is left as it is.
    }
}

}  // namespace

void RepairAndCompactDatabases(const QString& databaseFolder, const QDate& today) {
    checkAndCompact(databaseFolder + kDealerFile, schema::Kind::Dealer, today);
    checkAndCompact(databaseFolder + kTranslationFile, schema::Kind::Translation, today);
}

RunResult RunStockmend(const QString& databaseFolder, const QDate& today) {
    RepairAndCompactDatabases(databaseFolder, today);

    db::Database dealer;
    db::Database translation;
    try {
        dealer = schema::openDatabase(schema::Kind::Dealer, databaseFolder + kDealerFile);
        translation = schema::openDatabase(schema::Kind::Translation, databaseFolder + kTranslationFile);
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
        return {kFinished, {}, merge.Run().text()};
    } catch (const db::DbError& e) {
        return {kMergeFailed, QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()), merge.reportBeforeFailure().text()};
    } catch (const std::exception& e) {
        return {kMergeFailed, QString::fromLocal8Bit(e.what()), merge.reportBeforeFailure().text()};
    }
}

}  // namespace plankora::stockmend
