// What Patchwell finds in its way and must not trust: a journal of an
// earlier run that names places outside the installation or is cut short,
// symbolic links planted where it writes, and backups lost since a run was
// stopped. Beside the installation lies a folder no run may touch.

#include "PatchwellFixture.h"

#include "app/Startup.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;
namespace msg = plankora::patchwell::messages;

namespace {

// A folder beside the installation that no run may change: a program, a
// backup and a help folder of its own, as another installation or another
// update's folder would hold them.
struct Outside {
    explicit Outside(const PatchwellFixture& f) : folder(f.dir_.file("outside")) {
        writeFile(file("Plankora"), programBytes("2.25", "another installation's Plankora"));
        writeFile(file("TEXT.STM"), "another installation's messages");
        writeFile(file("Plankora.bak"), "another update's backup");
        writeFile(file("Help/index.html"), "a help page shared with other programs");
        before = snapshot(folder);
    }
    QString file(const QString& name) const { return folder + "/" + name; }
    bool untouched() const { return snapshot(folder) == before; }

    QString folder;
    std::map<QString, QByteArray> before;
};

// What a run keeps only while it runs, in the installation and the update's
// folder (the folder beside them holds a backup of its own).
QStringList runFilesLeft(const PatchwellFixture& f) {
    QStringList left = f.runFilesLeft();
    left.removeIf([](const QString& path) { return path.startsWith("outside/"); });
    return left;
}

// Everything below the fixture's folder, the update's included: names and
// sizes, for a look after each of many runs.
std::map<QString, qint64> sizes(const PatchwellFixture& f) {
    std::map<QString, qint64> entries;
    QDirIterator it(f.dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[QDir(f.dir_.path()).relativeFilePath(path)] = QFileInfo(path).size();
    }
    return entries;
}

// The run stopped once the new Plankora is in place: its backups made, the
// dealer's links kept, the first copy made.
void stopAfterTheProgramWasReplaced(PatchwellFixture& f) {
    const QStringList& moments = momentsOfARun();
    const qsizetype links = moments.indexOf("journal", moments.indexOf("journal") + 1);
    const qsizetype replaced = moments.indexOf("after-move", links);
    ASSERT_GT(links, 0);
    ASSERT_GT(replaced, links);
    ASSERT_TRUE(f.runStopped(QString("#%1").arg(replaced + 1))) << f.childOutput.toStdString();
    ASSERT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
    ASSERT_NE(readFile(f.program("TEXT.STM")), readFile(f.update("TEXT.STM")));
    // The stopped run leaves no lock behind.
    ASSERT_FALSE(PathPresent(f.program("Patchwell.lock")));
}

// The journal rewritten whole (so it reads as written by a run) with the
// change made.
void rewriteJournal(const PatchwellFixture& f, const std::function<void(QJsonObject&, std::vector<QJsonObject>&)>& change) {
    const auto journal = UpdateJournal::read(f.program(""));
    ASSERT_TRUE(journal && !journal->damaged());
    QJsonObject header = journal->header();
    std::vector<QJsonObject> entries = journal->entries();
    change(header, entries);
    writeFile(UpdateJournal::pathIn(f.program("")), UpdateJournal::text(header, entries));
}

// The table of files of the backups entry, changed.
std::function<void(QJsonObject&, std::vector<QJsonObject>&)> changeTable(const std::function<void(QJsonArray&)>& change) {
    return [change](QJsonObject&, std::vector<QJsonObject>& entries) {
        QJsonArray files = entries[0]["files"].toArray();
        change(files);
        entries[0]["files"] = files;
    };
}

// The row of the table for the file, changed.
std::function<void(QJsonObject&, std::vector<QJsonObject>&)> changeRow(const QString& name,
                                                                       const std::function<void(QJsonObject&)>& change) {
    return changeTable([name, change](QJsonArray& files) {
        for (auto&& value : files) {
            QJsonObject row = value.toObject();
            if (row["name"].toString() == name) {
                change(row);
                value = row;
            }
        }
    });
}

// A journal that names places outside the installation (or a file's place
// under another letter case, which is another file on this system),
// another update's folder, another release, a table that lacks files, or
// steps Patchwell never takes: the run acts on none of it. It says which
// line it refused and offers to put the files back from the backups in
// this update's folder; answered No, nothing in the installation, the
// update's folder or the folder beside them changes (the journal stays, so
// Plankora does not start).
TEST(PatchwellUntrusted, AJournalThatNamesAnythingButThisInstallationIsRefused) {
    using Change = std::function<void(QJsonObject&, std::vector<QJsonObject>&)>;
    const struct {
        const char* what;
        std::function<Change(const PatchwellFixture&, const Outside&)> change;
        // The refusal's reason, with %1 for the outside folder and %2 for
        // the fixture's folder.
        const char* reason;
    } cases[] = {
        {"another update folder", [](auto&, const Outside& o) -> Change {
             return [&o](QJsonObject& h, auto&) { h["update"] = o.folder + "/"; };
         },
         "line 1 keeps the backups in %1/, and this update's folder is %2/update/"},
        {"another release", [](auto&, auto&) -> Change { return [](QJsonObject& h, auto&) { h["release"] = "2.25"; }; },
         "line 1 records an update to Plankora 2.25, and this is the update to 2.26"},
        {"the User folder outside", [](auto&, const Outside& o) -> Change {
             return [&o](QJsonObject& h, auto&) { h["User"] = o.folder; };
         },
         "line 1 names %1/ as the User folder, and the installation's is %2/User/"},
        {"the program outside", [](auto&, const Outside& o) {
             return changeRow("Plankora", [&o](QJsonObject& r) { r["path"] = o.file("Plankora"); });
         },
         "line 2 gives %1/Plankora as the place of Plankora, which is not its place in the installation (%2/Program/Plankora)"},
        {"a place under another letter case, which is another file here", [](const PatchwellFixture& f, auto&) {
             return changeRow("TEXT.STM", [&f](QJsonObject& r) { r["path"] = f.program("text.stm"); });
         },
         "line 2 gives %2/Program/text.stm as the place of TEXT.STM, which is not its place in the installation "
         "(%2/Program/TEXT.STM)"},
        {"a place that leads out", [](const PatchwellFixture& f, auto&) {
             return changeRow("TEXT.STM", [&f](QJsonObject& r) { r["path"] = f.program("../outside/TEXT.STM"); });
         },
         "line 2 gives %2/Program/../outside/TEXT.STM as the place of TEXT.STM, which is not its place in the installation "
         "(%2/Program/TEXT.STM)"},
        {"an empty table", [](auto&, auto&) { return changeTable([](QJsonArray& files) { files = QJsonArray(); }); },
         "line 2 lacks Plankora, a file this update handles"},
        {"a short table", [](auto&, auto&) { return changeTable([](QJsonArray& files) { files.removeLast(); }); },
         "line 2 lacks XltProd.stm-shm, a file this update handles"},
        {"no table", [](auto&, auto&) -> Change { return [](auto&, auto& e) { e[0].remove("files"); }; },
         "line 2 has no table of files"},
        {"a file twice", [](auto&, auto&) { return changeTable([](QJsonArray& files) { files.append(files.first()); }); },
         "line 2 names Plankora twice"},
        {"a file of no update", [](auto&, const Outside& o) {
             return changeTable([&o](QJsonArray& files) {
                 files.append(QJsonObject{{"name", "../outside/TEXT.STM"}, {"path", o.file("TEXT.STM")}, {"existed", false}});
             });
         },
         "line 2 names a file this update does not handle (\"../outside/TEXT.STM\")"},
        {"not said whether it was there", [](auto&, auto&) {
             return changeRow("Stockmend", [](QJsonObject& r) { r["existed"] = "no"; });
         },
         "line 2 does not say whether Stockmend was there before the update"},
        {"a step name altered", [](auto&, auto&) -> Change { return [](auto&, auto& e) { e[1]["step"] = "dealer-linkz"; }; },
         "line 3 records a step Patchwell does not take (\"dealer-linkz\")"},
        {"a step it had not reached", [](auto&, auto&) -> Change {
             return [](auto&, auto& e) { e.push_back(QJsonObject{{"step", "verified"}}); };
         },
         "line 4 records the step \"verified\" before the step \"glossmend\""},
        {"the backups after another step", [](auto&, auto&) -> Change { return [](auto&, auto& e) { std::swap(e[0], e[1]); }; },
         "line 2 records the step \"dealer-links\" before the step \"backups\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchwellFixture f;
        const Outside outside(f);
        stopAfterTheProgramWasReplaced(f);
        rewriteJournal(f, c.change(f, outside));
        const auto before = snapshot(f.dir_.path());

        EXPECT_FALSE(f.run());

        EXPECT_TRUE(outside.untouched());
        EXPECT_EQ(snapshot(f.dir_.path()), before);
        const QString reason = QString::fromUtf8(c.reason).replace("%1", outside.folder).replace("%2", f.dir_.path());
        const QString journal = UpdateJournal::pathIn(f.program(""));
        ASSERT_EQ(f.prompter.questions.size(), 1u);
        EXPECT_EQ(f.prompter.questions[0].text,
                  msg::kJournalUnusable.arg(journal, reason) + kCrLf + kCrLf + msg::kPutBackFromBackups.arg(f.update("")));
        EXPECT_EQ(f.messageTexts(), QStringList{msg::kUnreadableJournal.arg(journal, reason) + kCrLf + kCrLf + msg::kPutBackDeclined.arg(f.update(""))});
    }
}

// A journal cut at any byte, at the end of a line included: the run takes
// it for neither a whole journal nor one that had not begun, refuses it and
// changes nothing.
TEST(PatchwellUntrusted, AJournalCutAtAnyByteIsRefusedAndNothingChanges) {
    PatchwellFixture f;
    const Outside outside(f);
    stopAfterTheProgramWasReplaced(f);
    const QString path = UpdateJournal::pathIn(f.program(""));
    const QByteArray whole = readFile(path);
    const auto before = snapshot(f.dir_.path());
    const QString refused = msg::kUnreadableJournal.arg(path, "%1");
    const QString refusedStart = refused.left(refused.indexOf("%1"));
    for (qsizetype size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        writeFile(path, whole.left(size));
        const auto listed = sizes(f);
        f.prompter.messages.clear();

        EXPECT_FALSE(f.run());

        ASSERT_EQ(f.prompter.messages.size(), 1u);
        EXPECT_TRUE(f.prompter.messages[0].text.startsWith(refusedStart)) << f.prompter.messages[0].text.toStdString();
        // Which line, or that there is none.
        EXPECT_TRUE(f.prompter.messages[0].text.contains(size == 0 ? "it is empty" : "line "))
            << f.prompter.messages[0].text.toStdString();
        ASSERT_EQ(sizes(f), listed);
    }
    writeFile(path, whole);
    EXPECT_EQ(snapshot(f.dir_.path()), before);
    EXPECT_TRUE(outside.untouched());

    // The whole journal: the stopped update is finished.
    f.prompter.messages.clear();
    EXPECT_TRUE(f.run());
    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kSuccess});
    EXPECT_TRUE(outside.untouched());
}

// A symbolic link planted where the run writes a partial copy, keeps a
// backup or a folder aside, or where a file or folder of the installation
// stands, leading outside: a link where the run only writes beside is
// removed as a link and the update is made; a link in the place of a file
// or folder of the installation stops the run before anything changes.
// Nothing outside is ever written, emptied or removed.
TEST(PatchwellUntrusted, ALinkWhereTheRunWritesIsRemovedAsALinkOrStopsTheRun) {
    const struct {
        const char* planted;  // below the fixture's folder
        bool folder;          // leading to the outside folder, else to a file
        bool stops;
    } cases[] = {
        {"Program/Plankora", false, true},
        {"Program/Plankora.partial", false, false},
        {"Program/Plankora.partial", true, false},
        {"update/Plankora.bak", false, false},
        {"update/Plankora.bak.partial", false, false},
        {"Program/Help", true, true},
        {"Program/Help.partial", true, false},
        {"Program/Help.plankora-old", true, false},
        {"update/Help.bak", true, false},
        {"update/Help.bak.partial", true, false},
        {"update/Help.bak.plankora-old", true, false},
        {"User/Plankora 2.21 Tutorial.pdf", false, true},
        {"User/Plankora 2.21 Tutorial.pdf.partial", false, false},
        {"User/Plankora 2.26 Release Notes French.pdf", false, true},
        {"update/Plankora 2.21 Tutorial.pdf.bak", false, false},
        {"update/Plankora 2.26 Release Notes French.pdf.bak", false, false},
        {"Database/ProdXLT.stm", false, true},
        {"Database/ProdXLT.stm.partial", false, false},
        {"Database/XltProd.stm", false, true},
        {"update/XltProd.stm.bak.partial", false, false},
        {"Shared/Quodo.wgs", false, true},
        {"Shared/Quodo.wgs.partial", false, false},
        {"update/Quodo.wgs.bak", false, false},
        {"update/CatalogueLink.bak.partial", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + (c.folder ? " to a folder" : " to a file"));
        PatchwellFixture f;
        const Outside outside(f);
        const QString planted = f.dir_.file(c.planted);
        if (c.stops) {
            // It stands in the place of the installation's own file.
            if (!QFile::remove(planted))
                QDir(planted).removeRecursively();
        }
        ASSERT_TRUE(QFile::link(c.folder ? outside.file("Help") : outside.file("TEXT.STM"), planted));
        const auto before = f.installation();

        const bool updated = f.run();

        EXPECT_TRUE(outside.untouched());
        if (c.stops) {
            EXPECT_FALSE(updated);
            EXPECT_EQ(f.installation(), before);
            EXPECT_EQ(KindOf(planted), PathKind::Link);
            EXPECT_EQ(f.messageTexts(), QStringList{msg::kLinksInTheWay + listed({planted}) + kCrLf + msg::kLinksInTheWayEnd});
        } else {
            EXPECT_TRUE(updated) << f.messageTexts().join("\n").toStdString();
            EXPECT_NE(KindOf(planted), PathKind::Link);
            EXPECT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
            EXPECT_EQ(snapshot(f.program("Help")), snapshot(f.update("Help")));
            EXPECT_EQ(runFilesLeft(f), QStringList{});
        }
    }
}

// A journal whose table says a file was not there before the update, and
// whose first line keeps no print of it, while the update's own files are
// damaged: Stockmend, which the stopped run had not replaced yet, is not the
// update's copy; the translation database is no file the update ships, so
// never its copy. Neither way can be proven, so nothing changes: the message
// names the file and the damaged one of the update, and a whole update
// finishes it.
TEST(PatchwellUntrusted, AFileAJournalCallsNewWithoutAPrintStaysAndAWholeUpdateFinishes) {
    for (const char* name : {"Stockmend", "XltProd.stm"}) {
        SCOPED_TRACE(name);
        PatchwellFixture f;
        const Outside outside(f);
        stopAfterTheProgramWasReplaced(f);
        rewriteJournal(f, [&](QJsonObject& header, std::vector<QJsonObject>& entries) {
            changeRow(name, [](QJsonObject& r) { r["existed"] = false; })(header, entries);
            QJsonArray kept;
            for (const auto& claim : header["kept"].toArray())
                if (claim.toObject()["name"].toString() != name)
                    kept.append(claim);
            header["kept"] = kept;
        });
        const QByteArray quodo = readFile(f.update("Quodo.wgs"));
        writeFile(f.update("Quodo.wgs"), "damaged");
        const QString path = QString(name) == "Stockmend" ? f.program(name) : f.database(name);
        const auto before = snapshot(f.dir_.path());

        EXPECT_FALSE(f.run());

        EXPECT_EQ(snapshot(f.dir_.path()), before);
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        const QString told = f.prompter.messages[0].text;
        EXPECT_TRUE(told.contains(listed({msg::kNotOurs.arg(path)}))) << told.toStdString();
        EXPECT_TRUE(told.contains(msg::kDamagedUpdate + listed({"Quodo.wgs"}))) << told.toStdString();
        EXPECT_TRUE(told.endsWith(msg::kLeftEnd.arg(f.update("")))) << told.toStdString();
        EXPECT_TRUE(UpdateJournal::existsIn(f.program("")));

        // The step the message names: a whole copy of the update.
        writeFile(f.update("Quodo.wgs"), quodo);
        f.prompter.messages.clear();
        EXPECT_TRUE(f.run()) << f.messageTexts().join("\n").toStdString();
        EXPECT_EQ(readFile(f.program("Stockmend")), readFile(f.update("Stockmend")));
        EXPECT_EQ(runFilesLeft(f), QStringList{});
        EXPECT_TRUE(outside.untouched());
    }
}

// A journal cut at the end of one of its lines (no run writes one so):
// Plankora says it is damaged and to run Patchwell, which offers to put the
// files back from its backups. Following the messages (No first, then Yes)
// ends with the installation as it was before the update, byte for byte,
// and Plankora starting; the update is then made afresh.
TEST(PatchwellUntrusted, AJournalCutAtALineIsPutBackFromTheBackupsByFollowingTheMessages) {
    const QStringList lines = [] {
        PatchwellFixture f;
        stopAfterTheProgramWasReplaced(f);
        return QString::fromUtf8(readFile(UpdateJournal::pathIn(f.program("")))).split('\n', Qt::SkipEmptyParts);
    }();
    ASSERT_GE(lines.size(), 3);
    // The files, without the journals SQLite leaves beside the dealer
    // database the stopped run had read.
    const auto files = [](const PatchwellFixture& f) {
        auto all = f.installation();
        std::erase_if(all, [](const auto& e) { return e.first.endsWith("-wal") || e.first.endsWith("-shm"); });
        return all;
    };
    for (qsizetype kept = 1; kept < lines.size(); ++kept) {
        SCOPED_TRACE(kept);
        PatchwellFixture f;
        const Outside outside(f);
        const auto before = files(f);
        stopAfterTheProgramWasReplaced(f);
        const QString journal = UpdateJournal::pathIn(f.program(""));
        writeFile(journal, QStringList(lines.mid(0, kept)).join('\n').toUtf8() + '\n');

        const QString refusal = PlankoraProgram::HalfUpdatedMessage(f.program(""));
        EXPECT_TRUE(refusal.contains("is damaged") && refusal.contains("Run Patchwell again from the update's folder") &&
                    refusal.contains("answer Yes"))
            << refusal.toStdString();

        f.prompter.answers = {Prompter::Answer::No};
        EXPECT_FALSE(f.run());
        ASSERT_EQ(f.prompter.questions.size(), 1u);
        EXPECT_TRUE(f.prompter.questions[0].text.endsWith(msg::kPutBackFromBackups.arg(f.update(""))))
            << f.prompter.questions[0].text.toStdString();
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        EXPECT_TRUE(f.prompter.messages[0].text.endsWith(msg::kPutBackDeclined.arg(f.update(""))));
        EXPECT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
        EXPECT_FALSE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());

        f.prompter.messages.clear();
        f.prompter.answers = {Prompter::Answer::Yes};
        EXPECT_FALSE(f.run());
        EXPECT_EQ(f.messageTexts(), QStringList{msg::kPutBackDone + kCrLf + kCrLf + msg::kPutBack + listed({"Plankora"})});
        EXPECT_EQ(files(f), before);
        EXPECT_EQ(runFilesLeft(f), QStringList{});
        EXPECT_TRUE(PlankoraProgram::HalfUpdatedMessage(f.program("")).isEmpty());
        EXPECT_TRUE(outside.untouched());

        f.prompter.messages.clear();
        EXPECT_TRUE(f.run());
        EXPECT_EQ(f.messageTexts(), QStringList{msg::kSuccess});
    }
}

// A run stopped once the new Plankora was in place, and its backups lost
// (the update unpacked anew over its folder); run again with one page of
// the help damaged, then with the whole update. No run removes a file of
// the installation to put back one it has no backup of: the first changes
// nothing and names the file that differs from what it was, its backup
// gone, and the damaged page; the second finishes the update.
TEST(PatchwellUntrusted, BackupsLostAfterTheProgramWasReplacedLoseNoFileAndAWholeUpdateFinishes) {
    PatchwellFixture f;
    const Outside outside(f);
    stopAfterTheProgramWasReplaced(f);
    for (const QString& backup : QDir(f.update("")).entryList({"*.bak"}, QDir::Files | QDir::Dirs))
        RemovePath(f.update(backup));
    const QByteArray page = readFile(f.update("Help/index.html"));
    writeFile(f.update("Help/index.html"), "a damaged page");
    auto names = [&f] {
        QStringList present;
        for (const auto& [name, bytes] : f.installation())
            present << name;
        return present;
    };
    const QStringList installed = names();

    EXPECT_FALSE(f.run());

    EXPECT_EQ(names(), installed);
    EXPECT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
    EXPECT_TRUE(UpdateJournal::existsIn(f.program("")));
    // The others are as their prints in the journal say they were.
    const QString left = listed({msg::kMissingBackup.arg(f.program("Plankora"), f.update("Plankora.bak"))});
    EXPECT_EQ(f.messageTexts(),
              QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kDamagedUpdate + listed({"Help/index.html"}) + kCrLf +
                          kCrLf + msg::kNotPutBack + left + kCrLf + msg::kLeftEnd.arg(f.update(""))});

    writeFile(f.update("Help/index.html"), page);
    f.prompter.messages.clear();

    EXPECT_TRUE(f.run());

    EXPECT_EQ(f.messageTexts(), QStringList{msg::kInterrupted.arg("2.26") + kCrLf + msg::kSuccess});
    for (const char* name : {"Plankora", "TEXT.STM", "Glossmend", "Stockmend"})
        EXPECT_EQ(readFile(f.program(name)), readFile(f.update(name))) << name;
    EXPECT_EQ(snapshot(f.program("Help")), snapshot(f.update("Help")));
    EXPECT_EQ(readFile(f.user("Plankora 2.26 Release Notes French.pdf")), readFile(f.update("Plankora 2.26 Release Notes French.pdf")));
    EXPECT_EQ(readFile(f.shared("Quodo.wgs")), readFile(f.update("Quodo.wgs")));
    EXPECT_EQ(runFilesLeft(f), QStringList{});
    EXPECT_TRUE(outside.untouched());
}

// An update whose list calls Plankora (or its messages) new, which no
// release before lacked, on a stopped update whose journal cannot be read
// and whose backups are lost: the list is refused, so the program is never
// removed as new. The run changes nothing and names the list; with a whole
// update the next run finishes it.
TEST(PatchwellUntrusted, AListThatCallsTheProgramNewIsRefusedAndTheProgramStays) {
    for (const char* name : {"Plankora", "TEXT.STM"}) {
        SCOPED_TRACE(name);
        PatchwellFixture f;
        const Outside outside(f);
        stopAfterTheProgramWasReplaced(f);
        const QString journal = UpdateJournal::pathIn(f.program(""));
        writeFile(journal, readFile(journal).left(40));  // its first line cut
        for (const QString& backup : f.backups())
            RemovePath(f.update(backup));
        const QByteArray list = readFile(f.update(kManifestName));
        writeFile(f.update(kManifestName), list + "new " + name + "\n");
        const auto before = snapshot(f.dir_.path());
        f.prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};

        EXPECT_FALSE(f.run());

        EXPECT_EQ(snapshot(f.dir_.path()), before);
        ASSERT_EQ(f.prompter.messages.size(), 1u);
        const QString told = f.prompter.messages[0].text;
        EXPECT_TRUE(told.contains(QString("lists %1 as new, but %1 is in every installation of Plankora").arg(name)))
            << told.toStdString();
        EXPECT_TRUE(told.contains(listed({msg::kUntold.arg(f.program("Plankora"))}))) << told.toStdString();

        writeFile(f.update(kManifestName), list);
        f.prompter.messages.clear();
        f.prompter.answers = {Prompter::Answer::Yes};
        EXPECT_TRUE(f.run()) << f.messageTexts().join("\n").toStdString();
        EXPECT_EQ(readFile(f.program("Plankora")), readFile(f.update("Plankora")));
        EXPECT_EQ(readFile(f.program("TEXT.STM")), readFile(f.update("TEXT.STM")));
        EXPECT_EQ(runFilesLeft(f), QStringList{});
        EXPECT_TRUE(outside.untouched());
    }
}

}  // namespace
