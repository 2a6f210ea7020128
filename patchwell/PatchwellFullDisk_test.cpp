// Patchwell on a Program disk that fills up, as the tests' stand-in for a
// disk gives it, or on one that fails a removal or a sync: whatever it could
// not write (its journal, a copy, a file put back) or clear, it says what it
// left, and "no files have been modified" only when the installation is as
// before and no journal is left. Plankora's refusal says the same, and a run
// once there is room again finishes the update or puts it back; either way
// Plankora starts.

#include "PatchwellFixture.h"

#include "app/Startup.h"
#include "core/testsupport/FailingCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;
namespace msg = plankora::patchwell::messages;

namespace {

// The installation without the start-menu entries, which a failed run leaves.
std::map<QString, QByteArray> withoutEntries(std::map<QString, QByteArray> files) {
    std::erase_if(files, [](const auto& e) { return e.first.startsWith(QLatin1String("applications/")); });
    return files;
}

// Every shipped file of the update stands in the installation.
bool updated(const PatchwellFixture& f) {
    for (const char* name : {"Plankora", "TEXT.STM", "Glossmend", "Stockmend"})
        if (readFile(f.program(name)) != readFile(f.update(name)))
            return false;
    return snapshot(f.program("Help")) == snapshot(f.update("Help")) &&
           readFile(f.database("ProdXLT.stm")) == readFile(f.update("ProdXLT.stm"));
}

TEST(PatchwellFullDisk, WhatARunLeavesOnAFullProgramDiskIsToldTrulyAndARunWithRoomEndsIt) {
    enum class After { AsBefore, Updated };
    const struct {
        const char* what;
        // The Program disk is full for this write (the journal's own, or a
        // copy's) once the run has come so far.
        std::function<bool(const PatchwellFixture&, const QString& path)> full;
        bool journalLeft;
        // The message's parts, in order; %1 the journal, %2 the Program
        // folder, %3 the update's folder.
        QStringList told;
        After afterRoom;  // what a run once there is room makes of it
    } cases[] = {
        {"the journal cannot be begun",
         [](const PatchwellFixture& f, const QString& path) { return path == PartialName(UpdateJournal::pathIn(f.program(""))); },
         false,
         {msg::kError + kCrLf + kCrLf + msg::kJournalNotWritten.arg("%1", "the disk that holds %2 is full")},
         After::Updated},
        {"the journal takes nothing after its first line",
         [](const PatchwellFixture& f, const QString& path) {
             return path == PartialName(UpdateJournal::pathIn(f.program(""))) && UpdateJournal::existsIn(f.program(""));
         },
         false,
         {msg::kError + kCrLf + kCrLf + msg::kJournalNotWritten.arg("%1", "the disk that holds %2 is full")},
         After::Updated},
        {"the journal takes no step once the files are copied",
         [](const PatchwellFixture& f, const QString& path) {
             return path == PartialName(UpdateJournal::pathIn(f.program(""))) && UpdateJournal::existsIn(f.program("")) &&
                    UpdateJournal::read(f.program(""))->has("dealer-links");
         },
         false,
         {msg::kReverted + kCrLf + kCrLf + msg::kJournalNotWritten.arg("%1", "the disk that holds %2 is full") + kCrLf +
          kCrLf + msg::kPutBack},
         After::Updated},
        {"every write in the Program folder, once the new program is in",
         [](const PatchwellFixture& f, const QString& path) {
             return path.startsWith(f.program("")) && readFile(f.program("Plankora")) == readFile(f.update("Plankora"));
         },
         true,
         {msg::kNotPutBack + listed({msg::kKeptBackup.arg("%2/Plankora", "%3/Plankora.bak") + ": the disk that holds %2 is full"}),
          msg::kNotPutBackEnd.arg("%3/"), msg::kJournalNotWritten.arg("%1", "the disk that holds %2 is full")},
         After::Updated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchwellFixture f;
        const auto before = f.installation();
        const QString journal = UpdateJournal::pathIn(f.program(""));
        f.settings.fault = [&f, &c](const QString& path, qint64) { return c.full(f, path) ? ENOSPC : 0; };

        EXPECT_FALSE(f.run());

        ASSERT_FALSE(f.prompter.messages.empty());
        const QString told = f.prompter.messages.back().text;
        qsizetype at = 0;
        for (QString part : c.told) {
            part.replace("%1", journal).replace("%2", f.program("").chopped(1)).replace("%3", f.update("").chopped(1));
            const qsizetype found = told.indexOf(part, at);
            EXPECT_GE(found, at) << "not told: " << part.toStdString() << "\nin: " << told.toStdString();
            at = std::max(at, found);
        }
        if (told.contains("no files have been modified"))
            EXPECT_TRUE(!c.journalLeft && f.installation() == before) << told.toStdString();
        EXPECT_EQ(UpdateJournal::existsIn(f.program("")), c.journalLeft);
        // Plankora refuses exactly while the journal is there, and says to
        // make room first.
        const QString refusal = PlankoraProgram::HalfUpdatedMessage(f.program(""));
        EXPECT_EQ(refusal.isEmpty(), !c.journalLeft);
        if (c.journalLeft) {
            EXPECT_TRUE(refusal.contains("make room on it first")) << refusal.toStdString();
            EXPECT_FALSE(f.backups().isEmpty());
        } else {
            EXPECT_EQ(withoutEntries(f.installation()), before);
            EXPECT_TRUE(f.backups().isEmpty());
        }

        // Room on the disk again: the next run ends it, and Plankora starts.
        f.settings.fault = {};
        f.prompter.messages.clear();
        EXPECT_EQ(f.run(), c.afterRoom == After::Updated) << f.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(updated(f));
        EXPECT_EQ(f.messageTexts(), QStringList{(c.journalLeft ? msg::kInterrupted.arg("2.26") + kCrLf : QString()) + msg::kSuccess});
        EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
        EXPECT_EQ(f.runFilesLeft(), QStringList{});
    }
}

// A disk that fills while the files go back (here the User disk, as the
// old guide is written back after Glossmend failed): the file that could
// not go back keeps its backup, and the journal stays; the next run with
// room puts it back, and Plankora starts on the installation as before.
TEST(PatchwellFullDisk, AFileThatCannotGoBackOnAFullDiskIsPutBackByTheNextRun) {
    PatchwellFixture f;
    const auto before = f.installation();
    const QString guide = f.user("Plankora 2.21 User's Guide.pdf");
    // Only the put-back writes beside a guide that is the update's.
    f.settings.fault = [&](const QString& path, qint64) {
        return path == PartialName(guide) && readFile(guide) == readFile(f.update("Plankora 2.21 User's Guide.pdf")) ? ENOSPC : 0;
    };
    qputenv("PATCHWELL_TEST_GLOSSMEND", "exit:3");

    EXPECT_FALSE(f.run());

    ASSERT_FALSE(f.prompter.messages.empty());
    const QString told = f.prompter.messages.back().text;
    EXPECT_TRUE(told.startsWith(msg::kNotPutBack)) << told.toStdString();
    EXPECT_TRUE(told.contains(listed({msg::kKeptBackup.arg(guide, f.update("Plankora 2.21 User's Guide.pdf.bak")) +
                                      ": the disk that holds " + f.user("").chopped(1) + " is full"})))
        << told.toStdString();
    EXPECT_TRUE(told.contains(msg::kNotPutBackEnd.arg(f.update(""))));
    EXPECT_FALSE(told.contains("no files have been modified"));
    EXPECT_TRUE(UpdateJournal::existsIn(f.program("")));
    EXPECT_FALSE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());

    f.settings.fault = {};
    f.prompter.messages.clear();
    EXPECT_FALSE(f.run());
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_TRUE(f.prompter.messages[0].text.startsWith(msg::kInterrupted.arg("2.26") + kCrLf + msg::kReverted))
        << f.prompter.messages[0].text.toStdString();
    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
}

// An installation as the set-up lays it out, without the documents and the
// workgroup file, which the update therefore brings as new; its Database
// disk is full, so the copy of the catalogue fails. The run puts every file
// back and removes the new ones, and its boxes say the disk is full; a run
// once there is room updates it.
TEST(PatchwellFullDisk, AFailedUpdateOnAFullDiskPutsEveryFileBackAndARunWithRoomUpdates) {
    const QStringList brought{"Plankora 2.21 Tutorial.pdf", "Plankora 2.21 User's Guide.pdf", "Plankora 2.26 Release Notes.pdf",
                              "Plankora 2.26 Release Notes French.pdf", "Quodo.wgs"};
    PatchwellFixture f;
    for (const QString& name : brought)
        QFile::remove(name == "Quodo.wgs" ? f.shared(name) : f.user(name));
    f.manifest.newFiles = brought;
    f.writeManifest();
    const auto before = f.installation();
    const QString database = f.database("").chopped(1);
    f.settings.fault = [&](const QString& path, qint64) { return path.startsWith(database) ? ENOSPC : 0; };

    EXPECT_FALSE(f.run());

    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_FALSE(UpdateJournal::existsIn(f.program("")));
    EXPECT_TRUE(f.backups().isEmpty());
    ASSERT_EQ(f.prompter.messages.size(), 2u);
    EXPECT_TRUE(f.prompter.messages[0].text.contains(msg::kCopyCause.arg("the disk that holds " + database + " is full")))
        << f.prompter.messages[0].text.toStdString();
    EXPECT_EQ(f.prompter.messages[1].text, msg::kReverted + kCrLf + kCrLf + msg::kPutBack +
                                               listed({"Plankora", "TEXT.STM", "Help", "Glossmend", "Stockmend"}) + kCrLf +
                                               msg::kRemovedAgain + listed(brought));
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());

    f.settings.fault = {};
    f.prompter.messages.clear();
    EXPECT_TRUE(f.run());
    EXPECT_TRUE(updated(f));
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kSuccess});
}

// The same with an update whose list does not call the documents new (as
// updates were made before the list was taken from the set-up's): the
// files it brought cannot be shown to be new, so nothing tells what to put
// back in their place. The box names them, says the disk is full and that
// a run once there is room finishes the update; and it does. The box is
// never the same after room is made.
TEST(PatchwellFullDisk, FilesThatCannotBeShownNewAreFinishedOnceThereIsRoom) {
    PatchwellFixture f;
    for (const char* name : {"Plankora 2.21 Tutorial.pdf", "Plankora 2.21 User's Guide.pdf", "Plankora 2.26 Release Notes.pdf"})
        QFile::remove(f.user(name));
    const QString database = f.database("").chopped(1);
    f.settings.fault = [&](const QString& path, qint64) { return path.startsWith(database) ? ENOSPC : 0; };

    EXPECT_FALSE(f.run());

    ASSERT_FALSE(f.prompter.messages.empty());
    const QString told = f.prompter.messages.back().text;
    EXPECT_TRUE(told.startsWith(msg::kNotPutBack + listed({msg::kNotNew.arg(f.user("Plankora 2.21 Tutorial.pdf"))})))
        << told.toStdString();
    EXPECT_TRUE(told.contains(msg::kNotPutBackEnd.arg(f.update("")))) << told.toStdString();
    EXPECT_TRUE(UpdateJournal::existsIn(f.program("")));
    // Plankora and its messages are there, as the update brings them.
    EXPECT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
    EXPECT_EQ(readFile(f.program("TEXT.STM")), readFile(f.update("TEXT.STM")));

    f.settings.fault = {};
    f.prompter.messages.clear();
    EXPECT_TRUE(f.run());
    EXPECT_NE(f.messageTexts(), QStringList{told});
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kSuccess});
    EXPECT_TRUE(updated(f));
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
}

// Glossmend fails writing the translation database on a full disk: the
// closing box says what Glossmend said, not only that an error occurred.
TEST(PatchwellFullDisk, AGlossmendThatFailsOnAFullDiskIsNamedInTheBox) {
    PatchwellFixture f;
    qputenv("PATCHWELL_TEST_GLOSSMEND", "say:Error 3035: the disk is full (database or disk is full);exit:2");

    EXPECT_FALSE(f.run());

    ASSERT_EQ(f.prompter.messages.size(), 1u);
    const QString told = f.prompter.messages[0].text;
    EXPECT_TRUE(told.startsWith(msg::kReverted)) << told.toStdString();
    EXPECT_TRUE(told.contains(msg::kGlossmendFailed.arg("Error 3035: the disk is full (database or disk is full)")))
        << told.toStdString();
}

}  // namespace

namespace {

// The run in a thread of its own, which sees the system calls `calls` fail
// from the first moment `from` picks on (its name, and the installation as
// it is then), as a disk that fails would. False where the system lets no
// thread filter its own calls.
bool runOnAFailingDisk(PatchwellFixture& f, const std::vector<plankora::test::FailingCall>& calls,
                       const std::function<bool(const QString& moment)>& from) {
    bool filtered = true;
    std::thread run([&] {
        bool set = false;
        f.settings.at = [&](const char* moment) {
            if (!set && from(QString::fromUtf8(moment))) {
                set = true;
                filtered = plankora::test::failFromNowOn(calls);
            }
        };
        f.run();
    });
    run.join();
    f.settings.at = {};
    return filtered;
}

}  // namespace

// A disk that fails (EIO) where Patchwell makes a step durable or clears
// what a step left: from the removal of the old Plankora, once the new one
// is in (every removal after it fails too), or from the sync that makes the
// journal's first write or Plankora's backup durable. The run never says
// the installation was updated, and never "no files have been modified"
// while a file is changed; the next run, stopped at any moment and run
// again, ends whole with nothing of a run left beside a file, and Plankora
// starts.
TEST(PatchwellFullDisk, ADiskThatFailsARemovalOrASyncIsToldAndTheNextRunsEndWhole) {
    const struct {
        const char* what;
        std::vector<plankora::test::FailingCall> calls;
        std::function<bool(const PatchwellFixture&, const QString& moment)> from;
        QString told;  // what the closing message begins with
        bool leavesARun;  // a journal and what the removals left, for the next run
    } cases[] = {
        {"removals fail once the new Plankora is in", plankora::test::removalsFail(EIO),
         [](const PatchwellFixture& f, const QString& moment) {
             return moment == "moved-in" && readFile(f.program("Plankora")) == readFile(f.update("Plankora"));
         },
         msg::kNotPutBack, true},
        {"syncs fail from the journal's first write", plankora::test::syncsFail(EIO),
         [](const PatchwellFixture& f, const QString& moment) {
             return moment == "before-move" && !UpdateJournal::existsIn(f.program(""));
         },
         msg::kError, false},
        {"syncs fail from Plankora's backup", plankora::test::syncsFail(EIO),
         [](const PatchwellFixture& f, const QString& moment) {
             return moment == "before-move" && PathPresent(PartialName(f.update("Plankora.bak")));
         },
         msg::kError, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto failed = [&](PatchwellFixture& f) {
            return runOnAFailingDisk(f, c.calls, [&](const QString& moment) { return c.from(f, moment); });
        };
        int recovery = 0;
        {
            PatchwellFixture f;
            const auto before = f.installation();
            if (!failed(f))
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            ASSERT_FALSE(f.prompter.messages.empty());
            const QString told = f.prompter.messages.back().text;
            EXPECT_EQ(UpdateJournal::existsIn(f.program("")), c.leavesARun);
            EXPECT_TRUE(told.startsWith(c.told)) << told.toStdString();
            EXPECT_FALSE(told.contains(msg::kSuccess));
            EXPECT_TRUE(told.contains(std::strerror(EIO))) << told.toStdString();
            if (told.contains("no files have been modified"))
                EXPECT_EQ(withoutEntries(f.installation()), before) << told.toStdString();
            const auto run = runStopped(f.dir_.file("config"), f.settings.updateFolder, f.settings.applicationsFolder, {});
            recovery = static_cast<int>(run.moments.size());
            EXPECT_TRUE(updated(f) || withoutEntries(f.installation()) == before) << run.output.toStdString();
            EXPECT_EQ(f.runFilesLeft(), QStringList{});
            EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
        }
        // The run after it, stopped at each of its moments, and run again
        // (where the failing run changed nothing, that run is an update
        // like any other).
        for (int k = 1; c.leavesARun && k <= recovery; ++k) {
            SCOPED_TRACE("the next run stopped at moment " + std::to_string(k));
            PatchwellFixture f;
            const auto before = f.installation();
            ASSERT_TRUE(failed(f));
            ASSERT_TRUE(f.runStopped(QString("#%1").arg(k))) << f.childOutput.toStdString();
            f.prompter.messages.clear();
            f.prompter.answers = {Prompter::Answer::Yes};
            f.run();
            const QString told = f.messageTexts().join("\n");
            EXPECT_TRUE(updated(f) || withoutEntries(f.installation()) == before) << told.toStdString();
            EXPECT_EQ(f.runFilesLeft(), QStringList{}) << told.toStdString();
            EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty()) << told.toStdString();
        }
    }
}
