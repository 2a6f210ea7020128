#include "tools/setup/Installation.h"

#include "core/config/FilePlacing.h"
#include "core/config/IniFile.h"
#include "core/config/KeyStore.h"
#include "core/context/COperator.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>


using namespace plankora;

TEST(Installation, LaysOutEveryFolderAndNeverReplacesTheDealersData) {
    test::TempFolder dir;
    const QString install = dir.file("plankora");
    const QString iniPath = dir.file("config/Plankora.INI");
    setup::layOutInstallation(test::stageFolder(), install, iniPath, [] { return QString("Chosen-At-Setup"); });

    for (const char* f : {"Program/Plankora", "Program/TEXT.STM", "Program/FACTORY.STM", "Program/Plankora Printing.mdb",
                          "Program/rptCutList.rpt", "Program/rptShipTicketItems Metric.rpt", "Database/Plankora.mdb", "Database/XltProd.stm", "Database/ProdXLT.stm",
                          "User/DEFAULTS.STM", "Program/Help/index.html", "Program/Help/images/frmMain.png"})
        EXPECT_TRUE(QFileInfo::exists(QDir(install).filePath(f))) << f;
    EXPECT_TRUE(QFileInfo(QDir(install).filePath("Jobs")).isDir());
    EXPECT_TRUE(QFileInfo(QDir(install).filePath("Program/Plankora")).isExecutable());
    IniFile ini(iniPath);
    EXPECT_EQ(ini.read("DIRECTORIES", "Database"), QDir(install).absoluteFilePath("Database") + "/");
    EXPECT_EQ(ini.read("OPTIONS", "RepairDatabases"), "NO");
    KeyStore keys(KeyStore::storePath(KeyStore::kLocalMachine, dir.file("config")));
    EXPECT_TRUE(keys.hasKey("Software\\Kestavorin\\Plankora"));
    EXPECT_EQ(keys.value("Software\\Kestavorin", "Continent"), KeyValue::text("1"));
    EXPECT_EQ(keys.value("Software\\Kestavorin", "KVSharedPath"),
              KeyValue::text(QDir(install).absoluteFilePath("Shared") + "/"));
    EXPECT_TRUE(QFileInfo(QDir(install).filePath("Shared")).isDir());

    // The dealer works; the set-up runs again for an update.
    {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, QDir(install).filePath("Database/Plankora.mdb"));
        dealer.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('Kept', 1)");
    }
    ini.write("DIRECTORIES", "Jobs", "/elsewhere/");
    bool asked = false;
    const QStringList done = setup::layOutInstallation(test::stageFolder(), install, iniPath, [&] {
        asked = true;
        return QString("another");
    });
    EXPECT_FALSE(asked);  // the dealer database and its operators were kept
    EXPECT_TRUE(done.contains("kept " + QDir(install).absoluteFilePath("Database/Plankora.mdb")));
    auto dealer = schema::openDatabase(schema::Kind::Dealer, QDir(install).filePath("Database/Plankora.mdb"));
    EXPECT_EQ(dealer.openRecordset("SELECT * FROM GlobalDefaults WHERE Identifier = 'Kept'").recordCount(), 1);
    EXPECT_EQ(ini.read("DIRECTORIES", "Jobs"), "/elsewhere/");
}

TEST(Installation, RefusesAStageWithoutBuiltFiles) {
    test::TempFolder dir;
    EXPECT_THROW(setup::layOutInstallation(dir.path(), dir.file("i"), dir.file("Plankora.INI"), [] { return QString("x"); }),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.file("i")));
}

TEST(Installation, NewDealerDatabaseHasTheFirstAdministratorWithAHashedPassword) {
    test::TempFolder dir;
    setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("Plankora.INI"), [] { return QString(" Chosen-At-Setup "); });
    auto dealer = schema::openDatabase(schema::Kind::Dealer, dir.file("p/Database/Plankora.mdb"));
    auto rs = dealer.openRecordset("SELECT * FROM Operator WHERE OperatorID = 3");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value("Login").toString(), setup::kFirstAdministrator);
    EXPECT_TRUE(rs.value("IsAdmin").toBool());
    EXPECT_FALSE(rs.value("Password").toString().contains("Chosen"));
    EXPECT_EQ(dealer.openTable("Operator").recordCount(), 3);
}

TEST(Installation, AnEmptyAdministratorPasswordLeavesNothing) {
    test::TempFolder dir;
    EXPECT_THROW(setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("Plankora.INI"), [] { return QString(" "); }),
                 std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.file("p")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("Plankora.INI")));
}

namespace {

// The access bits of a file or folder, as chmod writes them.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Every file below the folder, by its path relative to the folder.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

}  // namespace

// Every file the set-up makes, with its access: the files with the dealer's
// data (the databases, the print database with the last documents printed,
// the INI file) for the installing user and the dealer's group alone, as the
// folders that hold the data; the shipped files as shipped.
TEST(Installation, TheModesOfEveryFileItMakes) {
    test::TempFolder dir;
    const QString install = dir.file("p");
    const QString config = dir.file("config");
    // A Database folder made open before the set-up: the files made in it
    // are closed all the same.
    ASSERT_TRUE(QDir().mkpath(install + "/Database"));
    ASSERT_TRUE(QFile::setPermissions(install + "/Database", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                                 QFile::ExeOther));
    setup::layOutInstallation(test::stageFolder(), install, config + "/Plankora.INI", [] { return QString("Chosen-At-Setup"); });

    const QStringList dealersData = {"Database/Plankora.mdb", "Database/XltProd.stm", "User/DEFAULTS.STM",
                                     "Program/Plankora Printing.mdb"};
    const QDir stage(test::stageFolder());
    int shipped = 0;
    for (const QString& file : filesBelow(install)) {
        SCOPED_TRACE(file.toStdString());
        const int mode = modeOf(QDir(install).filePath(file));
        if (dealersData.contains(file)) {
            EXPECT_EQ(mode, 0660) << std::oct << mode;
            continue;
        }
        // A shipped file: the stage's own (the catalogue the translation
        // database was filled from is kept beside it).
        const QString from = file == "Database/" + setup::kShippedCatalogue ? setup::kShippedCatalogue
                             : file.startsWith("Program/")                    ? file.mid(8)
                                                                              : QString();
        ASSERT_TRUE(!from.isEmpty() && stage.exists(from)) << "a file the set-up makes that is neither shipped nor the dealer's";
        EXPECT_EQ(mode, modeOf(stage.filePath(from))) << std::oct << mode;
        ++shipped;
    }
    EXPECT_GT(shipped, 10);
    for (const QString& file : dealersData)
        EXPECT_TRUE(QFileInfo::exists(QDir(install).filePath(file))) << file.toStdString();
    for (const QString& file : filesBelow(config)) {
        SCOPED_TRACE(file.toStdString());
        const int mode = modeOf(QDir(config).filePath(file));
        if (file == "Plankora.INI")
            EXPECT_EQ(mode, 0660) << std::oct << mode;
        else
            EXPECT_EQ(mode & 0002, 0) << std::oct << mode;  // the machine keys of the updater
    }
    EXPECT_EQ(modeOf(install + "/User"), 0770);

    // The INI keeps its access when the program writes it; the journals of a
    // written database take the database's.
    IniFile(config + "/Plankora.INI").write("OPTIONS", "RepairDatabases", "YES");
    EXPECT_EQ(modeOf(config + "/Plankora.INI"), 0660);
    auto dealer = schema::openDatabase(schema::Kind::Dealer, QDir(install).filePath("Database/Plankora.mdb"));
    dealer.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('Written', 1)");
    for (const char* f : {"Database/Plankora.mdb-wal", "Database/Plankora.mdb-shm"})
        EXPECT_EQ(modeOf(QDir(install).filePath(f)), 0660) << f;

    // A print database an earlier set-up left open to others is closed by
    // the next.
    ASSERT_TRUE(QFile::setPermissions(install + "/Program/Plankora Printing.mdb",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    setup::layOutInstallation(test::stageFolder(), install, config + "/Plankora.INI", [] { return QString("unused"); });
    EXPECT_EQ(modeOf(install + "/Program/Plankora Printing.mdb"), 0660);
}

TEST(Installation, AnIniFileThatLacksAFolderIsCompletedAndKeepsTheRest) {
    test::TempFolder dir;
    const QString iniPath = dir.file("config/Plankora.INI");
    setup::layOutInstallation(test::stageFolder(), dir.file("p"), iniPath, [] { return QString("Chosen-At-Setup"); });
    IniFile ini(iniPath);
    ini.write("DIRECTORIES", "Program", "");
    ini.write("DIRECTORIES", "Jobs", "/elsewhere/");
    const QStringList done = setup::layOutInstallation(test::stageFolder(), dir.file("p"), iniPath, [] { return QString("x"); });
    EXPECT_TRUE(done.contains("completed " + iniPath + " (Program)")) << done.join('\n').toStdString();
    EXPECT_EQ(ini.read("DIRECTORIES", "Program"), QDir(dir.file("p")).absoluteFilePath("Program") + "/");
    EXPECT_EQ(ini.read("DIRECTORIES", "Jobs"), "/elsewhere/");
}

// The first workstation makes the dealer database on the server with its
// first administrator; every further one uses it as it is.
TEST(Installation, TheFirstWorkstationMakesTheServerDatabaseAndTheOthersUseIt) {
    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    test::TempFolder dir;
    int asked = 0;
    const auto password = [&] {
        ++asked;
        return QString("Chosen-At-Setup");
    };
    const QStringList first = setup::layOutInstallation(test::stageFolder(), dir.file("counter"), dir.file("counter.INI"),
                                                        password, server.address());
    EXPECT_TRUE(first.contains("made the dealer database " + server.address().describe())) << first.join('\n').toStdString();
    const QStringList second = setup::layOutInstallation(test::stageFolder(), dir.file("yard"), dir.file("yard.INI"),
                                                         password, server.address());
    EXPECT_TRUE(second.contains("uses the dealer database " + server.address().describe())) << second.join('\n').toStdString();
    EXPECT_EQ(asked, 1);

    for (const char* workstation : {"counter", "yard"}) {
        EXPECT_FALSE(QFileInfo::exists(dir.file(QString(workstation) + "/Database/Plankora.mdb"))) << workstation;
        EXPECT_EQ(IniFile(dir.file(QString(workstation) + ".INI")).read("DATABASE", "Server"), server.address().toString());
    }
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    EXPECT_EQ(dealer.openRecordset("SELECT * FROM Operator WHERE Login = 'admin'").recordCount(), 1);
    EXPECT_EQ(dealer.userVersion(), schema::module(schema::Kind::Dealer).version());
}

// A workstation set up again for another server database (a restored
// copy, say) is pointed at it, and the listing says the INI was changed;
// set up again for the same one, the INI is kept as it is.
TEST(Installation, ASetUpAgainForAnotherServerDatabaseUpdatesTheIniAndSaysSo) {
    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    test::ScratchServerDatabase restored;
    test::TempFolder dir;
    const QString iniPath = dir.file("counter.INI");
    const auto password = [] { return QString("Chosen-At-Setup"); };
    setup::layOutInstallation(test::stageFolder(), dir.file("counter"), iniPath, password, server.address());

    const QStringList same = setup::layOutInstallation(test::stageFolder(), dir.file("counter"), iniPath, password, server.address());
    EXPECT_TRUE(same.contains("kept " + iniPath)) << same.join('\n').toStdString();

    const QStringList other = setup::layOutInstallation(test::stageFolder(), dir.file("counter"), iniPath, password, restored.address());
    EXPECT_TRUE(other.contains("updated " + iniPath + " (Server)")) << other.join('\n').toStdString();
    EXPECT_FALSE(other.contains("kept " + iniPath)) << other.join('\n').toStdString();
    EXPECT_EQ(IniFile(iniPath).read("DATABASE", "Server"), restored.address().toString());
}

// A first set-up cut off after the schema but before the first
// administrator: the next set-up adds the administrator, so someone can log
// in.
TEST(Installation, AFirstSetUpCutOffBeforeItsAdministratorIsCompletedByTheNext) {
    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address())).close();
    test::TempFolder dir;
    int asked = 0;
    const QStringList done = setup::layOutInstallation(test::stageFolder(), dir.file("counter"), dir.file("counter.INI"), [&] {
        ++asked;
        return QString("Chosen-At-Setup");
    }, server.address());
    EXPECT_TRUE(done.contains("completed the dealer database " + server.address().describe())) << done.join('\n').toStdString();
    EXPECT_EQ(asked, 1);
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    EXPECT_EQ(dealer.openRecordset("SELECT * FROM Operator WHERE Login = 'admin' AND IsAdmin <> 0").recordCount(), 1);
}

// A server database whose text the program cannot keep, compare or order
// as on a file is refused before anything is made in it, naming the database and
// what is wrong with it.
TEST(Installation, AServerDatabaseOutsideUtf8OrWithoutUnicodeLettersOrTheirOrderIsRefused) {
    PLANKORA_NEED_TEST_SERVER();
    const struct {
        const char* clauses;
        const char* named;
    } cases[] = {
        {"ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C'", "has the encoding SQL_ASCII"},
        {"ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'", "has the character classification (LC_CTYPE) C,"},
        {"ENCODING 'UTF8' LOCALE_PROVIDER icu ICU_LOCALE 'en-US' LOCALE 'C.UTF-8'", "has the collation ICU en-US, under which names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clauses);
        test::ScratchServerDatabase server(QString::fromLatin1(c.clauses));
        test::TempFolder dir;
        int asked = 0;
        std::string message;
        try {
            setup::layOutInstallation(test::stageFolder(), dir.file("counter"), dir.file("counter.INI"), [&] {
                ++asked;
                return QString("Chosen-At-Setup");
            }, server.address());
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        EXPECT_NE(message.find(server.address().describe().toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(db::Database::open(server.address()).tableNames().isEmpty());
        EXPECT_TRUE(IniFile(dir.file("counter.INI")).read("DATABASE", "Server").isEmpty());
    }
}

namespace {

// What a server database holds: its relations, types and extensions.
QStringList serverObjects(const db::ServerAddress& address) {
    auto d = db::Database::open(address);
    QStringList objects;
    for (auto rs = d.openRecordset("SELECT 'relation ' || c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                   "WHERE n.nspname = current_schema() "
                                   "UNION ALL SELECT 'type ' || t.typname FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
                                   "WHERE n.nspname = current_schema() AND t.typtype = 'd' "
                                   "UNION ALL SELECT 'extension ' || extname FROM pg_extension",
                                   {}, db::RecordsetType::Snapshot);
         !rs.eof(); rs.moveNext())
        objects << rs.value(0).toString();
    objects.sort();
    return objects;
}

QString failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

}  // namespace

// A value the INI file cannot keep whole (a folder or a server address over
// 255 characters) is found before anything is written: the folder, the
// configuration and the server database stay as they were, no password is
// asked for, and the message names the key and says nothing changed.
TEST(Installation, AValueTheIniFileCannotKeepIsRefusedBeforeAnythingIsWritten) {
    test::TempFolder dir;
    int asked = 0;
    const auto password = [&] {
        ++asked;
        return QString("Chosen-At-Setup");
    };
    const QString deep = dir.file(QString(120, 'a') + "/" + QString(120, 'b') + "/plankora");
    const QString refused = failureOf([&] {
        setup::layOutInstallation(test::stageFolder(), deep, dir.file("config/Plankora.INI"), password);
    });
    EXPECT_TRUE(refused.contains("[DIRECTORIES] Program:")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Nothing was changed.")) << refused.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    // An installation in place, set up again for a server whose host list
    // is too long for the INI file.
    setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("config/Plankora.INI"), password);
    const auto before = test::snapshotOf(dir.path());
    // On the test server when there is one: its database stays as it was.
    db::ServerAddress server{QStringList(20, "yard-server.example").join(','), 5432, "plankora", "plankora"};
    std::optional<test::ScratchServerDatabase> scratch;
    QStringList serverBefore;
    if (test::testServer()) {
        scratch.emplace();
        server = scratch->address();
        server.host = QStringList(20, server.host).join(',');
        serverBefore = serverObjects(scratch->address());
    }
    ASSERT_GT(server.toString().size(), 255);
    const QString refusedServer = failureOf([&] {
        setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("config/Plankora.INI"), password, server);
    });
    EXPECT_TRUE(refusedServer.contains("[DATABASE] Server:")) << refusedServer.toStdString();
    EXPECT_TRUE(refusedServer.contains("Nothing was changed.")) << refusedServer.toStdString();
    EXPECT_EQ(test::snapshotOf(dir.path()), before);
    if (scratch) {
        EXPECT_EQ(serverObjects(scratch->address()), serverBefore);
    }
    EXPECT_EQ(asked, 1);
}

// A set-up that must stop after it has laid out everything (here its INI
// file cannot be made: a folder stands in its place) takes all of it back:
// no installation folder, no machine keys, and on a server an empty
// database again, without the dealer schema or the layer's own tables.
TEST(Installation, ASetUpStoppedAtItsEndTakesBackEverythingItLaidOut) {
    for (const auto engine : {test::Engine::File, test::Engine::Server}) {
        SCOPED_TRACE(test::engineName(engine).toStdString());
        if (engine == test::Engine::Server && !test::testServer()) {
            if (test::testServerRequired())
                ADD_FAILURE() << "PLANKORA_TEST_SERVER names no server, but one is required";
            continue;
        }
        test::TempFolder dir;
        std::optional<test::ScratchServerDatabase> scratch;
        std::optional<db::ServerAddress> server;
        QStringList emptyServer;
        if (engine == test::Engine::Server) {
            scratch.emplace();
            server = scratch->address();
            emptyServer = serverObjects(*server);
        }
        const QString iniPath = dir.file("config/Plankora.INI");
        const QString refused = failureOf([&] {
            setup::layOutInstallation(test::stageFolder(), dir.file("p"), iniPath, [&] {
                // Asked for last among the checks: the sabotage comes after them.
                QDir().mkpath(iniPath);
                return QString("Chosen-At-Setup");
            }, server);
        });
        EXPECT_TRUE(refused.contains("cannot make " + iniPath)) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith("Nothing was changed.")) << refused.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.file("p")));
        EXPECT_EQ(QDir(dir.file("config")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Plankora.INI"});
        if (server) {
            EXPECT_EQ(serverObjects(*server), emptyServer);
            // The next set-up, with nothing in its way, makes it as a first one.
            QDir(iniPath).removeRecursively();
            const QStringList done = setup::layOutInstallation(test::stageFolder(), dir.file("p"), iniPath,
                                                               [] { return QString("Chosen-At-Setup"); }, server);
            EXPECT_TRUE(done.contains("made the dealer database " + server->describe())) << done.join('\n').toStdString();
        }
    }
}

// A database made by a newer Plankora is found before anything is laid
// out: on a server no installation folder is made, and an installation
// whose dealer file is newer keeps every file as it was (an older set-up
// would leave programs that cannot open it).
TEST(Installation, ADealerDatabaseOfANewerPlankoraIsRefusedBeforeAnythingIsLaidOut) {
    const int newer = schema::module(schema::Kind::Dealer).version() + 1;
    test::TempFolder dir;
    setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("config/Plankora.INI"),
                              [] { return QString("Chosen-At-Setup"); });
    schema::openDatabase(schema::Kind::Dealer, dir.file("p/Database/Plankora.mdb")).setUserVersion(newer);
    const auto before = test::snapshotOf(dir.path());
    const QString refused = failureOf([&] {
        setup::layOutInstallation(test::stageFolder(), dir.file("p"), dir.file("config/Plankora.INI"),
                                  [] { return QString("x"); });
    });
    EXPECT_TRUE(refused.contains("belongs to a newer Plankora")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("Nothing was changed.")) << refused.toStdString();
    EXPECT_EQ(test::snapshotOf(dir.path()), before);

    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address())).setUserVersion(newer);
    const QString refusedServer = failureOf([&] {
        setup::layOutInstallation(test::stageFolder(), dir.file("counter"), dir.file("counter/Plankora.INI"),
                                  [] { return QString("x"); }, server.address());
    });
    EXPECT_TRUE(refusedServer.contains("the server database " + server.address().describe() + " belongs to a newer Plankora"))
        << refusedServer.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file("counter")));
    EXPECT_EQ(db::Database::open(server.address()).userVersion(), newer);
}

// The set-up copies the files the build ships and nothing else a stage may
// hold (the journals a reader left beside the shipped catalogue, a file put
// there by hand), and writes nothing into the stage. A stage and an
// installation folder named relative to the current folder work as ones
// named in full.
TEST(Installation, OnlyShippedFilesAreInstalledAndARelativeStageLaysOutTheWholeInstallation) {
    test::TempFolder dir;
    const QDir real(test::stageFolder());
    ASSERT_TRUE(QDir().mkpath(dir.file("stage")));
    for (const QString& name : real.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFile::link(real.filePath(name), dir.file("stage/" + name))) << name.toStdString();
    for (const char* stray : {"ProdXLT.stm-wal", "ProdXLT.stm-shm", "notes.txt"}) {
        QFile f(dir.file(QString("stage/") + stray));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not shipped");
    }
    const auto stageBefore = test::snapshotOf(dir.file("stage"));
    const auto realBefore = test::snapshotOf(real.path());

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QString failure;
    QStringList done;
    try {
        done = setup::layOutInstallation("stage", "plankora", "config/Plankora.INI", [] { return QString("Chosen-At-Setup"); });
    } catch (const std::runtime_error& e) {
        failure = QString::fromUtf8(e.what());
    }
    QDir::setCurrent(previous);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    const QString install = dir.file("plankora");
    QStringList program = QDir(install + "/Program").entryList(QDir::Files);
    QStringList shipped = setup::shippedFiles(real.path()) << "Plankora Printing.mdb";
    program.sort();
    shipped.sort();
    EXPECT_EQ(program, shipped);
    EXPECT_EQ(FilesBelow(install + "/Program/Help"), FilesBelow(real.filePath("Help")));
    EXPECT_FALSE(FilesBelow(real.filePath("Help")).isEmpty());
    for (const char* f : {"Database/Plankora.mdb", "Database/XltProd.stm", "Database/ProdXLT.stm", "User/DEFAULTS.STM"})
        EXPECT_TRUE(QFileInfo::exists(QDir(install).filePath(f))) << f;
    const IniFile ini(dir.file("config/Plankora.INI"));
    EXPECT_EQ(ini.read("DIRECTORIES", "Program"), install + "/Program/");
    EXPECT_EQ(ini.read("DIRECTORIES", "User"), install + "/User/");
    EXPECT_EQ(test::snapshotOf(dir.file("stage")), stageBefore);
    EXPECT_EQ(test::snapshotOf(real.path()), realBefore);
    EXPECT_TRUE(done.contains("installed " + install + "/Program/Help")) << done.join('\n').toStdString();
}
