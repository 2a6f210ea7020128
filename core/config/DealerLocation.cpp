#include "DealerLocation.h"

#include "IniFile.h"


namespace plankora {

namespace {
const QString kSection = QStringLiteral("DATABASE");
const QString kServerKey = QStringLiteral("Server");
const QString kWriteWaitKey = QStringLiteral("WriteWaitSeconds");
const QString kIdleTransactionKey = QStringLiteral("IdleTransactionSeconds");

// A limit in whole seconds, 1 to an hour; nothing (the program's default)
// when the key is missing or holds anything else: a limit of 0 would let
// one workstation hold the others for ever.
std::optional<int> secondsSetting(const IniFile& ini, const QString& key) {
    bool ok = false;
    const int seconds = ini.read(kSection, key).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600)
        return std::nullopt;
    return seconds * 1000;
}

}  // namespace

std::optional<db::DatabaseLocation> dealerDatabaseLocation(const QString& databaseFolder, QString* problem) {
    const IniFile ini(iniFilePath());
    auto withLimits = [&](db::DatabaseLocation location) {
        location.writeWaitMs = secondsSetting(ini, kWriteWaitKey);
        location.idleInTransactionMs = secondsSetting(ini, kIdleTransactionKey);
        return location;
    };
    const QString server = ini.read(kSection, kServerKey).trimmed();
    if (server.isEmpty())
        return withLimits(db::DatabaseLocation::file(databaseFolder + kDealerFileName));
    QString why;
    const auto address = db::ServerAddress::parse(server, &why);
    if (!address) {
        if (problem)
            *problem = QStringLiteral("The dealer database server named in Plankora.INI ([DATABASE] Server=%1) cannot be used: %2")
                           .arg(db::withoutPasswords(server), why);
        return std::nullopt;
    }
    return withLimits(db::DatabaseLocation::onServer(*address));
}

void saveDealerServer(const QString& iniPath, const db::ServerAddress& server) {
    IniFile(iniPath).write(kSection, kServerKey, server.toString());
}

}  // namespace plankora
