#include "tools/setup/LayOutJournal.h"

#include "core/config/IniFile.h"
#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/SmallDisk.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>


using namespace plankora;

namespace {

void write(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(test::writeFile(path, bytes)) << path.toStdString(); }

// What an update over an earlier installation does: new folders (with
// folders above them), new files and journals, replaced shipped files and
// the help folder, a rewritten INI file, a file replaced by a copy closed
// to others.
void layOut(setup::LayOutJournal& journal, const test::TempFolder& dir) {
    journal.makeFolder(dir.file("p/Jobs/Archive/2024"));
    write(dir.file("p/Program/Plankora.partial"), "release 2");
    journal.replace(dir.file("p/Program/Plankora.partial"), dir.file("p/Program/Plankora"));
    write(dir.file("p/Program/Glossmend.partial"), "new program");
    journal.replace(dir.file("p/Program/Glossmend.partial"), dir.file("p/Program/Glossmend"));
    write(dir.file("p/Program/Help.partial/index.html"), "help 2");
    journal.replace(dir.file("p/Program/Help.partial"), dir.file("p/Program/Help"));
    write(dir.file("p/User/DEFAULTS.STM"), "made");
    write(dir.file("p/User/DEFAULTS.STM-wal"), "journal");
    journal.madeFile(dir.file("p/User/DEFAULTS.STM"));
    journal.keepContent(dir.file("config/Plankora.INI"));
    write(dir.file("config/Plankora.INI"), "[DIRECTORIES]\nJobs=/p/Jobs/\n");
    write(dir.file("p/Program/Printing.mdb.partial"), "last print");
    journal.replace(dir.file("p/Program/Printing.mdb.partial"), dir.file("p/Program/Printing.mdb"),
                    QFile::ReadOwner | QFile::WriteOwner);
}

TEST(LayOutJournal, UndoLeavesEveryFileAndFolderAsItWasAndCommitKeepsTheNewWithNothingBeside) {
    test::TempFolder dir;
    write(dir.file("p/Program/Plankora"), "release 1");
    write(dir.file("p/Program/Help/index.html"), "help 1");
    write(dir.file("p/Program/Help/old-page.html"), "a page release 2 dropped");
    write(dir.file("p/Program/Printing.mdb"), "last print");
    QFile::setPermissions(dir.file("p/Program/Printing.mdb"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    QDir().mkpath(dir.file("p/User"));
    write(dir.file("config/Plankora.INI"), "[DIRECTORIES]\n");
    QFile::setPermissions(dir.file("config/Plankora.INI"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const auto before = test::snapshotOf(dir.path());

    {
        setup::LayOutJournal journal;
        layOut(journal, dir);
        EXPECT_NE(test::snapshotOf(dir.path()), before);
        EXPECT_EQ(journal.undo(), QStringList{});
    }
    EXPECT_EQ(test::snapshotOf(dir.path()), before);

    setup::LayOutJournal journal;
    layOut(journal, dir);
    EXPECT_EQ(journal.commit(), QStringList{});
    const auto after = test::snapshotOf(dir.path());
    QFile program(dir.file("p/Program/Plankora"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "release 2");
    EXPECT_EQ(after.count("p/Program/Help/old-page.html"), 0u);
    EXPECT_TRUE(after.count("p/Jobs/Archive/2024"));
    for (const auto& [path, entry] : after)
        EXPECT_FALSE(path.contains(".before-setup") || path.contains(".partial")) << path.toStdString();
    // Nothing is left to take back once committed.
    EXPECT_EQ(journal.undo(), QStringList{});
    EXPECT_EQ(test::snapshotOf(dir.path()), after);
}

// What cannot be taken back is named, with where the earlier file is.
TEST(LayOutJournal, WhatCannotBePutBackIsNamed) {
    test::TempFolder dir;
    write(dir.file("p/Program/Plankora"), "release 1");
    setup::LayOutJournal journal;
    write(dir.file("p/Program/Plankora.partial"), "release 2");
    journal.replace(dir.file("p/Program/Plankora.partial"), dir.file("p/Program/Plankora"));
    QFile::remove(setup::LayOutJournal::asideName(dir.file("p/Program/Plankora")));
    const QStringList left = journal.undo();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].contains(dir.file("p/Program/Plankora") + " could not be put back")) << left[0].toStdString();
}

// An INI file the set-up could not rewrite because its disk is full (a real
// small memory disk, filled up): the refusal names the full disk, and the
// run taken back says nothing of the file, whose bytes never changed.
TEST(LayOutJournal, AnIniFileLeftUnchangedOnAFullDiskNeedsNothingGivenBack) {
    test::TempFolder dir;
    const QString disk = dir.file("config");
    const QString ini = disk + "/Plankora.INI";
    const auto told = test::onMemoryDisk(disk, 64 * 1024, [&]() -> QByteArray {
        IniFile(ini).write("DIRECTORIES", "Jobs", "/srv/Jobs/");
        QFile in(ini);
        if (!in.open(QIODevice::ReadOnly))
            return "not written";
        const QByteArray before = in.readAll();
        in.close();
        if (!test::fillDisk(disk))
            return "no filler";
        setup::LayOutJournal journal;
        journal.keepContent(ini);
        QByteArray refusal = "nothing refused";
        try {
            IniFile(ini).write("DIRECTORIES", "Database", QString(200, 'x'));
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        const QStringList left = journal.undo();
        QFile after(ini);
        const bool kept = after.open(QIODevice::ReadOnly) && after.readAll() == before;
        return refusal + '\n' + left.join('\n').toUtf8() + '\n' + (kept ? "kept" : "changed");
    });
    if (!told)
        GTEST_SKIP() << "this system lets no unprivileged process mount a memory disk";
    EXPECT_EQ(QString::fromUtf8(*told), QString("cannot write %1: the disk that holds %2 is full\n\nkept").arg(ini, disk));
}

// A kept-aside copy the commit cannot remove (the disk fails every removal):
// the set-up names it and says the next set-up removes it, and the next
// set-up, clearing what was left beside the file before it lays it out
// again, does.
TEST(LayOutJournal, AKeptAsideCopyTheCommitCannotRemoveIsNamedAndTheNextSetUpClearsIt) {
    test::TempFolder dir;
    const QString program = dir.file("p/Program/Plankora");
    write(program, "release 1");
    write(PartialName(program), "release 2");
    QStringList left;
    bool filtered = false;
    std::thread run([&] {
        setup::LayOutJournal journal;
        journal.replace(PartialName(program), program);
        filtered = test::failFromNowOn(test::removalsFail(EIO));
        if (filtered)
            left = journal.commit();
    });
    run.join();
    if (!filtered)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith("left " + setup::LayOutJournal::asideName(program) + ", the one from before the set-up, beside " +
                                   program + ": it could not be removed (") &&
                left[0].endsWith("); the next set-up removes it"))
        << left[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(setup::LayOutJournal::asideName(program)));

    setup::LayOutJournal next;
    next.clearLeftovers(program);
    EXPECT_EQ(QDir(dir.file("p/Program")).entryList(QDir::Files | QDir::Hidden), QStringList{"Plankora"});
    QFile installed(program);
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), "release 2");
}

// A move into place that the disk failed once it was made: every sync of a
// folder fails, so that each move is taken back, and each name change from
// one of them on fails too, so that the way back stops anywhere. What the
// set-up says of the file is what stands there, and the run taken back on
// a sound disk leaves the installation exactly as it was, with nothing
// beside its files, and says nothing is left.
TEST(LayOutJournal, AMoveTheDiskFailedOnceMadeIsTakenBackWithTheRun) {
    std::vector<test::FailingCall> noHardLinks = test::noHardLinks();
    const struct {
        const char* what;
        const char* target;  // below p/Program
        bool folder;
        std::vector<test::FailingCall> fileSystem;
    } cases[] = {
        {"a replaced file", "Plankora", false, {}},
        {"a replaced file, without hard links", "Plankora", false, noHardLinks},
        {"a replaced folder", "Help", true, {}},
        {"a new file", "Stockmend", false, {}},
        {"a new folder", "Pictures", true, {}},
    };
    for (const auto& c : cases) {
        const auto runWith = [&](const test::TempFolder& dir, int from, int& calls) {
            write(dir.file("p/Program/Plankora"), "release 1");
            write(dir.file("p/Program/Help/index.html"), "help 1");
            const QString target = dir.file(QString("p/Program/") + c.target);
            const auto before = test::snapshotOf(dir.path());
            const auto programBefore = test::snapshotOf(dir.file("p/Program"));
            write(c.folder ? PartialName(target) + "/index.html" : PartialName(target), "release 2");
            const test::CallJudge judge([&](const test::Call& call) {
                if (call.syncsFolder())
                    return test::Verdict{test::Fate::Fails, EIO};
                if (!call.changesNames())
                    return test::Verdict{};
                return ++calls >= from ? test::Verdict{test::Fate::Fails, EIO} : test::Verdict{};
            });
            setup::LayOutJournal journal;
            std::optional<QString> told;
            std::thread run([&] {
                if ((!c.fileSystem.empty() && !test::failFromNowOn(c.fileSystem)) || !test::judgeThisThread())
                    return;
                try {
                    journal.replace(PartialName(target), target);
                    told = "replaced";
                } catch (const std::exception& e) {
                    told = QString::fromUtf8(e.what());
                }
            });
            run.join();
            if (!told)
                return false;
            // What it says of the target is what stands there.
            const auto now = test::snapshotOf(dir.file("p/Program"));
            const auto at = [&](const std::map<QString, QString>& snapshot) {
                std::map<QString, QString> held;
                for (const auto& [path, what] : snapshot)
                    if (path.section('/', 0, 0) == c.target)
                        held.emplace(path, what);
                return held;
            };
            EXPECT_NE(*told, "replaced");
            if (told->contains("it holds the new one"))
                EXPECT_TRUE(now.count(QString(c.target) + (c.folder ? "/index.html" : ""))) << told->toStdString();
            else if (told->contains("nothing stands there"))
                EXPECT_EQ(at(now), (std::map<QString, QString>{})) << told->toStdString();
            else
                EXPECT_EQ(at(now), at(programBefore)) << told->toStdString();
            EXPECT_EQ(journal.undo(), QStringList{}) << told->toStdString();
            // Of the partial copies, which a disk that fails removals may
            // keep, the next set-up's first step leaves nothing.
            for (auto& [path, what] : test::snapshotOf(dir.path()))
                EXPECT_TRUE(before.count(path) || path.contains(".partial")) << path.toStdString() << ": " << told->toStdString();
            setup::LayOutJournal().clearLeftovers(target);
            EXPECT_EQ(test::snapshotOf(dir.path()), before) << told->toStdString();
            return true;
        };
        for (int from = 1; from <= 8; ++from) {
            SCOPED_TRACE(std::string(c.what) + ", name changes failing from the " + std::to_string(from) + "th");
            test::TempFolder dir;
            int calls = 0;
            if (!runWith(dir, from, calls))
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            if (calls < from)
                break;
        }
    }
}

// A run taken back on a disk whose calls fail, one way at a time (each
// call that makes, moves, removes or syncs: failed, or done and reported
// failed, alone or with every call after it failing), with and without
// hard links: a shipped file put back, and an INI file given its former
// bytes. What the set-up says it could not take back is what the disk
// holds: a file said put back holds the earlier bytes, and of what the
// set-up had put there what is true is said; one said not put back holds
// the set-up's, and what is left beside it is named.
TEST(LayOutJournal, WhatATakingBackSaysOnAFailingDiskIsWhatTheDiskHolds) {
    const struct {
        const char* what;
        const char* file;     // below the folder
        const char* putBack;  // what a line saying it is taken back starts with, after the path
    } cases[] = {
        {"a shipped file put back", "p/Program/Plankora", " is put back. "},
        {"an INI file given its bytes back", "config/Plankora.INI", " holds again what it held before the set-up. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const QString file = dir.file(c.file);
        const bool ini = file.endsWith(".INI");
        std::optional<setup::LayOutJournal> journal;
        std::atomic<bool> undoing{false};
        // The set-up's own work, on a sound disk: the file holds release 2.
        const auto setUp = [&] {
            undoing = false;
            journal.emplace();
            write(file, "release 1");
            // As the next set-up's first step: what an earlier run left goes.
            journal->clearLeftovers(file);
            if (ini) {
                journal->keepContent(file);
                write(file, "release 2");
            } else {
                write(PartialName(file), "release 2");
                journal->replace(PartialName(file), file);
            }
        };
        const bool filtered = test::expectToldAsOnDisk(
            {file, "release 2",
             [&] {
                 undoing = true;
                 const QStringList left = journal->undo();
                 EXPECT_LE(left.size(), 1);
                 return left.join('\n');
             },
             [&](const QString& told) { return told.startsWith(file + c.putBack); }, [](const QByteArray& b) { return b == "release 1"; },
             [&](const test::Call&) { return undoing.load(); }, setUp});
        if (!filtered)
            GTEST_SKIP() << "this system lets no thread filter its own system calls";
    }
}

}  // namespace
