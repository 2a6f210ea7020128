/*
 * Lays out a complete installation in a temporary folder and chooses where its dealer database
 * lives. The engine decides whether server_ is set, and from then on server_ alone tells the
 * members which kind of location to give. The constructor makes the databases first and then
 * writes the INI that names them; the destructor puts the earlier configuration folder back.
 * InstallationDealer makes the same choice for a test that lays out the folders by other means.
 */
#include "TestInstallation.h"

#include "core/config/DealerLocation.h"
#include "core/config/IniFile.h"
#include "core/schema/Schema.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace plankora::test {

TestInstallation::TestInstallation() : TestInstallation(dealerOnServer() ? Engine::Server : Engine::File) {}

TestInstallation::TestInstallation(Engine engine) : previousConfig_(qgetenv("PLANKORA_CONFIG_DIR")) {
    for (const char* f : {"Program", "User", "Database", "Products", "Jobs", "config"})
        QDir().mkpath(dir_.file(f));
    for (const char* f : {"TEXT.STM", "FACTORY.STM"})
        if (!QFile::copy(QDir(stageFolder()).filePath(f), program() + f))
            throw std::runtime_error("the built TEXT.STM and FACTORY.STM are missing");
    schema::createDatabase(schema::Kind::Defaults, user() + "DEFAULTS.STM");
    if (engine == Engine::Server)
        server_ = std::make_unique<ScratchServerDatabase>();
    // dealerLocation() goes by server_, so the scratch database has to be made before this;
    // otherwise a server run would get a file.
    schema::createDatabase(schema::Kind::Dealer, dealerLocation());
    qputenv("PLANKORA_CONFIG_DIR", dir_.file("config").toUtf8());
    IniFile ini(iniPath());
    if (server_)
        saveDealerServer(iniPath(), server_->address());
    ini.write("DIRECTORIES", "Program", program());
    ini.write("DIRECTORIES", "Database", database());
    ini.write("DIRECTORIES", "User", user());
    ini.write("DIRECTORIES", "Products", dir_.file("Products/"));
    ini.write("DIRECTORIES", "Jobs", dir_.file("Jobs/"));
    ini.write("OPTIONS", "RepairDatabases", "NO");
}

// Runs before the members are destroyed, so the variable no longer points into dir_ when that
// folder is removed. Installations that overlap must end in reverse order, as each restores what
// it found.
TestInstallation::~TestInstallation() { qputenv("PLANKORA_CONFIG_DIR", previousConfig_); }

QString TestInstallation::iniPath() const { return dir_.file("config/Plankora.INI"); }

ServerProxy& TestInstallation::dealerThroughProxy() {
    if (!server_)
        throw std::logic_error("a dealer database on a file has no connection to break");
    // Only the first call makes the proxy and rewrites the INI; later calls return the same one.
    if (!proxy_) {
        proxy_ = std::make_unique<ServerProxy>(server_->address());
        saveDealerServer(iniPath(), proxy_->address());
    }
    return *proxy_;
}

db::DatabaseLocation TestInstallation::dealerLocation() const {
    if (server_)
        return db::DatabaseLocation::onServer(server_->address());
    return db::DatabaseLocation::file(database() + "Plankora.mdb");
}

// The match is exact: unset or any other value means the file engine.
bool dealerOnServer() { return qEnvironmentVariable("PLANKORA_TEST_ENGINE") == QLatin1String("server"); }

QString outputFolder(const QString& base) {
    // For base "shots" this gives "shots/", or "shots/server/" in a server run.
    const QString folder = base + (dealerOnServer() ? QStringLiteral("/server/") : QStringLiteral("/"));
    QDir().mkpath(folder);
    return folder;
}

InstallationDealer::InstallationDealer() {
    if (dealerOnServer())
        server_ = std::make_unique<ScratchServerDatabase>();
}

InstallationDealer::~InstallationDealer() = default;

std::optional<db::ServerAddress> InstallationDealer::server() const {
    return server_ ? std::optional<db::ServerAddress>(server_->address()) : std::nullopt;
}

// installFolder matters only for the file engine; a server database has no place in the folder.
db::DatabaseLocation InstallationDealer::location(const QString& installFolder) const {
    if (server_)
        return db::DatabaseLocation::onServer(server_->address());
    return db::DatabaseLocation::file(QDir(installFolder).filePath(QStringLiteral("Database/Plankora.mdb")));
}

}  // namespace plankora::test
