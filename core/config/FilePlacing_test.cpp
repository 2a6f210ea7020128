#include "core/config/FilePlacing.h"

#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/SmallDisk.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sched.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace plankora {
namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FilePlacing, ReplacesTheWholeFolderWithSubfoldersAndLeavesNothingBeside) {
    test::TempFolder dir;
    write(dir.file("new/index.html"), "new contents");
    write(dir.file("new/images/a.png"), "picture");
    write(dir.file("old/index.html"), "old contents");
    write(dir.file("old/gone.html"), "a page the new release dropped");
    QFile::setPermissions(dir.file("new/index.html"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    ASSERT_TRUE(ReplaceFolder(dir.file("new"), dir.file("old")));

    EXPECT_EQ(FilesBelow(dir.file("old")), (QStringList{"images/a.png", "index.html"}));
    EXPECT_EQ(read(dir.file("old/index.html")), "new contents");
    EXPECT_TRUE(QFileInfo(dir.file("old/index.html")).isWritable());  // a later update can replace it
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), (QStringList{"new", "old"}));
}

TEST(FilePlacing, AMissingSourceChangesNothingAndAMissingTargetIsMade) {
    test::TempFolder dir;
    write(dir.file("old/index.html"), "old contents");
    EXPECT_FALSE(ReplaceFolder(dir.file("nowhere"), dir.file("old")));
    EXPECT_EQ(read(dir.file("old/index.html")), "old contents");
    EXPECT_EQ(FilesBelow(dir.file("nowhere")), QStringList{});

    EXPECT_TRUE(ReplaceFolder(dir.file("old"), dir.file("made/Help")));
    EXPECT_EQ(read(dir.file("made/Help/index.html")), "old contents");
    EXPECT_FALSE(CopyFolder(dir.file("old"), dir.file("made/Help")));  // never over an existing folder
}

// A folder named relative to the current folder is copied as one named in
// full.
TEST(FilePlacing, AFolderNamedRelativeToTheCurrentFolderIsCopiedWhole) {
    test::TempFolder dir;
    write(dir.file("stage/Help/index.html"), "help");
    write(dir.file("stage/Help/images/a.png"), "picture");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QStringList files = FilesBelow("stage/Help");
    const bool replaced = static_cast<bool>(ReplaceFolder("stage/Help", dir.file("Program/Help")));
    QDir::setCurrent(previous);
    EXPECT_EQ(files, (QStringList{"images/a.png", "index.html"}));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(FilesBelow(dir.file("Program/Help")), (QStringList{"images/a.png", "index.html"}));
}

// What stands beside `to` under the names a job gives the one it replaces
// (OldFolderName, and a second name with a random part), with its bytes
// (a file's, or a folder's index page).
QStringList oldOnesBeside(const QString& to) {
    QStringList found;
    const QFileInfo target(to);
    for (const QString& name : QDir(target.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.startsWith(target.fileName() + ".plankora-old")) {
            const QString path = target.absolutePath() + "/" + name;
            found << name.mid(target.fileName().size()).left(QString(".plankora-old-").size()) + "=" +
                         QString(read(QFileInfo(path).isDir() ? path + "/index.html" : path));
        }
    return found;
}

// At each moment a replacement passes, the target is whole: the old one
// until the move, the new one after it; nothing is deleted first, and the
// old one goes only once the new one is in place.
TEST(FilePlacing, TheTargetIsTheOldOrTheWholeNewOneAtEveryMoment) {
    test::TempFolder dir;
    write(dir.file("new.bin"), QByteArray(100000, 'n'));
    write(dir.file("target.bin"), "old");
    write(dir.file("newHelp/index.html"), "new help");
    write(dir.file("newHelp/images/a.png"), "picture");
    write(dir.file("Help/index.html"), "old help");

    QStringList seen;
    EXPECT_TRUE(ReplaceFile(dir.file("new.bin"), dir.file("target.bin"), [&](const char* moment) {
        seen << QString("%1 %2 %3 %4").arg(moment, QString(read(dir.file("target.bin")).left(3)),
                                           QString::number(read(PartialName(dir.file("target.bin"))).size()),
                                           oldOnesBeside(dir.file("target.bin")).join(','));
    }));
    EXPECT_EQ(seen, (QStringList{"before-move old 100000 ", "moved-in nnn 0 .plankora-old-=old", "after-move nnn 0 "}));

    seen.clear();
    EXPECT_TRUE(ReplaceFolder(dir.file("newHelp"), dir.file("Help"), [&](const char* moment) {
        seen << QString("%1 %2 %3").arg(moment, QString(read(dir.file("Help/index.html"))),
                                        FilesBelow(PartialName(dir.file("Help"))).join(','));
    }));
    EXPECT_EQ(seen, (QStringList{"before-move old help images/a.png,index.html", "moved-in new help index.html", "after-move new help "}));
    EXPECT_EQ(FilesBelow(dir.file("Help")), (QStringList{"images/a.png", "index.html"}));
    EXPECT_FALSE(QFileInfo::exists(PartialName(dir.file("Help"))));
    EXPECT_FALSE(QFileInfo::exists(PartialName(dir.file("target.bin"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"Help", "new.bin", "newHelp", "target.bin"}));
}

TEST(FilePlacing, AFileAndAFolderNeverReplaceOneAnother) {
    test::TempFolder dir;
    write(dir.file("a-file"), "a file");
    write(dir.file("a-folder/page.html"), "a page");
    EXPECT_FALSE(ReplaceFolder(dir.file("a-folder"), dir.file("a-file")));
    EXPECT_FALSE(ReplaceFile(dir.file("a-file"), dir.file("a-folder")));
    EXPECT_EQ(read(dir.file("a-file")), "a file");
    EXPECT_EQ(read(dir.file("a-folder/page.html")), "a page");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), (QStringList{"a-file", "a-folder"}));
}

// A folder beside the work that no job may touch, and what links lead into.
struct Outside {
    explicit Outside(const test::TempFolder& dir) : folder(dir.file("outside")) {
        write(folder + "/precious.txt", "the dealer's own file");
        write(folder + "/shared-help/index.html", "a help page shared with other programs");
        QFile::setPermissions(folder + "/precious.txt", QFileDevice::ReadOwner);
        before = test::snapshotOf(folder);
    }
    QString file() const { return folder + "/precious.txt"; }
    QString subfolder() const { return folder + "/shared-help"; }
    bool untouched() const { return test::snapshotOf(folder) == before; }

    QString folder;
    std::map<QString, QString> before;
};

// A symbolic link planted where a job writes, removes or keeps a copy
// aside, leading to a file or a folder outside: the job removes the link as
// a link, or fails and changes nothing; what the link leads to is never
// written, emptied, removed or given another access.
TEST(FilePlacing, ALinkWhereAJobWritesIsRemovedAsALinkAndWhatItLeadsToStaysAsItWas) {
    struct Case {
        const char* what;
        const char* planted;  // the place of the link, below the work folder
        bool toFolder;        // the link leads to the outside folder, else to the file
        std::function<Placed(const test::TempFolder&)> job;
        bool done;
    };
    const auto writeBytes = [](const test::TempFolder& d) { return WriteFileSafely(d.file("work/Plankora"), "new program"); };
    const auto copyFile = [](const test::TempFolder& d) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Plankora")); };
    const auto copyFolder = [](const test::TempFolder& d) { return ReplaceFolder(d.file("new/Help"), d.file("work/Help")); };
    const Case cases[] = {
        {"written bytes, a link at the partial copy", "work/Plankora.partial", false, writeBytes, true},
        {"written bytes, a link in the file's place", "work/Plankora", false, writeBytes, true},
        {"a copied file, a link at the partial copy", "work/Plankora.partial", false, copyFile, true},
        {"a copied file, a link to a folder at the partial copy", "work/Plankora.partial", true, copyFile, true},
        {"a copied file, a link in the file's place", "work/Plankora", false, copyFile, true},
        {"a copied folder, a link at the partial copy", "work/Help.partial", true, copyFolder, true},
        {"a copied folder, a link at the old folder's place", "work/Help.plankora-old", true, copyFolder, true},
        {"a copied folder, a link in the folder's place", "work/Help", true, copyFolder, true},
        {"a removal of a link to a folder", "work/Help.partial", true,
         [](const test::TempFolder& d) { return RemovePath(d.file("work/Help.partial")); }, true},
        {"a left-over partial copy and kept-aside folder", "work/Help.before-setup", true,
         [](const test::TempFolder& d) { return ClearLeftovers(d.file("work/Help"), d.file("work/Help.before-setup")); }, true},
        {"a change of access through a link", "work/Plankora", false,
         [](const test::TempFolder& d) { return SetAccess(d.file("work/Plankora"), QFileDevice::ReadOwner | QFileDevice::WriteOwner); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const Outside outside(dir);
        write(dir.file("new/Plankora"), "new program");
        write(dir.file("new/Help/index.html"), "new help");
        write(dir.file("work/Help/index.html"), "old help");
        const QString planted = dir.file(c.planted);
        QFile::remove(planted);
        QDir(planted).removeRecursively();
        ASSERT_TRUE(QFile::link(c.toFolder ? outside.subfolder() : outside.file(), planted));

        const Placed placed = c.job(dir);

        EXPECT_EQ(static_cast<bool>(placed), c.done) << placed.problem().toStdString();
        EXPECT_TRUE(outside.untouched());
        if (c.done) {
            EXPECT_NE(KindOf(planted), PathKind::Link);
        } else {
            EXPECT_EQ(KindOf(planted), PathKind::Link);
        }
        for (const char* litter : {"work/Plankora.partial", "work/Help.partial", "work/Help.plankora-old"})
            EXPECT_FALSE(PathPresent(dir.file(litter))) << litter;
    }
}

// A file or folder kept aside while the new one takes its place: at every
// moment of the move the place holds the old one or the whole new one, and
// the old one ends under the aside name; an interruption that left only
// the kept-aside one has it moved back.
TEST(FilePlacing, PlacingBesideKeepsTheOldOneAsideAndThePlaceIsNeverEmpty) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        test::TempFolder dir;
        const QString to = dir.file("Program/Help");
        const QString oldFile = folder ? to + "/index.html" : to;
        write(oldFile, "old");
        const QString partial = PartialName(to);
        write(folder ? partial + "/index.html" : partial, "new one");
        QStringList seen;
        const Placed placed = PlaceBeside(partial, to, to + ".aside", [&](const char* moment) {
            seen << QString("%1 %2").arg(moment, QString(read(folder ? to + "/index.html" : to)));
            // Never under the name an interrupted job's next run clears.
            EXPECT_NE(read(folder ? partial + "/index.html" : partial), "old") << moment;
        });
        ASSERT_TRUE(placed) << placed.problem().toStdString();
        EXPECT_EQ(seen, (QStringList{"before-move old", "after-move new one"}));
        EXPECT_EQ(read(folder ? to + ".aside/index.html" : to + ".aside"), "old");
        EXPECT_FALSE(PathPresent(partial));

        // Stopped after the old one was moved aside, before the new came.
        RemovePath(to);
        ASSERT_TRUE(ClearLeftovers(to, to + ".aside"));
        EXPECT_EQ(read(folder ? to + "/index.html" : to), "old");
        EXPECT_FALSE(PathPresent(to + ".aside"));
        // With the new one in place, a kept-aside one is litter.
        write(folder ? to + ".aside/index.html" : to + ".aside", "older");
        ASSERT_TRUE(ClearLeftovers(to, to + ".aside"));
        EXPECT_EQ(read(folder ? to + "/index.html" : to), "old");
        EXPECT_FALSE(PathPresent(to + ".aside"));
    }
}

// A disk that fills while the new file is written: the job fails naming
// the full disk, and the old file stays whole. Run in a mount namespace of
// its own on a small memory disk, where an unprivileged test can fill one.
TEST(FilePlacing, AFullDiskIsNamedAndTheOldFileStays) {
    test::TempFolder dir;
    const QString disk = dir.file("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray report = dir.file("report").toUtf8();
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process of one thread may make its own namespaces.
        auto writeTo = [](const char* path, const QByteArray& text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(77);
        writeTo("/proc/self/setgroups", "deny");
        if (!writeTo("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeTo("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") ||
            ::mount("plankora-test", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const QString file = disk + "/TEXT.STM";
        QFile old(file);
        if (!old.open(QIODevice::WriteOnly) || old.write(QByteArray(8000, 'o')) != 8000)
            ::_exit(3);
        old.close();
        const Placed placed = WriteFileSafely(file, QByteArray(200000, 'n'));
        QFile out(QString::fromUtf8(report));
        if (!out.open(QIODevice::WriteOnly))
            ::_exit(3);
        out.write(placed.problem().toUtf8() + '\n' + (read(file) == QByteArray(8000, 'o') ? "old" : "changed") + '\n' +
                  (PathPresent(PartialName(file)) ? "partial left" : "nothing beside"));
        out.close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "this system lets no unprivileged process mount a memory disk";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(QString::fromUtf8(read(QString::fromUtf8(report))),
              "the disk that holds " + disk + " is full\nold\nnothing beside");
}

// What a job has made, swapped for a link to a folder or file outside
// between two of its steps (here after the nth file of a folder's copy, or
// right before a move): nothing is written where the link leads, the job
// fails, what it was to replace stays as it was, and the link is removed
// as a link.
TEST(FilePlacing, SomethingSwappedInWhileAJobWorksIsRefusedAndNothingIsWrittenThroughIt) {
    struct Case {
        const char* what;
        const char* swapped;  // below the work folder
        bool toFolder;        // the link leads to the outside folder, else to its file
        int afterCopied;      // swapped after this many files of the copy; 0: before the move
        bool folderJob;       // the help folder is placed, else the program file
        bool keepAside;
    };
    const Case cases[] = {
        {"the copy's own folder, after its first file", "work/Help.partial", true, 1, true, false},
        {"a folder of the copy, between two of its files", "work/Help.partial/images", true, 2, true, false},
        {"a file of the copy, once copied", "work/Help.partial/a.html", false, 4, true, false},
        {"the copied folder, before the move", "work/Help.partial", true, 0, true, false},
        {"the copied folder, before the move, the old one kept aside", "work/Help.partial", true, 0, true, true},
        {"the written file, before the move", "work/Plankora.partial", false, 0, false, false},
        {"the written file, before the move, the old one kept aside", "work/Plankora.partial", false, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const Outside outside(dir);
        write(dir.file("new/Help/a.html"), "page a");
        write(dir.file("new/Help/images/a.png"), "picture a");
        write(dir.file("new/Help/images/b.png"), "picture b");
        write(dir.file("new/Help/z.html"), "page z");
        write(dir.file("new/Plankora"), "new program");
        write(dir.file("work/Help/index.html"), "old help");
        write(dir.file("work/Plankora"), "old program");
        const auto workBefore = test::snapshotOf(dir.file("work"));
        const QString swapped = dir.file(c.swapped);
        const auto swap = [&] {
            ASSERT_TRUE(QDir().rename(swapped, dir.file("moved away")));
            ASSERT_TRUE(QFile::link(c.toFolder ? outside.subfolder() : outside.file(), swapped));
        };
        int copied = 0;
        const Checkpoint at = [&](const char* moment) {
            if ((QString(moment) == "copied" && ++copied == c.afterCopied) || (QString(moment) == "before-move" && c.afterCopied == 0))
                swap();
        };
        const QString to = dir.file(c.folderJob ? "work/Help" : "work/Plankora");
        const QString aside = c.keepAside ? to + ".aside" : QString();
        Placed placed;
        if (c.folderJob) {
            placed = CopyFolder(dir.file("new/Help"), PartialName(to), c.afterCopied ? at : Checkpoint());
            if (placed)
                placed = MoveIntoPlace(PartialName(to), to, aside, at);
            else
                RemovePath(PartialName(to));
        } else {
            ASSERT_TRUE(CopyFileTo(dir.file("new/Plankora"), PartialName(to)));
            placed = MoveIntoPlace(PartialName(to), to, aside, at);
        }

        EXPECT_FALSE(placed);
        EXPECT_TRUE(placed.problem().contains("was changed by something else")) << placed.problem().toStdString();
        EXPECT_TRUE(outside.untouched());
        QDir(dir.file("moved away")).removeRecursively();
        QFile::remove(dir.file("moved away"));
        EXPECT_EQ(test::snapshotOf(dir.file("work")), workBefore);
    }
}

// A file of the installation that is a second name (a hard link) of a
// read-only file elsewhere: its access is never changed, nor is a partial
// copy with a second name placed; the file elsewhere keeps its mode and
// bytes, and a replacement takes the name without touching it.
TEST(FilePlacing, AFileWithASecondNameElsewhereKeepsItsAccess) {
    test::TempFolder dir;
    const Outside outside(dir);
    const QString installed = dir.file("work/Stockmend");
    ASSERT_TRUE(QDir().mkpath(dir.file("work")));
    ASSERT_EQ(::link(QFile::encodeName(outside.file()).constData(), QFile::encodeName(installed).constData()), 0);

    const Placed set = SetAccess(installed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(set);
    EXPECT_TRUE(set.problem().contains("other names")) << set.problem().toStdString();

    ASSERT_EQ(::link(QFile::encodeName(outside.file()).constData(), QFile::encodeName(PartialName(dir.file("work/TEXT.STM"))).constData()), 0);
    EXPECT_FALSE(MoveIntoPlace(PartialName(dir.file("work/TEXT.STM")), dir.file("work/TEXT.STM"), {}, {},
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(PathPresent(dir.file("work/TEXT.STM")));
    EXPECT_TRUE(outside.untouched());

    write(dir.file("new/Stockmend"), "new program");
    ASSERT_TRUE(ReplaceFile(dir.file("new/Stockmend"), installed));
    EXPECT_EQ(read(installed), "new program");
    EXPECT_TRUE(outside.untouched());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(outside.file()).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

// A disk that fills while a job writes (here a disk of a few bytes, as the
// tests' stand-in gives it): each job fails naming the full disk, what it
// was to replace stays byte for byte, and nothing is left beside it.
TEST(FilePlacing, EveryJobOnADiskThatFillsNamesItAndLeavesTheOldOne) {
    const struct {
        const char* what;
        std::function<Placed(const test::TempFolder&, const WriteFault&)> job;
    } cases[] = {
        {"bytes written", [](const test::TempFolder& d, const WriteFault& f) {
             return WriteFileSafely(d.file("work/Plankora"), QByteArray(5000, 'n'), {}, f);
         }},
        {"a file copied to a free name", [](const test::TempFolder& d, const WriteFault& f) {
             return CopyFileTo(d.file("new/Plankora"), d.file("work/Stockmend"), f);
         }},
        {"a file replaced", [](const test::TempFolder& d, const WriteFault& f) {
             return ReplaceFile(d.file("new/Plankora"), d.file("work/Plankora"), {}, f);
         }},
        {"a folder copied to a free name", [](const test::TempFolder& d, const WriteFault& f) {
             return CopyFolder(d.file("new/Help"), d.file("work/Pictures"), {}, f);
         }},
        {"a folder replaced", [](const test::TempFolder& d, const WriteFault& f) {
             return ReplaceFolder(d.file("new/Help"), d.file("work/Help"), {}, f);
         }},
        {"a file written by a writer of its own", [](const test::TempFolder& d, const WriteFault& f) {
             PartialFile out(d.file("work/Plankora"), f);
             for (int i = 0; i < 5 && out.write("0123456789", 10); ++i) {
             }
             return out.place();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        write(dir.file("new/Plankora"), QByteArray(5000, 'n'));
        write(dir.file("new/Help/index.html"), "new help");
        write(dir.file("new/Help/images/a.png"), QByteArray(5000, 'p'));
        write(dir.file("work/Plankora"), "old program");
        write(dir.file("work/Help/index.html"), "old help");
        const auto before = test::snapshotOf(dir.file("work"));

        const Placed placed = c.job(dir, test::smallDisk(dir.file("work"), 20));

        EXPECT_FALSE(placed);
        EXPECT_TRUE(placed.diskFull());
        EXPECT_TRUE(placed.problem().startsWith("the disk that holds " + dir.file("work")) && placed.problem().endsWith(" is full"))
            << placed.problem().toStdString();
        EXPECT_EQ(test::snapshotOf(dir.file("work")), before);
    }
}

// A writer of its own writes beside the file and the whole file takes its
// name in one step; one never placed leaves nothing.
TEST(FilePlacing, APartialFileIsPlacedWholeOrNotAtAll) {
    test::TempFolder dir;
    write(dir.file("work/report.pdf"), "last week's report");
    {
        PartialFile out(dir.file("work/report.pdf"));
        ASSERT_TRUE(out.problem());
        ASSERT_TRUE(out.write("%PDF-", 5));
        ASSERT_TRUE(out.write("1.4 ...", 7));
        EXPECT_EQ(out.read(0, 5), "%PDF-");
        EXPECT_EQ(out.size(), 12);
        EXPECT_EQ(read(dir.file("work/report.pdf")), "last week's report");
    }
    EXPECT_EQ(read(dir.file("work/report.pdf")), "last week's report");
    EXPECT_EQ(QDir(dir.file("work")).entryList(QDir::Files), QStringList{"report.pdf"});

    PartialFile out(dir.file("work/report.pdf"));
    ASSERT_TRUE(out.write("%PDF-1.4 this week", 18));
    ASSERT_TRUE(out.place());
    EXPECT_EQ(read(dir.file("work/report.pdf")), "%PDF-1.4 this week");
    EXPECT_EQ(QDir(dir.file("work")).entryList(QDir::Files), QStringList{"report.pdf"});
}

// A writer that hands over a few bytes at a time: the file gets them in
// large blocks, every byte in its order, a big piece whole; a block that
// fails (the disk fills at the second) fails every write after it and the
// placing, naming the full disk.
TEST(FilePlacing, APartialFileIsWrittenInLargeBlocks) {
    test::TempFolder dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("work")));
    QByteArray expected;
    int writes = 0;
    {
        PartialFile out(dir.file("work/report.pdf"), [&](const QString&, qint64) {
            ++writes;
            return 0;
        });
        for (int i = 0; i < 20000; ++i) {
            const QByteArray piece = QByteArray::number(i) + ' ';
            ASSERT_TRUE(out.write(piece.constData(), piece.size()));
            expected += piece;
        }
        const QByteArray big(3 * PartialFile::kBlock, 'b');
        ASSERT_TRUE(out.write(big.constData(), big.size()));
        expected += big;
        ASSERT_TRUE(out.write("%%EOF", 5));
        expected += "%%EOF";
        EXPECT_EQ(out.size(), expected.size());
        EXPECT_EQ(out.read(0, 8), "0 1 2 3 ");
        ASSERT_TRUE(out.place());
    }
    EXPECT_EQ(read(dir.file("work/report.pdf")), expected);
    EXPECT_LE(writes, 2 + expected.size() / PartialFile::kBlock);

    write(dir.file("work/report.pdf"), "last week's report");
    {
        PartialFile out(dir.file("work/report.pdf"), test::smallDisk(dir.file("work"), PartialFile::kBlock + 10));
        const QByteArray piece(1000, 'p');
        bool written = true;
        for (int i = 0; i < 200 && written; ++i)
            written = out.write(piece.constData(), piece.size());
        EXPECT_FALSE(written);
        EXPECT_FALSE(out.write("%%EOF", 5));
        const Placed placed = out.place();
        EXPECT_TRUE(placed.diskFull()) << placed.problem().toStdString();
    }
    EXPECT_EQ(read(dir.file("work/report.pdf")), "last week's report");
    EXPECT_EQ(QDir(dir.file("work")).entryList(QDir::Files), QStringList{"report.pdf"});
}

// An operator's own copies beside the installation's files ("NAME.old", a
// folder "Help.old") are his: no job, nor the clearing of what an
// interrupted job left, removes or changes them. What a job did leave
// under its own names is cleared, or put back where nothing is.
TEST(FilePlacing, AnOperatorsOwnOldCopiesBesideTheFilesAreKept) {
    test::TempFolder dir;
    write(dir.file("new/Plankora"), "new program");
    write(dir.file("new/Help/index.html"), "new help");
    write(dir.file("work/Plankora"), "old program");
    write(dir.file("work/TEXT.STM"), "old messages");
    write(dir.file("work/report.pdf"), "last week's report");
    write(dir.file("work/Help/index.html"), "old help");
    write(dir.file("work/Plankora.old"), "the operator's copy of the program");
    write(dir.file("work/TEXT.STM.old"), "the operator's copy of the messages");
    write(dir.file("work/report.pdf.old"), "the report before last");
    write(dir.file("work/Help.old/index.html"), "the operator's copy of the help");
    write(dir.file("work/Help.old-2019/index.html"), "an older copy of the help");
    const QStringList operators{"Help.old", "Help.old-2019", "Plankora.old", "TEXT.STM.old", "report.pdf.old"};
    const auto copies = [&] {
        std::map<QString, QString> all;
        for (const QString& name : operators)
            for (const auto& [path, bytes] : test::snapshotOf(dir.file("work/" + name)))
                all[name + "/" + path] = bytes;
        return all;
    };
    const auto before = copies();
    const auto leftBeside = [&] {
        QStringList names = QDir(dir.file("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : operators)
            names.removeAll(name);
        return names;
    };

    EXPECT_TRUE(WriteFileSafely(dir.file("work/Plankora"), "written program"));
    EXPECT_TRUE(ReplaceFile(dir.file("new/Plankora"), dir.file("work/TEXT.STM")));
    EXPECT_TRUE(ReplaceFolder(dir.file("new/Help"), dir.file("work/Help")));
    PartialFile pdf(dir.file("work/report.pdf"));
    EXPECT_TRUE(pdf.write("%PDF-1.4 this week", 18));
    EXPECT_TRUE(pdf.place());
    for (const char* name : {"Plankora", "TEXT.STM", "Help", "report.pdf"})
        EXPECT_TRUE(ClearLeftovers(dir.file(QString("work/") + name), {}));
    EXPECT_TRUE(ClearLeftovers(dir.file("work/Help"), OldFolderName(dir.file("work/Help"))));
    EXPECT_EQ(read(dir.file("work/Plankora")), "written program");
    EXPECT_EQ(read(dir.file("work/TEXT.STM")), "new program");
    EXPECT_EQ(read(dir.file("work/Help/index.html")), "new help");
    EXPECT_EQ(read(dir.file("work/report.pdf")), "%PDF-1.4 this week");
    EXPECT_EQ(copies(), before);
    EXPECT_EQ(leftBeside(), (QStringList{"Help", "Plankora", "report.pdf", "TEXT.STM"}));

    // Stopped with the old file under a second name of its own: the name is
    // cleared when the file is in place, and put back when nothing is.
    const QString second = OldFolderName(dir.file("work/Plankora")) + "-k3x9q0ab";
    ASSERT_EQ(::link(QFile::encodeName(dir.file("work/Plankora")).constData(), QFile::encodeName(second).constData()), 0);
    ASSERT_TRUE(ClearLeftovers(dir.file("work/Plankora"), {}));
    EXPECT_FALSE(PathPresent(second));
    ASSERT_TRUE(QFile::rename(dir.file("work/Plankora"), second));
    ASSERT_TRUE(ClearLeftovers(dir.file("work/Plankora"), {}));
    EXPECT_EQ(read(dir.file("work/Plankora")), "written program");
    EXPECT_EQ(copies(), before);
    EXPECT_EQ(leftBeside(), (QStringList{"Help", "Plankora", "report.pdf", "TEXT.STM"}));
}

// A thread of its own that sees the file system as one without hard links
// (vfat, exFAT, many network shares) and, if asked, without exchanging two
// names in one step; false where the system lets no thread filter its
// calls so.
bool seeNoHardLinks(bool noExchange) {
    std::vector<test::FailingCall> calls = test::noHardLinks();
    if (noExchange)
        calls.push_back(test::noExchange().front());
    return test::failFromNowOn(calls);
}

// A job run in a thread of its own that sees the system calls of
// `fileSystem` fail from its start and those of `fromMoment` from the first
// passing of `moment` on; nothing where the system lets no thread filter its
// own calls.
std::optional<Placed> runWithFailingCalls(const std::vector<test::FailingCall>& fileSystem, const char* moment,
                                          const std::vector<test::FailingCall>& fromMoment,
                                          const std::function<Placed(const Checkpoint&)>& job) {
    std::optional<Placed> placed;
    std::thread worker([&] {
        if (!fileSystem.empty() && !test::failFromNowOn(fileSystem))
            return;
        bool filtered = true;
        bool set = false;
        const Checkpoint at = [&](const char* passed) {
            if (!set && QString(passed) == moment) {
                set = true;
                filtered = test::failFromNowOn(fromMoment);
            }
        };
        const Placed done = job(at);
        if (filtered)
            placed = done;
    });
    worker.join();
    return placed;
}

// Everything in the folder but the names given.
QStringList besides(const QString& folder, const QStringList& names) {
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        left.removeAll(name);
    return left;
}

// A disk that fails every removal once the new one is in place and made
// durable, when the one it replaced still stands beside it (under a second
// name, under the partial name after an exchange, or a folder moved aside):
// the job is told as not done, naming what it left, with the whole new one
// in place. The next job on that place clears what was left, whether it
// clears leftovers, replaces the file again or removes it; where that job's
// own removals fail too, it is told so, and the one after it clears all.
TEST(FilePlacing, AnOldOneThatCannotBeRemovedIsToldAndTheNextJobClearsIt) {
    struct Case {
        const char* what;
        bool folder;
        std::vector<test::FailingCall> fileSystem;
    };
    std::vector<test::FailingCall> noLinksNorExchange = test::noHardLinks();
    noLinksNorExchange.push_back(test::noExchange().front());
    const Case cases[] = {
        {"a file, the old one under a second name", false, {}},
        {"a file on a file system without hard links, the old one exchanged", false, test::noHardLinks()},
        {"a folder, the old one exchanged", true, {}},
        {"a folder on a file system that cannot exchange two names", true, noLinksNorExchange},
    };
    const struct {
        const char* what;
        std::function<Placed(const test::TempFolder&, bool folder)> job;
    } nextJobs[] = {
        {"leftovers cleared",
         [](const test::TempFolder& d, bool folder) {
             return ClearLeftovers(d.file(folder ? "work/Help" : "work/Plankora"), folder ? OldFolderName(d.file("work/Help")) : QString());
         }},
        {"replaced again",
         [](const test::TempFolder& d, bool folder) {
             return folder ? ReplaceFolder(d.file("newer/Help"), d.file("work/Help")) : ReplaceFile(d.file("newer/Plankora"), d.file("work/Plankora"));
         }},
        {"removed", [](const test::TempFolder& d, bool folder) { return RemovePath(d.file(folder ? "work/Help" : "work/Plankora")); }},
    };
    for (const Case& c : cases) {
        for (const auto& next : nextJobs) {
            SCOPED_TRACE(std::string(c.what) + ", then " + next.what);
            test::TempFolder dir;
            write(dir.file("new/Plankora"), "new program");
            write(dir.file("new/Help/index.html"), "new help");
            write(dir.file("newer/Plankora"), "newer program");
            write(dir.file("newer/Help/index.html"), "newer help");
            write(dir.file("work/Plankora"), "old program");
            write(dir.file("work/Help/index.html"), "old help");
            const QString name = c.folder ? "Help" : "Plankora";
            const QString to = dir.file("work/" + name);
            const auto newBytes = [&] { return read(c.folder ? to + "/index.html" : to); };

            const auto placed = runWithFailingCalls(c.fileSystem, "moved-in", test::removalsFail(EIO), [&](const Checkpoint& at) {
                return c.folder ? ReplaceFolder(dir.file("new/Help"), to, at) : ReplaceFile(dir.file("new/Plankora"), to, at);
            });
            if (!placed)
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            ASSERT_FALSE(*placed);
            EXPECT_TRUE(placed->problem().startsWith(to + " is the new one, but the one it replaced could not be cleared from beside it: "))
                << placed->problem().toStdString();
            EXPECT_TRUE(placed->problem().contains(std::strerror(EIO))) << placed->problem().toStdString();
            EXPECT_EQ(newBytes(), c.folder ? "new help" : "new program");
            EXPECT_EQ(besides(dir.file("work"), {"Help", "Plankora"}).size(), 1);

            // The next job, first on a disk that still fails its removals.
            const auto again = runWithFailingCalls({}, "", test::removalsFail(EIO), [&](const Checkpoint&) {
                test::failFromNowOn(test::removalsFail(EIO));
                return next.job(dir, c.folder);
            });
            ASSERT_TRUE(again);
            EXPECT_FALSE(*again);
            EXPECT_TRUE(again->problem().contains(std::strerror(EIO)) || again->problem().contains("cannot be emptied"))
                << again->problem().toStdString();
            EXPECT_FALSE(besides(dir.file("work"), {"Help", "Plankora"}).isEmpty());

            const Placed cleared = next.job(dir, c.folder);
            EXPECT_TRUE(cleared) << cleared.problem().toStdString();
            EXPECT_EQ(besides(dir.file("work"), {"Help", "Plankora"}), QStringList{});
            if (QString(next.what) == "removed")
                EXPECT_FALSE(PathPresent(to));
            else
                EXPECT_EQ(newBytes(), QString(next.what) == "replaced again" ? (c.folder ? "newer help" : "newer program")
                                                                              : (c.folder ? "new help" : "new program"));
        }
    }
}

// A disk that does not keep a change to a folder's names (its sync fails
// with EIO, where a job makes the move into place durable, keeps an old
// one aside, or ends the copy of a folder): the job is told as not done,
// and the place is as it was, whole, with nothing beside it: the old one
// took its name back (or nothing stands where nothing stood). The way back
// is made on the same failing disk, whose syncs keep failing. The next job,
// the disk whole again, does it.
TEST(FilePlacing, AChangeTheDiskDidNotKeepIsToldAndThePlaceIsAsItWas) {
    const struct {
        const char* what;
        const char* target;  // below the work folder
        const char* moment;  // the syncs fail from its first passing
        std::vector<test::FailingCall> fileSystem;
        std::function<Placed(const test::TempFolder&, const Checkpoint&)> job;
    } cases[] = {
        {"a replaced file", "Plankora", "before-move", {},
         [](const test::TempFolder& d, const Checkpoint& at) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Plankora"), at); }},
        {"written bytes", "Plankora", "before-move", {},
         [](const test::TempFolder& d, const Checkpoint& at) { return WriteFileSafely(d.file("work/Plankora"), "new program", at); }},
        {"a file exchanged, on a file system without hard links", "Plankora", "before-move", test::noHardLinks(),
         [](const test::TempFolder& d, const Checkpoint& at) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Plankora"), at); }},
        {"a file kept aside", "Plankora", "before-move", {},
         [](const test::TempFolder& d, const Checkpoint& at) {
             const QString to = d.file("work/Plankora");
             if (const Placed copied = CopyFileTo(d.file("new/Plankora"), PartialName(to)); !copied)
                 return copied;
             return MoveIntoPlace(PartialName(to), to, to + ".aside", at);
         }},
        {"a file into a free name", "Stockmend", "before-move", {},
         [](const test::TempFolder& d, const Checkpoint& at) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Stockmend"), at); }},
        {"a replaced folder", "Help", "before-move", {},
         [](const test::TempFolder& d, const Checkpoint& at) { return ReplaceFolder(d.file("new/Help"), d.file("work/Help"), at); }},
        {"a copied folder", "Pictures", "copied", {},
         [](const test::TempFolder& d, const Checkpoint& at) { return CopyFolder(d.file("new/Help"), d.file("work/Pictures"), at); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        write(dir.file("new/Plankora"), "new program");
        write(dir.file("new/Help/index.html"), "new help");
        write(dir.file("work/Plankora"), "old program");
        write(dir.file("work/Help/index.html"), "old help");
        const auto before = test::snapshotOf(dir.file("work"));

        // The copy of a folder passes its moment after each file: the syncs
        // fail from its last.
        const auto placed = runWithFailingCalls(c.fileSystem, c.moment, test::syncsFail(EIO), [&](const Checkpoint& at) { return c.job(dir, at); });
        if (!placed)
            GTEST_SKIP() << "this system lets no thread filter its own system calls";

        ASSERT_FALSE(*placed);
        EXPECT_TRUE(placed->problem().startsWith("the disk did not keep the change to ")) << placed->problem().toStdString();
        EXPECT_TRUE(placed->problem().endsWith(std::strerror(EIO))) << placed->problem().toStdString();
        EXPECT_EQ(test::snapshotOf(dir.file("work")), before);
        EXPECT_EQ(besides(dir.file("work"), {"Help", "Plankora"}), QStringList{});

        const Placed again = c.job(dir, {});
        EXPECT_TRUE(again) << again.problem().toStdString();
        EXPECT_NE(test::snapshotOf(dir.file("work")), before);
        EXPECT_EQ(besides(dir.file("work"), {"Help", "Plankora", "Stockmend", "Pictures", "Plankora.aside"}), QStringList{});
    }
}

// A job run in a thread of its own whose calls are put to `judge` (and
// which sees the calls of `fileSystem` fail); nothing where the system lets
// no thread filter its own calls.
std::optional<Placed> placedJudged(const std::vector<test::FailingCall>& fileSystem,
                                const std::function<test::Verdict(const test::Call&)>& judge, const std::function<Placed()>& job) {
    std::optional<Placed> placed;
    if (!test::runJudged(fileSystem, judge, [&] { placed = job(); }))
        return std::nullopt;
    return placed;
}

// A disk whose answer to a change of a folder's names may be lost on the
// way, as a network share's can: the change is made, and the call says it
// failed. Each call of a job that moves, names or removes is, in turn,
// done and reported failed; failed without being done; or done and
// reported failed with every call after it too. What the job says is what
// the disk holds: done, and the place as a job on a sound disk leaves it;
// failed, and the place as it was; or failed saying the new one is in
// place, which it is. Whatever it leaves beside the place it names. The
// next job on a sound disk is done and leaves nothing beside the place.
TEST(FilePlacing, WhatAJobSaysAfterACallTheDiskMadeButReportedFailedIsWhatTheDiskHolds) {
    std::vector<test::FailingCall> noLinksNorExchange = test::noHardLinks();
    noLinksNorExchange.push_back(test::noExchange().front());
    const auto replaceFile = [](const test::TempFolder& d) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Plankora")); };
    const auto replaceFolder = [](const test::TempFolder& d) { return ReplaceFolder(d.file("new/Help"), d.file("work/Help")); };
    const struct {
        const char* what;
        std::vector<test::FailingCall> fileSystem;
        QStringList besideAfter;  // what a job on a sound disk leaves beside the place, as it should
        std::function<Placed(const test::TempFolder&)> job;
    } cases[] = {
        {"a replaced file", {}, {}, replaceFile},
        {"a replaced file, without hard links", test::noHardLinks(), {}, replaceFile},
        {"a replaced file, without hard links or exchange", noLinksNorExchange, {}, replaceFile},
        {"written bytes", {}, {}, [](const test::TempFolder& d) { return WriteFileSafely(d.file("work/Plankora"), "new program"); }},
        {"a file written by a writer of its own", {}, {},
         [](const test::TempFolder& d) {
             PartialFile file(d.file("work/Plankora"));
             file.write("new program", 11);
             return file.place();
         }},
        {"a file kept aside", {}, {"Plankora.aside"},
         [](const test::TempFolder& d) {
             const QString to = d.file("work/Plankora");
             if (const Placed copied = CopyFileTo(d.file("new/Plankora"), PartialName(to)); !copied)
                 return copied;
             return MoveIntoPlace(PartialName(to), to, to + ".aside");
         }},
        {"a file kept aside, without hard links", test::noHardLinks(), {"Plankora.aside"},
         [](const test::TempFolder& d) {
             const QString to = d.file("work/Plankora");
             if (const Placed copied = CopyFileTo(d.file("new/Plankora"), PartialName(to)); !copied)
                 return copied;
             return MoveIntoPlace(PartialName(to), to, to + ".aside");
         }},
        {"a file into a free name", {}, {},
         [](const test::TempFolder& d) { return ReplaceFile(d.file("new/Plankora"), d.file("work/Stockmend")); }},
        {"a replaced folder", {}, {}, replaceFolder},
        {"a replaced folder, without exchange", noLinksNorExchange, {}, replaceFolder},
        {"a folder kept aside", noLinksNorExchange, {"Help.aside"},
         [](const test::TempFolder& d) {
             const QString to = d.file("work/Help");
             if (const Placed copied = CopyFolder(d.file("new/Help"), PartialName(to)); !copied)
                 return copied;
             return MoveIntoPlace(PartialName(to), to, to + ".aside");
         }},
        {"a removed file", {}, {}, [](const test::TempFolder& d) { return RemovePath(d.file("work/Plankora")); }},
    };
    const auto setUp = [](const test::TempFolder& dir) {
        write(dir.file("new/Plankora"), "new program");
        write(dir.file("new/Help/index.html"), "new help");
        write(dir.file("work/Plankora"), "old program");
        write(dir.file("work/Help/index.html"), "old help");
    };
    const QStringList places{"Plankora", "Help", "Stockmend"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The job on a sound disk, its calls counted.
        int calls = 0;
        std::map<QString, QString> before, after;
        {
            test::TempFolder dir;
            setUp(dir);
            before = test::snapshotOf(dir.file("work"));
            const auto placed = placedJudged(c.fileSystem, [&](const test::Call& call) {
                calls += call.changesNames() ? 1 : 0;
                return test::Verdict{};
            }, [&] { return c.job(dir); });
            if (!placed)
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            ASSERT_TRUE(*placed) << placed->problem().toStdString();
            ASSERT_EQ(besides(dir.file("work"), places), c.besideAfter);
            after = test::snapshotOf(dir.file("work"));
        }
        ASSERT_GT(calls, 0);
        // What stands at the places (not what stands beside them).
        const auto atThePlaces = [&](const std::map<QString, QString>& snapshot) {
            std::map<QString, QString> at;
            for (const auto& [path, what] : snapshot)
                if (places.contains(path.section('/', 0, 0)))
                    at.emplace(path, what);
            return at;
        };

        const struct {
            const char* what;
            test::Fate fate;
            bool onwards;  // every call after it too
        } fates[] = {
            {"done, reported failed", test::Fate::DoneButFails, false},
            {"failed", test::Fate::Fails, false},
            {"done, reported failed, and every call after it", test::Fate::DoneButFails, true},
        };
        for (const auto& f : fates) {
            for (int k = 1; k <= calls; ++k) {
                SCOPED_TRACE(std::string(f.what) + " at call " + std::to_string(k));
                test::TempFolder dir;
                setUp(dir);
                int n = 0;
                const auto placed = placedJudged(c.fileSystem, [&](const test::Call& call) {
                    if (!call.changesNames())
                        return test::Verdict{};
                    ++n;
                    return n == k || (f.onwards && n > k) ? test::Verdict{f.fate, EIO} : test::Verdict{};
                }, [&] { return c.job(dir); });
                ASSERT_TRUE(placed);
                const auto now = test::snapshotOf(dir.file("work"));
                const QStringList beside = besides(dir.file("work"), places + c.besideAfter);
                if (*placed) {
                    EXPECT_EQ(now, after);
                } else {
                    EXPECT_EQ(atThePlaces(now), atThePlaces(placed->inPlace() ? after : before)) << placed->problem().toStdString();
                    for (const QString& left : beside)
                        EXPECT_TRUE(placed->problem().contains(left)) << left.toStdString() << " is not named in: "
                                                                      << placed->problem().toStdString();
                }
                if (f.fate == test::Fate::DoneButFails) {
                    EXPECT_TRUE(*placed) << placed->problem().toStdString();
                }

                // The next job, on a sound disk.
                for (const QString& aside : c.besideAfter)
                    RemovePath(dir.file("work/" + aside));
                const Placed again = c.job(dir);
                EXPECT_TRUE(again) << again.problem().toStdString();
                EXPECT_EQ(atThePlaces(test::snapshotOf(dir.file("work"))), atThePlaces(after));
                EXPECT_EQ(besides(dir.file("work"), places + c.besideAfter), QStringList{});
            }
        }
    }
}

// A file replaced on a disk whose calls fail, one way at a time: each call
// that makes a file, changes a name or syncs, failed, or done and reported
// failed, alone or with every call after it failing, on a disk with and
// without hard links (and exchange). The state a job tells is the one the
// disk holds: done, the new file with nothing beside it; not placed, the
// file as it was; the new one in place with the old one beside it, under
// the name it gives, holding the old bytes; with the old one gone, nothing
// of the job's beside it; not durable, the new file, and beside it only the
// old one under the name it gives. What an operator is told of it
// (inPlaceNote) is borne out by the disk, and the next job on a sound disk
// leaves the new file with nothing beside it.
TEST(FilePlacing, TheStateAJobTellsIsTheOneTheDiskHolds) {
    std::vector<test::FailingCall> noLinksNorExchange = test::noHardLinks();
    noLinksNorExchange.push_back(test::noExchange().front());
    const struct {
        const char* what;
        std::vector<test::FailingCall> fileSystem;
    } disks[] = {
        {"a disk with hard links", {}},
        {"a disk without hard links", test::noHardLinks()},
        {"a disk without hard links or exchange", noLinksNorExchange},
    };
    const struct {
        const char* what;
        std::function<Placed(const QString& to)> job;
    } jobs[] = {
        {"written bytes", [](const QString& to) { return WriteFileSafely(to, "new program"); }},
        {"a file written by a writer of its own",
         [](const QString& to) {
             PartialFile file(to);
             file.write("new program", 11);
             return file.place();
         }},
        {"a file rewritten from what it holds",
         [](const QString& to) {
             return RewriteFileThroughLink(to, [](const QByteArray& now) { return std::optional<QByteArray>(now.isEmpty() ? "" : "new program"); });
         }},
        {"a copied file", [](const QString& to) { return ReplaceFile(QFileInfo(to).absolutePath() + "/../new/Plankora", to); }},
    };
    for (const auto& disk : disks) {
        for (const auto& j : jobs) {
            const auto setUp = [](const test::TempFolder& dir) {
                write(dir.file("new/Plankora"), "new program");
                write(dir.file("work/Plankora"), "old program");
            };
            std::optional<int> calls;
            {
                test::TempFolder dir;
                setUp(dir);
                calls = test::judgedCallsOf(disk.fileSystem, [&] { ASSERT_TRUE(j.job(dir.file("work/Plankora"))); });
            }
            if (!calls)
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            for (const test::CallFault& fault : test::everyCallFault(*calls)) {
                SCOPED_TRACE(std::string(disk.what) + ", " + j.what + ", " + fault.what());
                test::TempFolder dir;
                setUp(dir);
                const QString to = dir.file("work/Plankora");
                Placed placed;
                int n = 0;
                bool faultOnASync = false;
                ASSERT_TRUE(test::runJudged(disk.fileSystem, [&](const test::Call& call) {
                    if (++n == fault.call)
                        faultOnASync = !call.changesNames();
                    return fault.verdict(n);
                }, [&] { placed = j.job(to); }));
                const QStringList beside = test::writersNamesBeside(to);
                const std::string told = placed.problem().toStdString();
                switch (placed.state()) {
                case Placed::State::Done:
                    EXPECT_EQ(read(to), "new program");
                    EXPECT_EQ(beside, QStringList{});
                    break;
                case Placed::State::NotPlaced:
                    EXPECT_EQ(read(to), "old program") << told;
                    EXPECT_EQ(placed.inPlaceNote(), "");
                    for (const QString& left : beside)
                        EXPECT_TRUE(placed.problem().contains(left)) << left.toStdString() << " is not named in: " << told;
                    break;
                case Placed::State::OldBeside:
                    EXPECT_EQ(read(to), "new program") << told;
                    EXPECT_EQ(beside, QStringList{placed.leftBeside()}) << told;
                    EXPECT_EQ(read(placed.leftBeside()), "old program") << told;
                    break;
                case Placed::State::OldGone:
                    EXPECT_EQ(read(to), "new program") << told;
                    EXPECT_EQ(beside, QStringList{}) << told;
                    EXPECT_EQ(placed.leftBeside(), "");
                    break;
                case Placed::State::NotDurable:
                    EXPECT_EQ(read(to), "new program") << told;
                    EXPECT_EQ(beside, placed.leftBeside().isEmpty() ? QStringList{} : QStringList{placed.leftBeside()}) << told;
                    break;
                }
                if (placed.inPlace()) {
                    EXPECT_EQ(test::toldAgainstDisk(placed.inPlaceNote(), true, to, "old program", "new program"), "")
                        << placed.inPlaceNote().toStdString();
                }
                // A file made or a name changed by the disk and reported
                // failed, alone, is made: the job is done.
                if (fault.fate == test::Fate::DoneButFails && !fault.onwards && !faultOnASync) {
                    EXPECT_TRUE(placed) << "a change the disk made is taken for failed: " << told;
                }

                write(dir.file("new/Plankora"), "newer program");
                const Placed again = ReplaceFile(dir.file("new/Plankora"), to);
                EXPECT_TRUE(again) << again.problem().toStdString();
                EXPECT_EQ(read(to), "newer program");
                EXPECT_EQ(test::writersNamesBeside(to), QStringList{});
            }
        }
    }
}

// Writers of one file at the same moment (two runs writing the same
// settings): each write is done, a reader finds the file whole at every
// moment, each write's bytes whole, and nothing is left beside it; a
// partial file a stopped writer left is cleared by the next.
TEST(FilePlacing, WritersOfOneFileAtOnceEachPlaceTheirWholeFile) {
    test::TempFolder dir;
    const QString to = dir.file("config/Plankora.INI");
    write(PartialName(to), "what a stopped writer left");
    const auto bytesOf = [](int writer, int write) { return QByteArray(64 * 1024, char('a' + writer)) + QByteArray::number(write); };
    std::atomic<bool> writing{true};
    QStringList torn;
    std::thread reader([&] {
        while (writing) {
            const QByteArray now = read(to);
            if (!now.isEmpty() && (now.size() < 64 * 1024 || now.left(64 * 1024) != QByteArray(64 * 1024, now[0])))
                torn << QString::number(now.size());
        }
    });
    std::vector<std::thread> writers;
    std::array<QStringList, 4> failures;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i)
                if (const Placed placed = WriteFileSafely(to, bytesOf(w, i)); !placed)
                    failures[w] << placed.problem();
        });
    for (auto& t : writers)
        t.join();
    writing = false;
    reader.join();
    for (const QStringList& f : failures)
        EXPECT_EQ(f, QStringList{});
    EXPECT_EQ(torn, QStringList{});
    const QByteArray last = read(to);
    EXPECT_TRUE(last.endsWith("39") && last.left(64 * 1024) == QByteArray(64 * 1024, last[0]));
    EXPECT_EQ(besides(dir.file("config"), {"Plankora.INI"}), QStringList{});
}

// On a file system that makes no second name of a file, a file still takes
// its place in one step: every job leaves the name holding the old file or
// the new one at every moment (watched from another thread all along, and
// where two names cannot be exchanged either, no move takes the name away
// at all), a kept-aside old file is a whole copy, and an operator's
// "NAME.old" stays.
TEST(FilePlacing, WithoutHardLinksAReplacedFileIsNeverMissing) {
    for (const bool noExchange : {false, true}) {
        SCOPED_TRACE(noExchange ? "no hard links, no exchange" : "no hard links");
        test::TempFolder dir;
        const QString to = dir.file("work/Plankora");
        write(to, "release 0");
        write(dir.file("new/Plankora"), "copied release");
        write(dir.file("work/Plankora.old"), "the operator's copy");

        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.file("work")).constData(), IN_MOVED_FROM | IN_DELETE), 0);

        std::atomic<bool> working{true};
        std::atomic<int> missing{0};
        std::atomic<long> looks{0};
        std::thread watcher([&] {
            const QByteArray name = QFile::encodeName(to);
            while (working) {
                struct stat st {};
                if (::lstat(name.constData(), &st) != 0)
                    ++missing;
                ++looks;
            }
        });
        bool filtered = false;
        int linkRefused = 0;
        QStringList failures;
        QByteArray keptAside;
        mode_t asideMode = 0;
        std::thread placing([&] {
            filtered = seeNoHardLinks(noExchange);
            if (!filtered)
                return;
            linkRefused = ::link(QFile::encodeName(to).constData(), QFile::encodeName(dir.file("probe")).constData()) == 0 ? 0 : errno;
            const auto check = [&](const Placed& placed, const char* job) {
                if (!placed)
                    failures << QString("%1: %2").arg(job, placed.problem());
            };
            for (int i = 1; i <= 12; ++i) {
                check(WriteFileSafely(to, "release " + QByteArray::number(i)), "written");
                check(ReplaceFile(dir.file("new/Plankora"), to), "copied");
                PartialFile pdf(to);
                pdf.write("written by a writer of its own", 30);
                check(pdf.place(), "placed");
                ::chmod(QFile::encodeName(to).constData(), 0750);
                const QString partial = PartialName(to);
                if (!CopyFileTo(dir.file("new/Plankora"), partial))
                    failures << "no partial copy";
                check(MoveIntoPlace(partial, to, dir.file("work/Plankora.aside")), "kept aside");
                keptAside = read(dir.file("work/Plankora.aside"));
                struct stat st {};
                asideMode = ::lstat(QFile::encodeName(dir.file("work/Plankora.aside")).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
                check(RemovePath(dir.file("work/Plankora.aside")), "aside removed");
            }
        });
        placing.join();
        working = false;
        watcher.join();
        if (!filtered) {
            ::close(watch);
            GTEST_SKIP() << "this system lets no thread filter its own system calls";
        }
        ASSERT_EQ(linkRefused, EPERM);

        EXPECT_EQ(failures, QStringList{});
        EXPECT_EQ(missing, 0) << "of " << looks << " looks";
        EXPECT_EQ(read(to), "copied release");
        EXPECT_EQ(keptAside, "written by a writer of its own");
        EXPECT_EQ(asideMode, 0750u);
        EXPECT_EQ(read(dir.file("work/Plankora.old")), "the operator's copy");
        EXPECT_EQ(QDir(dir.file("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"Plankora", "Plankora.old"}));

        // What left the folder's names, by a move or a removal.
        QStringList gone;
        alignas(inotify_event) char events[64 * 1024];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (char* p = events; p < events + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0)
                    gone << QString::fromUtf8(e->name);
                p += sizeof(inotify_event) + e->len;
            }
        }
        ::close(watch);
        if (noExchange) {
            EXPECT_FALSE(gone.contains("Plankora")) << gone.join(',').toStdString();
        }
    }
}

}  // namespace
}  // namespace plankora
