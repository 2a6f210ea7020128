// Several workstations of one dealer on one server database, each an
// installation of its own with its own translation file, set up as the
// set-up program sets a workstation up; Stockmend and Glossmend run as the
// programs they are, as Plankora's start and the updater run them.

#include "core/config/IniFile.h"
#include "core/db/Recordset.h"
#include "core/schema/CatalogueLinks.h"
#include "core/schema/Schema.h"
#include "core/testsupport/MakersUpdate.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"
#include "tools/glossmend/TranslationMerge.h"
#include "tools/setup/Installation.h"
#include "tools/stockmend/StockmendRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace plankora;

namespace {

// The dealer's catalogue, a line a row, sorted: what a workstation's
// operator sees of it.
QStringList catalogueOf(db::Database& dealer) {
    QStringList lines;
    for (const char* sql : {"SELECT 'group ' || Name FROM ProductGroups",
                            "SELECT 'product ' || g.Name || ' / ' || p.Name || ' bundle ' || CAST(p.PiecesPerBundle AS TEXT) FROM Products p"
                            " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID",
                            "SELECT 'length ' || p.Name || ' / ' || COALESCE(l.Name, '') FROM Lengths l JOIN Products p ON p.ProductID = l.ProductID"}) {
        auto rs = dealer.openRecordset(sql, {}, db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            lines << rs.value(0).toString();
    }
    lines.sort();
    return lines;
}

int count(db::Database& d, const QString& sql) {
    auto rs = d.openRecordset(sql, {}, db::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

QStringList linkRowsOf(db::Database& dealer) {
    QStringList rows;
    auto rs = dealer.openRecordset("SELECT SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID FROM CatalogueLink",
                                   {}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < 6; ++i)
            cells << rs.value(i).toString();
        rows << cells.join('|');
    }
    rows.sort();
    return rows;
}


// One workstation: its installation folder, its Plankora.INI naming the
// server (or, with none, its own dealer file), its own translation file.
class Workstation {
public:
    explicit Workstation(const std::optional<db::ServerAddress>& server) {
        setup::layOutInstallation(test::stageFolder(), dir_.file("plankora"), config() + "/Plankora.INI", [] { return QString("First-Admin-1"); },
                                  server);
    }
    // A further workstation of the same machine: an installation of its own
    // whose Plankora.INI names the other's Database folder, so the two share
    // the dealer file and the translation file beside it.
    explicit Workstation(const Workstation& sameMachineAs) : Workstation(std::nullopt) {
        IniFile(config() + "/Plankora.INI").write("DIRECTORIES", "Database", sameMachineAs.database());
        database_ = sameMachineAs.database();
    }
    QString config() const { return dir_.file("config"); }
    QString database() const { return database_.isEmpty() ? dir_.file("plankora/Database/") : database_; }

    // Starts one of the installation's programs as Plankora or the updater
    // starts it; finished() waits for it.
    void start(const QString& program) {
        auto p = std::make_unique<QProcess>();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PLANKORA_CONFIG_DIR", config());
        p->setProcessEnvironment(env);
        p->setProgram(dir_.file("plankora/Program/") + program);
        p->start();
        running_.push_back(std::move(p));
    }
    // Every program started has ended well.
    void finished() {
        for (auto& p : running_) {
            ASSERT_TRUE(p->waitForFinished(300000)) << p->program().toStdString();
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->program().toStdString() << ": " << p->readAllStandardError().toStdString();
        }
        running_.clear();
    }
    void run(const QString& program) {
        start(program);
        finished();
    }
    // Runs a program to its end: its exit status and what it wrote on
    // standard error.
    std::pair<int, QString> outcomeOf(const QString& program) {
        start(program);
        auto p = std::move(running_.back());
        running_.pop_back();
        if (!p->waitForFinished(300000))
            return {-1, "did not end"};
        return {p->exitCode(), QString::fromUtf8(p->readAllStandardError())};
    }

    // The updater's copy of a maker's update into the Database folder.
    void layUpdate(const QStringList& rows) {
        const QString path = database() + setup::kShippedCatalogue;
        QFile::remove(path);
        auto update = schema::createDatabase(schema::Kind::Translation, path);
        for (const auto& sql : rows)
            update.execute(sql);
    }

private:
    test::TempFolder dir_;
    QString database_;  // another workstation's, when it shares that one's
    std::vector<std::unique_ptr<QProcess>> running_;
};

class ServerWorkstations : public ::testing::Test {
protected:
    void SetUp() override { PLANKORA_NEED_TEST_SERVER(); }
};

// Plankora started on two workstations at the same moment: both run
// Stockmend at once.
void startTogether(Workstation& a, Workstation& b) {
    a.start("Stockmend");
    b.start("Stockmend");
    a.finished();
    b.finished();
}

// The catalogue one workstation alone gives, its dealer database on the
// server or on its own file: its first start, and with the update its start
// after the update.
QStringList aloneGives(bool onServer, const QStringList& update = {}) {
    std::optional<test::ScratchServerDatabase> server;
    if (onServer)
        server.emplace();
    Workstation alone(server ? std::optional(server->address()) : std::nullopt);
    alone.run("Stockmend");
    if (!update.isEmpty()) {
        alone.layUpdate(update);
        alone.run("Glossmend");
        alone.run("Stockmend");
    }
    auto dealer = schema::openDatabase(schema::Kind::Dealer, server ? db::DatabaseLocation::onServer(server->address())
                                                                    : db::DatabaseLocation::file(alone.database() + "Plankora.mdb"));
    return catalogueOf(dealer);
}

// The first workstation's first start brings the maker's catalogue in; the
// first starts of a second and a third workstation, each with the shipped
// catalogue in a translation file of its own, add nothing.
TEST_F(ServerWorkstations, FurtherWorkstationsFirstStartsAddNothing) {
    test::ScratchServerDatabase server;
    Workstation first(server.address());
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    const auto rows = [&] {
        return QString("%1/%2/%3")
            .arg(count(dealer, "SELECT COUNT(*) FROM ProductGroups"))
            .arg(count(dealer, "SELECT COUNT(*) FROM Products"))
            .arg(count(dealer, "SELECT COUNT(*) FROM Lengths"));
    };

    first.run("Stockmend");
    const QString once = rows();
    const QStringList catalogue = catalogueOf(dealer);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 5);
    QStringList unique = catalogue;
    EXPECT_EQ(unique.removeDuplicates(), 0);

    for (int n = 2; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Workstation further(server.address());
        further.run("Stockmend");
        EXPECT_EQ(rows(), once);
        EXPECT_EQ(catalogueOf(dealer), catalogue);
    }
    first.run("Stockmend");
    EXPECT_EQ(rows(), once);
}

// Two workstations started at the same moment on a new server database, and
// again after a maker's update laid over both, give the catalogue one
// workstation alone gives. The update reaches the shared links once: laid
// over the second workstation it changes nothing there.
TEST_F(ServerWorkstations, WorkstationsStartedTogetherGiveTheCatalogueOneAloneGives) {
    const QStringList alone = aloneGives(true);
    const QStringList aloneUpdated = aloneGives(true, plankora::test::kMakersUpdate);
    ASSERT_NE(alone, aloneUpdated);

    test::ScratchServerDatabase server;
    Workstation a(server.address()), b(server.address());
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    startTogether(a, b);
    EXPECT_EQ(catalogueOf(dealer), alone);

    a.layUpdate(plankora::test::kMakersUpdate);
    a.run("Glossmend");
    const QStringList links = linkRowsOf(dealer);
    b.layUpdate(plankora::test::kMakersUpdate);
    b.run("Glossmend");
    EXPECT_EQ(linkRowsOf(dealer), links);

    startTogether(a, b);
    EXPECT_EQ(catalogueOf(dealer), aloneUpdated);
}

// Three workstations of one dealer, a maker's update laid over the first
// only. Started as Plankora starts it, Stockmend on the others merges as
// before while the dealer has nothing newer; once the first has brought the
// update in, it leaves the catalogue alone and says how to update, until the
// update reaches that workstation too.
TEST_F(ServerWorkstations, AWorkstationWithoutTheMakersUpdateLeavesTheNewerCatalogueAlone) {
    const QStringList older = aloneGives(true);
    const QStringList newer = aloneGives(true, plankora::test::kMakersUpdate);

    test::ScratchServerDatabase server;
    Workstation first(server.address()), second(server.address()), third(server.address());
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    for (Workstation* w : {&first, &second, &third})
        w->run("Stockmend");
    EXPECT_EQ(catalogueOf(dealer), older);

    first.layUpdate(plankora::test::kMakersUpdate);
    first.run("Glossmend");
    second.run("Stockmend");
    EXPECT_EQ(catalogueOf(dealer), older);
    first.run("Stockmend");
    EXPECT_EQ(catalogueOf(dealer), newer);
    for (Workstation* w : {&second, &third, &second}) {
        const auto [status, said] = w->outcomeOf("Stockmend");
        EXPECT_EQ(status, stockmend::kOlderCatalogue);
        EXPECT_TRUE(said.contains("version 1.0, older than version 1.1")) << said.toStdString();
        EXPECT_TRUE(said.contains("Patchwell")) << said.toStdString();
        EXPECT_EQ(catalogueOf(dealer), newer);
    }

    const QStringList links = linkRowsOf(dealer);
    for (Workstation* w : {&second, &third}) {
        w->layUpdate(plankora::test::kMakersUpdate);
        w->run("Glossmend");
        w->run("Stockmend");
        EXPECT_EQ(catalogueOf(dealer), newer);
        EXPECT_EQ(linkRowsOf(dealer), links);
    }
}

// Two workstations of one machine, sharing the dealer file and the
// translation file of one Database folder, started at the same moment on a
// new dealer file and again after a maker's update give the catalogue one
// workstation alone gives.
TEST(FileWorkstations, WorkstationsOfOneMachineStartedTogetherGiveTheCatalogueOneAloneGives) {
    const QStringList alone = aloneGives(false);
    const QStringList aloneUpdated = aloneGives(false, plankora::test::kMakersUpdate);

    Workstation a(std::nullopt);
    Workstation b(a);
    auto dealer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::file(a.database() + "Plankora.mdb"));
    startTogether(a, b);
    EXPECT_EQ(catalogueOf(dealer), alone);

    a.layUpdate(plankora::test::kMakersUpdate);
    a.run("Glossmend");
    startTogether(a, b);
    EXPECT_EQ(catalogueOf(dealer), aloneUpdated);
}

}  // namespace
