/*
 * Keeps a workstation's report choice as rows of kind number and object id, and answers whether a
 * report row passes it. Store writes one family's rows; the Stored overloads read them back
 * through storedKinds, as a plain list or as a ready selection built with choose. The report fills
 * then ask productCounts and customerCounts, which look ids up in memory without touching the
 * database.
 */
#include "ReportSelection.h"

#include "core/db/Cursor.h"

namespace plankora::reports {

namespace {

// The kinds of a family, as their numbers in the print database.
QPair<int, int> kindsOf(ReportSelection::Family family) {
    // First and last kind of the family, 1 to 3 or 4 to 5; the BETWEEN queries rely on each
    // family's numbers staying contiguous.
    return family == ReportSelection::Family::Products
               ? QPair<int, int>{static_cast<int>(ReportSelection::Kind::Group), static_cast<int>(ReportSelection::Kind::Length)}
               : QPair<int, int>{static_cast<int>(ReportSelection::Kind::Customer), static_cast<int>(ReportSelection::Kind::Location)};
}

}  // namespace

// Clearing the flag comes first, so an empty choice means that nothing of the family counts, not
// everything.
void ReportSelection::choose(Family family, const Chosen& chosen) {
    (family == Family::Products ? allProducts_ : allCustomers_) = false;
    for (auto it = chosen_.begin(); it != chosen_.end();)
        it = familyOf(static_cast<Kind>(it->first)) == family ? chosen_.erase(it) : std::next(it);
    for (const auto& [kind, id] : chosen)
        if (familyOf(kind) == family)
            chosen_.insert({static_cast<int>(kind), id});
}

void ReportSelection::Store(db::Database& print, Family family, const Chosen& chosen) {
    const auto [first, last] = kindsOf(family);
    // One transaction, so the old choice is not removed without the new one taking its place.
    db::Transaction t(print);
    print.execute(QStringLiteral("DELETE FROM ReportSelection WHERE Kind BETWEEN ? AND ?"), {first, last});
    for (const auto& [kind, id] : chosen)
        if (familyOf(kind) == family)
            print.execute(QStringLiteral("INSERT INTO ReportSelection (Kind, ObjectID) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                          {static_cast<int>(kind), id});
    t.commit();
}

namespace {

// The chosen objects of the kinds first to last, in one read.
ReportSelection::Chosen storedKinds(db::Database& print, int first, int last) {
    ReportSelection::Chosen out;
    db::Cursor rows(print, QStringLiteral("SELECT Kind, ObjectID FROM ReportSelection WHERE Kind BETWEEN ? AND ? ORDER BY Kind, ObjectID"),
                    {first, last});
    while (rows.next())
        out.emplace_back(static_cast<ReportSelection::Kind>(rows.intValue(0)), rows.value(1).toLongLong());
    return out;
}

}  // namespace

ReportSelection::Chosen ReportSelection::Stored(db::Database& print, Family family) {
    const auto [first, last] = kindsOf(family);
    return storedKinds(print, first, last);
}

ReportSelection ReportSelection::Stored(db::Database& print, bool products, bool customers) {
    ReportSelection s;
    if (!products && !customers)
        return s;
    // Both families read kinds 1 to 5, products alone 1 to 3, customers alone 4 to 5.
    const int first = kindsOf(products ? Family::Products : Family::Customers).first;
    const int last = kindsOf(customers ? Family::Customers : Family::Products).second;
    const Chosen chosen = storedKinds(print, first, last);
    if (products)
        s.choose(Family::Products, chosen);
    if (customers)
        s.choose(Family::Customers, chosen);
    return s;
}

bool ReportSelection::has(Kind kind, const QVariant& id) const {
    // A Null id would convert to 0, so it is turned away before the lookup.
    return !id.isNull() && chosen_.contains({static_cast<int>(kind), id.toLongLong()});
}

bool ReportSelection::productCounts(const QVariant& group, const QVariant& product, const QVariant& length) const {
    // One match at any level is enough; without a length, a choice of lengths alone lets no row
    // through.
    return allProducts_ || has(Kind::Group, group) || has(Kind::Product, product) || has(Kind::Length, length);
}

bool ReportSelection::customerCounts(const QVariant& customer, const QVariant& location) const {
    return allCustomers_ || has(Kind::Customer, customer) || has(Kind::Location, location);
}

}  // namespace plankora::reports
