#include "ReportTables.h"

#include "CutPrintTables.h"

#include "app/CApplication.h"
#include "core/context/DateChecks.h"
#include "core/context/RuntimeError.h"
#include "core/db/QueryDef.h"
#include "core/db/Recordset.h"
#include "core/schema/DealerHistory.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace plankora::reports {

namespace {

using Values = std::vector<std::pair<QString, QVariant>>;

// Adds one row; the table and column names are the program's own.
void insertRow(db::Database& d, const QString& table, const Values& values) {
    if (!schema::printTableNames().contains(table, Qt::CaseSensitive))
        throw RuntimeError(5, QStringLiteral("'%1' is no table of the print database.").arg(table));
    QStringList columns, marks;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns << db::quoteIdentifier(column);
        marks << QStringLiteral("?");
        params << value;
    }
    d.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(db::quoteIdentifier(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
              params);
}

using Row = std::map<QString, QVariant>;

std::vector<Row> readAll(db::Recordset rs) {
    std::vector<Row> rows;
    const QStringList fields = rs.fieldNames();
    for (; !rs.eof(); rs.moveNext()) {
        Row r;
        for (const QString& f : fields)
            r[f] = rs.value(f);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<Row> runHistory(CApplication& app, const QString& query, const HistoryPeriod& period) {
    auto q = app.Database().queryDef(query);
    schema::setHistoryPeriod(q, period.start, period.end, period.accumulate);
    return readAll(q.openRecordset(db::RecordsetType::Snapshot));
}

// The rows the selection keeps. Rows that then differ only in the ids the
// selection needed (a history query splits its totals by them) are summed
// into the first of them, so the report shows what it showed before the
// selection was applied.
std::vector<Row> chosenRows(const std::vector<Row>& rows, const std::function<bool(const Row&)>& counts, const QStringList& ids = {},
                            const QString& total = {}) {
    std::vector<Row> out;
    std::map<QStringList, size_t> at;
    for (const Row& r : rows) {
        if (!counts(r))
            continue;
        if (total.isEmpty()) {
            out.push_back(r);
            continue;
        }
        QStringList key;
        for (const auto& [column, value] : r)
            if (column != total && !ids.contains(column))
                key << column << (value.isNull() ? QStringLiteral("null") : QStringLiteral("=") + value.toString());
        if (const auto it = at.find(key); it != at.end()) {
            QVariant& sum = out[it->second][total];
            sum = sum.toLongLong() + r.at(total).toLongLong();
        } else {
            at.emplace(key, out.size());
            out.push_back(r);
        }
    }
    return out;
}

QVariant periodDateValue(const QVariant& dateGroup) {
    const auto date = PeriodDate(dateGroup.toString());
    return date ? QVariant(*date) : QVariant();
}

// The cut history's order: a fixed list of columns per customer mode and
// report sort, then the cut sort. Text columns compare without letter case.
struct SortColumn {
    QString column;
    bool descending = false;
};

std::vector<SortColumn> cutHistorySort(ReportTables::CustomerMode customers, ReportTables::ReportSort reportSort,
                                       ReportTables::CutSort cutSort) {
    std::vector<SortColumn> keys;
    const auto add = [&keys](std::initializer_list<const char*> names) {
        for (const char* n : names)
            keys.push_back({QLatin1String(n), false});
    };
    if (customers == ReportTables::CustomerMode::Without)
        add({"DatePeriod", "ProductGroup", "Product"});
    else if (reportSort == ReportTables::ReportSort::ByCustomer)
        add({"CustomerName", "LocationName", "DatePeriod", "ProductGroup", "Product"});
    else
        add({"DatePeriod", "CustomerName", "LocationName", "ProductGroup", "Product"});
    if (cutSort == ReportTables::CutSort::ByRank)
        keys.push_back({QStringLiteral("Quantity"), true});
    keys.push_back({QStringLiteral("LengthInInches"), true});
    return keys;
}

int compareValues(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (a.typeId()) {
    case QMetaType::QDate:
        return a.toDate() < b.toDate() ? -1 : (b.toDate() < a.toDate() ? 1 : 0);
    case QMetaType::QString:
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    default: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    }
}

}  // namespace

std::optional<QDate> PeriodDate(const QString& dateGroup) {
    static const QRegularExpression monthYear(QStringLiteral("^\\s*(\\d{1,2})/(\\d{4})\\s*$"));
    static const QRegularExpression year(QStringLiteral("^\\s*(\\d{4})\\s*$"));
    if (const auto m = monthYear.match(dateGroup); m.hasMatch()) {
        const QDate d(m.captured(2).toInt(), m.captured(1).toInt(), 1);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    if (const auto m = year.match(dateGroup); m.hasMatch())
        return QDate(m.captured(1).toInt(), 1, 1);
    return readDate(dateGroup);
}

PeriodCheck CheckHistoryPeriod(CApplication& app, QString& startText, QString& endText, bool fiveYearsAhead,
                               const QDateTime& now) {
    PeriodCheck result;
    const bool noStart = startText.trimmed().isEmpty(), noEnd = endText.trimmed().isEmpty();
    if (noStart && noEnd) {
        result.period = HistoryPeriod{QDate(1900, 1, 1), fiveYearsAhead ? now.date().addYears(5) : now.date(), {}};
        return result;
    }
    if (noStart != noEnd) {
        app.prompter().message(app.GetMessage(10717), app.AppName());
        result.focus = noStart ? PeriodField::Start : PeriodField::End;
        return result;
    }
    if (!ValidateDate(app.prompter(), startText, now)) {
        result.focus = PeriodField::Start;
        return result;
    }
    if (!ValidateDate(app.prompter(), endText, now)) {
        result.focus = PeriodField::End;
        return result;
    }
    if (!ValidateDateRange(app.prompter(), startText, endText)) {
        result.focus = PeriodField::Start;
        return result;
    }
    result.period = HistoryPeriod{*readDate(startText), *readDate(endText), {}};
    return result;
}

QString ReportTables::lengthText(double inches) {
    double read = 0;
    return FormattedOutput(singleText(static_cast<float>(inches)), app_.OutputUnitType(), DefaultInput::Inches, read);
}

db::Database ReportTables::openPrint() {
    auto print = app_.OpenAndReturnPrintDatabase();
    if (!print)
        throw PrintDatabaseMissing();
    return *print;
}

std::function<bool(const std::map<QString, QVariant>&)> ReportTables::chosenProduct() const {
    return [this](const Row& r) { return selection_.productCounts(r.at(QStringLiteral("ProductGroupID")), r.at(QStringLiteral("ProductID"))); };
}

std::function<bool(const std::map<QString, QVariant>&)> ReportTables::chosenLength() const {
    return [this](const Row& r) {
        return selection_.productCounts(r.at(QStringLiteral("ProductGroupID")), r.at(QStringLiteral("ProductID")), r.at(QStringLiteral("LengthsID")));
    };
}

void ReportTables::noRecords() { app_.prompter().message(app_.GetMessage(11009), app_.AppName(), Prompter::Icon::Critical); }

bool ReportTables::FillCurrentInventory(const QDate& since) {
    db::Database print = openPrint();
    CutPrintTables::ClearDBTable(print, QStringLiteral("CurrentInventoryByLength"));
    auto q = app_.Database().queryDef(QStringLiteral("qryCurrentInventoryByLength"));
    q.setParameter(QStringLiteral("SinceDate"), since);
    const auto rows = chosenRows(readAll(q.openRecordset(db::RecordsetType::Snapshot)), chosenLength());
    if (rows.empty()) {
        noRecords();
        return false;
    }
    db::Transaction t(print);
    for (const Row& r : rows) {
        // A name counts once it has any text, blanks included; a missing
        // name shows the length.
        const bool unnamed = r.at(QStringLiteral("Lengths.Name")).toString().isEmpty();
        const double length = r.at(QStringLiteral("Length")).toDouble();
        insertRow(print, QStringLiteral("CurrentInventoryByLength"),
                  {{QStringLiteral("ProductGroupID"), r.at(QStringLiteral("ProductGroupID"))},
                   {QStringLiteral("ProductGroup"), r.at(QStringLiteral("ProductGroups.Name"))},
                   {QStringLiteral("ProductID"), r.at(QStringLiteral("ProductID"))},
                   {QStringLiteral("Product"), r.at(QStringLiteral("Products.Name"))},
                   {QStringLiteral("ProductNum"), r.at(QStringLiteral("ProductSKU#"))},
                   {QStringLiteral("Available"), r.at(QStringLiteral("Available"))},
                   {QStringLiteral("SortLen"), unnamed ? length : 0.0},
                   {QStringLiteral("LengthName"), unnamed ? lengthText(length) : r.at(QStringLiteral("Lengths.Name")).toString()},
                   {QStringLiteral("InStock"), r.at(QStringLiteral("NumInStock"))},
                   {QStringLiteral("Allocated"), r.at(QStringLiteral("NumAllocated"))},
                   {QStringLiteral("OrderAt"), r.at(QStringLiteral("OrderAt"))},
                   {QStringLiteral("OnOrder"), r.at(QStringLiteral("NumOnOrder"))}});
    }
    t.commit();
    return true;
}

bool ReportTables::FillLowInventory(const QDate& since) {
    db::Database print = openPrint();
    CutPrintTables::ClearDBTable(print, QStringLiteral("LowInventory"));
    auto q = app_.Database().queryDef(QStringLiteral("qryLowInventory"));
    q.setParameter(QStringLiteral("SinceDate"), since);
    const auto rows = chosenRows(readAll(q.openRecordset(db::RecordsetType::Snapshot)), chosenLength());
    if (rows.empty()) {
        noRecords();
        return false;
    }
    db::Transaction t(print);
    for (const Row& r : rows) {
        const QString name = r.at(QStringLiteral("Lengths.Name")).toString();
        const double length = r.at(QStringLiteral("Length")).toDouble();
        insertRow(print, QStringLiteral("LowInventory"),
                  {{QStringLiteral("ProductGroupID"), r.at(QStringLiteral("ProductGroupID"))},
                   {QStringLiteral("ProductGroup"), r.at(QStringLiteral("ProductGroups.Name"))},
                   {QStringLiteral("ProductID"), r.at(QStringLiteral("ProductID"))},
                   {QStringLiteral("Product"), r.at(QStringLiteral("Products.Name"))},
                   {QStringLiteral("ProductNum"), r.at(QStringLiteral("ProductSKU#"))},
                   {QStringLiteral("Available"), r.at(QStringLiteral("Available"))},
                   {QStringLiteral("Length"), name.isEmpty() ? lengthText(length) : name},
                   {QStringLiteral("SortLen"), name.isEmpty() ? length : 0.0},
                   {QStringLiteral("InStock"), r.at(QStringLiteral("NumInStock"))},
                   {QStringLiteral("Allocated"), r.at(QStringLiteral("NumAllocated"))},
                   {QStringLiteral("OrderAt"), r.at(QStringLiteral("OrderAt"))},
                   {QStringLiteral("OnOrder"), r.at(QStringLiteral("NumOnOrder"))}});
    }
    t.commit();
    return true;
}

bool ReportTables::FillCutHistory(const HistoryPeriod& period, CustomerMode customers, ReportSort reportSort, CutSort cutSort) {
    db::Database print = openPrint();
    CutPrintTables::ClearDBTable(print, QStringLiteral("CutHistoryByCustomer"));
    CutPrintTables::ClearDBTable(print, QStringLiteral("CutHistoryAllCustomers"));
    const bool byLocation = customers == CustomerMode::With;
    const auto rows =
        byLocation ? chosenRows(runHistory(app_, QStringLiteral("qryCutHistory_TotalCuts_ByLocation"), period),
                                [&](const Row& r) {
                                    return chosenProduct()(r) &&
                                           selection_.customerCounts(r.at(QStringLiteral("CustomerID")), r.at(QStringLiteral("LocationID")));
                                },
                                {QStringLiteral("CustomerID"), QStringLiteral("LocationID")}, QStringLiteral("TotalCuts"))
                   : chosenRows(runHistory(app_, QStringLiteral("qryCutHistory_TotalCuts"), period), chosenProduct());
    if (rows.empty()) {
        noRecords();
        return false;
    }
    std::vector<Row> out;
    out.reserve(rows.size());
    for (const Row& r : rows) {
        Row o;
        if (byLocation) {
            o[QStringLiteral("CustomerName")] = r.at(QStringLiteral("Customer.Name"));
            o[QStringLiteral("LocationName")] = r.at(QStringLiteral("Location.Name"));
        }
        o[QStringLiteral("ProductGroupID")] = r.at(QStringLiteral("ProductGroupID"));
        o[QStringLiteral("ProductGroup")] = r.at(QStringLiteral("ProductGroups.Name")).toString();
        o[QStringLiteral("ProductID")] = r.at(QStringLiteral("ProductID"));
        o[QStringLiteral("Product")] = r.at(QStringLiteral("Products.Name")).toString();
        o[QStringLiteral("ProductNum")] = r.at(QStringLiteral("ProductSKU#"));
        o[QStringLiteral("FormattedDateGroup")] = DateGroupCaption(r.at(QStringLiteral("DateGroup")).toString(), period.accumulate);
        o[QStringLiteral("CutLength")] = lengthText(r.at(QStringLiteral("CutLen")).toDouble());
        o[QStringLiteral("LengthInInches")] = r.at(QStringLiteral("CutLen")).toDouble();
        o[QStringLiteral("DatePeriod")] = periodDateValue(r.at(QStringLiteral("DateGroup")));
        o[QStringLiteral("Quantity")] = r.at(QStringLiteral("TotalCuts")).toLongLong();
        out.push_back(std::move(o));
    }
    const auto keys = cutHistorySort(customers, reportSort, cutSort);
    std::stable_sort(out.begin(), out.end(), [&keys](const Row& a, const Row& b) {
        for (const SortColumn& k : keys) {
            const auto ia = a.find(k.column), ib = b.find(k.column);
            const int c = compareValues(ia == a.end() ? QVariant() : ia->second, ib == b.end() ? QVariant() : ib->second);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
    static const char* const order[] = {"CustomerName",       "LocationName", "ProductGroupID", "ProductGroup",
                                        "ProductID",          "Product",      "ProductNum",     "FormattedDateGroup",
                                        "CutLength",          "LengthInInches", "DatePeriod",   "Quantity"};
    const QString table = byLocation ? QStringLiteral("CutHistoryByCustomer") : QStringLiteral("CutHistoryAllCustomers");
    db::Transaction t(print);
    for (const Row& o : out) {
        Values values;
        for (const char* c : order)
            if (const auto it = o.find(QLatin1String(c)); it != o.end())
                values.emplace_back(it->first, it->second);
        insertRow(print, table, values);
    }
    t.commit();
    return true;
}

bool ReportTables::FillPurchaseHistory(const HistoryPeriod& period, VendorMode vendors) {
    app_.UpdateCustomerInfo();
    db::Database print = openPrint();
    CutPrintTables::ClearDBTable(print, QStringLiteral("PurchaseHistoryByVendor"));
    CutPrintTables::ClearDBTable(print, QStringLiteral("PurchaseHistory"));
    const bool byVendor = vendors == VendorMode::With;
    const auto rows =
        chosenRows(runHistory(app_, byVendor ? QStringLiteral("qryPurchaseHistoryByVendor") : QStringLiteral("qryPurchaseHistory"), period),
                   chosenLength(), {QStringLiteral("LengthsID")}, QStringLiteral("TotalReceived"));
    if (rows.empty()) {
        noRecords();
        return false;
    }
    db::Transaction t(print);
    for (const Row& r : rows) {
        Values v;
        if (byVendor) {
            const QString vendor = r.at(QStringLiteral("VendorName")).toString();
            v.emplace_back(QStringLiteral("Vendor"), vendor.isEmpty() ? QVariant() : QVariant(vendor));
        }
        const double length = r.at(QStringLiteral("Length")).toDouble();
        v.insert(v.end(), {{QStringLiteral("ProductGroupID"), r.at(QStringLiteral("ProductGroupID"))},
                           {QStringLiteral("ProductGroup"), r.at(QStringLiteral("ProductGroups.Name"))},
                           {QStringLiteral("ProductID"), r.at(QStringLiteral("ProductID"))},
                           {QStringLiteral("Product"), r.at(QStringLiteral("Products.Name"))},
                           {QStringLiteral("ProductNum"), r.at(QStringLiteral("ProductSKU#"))},
                           {QStringLiteral("Length"), length > 0 ? QVariant(lengthText(length)) : r.at(QStringLiteral("Lengths.Name"))},
                           {QStringLiteral("SortLen"), length > 0 ? length : 0.0},
                           {QStringLiteral("TotalReceived"), r.at(QStringLiteral("TotalReceived"))},
                           {QStringLiteral("FormattedDateGroup"),
                            DateGroupCaption(r.at(QStringLiteral("DateGroup")).toString(), period.accumulate)},
                           {QStringLiteral("DateGroup"), periodDateValue(r.at(QStringLiteral("DateGroup")))}});
        insertRow(print, byVendor ? QStringLiteral("PurchaseHistoryByVendor") : QStringLiteral("PurchaseHistory"), v);
    }
    t.commit();
    return true;
}

bool ReportTables::FillWasteHistory(const HistoryPeriod& period) {
    db::Database print = openPrint();
    CutPrintTables::ClearDBTable(print, QStringLiteral("WasteHistory"));
    const auto rows = chosenRows(runHistory(app_, QStringLiteral("qryWasteHistory_TotalAndPercent"), period), chosenProduct());
    if (rows.empty()) {
        noRecords();
        return false;
    }
    db::Transaction t(print);
    for (const Row& r : rows) {
        const double waste = r.at(QStringLiteral("TotalWastePerPattern")).toDouble();
        insertRow(print, QStringLiteral("WasteHistory"),
                  {{QStringLiteral("ProductGroupID"), r.at(QStringLiteral("ProductGroupID"))},
                   {QStringLiteral("ProductGroup"), r.at(QStringLiteral("ProductGroups.Name"))},
                   {QStringLiteral("ProductID"), r.at(QStringLiteral("ProductID"))},
                   {QStringLiteral("Product"), r.at(QStringLiteral("Products.Name"))},
                   {QStringLiteral("ProductNum"), r.at(QStringLiteral("ProductSKU#"))},
                   {QStringLiteral("LFOfWaste"), lengthText(waste)},
                   {QStringLiteral("prcntOfTotal"), waste > 0 ? r.at(QStringLiteral("PrcntOfSpec")) : QVariant()},
                   {QStringLiteral("FormattedDateGroup"),
                    DateGroupCaption(r.at(QStringLiteral("DateGroup")).toString(), period.accumulate)},
                   {QStringLiteral("LFTotal"), lengthText(r.at(QStringLiteral("TotalLF")).toDouble())},
                   {QStringLiteral("DateCut"), periodDateValue(r.at(QStringLiteral("DateGroup")))}});
    }
    t.commit();
    return true;
}

}  // namespace plankora::reports
