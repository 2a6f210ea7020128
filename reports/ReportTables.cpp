#include "ReportTables.h"

#include "CutPrintTables.h"
#include "ReportProgress.h"

#include "app/CApplication.h"
#include "core/context/DateChecks.h"
#include "core/context/RuntimeError.h"
#include "core/db/Cursor.h"
#include "core/db/QueryDef.h"
#include "core/db/Statement.h"
#include "core/schema/DealerHistory.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace plankora::reports {

namespace {

// Adds rows to a work table of the print database through one statement
// prepared once; the table and column names are the program's own.
class RowWriter {
public:
    RowWriter(db::Database& print, const QString& table, const QStringList& columns)
        : statement_(print, insertText(table, columns)) {}
    void add(const QVariantList& values) { statement_.execute(values); }

private:
    static QString insertText(const QString& table, const QStringList& columns) {
        if (!schema::printTableNames().contains(table, Qt::CaseSensitive))
            throw RuntimeError(5, QStringLiteral("'%1' is no table of the print database.").arg(table));
        QStringList quoted;
        for (const QString& c : columns)
            quoted << db::quoteIdentifier(c);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(db::quoteIdentifier(table), quoted.join(QStringLiteral(", ")),
                 QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }

    db::Statement statement_;
};

// The values of the current row of a query by the columns named once:
// value(i) is that of the i-th name.
class Named {
public:
    Named(const db::Cursor& rows, std::initializer_list<const char*> names) : rows_(rows) {
        for (const char* n : names)
            at_.push_back(rows.requireField(QLatin1String(n)));
    }
    QVariant operator()(int i) const { return rows_.value(at_[static_cast<size_t>(i)]); }

private:
    const db::Cursor& rows_;
    std::vector<int> at_;
};

db::Cursor historyRows(db::Database& dealer, const QString& query, const HistoryPeriod& period) {
    auto q = dealer.queryDef(query);
    schema::setHistoryPeriod(q, period.start, period.end, period.accumulate);
    return q.openCursor();
}

// A value as a part of a merge key: a history query splits its totals by
// the ids the selection needs, and rows that differ only in those are one
// row of the report.
void addToKey(QString& key, const QVariant& value) {
    key += value.isNull() ? QStringLiteral("\x1e") : QStringLiteral("=") + value.toString();
    key += QLatin1Char('\x1f');
}

// The caption and the first day of each period a history's rows name: a
// report of thousands of rows names a few dozen periods.
class Periods {
public:
    explicit Periods(QString accumulate) : accumulate_(std::move(accumulate)) {}
    struct Texts {
        QString caption;
        QVariant firstDay;  // Null for a text that names no date
    };
    const Texts& of(const QString& dateGroup) {
        auto it = known_.find(dateGroup);
        if (it == known_.end()) {
            const auto day = PeriodDate(dateGroup);
            it = known_.insert(dateGroup, {DateGroupCaption(dateGroup, accumulate_), day ? QVariant(*day) : QVariant()});
        }
        return *it;
    }

private:
    QString accumulate_;
    QHash<QString, Texts> known_;
};

// The texts of one column of many rows, each kept once, and their order:
// rows then compare by whole numbers, however long the texts. Text is
// compared without letter case.
class TextOrder {
public:
    // The text's number among those of the column; -1 for none.
    int idOf(const QVariant& value) {
        if (value.isNull())
            return -1;
        const QString folded = value.toString().toCaseFolded();
        const auto it = ids_.constFind(folded);
        if (it != ids_.constEnd())
            return *it;
        texts_.push_back(folded);
        const int id = static_cast<int>(texts_.size()) - 1;
        ids_.insert(folded, id);
        return id;
    }
    // The place of each number's text in the order of all of them (none
    // first), once every text is known.
    std::vector<int> places() const {
        std::vector<int> byText(texts_.size());
        std::iota(byText.begin(), byText.end(), 0);
        std::sort(byText.begin(), byText.end(), [this](int a, int b) { return texts_[size_t(a)] < texts_[size_t(b)]; });
        std::vector<int> place(texts_.size());
        for (size_t i = 0; i < byText.size(); ++i)
            place[size_t(byText[i])] = static_cast<int>(i);
        return place;
    }
    static int placeOf(const std::vector<int>& places, int id) { return id < 0 ? -1 : places[size_t(id)]; }

private:
    QHash<QString, int> ids_;
    std::vector<QString> texts_;
};

// A row of the cut history with the keys of its order, as whole numbers:
// the texts' numbers (TextOrder) while the rows are read, their places
// before the rows are sorted; a missing value comes first.
struct CutRow {
    QVariantList values;  // in the order of kCutColumns, but for Quantity
    qint64 quantity = 0;
    double inches = 0;
    int customer = -1, location = -1, group = -1, product = -1;
    qint64 period = std::numeric_limits<qint64>::min();  // the first day's Julian day
};

// The cut history's columns as written; the first two only by location.
const QStringList kCutColumns = {QStringLiteral("CustomerName"), QStringLiteral("LocationName"),  QStringLiteral("ProductGroupID"),
                                 QStringLiteral("ProductGroup"), QStringLiteral("ProductID"),     QStringLiteral("Product"),
                                 QStringLiteral("ProductNum"),   QStringLiteral("FormattedDateGroup"), QStringLiteral("CutLength"),
                                 QStringLiteral("LengthInInches"), QStringLiteral("DatePeriod"),  QStringLiteral("Quantity")};

// -1, 0 or 1 as a comes before b, with it or after it.
template <typename T>
int order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The cut history's order: a fixed list of columns per customer mode and
// report sort, then the cut sort: most pieces first, the longest first.
std::function<bool(const CutRow&, const CutRow&)> cutHistoryOrder(ReportTables::CustomerMode customers,
                                                                  ReportTables::ReportSort reportSort,
                                                                  ReportTables::CutSort cutSort) {
    using Compare = int (*)(const CutRow&, const CutRow&);
    const Compare customer = [](const CutRow& a, const CutRow& b) { return order(a.customer, b.customer); };
    const Compare location = [](const CutRow& a, const CutRow& b) { return order(a.location, b.location); };
    const Compare period = [](const CutRow& a, const CutRow& b) { return order(a.period, b.period); };
    const Compare group = [](const CutRow& a, const CutRow& b) { return order(a.group, b.group); };
    const Compare product = [](const CutRow& a, const CutRow& b) { return order(a.product, b.product); };
    const Compare quantity = [](const CutRow& a, const CutRow& b) { return order(b.quantity, a.quantity); };
    const Compare length = [](const CutRow& a, const CutRow& b) { return order(b.inches, a.inches); };
    std::vector<Compare> keys;
    if (customers == ReportTables::CustomerMode::Without)
        keys = {period, group, product};
    else if (reportSort == ReportTables::ReportSort::ByCustomer)
        keys = {customer, location, period, group, product};
    else
        keys = {period, customer, location, group, product};
    if (cutSort == ReportTables::CutSort::ByRank)
        keys.push_back(quantity);
    keys.push_back(length);
    return [keys](const CutRow& a, const CutRow& b) {
        for (const Compare k : keys)
            if (const int c = k(a, b); c != 0)
                return c < 0;
        return false;
    };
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

ReportTables::ReportTables(db::Database dealer, db::Database print, QString unitType, ReportSelection selection,
                           ReportProgress* progress)
    : dealer_(std::move(dealer)), print_(std::move(print)), unitType_(std::move(unitType)), selection_(std::move(selection)),
      progress_(progress) {}

QString ReportTables::lengthText(double inches) const {
    double read = 0;
    return FormattedOutput(singleText(static_cast<float>(inches)), unitType_, DefaultInput::Inches, read);
}

void ReportTables::added(int rows) {
    if (progress_)
        progress_->step(rows);
}

namespace {

const QString kGathering = QStringLiteral("Gathering the report's rows: %1...");
const QString kWriting = QStringLiteral("Writing the report's rows: %1 of %2...");

}  // namespace

// Each builder reads its query's rows one after the other and writes each
// as it comes (the cut history, which has an order of its own, and the
// purchase history, which merges rows, keep compact rows until the end), so
// the work grows with the rows alone.

bool ReportTables::FillCurrentInventory(const QDate& since) {
    return fillInventory(QStringLiteral("qryCurrentInventoryByLength"), QStringLiteral("CurrentInventoryByLength"), since, false);
}

bool ReportTables::FillLowInventory(const QDate& since) {
    return fillInventory(QStringLiteral("qryLowInventory"), QStringLiteral("LowInventory"), since, true);
}

bool ReportTables::fillInventory(const QString& query, const QString& table, const QDate& since, bool lowInventory) {
    if (progress_)
        progress_->stage(kGathering);
    db::Transaction t(print_);
    CutPrintTables::ClearDBTable(print_, table);
    auto q = dealer_.queryDef(query);
    q.setParameter(QStringLiteral("SinceDate"), since);
    db::Cursor rows = q.openCursor();
    enum { GroupID, Group, ProductID, Product, Sku, Available, Name, Length, InStock, Allocated, OrderAt, OnOrder, LengthID };
    const Named v(rows, {"ProductGroupID", "ProductGroups.Name", "ProductID", "Products.Name", "ProductSKU#", "Available",
                         "Lengths.Name", "Length", "NumInStock", "NumAllocated", "OrderAt", "NumOnOrder", "LengthsID"});
    // Current Inventory names the length's column LengthName, Low Inventory
    // Length.
    RowWriter out(print_, table,
                  {QStringLiteral("ProductGroupID"), QStringLiteral("ProductGroup"), QStringLiteral("ProductID"), QStringLiteral("Product"),
                   QStringLiteral("ProductNum"), QStringLiteral("Available"), QStringLiteral("SortLen"),
                   lowInventory ? QStringLiteral("Length") : QStringLiteral("LengthName"), QStringLiteral("InStock"),
                   QStringLiteral("Allocated"), QStringLiteral("OrderAt"), QStringLiteral("OnOrder")});
    int written = 0;
    while (rows.next()) {
        if (!selection_.productCounts(v(GroupID), v(ProductID), v(LengthID)))
            continue;
        // A name counts once it has any text, blanks included; a missing
        // name shows the length.
        const QString name = v(Name).toString();
        const double length = v(Length).toDouble();
        const bool unnamed = name.isEmpty();
        out.add({v(GroupID), v(Group), v(ProductID), v(Product), v(Sku), v(Available), unnamed ? length : 0.0,
                 unnamed ? lengthText(length) : name, v(InStock), v(Allocated), v(OrderAt), v(OnOrder)});
        added(++written);
    }
    t.commit();
    return written > 0;
}

bool ReportTables::FillCutHistory(const HistoryPeriod& period, CustomerMode customerMode, ReportSort reportSort, CutSort cutSort) {
    if (progress_)
        progress_->stage(kGathering);
    db::Transaction t(print_);
    CutPrintTables::ClearDBTable(print_, QStringLiteral("CutHistoryByCustomer"));
    CutPrintTables::ClearDBTable(print_, QStringLiteral("CutHistoryAllCustomers"));
    const bool byLocation = customerMode == CustomerMode::With;
    db::Cursor rows = historyRows(
        dealer_, byLocation ? QStringLiteral("qryCutHistory_TotalCuts_ByLocation") : QStringLiteral("qryCutHistory_TotalCuts"), period);
    enum { GroupID, Group, ProductID, Product, Sku, CutLen, TotalCuts, DateGroup };
    const Named v(rows, {"ProductGroupID", "ProductGroups.Name", "ProductID", "Products.Name", "ProductSKU#", "CutLen", "TotalCuts",
                         "DateGroup"});
    enum { Customer, Location, CustomerID, LocationID };
    std::optional<Named> who;
    if (byLocation)
        who.emplace(rows, std::initializer_list<const char*>{"Customer.Name", "Location.Name", "CustomerID", "LocationID"});
    Periods periods(period.accumulate);
    TextOrder customers, locations, groups, products;
    std::vector<CutRow> out;
    // By location the query splits its totals by the customer's and the
    // location's ids, which the selection needs; rows that differ only in
    // those are summed into the first of them, so the report shows what it
    // showed before the selection was applied.
    QHash<QString, size_t> merged;
    int read = 0;
    while (rows.next()) {
        added(++read);
        if (!selection_.productCounts(v(GroupID), v(ProductID)) ||
            (who && !selection_.customerCounts((*who)(CustomerID), (*who)(LocationID))))
            continue;
        const qint64 quantity = v(TotalCuts).toLongLong();
        if (who) {
            QString key;
            for (const QVariant& value : {v(GroupID), v(Group), v(ProductID), v(Product), v(Sku), v(CutLen), v(DateGroup),
                                          (*who)(Customer), (*who)(Location)})
                addToKey(key, value);
            if (const auto it = merged.constFind(key); it != merged.constEnd()) {
                out[*it].quantity += quantity;
                continue;
            }
            merged.insert(key, out.size());
        }
        const double inches = v(CutLen).toDouble();
        const Periods::Texts& texts = periods.of(v(DateGroup).toString());
        const QString group = v(Group).toString(), product = v(Product).toString();
        const QVariant customer = who ? (*who)(Customer) : QVariant(), location = who ? (*who)(Location) : QVariant();
        CutRow r;
        r.values = {customer, location, v(GroupID), group, v(ProductID), product, v(Sku), texts.caption, lengthText(inches), inches,
                    texts.firstDay};
        r.quantity = quantity;
        r.inches = inches;
        r.customer = customers.idOf(customer);
        r.location = locations.idOf(location);
        r.group = groups.idOf(group);
        r.product = products.idOf(product);
        if (!texts.firstDay.isNull())
            r.period = texts.firstDay.toDate().toJulianDay();
        out.push_back(std::move(r));
    }
    if (out.empty()) {
        t.commit();
        return false;
    }
    {
        const auto customerPlaces = customers.places(), locationPlaces = locations.places(), groupPlaces = groups.places(),
                   productPlaces = products.places();
        for (CutRow& r : out) {
            r.customer = TextOrder::placeOf(customerPlaces, r.customer);
            r.location = TextOrder::placeOf(locationPlaces, r.location);
            r.group = TextOrder::placeOf(groupPlaces, r.group);
            r.product = TextOrder::placeOf(productPlaces, r.product);
        }
    }
    std::stable_sort(out.begin(), out.end(), cutHistoryOrder(customerMode, reportSort, cutSort));
    if (progress_)
        progress_->stage(kWriting, static_cast<int>(out.size()));
    // Without customers the two customer columns are not written.
    const qsizetype first = byLocation ? 0 : 2;
    RowWriter writer(print_, byLocation ? QStringLiteral("CutHistoryByCustomer") : QStringLiteral("CutHistoryAllCustomers"),
                     kCutColumns.mid(first));
    int written = 0;
    for (CutRow& r : out) {
        r.values << r.quantity;
        writer.add(r.values.mid(first));
        added(++written);
    }
    t.commit();
    return true;
}

bool ReportTables::FillPurchaseHistory(const HistoryPeriod& period, VendorMode vendors) {
    if (progress_)
        progress_->stage(kGathering);
    db::Transaction t(print_);
    CutPrintTables::ClearDBTable(print_, QStringLiteral("PurchaseHistoryByVendor"));
    CutPrintTables::ClearDBTable(print_, QStringLiteral("PurchaseHistory"));
    const bool byVendor = vendors == VendorMode::With;
    db::Cursor rows =
        historyRows(dealer_, byVendor ? QStringLiteral("qryPurchaseHistoryByVendor") : QStringLiteral("qryPurchaseHistory"), period);
    enum { GroupID, Group, ProductID, Product, Sku, Length, Name, TotalReceived, DateGroup, LengthID };
    const Named v(rows, {"ProductGroupID", "ProductGroups.Name", "ProductID", "Products.Name", "ProductSKU#", "Length", "Lengths.Name",
                         "TotalReceived", "DateGroup", "LengthsID"});
    std::optional<Named> vendor;
    if (byVendor)
        vendor.emplace(rows, std::initializer_list<const char*>{"VendorName"});
    Periods periods(period.accumulate);
    // The query splits its totals by the stock length's id, which the
    // selection needs; rows that differ only in it are summed into the
    // first of them.
    struct PurchaseRow {
        QVariantList values;
        qint64 received = 0;
    };
    std::vector<PurchaseRow> out;
    QHash<QString, size_t> merged;
    int read = 0;
    while (rows.next()) {
        added(++read);
        if (!selection_.productCounts(v(GroupID), v(ProductID), v(LengthID)))
            continue;
        const qint64 received = v(TotalReceived).toLongLong();
        QString key;
        for (const QVariant& value : {v(GroupID), v(Group), v(ProductID), v(Product), v(Sku), v(Length), v(Name), v(DateGroup)})
            addToKey(key, value);
        if (vendor)
            addToKey(key, (*vendor)(0));
        if (const auto it = merged.constFind(key); it != merged.constEnd()) {
            out[*it].received += received;
            continue;
        }
        merged.insert(key, out.size());
        PurchaseRow r;
        if (vendor) {
            const QString name = (*vendor)(0).toString();
            r.values << (name.isEmpty() ? QVariant() : QVariant(name));
        }
        const double length = v(Length).toDouble();
        const Periods::Texts& texts = periods.of(v(DateGroup).toString());
        r.values << v(GroupID) << v(Group) << v(ProductID) << v(Product) << v(Sku)
                 << (length > 0 ? QVariant(lengthText(length)) : v(Name)) << (length > 0 ? length : 0.0) << texts.caption
                 << texts.firstDay;
        r.received = received;
        out.push_back(std::move(r));
    }
    if (out.empty()) {
        t.commit();
        return false;
    }
    QStringList columns;
    if (byVendor)
        columns << QStringLiteral("Vendor");
    columns << QStringLiteral("ProductGroupID") << QStringLiteral("ProductGroup") << QStringLiteral("ProductID")
            << QStringLiteral("Product") << QStringLiteral("ProductNum") << QStringLiteral("Length") << QStringLiteral("SortLen")
            << QStringLiteral("FormattedDateGroup") << QStringLiteral("DateGroup") << QStringLiteral("TotalReceived");
    RowWriter writer(print_, byVendor ? QStringLiteral("PurchaseHistoryByVendor") : QStringLiteral("PurchaseHistory"), columns);
    if (progress_)
        progress_->stage(kWriting, static_cast<int>(out.size()));
    int written = 0;
    for (PurchaseRow& r : out) {
        r.values << r.received;
        writer.add(r.values);
        added(++written);
    }
    t.commit();
    return true;
}

bool ReportTables::FillWasteHistory(const HistoryPeriod& period) {
    if (progress_)
        progress_->stage(kGathering);
    db::Transaction t(print_);
    CutPrintTables::ClearDBTable(print_, QStringLiteral("WasteHistory"));
    db::Cursor rows = historyRows(dealer_, QStringLiteral("qryWasteHistory_TotalAndPercent"), period);
    enum { GroupID, Group, ProductID, Product, Sku, Waste, Percent, DateGroup, TotalLF };
    const Named v(rows, {"ProductGroupID", "ProductGroups.Name", "ProductID", "Products.Name", "ProductSKU#", "TotalWastePerPattern",
                         "PrcntOfSpec", "DateGroup", "TotalLF"});
    RowWriter out(print_, QStringLiteral("WasteHistory"),
                  {QStringLiteral("ProductGroupID"), QStringLiteral("ProductGroup"), QStringLiteral("ProductID"), QStringLiteral("Product"),
                   QStringLiteral("ProductNum"), QStringLiteral("LFOfWaste"), QStringLiteral("prcntOfTotal"),
                   QStringLiteral("FormattedDateGroup"), QStringLiteral("LFTotal"), QStringLiteral("DateCut")});
    Periods periods(period.accumulate);
    int written = 0;
    while (rows.next()) {
        if (!selection_.productCounts(v(GroupID), v(ProductID)))
            continue;
        const double waste = v(Waste).toDouble();
        const Periods::Texts& texts = periods.of(v(DateGroup).toString());
        out.add({v(GroupID), v(Group), v(ProductID), v(Product), v(Sku), lengthText(waste), waste > 0 ? v(Percent) : QVariant(),
                 texts.caption, lengthText(v(TotalLF).toDouble()), texts.firstDay});
        added(++written);
    }
    t.commit();
    return written > 0;
}

}  // namespace plankora::reports
