// The set-up meeting what it must not trust: a stage whose list lacks a
// file the build ships, symbolic links planted where it lays files out, and
// a kill between the steps of its moves. Beside the installation lies a
// folder no set-up may touch.

#include "tools/setup/Installation.h"
#include "tools/setup/LayOutJournal.h"

#include "core/config/FilePlacing.h"
#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/SmallDisk.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace plankora;

namespace {

QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const auto kPassword = [] { return QString("Chosen-At-Setup"); };

// A stage of links to the built one, with a list of its own.
QString linkedStage(const test::TempFolder& dir, const QStringList& listed) {
    const QString stage = dir.file("stage");
    QDir().mkpath(stage);
    const QDir real(test::stageFolder());
    for (const QString& name : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (name != setup::kShippedList)
            QFile::link(real.filePath(name), stage + "/" + name);
    test::writeFile(stage + "/" + setup::kShippedList, listed.join('\n').toUtf8() + '\n');
    return stage;
}

// What the set-up leaves beside a file only while it runs.
QStringList leftoversBelow(const QString& folder) {
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(".partial") || path.contains(".before-setup"))
            left << QDir(folder).relativeFilePath(path);
    }
    return left;
}

// A folder beside the installation that no set-up may change.
struct Outside {
    explicit Outside(const test::TempFolder& dir) : folder(dir.file("outside")) {
        test::writeFile(folder + "/precious.db", "the dealer's own file");
        test::writeFile(folder + "/shared-help/index.html", "a help page shared with other programs");
        before = test::snapshotOf(folder);
    }
    bool untouched() const { return test::snapshotOf(folder) == before; }
    QString folder;
    std::map<QString, QString> before;
};

}  // namespace

// A stage whose list lacks a file the build ships (a program, the messages,
// a report template, the catalogue), or names a path instead of a file, is
// refused before anything is written: no new installation is begun, and an
// installation laid over keeps every file as it was.
TEST(InstallationGuards, AStageWhoseListLacksAShippedFileIsRefused) {
    test::TempFolder dir;
    const QString iniPath = dir.file("config/Plankora.INI");
    setup::layOutInstallation(test::stageFolder(), dir.file("p"), iniPath, kPassword);
    const auto before = test::snapshotOf(dir.path());
    const QStringList shipped = setup::shippedFiles(test::stageFolder());
    ASSERT_EQ(shipped, setup::requiredShippedFiles());

    struct Case {
        QString what;
        QStringList listed;
        QString said;
    };
    std::vector<Case> cases;
    for (const char* lacking : {"Plankora", "TEXT.STM", "FACTORY.STM", "Glossmend", "Stockmend", "DBRepair", "rptCutList.rpt",
                                "PO Details.rpt", "ProdXLT.stm"}) {
        QStringList listed = shipped;
        listed.removeAll(lacking);
        cases.push_back({QString("without ") + lacking, listed, QString(" lacks ") + lacking + ", which Plankora ships"});
    }
    cases.push_back({"a path", QStringList(shipped) << "../escaped", " names ../escaped, which is no file name"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        test::TempFolder stageDir;
        const QString stage = linkedStage(stageDir, c.listed);
        for (const QString& install : {dir.file("p"), dir.file("new")}) {
            const QString refused = failureOf([&] { setup::layOutInstallation(stage, install, iniPath, kPassword); });
            EXPECT_TRUE(refused.contains(c.said)) << refused.toStdString();
            EXPECT_TRUE(refused.endsWith("Nothing was changed.")) << refused.toStdString();
        }
        EXPECT_EQ(test::snapshotOf(dir.path()), before);
    }
}

// A symbolic link planted where the set-up lays out a file or folder, its
// partial copy or the copy it keeps aside, leading outside: a link in the
// place of the installation's own file or folder stops the set-up before
// anything is written; one where it only writes beside is removed as a
// link. Nothing outside is written, emptied or removed.
TEST(InstallationGuards, ALinkWhereTheSetUpLaysOutStopsItOrIsRemovedAsALink) {
    const struct {
        const char* planted;  // below the installation folder
        bool folder;          // leading to the outside folder, else to a file
        bool overAnInstallation;
        bool stops;
    } cases[] = {
        {"Program/Plankora", false, true, true},
        {"Program/Plankora.partial", false, true, false},
        {"Program/Plankora.partial", true, true, false},
        {"Program/Plankora.before-setup", false, true, false},
        {"Program/Help", true, true, true},
        {"Program/Help.partial", true, true, false},
        {"Program/Help.before-setup", true, true, false},
        {"Program/rptCutList.rpt", false, true, true},
        {"Program/Plankora Printing.mdb", false, true, true},
        {"Program/Plankora Printing.mdb.partial", false, false, false},
        {"Database/Plankora.mdb", false, true, true},
        {"Database/Plankora.mdb.partial", false, false, false},
        {"Database/Plankora.mdb.partial-journal", false, false, false},
        {"Database/Plankora.mdb.before-setup", false, false, false},
        {"Database/XltProd.stm", false, true, true},
        {"Database/XltProd.stm.partial", false, false, false},
        {"Database/ProdXLT.stm", false, true, true},
        {"Database/ProdXLT.stm.partial", true, false, false},
        {"User/DEFAULTS.STM", false, true, true},
        {"User/DEFAULTS.STM.partial", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + (c.folder ? " to a folder" : " to a file"));
        test::TempFolder dir;
        const Outside outside(dir);
        const QString install = dir.file("p");
        const QString iniPath = dir.file("config/Plankora.INI");
        if (c.overAnInstallation) {
            setup::layOutInstallation(test::stageFolder(), install, iniPath, kPassword);
        } else {
            for (const char* folder : {"Program", "Database", "User"})
                QDir().mkpath(install + "/" + folder);
        }
        const QString planted = install + "/" + c.planted;
        if (!QFile::remove(planted))
            QDir(planted).removeRecursively();
        ASSERT_TRUE(QFile::link(outside.folder + (c.folder ? "/shared-help" : "/precious.db"), planted));
        const auto before = test::snapshotOf(dir.path());

        const QString refused = failureOf([&] { setup::layOutInstallation(test::stageFolder(), install, iniPath, kPassword); });

        EXPECT_TRUE(outside.untouched());
        if (c.stops) {
            EXPECT_TRUE(refused.contains(planted + " is a symbolic link")) << refused.toStdString();
            EXPECT_TRUE(refused.endsWith("Nothing was changed.")) << refused.toStdString();
            EXPECT_EQ(test::snapshotOf(dir.path()), before);
        } else {
            EXPECT_EQ(refused, QString());
            EXPECT_NE(KindOf(planted), PathKind::Link);
            EXPECT_EQ(leftoversBelow(install), QStringList{});
            EXPECT_EQ(readFile(install + "/Program/TEXT.STM"), readFile(test::stageFolder() + "/TEXT.STM"));
        }
    }
}

namespace {

// A small stage of one release: the built list and catalogue, every other
// shipped file a few bytes naming the release, and a help page.
QString smallStage(const test::TempFolder& dir, const QString& release) {
    const QString stage = dir.file("stage-" + release);
    const QStringList shipped = setup::shippedFiles(test::stageFolder());
    for (const QString& name : shipped) {
        if (name == setup::kShippedCatalogue)
            QFile::copy(test::stageFolder() + "/" + name, stage + "/" + name);
        else
            test::writeFile(stage + "/" + name, (name + " of release " + release).toUtf8());
    }
    test::writeFile(stage + "/" + setup::kShippedList, shipped.join('\n').toUtf8() + '\n');
    test::writeFile(stage + "/Help/index.html", ("the help of release " + release).toUtf8());
    return stage;
}

// The set-up program over the installation, stopped at the nth move
// (never when n is 0); true when it was stopped.
bool runSetUp(const QString& stage, const QString& root, int n) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PLANKORA_CONFIG_DIR", root + "/config");
    if (n > 0)
        env.insert("PLANKORA_KILL_AT", QString("#%1").arg(n));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLANKORA_SETUP_PROGRAM), {"--stage", stage, "--install", root + "/p"});
    if (!p.waitForFinished(120000))
        throw std::runtime_error("the set-up did not end");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() != 0)
        throw std::runtime_error("the set-up failed: " + p.readAllStandardError().toStdString());
    return p.exitStatus() == QProcess::CrashExit;
}

}  // namespace

// The set-up laying release 2 over release 1, stopped at each move of a
// file or folder as a kill or a power cut would stop it: every shipped
// file and the help stand whole, of one release or the other, and the
// next set-up finishes with release 2 and nothing left beside.
TEST(InstallationGuards, StoppedAtAnyMoveEveryFileIsWholeAndTheNextSetUpFinishes) {
    test::TempFolder dir;
    const QString first = smallStage(dir, "1");
    const QString second = smallStage(dir, "2");
    const QString original = dir.file("original");
    setup::layOutInstallation(first, original + "/p", original + "/config/Plankora.INI", kPassword);
    const QStringList shipped = setup::shippedFiles(first);
    const auto releaseOf = [&](const QString& root, const QString& name) {
        const QByteArray bytes = readFile(root + "/p/Program/" + name);
        // The second release first: a file both ship alike counts as laid out.
        if (bytes == readFile(second + "/" + name))
            return 2;
        return bytes == readFile(first + "/" + name) ? 1 : 0;
    };

    int stopped = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        const QString root = dir.file(QString("run-%1").arg(n));
        test::copyTree(original, root);
        if (!runSetUp(second, root, n))
            break;
        ++stopped;
        for (const QString& name : shipped)
            EXPECT_NE(releaseOf(root, name), 0) << name.toStdString();
        EXPECT_NE(releaseOf(root, "Help/index.html"), 0);

        EXPECT_FALSE(runSetUp(second, root, 0));

        for (const QString& name : shipped)
            EXPECT_EQ(releaseOf(root, name), 2) << name.toStdString();
        EXPECT_EQ(releaseOf(root, "Help/index.html"), 2);
        EXPECT_EQ(leftoversBelow(root + "/p"), QStringList{});
        QDir(root).removeRecursively();
    }
    // Two moments for each shipped file and for the help at least.
    EXPECT_GE(stopped, 2 * (shipped.size() + 1));
}

// A set-up stopped, by an earlier program, after it had moved a file aside
// and before the new one came: the next one puts the kept one back before
// anything else, so the file is never missing for longer.
TEST(InstallationGuards, AFileLeftOnlyAsideIsMovedBackByTheNextSetUp) {
    test::TempFolder dir;
    const QString file = dir.file("Program/Plankora");
    test::writeFile(setup::LayOutJournal::asideName(file), "release 1");
    setup::LayOutJournal journal;
    journal.clearLeftovers(file);
    EXPECT_EQ(readFile(file), "release 1");
    EXPECT_FALSE(PathPresent(setup::LayOutJournal::asideName(file)));
}

// A disk that fills while the set-up lays out (as the tests' stand-in for a
// disk gives it): a shipped file's copy, the help document's, a database
// made anew. The set-up names the full disk, in its own words rather than
// the database engine's number, and takes back what it laid out: a first
// set-up leaves no installation, a later one every file as it was.
TEST(InstallationGuards, ASetUpOnADiskThatFillsNamesItAndLeavesEveryFileAsItWas) {
    const struct {
        const char* what;
        bool overAnInstallation;
        const char* full;    // the folder of the full disk, below the installation
        bool database;       // the disk fills under the database engine, else under the file copies
        const char* failed;  // what the message says could not be done, below the installation
        bool sharedMemory = false;  // only a database's shared-memory file cannot grow ("disk I/O error")
    } cases[] = {
        {"a shipped file", true, "Program", false, "cannot copy"},
        {"the help document", true, "Program/Help.partial", false, "cannot copy the help document"},
        {"the user defaults made anew", true, "User", true, "cannot make %1/User/DEFAULTS.STM"},
        {"the dealer database of a first set-up", false, "Database", true, "cannot make %1/Database/Plankora.mdb"},
        {"the dealer database's shared memory", false, "Database", true, "cannot make %1/Database/Plankora.mdb", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const QString install = dir.file("p");
        const QString ini = dir.file("config/Plankora.INI");
        if (c.overAnInstallation) {
            setup::layOutInstallation(test::stageFolder(), install, ini, kPassword);
            QFile::remove(install + "/User/DEFAULTS.STM");
        }
        const auto before = test::snapshotOf(dir.path());
        const WriteFault disk = test::smallDisk(install + "/" + c.full, 0);
        const WriteFault full = [&](const QString& path, qint64 size) {
            return c.sharedMemory && !path.endsWith("-shm") ? 0 : disk(path, size);
        };

        const QString refused = failureOf([&] {
            if (c.database) {
                test::SqliteWriteFault sqlite(full);
                setup::layOutInstallation(test::stageFolder(), install, ini, kPassword);
            } else {
                setup::layOutInstallation(test::stageFolder(), install, ini, kPassword, std::nullopt, {}, full);
            }
        });

        EXPECT_TRUE(refused.contains(QString(c.failed).replace("%1", install))) << refused.toStdString();
        EXPECT_TRUE(refused.contains(c.sharedMemory ? "the disk is full (disk I/O error)"
                                     : c.database   ? "the disk is full"
                                                    : "the disk that holds " + install + "/" + c.full + " is full"))
            << refused.toStdString();
        EXPECT_FALSE(refused.contains("3043")) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith("Nothing was changed.")) << refused.toStdString();
        EXPECT_EQ(test::snapshotOf(dir.path()), before);
    }
}

// A print database that is a second name (a hard link) of a file elsewhere,
// left open to others: the set-up closes the installation's own copy of it,
// and the file elsewhere keeps its access and its bytes.
TEST(InstallationGuards, APrintDatabaseLinkedToAFileElsewhereIsClosedOnACopyOfItsOwn) {
    test::TempFolder dir;
    const QString install = dir.file("p");
    const QString ini = dir.file("config/Plankora.INI");
    setup::layOutInstallation(test::stageFolder(), install, ini, kPassword);
    const QString print = install + "/Program/" + setup::kPrintDatabase;
    const QString elsewhere = dir.file("elsewhere/print.mdb");
    ASSERT_TRUE(QDir().mkpath(dir.file("elsewhere")));
    ASSERT_TRUE(QFile::copy(print, elsewhere));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_TRUE(QFile::remove(print));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(print).constData()), 0);
    const QByteArray bytes = readFile(elsewhere);

    setup::layOutInstallation(test::stageFolder(), install, ini, kPassword);

    const auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? std::pair{st.st_mode & 07777, st.st_nlink} : std::pair{0u, nlink_t{}};
    };
    EXPECT_EQ(modeOf(elsewhere), (std::pair{0644u, nlink_t{1}}));
    EXPECT_EQ(readFile(elsewhere), bytes);
    EXPECT_EQ(modeOf(print), (std::pair{0660u, nlink_t{1}}));
    EXPECT_EQ(readFile(print), bytes);
}

// Every shipped file and help page the set-up lays out made by a disk that
// reports it not made (a network share whose answer was lost), the partial
// copies and the help folder's copy alike: each is taken for made, and the
// set-up is done with the installation whole and nothing left beside its
// files, never "Nothing was changed." over an empty partial copy.
TEST(InstallationGuards, AFileTheDiskMadeButReportedNotMadeIsTakenForMade) {
    test::TempFolder dir;
    const QString install = dir.file("p");
    int madeButFailed = 0;
    const test::CallJudge judge([&](const test::Call& c) {
        if (!c.creates())
            return test::Verdict{};
        const QByteArray name(c.name());
        // The databases, which SQLite makes, are not the set-up's own files.
        const bool database = name.contains(".mdb") || name.contains(".stm") || name.contains(".STM");
        if ((name.endsWith(".partial") && !database) || name.endsWith(".html") || name.endsWith(".png")) {
            ++madeButFailed;
            return test::Verdict{test::Fate::DoneButFails, EIO};
        }
        return test::Verdict{};
    });
    std::optional<QString> told;
    std::thread run([&] {
        if (!test::judgeThisThread())
            return;
        try {
            setup::layOutInstallation(test::stageFolder(), install, dir.file("config/Plankora.INI"), kPassword);
            told = QString();
        } catch (const std::exception& e) {
            told = QString::fromUtf8(e.what());
        }
    });
    run.join();
    if (!told)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    EXPECT_EQ(*told, QString());
    EXPECT_GT(madeButFailed, 20);
    for (const QString& name : setup::shippedFiles(test::stageFolder()))
        EXPECT_EQ(readFile(install + "/Program/" + name), readFile(test::stageFolder() + "/" + name)) << name.toStdString();
    EXPECT_EQ(FilesBelow(install + "/Program/Help"), FilesBelow(test::stageFolder() + "/Help"));
    EXPECT_EQ(leftoversBelow(install), QStringList{});
}
