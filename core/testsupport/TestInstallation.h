#pragma once

#include "ServerProxy.h"
#include "TempFolder.h"
#include "TestServer.h"

#include <memory>

#include <QString>

namespace plankora::test {

// A throw-away installation: Program/ with the built TEXT.STM and
// FACTORY.STM, User/ with empty user defaults, Database/ with a new dealer
// database, and Plankora.INI naming them in a configuration folder of its
// own (PLANKORA_CONFIG_DIR points there while the object lives).
//
// When the tests run on the server engine (dealerOnServer()), the dealer
// database is a scratch database on the test server instead, which
// Plankora.INI names; Database/ then holds no Plankora.mdb.
class TestInstallation {
public:
    // The dealer database on the engine of this run of the tests.
    TestInstallation();
    // The dealer database on the engine given, whatever the run: for the
    // benchmarks, which measure both in one run.
    explicit TestInstallation(Engine engine);
    ~TestInstallation();

    QString root() const { return dir_.path(); }
    QString program() const { return dir_.file("Program/"); }
    QString user() const { return dir_.file("User/"); }
    QString database() const { return dir_.file("Database/"); }
    QString iniPath() const;
    // The dealer database, on a file or on the server.
    db::DatabaseLocation dealerLocation() const;
    // On the server: from now on the installation reaches its dealer
    // database through a proxy the test can break (the INI names the
    // proxy); dealerLocation() still reaches it directly.
    ServerProxy& dealerThroughProxy();

private:
    TempFolder dir_;
    QByteArray previousConfig_;
    std::unique_ptr<ScratchServerDatabase> server_;
    std::unique_ptr<ServerProxy> proxy_;
};

// Whether this run of the tests keeps the dealer database on the server:
// ctest runs the suites of the dealer database a second time with
// PLANKORA_TEST_ENGINE=server.
bool dealerOnServer();

// The folder under base where a test leaves what a person may look at
// (screenshots, PDFs): base itself, or base/server in the run on the server,
// so that the two runs of a test, which ctest may run at once, never write
// one file. Made when missing; the text ends in "/".
QString outputFolder(const QString& base);

// The dealer database of an installation a test lays out with the set-up
// (setup::layOutInstallation): a scratch database on the test server when
// this run keeps the dealer database there, which the set-up is given, else
// the file Database/Plankora.mdb of the installation.
class InstallationDealer {
public:
    InstallationDealer();
    ~InstallationDealer();
    // What the set-up is given: the server, or none for the file.
    std::optional<db::ServerAddress> server() const;
    db::DatabaseLocation location(const QString& installFolder) const;

private:
    std::unique_ptr<ScratchServerDatabase> server_;
};

}  // namespace plankora::test
