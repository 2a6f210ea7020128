#include "DealerLocation.h"

#include "IniFile.h"

#include <QRegularExpression>

namespace plankora {

namespace {
const QString kSection = QStringLiteral("DATABASE");
const QString kServerKey = QStringLiteral("Server");

// The key as it may be shown: a password written into it (which the key
// refuses) is left out.
QString shownServerKey(const QString& text) {
    static const QRegularExpression password(QStringLiteral(R"((\bpassword\s*=\s*)('(?:[^'\\]|\\.)*'?|\S*))"), QRegularExpression::CaseInsensitiveOption);
    return QString(text).replace(password, QStringLiteral("\\1(not shown)"));
}
}  // namespace

std::optional<db::DatabaseLocation> dealerDatabaseLocation(const QString& databaseFolder, QString* problem) {
    const QString server = IniFile(iniFilePath()).read(kSection, kServerKey).trimmed();
    if (server.isEmpty())
        return db::DatabaseLocation::file(databaseFolder + kDealerFileName);
    QString why;
    const auto address = db::ServerAddress::parse(server, &why);
    if (!address) {
        if (problem)
            *problem = QStringLiteral("The dealer database server named in Plankora.INI ([DATABASE] Server=%1) cannot be used: %2")
                           .arg(shownServerKey(server), why);
        return std::nullopt;
    }
    return db::DatabaseLocation::onServer(*address);
}

void saveDealerServer(const QString& iniPath, const db::ServerAddress& server) {
    IniFile(iniPath).write(kSection, kServerKey, server.toString());
}

}  // namespace plankora
