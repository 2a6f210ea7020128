// A server entry that carries a password, in any form, given to the tools
// of an installation: each refuses it without showing the password, in what
// it prints and in the program's log, and masks it once.

#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/config/ProgramLog.h"
#include "core/testsupport/PasswordForms.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace plankora::test {
namespace {

QString logged() {
    QFile log(ProgramLog::path());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A password shown as "(not shown)" once more would leave "shown)" behind.
::testing::AssertionResult maskedOnce(const QString& text) {
    if (text.count(QLatin1String("shown)")) != text.count(QLatin1String("(not shown)")))
        return ::testing::AssertionFailure() << "masked twice: " << text.toStdString();
    return ::testing::AssertionSuccess();
}

TEST(PasswordsShown, NoToolShowsOrLogsAPasswordOfTheServerEntryWhateverItHolds) {
    TestInstallation inst;
    const QString setup = QStringLiteral(PLANKORA_SETUP_PROGRAM);
    for (const auto& form : passwordForms()) {
        const QString entry = QString::fromUtf8(form.entry);
        IniFile(inst.iniPath()).write("DATABASE", "Server", entry);
        struct Run {
            QString program;
            QStringList arguments;
        };
        const Run runs[] = {
            {QDir(stageFolder()).filePath("DBRepair"), {}},
            {QDir(stageFolder()).filePath("Stockmend"), {}},
            {QDir(stageFolder()).filePath("Glossmend"), {}},
            {setup, {"--server", entry, "--install", inst.root() + "/another"}},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(QStringLiteral("%1 with %2").arg(QFileInfo(run.program).fileName(), entry).toStdString());
            QFile::remove(ProgramLog::path());
            const auto outcome = RunAndWaitForOutcome(run.program, run.arguments);
            ASSERT_TRUE(outcome);
            EXPECT_FALSE(outcome->crashed);
            EXPECT_NE(outcome->exitCode, 0);
            const QString said = outcome->output + outcome->errors;
            EXPECT_TRUE(said.contains("Server") || said.contains("--server")) << said.toStdString();
            EXPECT_TRUE(showsNoPassword(said));
            EXPECT_TRUE(maskedOnce(said));
            EXPECT_TRUE(showsNoPassword(logged()));
        }
        EXPECT_FALSE(QFileInfo::exists(inst.root() + "/another"));
    }
}

// What a program writes to its log goes through the same masking, whatever
// it quotes.
TEST(PasswordsShown, TheLogShowsNoPasswordAProgramQuotes) {
    TempFolder dir;
    const QByteArray previous = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", dir.path().toUtf8());
    {
        const ProgramLog log(QStringLiteral("Plankora"));
        for (const auto& form : passwordForms())
            qWarning().noquote() << "The server said:" << form.entry;
    }
    const QString text = logged();
    qputenv("PLANKORA_CONFIG_DIR", previous);
    EXPECT_EQ(text.count('\n'), static_cast<qsizetype>(passwordForms().size()));
    EXPECT_TRUE(showsNoPassword(text));
    EXPECT_TRUE(maskedOnce(text));
}

}  // namespace
}  // namespace plankora::test
