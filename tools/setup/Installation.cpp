#include "Installation.h"

#include "LayOutJournal.h"

#include "core/config/DealerLocation.h"
#include "core/config/FilePlacing.h"
#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"
#include "core/context/COperator.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "tools/glossmend/TranslationMerge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace plankora::setup {

namespace {

void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

constexpr auto kPrivateFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup;

// The dealer's own data files, made once and never replaced.
const QString kTranslationFileName = QStringLiteral("XltProd.stm");
const QString kDefaultsFileName = QStringLiteral("DEFAULTS.STM");

// A folder as the INI file keeps it: absolute, ending in a separator.
QString folderText(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()) + QLatin1Char('/');
}

}  // namespace

QString defaultInstallFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/plankora"));
}

QStringList shippedFiles(const QString& stageFolder) {
    QFile list(QDir(stageFolder).filePath(kShippedList));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    for (const QByteArray& line : list.readAll().split('\n'))
        if (const QString name = QString::fromUtf8(line).trimmed(); !name.isEmpty())
            names << name;
    return names;
}

QStringList installedFiles(const QStringList& shipped) {
    QStringList files;
    for (const QString& name : shipped)
        files << QStringLiteral("Program/") + name;
    files << QStringLiteral("Program/") + kHelpFolder << QStringLiteral("Program/") + kPrintDatabase
          << QStringLiteral("Database/") + kDealerFileName << QStringLiteral("Database/") + kTranslationFileName
          << QStringLiteral("Database/") + kShippedCatalogue << QStringLiteral("User/") + kDefaultsFileName;
    files.removeDuplicates();
    return files;
}

QStringList installedFiles() { return installedFiles(requiredShippedFiles()); }

namespace {

// The program keeps its text in UTF-8 and compares names without regard to
// case, folding every letter as a file does. The server folds with lower()
// under the database's character classification (LC_CTYPE), which under
// "C" or "POSIX" folds only A to Z: "Épinette" and "ÉPINETTE" would then be
// two names on the server and one on a file.
// Lists of names come out of the database in its own order. A file orders
// them by their small letters, character by character; a server database
// orders them by its collation, which must order them the same (C.UTF-8
// does; a language's collation puts "Äpfel" beside "apfel" and ignores
// punctuation), or the same lists would read differently on a server.
void checkServerOrder(db::Database& probe, const db::ServerAddress& server) {
    const QStringList names = {QStringLiteral("Épinette"), QStringLiteral("epinette"), QStringLiteral("Zèbre"),
                               QStringLiteral("Äpfel"),    QStringLiteral("apfel"),    QStringLiteral("50% Off"),
                               QStringLiteral("50 Off"),   QStringLiteral("Straße"),   QStringLiteral("_Rim")};
    QStringList asAFile = names;
    std::sort(asAFile.begin(), asAFile.end(), [](const QString& a, const QString& b) {
        const QString la = a.toLower(), lb = b.toLower();
        return la != lb ? la < lb : a < b;
    });
    QStringList rows;
    QVariantList values;
    for (const QString& name : names) {
        rows << QStringLiteral("(?)");
        values << name;
    }
    QStringList onServer;
    auto sorted = probe.openRecordset(QStringLiteral("SELECT v FROM (VALUES %1) AS t(v) ORDER BY lower(v), v").arg(rows.join(QStringLiteral(", "))),
                                      values, db::RecordsetType::Snapshot);
    for (; !sorted.eof(); sorted.moveNext())
        onServer << sorted.value(0).toString();
    if (onServer == asAFile)
        return;
    // The collation by name: a database of PostgreSQL 15 or later may take
    // it from ICU rather than from the system's locales.
    auto collation = probe.openRecordset(QStringLiteral("SELECT COALESCE(to_jsonb(d) ->> 'daticulocale', to_jsonb(d) ->> 'datlocale'), "
                                                        "to_jsonb(d) ->> 'datlocprovider', datcollate FROM pg_database d "
                                                        "WHERE datname = current_database()"),
                                         {}, db::RecordsetType::Snapshot);
    const bool icu = collation.value(1).toString() == QLatin1String("i");
    const QString name = icu ? QStringLiteral("ICU %1").arg(collation.value(0).toString()) : collation.value(2).toString();
    fail(QStringLiteral("the server database %1 has the collation %2, under which names are listed in another order than "
                        "Plankora lists them (\"%3\" rather than \"%4\"): make the database anew with the collation "
                        "C.UTF-8 (createdb --locale-provider=libc --locale=C.UTF-8 -T template0)")
             .arg(server.describe(), name, onServer.join(QStringLiteral(", ")), asAFile.join(QStringLiteral(", "))));
}

void checkServerText(db::Database& probe, const db::ServerAddress& server) {
    auto database = probe.openRecordset(QStringLiteral("SELECT pg_encoding_to_char(encoding), datctype FROM pg_database "
                                                       "WHERE datname = current_database()"),
                                        {}, db::RecordsetType::Snapshot);
    const QString encoding = database.value(0).toString();
    const QString ctype = database.value(1).toString();
    if (encoding != QLatin1String("UTF8"))
        fail(QStringLiteral("the server database %1 has the encoding %2; Plankora needs UTF8: make the database anew "
                            "with ENCODING 'UTF8' (and a UTF-8 LC_CTYPE such as 'C.UTF-8')")
                 .arg(server.describe(), encoding));
    const bool foldsEveryLetter =
        probe.openRecordset(QStringLiteral("SELECT lower(?) = ?"), {QStringLiteral("ÉÇÖÑŁΩД"), QStringLiteral("éçöñłωд")},
                            db::RecordsetType::Snapshot)
            .value(0)
            .toBool();
    if (!foldsEveryLetter)
        fail(QStringLiteral("the server database %1 has the character classification (LC_CTYPE) %2, under which accented "
                            "capitals do not match their small letters; Plankora compares names ignoring case for every "
                            "letter: make the database anew with a UTF-8 LC_CTYPE such as 'C.UTF-8'")
                 .arg(server.describe(), ctype));
    checkServerOrder(probe, server);
}

// What a server database holds for the set-up: nothing yet (the first
// workstation makes the dealer database there), or a dealer database this
// program can work with, whose first set-up may have been cut off before it
// was done (the schema not complete, or no first administrator yet): that
// one is completed, so the dealer is never left with a database nobody can
// log in to.
struct ServerPlan {
    db::ServerAddress address;
    bool empty = false;
    bool needsAdministrator = false;
};

ServerPlan checkServerDatabase(const db::ServerAddress& server) {
    ServerPlan plan{server};
    db::Database probe = db::Database::open(server);
    checkServerText(probe, server);
    plan.empty = probe.tableNames().isEmpty();
    if (plan.empty) {
        plan.needsAdministrator = true;
        return plan;
    }
    // Tables without the marks of a Plankora database (made by another
    // program), or the marks of another kind of database.
    if ((probe.applicationId() == 0 && probe.userVersion() == 0) || !schema::isOfKind(probe, schema::Kind::Dealer))
        fail(QStringLiteral("the server database %1 holds tables that are no Plankora dealer database").arg(server.describe()));
    if (schema::isNewerThanProgram(probe, schema::Kind::Dealer))
        fail(QStringLiteral("the server database %1 belongs to a newer Plankora (its schema is version %2; this set-up "
                            "makes up to version %3): set this workstation up with that version")
                 .arg(server.describe())
                 .arg(probe.userVersion())
                 .arg(schema::module(schema::Kind::Dealer).version()));
    plan.needsAdministrator =
        !probe.tableExists(QStringLiteral("Operator")) ||
        probe.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Operator WHERE IsAdmin <> 0 AND OperatorID > 2"), {},
                            db::RecordsetType::Snapshot)
                .value(0)
                .toInt() == 0;
    return plan;
}

// A database file the set-up keeps or brings up to date, made by a newer
// Plankora: an older set-up laid over it would leave programs that cannot
// open it.
void checkNotNewer(schema::Kind kind, const QString& path) {
    if (!QFileInfo::exists(path))
        return;
    db::Database existing = schema::openDatabase(kind, path);
    if (!schema::isOfKind(existing, kind))
        fail(QStringLiteral("%1 is no %2").arg(path, schema::module(kind).description));
    if (schema::isNewerThanProgram(existing, kind))
        fail(QStringLiteral("%1 belongs to a newer Plankora (its schema is version %2; this set-up makes up to version %3): "
                            "set this installation up with that version")
                 .arg(path)
                 .arg(existing.userVersion())
                 .arg(schema::module(kind).version()));
}

// Why the folder cannot be made, or written in; empty when it can.
QString folderProblem(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("%1 is a file, where the set-up needs a folder").arg(path);
        if (!info.isWritable())
            return QStringLiteral("the folder %1 cannot be written").arg(path);
        return {};
    }
    QString up = info.absolutePath();
    while (!QFileInfo::exists(up) && QFileInfo(up).absolutePath() != up)
        up = QFileInfo(up).absolutePath();
    const QFileInfo above(up);
    if (!above.isDir())
        return QStringLiteral("the folder %1 cannot be made: %2 is a file").arg(path, up);
    if (!above.isWritable())
        return QStringLiteral("the folder %1 cannot be made: %2 cannot be written").arg(path, up);
    return {};
}

// A file the set-up writes anew where it stands: it and its folder must be
// writable (the new content is written beside it and moved in).
QString rewriteProblem(const QString& path) {
    if (const QString folder = folderProblem(QFileInfo(path).absolutePath()); !folder.isEmpty())
        return folder;
    if (QFileInfo::exists(path) && !QFileInfo(path).isWritable())
        return QStringLiteral("%1 cannot be written").arg(path);
    return {};
}

// Everything a run will do, found out before anything is written.
struct Plan {
    QDir stage;
    QStringList shipped;
    QDir root;
    QString program, database, user, products, jobs, shared;
    QString iniPath;
    bool iniExists = false;
    struct IniValue {
        QString section, key, value;
    };
    std::vector<IniValue> iniValues;  // what the INI file gets
    QStringList completedKeys;        // keys an existing INI file lacked
    QStringList updatedKeys;          // keys an existing INI file holds with another value
    QString keyStorePath;
    std::optional<ServerPlan> server;
    QString administratorHash;  // the first administrator's, when one is made
};

Plan checkEverything(const QString& stageFolder, const QString& installFolder, const QString& iniPath,
                     const std::function<QString()>& adminPassword, const std::optional<db::ServerAddress>& server) {
    Plan plan;
    // Folders named relative to the current folder are taken as from there.
    plan.stage = QDir(QFileInfo(stageFolder).absoluteFilePath());
    plan.shipped = shippedFiles(plan.stage.path());
    if (plan.shipped.isEmpty() || !plan.stage.exists(QStringLiteral("TEXT.STM")) || !plan.stage.exists(QStringLiteral("Plankora")))
        fail(QStringLiteral("%1 holds no built Plankora (build it first)").arg(stageFolder));
    QStringList lacking;
    for (const QString& name : requiredShippedFiles())
        if (!plan.shipped.contains(name))
            lacking << name;
    if (!lacking.isEmpty())
        fail(QStringLiteral("the list %1 lacks %2, which Plankora ships (build Plankora again)")
                 .arg(plan.stage.filePath(kShippedList), lacking.join(QStringLiteral(", "))));
    for (const QString& name : plan.shipped) {
        // A name of the list is a file of the Program folder, never a path.
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
            fail(QStringLiteral("the list %1 names %2, which is no file name").arg(plan.stage.filePath(kShippedList), name));
        if (!QFileInfo(plan.stage.filePath(name)).isFile())
            fail(QStringLiteral("%1 lacks the shipped file %2 (build Plankora again)").arg(plan.stage.path(), name));
    }

    plan.root = QDir(QFileInfo(installFolder).absoluteFilePath());
    plan.program = plan.root.filePath(QStringLiteral("Program"));
    plan.database = plan.root.filePath(QStringLiteral("Database"));
    plan.user = plan.root.filePath(QStringLiteral("User"));
    plan.products = plan.root.filePath(QStringLiteral("Products"));
    plan.jobs = plan.root.filePath(QStringLiteral("Jobs"));
    plan.shared = plan.root.filePath(QStringLiteral("Shared"));
    for (const QString& folder : {plan.root.path(), plan.program, plan.database, plan.user, plan.products, plan.jobs, plan.shared})
        if (const QString why = folderProblem(folder); !why.isEmpty())
            fail(why);

    // The INI file: one that exists must be readable as it stands, and
    // every value the set-up writes into it must be kept whole.
    plan.iniPath = QFileInfo(iniPath).absoluteFilePath();
    plan.iniExists = QFileInfo::exists(plan.iniPath);
    if (const QString why = rewriteProblem(plan.iniPath); !why.isEmpty())
        fail(why);
    const IniFile ini(plan.iniPath);
    if (const QString why = ini.problem(); !why.isEmpty())
        fail(why);
    const struct {
        const char* key;
        QString folder;
    } folderKeys[] = {{"Program", plan.program}, {"Database", plan.database}, {"Products", plan.products},
                      {"Jobs", plan.jobs}, {"User", plan.user}};
    for (const auto& k : folderKeys) {
        const QString key = QString::fromLatin1(k.key);
        if (!ini.read(QStringLiteral("DIRECTORIES"), key).isEmpty())
            continue;
        plan.iniValues.push_back({QStringLiteral("DIRECTORIES"), key, folderText(k.folder)});
        plan.completedKeys << key;
    }
    if (server && ini.read(QStringLiteral("DATABASE"), QStringLiteral("Server")) != server->toString()) {
        plan.iniValues.push_back({QStringLiteral("DATABASE"), QStringLiteral("Server"), server->toString()});
        (ini.find(QStringLiteral("DATABASE"), QStringLiteral("Server")) ? plan.updatedKeys : plan.completedKeys)
            << QStringLiteral("Server");
    }
    if (!ini.find(QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases"))) {
        plan.iniValues.push_back({QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases"), QStringLiteral("NO")});
        plan.completedKeys << QStringLiteral("RepairDatabases");
    }
    for (const auto& v : plan.iniValues)
        if (const QString why = IniFile::refusal(v.value); !why.isEmpty())
            fail(QStringLiteral("[%1] %2: %3").arg(v.section, v.key, why));
    plan.keyStorePath = KeyStore::storePath(KeyStore::kLocalMachine, QFileInfo(plan.iniPath).absolutePath());
    if (const QString why = rewriteProblem(plan.keyStorePath); !why.isEmpty())
        fail(why);

    // Nothing is laid out, kept or opened through a link: one standing where
    // a file or folder of the installation goes would have the set-up write
    // where it leads.
    QStringList places;
    for (const QString& file : installedFiles(plan.shipped))
        places << plan.root.filePath(file);
    for (const QString& place : places)
        if (KindOf(place) == PathKind::Link)
            fail(QStringLiteral("%1 is a symbolic link; the set-up lays out nothing through a link: put the file or "
                                "folder itself there, or remove the link")
                     .arg(place));

    // The databases the set-up keeps or brings up to date.
    const QString dealerFile = QDir(plan.database).filePath(kDealerFileName);
    if (!server)
        checkNotNewer(schema::Kind::Dealer, dealerFile);
    checkNotNewer(schema::Kind::Print, QDir(plan.program).filePath(kPrintDatabase));
    if (server)
        plan.server = checkServerDatabase(*server);

    // The first administrator's password, asked for last and only when a
    // new dealer database is made: nothing is written yet, and no question
    // waits while a transaction is open.
    const bool needsAdministrator = plan.server ? plan.server->needsAdministrator : !QFileInfo::exists(dealerFile);
    if (needsAdministrator) {
        const QString password = adminPassword().trimmed();
        if (password.isEmpty())
            fail(QStringLiteral("the first administrator needs a password"));
        plan.administratorHash = hashPassword(password);
    }
    return plan;
}

void addFirstAdministrator(db::Database& dealer, const QString& passwordHash) {
    dealer.execute(QStringLiteral("INSERT INTO Operator (OperatorID, Login, Password, FirstName, LastName, CutRights,"
                                  " OrderRights, InvRights, IsAdmin) VALUES (3, ?, ?, 'First', 'Administrator', 1, 1, 1, 1)"),
                   {kFirstAdministrator, passwordHash});
}

// What an interrupted set-up left beside a file it makes, a database's
// journals included, goes before the file is made anew beside its place.
QString partialBeside(LayOutJournal& journal, const QString& to) {
    journal.clearLeftovers(to);
    const QString partial = PartialName(to);
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        if (const Placed removed = RemovePath(partial + QLatin1String(suffix)); !removed)
            fail(QStringLiteral("cannot clear %1: %2").arg(partial + QLatin1String(suffix), removed.problem()));
    return partial;
}

// Copies a shipped file beside its place, so a failed copy never leaves
// half a file, and moves it in.
void installFile(LayOutJournal& journal, const QString& from, const QString& to, const WriteFault& fault) {
    const QString partial = partialBeside(journal, to);
    if (const Placed copied = CopyFileTo(from, partial, fault); !copied)
        fail(QStringLiteral("cannot copy %1 to %2: %3").arg(from, partial, copied.problem()));
    journal.replace(partial, to);
}

// A database made beside its place by `make`; moved in when complete, closed
// to other users of the machine (set on the new file before the move).
void installDatabase(LayOutJournal& journal, const QString& to, const std::function<void(const QString&)>& make) {
    const QString partial = partialBeside(journal, to);
    const auto clear = [&] {
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            RemovePath(partial + QLatin1String(suffix));
    };
    try {
        make(partial);
    } catch (const db::DbError& e) {
        RemovePath(partial);
        clear();
        // The engine's number means nothing to the one who runs the set-up.
        fail(QStringLiteral("cannot make %1: %2").arg(to, e.description()));
    } catch (...) {
        RemovePath(partial);
        clear();
        throw;
    }
    clear();
    journal.replace(partial, to, kPrivateFile);
}

// Lays out every file of the installation on this workstation. Returns what
// it did, a line each.
QStringList layOutFiles(const Plan& plan, LayOutJournal& journal, const WriteFault& fault) {
    QStringList done;
    journal.makeFolder(plan.root.path());
    for (const auto& folder : {plan.program, plan.products, plan.jobs, plan.shared})
        journal.makeFolder(folder);
    // The folders that hold the dealer's data (password hashes, customers)
    // are made closed to other users of the machine; one that exists
    // already keeps what it has.
    for (const auto& folder : {plan.database, plan.user})
        journal.makeFolder(folder, true);

    // Only the files the build ships: a stage may hold others (the journals
    // a reader of a database leaves beside it, a file put there by hand).
    for (const auto& name : plan.shipped) {
        installFile(journal, plan.stage.filePath(name), QDir(plan.program).filePath(name), fault);
        done << QStringLiteral("installed %1").arg(QDir(plan.program).filePath(name));
    }
    // The help document is a folder of pages, replaced whole.
    if (QFileInfo(plan.stage.filePath(kHelpFolder)).isDir()) {
        const QString help = QDir(plan.program).filePath(kHelpFolder);
        journal.clearLeftovers(help);
        const QString partial = PartialName(help);
        if (const Placed copied = CopyFolder(plan.stage.filePath(kHelpFolder), partial, {}, fault); !copied)
            fail(QStringLiteral("cannot copy the help document to %1: %2").arg(help, copied.problem()));
        journal.replace(partial, help);
        done << QStringLiteral("installed %1").arg(help);
    }

    // The print database is a shipped file: made when missing, brought up to
    // date otherwise (its tables only ever hold the rows of one print run),
    // on a copy moved in when complete. It lies in the Program folder, open
    // to every user of the machine, and holds what was printed last: closed
    // to others like the dealer database, one an earlier set-up left open
    // included. Its access is set on a copy of it moved in, never on the
    // file by its name, which may be another file's too (a hard link).
    const QString print = QDir(plan.program).filePath(kPrintDatabase);
    if (QFileInfo::exists(print)) {
        bool current = false;
        {
            auto existing = schema::openDatabase(schema::Kind::Print, print);
            current = existing.userVersion() == schema::module(schema::Kind::Print).version();
        }
        const bool closed = QFileInfo(print).permissions() == kPrivateFile;
        if (!current || !closed) {
            installDatabase(journal, print, [&](const QString& partial) {
                if (const Placed copied = CopyFileTo(print, partial, fault); !copied)
                    fail(QStringLiteral("cannot copy %1: %2").arg(print, copied.problem()));
                if (!current) {
                    auto copy = schema::openDatabase(schema::Kind::Print, partial);
                    schema::upgrade(copy, schema::Kind::Print);
                }
            });
        }
    } else {
        installDatabase(journal, print,
                        [](const QString& partial) { schema::createDatabase(schema::Kind::Print, partial).close(); });
        done << QStringLiteral("made %1").arg(print);
    }

    // The dealer's own data is made once and never replaced.
    const struct {
        schema::Kind kind;
        QString path;
    } dataFiles[] = {
        {schema::Kind::Dealer, QDir(plan.database).filePath(kDealerFileName)},
        {schema::Kind::Translation, QDir(plan.database).filePath(kTranslationFileName)},
        {schema::Kind::Defaults, QDir(plan.user).filePath(kDefaultsFileName)},
    };
    for (const auto& f : dataFiles) {
        if (f.kind == schema::Kind::Dealer && plan.server)
            continue;
        if (QFileInfo::exists(f.path)) {
            done << QStringLiteral("kept %1").arg(f.path);
            continue;
        }
        // Made beside its place and moved in only when complete.
        installDatabase(journal, f.path, [&](const QString& partial) {
            db::Database made = schema::createDatabase(f.kind, partial);
            if (f.kind == schema::Kind::Dealer)
                addFirstAdministrator(made, plan.administratorHash);
            // A new translation database starts from the shipped catalogue;
            // Plankora's first start brings it into the dealer catalogue.
            if (f.kind == schema::Kind::Translation && plan.stage.exists(kShippedCatalogue)) {
                auto shipped = schema::openDatabase(schema::Kind::Translation, plan.stage.filePath(kShippedCatalogue), true);
                glossmend::MergeTranslationTables(made, shipped);
            }
            made.close();
        });
        done << QStringLiteral("made %1").arg(f.path);
    }

    // The catalogue file the translation database was first filled from
    // stays in the Database folder: the updater recognises the installed
    // catalogue by it. Made once, like the dealer's data.
    const QString installedCatalogue = QDir(plan.database).filePath(kShippedCatalogue);
    if (plan.stage.exists(kShippedCatalogue) && !QFileInfo::exists(installedCatalogue)) {
        installFile(journal, plan.stage.filePath(kShippedCatalogue), installedCatalogue, fault);
        done << QStringLiteral("installed %1").arg(installedCatalogue);
    }
    return done;
}

// Writes the INI file (made once; one that lacks a folder key, damaged or
// cut short, gets it back, and every value it has is kept) and the machine
// keys an update finds the installation by (made when missing, never
// changed afterwards).
QStringList writeSettings(const Plan& plan, LayOutJournal& journal) {
    QStringList done;
    if (plan.iniExists) {
        journal.keepContent(plan.iniPath);
    } else {
        // Made closed to others before anything is written into it.
        journal.makeFolder(QFileInfo(plan.iniPath).absolutePath());
        QFile made(plan.iniPath);
        if (!made.open(QIODevice::NewOnly))
            fail(QStringLiteral("cannot make %1").arg(plan.iniPath));
        journal.madeFile(plan.iniPath);
        if (!made.setPermissions(kPrivateFile))
            fail(QStringLiteral("cannot make %1").arg(plan.iniPath));
    }
    IniFile ini(plan.iniPath);
    for (const auto& v : plan.iniValues)
        ini.write(v.section, v.key, v.value);
    if (!plan.iniExists) {
        done << QStringLiteral("wrote %1").arg(plan.iniPath);
    } else {
        if (!plan.updatedKeys.isEmpty())
            done << QStringLiteral("updated %1 (%2)").arg(plan.iniPath, plan.updatedKeys.join(QStringLiteral(", ")));
        if (!plan.completedKeys.isEmpty())
            done << QStringLiteral("completed %1 (%2)").arg(plan.iniPath, plan.completedKeys.join(QStringLiteral(", ")));
        if (plan.iniValues.empty())
            done << QStringLiteral("kept %1").arg(plan.iniPath);
    }

    if (QFileInfo::exists(plan.keyStorePath))
        journal.keepContent(plan.keyStorePath);
    else
        journal.madeFile(plan.keyStorePath);
    KeyStore keys(plan.keyStorePath);
    const QString maker = QStringLiteral("Software\\Kestavorin");
    const QString installed = maker + QStringLiteral("\\Plankora");
    if (!keys.value(installed, QStringLiteral("InstallFolder")))
        keys.setValue(installed, QStringLiteral("InstallFolder"), KeyValue::text(folderText(plan.root.path())));
    if (!keys.value(maker, QStringLiteral("Continent")))
        keys.setValue(maker, QStringLiteral("Continent"), KeyValue::text(QStringLiteral("1")));
    if (!keys.value(maker, QStringLiteral("KVSharedPath")))
        keys.setValue(maker, QStringLiteral("KVSharedPath"), KeyValue::text(folderText(plan.shared)));
    return done;
}

// The dealer database on the server, made or completed in one transaction
// that stays open until the whole set-up is done: a set-up that stops
// leaves the server database as it found it.
class ServerDealer {
public:
    explicit ServerDealer(const ServerPlan& plan) : plan_(plan) {}
    ~ServerDealer() { abandon(); }

    QString prepare(const QString& administratorHash) {
        const auto location = db::DatabaseLocation::onServer(plan_.address);
        database_ = plan_.empty ? schema::openForCreation(schema::Kind::Dealer, location)
                                : schema::openDatabase(schema::Kind::Dealer, location);
        transaction_.emplace(database_);
        bool complete = true;
        if (plan_.empty)
            schema::makeSchema(database_, schema::Kind::Dealer);
        else
            complete = schema::upgrade(database_, schema::Kind::Dealer) == 0;
        if (plan_.needsAdministrator)
            addFirstAdministrator(database_, administratorHash);
        if (plan_.empty)
            return QStringLiteral("made the dealer database %1").arg(plan_.address.describe());
        if (complete && !plan_.needsAdministrator)
            return QStringLiteral("uses the dealer database %1").arg(plan_.address.describe());
        return QStringLiteral("completed the dealer database %1").arg(plan_.address.describe());
    }

    void commit() {
        if (transaction_)
            transaction_->commit();
        transaction_.reset();
        database_.close();
    }

    // Takes back what was not committed; what could not be taken back, a
    // line each.
    QStringList abandon() {
        QStringList left;
        transaction_.reset();
        if (database_.isOpen()) {
            try {
                database_.undoCreation();
            } catch (const std::exception& e) {
                left << QStringLiteral("the server database %1 keeps the empty tables Plankora makes first (%2); a "
                                       "later set-up uses them")
                            .arg(plan_.address.describe(), QString::fromUtf8(e.what()));
            }
            database_.close();
        }
        return left;
    }

private:
    ServerPlan plan_;
    db::Database database_;
    std::optional<db::Transaction> transaction_;
};

}  // namespace

QStringList layOutInstallation(const QString& stageFolder, const QString& installFolder, const QString& iniPath,
                               const std::function<QString()>& adminPassword, const std::optional<db::ServerAddress>& server,
                               const Checkpoint& at, const WriteFault& fault) {
    Plan plan;
    try {
        plan = checkEverything(stageFolder, installFolder, iniPath, adminPassword, server);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()) + QStringLiteral("\nNothing was changed."));
    }

    LayOutJournal journal(at);
    std::optional<ServerDealer> serverDealer;
    try {
        QStringList done = layOutFiles(plan, journal, fault);
        if (plan.server) {
            serverDealer.emplace(*plan.server);
            done << serverDealer->prepare(plan.administratorHash);
        }
        done << writeSettings(plan, journal);
        if (serverDealer)
            serverDealer->commit();
        done << journal.commit();
        return done;
    } catch (const std::exception& e) {
        QStringList left;
        if (serverDealer)
            left << serverDealer->abandon();
        left << journal.undo();
        QString message = QString::fromUtf8(e.what());
        if (left.isEmpty())
            message += QStringLiteral("\nNothing was changed.");
        else
            message += QStringLiteral("\nThe set-up took back what it had done, except:\n  %1\nRun the set-up again once "
                                      "the fault is mended: it finishes the installation.")
                           .arg(left.join(QStringLiteral("\n  ")));
        fail(message);
    }
    return {};
}

}  // namespace plankora::setup
