#include "PatchwellFixture.h"

#include "FileUtilsPlus.h"

#include "tools/setup/Installation.h"

#include "core/testsupport/FailingCalls.h"

#include <QLockFile>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;
namespace msg = plankora::patchwell::messages;

namespace {

// The files of the installation that the update replaces, in the table's order.
const QStringList kReplaced{"Plankora", "TEXT.STM", "Help", "Glossmend", "Stockmend", "Plankora 2.21 Tutorial.pdf",
                            "Plankora 2.21 User's Guide.pdf", "Plankora 2.26 Release Notes.pdf", "ProdXLT.stm",
                            "Quodo.wgs"};

QStringList without(QStringList names, const QStringList& left) {
    for (const QString& name : left)
        names.removeAll(name);
    return names;
}

// The closing message of a failed run whose every file is back: the files it
// had replaced and put back, and the French release notes, new with the
// update, removed again.
QString allBackMessage(const QStringList& putBack) {
    return msg::kReverted + kCrLf + kCrLf + msg::kPutBack + listed(putBack) + kCrLf + msg::kRemovedAgain +
           listed({"Plankora 2.26 Release Notes French.pdf"});
}

// The installation without the start-menu entries, which a failed run leaves.
std::map<QString, QByteArray> withoutEntries(std::map<QString, QByteArray> files) {
    std::erase_if(files, [](const auto& e) { return e.first.startsWith(QLatin1String("applications/")); });
    return files;
}

// Every shipped file of the update, as it should stand in the installation.
void expectUpdated(const PatchwellFixture& f) {
    for (const char* name : {"Plankora", "TEXT.STM", "Glossmend", "Stockmend"})
        EXPECT_EQ(readFile(f.program(name)), readFile(f.update(name))) << name;
    // The help document's folder arrives whole: pages it no longer has are
    // gone, and so is the help file of earlier releases.
    EXPECT_EQ(snapshot(f.program("Help")), snapshot(f.update("Help")));
    EXPECT_FALSE(QFileInfo::exists(f.program("PLANKORA.chm")));
    for (const char* name : {"Plankora 2.21 Tutorial.pdf", "Plankora 2.21 User's Guide.pdf",
                             "Plankora 2.26 Release Notes.pdf", "Plankora 2.26 Release Notes French.pdf"})
        EXPECT_EQ(readFile(f.user(name)), readFile(f.update(name))) << name;
    EXPECT_EQ(readFile(f.database("ProdXLT.stm")), readFile(f.update("ProdXLT.stm")));
    EXPECT_EQ(readFile(f.shared("Quodo.wgs")), readFile(f.update("Quodo.wgs")));
}

TEST(PatchwellRun, ASuccessfulUpdateReplacesEveryFileRunsGlossmendAndLeavesNoBackups) {
    PatchwellFixture f;
    const QString mark = f.dir_.file("glossmend-ran");
    qputenv("PATCHWELL_TEST_GLOSSMEND", ("mark:" + mark).toUtf8());

    EXPECT_TRUE(f.run());

    expectUpdated(f);
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_TRUE(f.backups().isEmpty());
    EXPECT_EQ(readFile(f.database("XltProd.stm")), "the dealer's translation database");
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_EQ(f.prompter.messages[0].text, "Your installation of Plankora has been updated to version 2.26.");
    EXPECT_EQ(f.prompter.messages[0].title, "Plankora 2.26");
    EXPECT_EQ(f.statuses,
              (QStringList{"Gathering System Information...", "Searching for Plankora...", "Plankora installation found.",
                           "Determining Plankora version to update...", "Preparing files for update process...",
                           "Backing up files to be updated. Please wait...",
                           "Copying new Presets file and Release Notes. Please wait...",
                           "Updating Translation Database. Please wait...", "Verifying installed files. Please wait...",
                           "Cleaning Up. Please wait...", "Plankora 2.26 Complete..."}));
}

TEST(PatchwellRun, TheStartMenuGetsADesktopEntryForTheGuideAndTheReleaseNotes) {
    PatchwellFixture f;
    ASSERT_TRUE(f.run());
    const QDir menu(f.applications() + "/Kestavorin/Plankora");
    EXPECT_EQ(menu.entryList(QDir::Files, QDir::Name),
              (QStringList{"Plankora 2.21 User's Guide.desktop", "Plankora 2.26 Release Notes.desktop"}));
    const QString userFolder = f.dir_.file("User");
    EXPECT_EQ(QString::fromUtf8(readFile(menu.filePath("Plankora 2.21 User's Guide.desktop"))),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Plankora 2.21 User's Guide\n"
              "Exec=xdg-open \"" + userFolder + "/Plankora 2.21 User's Guide.pdf\"\nPath=" + userFolder +
                  "\nTerminal=false\nCategories=Office;Documentation;\n");
}

// A start-menu entry the disk did not keep (the sync of its folder fails
// while the User's Guide entry is made): the update is made, and its
// message names the entry missing and why. The next run from the update's
// folder makes it and says so, changing nothing else; the run after that
// finds nothing missing.
TEST(PatchwellRun, AStartMenuEntryTheDiskDidNotKeepIsNamedAndMadeByTheNextRun) {
    PatchwellFixture f;
    const QString menu = f.applications() + "/Kestavorin/Plankora/";
    const QString guide = menu + "Plankora 2.21 User's Guide.desktop";
    const QString notes = menu + "Plankora 2.26 Release Notes.desktop";
    std::atomic<bool> failing{true};
    const plankora::test::CallJudge judge([&](const plankora::test::Call& c) {
        // The guide's entry is made first: its folder's syncs fail until the
        // notes' entry is moved in.
        if (c.changesNames() && QByteArray(c.name()).contains("Release Notes.desktop"))
            failing = false;
        return failing && c.syncsFolder("/Kestavorin/Plankora") ? plankora::test::Verdict{plankora::test::Fate::Fails, EIO}
                                                                : plankora::test::Verdict{};
    });
    const std::optional<bool> updated = f.runJudged();
    if (!updated)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    EXPECT_TRUE(*updated);
    expectUpdated(f);
    EXPECT_FALSE(PathPresent(guide));
    EXPECT_TRUE(PathPresent(notes));
    ASSERT_EQ(f.messageTexts().size(), 1);
    const QString told = f.messageTexts()[0];
    EXPECT_TRUE(told.startsWith(msg::kSuccess + kCrLf + kCrLf + msg::kEntriesNotMade.arg(f.update("")) + kCrLf + "    -  " + guide +
                                ": the disk did not keep the change to " + guide))
        << told.toStdString();
    EXPECT_TRUE(told.endsWith(std::strerror(EIO))) << told.toStdString();

    const auto before = f.installation();
    f.prompter.messages.clear();
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kEntriesMade + listed({guide})});
    EXPECT_TRUE(PathPresent(guide));
    auto now = f.installation();
    now.erase("applications/Kestavorin/Plankora/Plankora 2.21 User's Guide.desktop");
    EXPECT_TRUE(now == before);
    EXPECT_EQ(f.runFilesLeft(), QStringList{});

    f.prompter.messages.clear();
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kAlreadyUpdated});
}

// The journal, the backups and the copies of an update made by a disk that
// reports them not made (a network share whose answer was lost): each is
// taken for made, and the update is done and says so, with nothing left
// beside the files, never "no files have been modified" over an empty
// partial journal.
TEST(PatchwellRun, AFileTheDiskMadeButReportedNotMadeIsTakenForMade) {
    PatchwellFixture f;
    std::atomic<int> madeButFailed{0};
    const plankora::test::CallJudge judge([&](const plankora::test::Call& c) {
        if (!c.creates() || !QByteArray(c.name()).endsWith(".partial"))
            return plankora::test::Verdict{};
        ++madeButFailed;
        return plankora::test::Verdict{plankora::test::Fate::DoneButFails, EIO};
    });
    const std::optional<bool> updated = f.runJudged();
    if (!updated)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    EXPECT_TRUE(*updated);
    EXPECT_GT(madeButFailed, 5);
    expectUpdated(f);
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kSuccess});
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
}

TEST(PatchwellRun, DesktopEntriesQuoteWhatTheLauncherWouldReadAsSpecial) {
    const QString entry =
        QString::fromUtf8(PatchwellRun::desktopEntry("Notes", "/data/100% \"new\" $HOME\\x.pdf", "/data"));
    EXPECT_TRUE(entry.contains("Exec=xdg-open \"/data/100%% \\\\\"new\\\\\" \\\\$HOME\\\\\\\\x.pdf\"\n")) << entry.toStdString();
}

// The manifest lists a file with the size and hash of the file beside the
// update folder that the name leads to.
std::function<void(PatchwellFixture&)> listedInManifest(const QString& name) {
    return [name](PatchwellFixture& f) {
        writeFile(f.dir_.file("x"), "a file outside the installation");
        f.manifest.files.push_back({name == "ABSOLUTE" ? f.dir_.file("x") : name, QFileInfo(f.dir_.file("x")).size(),
                                    sha256Of(f.dir_.file("x"))});
        f.manifest.write(f.update(kManifestName));
    };
}

// A file of the update that is missing, of another size or of other bytes
// than the manifest says, or a name in the manifest that could write
// outside its place or names no file of the update (listed whatever the
// file it leads to holds): nothing in the installation changes.
TEST(PatchwellRun, ADamagedUpdateIsRefusedBeforeAnythingChanges) {
    const struct {
        const char* what;
        std::function<void(PatchwellFixture&)> damage;
        const char* file;
    } cases[] = {
        {"a name leading out of the help folder", listedInManifest("Help/../../x"), "Help/../../x"},
        {"a name leading out of the update folder", listedInManifest("../x"), "../x"},
        {"a name leading out further down", listedInManifest("Help/images/../../../x"), "Help/images/../../../x"},
        {"an absolute name", listedInManifest("ABSOLUTE"), "ABSOLUTE"},
        {"an empty part", listedInManifest("Help//x"), "Help//x"},
        {"a part that is a point", listedInManifest("Help/./x"), "Help/./x"},
        {"the help folder as a file", listedInManifest("Help"), "Help"},
        {"a file the update does not have", listedInManifest("Stray.txt"), "Stray.txt"},
        {"a file below a file", listedInManifest("Stockmend/x"), "Stockmend/x"},
        {"missing", [](PatchwellFixture& f) { QFile::remove(f.update("Stockmend")); }, "Stockmend"},
        {"wrong size", [](PatchwellFixture& f) { writeFile(f.update("Help/index.html"), "short"); }, "Help/index.html"},
        {"a help file the manifest does not list",
         [](PatchwellFixture& f) { writeFile(f.update("Help/images/stray.png"), "unlisted"); }, "Help/images/stray.png"},
        {"a help document without files",
         [](PatchwellFixture& f) {
             QDir(f.update("Help")).removeRecursively();
             f.writeManifest();
         },
         "Help"},
        {"wrong hash",
         [](PatchwellFixture& f) {
             QByteArray bytes = readFile(f.update("Quodo.wgs"));
             bytes[0] = 'N';
             writeFile(f.update("Quodo.wgs"), bytes);
         },
         "Quodo.wgs"},
        {"not in the manifest",
         [](PatchwellFixture& f) {
             f.manifest.files.erase(f.manifest.files.begin() + 1);
             f.manifest.write(f.update(kManifestName));
         },
         "TEXT.STM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchwellFixture f;
        c.damage(f);
        const auto before = f.installation();
        const QString mark = f.dir_.file("glossmend-ran");
        qputenv("PATCHWELL_TEST_GLOSSMEND", ("mark:" + mark).toUtf8());

        EXPECT_FALSE(f.run());

        EXPECT_EQ(f.installation(), before);
        EXPECT_TRUE(f.backups().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(mark));
        EXPECT_FALSE(UpdateJournal::existsIn(f.program("")));
        const QString file = QString(c.file) == "ABSOLUTE" ? f.dir_.file("x") : QString(c.file);
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        EXPECT_EQ(f.prompter.messages[0].text, msg::kDamagedUpdate + kCrLf + "    -  " + file + kCrLf +
                                                   "Update is cancelled; no files have been modified.");
    }
}

// A journal whose header cannot be read tells nothing of what its run
// changed; with no backup of it in the update's folder, that run had
// changed nothing. Asked, No changes nothing (Plankora still does not
// start); Yes makes the update afresh.
TEST(PatchwellRun, AJournalThatCannotBeReadWithoutBackupsIsReplacedByTheUpdateOnlyWhenAsked) {
    PatchwellFixture f;
    const QString journal = f.program(UpdateJournal::kFileName);
    writeFile(journal, "not a journal\n");
    const auto before = f.installation();
    const QString offer = msg::kJournalUnusable.arg(journal, "line 1 is damaged") + kCrLf + kCrLf + msg::kStartAfresh.arg(f.update(""));

    f.prompter.answers = {Prompter::Answer::No};
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.installation(), before);
    ASSERT_EQ(f.prompter.questions.size(), 1u);
    EXPECT_EQ(f.prompter.questions[0].text, offer);
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kUnreadableJournal.arg(journal, "line 1 is damaged") + kCrLf + kCrLf + msg::kPutBackDeclined.arg(f.update(""))});

    f.prompter.messages.clear();
    f.prompter.answers = {Prompter::Answer::Yes};
    EXPECT_TRUE(f.run());
    expectUpdated(f);
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kSuccess});
    EXPECT_FALSE(UpdateJournal::existsIn(f.program("")));
}

// Two runs on one installation at once: the second changes nothing, and
// says so, whether the first is a Patchwell of this release (which locks
// the Program folder) or of an earlier one (which kept a lock file there).
TEST(PatchwellRun, ASecondRunOnTheSameInstallationIsRefused) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier Patchwell" : "this Patchwell");
        PatchwellFixture f;
        const auto before = f.installation();
        QLockFile first(f.program("Patchwell.lock"));
        const int folder = ::open(QFile::encodeName(f.program("")).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        if (earlier)
            ASSERT_TRUE(first.tryLock(0));
        else
            ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(f.run());
        first.unlock();
        ::close(folder);
        EXPECT_EQ(f.installation(), before);
        EXPECT_EQ(f.messageTexts(), QStringList{msg::kAlreadyRunning});
    }
}

// A run killed at its very last moment, once its journal is gone, leaves no
// lock behind; nor does one killed part way, which the next run finishes.
// A lock file an earlier Patchwell left when it was stopped is taken over
// and removed.
TEST(PatchwellRun, AStoppedRunLeavesNoLockAndOneAnEarlierPatchwellLeftGoes) {
    const int last = static_cast<int>(momentsOfARun().size());
    for (const int moment : {last, last / 2}) {
        SCOPED_TRACE(moment);
        PatchwellFixture f;
        ASSERT_TRUE(f.runStopped(QString("#%1").arg(moment)));
        EXPECT_FALSE(PathPresent(f.program("Patchwell.lock")));
        EXPECT_EQ(f.run(), moment != last);
        EXPECT_EQ(f.runFilesLeft(), QStringList{});
    }
    PatchwellFixture f;
    writeFile(f.program("Patchwell.lock"), "999999999\nPatchwell\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    EXPECT_TRUE(f.run()) << f.messageTexts().join("\n").toStdString();
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
}

TEST(PatchwellRun, AMissingManifestIsADamagedUpdate) {
    PatchwellFixture f;
    const auto before = f.installation();
    QFile::remove(f.update(kManifestName));
    EXPECT_FALSE(f.run());
    EXPECT_EQ(f.installation(), before);
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_TRUE(f.prompter.messages[0].text.startsWith(msg::kDamagedUpdate));
}

// An installed file that comes out missing or of another size after
// Glossmend ran: every file goes back as it was, the files the run added go
// away again, and no backup is left.
TEST(PatchwellRun, AFailedVerificationPutsEveryFileBackAsBefore) {
    const struct {
        const char* what;
        const char* steps;  // with %1 for the installation folder
        QString listed;
    } cases[] = {
        {"wrong size", "truncate:%1/Program/Stockmend", "\r\n    -  Stockmend"},
        {"a help page of the wrong size", "truncate:%1/Program/Help/images/frmMain.png", "\r\n    -  Help/images/frmMain.png"},
        {"missing and wrong size", "remove:%1/User/Plankora 2.21 Tutorial.pdf;truncate:%1/Program/Plankora",
         "\r\n    -  Plankora\r\n    -  Plankora 2.21 Tutorial.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchwellFixture f;
        const auto before = f.installation();
        qputenv("PATCHWELL_TEST_GLOSSMEND", QString::fromUtf8(c.steps).arg(f.dir_.path()).toUtf8());

        EXPECT_FALSE(f.run());

        EXPECT_EQ(f.installation().size(), before.size() + 2);  // the two start-menu entries stay
        auto after = f.installation();
        std::erase_if(after, [](const auto& e) { return e.first.startsWith(QLatin1String("applications/")); });
        EXPECT_EQ(after, before);
        EXPECT_FALSE(QFileInfo::exists(f.user("Plankora 2.26 Release Notes French.pdf")));
        EXPECT_TRUE(f.backups().isEmpty());
        ASSERT_EQ(f.prompter.messages.size(), 2u);
        EXPECT_EQ(f.prompter.messages[0].text, msg::kFailedStart + c.listed + kCrLf + msg::kFailedEnd);
        EXPECT_EQ(f.prompter.messages[0].title, "Unexpected Error!");
        EXPECT_EQ(f.prompter.messages[1].text, allBackMessage(kReplaced));
        EXPECT_EQ(f.prompter.messages[1].icon, Prompter::Icon::Critical);
        EXPECT_EQ(f.statuses.last(), "Error Encountered during [Verifying installed files. Please wait...]");
    }
}

// A copy that did not arrive fails the run even for the messages catalogue,
// whose size is not verified: the new programs would show the old texts.
TEST(PatchwellRun, AFileThatCannotBeCopiedFailsTheRunAndEveryFileGoesBack) {
    PatchwellFixture f;
    QFile::remove(f.program("TEXT.STM"));
    QDir().mkpath(f.program("TEXT.STM"));  // a folder in the way of the copy
    const auto before = f.installation();
    const QString mark = f.dir_.file("glossmend-ran");
    qputenv("PATCHWELL_TEST_GLOSSMEND", ("mark:" + mark).toUtf8());

    EXPECT_FALSE(f.run());

    auto after = f.installation();
    std::erase_if(after, [](const auto& e) { return e.first.startsWith(QLatin1String("applications/")); });
    EXPECT_EQ(after, before);
    EXPECT_FALSE(QFileInfo::exists(mark));
    EXPECT_TRUE(f.backups().isEmpty());
    // The folder in the way was never replaced: it is not named as put back.
    EXPECT_EQ(f.messageTexts(), (QStringList{msg::kFailedStart + "\r\n    -  TEXT.STM\r\n" +
                                                 msg::kCopyCause.arg(f.program("TEXT.STM") + " is a folder where a file goes") +
                                                 kCrLf + msg::kFailedEnd,
                                             allBackMessage(without(kReplaced, {"TEXT.STM"}))}));
}

// A file that cannot be put back keeps its backup, and the operator is told.
// The journal and every backup stay, so Plankora does not start on the
// half-restored installation; once the cause is mended, the next run puts
// the file back and says so.
TEST(PatchwellRun, ABackupThatCannotBePutBackIsKeptAndTheNextRunPutsItBack) {
    PatchwellFixture f;
    const auto before = f.installation();
    qputenv("PATCHWELL_TEST_GLOSSMEND",
            QStringLiteral("remove:%1;mkdir:%1;exit:1").arg(f.program("Stockmend")).toUtf8());

    EXPECT_FALSE(f.run());

    EXPECT_TRUE(f.backups().contains("Stockmend.bak"));
    EXPECT_TRUE(readFile(f.update("Stockmend.bak")).startsWith("old Stockmend"));
    EXPECT_EQ(readFile(f.program("Plankora")).left(12), "old Plankora");  // the others went back
    // One closing message: what is not back and where its backup is, then
    // what was put back.
    ASSERT_EQ(f.prompter.messages.size(), 1u);
    EXPECT_EQ(f.prompter.messages[0].text,
              msg::kNotPutBack + "\r\n    -  " + f.program("Stockmend") + "  (its backup is kept as " +
                  f.update("Stockmend.bak") + "): " + f.program("Stockmend") + " is a folder where a file goes" + kCrLf +
                  msg::kNotPutBackEnd.arg(f.update("")) + kCrLf + kCrLf + msg::kPutBack +
                  listed(without(kReplaced, {"Stockmend"})) + kCrLf + msg::kRemovedAgain +
                  listed({"Plankora 2.26 Release Notes French.pdf"}));
    EXPECT_EQ(f.prompter.messages[0].title, msg::kTitle);
    EXPECT_TRUE(UpdateJournal::existsIn(f.program("")));

    // The folder in the way is cleared, and Patchwell run again.
    QDir(f.program("Stockmend")).removeRecursively();
    f.prompter.messages.clear();
    qunsetenv("PATCHWELL_TEST_GLOSSMEND");

    EXPECT_FALSE(f.run());

    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_TRUE(f.backups().isEmpty());
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kReverted + kCrLf + kCrLf + msg::kPutBack +
                                            listed({"Stockmend"})});
}

// A program file that cannot be written (as on a read-only program folder;
// here its copy beside it cannot be written): the file stays as it was and
// is named neither as put back nor as lost, every file the run did replace
// is put back and named, no backup is left, and the closing message says
// the installation is as before.
TEST(PatchwellRun, AProgramFileThatCannotBeReplacedStaysAndTheOthersAreNamedAsPutBack) {
    PatchwellFixture f;
    const QString partial = PartialName(f.program("Stockmend"));
    f.settings.fault = [&](const QString& path, qint64) { return path == partial ? EACCES : 0; };
    const auto before = f.installation();

    EXPECT_FALSE(f.run());

    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_TRUE(f.backups().isEmpty());
    ASSERT_EQ(f.prompter.messages.size(), 2u);
    EXPECT_EQ(f.prompter.messages[0].text, msg::kFailedStart + listed({"Stockmend"}) + kCrLf +
                                               msg::kCopyCause.arg(partial + ": " + std::strerror(EACCES)) + kCrLf +
                                               msg::kFailedEnd);
    EXPECT_EQ(f.prompter.messages[1].text, allBackMessage(without(kReplaced, {"Stockmend"})));
    EXPECT_EQ(f.prompter.messages[1].title, msg::kTitle);
    EXPECT_EQ(f.statuses.last(), "Error Encountered during [Copying new Presets file and Release Notes. Please wait...]");
}

// No file can grow past a few kilobytes, as on a disk that is full: the two
// large files of the update fail part way through their copies. They stay as
// they were; the files that did arrive are put back and named.
TEST(PatchwellRun, ADiskThatFillsDuringTheCopiesLeavesTheInstallationAsBeforeAndSaysSo) {
    PatchwellFixture f;
    const auto before = f.installation();
    ASSERT_GT(QFileInfo(f.update("Glossmend")).size(), 6000);
    ASSERT_GT(QFileInfo(f.update("ProdXLT.stm")).size(), 6000);

    bool updated = true;
    {
        // Writes past the limit fail with an error instead of a signal.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit full = previous;
        full.rlim_cur = 6000;
        // The disk fills once the backups are made.
        f.settings.at = [&](const char* moment) {
            if (QString(moment) == "journal" && UpdateJournal::read(f.program(""))->has("dealer-links"))
                setrlimit(RLIMIT_FSIZE, &full);
        };
        updated = f.run();
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

    EXPECT_FALSE(updated);
    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_TRUE(f.backups().isEmpty());
    // The cause is named: here the size limit, on a full disk "the disk that
    // holds ... is full".
    EXPECT_EQ(f.messageTexts(), (QStringList{msg::kFailedStart + listed({"Glossmend", "ProdXLT.stm"}) + kCrLf +
                                                 msg::kCopyCause.arg(f.program("Glossmend.partial") + ": File too large") + kCrLf +
                                                 msg::kCopyCause.arg(f.database("ProdXLT.stm.partial") + ": File too large") +
                                                 kCrLf + msg::kFailedEnd,
                                             allBackMessage(without(kReplaced, {"Glossmend", "ProdXLT.stm"}))}));
}

TEST(PatchwellRun, AFailingGlossmendIsAFailureAndItsTranslationDatabaseIsPutBack) {
    for (const char* ending : {"exit:3", "crash"}) {
        SCOPED_TRACE(ending);
        PatchwellFixture f;
        const auto before = f.installation();
        qputenv("PATCHWELL_TEST_GLOSSMEND",
                QStringLiteral("truncate:%1;%2").arg(f.database("XltProd.stm"), QString::fromUtf8(ending)).toUtf8());

        EXPECT_FALSE(f.run());

        auto after = f.installation();
        std::erase_if(after, [](const auto& e) { return e.first.startsWith(QLatin1String("applications/")); });
        EXPECT_EQ(after, before);
        EXPECT_TRUE(f.backups().isEmpty());
        EXPECT_EQ(f.messageTexts(), QStringList{allBackMessage(kReplaced + QStringList{"XltProd.stm"})});
        EXPECT_EQ(f.statuses.last(), "Error Encountered during [Updating Translation Database. Please wait...]");
    }
}

TEST(PatchwellRun, ABackupThatCannotBeWrittenStopsTheRunBeforeAnyCopy) {
    PatchwellFixture f;
    const auto before = f.installation();
    // A folder where the backup of Stockmend would go.
    QDir().mkpath(f.update("Stockmend.bak"));

    EXPECT_FALSE(f.run());

    EXPECT_EQ(f.installation(), before);
    // The backups that were made are gone again; the folder in the way stays.
    EXPECT_EQ(f.backups(), QStringList{"Stockmend.bak"});
    EXPECT_TRUE(QFileInfo(f.update("Stockmend.bak")).isDir());
    // The box says why.
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kError + kCrLf + kCrLf +
                                            msg::kBackupNotMade.arg(f.update("Stockmend.bak") + " is a folder where a file goes")});
    EXPECT_EQ(f.statuses.last(), "Error Encountered during [Backing up files to be updated. Please wait...]");
}

TEST(PatchwellRun, ReadOnlyInstalledFilesAreMadeWritableAndReplaced) {
    PatchwellFixture f;
    QFile::setPermissions(f.program("Stockmend"), QFileDevice::ReadOwner);
    EXPECT_TRUE(f.run());
    EXPECT_EQ(readFile(f.program("Stockmend")), readFile(f.update("Stockmend")));
    EXPECT_FALSE(HasFileAttribute(f.program("Stockmend"), ReadOnly));
}

// An installed file that is a second name (a hard link) of a read-only
// file elsewhere: the update replaces the name, and the file elsewhere
// keeps its access and its bytes.
TEST(PatchwellRun, AnInstalledFileLinkedToAReadOnlyFileElsewhereLeavesThatFileAsItWas) {
    PatchwellFixture f;
    const QString elsewhere = f.dir_.file("elsewhere/Stockmend");
    writeFile(elsewhere, programBytes(QStringLiteral("2.25"), "another installation's Stockmend"));
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::remove(f.program("Stockmend")));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(f.program("Stockmend")).constData()), 0);
    const QByteArray bytes = readFile(elsewhere);

    EXPECT_TRUE(f.run()) << f.messageTexts().join("\n").toStdString();

    EXPECT_EQ(readFile(f.program("Stockmend")), readFile(f.update("Stockmend")));
    EXPECT_EQ(readFile(elsewhere), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(elsewhere).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// The checks before anything changes: each refusal shows its message and
// leaves the installation as it was.
TEST(PatchwellRun, TheInstallationChecksRefuseWithTheirMessages) {
    const struct {
        const char* what;
        std::function<void(PatchwellFixture&)> change;
        QString message;
    } cases[] = {
        {"no installation key", [](PatchwellFixture& f) { f.keys().deleteKey("Software\\Kestavorin\\Plankora"); },
         msg::kNotFound},
        {"INI without User", [](PatchwellFixture& f) { IniFile(f.iniPath()).write("DIRECTORIES", "User", ""); },
         msg::kNotFound},
        {"INI folder that does not exist",
         [](PatchwellFixture& f) { IniFile(f.iniPath()).write("DIRECTORIES", "Program", "/no/such/folder/"); },
         msg::kNotFound},
        {"continent with a space",
         [](PatchwellFixture& f) { f.keys().setValue("Software\\Kestavorin", "Continent", KeyValue::text("1 ")); },
         msg::kWrongRegion},
        {"continent as a number",
         [](PatchwellFixture& f) { f.keys().setValue("Software\\Kestavorin", "Continent", KeyValue::number(1)); },
         msg::kWrongRegion},
        {"continent 2",
         [](PatchwellFixture& f) { f.keys().setValue("Software\\Kestavorin", "Continent", KeyValue::text("2")); },
         msg::kWrongRegion},
        {"no shared path", [](PatchwellFixture& f) { f.keys().deleteValue("Software\\Kestavorin", "KVSharedPath"); },
         msg::kNotFound},
        {"empty shared path",
         [](PatchwellFixture& f) { f.keys().setValue("Software\\Kestavorin", "KVSharedPath", KeyValue::text("  ")); },
         msg::kNotFound},
        {"Plankora missing", [](PatchwellFixture& f) { QFile::remove(f.program("Plankora")); }, msg::kNotFound},
        {"release 2.20", [](PatchwellFixture& f) { writeFile(f.program("Plankora"), programBytes("2.20")); },
         msg::kNotFound},
        {"no version block", [](PatchwellFixture& f) { writeFile(f.program("Plankora"), programBytes("")); },
         msg::kNotFound},
        {"already 2.26, its start-menu entries made",
         [](PatchwellFixture& f) {
             writeFile(f.program("Plankora"), programBytes("2.26"));
             for (const char* entry : {"Plankora 2.21 User's Guide.desktop", "Plankora 2.26 Release Notes.desktop"})
                 writeFile(f.applications() + "/Kestavorin/Plankora/" + entry, "an entry");
         },
         msg::kAlreadyUpdated},
        {"no product file", [](PatchwellFixture& f) { QFile::remove(f.database("ProdXLT.stm")); }, msg::kUnknownProducts},
        {"product file of another size",
         [](PatchwellFixture& f) { writeFile(f.database("ProdXLT.stm"), QByteArray(4000, 'p')); }, msg::kUnknownProducts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchwellFixture f;
        c.change(f);
        const auto before = f.installation();

        EXPECT_FALSE(f.run());

        EXPECT_EQ(f.installation(), before);
        EXPECT_TRUE(f.backups().isEmpty());
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        EXPECT_EQ(f.prompter.messages[0].text, c.message);
        EXPECT_EQ(f.prompter.messages[0].title, "Plankora 2.26");
    }
}

TEST(PatchwellRun, TheINIWithoutUserStillShowsTheInstallationFound) {
    PatchwellFixture f;
    IniFile(f.iniPath()).write("DIRECTORIES", "User", "");
    EXPECT_FALSE(f.run());
    EXPECT_TRUE(f.statuses.contains("Plankora installation found."));
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kNotFound});
}

TEST(PatchwellRun, AcceptedReleasesAndProductFiles) {
    for (const char* release : {"2.02", "2.21", "2.25"}) {
        SCOPED_TRACE(release);
        PatchwellFixture f;
        writeFile(f.program("Plankora"), programBytes(release));
        EXPECT_TRUE(f.run());
        EXPECT_EQ(f.messageTexts(), QStringList{msg::kSuccess});
    }
    PatchwellFixture f;  // the update's own catalogue file is accepted too
    writeFile(f.database("ProdXLT.stm"), QByteArray(8192, 'x'));
    EXPECT_TRUE(f.run());
}

TEST(PatchwellRun, FindPlankoraFillsTheRunStateWithFoldersEndingInASeparator) {
    PatchwellFixture f;
    f.keys().setValue("Software\\Kestavorin", "KVSharedPath", KeyValue::text("  " + f.dir_.file("Shared") + "  "));
    IniFile(f.iniPath()).write("DIRECTORIES", "User", "  " + f.dir_.file("User") + "  ");
    PatchwellRun r(f.prompter, f.settings);
    ASSERT_TRUE(r.FindPlankora());
    EXPECT_EQ(r.UserDir(), f.dir_.file("User/"));
    EXPECT_EQ(r.ProgramDir(), f.dir_.file("Program/"));
    EXPECT_EQ(r.DatabaseDir(), f.dir_.file("Database/"));
    EXPECT_EQ(r.SharedDir(), f.dir_.file("Shared/"));
    EXPECT_EQ(r.ContinentCode(), "1");
}

// Stopped after Glossmend, with a file of the update then found damaged:
// the next run cannot finish the update, so it puts every file back and
// says why.
TEST(PatchwellInterrupted, AnUpdateThatCannotBeFinishedIsPutBack) {
    PatchwellFixture f;
    const auto before = f.installation();
    ASSERT_TRUE(f.runStopped("glossmend-ended"));
    writeFile(f.update("Stockmend"), "damaged after the run was stopped");

    EXPECT_FALSE(f.run());

    EXPECT_EQ(withoutEntries(f.installation()), before);
    EXPECT_EQ(f.runFilesLeft(), QStringList{});
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kDamagedUpdate + listed({"Stockmend"}) +
                                            kCrLf + kCrLf + allBackMessage(kReplaced)});
}

// The update the build makes: its manifest lists every file the updater
// replaces with its size and hash, and the release Plankora carries.
TEST(BuiltUpdate, ItsManifestMatchesItsFiles) {
    const QString folder = QStringLiteral(PLANKORA_UPDATE_DIR);
    const auto manifest = UpdateManifest::read(folder + "/" + kManifestName);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->release, PLANKORA_RELEASE);
    EXPECT_EQ(GetFileVersion(folder + "/Plankora"), PLANKORA_RELEASE);
    EXPECT_EQ(manifest->productSizes.front(), QFileInfo(folder + "/ProdXLT.stm").size());
    QStringList names;
    for (const auto& f : PatchwellRun::kFiles) {
        if (!f.shipped)
            continue;
        if (!f.folder)
            names << f.name;
        for (const QString& file : f.folder ? FilesBelow(folder + "/" + f.name) : QStringList{})
            names << QString(f.name) + "/" + file;
    }
    EXPECT_TRUE(names.contains("Help/index.html"));
    for (const char* retired : PatchwellRun::kRetiredFiles)
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + retired)) << retired;
    for (const QString& name : names) {
        const auto* entry = manifest->file(name);
        ASSERT_TRUE(entry) << name.toStdString();
        EXPECT_EQ(entry->size, QFileInfo(folder + "/" + name).size()) << name.toStdString();
        EXPECT_EQ(entry->sha256, sha256Of(folder + "/" + name)) << name.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder + "/Patchwell").isExecutable());
    // What no release before had, by the set-up's table of installed files.
    EXPECT_EQ(manifest->newFiles, UpdateManifest::newWithThisRelease());
}

// The update the build makes, laid over an installation the set-up made
// with an earlier Plankora: the real Glossmend runs and every file arrives.
TEST(BuiltUpdate, UpdatesAnInstallationLaidOutByTheSetUp) {
    plankora::test::TempFolder dir;
    const QString install = dir.file("plankora");
    const QString config = dir.file("config");
    setup::layOutInstallation(plankora::test::stageFolder(), install, config + "/Plankora.INI",
                              [] { return QString("Chosen-At-Setup"); });
    writeFile(install + "/Program/Plankora", programBytes("2.24"));
    const QString built = QStringLiteral(PLANKORA_UPDATE_DIR);
    // The set-up leaves the catalogue file it filled the translation database from.
    ASSERT_EQ(sha256Of(install + "/Database/ProdXLT.stm"), sha256Of(built + "/ProdXLT.stm"));
    // The update is run from a copy: its backups go into the update's folder.
    const QString update = dir.file("update");
    QDir().mkpath(update);
    for (const auto& name : QDir(built).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(built + "/" + name, update + "/" + name)) << name.toStdString();
    ASSERT_TRUE(CopyFolder(built + "/Help", update + "/Help"));

    plankora::test::ScriptedPrompter prompter;
    PatchwellSettings settings{update, config + "/Plankora.INI", config, dir.file("applications"), 0, 0, {}};
    // Glossmend finds the databases through the same configuration folder.
    const QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", config.toUtf8());
    EXPECT_TRUE(PatchwellRun(prompter, settings).Run());
    qputenv("PLANKORA_CONFIG_DIR", previousConfig);

    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, msg::kSuccess);
    EXPECT_EQ(GetFileVersion(install + "/Program/Plankora"), PLANKORA_RELEASE);
    EXPECT_EQ(sha256Of(install + "/Program/Plankora"), sha256Of(built + "/Plankora"));
    EXPECT_EQ(sha256Of(install + "/User/Plankora 2.21 User's Guide.pdf"), sha256Of(built + "/Plankora 2.21 User's Guide.pdf"));
    EXPECT_EQ(sha256Of(install + "/Shared/Quodo.wgs"), sha256Of(built + "/Quodo.wgs"));
    EXPECT_EQ(snapshot(install + "/Program/Help"), snapshot(built + "/Help"));
    EXPECT_TRUE(QDir(update).entryList({"*.bak"}, QDir::Files | QDir::Dirs).isEmpty());
}

TEST(UpdateManifest, ReadsBackWhatItWroteAndRefusesWhatItDoesNotKnow) {
    plankora::test::TempFolder dir;
    UpdateManifest m;
    m.release = "2.26";
    m.acceptedVersions = {"2.02", "2.25"};
    m.productSizes = {73728, 491520};
    m.files = {{"Plankora 2.21 User's Guide.pdf", 12, QByteArray(64, 'a')}, {"TEXT.STM", 0, QByteArray(64, '0')}};
    m.newFiles = {"Plankora 2.26 Release Notes French.pdf"};
    m.write(dir.file("m"));
    EXPECT_EQ(UpdateManifest::read(dir.file("m")), m);
    EXPECT_EQ(m.file("text.stm"), &m.files[1]);
    EXPECT_TRUE(m.isNew("plankora 2.26 release notes french.pdf"));
    EXPECT_FALSE(m.isNew("Plankora"));

    for (const char* bad : {"release 2.26\nfile abc 12 x\n", "release 2.26\nsomething else\n", "accepts 2.25\n", "release 2.26\nnew \n",
                            "release 2.26\nfile " "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz 1 x\n"}) {
        writeFile(dir.file("bad"), bad);
        QString why;
        EXPECT_FALSE(UpdateManifest::read(dir.file("bad"), &why)) << bad;
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_FALSE(UpdateManifest::read(dir.file("missing")));

    // A file is new only where no release before had it: never the program
    // or its messages, nor a file the set-up installs; and only a file the
    // update brings. Written or read, such a line is refused.
    const struct {
        const char* name;
        const char* why;  // empty: it may be new
    } news[] = {
        {"Plankora", "Plankora is in every installation of Plankora, and is never new"},
        {"text.stm", "text.stm is in every installation of Plankora, and is never new"},
        {"Help", "the releases before installed Help (Program/Help)"},
        {"Stockmend", "the releases before installed Stockmend (Program/Stockmend)"},
        {"ProdXLT.stm", "the releases before installed ProdXLT.stm (Database/ProdXLT.stm)"},
        {"XltProd.stm", "XltProd.stm is no file the update brings"},
        {"Stray.txt", "Stray.txt is no file the update brings"},
        {"Plankora 2.21 Tutorial.pdf", ""},
        {"Quodo.wgs", ""},
    };
    for (const auto& n : news) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(UpdateManifest::newRefusal(n.name), n.why);
        writeFile(dir.file("new"), QByteArray("release 2.26\nnew ") + n.name + "\n");
        QString why;
        const auto read = UpdateManifest::read(dir.file("new"), &why);
        EXPECT_EQ(read.has_value(), QString(n.why).isEmpty());
        if (!read) {
            EXPECT_EQ(why, "line 2 of " + dir.file("new") + " lists " + n.name + " as new, but " + n.why);
        }
        UpdateManifest withNew = m;
        withNew.newFiles = {n.name};
        if (QString(n.why).isEmpty()) {
            EXPECT_NO_THROW(withNew.write(dir.file("written")));
        } else {
            EXPECT_THROW(withNew.write(dir.file("written")), std::runtime_error);
        }
    }
    // Those the update the build makes calls new: what the set-up does not
    // lay out.
    EXPECT_EQ(UpdateManifest::newWithThisRelease(),
              (QStringList{"Plankora 2.21 Tutorial.pdf", "Plankora 2.21 User's Guide.pdf", "Plankora 2.26 Release Notes.pdf",
                           "Plankora 2.26 Release Notes French.pdf", "Quodo.wgs"}));

    // A file listed twice must be listed the same: another size or SHA-256
    // leaves which one is meant open.
    const QByteArray first = "file " + QByteArray(64, 'a') + " 12 TEXT.STM\n";
    writeFile(dir.file("twice"), "release 2.26\n" + first + first);
    ASSERT_TRUE(UpdateManifest::read(dir.file("twice")));
    EXPECT_EQ(UpdateManifest::read(dir.file("twice"))->files.size(), 1u);
    for (const QByteArray& again : {"file " + QByteArray(64, 'b') + " 12 TEXT.STM\n", "file " + QByteArray(64, 'a') + " 13 text.stm\n"}) {
        writeFile(dir.file("twice"), "release 2.26\n" + first + again);
        QString why;
        EXPECT_FALSE(UpdateManifest::read(dir.file("twice"), &why)) << again.toStdString();
        EXPECT_EQ(why, "line 3 of " + dir.file("twice") + " lists " + QString::fromUtf8(again.mid(73).trimmed()) +
                           " again, with another size or SHA-256");
    }
}

}  // namespace
