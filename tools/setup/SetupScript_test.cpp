// setup-and-start.sh as a dealer's IT person runs it without a terminal,
// its output sent to a file: the first administrator's password, made up
// and shown once, must be in that file whole, beside what the set-up did.
// The script runs from a copy of the checkout whose package and build steps
// do nothing, over the built set-up program and a stage whose Plankora only
// says that it started.

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sodium.h>

using namespace plankora;

namespace {

void writeScript(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(test::writeFile(path, text)) << path.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Runs the script as `./setup-and-start.sh ARGS </dev/null >log 2>&1` and
// gives back its exit status and the log.
std::pair<int, QString> runScript(const test::TempFolder& dir, const QStringList& args) {
    const QString checkout = dir.file("checkout");
    QDir().mkpath(checkout);
    QFile::copy(QStringLiteral(PLANKORA_SOURCE_DIR) + "/setup-and-start.sh", checkout + "/setup-and-start.sh");
    QFile::setPermissions(checkout + "/setup-and-start.sh", QFile::ReadOwner | QFile::ExeOwner);
    writeScript(checkout + "/scripts/install-packages.sh", "#!/bin/sh\nexit 0\n");
    writeScript(checkout + "/scripts/build.sh", "#!/bin/sh\nexit 0\n");

    const QString build = dir.file("build");
    QDir().mkpath(build + "/tools/setup");
    QFile::link(QStringLiteral(PLANKORA_SETUP_PROGRAM), build + "/tools/setup/PlankoraSetup");
    const QDir stage(test::stageFolder());
    QDir().mkpath(build + "/stage");
    for (const QString& name : stage.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name != "Plankora")
            QFile::link(stage.filePath(name), build + "/stage/" + name);
    writeScript(build + "/stage/Plankora", "#!/bin/sh\necho \"Plankora started from $0\"\n");

    const QString log = dir.file("setup.log");
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PLANKORA_BUILD_DIR", build);
    env.insert("PLANKORA_CONFIG_DIR", dir.file("config"));
    env.insert("HOME", dir.file("home"));
    env.insert("LOG", log);
    script.setProcessEnvironment(env);
    script.setWorkingDirectory(checkout);
    script.start("/bin/bash", QStringList{"-c", "./setup-and-start.sh \"$@\" </dev/null >\"$LOG\" 2>&1", "setup"} << args);
    script.waitForFinished(-1);
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    return {script.exitCode(), QString::fromUtf8(f.readAll())};
}

// The made-up password the log shows, checked against the first
// administrator's stored hash.
void expectThePasswordThatLogsIn(const QString& log, const db::DatabaseLocation& dealerAt) {
    static const QRegularExpression shown("The first administrator logs in as admin with the password (\\S+)\n");
    const auto match = shown.match(log);
    ASSERT_TRUE(match.hasMatch()) << log.toStdString();
    const QByteArray password = match.captured(1).toUtf8();
    EXPECT_EQ(password.size(), 14);
    auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerAt);
    auto rs = dealer.openRecordset("SELECT Password FROM Operator WHERE OperatorID = 3", {}, db::RecordsetType::Snapshot);
    ASSERT_FALSE(rs.eof());
    const QByteArray hash = rs.value(0).toString().toUtf8();
    EXPECT_EQ(crypto_pwhash_str_verify(hash.constData(), password.constData(), static_cast<unsigned long long>(password.size())), 0);
}

TEST(SetupScript, OutputSentToAFileKeepsTheFirstAdministratorsPassword) {
    test::TempFolder dir;
    const QString install = dir.file("plankora");
    const auto [status, log] = runScript(dir, {install});
    ASSERT_EQ(status, 0) << log.toStdString();
    expectThePasswordThatLogsIn(log, db::DatabaseLocation::file(install + "/Database/Plankora.mdb"));
    // What the set-up did, its last line the Program folder, and the start.
    EXPECT_TRUE(log.contains("made " + install + "/Database/Plankora.mdb\n")) << log.toStdString();
    EXPECT_TRUE(log.contains(install + "/Program\nPlankora started from " + install + "/Program/Plankora\n"))
        << log.toStdString();
}

TEST(SetupScript, OutputSentToAFileKeepsThePasswordOfAServersFirstAdministrator) {
    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    test::TempFolder dir;
    const auto [status, log] = runScript(dir, {"--server", server.address().toString(), dir.file("plankora")});
    ASSERT_EQ(status, 0) << log.toStdString();
    EXPECT_TRUE(log.contains("made the dealer database " + server.address().describe() + "\n")) << log.toStdString();
    expectThePasswordThatLogsIn(log, db::DatabaseLocation::onServer(server.address()));
}

}  // namespace
