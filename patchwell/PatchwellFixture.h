#pragma once

// A throw-away installation and update for the updater's tests: an
// installation of an earlier release (Program/, User/, Database/, Shared/,
// Plankora.INI and the machine keys in a configuration folder of its own)
// and an update folder with new files, a stand-in Glossmend and a manifest.

#include "PatchwellRun.h"
#include "UpdateManifest.h"

#include "core/config/FilePlacing.h"
#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"
#include "core/schema/Schema.h"
#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <map>
#include <optional>
#include <thread>

namespace plankora::patchwell::test {

// The line break of the updater's messages.
inline const QString kCrLf = QStringLiteral("\r\n");

// The files as a message lists them, one line each.
inline QString listed(const QStringList& names) {
    QString text;
    for (const QString& name : names)
        text += kCrLf + "    -  " + name;
    return text;
}

// The bytes of a 32-bit version block carrying the release as FileVersion.
inline QByteArray versionBlock(const QString& release) {
    QByteArray b;
    auto word = [&](int v) {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>((v >> 8) & 0xFF));
    };
    auto text = [&](const QString& s) {
        for (QChar c : s)
            word(c.unicode());
        word(0);
    };
    auto align = [&] {
        while (b.size() % 4)
            b.append('\0');
    };
    auto entry = [&](const QString& key, const QString& value, int type) {
        align();
        const auto at = b.size();
        word(0);
        word(static_cast<int>(value.isNull() ? 0 : value.size() + 1));
        word(type);
        text(key);
        align();
        if (!value.isNull())
            text(value);
        b[at] = static_cast<char>((b.size() - at) & 0xFF);
    };
    entry(QStringLiteral("VS_VERSION_INFO"), QString(), 0);
    entry(QStringLiteral("StringFileInfo"), QString(), 1);
    entry(QStringLiteral("040904b0"), QString(), 1);
    entry(QStringLiteral("CompanyName"), QStringLiteral("Kestavorin"), 1);
    entry(QStringLiteral("FileVersion"), release, 1);
    entry(QStringLiteral("InternalName"), QStringLiteral("Plankora"), 1);
    align();
    return b;
}

// A program file: some code bytes around a version block (none for an empty release).
inline QByteArray programBytes(const QString& release, const QByteArray& body = "\x7f" "ELF program body") {
    QByteArray bytes = body + QByteArray(64, '\x90');
    if (!release.isEmpty())
        bytes += versionBlock(release);
    return bytes + QByteArray(32, '\xC3');
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    if (!plankora::test::writeFile(path, bytes))
        throw std::runtime_error("cannot write a test file");
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below the folder with its bytes.
inline std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = readFile(path);
    }
    return files;
}

// What an update run keeps only while it runs, anywhere below the folder:
// backups, partial copies, folders moved aside, the journal and the lock.
inline QStringList runFilesBelow(const QString& folder) {
    QStringList left;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name.endsWith(".partial") || name.contains(".plankora-old") || name.endsWith(".bak") || name == "Patchwell.lock" ||
            name == UpdateJournal::kFileName)
            left << QDir(folder).relativeFilePath(path);
    }
    return left;
}

// An update run in a process of its own, as Patchwell would run it on the
// installation of the configuration folder, stopped by SIGKILL at the
// moment `killAt` chooses (KillPoints.h); `environment` is added to that
// process's.
struct StoppedRun {
    bool stopped = false;  // false: it ran to its end
    QString output;
    QStringList moments;   // the moments it passed, in order
};
inline StoppedRun runStopped(const QString& config, const QString& update, const QString& applications, const QString& killAt,
                             const std::map<QString, QString>& environment = {}) {
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PLANKORA_CONFIG_DIR", config);
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PATCHWELL_TEST_RUN), {update, applications, killAt});
    if (!p.waitForFinished(300000))
        throw std::runtime_error("the stopped run did not end");
    StoppedRun run;
    run.stopped = p.exitStatus() == QProcess::CrashExit;
    run.output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    for (const QString& line : run.output.split('\n'))
        if (line.startsWith("moment "))
            run.moments << line.mid(7);
    return run;
}

class PatchwellFixture {
public:
    PatchwellFixture() {
        QDir root(dir_.path());
        for (const char* f : {"Program", "User", "Database", "Shared", "config", "applications", "update"})
            root.mkpath(QString::fromUtf8(f));

        // The installation of an earlier release.
        writeFile(program("Plankora"), programBytes(QStringLiteral("2.25"), "old Plankora"));
        writeFile(program("TEXT.STM"), "old messages");
        writeFile(program("PLANKORA.chm"), "the help file of an earlier release");
        writeFile(program("Help/index.html"), "old help");
        writeFile(program("Help/dropped.html"), "a page the new release no longer has");
        writeFile(program("Glossmend"), programBytes(QStringLiteral("2.25"), "old Glossmend"));
        writeFile(program("Stockmend"), programBytes(QStringLiteral("2.25"), "old Stockmend"));
        writeFile(user("Plankora 2.21 Tutorial.pdf"), "old tutorial");
        writeFile(user("Plankora 2.21 User's Guide.pdf"), "old guide");
        writeFile(user("Plankora 2.26 Release Notes.pdf"), "older release notes");
        writeFile(database("ProdXLT.stm"), QByteArray(4096, 'p'));
        writeFile(database("XltProd.stm"), "the dealer's translation database");
        schema::createDatabase(schema::Kind::Dealer, database("Plankora.mdb"));
        writeFile(shared("Quodo.wgs"), "old workgroup");

        IniFile ini(iniPath());
        ini.write("DIRECTORIES", "Program", dir_.file("Program/"));
        ini.write("DIRECTORIES", "Database", dir_.file("Database/"));
        ini.write("DIRECTORIES", "User", dir_.file("User/"));
        KeyStore keys(KeyStore::storePath(KeyStore::kLocalMachine, dir_.file("config")));
        keys.createKey("Software\\Kestavorin\\Plankora");
        keys.setValue("Software\\Kestavorin", "Continent", KeyValue::text("1"));
        keys.setValue("Software\\Kestavorin", "KVSharedPath", KeyValue::text(dir_.file("Shared")));

        // The update.
        writeFile(update("Plankora"), programBytes(QStringLiteral("2.26"), "new Plankora"));
        writeFile(update("TEXT.STM"), "new messages");
        writeFile(update("Help/index.html"), "new help, somewhat longer");
        writeFile(update("Help/images/frmMain.png"), "a picture of the main window");
        QFile::copy(QStringLiteral(PATCHWELL_TEST_GLOSSMEND), update("Glossmend"));
        writeFile(update("Stockmend"), programBytes(QStringLiteral("2.26"), "new Stockmend"));
        writeFile(update("Plankora 2.21 Tutorial.pdf"), "new tutorial");
        writeFile(update("Plankora 2.21 User's Guide.pdf"), "new guide");
        writeFile(update("Plankora 2.26 Release Notes.pdf"), "release notes");
        writeFile(update("Plankora 2.26 Release Notes French.pdf"), "notes de version");
        writeFile(update("ProdXLT.stm"), QByteArray(8192, 'n'));
        writeFile(update("Quodo.wgs"), "new workgroup");
        manifest.release = QStringLiteral("2.26");
        manifest.acceptedVersions = {"2.02", "2.21", "2.22", "2.23", "2.24", "2.25"};
        manifest.productSizes = {8192, 4096};
        // Of the files it ships, only the French release notes are new.
        manifest.newFiles = {QStringLiteral("Plankora 2.26 Release Notes French.pdf")};
        writeManifest();

        settings.updateFolder = dir_.file("update");
        settings.iniPath = iniPath();
        settings.keyFolder = dir_.file("config");
        settings.applicationsFolder = dir_.file("applications");
        settings.firstPause = 0;
        settings.successPause = 0;
        qunsetenv("PATCHWELL_TEST_GLOSSMEND");
        // The updater finds the dealer database as Plankora and Glossmend do.
        qputenv("PLANKORA_CONFIG_DIR", dir_.file("config").toUtf8());
    }
    ~PatchwellFixture() {
        qunsetenv("PATCHWELL_TEST_GLOSSMEND");
        qputenv("PLANKORA_CONFIG_DIR", previousConfig_);
    }

    // The manifest of the update folder's files as they stand.
    void writeManifest() {
        manifest.files.clear();
        for (const auto& f : PatchwellRun::kFiles) {
            if (!f.shipped)
                continue;
            QStringList names{QString::fromUtf8(f.name)};
            if (f.folder) {
                names.clear();
                for (const QString& file : FilesBelow(update(f.name)))
                    names << QString::fromUtf8(f.name) + "/" + file;
            }
            for (const QString& name : names)
                manifest.files.push_back({name, QFileInfo(update(name)).size(), sha256Of(update(name))});
        }
        manifest.write(update(kManifestName));
    }

    KeyStore keys() const { return KeyStore(KeyStore::storePath(KeyStore::kLocalMachine, dir_.file("config"))); }

    // Runs the update; the status texts shown are kept.
    bool run() {
        PatchwellRun r(prompter, settings, [this](const QString& s) { statuses << s; });
        return r.Run();
    }
    // Runs the update in a thread whose calls the judge of the moment
    // judges (FailingCalls.h); nothing where the system lets no thread
    // filter its own calls.
    std::optional<bool> runJudged() {
        std::optional<bool> updated;
        std::thread run([&] {
            if (plankora::test::judgeThisThread())
                updated = this->run();
        });
        run.join();
        return updated;
    }
    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : prompter.messages)
            texts << m.text;
        return texts;
    }

    // The installation without the update folder.
    std::map<QString, QByteArray> installation() const {
        auto files = snapshot(dir_.path());
        std::erase_if(files, [](const auto& f) { return f.first.startsWith(QLatin1String("update/")); });
        return files;
    }
    // The run stopped at `killAt`; true when it was stopped there.
    bool runStopped(const QString& killAt, const std::map<QString, QString>& environment = {}) {
        const auto run = test::runStopped(dir_.file("config"), settings.updateFolder, settings.applicationsFolder, killAt, environment);
        childOutput = run.output;
        return run.stopped;
    }
    QStringList runFilesLeft() const { return runFilesBelow(dir_.path()); }

    QStringList backups() const {
        return QDir(dir_.file("update")).entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::Dirs);
    }

    QString program(const QString& name) const { return dir_.file("Program/" + name); }
    QString user(const QString& name) const { return dir_.file("User/" + name); }
    QString database(const QString& name) const { return dir_.file("Database/" + name); }
    QString shared(const QString& name) const { return dir_.file("Shared/" + name); }
    QString update(const QString& name) const { return dir_.file("update/" + name); }
    QString iniPath() const { return dir_.file("config/Plankora.INI"); }
    QString applications() const { return dir_.file("applications"); }

    QByteArray previousConfig_ = qgetenv("PLANKORA_CONFIG_DIR");
    plankora::test::TempFolder dir_;
    plankora::test::ScriptedPrompter prompter;
    PatchwellSettings settings;
    UpdateManifest manifest;
    QStringList statuses;
    QString childOutput;  // what the last stopped run wrote
};

// The moments of a whole run of the fixture's update, as a process of its
// own passes them.
inline const QStringList& momentsOfARun() {
    static const QStringList moments = [] {
        PatchwellFixture f;
        const auto run = runStopped(f.dir_.file("config"), f.settings.updateFolder, f.settings.applicationsFolder, {});
        return run.moments;
    }();
    return moments;
}

}  // namespace plankora::patchwell::test
