// An update of a workstation's installation stopped at every moment of its
// run, as a kill or a power cut would stop it, and Patchwell run again: the
// installation the set-up lays out, with a dealer's data in its dealer
// database (a file, or on the server in the run of the tests on the server
// engine), and an update bringing a maker's catalogue update that the real
// Glossmend merges and the real Stockmend brings into the dealer's
// catalogue at Plankora's next start.

#include "PatchwellFixture.h"

#include "app/Startup.h"
#include "core/config/DealerLocation.h"
#include "core/config/KeyStore.h"
#include "core/db/Recordset.h"
#include "core/schema/CatalogueLinks.h"
#include "core/testsupport/MakersUpdate.h"
#include "core/testsupport/TestInstallation.h"
#include "model/ModelContext.h"
#include "tools/setup/DemoInstallation.h"
#include "tools/setup/Installation.h"

#include <gtest/gtest.h>

using namespace plankora;
using namespace plankora::patchwell;
using namespace plankora::patchwell::test;
namespace msg = plankora::patchwell::messages;

namespace {

// The dealer's tables of its own work, which an update never touches.
const QStringList kDealersOwnTables{"Customer", "Location", "Address", "\"Order\"", "CuttableOrderDetails", "NonCuttableOrderDetails",
                                    "PO", "PODetails", "CutOrder", "Operator"};

QStringList linesOf(db::Database& d, const QString& sql) {
    QStringList lines;
    auto rs = d.openRecordset(sql, {}, db::RecordsetType::Snapshot);
    const int columns = static_cast<int>(rs.fieldNames().size());
    for (; !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < columns; ++i)
            cells << rs.value(i).toString();
        lines << cells.join('|');
    }
    lines.sort();
    return lines;
}

// The dealer's catalogue, a line a row: what the operator sees of it.
QStringList catalogueOf(db::Database& dealer) {
    return linesOf(dealer, "SELECT 'group ' || Name FROM ProductGroups") +
           linesOf(dealer, "SELECT 'product ' || g.Name || ' / ' || p.Name FROM Products p JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID") +
           linesOf(dealer, "SELECT 'length ' || p.Name || ' / ' || COALESCE(l.Name, '') FROM Lengths l JOIN Products p ON p.ProductID = l.ProductID");
}

QStringList dealersOwnRows(db::Database& dealer) {
    QStringList rows;
    for (const QString& table : kDealersOwnTables)
        for (const QString& line : linesOf(dealer, "SELECT * FROM " + table))
            rows << table + ": " + line;
    return rows;
}

void makeProgram(const QString& path, const QByteArray& bytes) {
    writeFile(path, bytes);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A program of the installation that runs the built one: a few bytes to
// copy and back up, where the built program would be megabytes.
QByteArray runs(const QString& program, const QString& release) {
    return ("#!/bin/sh\n# release " + release + "\nexec '" + program + "' \"$@\"\n").toUtf8();
}

// The stage the set-up lays the installations out from: the built messages,
// defaults, catalogue and report templates, an earlier Plankora, and
// Glossmend, Stockmend and DBRepair as the built ones.
QString smallStage() {
    static plankora::test::TempFolder dir;
    static const bool made = [] {
        const QDir stage(plankora::test::stageFolder());
        for (const QString& name : stage.entryList({"*.STM", "*.stm", "*.rpt"}, QDir::Files))
            if (!QFile::copy(stage.filePath(name), dir.file(name)))
                throw std::runtime_error("cannot copy the stage");
        writeFile(dir.file("Plankora"), programBytes("2.24", "old Plankora"));
        makeProgram(dir.file("Glossmend"), runs(stage.filePath("Glossmend"), "2.24"));
        makeProgram(dir.file("Stockmend"), runs(stage.filePath("Stockmend"), "2.24"));
        makeProgram(dir.file("DBRepair"), runs(stage.filePath("DBRepair"), "2.24"));
        writeFile(dir.file("Help/index.html"), "the help of 2.24");
        // The set-up lays out the files the stage lists as shipped.
        writeFile(dir.file(plankora::setup::kShippedList),
                  QDir(dir.path()).entryList(QDir::Files).join('\n').toUtf8() + '\n');
        return true;
    }();
    (void)made;
    return dir.path();
}

// A text file with one folder name put for another.
void moveNamesIn(const QString& path, const QString& from, const QString& to) {
    QByteArray text = readFile(path);
    text.replace(from.toUtf8(), to.toUtf8());
    writeFile(path, text);
}

// One workstation with a day's work in it, and an update for it.
class Workstation {
public:
    // A new one: laid out by the set-up, started once (Stockmend brings the
    // maker's catalogue in), then a day's work and an update for it.
    Workstation() {
        if (plankora::test::dealerOnServer())
            server_ = std::make_unique<plankora::test::ScratchServerDatabase>();
        qputenv("PLANKORA_CONFIG_DIR", config().toUtf8());
        setup::layOutInstallation(smallStage(), dir_.file("plankora"), config() + "/Plankora.INI", [] { return QString("Admin-Pass-1"); },
                                  server_ ? std::optional(server_->address()) : std::nullopt);
        if (!start())
            throw std::runtime_error("the new installation does not start");
        {
            ModelContext context(prompter);
            context.stores().OpenDatabases();
            setup::fillDemo(context);
        }
        auto d = dealer();
        d.execute("INSERT INTO PO (PONum, VendorName, Status) VALUES ('PO-1001', 'Brevalt Supply', 1)");
        d.execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, LengthID) SELECT MAX(PurchaseOrderID), 12, (SELECT MIN(LengthsID) FROM Lengths) FROM PO");
        d.execute("INSERT INTO CutOrder (CutDate) VALUES ('2026-11-30')");
        d.close();
        makeUpdate();
        prompter.messages.clear();
    }
    // A copy of another, with a folder and a dealer database of its own: a
    // few files copied where laying one out takes seconds.
    struct CopyOf {
        const Workstation& original;
    };
    explicit Workstation(CopyOf copy) {
        plankora::test::copyTree(copy.original.dir_.path(), dir_.path());
        for (const char* file : {"config/Plankora.INI", "config/LocalMachine.keys"})
            moveNamesIn(dir_.file(file), copy.original.dir_.path(), dir_.path());
        qputenv("PLANKORA_CONFIG_DIR", config().toUtf8());
        if (copy.original.server_) {
            server_ = std::make_unique<plankora::test::ScratchServerDatabase>(plankora::test::ScratchServerDatabase::CopyOf{*copy.original.server_});
            saveDealerServer(config() + "/Plankora.INI", server_->address());
        }
    }
    ~Workstation() { qputenv("PLANKORA_CONFIG_DIR", previousConfig_); }
    Workstation(const Workstation&) = delete;
    Workstation& operator=(const Workstation&) = delete;

    QString config() const { return dir_.file("config"); }
    QString program(const QString& name = {}) const { return dir_.file("plankora/Program/" + name); }
    QString database(const QString& name = {}) const { return dir_.file("plankora/Database/" + name); }
    QString update(const QString& name = {}) const { return dir_.file("update/" + name); }
    QString applications() const { return dir_.file("applications"); }

    db::Database dealer() const {
        return schema::openDatabase(schema::Kind::Dealer, server_ ? db::DatabaseLocation::onServer(server_->address())
                                                                  : db::DatabaseLocation::file(database("Plankora.mdb")));
    }
    db::Database translation() const { return schema::openDatabase(schema::Kind::Translation, database("XltProd.stm")); }
    // The catalogue version the translation file holds.
    QString catalogueVersion() const {
        auto t = translation();
        return linesOf(t, "SELECT Version FROM KVOInfo").join(',');
    }

    // Plankora's start, as far as the login: refused (false), or on to the
    // splash, which runs Stockmend.
    bool start() {
        PlankoraProgram plankora(prompter, [](CApplication&) {});
        if (!plankora.Main())
            return false;
        plankora.RunProductUpdate();
        return true;
    }

    // The installation's files, the dealer database aside: Program, User,
    // Database, Shared.
    std::map<QString, QByteArray> files() const {
        auto all = snapshot(dir_.file("plankora"));
        std::erase_if(all, [](const auto& e) {
            return e.first.startsWith("Database/Plankora.mdb") || e.first.startsWith("Products/") || e.first.startsWith("Jobs/") ||
                   e.first.endsWith("-shm") || e.first.endsWith("-wal") || e.first == "Program/Plankora Printing.mdb" ||
                   // What a stopped run leaves that only a run reads: its journal's header half-written.
                   e.first == "Program/Patchwell.journal.partial";
        });
        return all;
    }

    // Every shipped file of the update is in place.
    bool updated() const {
        for (const auto& f : PatchwellRun::kFiles) {
            if (!f.shipped || f.folder)
                continue;
            const QString folder = f.target == PatchwellRun::Target::Program  ? program()
                                   : f.target == PatchwellRun::Target::User   ? dir_.file("plankora/User/")
                                   : f.target == PatchwellRun::Target::Shared ? dir_.file("plankora/Shared/")
                                                                               : database();
            if (readFile(folder + f.name) != readFile(update(f.name)))
                return false;
        }
        return snapshot(program("Help")) == snapshot(update("Help"));
    }

    QStringList runFilesLeft() const { return runFilesBelow(dir_.path()); }

    // The update run in this process.
    bool runUpdate() {
        PatchwellSettings s;
        s.updateFolder = update();
        s.applicationsFolder = applications();
        s.firstPause = 0;
        s.successPause = 0;
        return PatchwellRun(prompter, s).Run();
    }

    // The update run in a process of its own, stopped at `killAt` (and its
    // Glossmend at `glossmendKillAt`); true when it was stopped. The moments
    // it passed are in `moments`.
    bool runStopped(const QString& killAt, const QString& glossmendKillAt = {}) {
        std::map<QString, QString> environment;
        if (!glossmendKillAt.isEmpty())
            environment["PLANKORA_KILL_AT"] = glossmendKillAt;
        const auto run = patchwell::test::runStopped(config(), update(), applications(), killAt, environment);
        moments = run.moments;
        return run.stopped;
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : prompter.messages)
            texts << m.text;
        return texts;
    }

    plankora::test::ScriptedPrompter prompter;
    QStringList moments;

private:
    // The update: Plankora 2.26, the same messages, new help and
    // documents, Glossmend and Stockmend of 2.26, the maker's catalogue
    // update, and the manifest.
    void makeUpdate() {
        const QDir stage(plankora::test::stageFolder());
        writeFile(update("Plankora"), programBytes("2.26", "new Plankora"));
        QFile::copy(stage.filePath("TEXT.STM"), update("TEXT.STM"));
        writeFile(update("Help/index.html"), "the help of 2.26");
        writeFile(update("Help/images/frmMain.png"), "a picture of the main window");
        makeProgram(update("Glossmend"), runs(stage.filePath("Glossmend"), "2.26"));
        makeProgram(update("Stockmend"), runs(stage.filePath("Stockmend"), "2.26"));
        for (const char* document : {"Plankora 2.21 Tutorial.pdf", "Plankora 2.21 User's Guide.pdf", "Plankora 2.26 Release Notes.pdf",
                                     "Plankora 2.26 Release Notes French.pdf"})
            writeFile(update(document), QByteArray("the document ") + document);
        writeFile(update("Quodo.wgs"), "the workgroup of 2.26");
        {
            auto products = schema::createDatabase(schema::Kind::Translation, update("ProdXLT.stm"));
            for (const auto& sql : plankora::test::kMakersUpdate)
                products.execute(sql);
        }
        for (const char* suffix : {"-wal", "-shm"})
            QFile::remove(update("ProdXLT.stm") + suffix);

        UpdateManifest manifest;
        manifest.release = "2.26";
        manifest.acceptedVersions = {"2.24"};
        manifest.productSizes = {QFileInfo(database("ProdXLT.stm")).size()};
        for (const auto& f : PatchwellRun::kFiles) {
            if (!f.shipped)
                continue;
            QStringList names{f.name};
            if (f.folder) {
                names.clear();
                for (const QString& file : FilesBelow(update(f.name)))
                    names << QString(f.name) + "/" + file;
            }
            for (const QString& name : names)
                manifest.files.push_back({name, QFileInfo(update(name)).size(), sha256Of(update(name))});
            // What the installation the set-up laid out does not have is new.
            const QString folder = f.target == PatchwellRun::Target::Program  ? program()
                                   : f.target == PatchwellRun::Target::User   ? dir_.file("plankora/User/")
                                   : f.target == PatchwellRun::Target::Shared ? dir_.file("plankora/Shared/")
                                                                               : database();
            if (!PathPresent(folder + f.name))
                manifest.newFiles << f.name;
        }
        manifest.write(update(kManifestName));
    }

    QByteArray previousConfig_ = qgetenv("PLANKORA_CONFIG_DIR");
    plankora::test::TempFolder dir_;
    std::unique_ptr<plankora::test::ScratchServerDatabase> server_;
};

// What a workstation's catalogue is at the start after the update, and at
// the start without it.
struct ExpectedCatalogues {
    QStringList updated, before;
};
ExpectedCatalogues expectedCatalogues(const Workstation& original) {
    ExpectedCatalogues e;
    {
        Workstation w(Workstation::CopyOf{original});
        if (!w.runUpdate() || !w.start())
            throw std::runtime_error("the update does not apply");
        auto d = w.dealer();
        e.updated = catalogueOf(d);
    }
    Workstation w(Workstation::CopyOf{original});
    w.start();
    auto d = w.dealer();
    e.before = catalogueOf(d);
    return e;
}

// What a workstation holds before the update.
struct Before {
    std::map<QString, QByteArray> files;
    QStringList dealersRows;
    schema::CatalogueLinkRows links;
};
Before before(const Workstation& w) {
    auto dealer = w.dealer();
    return {w.files(), dealersOwnRows(dealer), schema::readCatalogueLinkRows(dealer)};
}

// The workstation after the run that followed the stopped one: fully
// updated or fully as before (and which, as `updated` says), nothing of the
// run left, the dealer's own rows all there, the dealer's links and the
// translation file agreeing (and, put back, the links as they were), and
// Plankora starts with the maker's update in the dealer's catalogue exactly
// when the update is complete.
void expectWhole(Workstation& w, bool updated, const Before& before, const ExpectedCatalogues& catalogues) {
    EXPECT_EQ(w.runFilesLeft(), QStringList{});
    {
        auto dealer = w.dealer();
        EXPECT_EQ(dealersOwnRows(dealer), before.dealersRows);
        if (!updated) {
            EXPECT_EQ(schema::readCatalogueLinkRows(dealer), before.links);
        }
        auto translation = w.translation();
        EXPECT_TRUE(schema::catalogueLinksAgree(dealer, translation));
    }
    if (updated) {
        EXPECT_TRUE(w.updated());
        EXPECT_EQ(w.catalogueVersion(), "1.1,1.1");
    } else {
        EXPECT_EQ(w.files(), before.files);
    }
    w.prompter.messages.clear();
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.messageTexts(), QStringList{});
    auto dealer = w.dealer();
    EXPECT_EQ(catalogueOf(dealer), updated ? catalogues.updated : catalogues.before);
    EXPECT_EQ(dealersOwnRows(dealer), before.dealersRows);
}

class PatchwellInterrupted : public ::testing::Test {
protected:
    void SetUp() override {
        if (plankora::test::dealerOnServer())
            PLANKORA_NEED_TEST_SERVER();
        original_ = std::make_unique<Workstation>();
        catalogues_ = expectedCatalogues(*original_);
        ASSERT_NE(catalogues_.updated, catalogues_.before);
    }
    std::unique_ptr<Workstation> copy() { return std::make_unique<Workstation>(Workstation::CopyOf{*original_}); }

    std::unique_ptr<Workstation> original_;
    ExpectedCatalogues catalogues_;
};

// Stopped at each moment of a run (each step it writes to its journal, each
// file it moves, each backup it removes): whenever the installation may
// hold files of two releases Plankora refuses to start and names Patchwell,
// and the next run finishes the update.
TEST_F(PatchwellInterrupted, StoppedAtAnyMomentTheNextRunFinishesTheUpdate) {
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        auto w = copy();
        const Before was = before(*w);
        if (!w->runStopped(QString("#%1").arg(n))) {
            ASSERT_GT(n, 1) << "the run passed no moment where it could be stopped";
            expectWhole(*w, true, was, catalogues_);
            break;
        }
        SCOPED_TRACE(w->moments.last().toStdString());
        const bool journal = UpdateJournal::existsIn(w->program());
        if (journal) {
            EXPECT_FALSE(w->start());
            ASSERT_EQ(w->prompter.messages.size(), 1u);
            EXPECT_TRUE(w->prompter.messages[0].text.contains("Run Patchwell again")) << w->prompter.messages[0].text.toStdString();
            w->prompter.messages.clear();
        }
        const bool finished = !journal && w->updated();
        if (!journal && !finished) {
            EXPECT_EQ(w->files(), was.files);
        }

        const bool updated = w->runUpdate();

        EXPECT_EQ(updated, !finished);
        if (!finished) {
            EXPECT_EQ(w->messageTexts(), QStringList{(journal ? msg::kInterrupted.arg("2.26") + kCrLf : QString()) + msg::kSuccess});
        }
        expectWhole(*w, true, was, catalogues_);
    }
}

// Glossmend ends unexpectedly once it has written both databases, so the
// run puts every file back and the links it added go. Stopped at each
// moment from there on, the next run puts the rest back. (Stopped before,
// the run is the one above.)
TEST_F(PatchwellInterrupted, StoppedWhilePuttingBackTheNextRunPutsTheRestBack) {
    std::unique_ptr<Workstation> whole = copy();
    const Before wholeWas = before(*whole);
    ASSERT_FALSE(whole->runStopped({}, "translation-committed"));
    const qsizetype from = whole->moments.indexOf("glossmend-ended") + 1;
    ASSERT_GT(from, 0);
    const qsizetype moments = whole->moments.size();
    ASSERT_GT(moments, from);
    expectWhole(*whole, false, wholeWas, catalogues_);
    whole.reset();

    for (qsizetype n = from + 1; n <= moments; ++n) {
        SCOPED_TRACE(n);
        auto w = copy();
        const Before was = before(*w);
        ASSERT_TRUE(w->runStopped(QString("#%1").arg(n), "translation-committed"));
        SCOPED_TRACE(w->moments.last().toStdString());
        const auto journal = UpdateJournal::read(w->program());
        if (journal) {
            EXPECT_TRUE(journal->has("put-back"));
            EXPECT_FALSE(w->start());
            w->prompter.messages.clear();
        } else {
            // Stopped once it had put everything back and ended its journal:
            // the next run is a new update, whose Glossmend ends well.
            EXPECT_EQ(w->files(), was.files);
        }

        EXPECT_EQ(w->runUpdate(), !journal);
        ASSERT_EQ(w->prompter.messages.size(), 1u);
        EXPECT_EQ(w->prompter.messages[0].text.startsWith(msg::kInterrupted.arg("2.26")), journal.has_value());

        expectWhole(*w, !journal, was, catalogues_);
    }
}

// Glossmend and Patchwell stopped together between Glossmend's commit of the
// dealer's links and its commit of the translation file: the next run runs
// Glossmend again and finishes, or, when the update's files have been
// damaged meanwhile, puts everything back, the dealer's links included.
TEST_F(PatchwellInterrupted, StoppedInsideGlossmendTheNextRunFinishesOrPutsTheLinksBack) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "update damaged" : "update whole");
        auto w = copy();
        const Before was = before(*w);
        ASSERT_TRUE(w->runStopped("glossmend-ended", "dealer-committed"));
        {
            // The dealer holds links the translation file does not have yet.
            auto dealer = w->dealer();
            EXPECT_GT(schema::readCatalogueLinkRows(dealer).links.size(), was.links.links.size());
            EXPECT_EQ(w->catalogueVersion(), "1.0,1.0");
        }
        if (damaged)
            writeFile(w->update("Quodo.wgs"), "damaged");

        EXPECT_EQ(w->runUpdate(), !damaged);

        expectWhole(*w, !damaged, was, catalogues_);
    }
}

// The journal of a run stopped once Glossmend had added its links to the
// dealer database, damaged since (its closing line cut): the next run,
// answered Yes, puts every file back and the dealer's links too. Stopped at
// any moment of that way back (after the translation database is back and
// before the links are, say), the run after it still puts the links back,
// and Plankora starts as before the update.
TEST_F(PatchwellInterrupted, AWayBackFromADamagedJournalStoppedAtAnyMomentPutsTheLinksBackToo) {
    const auto damaged = [](Workstation& w) {
        EXPECT_TRUE(w.runStopped("glossmend-ended"));
        const QString journal = UpdateJournal::pathIn(w.program());
        const QByteArray text = readFile(journal);
        writeFile(journal, text.left(text.lastIndexOf('\n', text.size() - 2) + 5));
        EXPECT_TRUE(UpdateJournal::read(w.program())->damaged());
    };
    int moments = 0;
    {
        auto w = copy();
        damaged(*w);
        EXPECT_FALSE(w->runStopped({}));
        moments = static_cast<int>(w->moments.size());
        ASSERT_TRUE(w->moments.contains("dealer-links-put-back")) << w->moments.join(' ').toStdString();
    }
    for (int n = 1; n <= moments; ++n) {
        SCOPED_TRACE(n);
        auto w = copy();
        const Before was = before(*w);
        damaged(*w);
        ASSERT_TRUE(w->runStopped(QString("#%1").arg(n)));
        SCOPED_TRACE(w->moments.last().toStdString());

        for (int run = 0; run < 3 && UpdateJournal::existsIn(w->program()); ++run) {
            w->prompter.answers = {Prompter::Answer::Yes};
            w->runUpdate();
        }

        expectWhole(*w, false, was, catalogues_);
    }
}

}  // namespace
