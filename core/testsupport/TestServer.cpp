#include "TestServer.h"

#include <QCoreApplication>
#include <QUuid>

#include <stdexcept>

namespace plankora::test {

namespace {

// The server's own database, from which the scratch ones are made.
db::ServerAddress adminAddress() {
    auto address = testServer();
    if (!address)
        throw std::runtime_error("no test server (PLANKORA_TEST_SERVER)");
    return *address;
}

}  // namespace

std::optional<db::ServerAddress> testServer() {
    const QString text = qEnvironmentVariable("PLANKORA_TEST_SERVER").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString withDatabase = text;
    if (!text.contains(QLatin1String("dbname=")))
        withDatabase += QStringLiteral(" dbname=postgres");
    return db::ServerAddress::parse(withDatabase);
}

bool testServerRequired() { return !qEnvironmentVariable("PLANKORA_REQUIRE_TEST_SERVER").isEmpty(); }

ScratchServerDatabase::ScratchServerDatabase(const QString& encodingAndLocale) {
    const db::ServerAddress admin = adminAddress();
    address_ = admin;
    address_.database = QStringLiteral("plankora_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    db::Database server = db::Database::open(admin);
    server.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 %2").arg(address_.database, encodingAndLocale));
}

ScratchServerDatabase::ScratchServerDatabase(CopyOf copy) {
    const db::ServerAddress admin = adminAddress();
    address_ = admin;
    address_.database = QStringLiteral("plankora_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    db::Database server = db::Database::open(admin);
    server.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(address_.database, copy.original.address_.database));
}

ScratchServerDatabase::~ScratchServerDatabase() {
    try {
        db::Database server = db::Database::open(adminAddress());
        server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(address_.database));
    } catch (...) {
        // The throwaway server goes at the end of the run anyway.
    }
}

ScratchLocation::ScratchLocation(Engine engine, const QString& fileName) {
    if (engine == Engine::Server) {
        server_.emplace();
        location_ = db::DatabaseLocation::onServer(server_->address());
    } else {
        location_ = db::DatabaseLocation::file(folder_.file(fileName));
    }
}

QString engineName(Engine engine) { return engine == Engine::File ? QStringLiteral("File") : QStringLiteral("Server"); }

}  // namespace plankora::test
