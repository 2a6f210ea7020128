// The catalogue and repair tools, started while the server of the dealer
// database cannot be reached.

#include "core/config/Folders.h"
#include "core/config/ProgramLog.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace plankora::test {
namespace {

// Each ends in order with its failure status, no crash, says in Plankora's
// words that the named server cannot be reached, and leaves the server's
// own words in the program's log.
TEST(ToolsOutOfReach, EachToolEndsInOrderSayingTheServerCannotBeReached) {
    TestInstallation inst;
    const auto dealer = inst.dealerLocation();
    if (!dealer.server)
        GTEST_SKIP() << "a database file does not go out of reach";
    for (const char* file : {"XltProd.stm", "ProdXLT.stm"})
        schema::createDatabase(schema::Kind::Translation, inst.database() + QString::fromLatin1(file)).close();
    ServerOutage outage(*dealer.server);
    outage.down();
    const struct {
        const char* program;
        int status;
    } cases[] = {{"DBRepair", 1}, {"Stockmend", 2}, {"Glossmend", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        QFile::remove(ProgramLog::path());
        const auto outcome = RunAndWaitForOutcome(QDir(stageFolder()).filePath(QString::fromLatin1(c.program)));
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->crashed);
        EXPECT_EQ(outcome->exitCode, c.status) << outcome->errors.toStdString();
        EXPECT_TRUE(saysOutOfReach(outcome->output + outcome->errors, dealer));
        QFile log(ProgramLog::path());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(logged.contains(QStringLiteral("%1: ").arg(QString::fromLatin1(c.program)))) << logged.toStdString();
        EXPECT_TRUE(logged.contains("not currently accepting connections")) << logged.toStdString();
    }
}

}  // namespace
}  // namespace plankora::test
