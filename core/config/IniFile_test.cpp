#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"
#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/SmallDisk.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace plankora;

namespace {

QString contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly | QIODevice::Text);
    return QString::fromUtf8(f.readAll());
}

// The writes of an INI file and of the key store, a value each.
const struct SettingsStore {
    const char* what;
    const char* file;
    std::function<void(const QString&, const QString&)> write;  // the file, a value
} kStores[] = {
    {"an INI file", "Plankora.INI", [](const QString& f, const QString& v) { IniFile(f).write("DIRECTORIES", "Jobs", v); }},
    {"the key store", "keys.reg",
     [](const QString& f, const QString& v) { KeyStore(f).setValue("Software\\Plankora", "Jobs", KeyValue::text(v)); }},
};

// The store's file in the folder, with a first value, and the file it is
// written in: itself, or where `linked`, one elsewhere that it is a link to.
QString writtenStore(const test::TempFolder& dir, const char* name, const std::function<void(const QString&, const QString&)>& write,
                     bool linked) {
    const QString real = dir.file(linked ? "elsewhere/" + QString(name) : name);
    write(real, "/srv/Jobs/");
    if (linked) {
        EXPECT_TRUE(QFile::link(real, dir.file(name)));
    }
    return real;
}

// What a write raised; empty when it was done.
QString refusalOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

TEST(IniFile, WriteCreatesTheFileAndKeepsOtherLines) {
    test::TempFolder dir;
    IniFile ini(dir.file("sub/Plankora.INI"));
    EXPECT_EQ(ini.read("OPTIONS", "RepairDatabases", "NO"), "NO");
    ini.write("OPTIONS", "RepairDatabases", "YES");
    ini.write("DIRECTORIES", "Program", "/opt/plankora/Program/");
    ini.write("directories", "DATABASE", "/srv/Database/");
    ini.write("Options", "repairdatabases", "NO");
    EXPECT_EQ(contents(ini.path()),
              "[OPTIONS]\nRepairDatabases=NO\n\n[DIRECTORIES]\nProgram=/opt/plankora/Program/\nDATABASE=/srv/Database/\n");
    EXPECT_EQ(ini.read("Directories", "database"), "/srv/Database/");
    EXPECT_FALSE(ini.find("DIRECTORIES", "Jobs"));
    EXPECT_FALSE(ini.find("COMPANY", "Program"));  // keys belong to their section
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file written by another program, with a Latin-1 line among its lines:
// writing one setting changes that setting's line alone, and every other
// line keeps its bytes and its line end, whatever line ends the file has.
// The Latin-1 value reads as the text it is.
TEST(IniFile, WritingASettingKeepsEveryOtherLinesBytesAndLineEnd) {
    const char* ends[] = {"\r", "\r\n", "\n"};
    for (const char* end : ends) {
        SCOPED_TRACE(QByteArray(end).toHex().toStdString());
        test::TempFolder dir;
        const auto file = [&](const QByteArrayList& lines, bool finalEnd = true) {
            return lines.join(end) + (finalEnd ? QByteArray(end) : QByteArray());
        };
        const QString path = dir.file("Plankora.INI");
        writeBytes(path, file({"; written by hand", "[COMPANY]", "Company = S\xe4gewerk M\xfcller  ", "MailCity=Bergheim", "",
                               "[OPTIONS]", "RepairDatabases=YES"}));
        IniFile ini(path);
        EXPECT_EQ(ini.read("COMPANY", "Company"), QString::fromUtf8("Sägewerk Müller"));
        EXPECT_EQ(ini.read("OPTIONS", "RepairDatabases"), "YES");

        ini.write("OPTIONS", "RepairDatabases", "NO");
        EXPECT_EQ(bytesOf(path), file({"; written by hand", "[COMPANY]", "Company = S\xe4gewerk M\xfcller  ", "MailCity=Bergheim", "",
                                       "[OPTIONS]", "RepairDatabases=NO"}));
        ini.write("COMPANY", "Telephone", "555-0134");
        ini.write("DIRECTORIES", "Jobs", QString::fromUtf8("/srv/Aufträge/"));
        EXPECT_EQ(bytesOf(path), file({"; written by hand", "[COMPANY]", "Company = S\xe4gewerk M\xfcller  ", "MailCity=Bergheim",
                                       "Telephone=555-0134", "", "[OPTIONS]", "RepairDatabases=NO", "", "[DIRECTORIES]",
                                       "Jobs=/srv/Auftr\xc3\xa4ge/"}));
        EXPECT_EQ(ini.read("DIRECTORIES", "Jobs"), QString::fromUtf8("/srv/Aufträge/"));

        // A last line without its end keeps it so when another line is written.
        writeBytes(path, file({"[OPTIONS]", "RepairDatabases=YES"}, false));
        ini.write("OPTIONS", "Units", "1");
        EXPECT_EQ(bytesOf(path), file({"[OPTIONS]", "RepairDatabases=YES", "Units=1"}));
        writeBytes(path, file({"[OPTIONS]", "RepairDatabases=YES"}, false));
        ini.write("OPTIONS", "RepairDatabases", "NO");
        EXPECT_EQ(bytesOf(path), file({"[OPTIONS]", "RepairDatabases=NO"}, false));
    }
}

// A file with a byte-order mark keeps it, and one in UTF-16 stays UTF-16.
TEST(IniFile, AFilesByteOrderMarkAndEncodingAreKept) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.INI");
    const QByteArray utf8 = "\xef\xbb\xbf[COMPANY]\r\nCompany=Sawmill\r\n";
    writeBytes(path, utf8);
    IniFile ini(path);
    EXPECT_EQ(ini.read("COMPANY", "Company"), "Sawmill");
    ini.write("COMPANY", "Fax", "1");
    EXPECT_EQ(bytesOf(path), utf8 + "Fax=1\r\n");

    const auto utf16 = [](const QString& text) {
        QByteArray bytes("\xff\xfe", 2);
        for (const QChar c : text)
            bytes.append(static_cast<char>(c.unicode() & 0xff)).append(static_cast<char>(c.unicode() >> 8));
        return bytes;
    };
    writeBytes(path, utf16(QString::fromUtf8("[COMPANY]\r\nCompany=Sägewerk\r\n")));
    EXPECT_EQ(ini.read("COMPANY", "Company"), QString::fromUtf8("Sägewerk"));
    ini.write("COMPANY", "Fax", "1");
    EXPECT_EQ(bytesOf(path), utf16(QString::fromUtf8("[COMPANY]\r\nCompany=Sägewerk\r\nFax=1\r\n")));
}

TEST(IniFile, ValuesAreTrimmed) {
    test::TempFolder dir;
    QFile f(dir.file("x.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&f) << "; a comment\n[COMPANY]\n Company =  Sawmill & Sons  \n";
    f.close();
    IniFile ini(f.fileName());
    EXPECT_EQ(ini.read("COMPANY", "company"), "Sawmill & Sons");
    EXPECT_TRUE(ini.problem().isEmpty());
}

// A value typed into the file longer than a setting may be is never read cut
// short: the file names it by section and key, and reading it is refused.
// Every other value reads as before, and the file can still be written.
TEST(IniFile, AValueOver255CharactersIsNamedAndNeverReadCutShort) {
    test::TempFolder dir;
    QFile f(dir.file("Plankora.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&f) << "[DIRECTORIES]\nProgram=/opt/p/\n; " << QString(300, 'c') << "\n[Company]\n"
                    << "MailAddress1 = " << QString(300, 'x') << "\nFax=" << QString(255, 'f') << "\n";
    f.close();
    IniFile ini(f.fileName());
    const QString named = "[Company] MailAddress1 in " + f.fileName() + " is 300 characters long";
    EXPECT_TRUE(ini.problem().contains(named)) << ini.problem().toStdString();
    try {
        ini.read("COMPANY", "mailaddress1");
        ADD_FAILURE() << "read cut short";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(named)) << e.what();
    }
    EXPECT_EQ(ini.read("DIRECTORIES", "Program"), "/opt/p/");
    EXPECT_EQ(ini.read("COMPANY", "Fax"), QString(255, 'f'));  // the longest value a setting holds

    // Writing the key anew mends the file.
    ini.write("COMPANY", "MailAddress1", "12 Mill Road");
    EXPECT_TRUE(ini.problem().isEmpty()) << ini.problem().toStdString();
    EXPECT_EQ(ini.read("COMPANY", "MailAddress1"), "12 Mill Road");
}

// A value the file cannot give back whole is refused, saying why, and the
// file keeps what it had: no value is cut, and no line break makes a key of
// the rest.
TEST(IniFile, AValueThatCannotBeStoredWholeIsRefusedAndNothingIsWritten) {
    test::TempFolder dir;
    IniFile ini(dir.file("Plankora.INI"));
    ini.write("DIRECTORIES", "Jobs", "/jobs/");
    const QString before = contents(ini.path());
    const struct {
        QString value;
        const char* why;
    } refused[] = {
        {QString(256, 'x'), "256 characters long"},
        {"/jobs/" + QString(250, 'y'), "256 characters long"},
        {"/jobs/\nRepairDatabases=YES", "one line only"},
        {"/jobs/\r\n[OPTIONS]", "one line only"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        try {
            ini.write("DIRECTORIES", "Jobs", r.value);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(r.why)) << e.what();
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Nothing was changed")) << e.what();
        }
        EXPECT_EQ(contents(ini.path()), before);
    }
    // The longest value it keeps comes back whole.
    ini.write("DIRECTORIES", "Jobs", QString(255, 'z'));
    EXPECT_EQ(ini.read("DIRECTORIES", "Jobs"), QString(255, 'z'));
    EXPECT_TRUE(IniFile::refusal(QString(255, 'z')).isEmpty());
}

// A setting written to a disk that is full (a real small memory disk, filled
// up): the write is refused naming the full disk, as every other file the
// program writes is, and the file keeps its bytes with nothing beside it.
TEST(IniFile, ASettingWrittenToAFullDiskNamesTheFullDiskAndLeavesTheFile) {
    for (const auto& c : kStores) {
        SCOPED_TRACE(c.what);
        test::TempFolder dir;
        const QString disk = dir.file("disk");
        const QString file = disk + "/" + c.file;
        const auto told = test::onMemoryDisk(disk, 64 * 1024, [&]() -> QByteArray {
            c.write(file, "/srv/Jobs/");
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                return "not written";
            const QByteArray before = in.readAll();
            in.close();
            if (!test::fillDisk(disk))
                return "no filler";
            QByteArray refusal = "nothing refused";
            try {
                c.write(file, QString(200, 'x'));
            } catch (const std::exception& e) {
                refusal = e.what();
            }
            QFile after(file);
            const bool kept = after.open(QIODevice::ReadOnly) && after.readAll() == before;
            const QStringList beside = QDir(disk).entryList(QDir::Files | QDir::Hidden);
            return refusal + '\n' + (kept ? "kept" : "changed") + '\n' + beside.join(',').toUtf8();
        });
        if (!told)
            GTEST_SKIP() << "this system lets no unprivileged process mount a memory disk";
        EXPECT_EQ(QString::fromUtf8(*told), QString("cannot write %1: the disk that holds %2 is full\nkept\nfiller,%3")
                                                 .arg(file, disk, QString(c.file)));
    }
}

// A setting written to a disk that fails once the file's bytes are
// handed to it: the file's own sync, the sync of its folder after the
// move, or the removal of the file it replaced (its second name). What
// the write says is what the disk holds: not written, the file as it was
// with nothing beside it; or written, the old one's second name left
// beside it, named, and cleared by the next write. The settings file is a
// link in one round: the file it leads to is written, and the link stays.
TEST(IniFile, WhatASettingsWriteSaysOnAFailingDiskIsWhatTheDiskHolds) {
    const struct {
        const char* what;
        const char* file;
        std::function<void(const QString&, const QString&)> write;  // the file, a value
        std::function<QString(const QString&)> read;
    } stores[] = {
        {"an INI file", "Plankora.INI", [](const QString& f, const QString& v) { IniFile(f).write("DIRECTORIES", "Jobs", v); },
         [](const QString& f) { return IniFile(f).read("DIRECTORIES", "Jobs"); }},
        {"the key store", "keys.reg",
         [](const QString& f, const QString& v) { KeyStore(f).setValue("Software\\Plankora", "Jobs", KeyValue::text(v)); },
         [](const QString& f) {
             const auto v = KeyStore(f).value("Software\\Plankora", "Jobs");
             return v && *v == KeyValue::text("/srv/Jobs/")         ? QString("/srv/Jobs/")
                    : v && *v == KeyValue::text("/srv/Other Jobs/") ? QString("/srv/Other Jobs/")
                    : v && *v == KeyValue::text("/srv/Third/")      ? QString("/srv/Third/")
                                                                    : QString("something else");
         }},
    };
    const struct {
        const char* what;
        std::function<bool(const test::Call&)> fails;
        bool written;
        QString told;  // the start of what the write says, "%1" the file as named, "%2" the one written
    } faults[] = {
        {"the file's sync", [](const test::Call& c) { return !c.changesNames() && !c.syncsFolder(); }, false,
         "cannot write %1: %2.partial: "},
        {"the folder's sync", [](const test::Call& c) { return c.syncsFolder(); }, false,
         "cannot write %1: the disk did not keep the change to %2: "},
        {"the old one's removal", [](const test::Call& c) { return c.removes() && QByteArray(c.name()).contains(".plankora-old-"); },
         true, "%1 is written. An earlier one could not be removed from beside it and is left there as %2.plankora-old-"},
    };
    for (const auto& store : stores) {
        for (const bool linked : {false, true}) {
            for (const auto& fault : faults) {
                SCOPED_TRACE(std::string(store.what) + (linked ? ", a link" : "") + ", " + fault.what);
                test::TempFolder dir;
                const QString real = writtenStore(dir, store.file, store.write, linked);
                const QString file = dir.file(store.file);
                const test::CallJudge judge([&](const test::Call& c) {
                    return fault.fails(c) ? test::Verdict{test::Fate::Fails, EIO} : test::Verdict{};
                });
                std::optional<QString> told;
                std::thread writer([&] {
                    if (!test::judgeThisThread())
                        return;
                    told = QString();
                    try {
                        store.write(file, "/srv/Other Jobs/");
                    } catch (const std::exception& e) {
                        told = QString::fromUtf8(e.what());
                    }
                });
                writer.join();
                if (!told)
                    GTEST_SKIP() << "this system lets no thread filter its own system calls";
                EXPECT_TRUE(told->startsWith(QString(fault.told).arg(file, real))) << told->toStdString();
                EXPECT_TRUE(told->contains(std::strerror(EIO))) << told->toStdString();
                EXPECT_EQ(store.read(file), fault.written ? "/srv/Other Jobs/" : "/srv/Jobs/");
                const QString folder = QFileInfo(real).absolutePath();
                const QStringList beside = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
                if (fault.written) {
                    ASSERT_EQ(beside.size(), 2) << beside.join(',').toStdString();
                    for (const QString& name : beside)
                        EXPECT_TRUE(name == store.file || told->contains(name)) << name.toStdString();
                } else {
                    EXPECT_EQ(beside, QStringList{store.file});
                }
                if (linked) {
                    EXPECT_TRUE(QFileInfo(file).isSymLink());
                }

                // The next write, the disk whole again.
                store.write(file, "/srv/Third/");
                EXPECT_EQ(store.read(file), "/srv/Third/");
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{store.file});
            }
        }
    }
}

// A setting written on a disk whose calls fail, one way at a time (each
// call that makes, moves, removes or syncs: failed, or done and reported
// failed, alone or with every call after it failing), with and without
// hard links, to the file itself or through a link: what the write says
// is what the disk holds. Told not written, the file is as it was; told
// written, it holds the new setting, and of the one it replaced what is
// true.
TEST(IniFile, WhatASettingsWriteSaysOnEveryFailingCallIsWhatTheDiskHolds) {
    for (const auto& store : kStores) {
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(std::string(store.what) + (linked ? ", through a link" : ""));
            test::TempFolder dir;
            const QString real = writtenStore(dir, store.file, store.write, linked);
            const QString file = dir.file(store.file);
            const bool filtered = test::expectToldAsOnDisk(
                {real, contents(real).toUtf8(),
                 [&] {
                     const QString told = refusalOf([&] { store.write(file, "/srv/Other Jobs/"); });
                     EXPECT_TRUE(told.isEmpty() || told.startsWith("cannot write " + file + ": ") || told.startsWith(file + " is written. "))
                         << told.toStdString();
                     return told;
                 },
                 [&](const QString& told) { return told.startsWith(file + " is written. "); }});
            if (!filtered)
                GTEST_SKIP() << "this system lets no thread filter its own system calls";
            if (linked) {
                EXPECT_TRUE(QFileInfo(file).isSymLink());
            }
        }
    }
}

// Programs writing one settings file at the same moment (processes of
// their own, started together), each its own key over and over, in an INI
// file and in the key store: every write is done, and the file ends
// holding every writer's last value and the settings it held before, with
// nothing beside it.
TEST(IniFile, ProgramsWritingOneSettingsFileAtOnceKeepEachOthersChanges) {
    const struct {
        const char* kind;
        const char* file;
        std::function<std::optional<QString>(const QString& file, const QString& name)> read;
    } stores[] = {
        {"ini", "Plankora.INI",
         [](const QString& f, const QString& name) { return IniFile(f).find("TEST", name); }},
        {"keys", "keys.reg",
         [](const QString& f, const QString& name) -> std::optional<QString> {
             const auto v = KeyStore(f).value("Software\\Plankora", name);
             return v ? std::optional<QString>(QString::fromUtf8(v->data).chopped(1)) : std::nullopt;
         }},
    };
    constexpr int kWriters = 4;
    constexpr int kTimes = 10;
    for (const auto& store : stores) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(std::string(store.kind) + ", round " + std::to_string(round));
            test::TempFolder dir;
            const QString file = dir.file(store.file);
            if (QString(store.kind) == "ini")
                IniFile(file).write("DIRECTORIES", "Jobs", "/srv/Jobs/");
            else
                KeyStore(file).setValue("Software\\Plankora", "Jobs", KeyValue::text("/srv/Jobs/"));
            const QString gate = dir.file("go");
            std::vector<std::unique_ptr<QProcess>> writers;
            for (int w = 1; w <= kWriters; ++w) {
                auto p = std::make_unique<QProcess>();
                p->start(PLANKORA_SETTINGS_WRITER, {store.kind, file, QString("Writer%1").arg(w), QString::number(kTimes), gate});
                ASSERT_TRUE(p->waitForStarted());
                writers.push_back(std::move(p));
            }
            ASSERT_TRUE(test::writeFile(gate, ""));
            for (const auto& p : writers) {
                ASSERT_TRUE(p->waitForFinished(120000));
                EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            }
            for (int w = 1; w <= kWriters; ++w)
                EXPECT_EQ(store.read(file, QString("Writer%1").arg(w)), QString("Writer%1-%2").arg(w).arg(kTimes));
            if (QString(store.kind) == "ini")
                EXPECT_EQ(IniFile(file).read("DIRECTORIES", "Jobs"), "/srv/Jobs/");
            else
                EXPECT_EQ(store.read(file, "Jobs"), "/srv/Jobs/");
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"go", store.file}));
        }
    }
}

// A settings file that is a link to a file not there (one on a share that
// is not mounted, whether its folder is there or not): the write is
// refused naming the link and where it leads, the link stays, and nothing
// is made where it leads.
TEST(IniFile, ASettingsFileLinkedToNothingIsRefusedNamingIt) {
    for (const auto& store : kStores) {
        for (const bool folderThere : {false, true}) {
            SCOPED_TRACE(std::string(store.what) + (folderThere ? ", its folder there" : ", its folder missing"));
            test::TempFolder dir;
            const QString file = dir.file(store.file);
            const QString target = dir.file("share/" + QString(store.file));
            if (folderThere) {
                ASSERT_TRUE(QDir().mkpath(dir.file("share")));
            }
            ASSERT_TRUE(QFile::link(target, file));
            const QString refused = refusalOf([&] { store.write(file, "/srv/Jobs/"); });
            EXPECT_TRUE(refused.contains(file + " is a link to " + target + ", which is not there; nothing was written."))
                << refused.toStdString();
            EXPECT_TRUE(QFileInfo(file).isSymLink());
            EXPECT_FALSE(PathPresent(target));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{store.file});
        }
    }
}

// The lock a write takes on the settings file: one that fails with an I/O
// error is told as such, never as another program writing the file; one
// another program holds longer than a write waits is told so, naming the
// wait. Either way the file is as it was, with nothing beside it.
TEST(IniFile, ALockThatFailsOrIsHeldIsToldAsItIs) {
    for (const auto& store : kStores) {
        SCOPED_TRACE(store.what);
        test::TempFolder dir;
        const QString file = dir.file(store.file);
        store.write(file, "/srv/Jobs/");
        const QString before = contents(file);

        std::optional<QString> failed;
        std::thread writer([&] {
            if (test::failFromNowOn({{__NR_flock, EIO}}))
                failed = refusalOf([&] { store.write(file, "/srv/Other Jobs/"); });
        });
        writer.join();
        if (!failed)
            GTEST_SKIP() << "this system lets no thread filter its own system calls";
        EXPECT_TRUE(failed->contains("cannot be locked for writing: " + QString(std::strerror(EIO)))) << failed->toStdString();
        EXPECT_FALSE(failed->contains("another program")) << failed->toStdString();
        EXPECT_EQ(contents(file), before);

        // Another program's lock on the file, held all the while.
        const int held = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const QString busy = refusalOf([&] { store.write(file, "/srv/Other Jobs/"); });
        ::close(held);
        EXPECT_TRUE(busy.contains(file + " is being written by another program, which did not finish within 5 seconds; "
                                         "nothing was written."))
            << busy.toStdString();
        EXPECT_EQ(contents(file), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{store.file});
    }
}

TEST(IniFile, FileIsFoundWithoutRegardToLetterCase) {
    test::TempFolder dir;
    qputenv("PLANKORA_CONFIG_DIR", dir.path().toUtf8());
    EXPECT_EQ(iniFilePath(), dir.file("Plankora.INI"));
    QFile f(dir.file("plankora.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(iniFilePath(), dir.file("plankora.ini"));
    EXPECT_EQ(configFolder(), dir.path());
}

}  // namespace
