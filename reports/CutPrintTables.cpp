/*
 * Fills the print database's work tables for the report templates, from the order objects, the cut
 * engine or queries on the dealer database. The caller sets Orders, OrderSource, CutOrderID and
 * the shipping fields first, then calls the methods of a section and runs its template.
 * Preliminary cut lists come from the engine's patterns; saved lists and tickets come from rows
 * chosen by CutOrderID, grouped by comparing each record with the one before, so their sort order
 * matters. Lengths are summed as plain numbers and become text through lengthText. A missing print
 * database is thrown through every handler here, so that the caller can end the run.
 */
#include "CutPrintTables.h"

#include "app/CApplication.h"
#include "core/context/CError.h"
#include "core/context/RuntimeError.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "cutting/CCutEngine.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"

#include <QDateTime>

#include <map>
#include <vector>

namespace plankora::reports {

namespace {

const QString kNoOrders = QStringLiteral("No orders passed to UpdateCutList!");
const QString kNoRecords = QStringLiteral("No records found");
const QString kCutListNotes = QStringLiteral("Cut List Notes:");
const QString kAdditionalNotes = QStringLiteral("Additional Notes:");
// The cuts of a pattern are each followed by two tabs and two blanks.
const QString kCutEnd = QStringLiteral("\t\t  ");

// The one name of a print work table the program knows; any other is refused.
QString knownPrintTable(const QString& table) {
    // Table names cannot be bound as parameters, so they are checked against the schema before
    // they go into a statement. Case is ignored, but the schema's own spelling is returned, and
    // DropTable relies on that spelling when it looks for the table.
    for (const QString& known : schema::printTableNames())
        if (known.compare(table, Qt::CaseInsensitive) == 0)
            return known;
    throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument: '%1' is no table of the print database.").arg(table));
}

// Adds one row; the table and column names are the program's own.
void insertRow(db::Database& d, const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
    // Names and marks are collected in step with the values, so the order of the pairs is free. A
    // column left out of the list is not mentioned in the statement; UpdateOrderDetails uses this
    // to leave fields unset.
    QStringList columns, marks;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns << db::quoteIdentifier(column);
        marks << QStringLiteral("?");
        params << value;
    }
    d.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(db::quoteIdentifier(knownPrintTable(table)), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              params);
}

// A line of an address made of parts apart by commas ("city, state zip"),
// with no separator left where a part is missing: "Millbrook", "ME 04631",
// nothing at all.
QString addressLine(const QString& composed) {
    QStringList parts;
    for (const QString& part : composed.split(QLatin1Char(',')))
        if (const QString kept = part.simplified(); !kept.isEmpty())
            parts << kept;
    return parts.join(QStringLiteral(", "));
}

// Example: city "Millbrook", no state and ZIP "04631" give "Millbrook, 04631". With all three
// empty only a comma and blanks are composed, and addressLine returns an empty text.
QString cityStateZip(const CAddress& a) { return addressLine(a.City() + QStringLiteral(", ") + a.State() + QLatin1Char(' ') + a.ZIP()); }

// Phone, then "  Fax:" and the fax; no value when both are empty.
QVariant phoneFax(const CAddress& a) {
    QString text;
    if (!a.Phone().isEmpty())
        text = a.Phone();
    // With a fax but no phone the text still starts with the two blanks.
    if (!a.Fax().isEmpty())
        text += QStringLiteral("  Fax:") + a.Fax();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A database null counts as zero, so a fall or waste that was not recorded adds nothing to the
// sums.
float floatOf(const QVariant& v) { return v.isNull() ? 0.0f : v.toFloat(); }

// The sums of one product over all its patterns, in the same unit as the single lengths. Every row
// of the product carries the same three totals.
struct Totals {
    float pulled = 0, shipped = 0, offcut = 0;
};

}  // namespace

QString CutPrintTables::lengthText(float inches) {
    // The number goes out as text and is read back as inches before it is written in the
    // operator's output unit. FormattedOutput also wants a variable for a number, which is not
    // used here.
    double read = 0;
    return FormattedOutput(singleText(inches), app_.OutputUnitType(), DefaultInput::Inches, read);
}

QString CutPrintTables::fallText(const FallSplit& split) {
    return FallText(split, [this](float inches) { return lengthText(inches); });
}

db::Database CutPrintTables::OpenPrintDatabase() {
    // Turns an empty result into an exception, so that the methods below need no check of their
    // own and the caller can tell this case from other errors.
    auto print = app_.OpenAndReturnPrintDatabase();
    if (!print)
        throw PrintDatabaseMissing();
    return *print;
}

void CutPrintTables::ClearDBTable(db::Database& print, const QString& table) {
    // Only the rows go; the table and its columns stay for the inserts that follow.
    print.execute(QStringLiteral("DELETE FROM %1").arg(db::quoteIdentifier(knownPrintTable(table))));
}

void CutPrintTables::DropTable(db::Database& print, const QString& table) {
    const QString name = knownPrintTable(table);
    // The table may not exist yet, so a missing one is passed over without an error.
    if (print.tableNames().contains(name, Qt::CaseSensitive))
        print.execute(QStringLiteral("DROP TABLE %1").arg(db::quoteIdentifier(name)));
}

void CutPrintTables::InsertReportComment(const QString& desc, const QString& comment, db::Database* print) {
    try {
        // A caller that has the print database open passes it in and the row goes through that
        // connection; without one, the method opens and closes its own.
        if (print) {
            insertRow(*print, QStringLiteral("ReportComments"), {{QStringLiteral("CommentDesc"), desc}, {QStringLiteral("Comment"), comment}});
        } else {
            db::Database own = OpenPrintDatabase();
            insertRow(own, QStringLiteral("ReportComments"), {{QStringLiteral("CommentDesc"), desc}, {QStringLiteral("Comment"), comment}});
            own.close();
        }
    } catch (const PrintDatabaseMissing&) {
        throw;
    } catch (const std::exception& e) {
        // A note that cannot be stored is reported and then given up, so the list it belongs to is
        // still printed.
        CError(app_.prompter()).Handle(QStringLiteral("InsertReportComment"), e);
    }
}

int16_t CutPrintTables::GetOrderLegendCount(int32_t cutOrderID) {
    // COUNT(*) returns one row even when nothing matches, so the value is read without a test for
    // the end of the records.
    auto rs = app_.Database().openRecordset(QStringLiteral("SELECT COUNT(*) FROM OrderLegend WHERE CutOrderID = ?"), {cutOrderID},
                                            db::RecordsetType::Snapshot);
    return static_cast<int16_t>(rs.value(0).toInt());
}

bool CutPrintTables::HasMultipleOrders(int32_t cutOrderID) { return GetOrderLegendCount(cutOrderID) > 1; }

QString CutPrintTables::shipDateText(COrder& order) {
    // A will-call order has no shipping day to print, so the text of message 3069 takes the place
    // of the date. The ticket addresses use the same message.
    return order.WillCall() ? app_.GetMessage(3069) : order.ShipDateText();
}

// ---------------------------------------------------------------------------
// Order details

void CutPrintTables::UpdateOrderDetails(bool includeLabels) {
    if (!Orders)
        return;
    const QString tab = QStringLiteral("\t");
    // Each order adds one address row and one row per item, tied together by OrderID. Nothing is
    // cleared here; the caller has to empty both tables before the call.
    for (const auto& order : *Orders) {
        db::Database print = OpenPrintDatabase();
        CCustLocation location(app_);
        location.Load(order->LocationID());
        const auto& customer = app_.Customers().Item(CCustomersCollection::KeyPrefix() + QString::number(location.CustomerID()));
        insertRow(print, QStringLiteral("OrderDetails_Addresses"),
                  {{QStringLiteral("OrderID"), order->OrderID()},
                   {QStringLiteral("OrderNumber"), order->Number()},
                   {QStringLiteral("Customer"), customer->Name()},
                   {QStringLiteral("BillAddress"), location.BillTo().Street()},
                   {QStringLiteral("BillCityStateZip"), cityStateZip(location.BillTo())},
                   {QStringLiteral("ShipDate"), shipDateText(*order)},
                   {QStringLiteral("ShipTo"), order->ShipTo()},
                   {QStringLiteral("ShipStreet"), order->ShipToAddress().Street()},
                   {QStringLiteral("ShipCityStateZip"), cityStateZip(order->ShipToAddress())}});

        for (const auto& item : order->OrderDetails()) {
            std::vector<std::pair<QString, QVariant>> row{{QStringLiteral("OrderID"), item->OrderID()}};
            // With labels off the column is left out of the row altogether; with labels on an
            // empty label is written as a tab.
            if (includeLabels)
                row.emplace_back(QStringLiteral("PlotLabel"), item->PlotLabel().isEmpty() ? tab : item->PlotLabel());
            // An item is a cuttable product with a desired length or a stock length. One that is
            // neither keeps just its OrderID, its quantity and, if asked for, its label.
            if (item->IsCuttable()) {
                const auto product = item->ProductRefAsProduct();
                const auto& group = app_.ProductGroups().Item(CProductGroupsCollection::keyOf(product->ProductGroupID()));
                row.insert(row.end(), {{QStringLiteral("ProductID"), product->ProductID()},
                                       {QStringLiteral("ProductSKU"), product->ProductSKUNumber()},
                                       {QStringLiteral("Product"), product->Name()},
                                       {QStringLiteral("SortLen"), static_cast<double>(item->DesiredLength())},
                                       {QStringLiteral("Length"), lengthText(item->DesiredLength())},
                                       {QStringLiteral("ProductGroupID"), group->ProductGroupID()},
                                       {QStringLiteral("ProductGroup"), group->Name()},
                                       {QStringLiteral("IsKVO"), group->IsKVO()},
                                       {QStringLiteral("Blocking"), item->IsBlocking() ? QStringLiteral("Yes") : tab}});
            } else if (const auto length = item->ProductRefAsLength()) {
                const auto& group = app_.ProductGroups().Item(CProductGroupsCollection::keyOf(length->ProductGroupID()));
                const auto product = app_.ProductGroups().GetProductByID(length->ProductID(), group->ProductGroupID());
                // Without its product the row could not be named, so the error ends the order
                // details. In a print run the section handler shows it and the next section goes
                // on.
                if (!product)
                    throw RuntimeError(RuntimeError::kObjectNotSet,
                                       QStringLiteral("The product of the stock length %1 is not in the catalogue.").arg(length->ObjDesc()));
                row.emplace_back(QStringLiteral("ProductGroupID"), group->ProductGroupID());
                row.emplace_back(QStringLiteral("ProductID"), product->ProductID());
                // Products shown by length fill group, product and length. For the others the
                // names move up one column: the product's name stands as the group, the stock
                // length's name as the product, and the length stays unset.
                if (product->DisplayInvAsLength()) {
                    row.emplace_back(QStringLiteral("ProductGroup"), group->Name());
                    row.emplace_back(QStringLiteral("Product"), product->Name());
                    row.emplace_back(QStringLiteral("Length"), length->ObjDesc());
                } else {
                    row.emplace_back(QStringLiteral("ProductGroup"), product->Name());
                    row.emplace_back(QStringLiteral("Product"), length->Name());
                }
            }
            row.emplace_back(QStringLiteral("Qty"), item->Qty());
            insertRow(print, QStringLiteral("OrderDetails"), row);
        }
        print.close();
    }
}

// ---------------------------------------------------------------------------
// Cut list

void CutPrintTables::SetPreliminaryHeader() {
    db::Database print = OpenPrintDatabase();
    // The table is emptied first so that the preliminary heading is its only row. The other fields
    // get a single blank each.
    ClearDBTable(print, QStringLiteral("OperatorInfo"));
    const QString blank = QStringLiteral(" ");
    insertRow(print, QStringLiteral("OperatorInfo"),
              {{QStringLiteral("Company"), QStringLiteral("PRELIMINARY CUT LIST")},
               {QStringLiteral("Address1"), blank},
               {QStringLiteral("Address2"), blank},
               {QStringLiteral("CityStateZip"), blank},
               {QStringLiteral("Telephone"), blank},
               {QStringLiteral("Fax"), blank}});
    print.close();
}

void CutPrintTables::UpdatePreliminaryLegend() {
    db::Database print = OpenPrintDatabase();
    ClearDBTable(print, QStringLiteral("RptCutListLegend"));
    CCutEngine& engine = app_.CutEngine();
    // With a single order there is nothing to tell apart, so its identifier is left null.
    const bool several = engine.OrdersToBeCut().Count() > 1;
    for (const auto& order : engine.OrdersToBeCut()) {
        auto& levels = order->VelstronLevels();
        for (const auto& level : levels) {
            // A level is named only when the order has at least two of them and it is not job 1.
            // Example: an order with jobs 1 and 2 gets one row with both level fields empty and
            // one with the job and level names joined by a dash. An order without levels gets no
            // row.
            const bool named = levels.Count() >= 2 && level->KVJobID() != 1;
            insertRow(print, QStringLiteral("RptCutListLegend"),
                      {{QStringLiteral("Order#"), order->Number()},
                       {QStringLiteral("OrderIdentifier"), several ? QVariant(engine.GetOrderLabel(order->OrderID(), 1, false)) : QVariant()},
                       {QStringLiteral("JobLevelName"), named ? level->JobName() + QStringLiteral(" - ") + level->LevelName() : QString()},
                       {QStringLiteral("JobLevelIdentifier"),
                        named ? engine.GetOrderLabel(order->OrderID(), level->KVJobID(), true) : QString()}});
        }
    }
}

bool CutPrintTables::UpdatePreliminaryCutList(const cCutPatterns* patterns, bool includeLabels, const QString& notes) {
    // Only a null pointer is refused. An empty collection clears the tables, writes no cut rows
    // and still returns true.
    if (!patterns) {
        app_.prompter().message(kNoOrders, app_.AppName(), Prompter::Icon::Critical);
        return false;
    }
    db::Database print = OpenPrintDatabase();
    ClearDBTable(print, QStringLiteral("ReportComments"));
    ClearDBTable(print, QStringLiteral("RptCutList"));
    CCutEngine& engine = app_.CutEngine();

    struct Row {
        int32_t productID;
        std::vector<std::pair<QString, QVariant>> values;
    };
    // The rows wait in memory because each one shows the totals of its product, and these are
    // complete only after the last pattern. The totals are kept in a map, so the patterns of one
    // product need not follow one another.
    std::vector<Row> rows;
    std::map<int32_t, Totals> totals;
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& pattern : *patterns) {
        const auto product = pattern->Product();
        // Patterns without a product share the ID 0, and with it one set of totals.
        const int32_t productID = product ? product->ProductID() : 0;
        const float fall = pattern->GetFall();
        // As the deduction will split it between stock and waste.
        const FallSplit split = SplitFall(*pattern, product.get());
        Totals& t = totals[productID];
        const float qty = pattern->PullQty();
        // Example: 3 pulls of 240 with cuts of 100 and 130 and a fall of 10 add 720 to pulled, 30
        // to offcut and, in the loop below, 300 and 390 to shipped. Shipped and offcut then come
        // to 720 again.
        t.pulled += qty * pattern->PullLength();
        t.offcut += qty * fall;

        QString cuts = QStringLiteral("  ");
        // Cuts are numbered from 1, so the last number is included.
        for (int16_t i = 1; i <= pattern->GetNumberOfCuts(); ++i) {
            const auto& cut = pattern->GetCut(i);
            cuts += lengthText(cut->Length());
            const auto& item = cut->OrderDetail();
            const bool blocking = cut->IsBlocking();
            if (item) {
                // An item without an import reference counts as job 1, the same number the legend
                // leaves unnamed.
                const int32_t jobID = item->KVOImportRef() ? item->KVOImportRef()->KVJobID() : 1;
                cuts += engine.GetOrderLabel(item->OrderID(), jobID, false);
                const QString label = item->PlotLabel();
                // A plot label wins over the blocking mark, but only when labels are wanted and it
                // is not blank. With labels off a blocking cut still shows "(Bk)".
                if (includeLabels && !label.trimmed().isEmpty())
                    cuts += QLatin1Char('(') + label + QLatin1Char(')');
                else if (blocking)
                    cuts += QStringLiteral("(Bk)");
            } else if (blocking) {
                cuts += QStringLiteral("(Bk)");
            }
            cuts += kCutEnd;
            t.shipped += qty * cut->Length();
        }
        rows.push_back({productID,
                        {{QStringLiteral("ProductGroupID"), product ? product->ProductGroupID() : 0},
                         {QStringLiteral("ProductID"), productID},
                         {QStringLiteral("IsKVO"), true},
                         {QStringLiteral("Product"), product ? product->Name() : QString()},
                         {QStringLiteral("ProductSKU"), product ? product->ProductSKUNumber() : QString()},
                         {QStringLiteral("CutDate"), now},
                         {QStringLiteral("QtyPulled"), pattern->PullQty()},
                         {QStringLiteral("PullLen"), lengthText(pattern->PullLength())},
                         {QStringLiteral("Fall"), fallText(split)},
                         {QStringLiteral("SortLen"), static_cast<double>(pattern->PullLength())},
                         {QStringLiteral("Lengths"), cuts}}});
    }
    {
        // All rows go in together or not at all. The block ends the transaction before the
        // comments are stored, so a failing comment cannot undo the cut list.
        db::Transaction tx(print);
        for (auto& row : rows) {
            const Totals& t = totals[row.productID];
            row.values.emplace_back(QStringLiteral("PulledLF"), lengthText(t.pulled));
            row.values.emplace_back(QStringLiteral("ShippedLF"), lengthText(t.shipped));
            row.values.emplace_back(QStringLiteral("OffcutLF"), lengthText(t.offcut));
            insertRow(print, QStringLiteral("RptCutList"), row.values);
        }
        tx.commit();
    }
    // Two notes can appear under the list: those of the main window first, then those typed into
    // the print dialog. Blank ones add no row.
    if (!MainWindowCutNotes.trimmed().isEmpty())
        InsertReportComment(kCutListNotes, MainWindowCutNotes, &print);
    if (!notes.trimmed().isEmpty())
        InsertReportComment(kAdditionalNotes, notes, &print);
    return true;
}

void CutPrintTables::UpdateCutListLegend() {
    auto rs = app_.Database().openRecordset(
        QStringLiteral("SELECT * FROM qryCutList_Legend WHERE CutOrderID = ? ORDER BY OrderLegendID, JobLegendID"), {CutOrderID},
        db::RecordsetType::Snapshot);
    db::Database print = OpenPrintDatabase();
    ClearDBTable(print, QStringLiteral("RptCutListLegend"));
    for (; !rs.eof(); rs.moveNext()) {
        const QString label = rs.value(QStringLiteral("JobLevelLabel")).toString();
        const QString name = rs.value(QStringLiteral("JobLevelName")).toString();
        // Label and name are printed as a pair; if either is missing, both stay empty.
        const bool named = !label.isEmpty() && !name.isEmpty();
        insertRow(print, QStringLiteral("RptCutListLegend"),
                  {{QStringLiteral("Order#"), rs.value(QStringLiteral("OrderNumber"))},
                   {QStringLiteral("OrderIdentifier"), rs.value(QStringLiteral("OrderLabel"))},
                   {QStringLiteral("JobLevelName"), named ? name : QString()},
                   {QStringLiteral("JobLevelIdentifier"), named ? label : QString()}});
    }
}

bool CutPrintTables::UpdateCutList(bool includeLabels, const QString& notes) {
    // The count serves twice: without a legend row there is no saved cut order to print, and with
    // more than one the cuts below need an order label.
    const int16_t orders = GetOrderLegendCount(CutOrderID);
    if (orders < 1) {
        app_.prompter().message(kNoOrders, app_.AppName(), Prompter::Icon::Critical);
        return false;
    }
    db::Database print = OpenPrintDatabase();
    ClearDBTable(print, QStringLiteral("ReportComments"));
    ClearDBTable(print, QStringLiteral("RptCutList"));
    auto rs = app_.Database().openRecordset(
        QStringLiteral("SELECT * FROM qryCutList WHERE CutOrderID = ? ORDER BY ProductID, PullLen, CutPatternID, CutItemID"), {CutOrderID},
        db::RecordsetType::Snapshot);
    // The notes are taken from the first record only. They are stored before the transaction opens
    // and after ReportComments was emptied.
    if (!rs.eof() && !rs.value(QStringLiteral("CutListNotes")).toString().trimmed().isEmpty())
        InsertReportComment(kCutListNotes, rs.value(QStringLiteral("CutListNotes")).toString(), &print);

    struct Row {
        std::vector<std::pair<QString, QVariant>> values;
        QString cuts;
    };
    // The rows of the current product only. They are held back until the product changes, because
    // its totals and the text of its cuts are still growing.
    std::vector<Row> productRows;
    Totals t;
    QVariant lastProduct, lastPattern;
    db::Transaction tx(print);
    // Completes the held rows with the final totals, writes them and empties the list for the next
    // product. On an empty list, as at the first record, it does nothing.
    auto flushProduct = [&] {
        for (auto& row : productRows) {
            row.values.emplace_back(QStringLiteral("Lengths"), row.cuts);
            row.values.emplace_back(QStringLiteral("PulledLF"), lengthText(t.pulled));
            row.values.emplace_back(QStringLiteral("ShippedLF"), lengthText(t.shipped));
            row.values.emplace_back(QStringLiteral("OffcutLF"), lengthText(t.offcut));
            insertRow(print, QStringLiteral("RptCutList"), row.values);
        }
        productRows.clear();
    };
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant product = rs.value(QStringLiteral("ProductID"));
        const QVariant pattern = rs.value(QStringLiteral("CutPatternID"));
        // The query sorts by product, pull length, pattern and cut item, so a change of ID marks
        // the start of a new group. The first record is new because no last product is set yet.
        const bool newProduct = !lastProduct.isValid() || product.toLongLong() != lastProduct.toLongLong();
        // A new product always starts a new pattern too. The list has just been emptied then, and
        // the cut text below needs a row to go to.
        const bool newPattern = newProduct || pattern.toLongLong() != lastPattern.toLongLong();
        const float qty = floatOf(rs.value(QStringLiteral("QtyPulled")));
        if (newProduct) {
            // The old product is written before its sums are reset; the other way round its rows
            // would show zeros.
            flushProduct();
            t = Totals{};
        }
        // There is one record per cut, and each repeats the figures of its pattern. Pulled and
        // offcut are therefore added only at the first: 2 pulls of 240 with cuts of 100, 100 and
        // 30 give 480 once, while shipped grows by 200, 200 and 60.
        if (newPattern) {
            // The fall of a pattern, split between stock and waste.
            const QString fall = fallText({floatOf(rs.value(QStringLiteral("Fall"))),
                                           floatOf(rs.value(QStringLiteral("PencilTrimWaste"))),
                                           floatOf(rs.value(QStringLiteral("Waste")))});
            const float pullLen = floatOf(rs.value(QStringLiteral("PullLen")));
            productRows.push_back({{{QStringLiteral("ProductGroupID"), rs.value(QStringLiteral("ProductGroupID"))},
                                    {QStringLiteral("ProductID"), product},
                                    {QStringLiteral("IsKVO"), true},
                                    {QStringLiteral("Product"), rs.value(QStringLiteral("Product"))},
                                    {QStringLiteral("ProductSKU"), rs.value(QStringLiteral("SKU"))},
                                    {QStringLiteral("CutDate"), rs.value(QStringLiteral("CutDate"))},
                                    {QStringLiteral("QtyPulled"), rs.value(QStringLiteral("QtyPulled"))},
                                    {QStringLiteral("PullLen"), lengthText(pullLen)},
                                    {QStringLiteral("Fall"), fall},
                                    {QStringLiteral("SortLen"), static_cast<double>(pullLen)}},
                                   QStringLiteral("  ")});
            t.pulled += pullLen * qty;
            // Offcut takes in the whole remainder: pencil trim, waste and the fall that goes back
            // to stock.
            t.offcut += qty * (floatOf(rs.value(QStringLiteral("PencilTrimWaste"))) + floatOf(rs.value(QStringLiteral("Waste"))) +
                               floatOf(rs.value(QStringLiteral("Fall"))));
        }
        const float cutLen = floatOf(rs.value(QStringLiteral("CutLen")));
        // The last row belongs to the pattern of this record, since a new pattern has just added
        // its own.
        QString& cuts = productRows.back().cuts;
        cuts += lengthText(cutLen);
        if (orders > 1)
            cuts += rs.value(QStringLiteral("OrderLabel")).toString();
        cuts += rs.value(QStringLiteral("JobLevelLabel")).toString();
        const QString plot = rs.value(QStringLiteral("PlotLabel")).toString();
        // A label containing "Bk" marks blocking and is printed even with labels off. The test is
        // case-sensitive, so "bk" does not count.
        if (includeLabels || plot.contains(QStringLiteral("Bk"), Qt::CaseSensitive))
            cuts += plot;
        cuts += kCutEnd;
        t.shipped += cutLen * qty;
        lastProduct = product;
        lastPattern = pattern;
    }
    // No further record follows to trigger the last product, so it is written here. Without any
    // records nothing is written, and the method still returns true.
    flushProduct();
    tx.commit();
    if (!notes.trimmed().isEmpty())
        InsertReportComment(kAdditionalNotes, notes, &print);
    return true;
}

void CutPrintTables::UpdateCutListCustInfo() {
    // Errors are shown here and not passed on, so the cut list itself is still built and printed
    // when its customer block fails.
    try {
        db::Database print = OpenPrintDatabase();
        ClearDBTable(print, QStringLiteral("RptCutListCustInfo"));
        // Without orders the table is left empty, which also removes the customers of an earlier
        // print.
        if (Orders) {
            for (const auto& order : *Orders) {
                CCustLocation location(app_);
                location.Load(order->LocationID());
                const auto& customer = app_.Customers().Item(CCustomersCollection::KeyPrefix() + QString::number(location.CustomerID()));
                insertRow(print, QStringLiteral("RptCutListCustInfo"),
                          {{QStringLiteral("Customer"), customer->Name()},
                           {QStringLiteral("BillAddress"), location.BillTo().Street()},
                           {QStringLiteral("BillCityStateZip"), cityStateZip(location.BillTo())},
                           {QStringLiteral("BillPhoneFax"), phoneFax(location.BillTo())},
                           {QStringLiteral("OrderID"), order->OrderID()},
                           {QStringLiteral("OrderNumber"), order->Number()},
                           {QStringLiteral("ShipDate"), shipDateText(*order)},
                           {QStringLiteral("ShipTo"), order->ShipTo()},
                           {QStringLiteral("ShipStreet"), order->ShipToAddress().Street()},
                           {QStringLiteral("ShipCityStateZip"), cityStateZip(order->ShipToAddress())},
                           {QStringLiteral("ShipPhoneFax"), phoneFax(order->ShipToAddress())}});
            }
        }
        print.close();
    } catch (const PrintDatabaseMissing&) {
        throw;
    } catch (const std::exception& e) {
        // The number stays 0 for an error that is neither a runtime nor a database error.
        int number = 0;
        if (const auto* r = dynamic_cast<const RuntimeError*>(&e))
            number = r->number();
        else if (const auto* d = dynamic_cast<const db::DbError*>(&e))
            number = d->number();
        app_.prompter().message(QString::number(number) + QStringLiteral(" - ") + CError::descriptionOf(e),
                                QStringLiteral("UpdateCutListCustInfo"));
    }
}

// ---------------------------------------------------------------------------
// Shipping ticket

// Copies the address rows of the cut order from the dealer database, a file
// here or a database on a server, into the print database: the table is made
// anew with the address query's columns and filled in one transaction, so a
// failure leaves the print database as it was. Dates are written as the
// workstation writes dates; a will-call order says so.
void CutPrintTables::copyTicketAddresses(db::Database& print) {
    const QString table = knownPrintTable(QStringLiteral("RptShipTicket_Addresses"));
    QStringList columns;
    std::vector<QVariantList> rows;
    {
        auto rs = app_.Database().openRecordset(
            QStringLiteral("SELECT * FROM qryShipTicket_Addresses WHERE CutOrderID = ? ORDER BY OrderLegendID"), {CutOrderID},
            db::RecordsetType::Snapshot);
        // The column names are taken from the query, so the copy gets a new column as soon as the
        // query has one. The records are read into memory first and the recordset is closed before
        // the print database is changed.
        columns = rs.fieldNames();
        for (; !rs.eof(); rs.moveNext()) {
            QVariantList row;
            for (int i = 0; i < columns.size(); ++i)
                row << rs.value(i);
            rows.push_back(std::move(row));
        }
    }

    auto dateText = [](const QVariant& v) {
        // The first ten characters are the day of an ISO date, so a time behind it is cut off. An
        // empty or unreadable value gives an empty text.
        const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
        return d.isValid() ? shortDateText(d) : QString();
    };
    // Columns are found by exact name; one the query does not deliver has position -1 and is
    // skipped below.
    const auto at = [&](const char* name) { return static_cast<int>(columns.indexOf(QLatin1String(name))); };
    const int willCall = at("WillCall"), shipDate = at("ShipDate"), cutDate = at("CutDate");
    const int cityLines[] = {at("ShipCityStateZip"), at("BillCityStateZip")};
    for (auto& row : rows) {
        for (const int line : cityLines)
            if (line >= 0)
                row[line] = addressLine(row[line].toString());
        // The will-call flag is looked at first, so the date of such an order is not printed even
        // if one is stored.
        if (shipDate >= 0)
            row[shipDate] = willCall >= 0 && row[willCall].toInt() != 0 ? app_.GetMessage(3069) : dateText(row[shipDate]);
        if (cutDate >= 0)
            row[cutDate] = dateText(row[cutDate]);
    }

    QStringList quoted;
    for (const QString& column : columns)
        quoted << db::quoteIdentifier(column);
    // Dropping, creating and filling belong to one transaction, because a failure after the drop
    // would otherwise leave the report without its address table. The columns are created by name
    // only, with no types.
    db::Transaction copy(print);
    DropTable(print, table);
    print.execute(QStringLiteral("CREATE TABLE %1 (%2)").arg(db::quoteIdentifier(table), quoted.join(QStringLiteral(", "))));
    // The statement has one mark per column and each row was read in column order, so the values
    // can be bound as they stand.
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(db::quoteIdentifier(table), quoted.join(QStringLiteral(", ")),
                                    QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    for (const auto& row : rows)
        print.execute(insert, row);
    copy.commit();
}

bool CutPrintTables::UpdateShippingTicketItems(bool includeLabels) { return shippingTicket(false, includeLabels); }

// The on-site ticket takes its label choice from ShippingLabels, which has to be set beforehand,
// and not from an argument.
bool CutPrintTables::UpdateShippingTicketCutList() { return shippingTicket(true, ShippingLabels); }

bool CutPrintTables::shippingTicket(bool onSite, bool includeLabels) {
    // The separator follows each entry, the last one too: a line break puts the lengths below one
    // another, tab and blanks put them side by side.
    const QString separator = ShipOrientation == 0 ? QStringLiteral("\r\n") : QStringLiteral("\t    ");
    db::Database print = OpenPrintDatabase();
    ClearDBTable(print, QStringLiteral("ReportComments"));
    copyTicketAddresses(print);

    QString sql;
    QVariantList params{CutOrderID};
    if (onSite) {
        sql = QStringLiteral("SELECT * FROM qryShipTicket_CutList WHERE CutOrderID = ? ORDER BY OrderID, ProductGroupID, ProductID, PullLen DESC");
    } else {
        sql = QStringLiteral("SELECT * FROM qryShipTicket_CutItems WHERE CutOrderID = ?");
        // A print started for one order lists only that order's items, although its cut order may
        // hold more. The on-site query has no such limit, as that ticket is offered only for cut
        // orders of one order.
        if (OrderSource == 1 && Orders && Orders->Count() > 0) {
            sql += QStringLiteral(" AND OrderID = ?");
            params << Orders->itemAt(0)->OrderID();
        }
        sql += QStringLiteral(" ORDER BY OrderID, ProductGroupID, ProductID, ShipLen DESC");
    }
    auto rs = app_.Database().openRecordset(sql, params, db::RecordsetType::Snapshot);
    ClearDBTable(print, QStringLiteral("RptShipTicket_Items"));
    // The item table has been emptied by now, so no rows of an earlier ticket remain. This return
    // also guarantees a record for the loop and for the save after it.
    if (rs.eof()) {
        app_.prompter().message(kNoRecords, QString(), Prompter::Icon::Critical);
        return false;
    }

    const QString lengthColumn = onSite ? QStringLiteral("PullLen") : QStringLiteral("ShipLen");
    std::vector<std::pair<QString, QVariant>> row;
    QString text;
    float total = 0;
    qint64 lastOrder = 0, lastProduct = 0;
    // Says whether a row is being collected. It makes the first record start one whatever its IDs
    // are, and keeps save from writing a row that was never begun.
    bool open = false;
    static const char* const copied[] = {"OrderID", "OrderNumber", "ProductGroupID", "IsKVO", "ProductID", "CutOrderID", "Product", "SKU"};
    auto save = [&] {
        row.emplace_back(QStringLiteral("Lengths"), text);
        row.emplace_back(QStringLiteral("LinearFeet"), lengthText(total));
        insertRow(print, QStringLiteral("RptShipTicket_Items"), row);
    };
    for (; !rs.eof(); rs.moveNext()) {
        const qint64 order = rs.value(QStringLiteral("OrderID")).toLongLong();
        const qint64 product = rs.value(QStringLiteral("ProductID")).toLongLong();
        // Records of the same order and product are gathered into one row, which needs the query's
        // sorting. The same product in another order starts a row of its own.
        if (!open || order != lastOrder || product != lastProduct) {
            if (open)
                save();
            row.clear();
            for (const char* column : copied) {
                QVariant v = rs.value(QString::fromLatin1(column));
                // The flag is turned into a plain true or false, however the dealer database
                // stores it.
                if (QLatin1String(column) == QLatin1String("IsKVO"))
                    v = v.toBool();
                row.emplace_back(QString::fromLatin1(column), v);
            }
            text.clear();
            total = 0;
            open = true;
        }
        const float length = floatOf(rs.value(lengthColumn));
        const QVariant qty = rs.value(QStringLiteral("QuantityPulled"));
        QString entry = QLatin1Char('(') + qty.toString() + QStringLiteral(") ") + lengthText(length);
        if (!onSite) {
            const QString plot = rs.value(QStringLiteral("PlotLabel")).toString();
            // Blocking is spelled out in place of the label and does not depend on the label
            // choice.
            if (plot.contains(QStringLiteral("Bk"), Qt::CaseSensitive))
                entry += QStringLiteral(" (Blocking)");
            else if (includeLabels && !plot.trimmed().isEmpty())
                entry += plot;
        }
        text += entry + separator;
        // Example: entries of 3 at 120 and 2 at 96 add 360 and 192, so LinearFeet is made from
        // 552, converted to the output unit.
        total += length * qty.toFloat();
        lastOrder = order;
        lastProduct = product;
    }
    // The last group has no following record to close it.
    save();

    if (onSite) {
        // UpdateCutList empties ReportComments again before it stores notes. The shipping notes
        // are therefore passed to it here, since a row written earlier would be lost. It also
        // refills the cut list table, which this ticket shares with the cut list report.
        UpdateCutList(ShippingLabels, ShippingNotes);
        UpdateCutListLegend();
        UpdateShippingTicketNoncuttable(print, ShippingLabels);
    } else {
        if (!ShippingNotes.trimmed().isEmpty())
            InsertReportComment(kAdditionalNotes, ShippingNotes, &print);
        UpdateShippingTicketNoncuttable(print, includeLabels);
    }
    return true;
}

void CutPrintTables::UpdateShippingTicketNoncuttable(db::Database& print, bool includeLabels) {
    QString sql = QStringLiteral("SELECT * FROM qryShipTicket_NonCutItems WHERE CutOrderID = ?");
    QVariantList params{CutOrderID};
    // The same limit to one order as for the cut items, so that both halves of the ticket cover
    // the same order.
    if (OrderSource == 1 && Orders && Orders->Count() > 0) {
        sql += QStringLiteral(" AND OrderID = ?");
        params << Orders->itemAt(0)->OrderID();
    }
    sql += QStringLiteral(" ORDER BY OrderID, ProductGroupID, ProductID, LengthName");
    auto rs = app_.Database().openRecordset(sql, params, db::RecordsetType::Snapshot);
    // These rows are added to the item table that shippingTicket has just filled, so the table
    // must not be cleared here. Each record becomes a row of its own, with no grouping and no
    // LinearFeet.
    for (; !rs.eof(); rs.moveNext()) {
        std::vector<std::pair<QString, QVariant>> row;
        for (const char* column : {"OrderID", "OrderNumber", "ProductGroupID", "IsKVO", "ProductID", "Product", "CutOrderID", "SKU"}) {
            QVariant v = rs.value(QString::fromLatin1(column));
            if (QLatin1String(column) == QLatin1String("IsKVO"))
                v = v.toBool();
            row.emplace_back(QString::fromLatin1(column), v);
        }
        // The catalogue decides how the item is shown: as a measured length in the output unit or
        // by the name of the stock length.
        const auto product = app_.ProductGroups().GetProductByID(rs.value(QStringLiteral("ProductID")).toInt(),
                                                                 rs.value(QStringLiteral("ProductGroupID")).toInt());
        QString entry = QLatin1Char('(') + rs.value(QStringLiteral("Qty")).toString() + QStringLiteral(") ");
        // A product no longer in the catalogue is shown by the stock length's name.
        if (product && product->DisplayInvAsLength())
            entry += lengthText(floatOf(rs.value(QStringLiteral("Length"))));
        else
            entry += rs.value(QStringLiteral("LengthName")).toString();
        const QString plot = rs.value(QStringLiteral("PlotLabel")).toString();
        // The label is appended directly, with no blank before it, and no separator follows
        // because the row holds a single entry.
        if (includeLabels && !plot.trimmed().isEmpty())
            entry += plot;
        row.emplace_back(QStringLiteral("Lengths"), entry);
        insertRow(print, QStringLiteral("RptShipTicket_Items"), row);
    }
}

}  // namespace plankora::reports
