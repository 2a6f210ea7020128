// The way back from an update stopped part way whose journal is damaged
// since: the run killed at each moment of its clean-up (and at a few
// before), its journal cut inside one of its lines, some backups damaged or
// lost, or Patchwell run from another unpack of the update. Then the
// operator does what the messages say (answers Yes, runs Patchwell from the
// folder they name) until Plankora starts: every file ends as the release
// before had it or as the update brings it, all of one or all of the
// other, Plankora and its messages are never missing, and it ends.

#include "PatchwellFixture.h"

#include "app/Startup.h"
#include "core/testsupport/FailingCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <thread>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;
namespace msg = plankora::patchwell::messages;

namespace {

using Files = std::map<QString, QByteArray>;

// The files an update replaces (and the help file it retires), as the
// installation holds them.
Files tableFiles(const PatchwellFixture& f) {
    Files files = snapshot(f.dir_.path());
    std::erase_if(files, [](const auto& e) {
        const QString& name = e.first;
        if (name.endsWith(".partial") || name.endsWith(".old"))
            return false;  // a leftover is a file of neither release
        for (const char* kept : {"Program/Plankora", "Program/TEXT.STM", "Program/PLANKORA.chm", "Program/Glossmend",
                                 "Program/Stockmend", "Database/ProdXLT.stm", "Shared/Quodo.wgs"})
            if (name == QLatin1String(kept))
                return false;
        return !name.startsWith("Program/Help/") && !name.startsWith("User/");
    });
    return files;
}

const Files& oldRelease() {
    static const Files files = [] {
        PatchwellFixture f;
        return tableFiles(f);
    }();
    return files;
}

const Files& updatedRelease() {
    static const Files files = [] {
        PatchwellFixture f;
        if (!f.run())
            throw std::runtime_error("the fixture's update does not apply");
        return tableFiles(f);
    }();
    return files;
}

// What happens to the installation and the update's folder after the kill.
enum class Damage {
    None,
    ProgramBackupEdited,    // Plankora.bak: some bytes changed
    MessagesBackupHalved,   // TEXT.STM.bak: cut to half its length
    HelpPageEdited,         // a page of Help.bak changed
    BackupsLost,            // every backup gone
    AnotherUnpack,          // Patchwell run from a second unpack of the update
};

const char* nameOf(Damage d) {
    switch (d) {
    case Damage::None: return "journal cut";
    case Damage::ProgramBackupEdited: return "Plankora's backup edited";
    case Damage::MessagesBackupHalved: return "TEXT.STM's backup cut to half";
    case Damage::HelpPageEdited: return "a help page's backup edited";
    case Damage::BackupsLost: return "every backup lost";
    case Damage::AnotherUnpack: return "run from another unpack";
    }
    return "";
}

void damage(PatchwellFixture& f, Damage d) {
    switch (d) {
    case Damage::None: break;
    case Damage::ProgramBackupEdited:
        if (QFileInfo::exists(f.update("Plankora.bak"))) {
            QByteArray bytes = readFile(f.update("Plankora.bak"));
            bytes.replace("old", "odd");
            writeFile(f.update("Plankora.bak"), bytes);
        }
        break;
    case Damage::MessagesBackupHalved:
        if (QFileInfo::exists(f.update("TEXT.STM.bak")))
            writeFile(f.update("TEXT.STM.bak"), readFile(f.update("TEXT.STM.bak")).left(6));
        break;
    case Damage::HelpPageEdited:
        if (QFileInfo::exists(f.update("Help.bak/index.html")))
            writeFile(f.update("Help.bak/index.html"), "old help, edited");
        break;
    case Damage::BackupsLost:
        for (const QString& backup : f.backups())
            RemovePath(f.update(backup));
        break;
    case Damage::AnotherUnpack: {
        // The update's own files, as unpacked again beside the first.
        const QString second = f.dir_.file("second");
        QDir().mkpath(second);
        for (const QString& name : QDir(f.update("")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (name.endsWith(".bak") || name.endsWith(".partial"))
                continue;
            if (QFileInfo(f.update(name)).isDir())
                plankora::test::copyTree(f.update(name), second + "/" + name);
            else
                QFile::copy(f.update(name), second + "/" + name);
        }
        f.settings.updateFolder = second;
        break;
    }
    }
}

// The journal with its line `line` (1 the header) cut in its middle, the
// lines after it gone.
void cutJournal(const PatchwellFixture& f, int line) {
    const QString path = UpdateJournal::pathIn(f.program(""));
    const QList<QByteArray> lines = readFile(path).split('\n');
    QByteArray text;
    for (int i = 0; i + 1 < line; ++i)
        text += lines[i] + '\n';
    text += lines[line - 1].left(lines[line - 1].size() / 2);
    writeFile(path, text);
}

int journalLines(const PatchwellFixture& f) {
    return static_cast<int>(readFile(UpdateJournal::pathIn(f.program(""))).count('\n'));
}

// The operator's way from the stopped run to a Plankora that starts: each
// question answered Yes, Patchwell run again from the folder the last
// message names (the update's folder it ran from, or the one that holds
// the backups). Returns the messages of each run.
QStringList followTheMessages(PatchwellFixture& f) {
    QStringList told;
    const QStringList folders{f.update(""), f.dir_.file("second/")};
    for (int runs = 0; !PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty(); ++runs) {
        if (runs == 4) {
            ADD_FAILURE() << "Plankora still does not start after " << runs << " runs:\n" << told.join("\n----\n").toStdString();
            break;
        }
        f.prompter.messages.clear();
        f.prompter.questions.clear();
        f.prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};
        f.run();
        for (const auto& q : f.prompter.questions)
            told << q.text;
        const QString last = f.messageTexts().isEmpty() ? QString() : f.messageTexts().last();
        told << last;
        // Plankora and its messages are there after every run.
        EXPECT_EQ(KindOf(f.program("Plankora")), PathKind::File) << last.toStdString();
        EXPECT_EQ(KindOf(f.program("TEXT.STM")), PathKind::File) << last.toStdString();
        for (const QString& folder : folders)
            if (folder != QDir(f.settings.updateFolder).path() + "/" && last.contains("from " + folder))
                f.settings.updateFolder = folder;
    }
    return told;
}

// Everything as the release before had it, or everything as the update
// brings it; nothing of a run left in the installation.
void expectWhole(const PatchwellFixture& f, const QStringList& told) {
    const Files files = tableFiles(f);
    EXPECT_TRUE(files == oldRelease() || files == updatedRelease()) << told.join("\n----\n").toStdString();
    QStringList left = f.runFilesLeft();
    left.removeIf([](const QString& path) { return path.startsWith("update/") || path.startsWith("second/"); });
    EXPECT_EQ(left, QStringList{});
}

struct Stop {
    QString what;
    int moment;  // the nth moment of a whole run
};

// The moments of the clean-up, each backup's removal included, and a few
// before it: the program replaced, Glossmend ended.
std::vector<Stop> stops(bool cleanUpOnly) {
    const QStringList& moments = momentsOfARun();
    std::vector<Stop> stops;
    const qsizetype links = moments.indexOf("journal", moments.indexOf("journal") + 1);
    const qsizetype replaced = moments.indexOf("after-move", links);
    const qsizetype glossmend = moments.indexOf("glossmend-ended");
    // The journal moment after Glossmend takes its step, then the one of
    // "verified".
    const qsizetype verified = moments.indexOf("journal", moments.indexOf("journal", glossmend) + 1);
    if (replaced < 0 || glossmend < 0 || verified < 0)
        throw std::runtime_error("the run passes none of the moments looked for");
    if (!cleanUpOnly) {
        stops.push_back({"the program replaced", static_cast<int>(replaced) + 1});
        stops.push_back({"Glossmend ended", static_cast<int>(glossmend) + 1});
    }
    for (qsizetype i = verified; i < moments.size(); ++i)
        if (i == verified || moments[i] == "removed" || moments[i] == "journal")
            stops.push_back({QString("%1 (#%2)").arg(moments[i]).arg(i + 1), static_cast<int>(i) + 1});
    return stops;
}

// Each clean-up moment with its journal cut in each line: the operator's
// way ends whole and Plankora starts.
TEST(PatchwellDamagedJournal, StoppedInTheCleanUpWithTheJournalCutInAnyLineEndsWhole) {
    for (const Stop& stop : stops(false)) {
        for (int line = 1;; ++line) {
            SCOPED_TRACE(stop.what.toStdString() + ", line " + std::to_string(line) + " cut");
            PatchwellFixture f;
            ASSERT_TRUE(f.runStopped(QString("#%1").arg(stop.moment))) << f.childOutput.toStdString();
            if (!UpdateJournal::existsIn(f.program("")))
                break;  // the run had ended its journal: nothing to cut
            if (line > journalLines(f))
                break;
            cutJournal(f, line);
            ASSERT_TRUE(UpdateJournal::read(f.program(""))->damaged());

            const QStringList told = followTheMessages(f);

            expectWhole(f, told);
        }
    }
}

// Backups damaged or lost, or Patchwell run from another unpack of the
// update, with the journal cut in its first, second or last line (or
// whole): no damaged backup is put back, no file without a backup is
// removed, and the update's own checked files finish what the backups
// cannot put back.
TEST(PatchwellDamagedJournal, DamagedOrLostBackupsAndAnotherUnpackEndWhole) {
    const std::vector<Stop> all = stops(false);
    // The program replaced, Glossmend ended, "verified", the first backup removed.
    std::vector<Stop> chosen{all[0], all[1], all[2]};
    for (std::size_t i = 3; i < all.size(); ++i)
        if (all[i].what.startsWith("removed")) {
            chosen.push_back(all[i]);
            break;
        }
    for (const Damage d : {Damage::ProgramBackupEdited, Damage::MessagesBackupHalved, Damage::HelpPageEdited, Damage::BackupsLost,
                           Damage::AnotherUnpack}) {
        for (const Stop& stop : chosen) {
            for (const int cut : {0, 1, 2, -1}) {  // 0: the journal whole; -1: its last line
                SCOPED_TRACE(std::string(nameOf(d)) + ", " + stop.what.toStdString() + ", cut " + std::to_string(cut));
                PatchwellFixture f;
                ASSERT_TRUE(f.runStopped(QString("#%1").arg(stop.moment))) << f.childOutput.toStdString();
                if (cut != 0)
                    cutJournal(f, cut > 0 ? cut : journalLines(f));
                damage(f, d);

                const QStringList told = followTheMessages(f);

                expectWhole(f, told);
            }
        }
    }
}

// A journal cut in its second line after "verified", once the clean-up had
// given up its claims and removed the program's backup: the program is the
// update's copy without a backup, never taken for new with the update; the
// way offered is to finish the update from its own files.
TEST(PatchwellDamagedJournal, ACutJournalAfterTheProgramsBackupWentFinishesTheUpdate) {
    const QStringList& moments = momentsOfARun();
    const std::vector<Stop> cleanUp = stops(true);
    const auto first = std::find_if(cleanUp.begin(), cleanUp.end(), [](const Stop& s) { return s.what.startsWith("removed"); });
    ASSERT_NE(first, cleanUp.end());
    PatchwellFixture f;
    ASSERT_TRUE(f.runStopped(QString("#%1").arg(first->moment))) << moments.join(' ').toStdString();
    ASSERT_FALSE(QFileInfo::exists(f.update("Plankora.bak")));
    cutJournal(f, 2);
    const QString start = PlankoraProgram::HalfUpdatedMessage(f.program(""));
    EXPECT_TRUE(start.contains("(" + f.update("") + ")")) << start.toStdString();

    f.prompter.answers = {Prompter::Answer::Yes};
    EXPECT_TRUE(f.run());

    ASSERT_EQ(f.prompter.questions.size(), 1u);
    const QString asked = f.prompter.questions[0].text;
    EXPECT_TRUE(asked.contains(listed({msg::kNoBackup.arg(f.program("Plankora"), f.update(""))}))) << asked.toStdString();
    EXPECT_TRUE(asked.endsWith("Update now?")) << asked.toStdString();
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kSuccess});
    EXPECT_EQ(tableFiles(f), updatedRelease());
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
}

// Run from another unpack with the update's own files damaged too: nothing
// changes, and the message names the folder that holds the backups; run
// from there, the update is put back or finished.
TEST(PatchwellDamagedJournal, AnotherDamagedUnpackNamesTheFolderOfTheBackups) {
    PatchwellFixture f;
    const QStringList& moments = momentsOfARun();
    const qsizetype links = moments.indexOf("journal", moments.indexOf("journal") + 1);
    ASSERT_TRUE(f.runStopped(QString("#%1").arg(moments.indexOf("after-move", links) + 1)));
    cutJournal(f, 3);
    damage(f, Damage::AnotherUnpack);
    writeFile(f.dir_.file("second/Quodo.wgs"), "damaged");
    const Files before = tableFiles(f);

    f.prompter.answers = {Prompter::Answer::Yes};
    EXPECT_FALSE(f.run());

    EXPECT_EQ(tableFiles(f), before);
    EXPECT_TRUE(f.prompter.questions.empty());
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_TRUE(f.prompter.messages[0].text.contains(msg::kCannotCheckEnd.arg(f.update(""), QString())))
        << f.prompter.messages[0].text.toStdString();

    const QStringList told = followTheMessages(f);
    expectWhole(f, told);
    EXPECT_EQ(QDir(f.settings.updateFolder).path(), QDir(f.update("")).path());
}

// A run that found a journal it could not use, answered Yes, and was
// stopped at any moment of its way to a whole installation (its own journal
// written, files put back or copied one by one, the backups removed): the
// journal it leaves always records what it changed, so no backup goes
// before its file is back, and the runs the messages ask for end whole. The
// journal cut in its first line (the backups prove nothing: the update is
// finished), in its second (put back from the backups), or Patchwell run
// from another unpack (finished from its files).
TEST(PatchwellDamagedJournal, AWayBackFromADamagedJournalStoppedAtAnyMomentEndsWhole) {
    const QStringList& moments = momentsOfARun();
    const qsizetype links = moments.indexOf("journal", moments.indexOf("journal") + 1);
    const int replaced = static_cast<int>(moments.indexOf("after-move", links)) + 1;
    const struct {
        const char* what;
        int cut;
        Damage damage;
    } cases[] = {
        {"first line cut", 1, Damage::None},
        {"second line cut", 2, Damage::None},
        {"second line cut, another unpack", 2, Damage::AnotherUnpack},
    };
    for (const auto& c : cases) {
        const auto stopped = [&](PatchwellFixture& f) {
            EXPECT_TRUE(f.runStopped(QString("#%1").arg(replaced)));
            cutJournal(f, c.cut);
            damage(f, c.damage);
        };
        // The moments of the run that recovers, run to its end.
        int recovery = 0;
        {
            PatchwellFixture f;
            stopped(f);
            const auto run = runStopped(f.dir_.file("config"), f.settings.updateFolder, f.settings.applicationsFolder, {});
            recovery = static_cast<int>(run.moments.size());
            ASSERT_GT(recovery, 4) << run.output.toStdString();
        }
        for (int k = 1; k <= recovery; ++k) {
            SCOPED_TRACE(std::string(c.what) + ", the recovery stopped at moment " + std::to_string(k));
            PatchwellFixture f;
            stopped(f);
            ASSERT_TRUE(f.runStopped(QString("#%1").arg(k))) << f.childOutput.toStdString();
            EXPECT_EQ(KindOf(f.program("Plankora")), PathKind::File);
            EXPECT_EQ(KindOf(f.program("TEXT.STM")), PathKind::File);

            const QStringList told = followTheMessages(f);

            expectWhole(f, told);
        }
    }
}

// Plankora stopped uncleanly before the update and left the translation
// database's -wal (changes not yet folded into it) and -shm; the run is
// stopped while it makes its backups, after the translation database's and
// before its -wal's, and its journal's first line cannot be read. Nothing
// tells whether the update made the -wal and -shm: the question names them
// as kept, the put-back keeps them byte for byte and says so, and Plankora
// starts on the installation as it was.
TEST(PatchwellDamagedJournal, ATranslationJournalWhosePastNothingTellsIsKeptAndNamed) {
    const auto prepared = [](PatchwellFixture& f) {
        writeFile(f.database("XltProd.stm-wal"), "translation changes not yet in the database");
        writeFile(f.database("XltProd.stm-shm"), "its shared memory");
    };
    // The moment the translation database's backup is in, and the -wal's not.
    int stop = 0;
    for (int k = 2; k < 40 && stop == 0; ++k) {
        PatchwellFixture f;
        prepared(f);
        ASSERT_TRUE(f.runStopped(QString("after-move#%1").arg(k))) << f.childOutput.toStdString();
        if (QFileInfo::exists(f.update("XltProd.stm.bak")))
            stop = k;
    }
    ASSERT_NE(stop, 0);

    PatchwellFixture f;
    prepared(f);
    const auto before = f.installation();
    ASSERT_TRUE(f.runStopped(QString("after-move#%1").arg(stop)));
    ASSERT_FALSE(QFileInfo::exists(f.update("XltProd.stm-wal.bak")));
    cutJournal(f, 1);

    f.prompter.answers = {Prompter::Answer::Yes};
    EXPECT_FALSE(f.run());

    const QString kept = msg::kKeptUntold + listed({f.database("XltProd.stm-wal"), f.database("XltProd.stm-shm")});
    ASSERT_EQ(f.prompter.questions.size(), 1u);
    EXPECT_TRUE(f.prompter.questions[0].text.endsWith(kept + kCrLf + kCrLf + msg::kPutBackFromBackups.arg(f.update(""))))
        << f.prompter.questions[0].text.toStdString();
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kPutBackDone + kCrLf + kCrLf + kept});
    EXPECT_EQ(readFile(f.database("XltProd.stm-wal")), "translation changes not yet in the database");
    EXPECT_EQ(readFile(f.database("XltProd.stm-shm")), "its shared memory");
    EXPECT_EQ(f.installation(), before);
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
}

// A translation database closed cleanly before the update: Glossmend's
// merge leaves a -wal and a -shm beside it, and the run is killed once
// Glossmend has ended; a later line of its journal is cut since. The
// journal's first line is whole and says they were not there: the
// put-back removes them with every other file new with the update, says
// so, and keeps nothing as untold.
TEST(PatchwellDamagedJournal, ATranslationJournalTheFirstLineProvesNewGoesWithThePutBack) {
    for (const int cut : {2, 3, 0}) {
        PatchwellFixture f;
        SCOPED_TRACE(cut ? "line " + std::to_string(cut) + " cut" : "the last line cut");
        const auto before = f.installation();
        const QStringList& moments = momentsOfARun();
        const qsizetype glossmend = moments.indexOf("glossmend-ended");
        ASSERT_GE(glossmend, 0);
        ASSERT_TRUE(f.runStopped(QString("#%1").arg(glossmend + 1),
                                 {{"PATCHWELL_TEST_GLOSSMEND",
                                   "mark:" + f.database("XltProd.stm-wal") + ";mark:" + f.database("XltProd.stm-shm")}}))
            << f.childOutput.toStdString();
        ASSERT_TRUE(QFileInfo::exists(f.database("XltProd.stm-wal")));
        cutJournal(f, cut ? cut : journalLines(f));

        f.prompter.answers = {Prompter::Answer::Yes};
        EXPECT_FALSE(f.run());
        ASSERT_EQ(f.prompter.questions.size(), 1u);
        EXPECT_FALSE(f.prompter.questions[0].text.contains(msg::kKeptUntold)) << f.prompter.questions[0].text.toStdString();
        ASSERT_EQ(f.messageTexts().size(), 1);
        const QString told = f.messageTexts()[0];
        EXPECT_TRUE(told.startsWith(msg::kPutBackDone)) << told.toStdString();
        EXPECT_TRUE(told.contains(msg::kRemovedAgain)) << told.toStdString();
        for (const char* name : {"XltProd.stm-wal", "XltProd.stm-shm"})
            EXPECT_TRUE(told.contains(listed({QString(name)}))) << told.toStdString();
        EXPECT_FALSE(told.contains(msg::kKeptUntold)) << told.toStdString();
        // As it was, the start-menu entries the update made aside.
        auto now = f.installation();
        std::erase_if(now, [](const auto& e) { return e.first.startsWith("applications/"); });
        EXPECT_TRUE(now == before) << "not as before the update";
        EXPECT_EQ(f.runFilesLeft(), QStringList{});
        EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
    }
}

// A put-back on a disk that fails the removal of the program's second
// name: the program is put back in its place, the update's copy it
// replaced left beside it. The message says the files were put back and
// names what was left, never that a file could not be put back; the next
// run clears what was left.
TEST(PatchwellDamagedJournal, AFilePutBackWithTheUpdatesCopyLeftBesideItIsToldAsPutBack) {
    PatchwellFixture f;
    const auto before = f.installation();
    const QStringList& moments = momentsOfARun();
    const qsizetype links = moments.indexOf("journal", moments.indexOf("journal") + 1);
    const qsizetype replaced = moments.indexOf("after-move", links);
    ASSERT_GE(replaced, 0);
    ASSERT_TRUE(f.runStopped(QString("#%1").arg(replaced + 1))) << f.childOutput.toStdString();
    ASSERT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
    // The update's own files damaged since: the next run puts back.
    writeFile(f.update("Quodo.wgs"), "damaged");

    const plankora::test::CallJudge judge([](const plankora::test::Call& c) {
        return c.removes() && QByteArray(c.name()).startsWith("Plankora.plankora-old-")
                   ? plankora::test::Verdict{plankora::test::Fate::Fails, EIO}
                   : plankora::test::Verdict{};
    });
    const std::optional<bool> updated = f.runJudged();
    if (!updated)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    EXPECT_FALSE(*updated);
    ASSERT_EQ(f.messageTexts().size(), 1);
    const QString told = f.messageTexts()[0];
    EXPECT_FALSE(told.contains(msg::kNotPutBack)) << told.toStdString();
    EXPECT_TRUE(told.contains(msg::kPutBack + listed({"Plankora"}))) << told.toStdString();
    EXPECT_TRUE(told.contains(msg::kLeftoversNotCleared)) << told.toStdString();
    EXPECT_EQ(readFile(f.program("Plankora")), before.at("Program/Plankora"));
    EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
    const QStringList left = f.runFilesLeft();
    ASSERT_FALSE(left.isEmpty());
    for (const QString& path : left)
        EXPECT_TRUE(told.contains(f.dir_.file(path))) << path.toStdString() << " is not named in: " << told.toStdString();

    // The next run, on a sound disk, clears it.
    f.prompter.messages.clear();
    f.run();
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
}

}  // namespace
