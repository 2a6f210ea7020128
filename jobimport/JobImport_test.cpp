/*
 * Builds job files and item lists as bytes, imports them into fresh orders and checks the orders,
 * the database rows and the messages that result. A test parses the bytes, then hands the file and
 * its level list to an importer, which changes the order in memory. The order's rows wait for its
 * own save, while a new stock length is written during the import itself. Item warnings arrive in
 * the fixture's shown list, and refusals of a whole file in prompter.messages. The last two tests
 * need no fixture, since they look only at how levels and status texts are listed.
 */
#include "ImportFixture.h"

#include "model/CLength.h"
#include "model/CProduct.h"

#include "core/text/LengthText.h"

using namespace plankora;
using namespace plankora::jobfile;
using namespace plankora::pkifile;

namespace {

using test::ImportTest;

// Formats the expected length in the workstation's own output unit, so the warning checks hold
// whichever unit is set. Text such as "144" is taken as inches; the double only fills the last
// parameter and its value is dropped.
QString shownLength(ModelContext& ctx, const QString& text) {
    double inches = 0;
    return FormattedOutput(text, ctx.OutputUnitType(), DefaultInput::Inches, inches);
}

// Returns the first item with the label, or null when there is none, so a test can also prove that
// an item was left out. Where a label occurs twice, as Bk1 does with separate pieces, a loop is
// needed to see the later ones.
std::shared_ptr<COrderDetail> itemWithLabel(COrder& order, const QString& label) {
    for (const auto& item : order.OrderDetails())
        if (item->PlotLabel() == label)
            return item;
    return nullptr;
}

// Both comment options are off by default. The rest keep their defaults, which take products of
// all kinds and join blocking into one total length.
JobImportOptions allWithComments() {
    JobImportOptions o;
    o.importJobComment = true;
    o.importLevelComments = true;
    return o;
}

TEST_F(ImportTest, AJobComesIntoAnOrderAndIsSaved) {
    const QString path = writeFile("Birch Lane.job", test::JobFileWriter::write(sampleJob()));
    const auto job = JobFile::open(path);
    ASSERT_TRUE(job.isRead());
    // Taken before the run, because the import adds a row of its own and the later check measures
    // against this figure.
    const int lengthsBefore = rows("Lengths");

    auto order = newOrder("J-100");
    order->setDescription("Framing package");
    auto run = importer(allWithComments());
    // The last two flags are the preview run, off here, and the showing of warnings, on here.
    run.saveJobToOrder(*order, job, "Birch Lane.job", job.importableLevels(), false, true);

    // The order's own text stays in front; the imported comments are appended, one to a line.
    EXPECT_EQ(order->Description(), "Framing package\r\nLot 12\r\nStairs at grid B");
    ASSERT_EQ(order->VelstronLevels().Count(), 1);
    EXPECT_EQ(order->VelstronLevels().itemAt(0)->JobName(), "Birch Lane.job");
    EXPECT_EQ(order->VelstronLevels().itemAt(0)->LevelName(), "First Floor");

    auto& items = order->OrderDetails();
    // The six are Cf1, Hd2, Bk1, Rm1, Am1 and H1. Bk1 counts once although the job holds two
    // entries for it.
    ASSERT_EQ(items.Count(), 6);
    const auto joist = itemWithLabel(*order, "Cf1");
    ASSERT_TRUE(joist);
    EXPECT_EQ(joist->ProductRefAsProduct()->ProductID(), 10);  // the first translation row
    EXPECT_EQ(joist->DesiredLength(), 120.0f);                 // to the sixteenth
    EXPECT_EQ(joist->Qty(), 12);
    EXPECT_FALSE(joist->IsBlocking());
    const auto header = itemWithLabel(*order, "Hd2");  // "-" and what follows are cut
    ASSERT_TRUE(header);
    EXPECT_EQ(header->DesiredLength(), 120.0f);
    const auto blocking = itemWithLabel(*order, "Bk1");
    ASSERT_TRUE(blocking);
    EXPECT_TRUE(blocking->IsBlocking());
    EXPECT_EQ(blocking->Qty(), 1);
    // The two blocking entries add up to 43.5 + 45.0 = 88.5 and are kept as one piece of that
    // length, which is why the quantity is 1.
    EXPECT_EQ(blocking->DesiredLength(), 88.5f);
    const auto rim = itemWithLabel(*order, "Rm1");
    ASSERT_TRUE(rim && rim->ProductRefAsLength());
    EXPECT_EQ(rim->ProductRefAsLength()->Length(), 100.0f);
    // The order itself is not saved yet, so the stock length must have got its row from the
    // import.
    EXPECT_FALSE(rim->ProductRefAsLength()->IsNew());
    EXPECT_EQ(rows("Lengths"), lengthsBefore + 1);  // the new stock length is saved at once
    EXPECT_EQ(itemWithLabel(*order, "Am1")->ProductRefAsLength()->LengthsID(), 300);
    const auto hanger = itemWithLabel(*order, "H1");
    ASSERT_TRUE(hanger);
    EXPECT_EQ(hanger->ProductRefAsLength()->LengthsID(), 301);
    EXPECT_EQ(hanger->Qty(), 24);
    EXPECT_EQ(itemWithLabel(*order, "Cf9"), nullptr);  // no catalogue product: dropped quietly

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Import Warning");
    EXPECT_EQ(shown[0].message,
              "Plankora was unable to import the following item(s) from Velstron.  You will need to manually add these item(s) to your order.");
    // A line gives the quantity in brackets, then the length and the description. The hanger has
    // no length, so its line goes straight on to the description.
    EXPECT_EQ(shown[0].lines, (QStringList{"(2) " + shownLength(ctx, "144") + " Unknown joist", "(5) Unknown hanger"}));
    EXPECT_FALSE(ctx.translationDatabaseOpen());

    // The operator saves the order: items and level reach the database.
    ASSERT_EQ(order->save(), 0);
    // A second order object is loaded, so the checks read the stored rows and not what the first
    // object still holds in memory.
    COrder again(ctx);
    ASSERT_EQ(again.Load(order->OrderID()), 0);
    EXPECT_EQ(again.OrderDetails().Count(), 6);
    ASSERT_EQ(again.VelstronLevels().Count(), 1);
    EXPECT_EQ(again.VelstronLevels().itemAt(0)->LevelName(), "First Floor");
    EXPECT_EQ(count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ? AND IsBlocking <> 0", {order->OrderID()}), 1);
}

TEST_F(ImportTest, BlockingCombinesPerProductAndLevelName) {
    auto order = newOrder("J-101");
    // Blocking already on the order, of the same product and a level of the same name in another job.
    auto existing = cutItem(10, 10, 3, "Eb1");
    existing->setIsBlocking(true);
    existing->setKVOImportRef(level("Other job", "First Floor"));
    order->OrderDetails().Add(existing);
    auto elsewhere = cutItem(10, 20, 2, "Bk5");
    elsewhere->setIsBlocking(true);
    elsewhere->setKVOImportRef(level("Other job", "Roof"));
    order->OrderDetails().Add(elsewhere);

    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    importer(allWithComments()).saveJobToOrder(*order, job, "Birch Lane.job", job.importableLevels(), false, false);
    EXPECT_TRUE(shown.empty());  // warnings only when asked for

    // The quantity has to drop from 3 to 1, because the old pieces are now part of the length: 10
    // x 3 = 30, plus 43.5 and 45.0 from the file, makes 118.5. Left at 3, the total would be
    // counted three times.
    EXPECT_EQ(existing->Qty(), 1);
    EXPECT_EQ(existing->DesiredLength(), 30.0f + 43.5f + 45.0f);
    // Nothing in the file joins the Roof item, yet it is brought into the same form: 20 x 2 = 40
    // as a single piece.
    EXPECT_EQ(elsewhere->Qty(), 1);
    EXPECT_EQ(elsewhere->DesiredLength(), 40.0f);
    int blockingItems = 0;
    for (const auto& item : order->OrderDetails())
        blockingItems += item->IsBlocking();
    // Two and not three, since the file's blocking went into the existing First Floor item instead
    // of making its own.
    EXPECT_EQ(blockingItems, 2);
}

TEST_F(ImportTest, SeparatePiecesKeepBlockingAsCutItems) {
    auto order = newOrder("J-102");
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    JobImportOptions o;
    // With this off, the two Bk1 entries are not added up. They come in as ordinary cut items
    // without the blocking mark.
    o.totalLength = false;
    importer(o).saveJobToOrder(*order, job, "Birch Lane.job", job.importableLevels(), false, false);
    int pieces = 0;
    for (const auto& item : order->OrderDetails())
        if (item->PlotLabel() == "Bk1") {
            ++pieces;
            EXPECT_FALSE(item->IsBlocking());
        }
    EXPECT_EQ(pieces, 2);
    EXPECT_EQ(order->Description(), "");  // comments were not asked for
}

TEST_F(ImportTest, LengthsRoundToTheWorkstationsStep) {
    // With 1 the step is a sixteenth of an inch: 120.03 x 16 = 1920.48, which rounds to 1920 and
    // gives 120.
    EXPECT_EQ(CJobImport::GetDesiredLength(120.03f, 1), 120.0f);
    EXPECT_EQ(CJobImport::GetDesiredLength(120.03125f, 1), 120.0f);  // a half step goes to the even count
    // 120.09375 x 16 = 1921.5 lies halfway too, but here the even count is the upper one, 1922,
    // which gives 120.125.
    EXPECT_EQ(CJobImport::GetDesiredLength(120.09375f, 1), 120.125f);
    // With 2 the step is a whole millimetre: 120.03 x 25.4 is about 3048.76, so 3049, turned back
    // into inches. The factor becomes a float before the multiplication because the check wants an
    // exact match, and another order of rounding could differ in the last bit.
    float mm = 3049.0f * static_cast<float>(1.0 / 25.4);
    EXPECT_EQ(CJobImport::GetDesiredLength(120.03f, 2), mm);
}

TEST_F(ImportTest, JobNamesAreShortenedInTheMiddle) {
    // 136 + 5 = 141 characters, one more than the result may have. The cut keeps the extension and
    // lets "~" stand for the two characters before it: 135 + 1 + 4 = 140.
    const QString name = QString(136, 'a') + "b.job";
    ASSERT_EQ(name.size(), 141);
    const QString cut = CJobImport::TruncateJobName(name);
    EXPECT_EQ(cut.size(), 140);
    EXPECT_EQ(cut, QString(135, 'a') + "~" + ".job");
    // Blanks at the ends go even when the name is short enough.
    EXPECT_EQ(CJobImport::TruncateJobName("  short.job "), "short.job");
}

TEST_F(ImportTest, SelectedProductsFollowTheSwitches) {
    ctx.setImportSwitch(ImportSwitch::ImportHeaders, false);
    ctx.setImportSwitch(ImportSwitch::ImportJoists, false);
    ctx.setImportSwitch(ImportSwitch::ImportHangers, false);
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    JobImportOptions selected;
    // Only with this off do the switches above decide which items are added.
    selected.allProducts = false;
    auto order = newOrder("J-103");
    importer(selected).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, true);
    EXPECT_EQ(itemWithLabel(*order, "Hd2"), nullptr);
    EXPECT_EQ(itemWithLabel(*order, "Cf1"), nullptr);
    EXPECT_EQ(itemWithLabel(*order, "H1"), nullptr);
    EXPECT_TRUE(itemWithLabel(*order, "Bk1"));
    // Unwanted kinds give no warning, with "Selected" and with "All" alike.
    EXPECT_TRUE(shown.empty());
    auto all = newOrder("J-104");
    importer(JobImportOptions{}).saveJobToOrder(*all, job, "j.job", job.importableLevels(), false, true);
    // The sample job does hold a joist and a hanger without a product, as the first test's
    // warnings show. An empty list therefore proves that the switches silence them even when they
    // do not filter.
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(itemWithLabel(*all, "Hd2"));  // "All" adds them
    // The preview run adds every translated item whatever was chosen.
    auto preview = newOrder("J-105");
    importer(selected).saveJobToOrder(*preview, job, "j.job", job.importableLevels(), true, false);
    EXPECT_TRUE(itemWithLabel(*preview, "Hd2"));
}

TEST_F(ImportTest, TheSameLevelTwiceAddsItemsTwiceAndOneLevel) {
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    JobImportOptions o;
    // Total length is off so that the item count can double exactly. With it on, the second run's
    // blocking would be joined to the first's and the count would fall short.
    o.totalLength = false;
    auto order = newOrder("J-106");
    importer(o).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, false);
    const int once = order->OrderDetails().Count();
    importer(o).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, false);
    EXPECT_EQ(order->OrderDetails().Count(), 2 * once);
    EXPECT_EQ(order->VelstronLevels().Count(), 1);
    // The item refers to the entry in the order's own level list, which is what lets a later
    // import find the level again.
    EXPECT_EQ(itemWithLabel(*order, "Cf1")->KVOImportRef(), order->VelstronLevels().itemAt(0));
}

TEST_F(ImportTest, ARefusedNewStockLengthIsListedAndTheImportGoesOn) {
    // The refusal comes from another operator's lock, so the test stops here if the program runs
    // for a single user.
    ASSERT_FALSE(ctx.SingleUserMode());
    // Another operator edits the product the new stock length belongs to.
    ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (2, ?, 31)", {ben->OperatorID()});
    const int lengthsBefore = rows("Lengths");
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    auto order = newOrder("J-107");
    importer(allWithComments()).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, true);
    EXPECT_EQ(rows("Lengths"), lengthsBefore);
    EXPECT_EQ(itemWithLabel(*order, "Rm1"), nullptr);
    EXPECT_TRUE(itemWithLabel(*order, "H1"));  // later items still come in
    ASSERT_EQ(shown.size(), 1u);
    // The refused rim length comes first, followed by the unknown joist and the unknown hanger.
    ASSERT_EQ(shown[0].lines.size(), 3);
    EXPECT_TRUE(shown[0].lines[0].startsWith("(4) " + shownLength(ctx, "100") + " Rim strip - the new stock length could not be saved: "))
        << shown[0].lines[0].toStdString();
    EXPECT_TRUE(shown[0].lines[0].contains("benfirst")) << shown[0].lines[0].toStdString();
}

// The program reaching its dealer database through a proxy the test breaks.
class ImportThroughProxy : public ImportTest {
protected:
    void SetUp() override {
        if (!test::dealerOnServer())
            GTEST_SKIP() << "a database file has no link to fail";
        // The proxy must be in place before the base SetUp, so that the dealer database is reached
        // through it from the start. In a skipped test the pointer stays null.
        proxy = &inst.dealerThroughProxy();
        ImportTest::SetUp();
    }
    // Points to the proxy that inst hands out by reference; it is not deleted here.
    test::ServerProxy* proxy = nullptr;
};

// The answer to a new stock length's save is lost and the server goes away
// just after it kept the length: the import says that it may have been
// written and leaves its item out. Imported again once the server is back,
// the job takes the stock length as stored, and never adds it a second time.
TEST_F(ImportThroughProxy, ANewStockLengthKeptAfterAllIsTakenAsStoredAndNeverAddedTwice) {
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    const int lengthsBefore = rows("Lengths");
    // The statement text ties the fault to the save of the stock length, so that it does not
    // strike another commit of the import.
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "INSERT INTO Lengths");
    auto first = newOrder("J-120");
    importer(allWithComments()).saveJobToOrder(*first, job, "j.job", job.importableLevels(), false, true);
    // Makes sure the fault really struck; otherwise the checks that follow would say nothing about
    // a lost answer.
    EXPECT_TRUE(proxy->commitFailed());
    EXPECT_EQ(itemWithLabel(*first, "Rm1"), nullptr);
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_FALSE(shown[0].lines.isEmpty());
    EXPECT_TRUE(shown[0].lines[0].contains("may have been written")) << shown[0].lines[0].toStdString();
    proxy->setDown(false);
    // The row exists although the import left its item out: the save went through and only the
    // answer was lost.
    EXPECT_EQ(rows("Lengths"), lengthsBefore + 1);

    // The first round meets the length left by the failed run, and the second repeats the import
    // under normal conditions. The row count must stay the same through both.
    for (const char* number : {"J-121", "J-122"}) {
        SCOPED_TRACE(number);
        shown.clear();
        auto again = newOrder(number);
        importer(allWithComments()).saveJobToOrder(*again, job, "j.job", job.importableLevels(), false, true);
        const auto rim = itemWithLabel(*again, "Rm1");
        ASSERT_TRUE(rim && rim->ProductRefAsLength());
        EXPECT_FALSE(rim->ProductRefAsLength()->IsNew());
        EXPECT_EQ(rim->ProductRefAsLength()->Length(), 100.0f);
        // The unknown joist and hanger may still be reported, so the check looks for the wording
        // of a refused save instead of an empty list.
        for (const auto& warning : shown)
            for (const auto& line : warning.lines)
                EXPECT_FALSE(line.contains("could not be saved")) << line.toStdString();
        EXPECT_EQ(rows("Lengths"), lengthsBefore + 1);
    }
}

// An order whose save's answer was lost with the server away (kept after
// all), then a job imported into it once the server is back, its new stock
// length saved at the first try, then the order saved: the order takes its
// own save as stored and is stored once with the job's items, never told
// that its number is used.
TEST_F(ImportThroughProxy, AJobImportedIntoAnOrderKeptAfterAllIsSavedWithItOnce) {
    auto order = newOrder("J-130");
    // This text also serves as the mark by which the proxy picks out the order's save.
    order->setDescription("typed for J-130");
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "typed for J-130");
    // The save ends in an error although the row was kept. The same order object is used from here
    // on without being loaded again, so it has to settle the doubt itself at its next save.
    EXPECT_EQ(dbErrorOf([&] { order->save(); }), db::err::SaveMayBeWritten);
    proxy->setDown(false);

    const auto job = JobFile::fromBytes(test::JobFileWriter::write(sampleJob()));
    const int lengthsBefore = rows("Lengths");
    importer(allWithComments()).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, true);
    EXPECT_EQ(rows("Lengths"), lengthsBefore + 1);
    for (const auto& warning : shown)
        for (const auto& line : warning.lines)
            EXPECT_FALSE(line.contains("could not be saved")) << line.toStdString();

    EXPECT_EQ(order->save(), 0);
    // ORDER is an SQL keyword, hence the quotes around the table name. A count of 1 shows that the
    // second save did not insert another row beside the first.
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'J-130'"), 1);
    COrder stored(ctx);
    ASSERT_EQ(stored.Load(order->OrderID()), 0);
    EXPECT_EQ(stored.OrderDetails().Count(), 6);
    EXPECT_EQ(stored.VelstronLevels().Count(), 1);
}

TEST_F(ImportTest, DamagedFilesAndAMissingTranslationImportNothing) {
    QByteArray bytes = test::JobFileWriter::write(sampleJob());
    // The level list comes from the whole file, as if the levels had been chosen before the
    // damage.
    const auto listed = JobFile::fromBytes(bytes);
    const auto levels = listed.importableLevels();
    const auto damaged = JobFile::fromBytes(bytes.left(bytes.size() - 30));
    // A file that lost its last 30 bytes still counts as read. The damage comes out only during
    // the import, which must then leave items, levels and description as they were.
    ASSERT_TRUE(damaged.isRead());
    auto order = newOrder("J-108");
    order->setDescription("Untouched");
    importer(allWithComments()).saveJobToOrder(*order, damaged, "j.job", levels, false, true);
    EXPECT_EQ(order->OrderDetails().Count(), 0);
    EXPECT_EQ(order->VelstronLevels().Count(), 0);
    EXPECT_EQ(order->Description(), "Untouched");
    ASSERT_EQ(prompter.messages.size(), 1u);
    // Told by the file's name, why, and what to do, under the program's title.
    EXPECT_EQ(prompter.messages[0].title, ctx.AppName());
    EXPECT_TRUE(prompter.messages[0].text.startsWith("The file \"j.job\" cannot be imported: "));
    EXPECT_TRUE(prompter.messages[0].text.contains("damaged"));
    EXPECT_TRUE(prompter.messages[0].text.contains("choose another file"));
    EXPECT_EQ(prompter.messages[0].text.count("cannot be imported"), 1) << "said once";

    // With the translation file gone, even the undamaged job is refused: a second message is added
    // and the order still does not change.
    QFile::remove(inst.database() + "XltProd.stm");
    importer(allWithComments()).saveJobToOrder(*order, listed, "j.job", levels, false, true);
    EXPECT_EQ(order->OrderDetails().Count(), 0);
    EXPECT_EQ(order->Description(), "Untouched");
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[1].title, ctx.AppName());
}

TEST_F(ImportTest, AnItemListComesIntoAnOrder) {
    // The two Eb1 lines give the 88.5 checked below: 3 x 14.5 = 43.5 and 2 x 22.5 = 45. Their
    // flags differ in case and blanks, yet both mean blocking. The "Not Found" line and the empty
    // one leave neither an item nor a warning.
    const QByteArray text = "Main|1101|Joist 9-1/2|12|x|120.03|Cf1|FALSE\r\n"
                            "Main|2201|Blocking|3||14.5|Eb1|true\r\n"
                            "Main|2201|Blocking|2||22.5|Eb1| TRUE \r\n"
                            "Main|IUS2.56|Hanger|24|||H1\r\n"
                            "Main|Not Found IUS|Hanger|2|||H2\r\n"
                            "\r\n"
                            "Main|7777|Unknown beam|2||96|Cf3|FALSE\r\n"
                            "Main|Mystery|Hanger|5|||H4\r\n"
                            "A level name far longer than thirty characters|4401|Strap|6||0|Am1|FALSE\r\n";
    const auto pki = PkiFile::fromBytes(text);
    auto order = newOrder("J-109");
    importer(allWithComments()).savePKXToOrder(*order, pki, " Birch.pki ", pki.levels(), false, true);
    ASSERT_EQ(order->VelstronLevels().Count(), 2);
    EXPECT_EQ(order->VelstronLevels().itemAt(0)->JobName(), "Birch.pki");
    const QString shortened = order->VelstronLevels().itemAt(1)->LevelName();
    EXPECT_EQ(shortened, "A level name far longer than t");
    EXPECT_TRUE(order->VelstronLevels().itemAt(1)->IsValid());
    EXPECT_EQ(order->Description(), "");  // item lists carry no comments
    // These are Cf1, the joined Eb1, H1 and Am1.
    EXPECT_EQ(order->OrderDetails().Count(), 4);
    EXPECT_EQ(itemWithLabel(*order, "Eb1")->DesiredLength(), 88.5f);
    EXPECT_EQ(itemWithLabel(*order, "Cf1")->DesiredLength(), 120.0f);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message,
              "Plankora(TM) was unable to import the following item(s).  You will need to manually add these item(s) to your order.");
    ASSERT_EQ(shown[0].lines.size(), 3);
    EXPECT_EQ(shown[0].lines[0], "(2) " + shownLength(ctx, "96") + " Unknown beam");
    // A hanger is named by its item id, because PkiFile keeps the description of products only.
    EXPECT_EQ(shown[0].lines[1], "(5) Mystery");
    EXPECT_TRUE(shown[0].lines[2].contains("longer than 30 characters"));
    // The shortened level saves with the order instead of being dropped.
    ASSERT_EQ(order->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM VelstronLevel WHERE LevelName = ?", {shortened}), 1);
}

TEST_F(ImportTest, AnItemListWithABadLineImportsNothing) {
    // The first line is sound, but "lots" is no quantity, and one bad line is enough for the
    // level's earlier items to be dropped too.
    const auto pki = PkiFile::fromBytes("Main|1101|Joist|12||120|Cf1|FALSE\r\nMain|1101|Joist|lots||120|Cf1|FALSE\r\n");
    auto order = newOrder("J-110");
    importer(allWithComments()).savePKXToOrder(*order, pki, "b.pki", pki.levels(), false, true);
    EXPECT_EQ(order->OrderDetails().Count(), 0);
    EXPECT_EQ(order->VelstronLevels().Count(), 0);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].title, ctx.AppName());
    EXPECT_TRUE(prompter.messages[0].text.startsWith("The file \"b.pki\" cannot be imported: 13 - Line 2"))
        << prompter.messages[0].text.toStdString();
}

TEST_F(ImportTest, AMakerMarkerMismatchSkipsTheLevel) {
    auto design = sampleJob();
    // The level is still offered for import and is turned away only during the run, with a warning
    // line and not a prompt.
    design.levels[0].marker = "Someone_Else";
    const auto job = JobFile::fromBytes(test::JobFileWriter::write(design));
    auto order = newOrder("J-111");
    importer(allWithComments()).saveJobToOrder(*order, job, "j.job", job.importableLevels(), false, true);
    EXPECT_EQ(order->OrderDetails().Count(), 0);
    EXPECT_EQ(order->VelstronLevels().Count(), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].lines, QStringList{"First Floor: " + ctx.GetMessage(11702)});
}

}  // namespace

namespace {

TEST(ImportListing, StatusTextsOfAJobFile) {
    using test::JobFileWriter;
    test::JobWriterJob design;
    design.comment = "Lot 12";
    // Levels with status 6 and 7 are both listed. The numbers after the name are the level number,
    // the status and the in-use flag.
    design.levels = {{"Main", 1, 6, 1, "Post at C3", "Kestavorin_Orbiskane", {}, {}},
                   {"Upper", 2, 7, 1, "", "Kestavorin_Orbiskane", {}, {}}};
    const QString mismatch = "not the maker's";
    auto listing = listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), false, mismatch);
    EXPECT_EQ(listing.levels.size(), 2u);
    EXPECT_EQ(listing.status, "Lot 12");
    // With the flag on, level comments follow the job's comment. Upper has none and adds no empty
    // line.
    EXPECT_EQ(listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch).status, "Lot 12\r\nPost at C3");

    design.comment.clear();
    EXPECT_EQ(listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch).status, "Post at C3");
    design.levels[1].marker = "Other";
    // One level with a wrong marker is enough for the mismatch text to replace the comments.
    EXPECT_EQ(listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch).status, mismatch);

    // Main now drops out by its status and Upper by its in-use flag. With no level left, Upper's
    // wrong marker no longer decides the text.
    design.levels[0].status = 5;
    design.levels[1].inUse = 0;
    listing = listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch);
    EXPECT_TRUE(listing.levels.empty());
    EXPECT_EQ(listing.status, "At least one level in the job must be at Ready To Plot or Plotted Status to import it into Plankora.");

    // The level table names a level number whose record is not in the file.
    design.levels[0].status = 6;
    design.levels[0].levelNumber = 12;
    listing = listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch);
    EXPECT_TRUE(listing.levels.empty());
    EXPECT_EQ(listing.status, "This job file is damaged or incomplete.");

    // The faulty level number is still in the design, so this also shows that the signature's
    // message takes precedence.
    design.signature = "Other";
    EXPECT_EQ(listJobLevels(JobFile::fromBytes(JobFileWriter::write(design)), true, mismatch).status, "This file is not a valid Velstron File.");
}

TEST(ImportListing, AnItemListWithoutLevels) {
    EXPECT_EQ(listPkiLevels(PkiFile::fromBytes("\r\n\r\n")).status, "Import file does not meet proper specification");
    // Listing needs the level names only, so the flag "no" is not judged here.
    const auto listing = listPkiLevels(PkiFile::fromBytes("A|1|x|1||1|Cf|no\r\n"));
    ASSERT_EQ(listing.levels.size(), 1u);
    EXPECT_TRUE(listing.status.isEmpty());
}

}  // namespace
