#include "Installation.h"

#include "core/config/DealerLocation.h"
#include "core/config/FolderCopy.h"
#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"
#include "core/context/COperator.h"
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

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        fail(QStringLiteral("cannot make the folder %1").arg(path));
}

// Access for the installing user and the dealer's group only.
constexpr auto kPrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                                QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup;
constexpr auto kPrivateFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup;

// A file with the dealer's data (the databases, the names and addresses of
// the last documents printed): the installing user and the dealer's group
// only, whatever folder it lies in.
void makePrivateFile(const QString& path) {
    if (!QFile::setPermissions(path, kPrivateFile))
        fail(QStringLiteral("cannot set the access of %1").arg(path));
}

// A folder that holds the dealer's data (password hashes, customers): made
// closed to other users of the machine. A folder that exists already keeps
// what it has.
void makePrivateFolder(const QString& path) {
    if (QFileInfo(path).isDir())
        return;
    makeFolder(path);
    if (!QFile::setPermissions(path, kPrivateFolder))
        fail(QStringLiteral("cannot set the access of the folder %1").arg(path));
}

// Copies beside the target first, so a failed copy never leaves half a file.
void replaceFile(const QString& from, const QString& to) {
    const QString partial = to + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(from, partial))
        fail(QStringLiteral("cannot copy %1 to %2").arg(from, partial));
    QFile::setPermissions(partial, QFileInfo(from).permissions());
    QFile::remove(to);
    if (!QFile::rename(partial, to))
        fail(QStringLiteral("cannot move %1 into place").arg(to));
}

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

namespace {

void addFirstAdministrator(db::Database& dealer, const QString& password) {
    if (password.trimmed().isEmpty())
        fail(QStringLiteral("the first administrator needs a password"));
    dealer.execute(QStringLiteral("INSERT INTO Operator (OperatorID, Login, Password, FirstName, LastName, CutRights,"
                                  " OrderRights, InvRights, IsAdmin) VALUES (3, ?, ?, 'First', 'Administrator', 1, 1, 1, 1)"),
                   {kFirstAdministrator, hashPassword(password.trimmed())});
}

}  // namespace

namespace {

// Makes the dealer schema and the first administrator in an empty server
// database, or checks that a server database with tables is a dealer
// database this program can work with. A first set-up cut off before it
// was done (the schema not complete, or no first administrator yet) is
// completed, so the dealer is never left with a database nobody can log in
// to.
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

QString prepareServerDatabase(const db::ServerAddress& server, const std::function<QString()>& adminPassword) {
    const auto location = db::DatabaseLocation::onServer(server);
    bool empty = false;
    {
        db::Database probe = db::Database::open(server);
        checkServerText(probe, server);
        empty = probe.tableNames().isEmpty();
    }
    if (!empty) {
        db::Database existing = schema::openDatabase(schema::Kind::Dealer, location);
        if (!schema::isOfKind(existing, schema::Kind::Dealer))
            fail(QStringLiteral("the server database %1 holds tables that are no Plankora dealer database").arg(server.describe()));
        if (schema::isNewerThanProgram(existing, schema::Kind::Dealer))
            fail(QStringLiteral("the server database %1 belongs to a newer Plankora (its schema is version %2; this set-up "
                                "makes up to version %3): set this workstation up with that version")
                     .arg(server.describe())
                     .arg(existing.userVersion())
                     .arg(schema::module(schema::Kind::Dealer).version()));
        const bool complete = schema::upgrade(existing, schema::Kind::Dealer) == 0;
        const bool administered =
            existing.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Operator WHERE IsAdmin <> 0 AND OperatorID > 2"), {},
                                   db::RecordsetType::Snapshot)
                .value(0)
                .toInt() > 0;
        if (!administered)
            addFirstAdministrator(existing, adminPassword());
        if (complete && administered)
            return QStringLiteral("uses the dealer database %1").arg(server.describe());
        return QStringLiteral("completed the dealer database %1").arg(server.describe());
    }
    db::Database made = schema::createDatabase(schema::Kind::Dealer, location);
    addFirstAdministrator(made, adminPassword());
    return QStringLiteral("made the dealer database %1").arg(server.describe());
}

}  // namespace

QStringList layOutInstallation(const QString& stageFolder, const QString& installFolder, const QString& iniPath,
                               const std::function<QString()>& adminPassword, const std::optional<db::ServerAddress>& server) {
    QStringList done;
    const QDir stage(stageFolder);
    if (!stage.exists(QStringLiteral("TEXT.STM")) || !stage.exists(QStringLiteral("Plankora")))
        fail(QStringLiteral("%1 holds no built Plankora (build it first)").arg(stageFolder));

    const QDir root(QFileInfo(installFolder).absoluteFilePath());
    const QString program = root.filePath(QStringLiteral("Program"));
    const QString database = root.filePath(QStringLiteral("Database"));
    const QString user = root.filePath(QStringLiteral("User"));
    const QString products = root.filePath(QStringLiteral("Products"));
    const QString jobs = root.filePath(QStringLiteral("Jobs"));
    const QString shared = root.filePath(QStringLiteral("Shared"));
    for (const auto& folder : {program, products, jobs, shared})
        makeFolder(folder);
    for (const auto& folder : {database, user})
        makePrivateFolder(folder);

    for (const auto& name : stage.entryList(QDir::Files)) {
        replaceFile(stage.filePath(name), QDir(program).filePath(name));
        done << QStringLiteral("installed %1").arg(QDir(program).filePath(name));
    }
    // The help document is a folder of pages, replaced whole.
    if (QFileInfo(stage.filePath(kHelpFolder)).isDir()) {
        const QString help = QDir(program).filePath(kHelpFolder);
        if (!ReplaceFolder(stage.filePath(kHelpFolder), help))
            fail(QStringLiteral("cannot copy the help document to %1").arg(help));
        done << QStringLiteral("installed %1").arg(help);
    }

    // The print database is a shipped file: made when missing, brought up to
    // date otherwise (its tables only ever hold the rows of one print run).
    // It lies in the Program folder, open to every user of the machine, and
    // holds what was printed last: closed to others like the dealer database,
    // one an earlier set-up left open included.
    const QString print = QDir(program).filePath(QStringLiteral("Plankora Printing.mdb"));
    if (QFileInfo::exists(print)) {
        auto d = schema::openDatabase(schema::Kind::Print, print);
        schema::upgrade(d, schema::Kind::Print);
    } else {
        schema::createDatabase(schema::Kind::Print, print);
        done << QStringLiteral("made %1").arg(print);
    }
    makePrivateFile(print);

    // The dealer's own data is made once and never replaced.
    const struct {
        schema::Kind kind;
        QString path;
    } dataFiles[] = {
        {schema::Kind::Dealer, QDir(database).filePath(QStringLiteral("Plankora.mdb"))},
        {schema::Kind::Translation, QDir(database).filePath(QStringLiteral("XltProd.stm"))},
        {schema::Kind::Defaults, QDir(user).filePath(QStringLiteral("DEFAULTS.STM"))},
    };
    for (const auto& f : dataFiles) {
        if (f.kind == schema::Kind::Dealer && server) {
            done << prepareServerDatabase(*server, adminPassword);
            continue;
        }
        if (QFileInfo::exists(f.path)) {
            done << QStringLiteral("kept %1").arg(f.path);
        } else {
            // Made beside its place and moved in only when complete.
            const QString partial = f.path + QStringLiteral(".partial");
            QFile::remove(partial);
            try {
                db::Database made = schema::createDatabase(f.kind, partial);
                if (f.kind == schema::Kind::Dealer)
                    addFirstAdministrator(made, adminPassword());
                // A new translation database starts from the shipped catalogue;
                // Plankora's first start brings it into the dealer catalogue.
                if (f.kind == schema::Kind::Translation && stage.exists(kShippedCatalogue)) {
                    auto shipped = schema::openDatabase(schema::Kind::Translation, stage.filePath(kShippedCatalogue), true);
                    glossmend::MergeTranslationTables(made, shipped);
                }
                made.close();
            } catch (...) {
                QFile::remove(partial);
                throw;
            }
            for (const char* suffix : {"-wal", "-shm"})
                QFile::remove(partial + QLatin1String(suffix));
            makePrivateFile(partial);
            if (!QFile::rename(partial, f.path))
                fail(QStringLiteral("cannot move %1 into place").arg(f.path));
            done << QStringLiteral("made %1").arg(f.path);
        }
    }

    // The catalogue file the translation database was first filled from
    // stays in the Database folder: the updater recognises the installed
    // catalogue by it. Made once, like the dealer's data.
    const QString installedCatalogue = QDir(database).filePath(kShippedCatalogue);
    if (stage.exists(kShippedCatalogue) && !QFileInfo::exists(installedCatalogue)) {
        replaceFile(stage.filePath(kShippedCatalogue), installedCatalogue);
        done << QStringLiteral("installed %1").arg(installedCatalogue);
    }

    // The INI file is made once; one that lacks a folder key (damaged or cut
    // short) gets it back, and every value it has is kept.
    const bool iniExists = QFileInfo::exists(iniPath);
    if (!iniExists) {
        // Made closed to others before anything is written into it.
        makeFolder(QFileInfo(iniPath).absolutePath());
        QFile made(iniPath);
        if (!made.open(QIODevice::WriteOnly) || !made.setPermissions(kPrivateFile))
            fail(QStringLiteral("cannot make %1").arg(iniPath));
    }
    IniFile ini(iniPath);
    const struct {
        const char* key;
        QString folder;
    } folderKeys[] = {{"Program", program}, {"Database", database}, {"Products", products}, {"Jobs", jobs}, {"User", user}};
    QStringList completed;
    for (const auto& k : folderKeys) {
        if (ini.read(QStringLiteral("DIRECTORIES"), QString::fromLatin1(k.key)).isEmpty()) {
            ini.write(QStringLiteral("DIRECTORIES"), QString::fromLatin1(k.key), folderText(k.folder));
            completed << QString::fromLatin1(k.key);
        }
    }
    if (server)
        saveDealerServer(iniPath, *server);
    if (!ini.find(QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases")))
        ini.write(QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases"), QStringLiteral("NO"));
    if (!iniExists) {
        done << QStringLiteral("wrote %1").arg(iniPath);
    } else if (!completed.isEmpty()) {
        done << QStringLiteral("completed %1 (%2)").arg(iniPath, completed.join(QStringLiteral(", ")));
    } else {
        done << QStringLiteral("kept %1").arg(iniPath);
    }

    // The machine keys an update finds the installation by: made when
    // missing, never changed afterwards.
    KeyStore keys(KeyStore::storePath(KeyStore::kLocalMachine, QFileInfo(iniPath).absolutePath()));
    const QString maker = QStringLiteral("Software\\Kestavorin");
    const QString installed = maker + QStringLiteral("\\Plankora");
    if (!keys.value(installed, QStringLiteral("InstallFolder")))
        keys.setValue(installed, QStringLiteral("InstallFolder"), KeyValue::text(folderText(root.path())));
    if (!keys.value(maker, QStringLiteral("Continent")))
        keys.setValue(maker, QStringLiteral("Continent"), KeyValue::text(QStringLiteral("1")));
    if (!keys.value(maker, QStringLiteral("KVSharedPath")))
        keys.setValue(maker, QStringLiteral("KVSharedPath"), KeyValue::text(folderText(shared)));
    return done;
}

}  // namespace plankora::setup
