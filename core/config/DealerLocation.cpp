#include "DealerLocation.h"

#include "IniFile.h"

namespace plankora {

std::optional<db::DatabaseLocation> dealerDatabaseLocation(const QString& databaseFolder, QString* problem) {
    const QString server = IniFile(iniFilePath()).read(QStringLiteral("DATABASE"), QStringLiteral("Server")).trimmed();
    if (server.isEmpty())
        return db::DatabaseLocation::file(databaseFolder + kDealerFileName);
    QString why;
    const auto address = db::ServerAddress::parse(server, &why);
    if (!address) {
        if (problem)
            *problem = QStringLiteral("The dealer database server named in Plankora.INI ([DATABASE] Server=%1) cannot be used: %2")
                           .arg(server, why);
        return std::nullopt;
    }
    return db::DatabaseLocation::onServer(*address);
}

}  // namespace plankora
