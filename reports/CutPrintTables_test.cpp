// The work tables of order details, cut lists and shipping tickets, filled
// from cut orders written into the cut history as a deduction leaves them,
// and from cut patterns in memory.

#include "ReportsFixture.h"

#include "CutPrintTables.h"
#include "core/config/IniFile.h"
#include "cutting/CutProduct.h"
#include "model/ModelContext.h"

namespace plankora::test {
namespace {

using reports::CutPrintTables;

// Each test here follows one path: it puts a cut order into the database or cut patterns into
// memory, gets a CutPrintTables from tablesFor, calls a builder, then reads the filled work tables
// back through the fixture's rows and column. The expected texts are the exact printed cell
// contents, so blanks, tabs and line ends in them count.
class CutPrintTablesTest : public ReportsTest {
protected:
    // Plays the part of the print dialog: it sets the public members that the builders read. The
    // other members keep their defaults (Vertical ticket, no notes) until a test changes them. The
    // result holds a reference to the fixture's app and must not outlive it.
    CutPrintTables tablesFor(int32_t cutOrderID, std::vector<std::shared_ptr<COrder>> orders) {
        CutPrintTables t(app);
        t.CutOrderID = cutOrderID;
        t.Orders = std::make_shared<COrdersCollection>(app);
        for (const auto& o : orders)
            t.Orders->Add(o);
        // Exactly one order means the dialog was given that order, as in
        // OneOrderOfSeveralGetsOnlyItsOwnTicketRows; two or more give 2, the member's default. An
        // empty list would also give 2.
        t.OrderSource = orders.size() == 1 ? 1 : 2;
        return t;
    }
};

TEST_F(CutPrintTablesTest, SavedCutListGivesCutsFallsAndProductTotals) {
    writeSingleOrderCut();
    auto t = tablesFor(1, {order1});
    ASSERT_TRUE(t.UpdateCutList(false, "Load the long ones last"));

    const auto cut = rows("RptCutList");
    ASSERT_EQ(cut.size(), 5u);
    // By product, then pull length, then pattern.
    const QStringList pulls = column("RptCutList", "PullLen");
    // The lengths restart at 8' because the product changes after the third row: the first three
    // rows are Joist 9.5, the last two Joist 11.875. A sort on the text alone would put 12' before
    // 8'; SortLen carries the length in inches, 192 for 16'.
    EXPECT_EQ(pulls, QStringList({"16'", "20'", "24'", "8'", "12'"}));
    EXPECT_EQ(column("RptCutList", "Lengths"), QStringList({
                                                   "  8'\t\t  8'\t\t  ",
                                                   "  16' 8\"\t\t  ",
                                                   "  12'\t\t  8'\t\t  ",
                                                   "  7' 6\"\t\t  ",
                                                   // Labels left out: blocking still shows.
                                                   "  5'(Bk)\t\t  6'\t\t  ",
                                               }));
    // The fall is given per pulled piece, not per row. The 24' piece with cuts of 12' and 8'
    // leaves 3' 11 3/4", a quarter inch less than the plain difference of 4', while 8' less 7' 6"
    // leaves the full 6".
    EXPECT_EQ(column("RptCutList", "Fall"), QStringList({"0", "3' 4\"(S)", "3' 11 3/4\"(R)", "6\"(W)", "11 3/4\"(W)"}));
    // Every row of a product carries the product's totals.
    EXPECT_EQ(column("RptCutList", "PulledLF"), QStringList({"124'", "124'", "124'", "56'", "56'"}));
    // Cut lengths times the pieces pulled, summed per product. Joist 9.5: 2 x 16' + 1 x 16' 8" + 3
    // x 20' = 108' 8". Joist 11.875: 1 x 7' 6" + 4 x 11' = 51' 6". The pulled totals above use the
    // same quantities: 32' + 20' + 72' = 124'.
    EXPECT_EQ(column("RptCutList", "ShippedLF"), QStringList({"108' 8\"", "108' 8\"", "108' 8\"", "51' 6\"", "51' 6\""}));
    // Fall times pieces pulled: 1 x 40" + 3 x 47 3/4" = 183 1/4", which is 15' 3 1/4"; for the
    // second product 1 x 6" + 4 x 11 3/4" = 53", or 4' 5". Shipped and offcut together need not
    // reach the pulled total, as the quarter inch lost on each 24' piece shows.
    EXPECT_EQ(column("RptCutList", "OffcutLF"), QStringList({"15' 3 1/4\"", "15' 3 1/4\"", "15' 3 1/4\"", "4' 5\"", "4' 5\""}));
    EXPECT_EQ(cut[0].at("Product").toString(), "Joist 9.5");
    EXPECT_EQ(cut[0].at("ProductSKU").toString(), "J95");
    EXPECT_EQ(cut[0].at("QtyPulled").toInt(), 2);
    EXPECT_FLOAT_EQ(cut[0].at("SortLen").toFloat(), 192.0f);
    EXPECT_TRUE(cut[0].at("IsKVO").toBool());

    // The notes kept with the cut order come first, and the text passed to the call follows under
    // its own heading. Each heading is written only when it has a text.
    EXPECT_EQ(column("ReportComments", "CommentDesc"), QStringList({"Cut List Notes:", "Additional Notes:"}));
    EXPECT_EQ(column("ReportComments", "Comment"), QStringList({"Stack by bay", "Load the long ones last"}));
}

TEST_F(CutPrintTablesTest, SavedCutListWithLabelsAndSeveralOrders) {
    writeSingleOrderCut();
    auto one = tablesFor(1, {order1});
    ASSERT_TRUE(one.UpdateCutList(true, "   "));
    // With labels on, the 6' cut gains (J12) while the blocking cut keeps (Bk). Only the last row
    // is compared, as the labels are the one difference from the test above.
    EXPECT_EQ(column("RptCutList", "Lengths").at(4), "  5'(Bk)\t\t  6'(J12)\t\t  ");
    // Notes of blanks add no line.
    EXPECT_EQ(column("ReportComments", "CommentDesc"), QStringList({"Cut List Notes:"}));

    writeTwoOrderCut();
    auto two = tablesFor(2, {order1, order2});
    // A second build replaces the first: only the one row of cut order 2 is left, and the comments
    // of cut order 1 are gone too.
    ASSERT_TRUE(two.UpdateCutList(true, QString()));
    // The stored order labels carry no trailing blank.
    EXPECT_EQ(column("RptCutList", "Lengths"), QStringList({"  12'(O-1)(JL-1)\t\t  8'(O-1)(JL-2)(R3)\t\t  4'(O-2)(Bk)\t\t  "}));
    EXPECT_TRUE(rows("ReportComments").empty());

    two.UpdateCutListLegend();
    // One row for each job level of an order, so A-100 appears twice. The tags must match those in
    // the Lengths column, or the printed legend would not explain the list. A-101 has no job
    // level: its name and tag stay empty, and its cut above shows (O-2) only.
    EXPECT_EQ(column("RptCutListLegend", "Order#"), QStringList({"A-100", "A-100", "A-101"}));
    EXPECT_EQ(column("RptCutListLegend", "OrderIdentifier"), QStringList({"(O-1)", "(O-1)", "(O-2)"}));
    EXPECT_EQ(column("RptCutListLegend", "JobLevelName"), QStringList({"Lakeside-First floor", "Lakeside-Roof", ""}));
    EXPECT_EQ(column("RptCutListLegend", "JobLevelIdentifier"), QStringList({"(JL-1)", "(JL-2)", ""}));
}

TEST_F(CutPrintTablesTest, CutOrderWithoutOrdersBuildsNothing) {
    writeSingleOrderCut();
    auto t = tablesFor(1, {order1});
    ASSERT_TRUE(t.UpdateCutList(false, "x"));
    auto none = tablesFor(99, {order1});
    // The refusal depends on the cut order number: order1 is in the collection, yet cut order 99
    // has no orders stored. The check comes before the work tables are emptied, which is why the
    // five rows of the first run survive.
    EXPECT_FALSE(none.UpdateCutList(false, "x"));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "No orders passed to UpdateCutList!");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
    // The last run's rows stay.
    EXPECT_EQ(rows("RptCutList").size(), 5u);
    // Without patterns the preliminary list is refused by its return value, so a caller may pass
    // null.
    EXPECT_FALSE(none.UpdatePreliminaryCutList(nullptr, false, QString()));

    // Orders of whole stock lengths only: an empty cut list still prints,
    // without the notes of the cut order.
    app.Database().execute("DELETE FROM CutPattern");
    // True here means there is something to print, even if the list is empty; false is kept for a
    // cut order without orders. The five rows of the first run are cleared this time.
    EXPECT_TRUE(t.UpdateCutList(false, QString()));
    EXPECT_TRUE(rows("RptCutList").empty());
    EXPECT_TRUE(rows("ReportComments").empty());
}

TEST_F(CutPrintTablesTest, StandardTicketJoinsLengthsPerProduct) {
    writeSingleOrderCut();
    struct Case {
        int32_t orientation;
        QString sep;
    };
    // Both orientations run on the same cut order, so the second pass also shows that items and
    // comments are replaced and not added to. Vertical puts each length on its own line,
    // Horizontal keeps them on one line, set apart by a tab and four blanks.
    for (const Case& c : {Case{0, "\r\n"}, Case{1, "\t    "}}) {
        SCOPED_TRACE(c.orientation);
        auto t = tablesFor(1, {order1});
        t.ShipOrientation = c.orientation;
        t.ShippingNotes = "Call before delivery";
        ASSERT_TRUE(t.UpdateShippingTicketItems(true));
        const QString s = c.sep;
        // Equal lengths are joined with their count in front, longest first, and the separator
        // follows every cut length, even the last. The ticket goes by shipped lengths: the piece
        // that the cut list shows cut at 16' 8" stands here as 20'. The seven pieces of 8' are two
        // from each of two 16' pulls and one from each of three 24' pulls.
        EXPECT_EQ(column("RptShipTicket_Items", "Lengths"),
                  QStringList({"(1) 20'" + s + "(3) 12'" + s + "(7) 8'" + s,
                               // A blocking cut is marked, never labelled; J12 follows its length directly.
                               "(1) 7' 6\"" + s + "(4) 6'(J12)" + s + "(4) 5' (Blocking)" + s,
                               // Whole stock lengths: by name, or by length for a product shown as lengths.
                               "(12) H1 face mount(H7)", "(2) 16'"}));
        // Joist 9.5: 20' + 3 x 12' + 7 x 8' = 112', which is 3' 4" above the cut list's 108' 8"
        // because of the piece shipped at 20'. Whole stock lengths get no linear feet, even those
        // listed by length.
        EXPECT_EQ(column("RptShipTicket_Items", "LinearFeet"), QStringList({"112'", "51' 6\"", "", ""}));
        EXPECT_EQ(column("RptShipTicket_Items", "Product"), QStringList({"Joist 9.5", "Joist 11.875", "Hanger H1", "Rim 1.25"}));
        EXPECT_EQ(column("ReportComments", "Comment"), QStringList({"Call before delivery"}));
    }
    const auto addresses = rows("RptShipTicket_Addresses");
    // Still one row after two builds, so the address block is replaced as well.
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].at("OrderNumber").toString(), "A-100");
    EXPECT_EQ(addresses[0].at("Customer").toString(), "Northwood Builders");
    EXPECT_EQ(addresses[0].at("ShipStreet").toString(), "12 Shore Lane");
    EXPECT_EQ(addresses[0].at("ShipDate").toString(), "12/18/2026");
    EXPECT_EQ(addresses[0].at("CutDate").toString(), "12/14/2026");
}

TEST_F(CutPrintTablesTest, TicketOfThreeAndTwoPieces) {
    // Shipped lengths of 144 and 96 inches, three and two pieces.
    auto& d = app.Database();
    // The rows form a chain that the ticket follows: cut order, order legend, job legend, shipped
    // item, with the item also pointing at its pattern. A broken link would leave the item off the
    // ticket.
    d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (5, '2026-12-16T09:00:00')");
    d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, CutOrderID) VALUES (51, 'A-100', ?, '', 5)",
              {order1->OrderID()});
    d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelLabel, JobLevelName) VALUES (51, 51, '', '')");
    // The piece count comes from here: a shipped item has no quantity of its own, so one item on a
    // pattern pulled three times makes three pieces.
    d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, ProductID, CutOrderID) VALUES (51, 3, 144, 10, 5), (52, 2, 96, 10, 5)");
    d.execute("INSERT INTO ShippedCutItem (CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel) VALUES (144, 51, 144, 51, ''), (96, 52, 96, 51, '')");
    auto t = tablesFor(5, {order1});
    ASSERT_TRUE(t.UpdateShippingTicketItems(false));
    EXPECT_EQ(column("RptShipTicket_Items", "Lengths"), QStringList({"(3) 12'\r\n(2) 8'\r\n"}));
    // 3 x 144" + 2 x 96" = 624", or 52'.
    EXPECT_EQ(column("RptShipTicket_Items", "LinearFeet"), QStringList({"52'"}));
    EXPECT_TRUE(rows("ReportComments").empty());
}

TEST_F(CutPrintTablesTest, OnSiteTicketListsPulledLengthsAndTheCutList) {
    writeSingleOrderCut();
    auto t = tablesFor(1, {order1});
    // UpdateShippingTicketCutList takes no label argument, so the choice has to be set on the
    // object. With labels off, the hanger below loses the (H7) it has on the standard ticket.
    t.ShippingLabels = false;
    t.ShippingNotes = "Cut on the slab";
    ASSERT_TRUE(t.UpdateShippingTicketCutList());
    // The site receives uncut stock, so the counts are of pulled pieces, not of cuts. 3 x 24' +
    // 20' + 2 x 16' = 124', the pulled total of the cut list. Whole stock lengths are listed as on
    // the standard ticket.
    EXPECT_EQ(column("RptShipTicket_Items", "Lengths"),
              QStringList({"(3) 24'\r\n(1) 20'\r\n(2) 16'\r\n", "(4) 12'\r\n(1) 8'\r\n", "(12) H1 face mount", "(2) 16'"}));
    EXPECT_EQ(column("RptShipTicket_Items", "LinearFeet"), QStringList({"124'", "56'", "", ""}));
    // The same call also fills the cut list and its legend, which are printed with this ticket; no
    // separate UpdateCutList is needed.
    EXPECT_EQ(rows("RptCutList").size(), 5u);
    EXPECT_EQ(column("RptCutListLegend", "Order#"), QStringList({"A-100"}));
    EXPECT_EQ(column("ReportComments", "CommentDesc"), QStringList({"Cut List Notes:", "Additional Notes:"}));
}

TEST_F(CutPrintTablesTest, TicketWithoutCutItemsFindsNoRecords) {
    writeSingleOrderCut();
    app.Database().execute("DELETE FROM CutPattern");
    auto t = tablesFor(1, {order1});
    t.ShippingNotes = "x";
    // Without cut items the ticket is refused as a whole: the whole stock lengths of this cut
    // order are not listed alone, and the shipping notes are not written.
    EXPECT_FALSE(t.UpdateShippingTicketItems(true));
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "No records found");
    EXPECT_TRUE(prompter.messages[0].title.isEmpty());
    EXPECT_TRUE(rows("RptShipTicket_Items").empty());
    EXPECT_TRUE(rows("ReportComments").empty());
    // The addresses are copied before the search for items, so they are there even though the call
    // returned false. Callers must go by the return value, not by whether the tables hold rows.
    EXPECT_EQ(rows("RptShipTicket_Addresses").size(), 1u);
}

TEST_F(CutPrintTablesTest, OneOrderOfSeveralGetsOnlyItsOwnTicketRows) {
    writeTwoOrderCut();
    // Adds a whole stock length under a job legend of A-101, so that both the cut and the uncut
    // part of the ticket have a row to pick out for that order.
    app.Database().execute("INSERT INTO ShippedNonCuttableItems (LengthID, Qty, PlotLabel, JobLegendID) VALUES (300, 4, '', 23)");
    // Passing one order sets OrderSource to 1, which narrows the ticket to that order although cut
    // order 2 holds two.
    auto t = tablesFor(2, {order2});
    ASSERT_TRUE(t.UpdateShippingTicketItems(false));
    EXPECT_EQ(column("RptShipTicket_Items", "OrderNumber"), QStringList({"A-101", "A-101"}));
    EXPECT_EQ(column("RptShipTicket_Items", "Lengths"), QStringList({"(2) 4' (Blocking)\r\n", "(4) H1 face mount"}));
    // The address block keeps every order of the cut order.
    EXPECT_EQ(rows("RptShipTicket_Addresses").size(), 2u);
}

TEST_F(CutPrintTablesTest, CustomerBlockAndOrderDetails) {
    auto l1 = std::make_shared<CVelstronImport>(app);
    auto item = std::make_shared<COrderDetail>(app);
    item->setProductRef(app.ProductGroups().GetProductByID(10));
    item->setDesiredLength(150.5f);
    item->setQty(4);
    item->setPlotLabel("J3");
    order1->OrderDetails().Add(item);
    auto block = std::make_shared<COrderDetail>(app);
    block->setProductRef(app.ProductGroups().GetProductByID(11));
    block->setDesiredLength(240);
    block->setQty(1);
    block->setIsBlocking(true);
    order1->OrderDetails().Add(block);
    // GetLengthByID refers the line to a stock length instead of a product, which makes it a whole
    // piece. No desired length is set for these lines.
    for (int32_t lengthID : {300, 401}) {
        auto whole = std::make_shared<COrderDetail>(app);
        whole->setProductRef(app.ProductGroups().GetLengthByID(lengthID));
        whole->setQty(6);
        order1->OrderDetails().Add(whole);
    }
    order1->setWillCall(true);
    ASSERT_EQ(order1->save(), 0);

    // No cut order is needed: both builders below work from the orders in the collection, so 0
    // will do.
    auto t = tablesFor(0, {order1, order2});
    t.UpdateCutListCustInfo();
    const auto info = rows("RptCutListCustInfo");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].at("Customer").toString(), "Northwood Builders");
    EXPECT_EQ(info[0].at("BillCityStateZip").toString(), "Eastport, ME 04631");
    // Phone and fax share one column. With a fax alone the two leading blanks remain; with a phone
    // alone, as in the next check, nothing follows it.
    EXPECT_EQ(info[0].at("BillPhoneFax").toString(), "  Fax:555-0101");
    EXPECT_EQ(info[0].at("ShipPhoneFax").toString(), "555-0199");
    // Will call takes the place of the ship date; the second order, without it, shows its date.
    EXPECT_EQ(info[0].at("ShipDate").toString(), "Will Call");
    EXPECT_EQ(info[1].at("ShipDate").toString(), "12/18/2026");

    // Emptying the two tables is the caller's task, so the four rows expected below rest on this
    // being the only call.
    t.UpdateOrderDetails(true);
    EXPECT_EQ(column("OrderDetails_Addresses", "OrderNumber"), QStringList({"A-100", "A-101"}));
    const auto items = rows("OrderDetails");
    ASSERT_EQ(items.size(), 4u);
    // 150.5" is 12' and 6 1/2".
    EXPECT_EQ(items[0].at("Length").toString(), "12' 6 1/2\"");
    EXPECT_EQ(items[0].at("PlotLabel").toString(), "J3");
    // For a line to be cut, an empty label or blocking cell holds a tab, not an empty text. Whole
    // stock lengths differ: their Blocking is null.
    EXPECT_EQ(items[0].at("Blocking").toString(), "\t");
    EXPECT_EQ(items[0].at("ProductGroup").toString(), "Joists");
    EXPECT_EQ(items[1].at("Blocking").toString(), "Yes");
    EXPECT_EQ(items[1].at("PlotLabel").toString(), "\t");
    // Shown by name: the product's name as the group, the stock length's as the product.
    EXPECT_EQ(items[2].at("ProductGroup").toString(), "Hanger H1");
    EXPECT_EQ(items[2].at("Product").toString(), "H1 face mount");
    EXPECT_TRUE(items[2].at("Length").isNull());
    EXPECT_TRUE(items[2].at("Blocking").isNull());
    // Shown as a length: the stock length's name where it has one.
    EXPECT_EQ(items[3].at("ProductGroup").toString(), "Rim board");
    EXPECT_EQ(items[3].at("Length").toString(), "16 ft rim");
    EXPECT_EQ(items[3].at("Qty").toInt(), 6);
}

TEST_F(CutPrintTablesTest, PreliminaryCutListFromPatternsInMemory) {
    // Order A-100 with two design-job levels, A-101 with none imported.
    auto level = [&](const QString& job, const QString& name) {
        auto l = std::make_shared<CVelstronImport>(app);
        l->setJobName(job);
        l->setLevelName(name);
        return l;
    };
    auto item = [&](const std::shared_ptr<COrder>& o, float length, const QString& label, bool blocking,
                    std::shared_ptr<CVelstronImport> l) {
        auto i = std::make_shared<COrderDetail>(app);
        i->setProductRef(app.ProductGroups().GetProductByID(10));
        i->setDesiredLength(length);
        i->setQty(2);
        i->setPlotLabel(label);
        i->setIsBlocking(blocking);
        // A null import leaves the line without a job level, and its cut then carries an order tag
        // but no (JL-...) tag.
        if (l)
            i->setKVOImportRef(l);
        o->OrderDetails().Add(i);
        return i;
    };
    auto i1 = item(order1, 144, "", false, level("Lakeside", "First floor"));
    auto i2 = item(order1, 96, "R3", false, level("Lakeside", "Roof"));
    auto i3 = item(order2, 40, "B1", true, nullptr);
    ASSERT_EQ(order1->save(), 0);
    ASSERT_EQ(order2->save(), 0);
    auto& engine = app.CutEngine();
    // A-100 goes in first, and it is the order tagged (O-1) below.
    engine.OrdersToBeCut().Add(order1);
    engine.OrdersToBeCut().Add(order2);

    const auto joist = CutProduct::FromCatalogue(app, app.ProductGroups().GetProductByID(10));
    auto cut = [&](const std::shared_ptr<COrderDetail>& i) {
        auto c = std::make_shared<cCutOrder>();
        c->setLength(i->DesiredLength());
        c->setQty(i->Qty());
        c->setProduct(joist);
        // The cut itself is given only length, quantity and product. Plot label, blocking and job
        // level can be reached only through this link to the order line, so without it the tags in
        // the Lengths column could not be built.
        c->setOrderDetail(i);
        return c;
    };
    cCutPatterns patterns;
    auto p = std::make_shared<cCutPattern>();
    p->setProduct(joist);
    p->setPullLength(288);
    p->setPullQty(2);
    // The order of adding is the order in the Lengths column. The three cuts take 144 + 96 + 40 =
    // 280 of the 288 inches.
    p->AddCut(cut(i1));
    p->AddCut(cut(i2));
    p->AddCut(cut(i3));
    patterns.Add(p);

    auto t = tablesFor(0, {order1, order2});
    t.MainWindowCutNotes = "From the main window";
    ASSERT_TRUE(t.UpdatePreliminaryCutList(&patterns, false, "typed here"));
    // Several orders: the order part has its trailing blank; labels left
    // out, the blocking cut still shows (Bk).
    EXPECT_EQ(column("RptCutList", "Lengths"), QStringList({"  12'(O-1) (JL-1)\t\t  8'(O-1) (JL-2)\t\t  3' 4\"(O-2) (Bk)\t\t  "}));
    // 288 less 280 and two kerfs of 1/8, less one more kerf: 7 5/8, back to stock.
    EXPECT_EQ(column("RptCutList", "Fall"), QStringList({"7 5/8\"(R)"}));
    EXPECT_EQ(column("RptCutList", "PulledLF"), QStringList({"48'"}));
    // 280" x 2 pieces pulled = 560", or 46' 8"; the pulled total is 288" x 2 = 48'.
    EXPECT_EQ(column("RptCutList", "ShippedLF"), QStringList({"46' 8\""}));
    // The main window's notes come first, then the text passed to the call. There is no saved cut
    // order here to take notes from.
    EXPECT_EQ(column("ReportComments", "Comment"), QStringList({"From the main window", "typed here"}));

    ASSERT_TRUE(t.UpdatePreliminaryCutList(&patterns, true, QString()));
    // With labels on, the blocking cut shows its own label B1 in place of (Bk), and R3 directly
    // follows the job level tag.
    EXPECT_EQ(column("RptCutList", "Lengths"), QStringList({"  12'(O-1) (JL-1)\t\t  8'(O-1) (JL-2)(R3)\t\t  3' 4\"(O-2) (B1)\t\t  "}));

    t.UpdatePreliminaryLegend();
    EXPECT_EQ(column("RptCutListLegend", "Order#"), QStringList({"A-100", "A-100", "A-101"}));
    // The trailing blank matches the order tags of the preliminary list; the saved list and its
    // legend have none. The job level names differ as well: blanks around the dash here, none in
    // the saved legend.
    EXPECT_EQ(column("RptCutListLegend", "OrderIdentifier"), QStringList({"(O-1) ", "(O-1) ", "(O-2) "}));
    EXPECT_EQ(column("RptCutListLegend", "JobLevelName"), QStringList({"Lakeside - First floor", "Lakeside - Roof", ""}));
    EXPECT_EQ(column("RptCutListLegend", "JobLevelIdentifier"), QStringList({"(JL-1)", "(JL-2)", ""}));

    t.SetPreliminaryHeader();
    const auto header = rows("OperatorInfo");
    ASSERT_EQ(header.size(), 1u);
    // The title is carried in the operator's Company field, and an unused field such as Fax holds
    // one blank instead of an empty text.
    EXPECT_EQ(header[0].at("Company").toString(), "PRELIMINARY CUT LIST");
    EXPECT_EQ(header[0].at("Fax").toString(), " ");
}

TEST_F(CutPrintTablesTest, PrintTablesAreNamedFromTheProgramsListOnly) {
    db::Database p = print();
    // A table name cannot be bound as an SQL parameter, so it is checked against a fixed list. The
    // whole text must match: starting with a known name is not enough.
    EXPECT_THROW(CutPrintTables::ClearDBTable(p, "OperatorInfo; DROP TABLE RptCutList"), RuntimeError);
    // A table that SQLite does have is refused too, so the test is membership of the list and not
    // existence in the database.
    EXPECT_THROW(CutPrintTables::DropTable(p, "sqlite_master"), RuntimeError);
    EXPECT_TRUE(p.tableExists("RptCutList"));
}

// The shipping ticket's address block comes from the dealer database on a
// server just as from a file: the program copies the rows into the print
// database of the workstation, dates as the workstation writes them.
TEST(CutPrintTablesOnAServer, TheTicketsAddressesAreCopiedIntoThePrintDatabase) {
    PLANKORA_NEED_TEST_SERVER();
    TestInstallation inst;
    ScratchServerDatabase server;
    {
        auto d = schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
        // Addresses, customer and location are inserted without numbers; the rows below refer to
        // them as 1 and 2 in order of insertion. Changing that order would swap the billing and
        // shipping addresses.
        d.execute("INSERT INTO Address (Street, City, State, ZIP) VALUES ('1 Mill Road', 'Eastport', 'ME', '04631'),"
                  " ('12 Shore Lane', 'Eastport', 'ME', '04631')");
        d.execute("INSERT INTO Customer (Name) VALUES ('Northwood Builders')");
        d.execute("INSERT INTO Location (CustomerID, Name, BillToAddressID) VALUES (1, 'Main yard', 1)");
        d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (7, '2026-12-14T10:30:00')");
        // Order is a reserved word in SQL, hence the quotes. The first order has a ship date and
        // no will call, the second a null date and will call, so both forms of the ShipDate text
        // are covered.
        d.execute("INSERT INTO \"Order\" (OrderID, Number, Status, ShipTo, ShipToAddressID, LocationID, ShipDate, WillCall, CutOrderID,"
                  " DateEntered) VALUES (1, 'A-100', 3, 'Lakeside lot 4', 2, 1, '2026-12-18', 0, 7, '2026-12-01'),"
                  " (2, 'A-101', 3, '', 1, 1, NULL, 1, 7, '2026-12-01')");
        d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, CutOrderID) VALUES"
                  " (71, 'A-100', 1, '', 7), (72, 'A-101', 2, '', 7)");
    }
    // The server entry must be in the ini file, and the print database in the program folder,
    // before the application starts and opens its databases.
    IniFile(inst.iniPath()).write("DATABASE", "Server", server.address().toString());
    schema::createDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb").close();

    ScriptedPrompter prompter;
    CApplication app{prompter};
    app.stores().OpenDatabases();
    // Guards the point of the test: with a file database the checks below could pass without any
    // copying from a server.
    ASSERT_TRUE(app.Database().isServer());
    CutPrintTables t(app);
    // Orders is left unset: the addresses are found through the cut order number alone.
    t.CutOrderID = 7;
    EXPECT_FALSE(t.UpdateShippingTicketItems(false));  // no cut items: only the addresses

    auto print = schema::openDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb");
    // Ordering by rowid reads the rows as they were inserted, so A-100 comes first.
    auto rs = print.openRecordset("SELECT * FROM RptShipTicket_Addresses ORDER BY rowid", {}, db::RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("OrderNumber").toString(), "A-100");
    EXPECT_EQ(rs.value("Customer").toString(), "Northwood Builders");
    EXPECT_EQ(rs.value("ShipStreet").toString(), "12 Shore Lane");
    EXPECT_EQ(rs.value("ShipDate").toString(), "12/18/2026");
    // The stored cut date has a time of day, which the printed text drops.
    EXPECT_EQ(rs.value("CutDate").toString(), "12/14/2026");
    rs.moveNext();
    EXPECT_EQ(rs.value("OrderNumber").toString(), "A-101");
    EXPECT_EQ(rs.value("ShipDate").toString(), "Will Call");
    EXPECT_EQ(rs.value("BillStreet").toString(), "1 Mill Road");
}

}  // namespace
}  // namespace plankora::test
