/*
 * A Google Test fixture that gives report code real databases to work on. SetUp copies the
 * templates, creates the print database, opens the stores and saves an operator, a catalogue, a
 * customer with a location and two orders. A test that needs a cut then calls writeSingleOrderCut
 * or writeTwoOrderCut, and reads the print tables back through rows, column or everyPrintRow. The
 * catalogue and the cut history are written as SQL with fixed IDs that tests can name, while the
 * customer, location and orders are saved through the model classes and their IDs are taken from
 * the objects.
 */
#pragma once

// An installation with the shipped report templates and print database, a
// small catalogue, a customer with two orders, and cut orders written into
// the cut history the way a deduction leaves them.

#include "ReportRunner.h"
#include "ReportTables.h"

#include "app/CApplication.h"
#include "core/context/COperator.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace plankora::test {

// Remembers every template run instead of rendering it; the work tables are
// filled as a run fills them.
class RecordingRunner : public reports::ReportRunner {
public:
    void run(const reports::ReportJob& job) override {
        // Filling comes first, so a job whose filling throws is not recorded.
        reports::fillWorkTables(job);
        jobs.push_back(job);
    }
    std::vector<reports::ReportJob> jobs;
    // File names without their folders, in the order of the runs; a template run twice is listed
    // twice.
    QStringList templates() const {
        QStringList names;
        for (const auto& j : jobs)
            names << QFileInfo(j.templatePath).fileName();
        return names;
    }
};

using Row = std::map<QString, QVariant>;

class ReportsTest : public ::testing::Test {
protected:
    // A failed ASSERT ends SetUp at once and Google Test then skips the test body, so tests need
    // not check that the customer, location and orders are set.
    void SetUp() override {
        const QDir stage(stageFolder());
        // File names are appended to inst.program() without a separator, here and for the
        // database, so that path has to end with one.
        for (const QString& name : stage.entryList({QStringLiteral("*.rpt")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(stage.filePath(name), inst.program() + name)) << name.toStdString();
        // Closed as soon as it exists; print() opens it again by its path.
        schema::createDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb").close();

        app.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(app);
        op->setLogin("anna");
        op->setFirstName("Anna");
        op->setLastName("Berg");
        op->save();
        // The operator is read back into a fresh object, so the application works with what the
        // database holds, not with the object just filled in.
        auto own = std::make_shared<COperator>(app);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        app.setOperator(own);

        auto& d = app.Database();
        // The joists are the one cuttable group. Their kerf of 0.125 enters the falls below:
        // pattern 1 leaves 288 - 144 - 96 = 48, less two cuts of 0.125, which is the 47.75 written
        // there.
        d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable, SawKerf) VALUES"
                  " (1, 'Joists', 1, 1, 0.125), (3, 'Hangers', 1, 0, 0), (4, 'Rim board', 0, 0, 0)");
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", DisplayInvAsLength) VALUES"
                  " (10, 1, 'Joist 9.5', 'J95', 0), (11, 1, 'Joist 11.875', 'J118', 0),"
                  " (30, 3, 'Hanger H1', 'H1', 0), (40, 4, 'Rim 1.25', 'R125', 1)");
        // Lengths 400 and 401 agree in product, measure and stock and differ only in their name,
        // which is empty for 400.
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (100, '', 288, 10, 1, 50), (300, 'H1 face mount', 0, 30, 3, 40), (400, '', 192, 40, 4, 10),"
                  " (401, '16 ft rim', 192, 40, 4, 10)");

        // Saved before its ID is passed to the location, which in turn is saved before newOrder
        // takes the location's ID.
        customer = std::make_shared<CCustomer>(app);
        customer->setName("Northwood Builders");
        ASSERT_EQ(customer->save(), 0);
        location = std::make_shared<CCustLocation>(app);
        location->setCustomerID(customer->CustomerID());
        location->setName("Main yard");
        location->BillTo().setStreet("1 Mill Road");
        location->BillTo().setCity("Eastport");
        location->BillTo().setState("ME");
        location->BillTo().setZIP("04631");
        location->BillTo().setFax("555-0101");
        ASSERT_EQ(location->save(), 0);

        order1 = newOrder("A-100", "Lakeside lot 4", "12 Shore Lane");
        order2 = newOrder("A-101", "Hill lot 9", "3 Ridge Road");
    }

    // Checks with EXPECT because ASSERT returns without a value, which a method with a result does
    // not allow. The location must have been saved before.
    std::shared_ptr<COrder> newOrder(const QString& number, const QString& shipTo, const QString& street) {
        auto o = std::make_shared<COrder>(app);
        o->setNumber(number);
        o->setLocationID(location->LocationID());
        o->setShipTo(shipTo);
        o->setShipDate(QDate(2026, 12, 18));
        o->ShipToAddress().setStreet(street);
        o->ShipToAddress().setCity("Eastport");
        o->ShipToAddress().setState("ME");
        o->ShipToAddress().setZIP("04631");
        o->ShipToAddress().setPhone("555-0199");
        EXPECT_EQ(o->save(), 0);
        return o;
    }

    // Cut order 1 of order A-100 alone, with its notes: two joist products,
    // falls of each kind, a blocking cut and a labelled one, and two whole
    // stock lengths.
    void writeSingleOrderCut() {
        auto& d = app.Database();
        // Rows go in from the top down, as later ones carry the IDs of earlier ones: cut order,
        // order legend, job legend, patterns, then items.
        d.execute("INSERT INTO CutOrder (CutOrderID, CutDate, CutListNotes) VALUES (1, '2026-12-14T10:30:00', 'Stack by bay')");
        d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID)"
                  " VALUES (1, 'A-100', ?, '', '2026-12-18', 'Lakeside lot 4', 1)",
                  {order1->OrderID()});
        d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelLabel, JobLevelName) VALUES (1, 1, '', '')");
        // Joist 9.5: 3 x 288 into 144 + 96 (47.75 back to stock); 2 x 192
        // into 96 + 96; 1 x 240 into 200 with 40 of pencil trim.
        d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID) VALUES"
                  " (1, 3, 288, 0, 0, 47.75, 10, 1), (2, 2, 192, 0, 0, 0, 10, 1), (3, 1, 240, 0, 40, 0, 10, 1),"
                  // Joist 11.875: 4 x 144 into 60 blocking + 72 labelled J12
                  // (11.75 waste); 1 x 96 into 90 (6 waste).
                  " (4, 4, 144, 11.75, 0, 0, 11, 1), (5, 1, 96, 6, 0, 0, 11, 1)");
        // Pieces are listed once per pattern, not once per stock length pulled: pattern 1 is
        // pulled 3 times but has one row of 144 and one of 96. Only item 5 has a ship length
        // unlike its cut length, 240 against 200, the difference being the 40 of pencil trim in
        // pattern 3.
        d.execute("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel) VALUES"
                  " (1, 144, 1, 144, 1, ''), (2, 96, 1, 96, 1, ''), (3, 96, 2, 96, 1, ''), (4, 96, 2, 96, 1, ''),"
                  " (5, 200, 3, 240, 1, ''), (6, 60, 4, 60, 1, '(Bk)'), (7, 72, 4, 72, 1, '(J12)'), (8, 90, 5, 90, 1, '')");
        d.execute("INSERT INTO ShippedNonCuttableItems (LengthID, Qty, PlotLabel, JobLegendID) VALUES"
                  " (300, 12, '(H7)', 1), (400, 2, '', 1)");
        d.execute("UPDATE \"Order\" SET CutOrderID = 1, Status = 3 WHERE OrderID = ?", {order1->OrderID()});
        // The SQL went past the object, so order1 is read again to carry the new cut order and
        // status.
        order1->Load(order1->OrderID());
    }

    // Cut order 2 of both orders: A-100 with two design-job levels, A-101
    // with one; the labels as the deduction stores them.
    void writeTwoOrderCut() {
        // The IDs do not overlap those of writeSingleOrderCut, so a test can write both cuts;
        // order A-100 then belongs to the one written last.
        auto& d = app.Database();
        d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (2, '2026-12-15T08:00:00')");
        d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID) VALUES"
                  " (11, 'A-100', ?, '(O-1)', '', '', 2), (12, 'A-101', ?, '(O-2)', '', '', 2)",
                  {order1->OrderID(), order2->OrderID()});
        d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelLabel, JobLevelName) VALUES"
                  " (21, 11, '(JL-1)', 'Lakeside-First floor'), (22, 11, '(JL-2)', 'Lakeside-Roof'), (23, 12, '', '')");
        // One pattern serves both orders: 144 + 96 + 48 use up the 288 exactly, and the pieces go
        // to job legends 21, 22 and 23, the last of which belongs to A-101.
        d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID) VALUES"
                  " (21, 2, 288, 0, 0, 0, 10, 2)");
        d.execute("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel) VALUES"
                  " (21, 144, 21, 144, 21, ''), (22, 96, 21, 96, 22, '(R3)'), (23, 48, 21, 48, 23, '(Bk)')");
        d.execute("UPDATE \"Order\" SET CutOrderID = 2, Status = 3 WHERE OrderID IN (?, ?)", {order1->OrderID(), order2->OrderID()});
        order1->Load(order1->OrderID());
        order2->Load(order2->OrderID());
    }

    db::Database print() { return schema::openDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb"); }

    // The report tables of this workstation, filled on this thread with its
    // display unit of the moment.
    reports::ReportTables tables(reports::ReportSelection selection = {}) {
        return reports::ReportTables(app.Database(), print(), app.OutputUnitType(), std::move(selection));
    }

    // The rows of a print table in the order they were written.
    std::vector<Row> rows(const QString& table) {
        db::Database p = print();
        std::vector<Row> out;
        // A table name cannot be bound as a parameter, so it is quoted into the text.
        auto rs = p.openRecordset(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(db::quoteIdentifier(table)), {},
                                  db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            Row r;
            for (const QString& f : rs.fieldNames())
                r[f] = rs.value(f);
            out.push_back(r);
        }
        return out;
    }
    // Every row of every table of the print database as text, sorted.
    QStringList everyPrintRow() {
        // Lets two fillings be compared whatever order they wrote their rows in. The table name
        // leads each line, the columns follow in name order because Row is a sorted map, and a
        // null reads (null) to tell it from an empty text.
        db::Database p = print();
        QStringList out;
        for (const QString& table : p.tableNames())
            for (const Row& r : rows(table)) {
                QStringList cells{table};
                for (const auto& [column, value] : r)
                    cells << column + "=" + (value.isNull() ? QStringLiteral("(null)") : value.toString());
                out << cells.join(QLatin1Char('|'));
            }
        out.sort();
        return out;
    }
    // An unknown column name throws from at, but only when the table has rows; an empty table
    // gives an empty list. A null comes out as an empty string.
    QStringList column(const QString& table, const QString& name) {
        QStringList out;
        for (const Row& r : rows(table))
            out << r.at(name).toString();
        return out;
    }

    // The order of these members matters: app is built from prompter, and destruction runs in
    // reverse, so the orders, location and customer go before app, and app goes before the
    // prompter and the installation.
    TestInstallation inst;
    ScriptedPrompter prompter;
    CApplication app{prompter};
    std::shared_ptr<CCustomer> customer;
    std::shared_ptr<CCustLocation> location;
    std::shared_ptr<COrder> order1, order2;
};

}  // namespace plankora::test
