#include "ReportSelection.h"

#include "core/db/Rows.h"

namespace plankora::reports {

namespace {

// The kinds of a family, as their numbers in the print database.
QPair<int, int> kindsOf(ReportSelection::Family family) {
    return family == ReportSelection::Family::Products
               ? QPair<int, int>{static_cast<int>(ReportSelection::Kind::Group), static_cast<int>(ReportSelection::Kind::Length)}
               : QPair<int, int>{static_cast<int>(ReportSelection::Kind::Customer), static_cast<int>(ReportSelection::Kind::Location)};
}

}  // namespace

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
    db::Transaction t(print);
    print.execute(QStringLiteral("DELETE FROM ReportSelection WHERE Kind BETWEEN ? AND ?"), {first, last});
    for (const auto& [kind, id] : chosen)
        if (familyOf(kind) == family)
            print.execute(QStringLiteral("INSERT INTO ReportSelection (Kind, ObjectID) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                          {static_cast<int>(kind), id});
    t.commit();
}

ReportSelection::Chosen ReportSelection::Stored(db::Database& print, Family family) {
    const auto [first, last] = kindsOf(family);
    Chosen out;
    for (const auto& r : db::rowsOf(print, QStringLiteral("SELECT Kind, ObjectID FROM ReportSelection WHERE Kind BETWEEN ? AND ?"
                                                          " ORDER BY Kind, ObjectID"),
                                    {first, last}))
        out.emplace_back(static_cast<Kind>(r.value(QStringLiteral("Kind")).toInt()), r.value(QStringLiteral("ObjectID")).toLongLong());
    return out;
}

bool ReportSelection::has(Kind kind, const QVariant& id) const {
    return !id.isNull() && chosen_.contains({static_cast<int>(kind), id.toLongLong()});
}

bool ReportSelection::productCounts(const QVariant& group, const QVariant& product, const QVariant& length) const {
    return allProducts_ || has(Kind::Group, group) || has(Kind::Product, product) || has(Kind::Length, length);
}

bool ReportSelection::customerCounts(const QVariant& customer, const QVariant& location) const {
    return allCustomers_ || has(Kind::Customer, customer) || has(Kind::Location, location);
}

}  // namespace plankora::reports
