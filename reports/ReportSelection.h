#pragma once

// The report selection of one workstation: the product groups, products and
// stock lengths, customers and locations its operator chose for the reports
// in the chooser. The chooser keeps the choice in the workstation's own print
// database, beside the report tables it limits; the dealer database holds
// none of it, so operators of two workstations never choose for each other.

#include "core/db/Database.h"

#include <QSet>
#include <QVariant>

#include <utility>
#include <vector>

namespace plankora::reports {

class ReportSelection {
public:
    enum class Kind { Group = 1, Product = 2, Length = 3, Customer = 4, Location = 5 };
    // The two families the chooser works on, each chosen as a whole.
    enum class Family { Products, Customers };
    using Chosen = std::vector<std::pair<Kind, qint64>>;

    // Every product and every customer counts.
    ReportSelection() = default;

    // Only the chosen objects of their family count: a group for its
    // products and their stock lengths, a product for its stock lengths, a
    // customer for its locations.
    void choose(Family family, const Chosen& chosen);

    // The chooser's OK: its choice of the family replaces the one the
    // workstation's print database held.
    static void Store(db::Database& print, Family family, const Chosen& chosen);
    // The choice of the family the print database holds.
    static Chosen Stored(db::Database& print, Family family);
    // The selection of the print database for the families asked for, read
    // at once; the families not asked for count whole.
    static ReportSelection Stored(db::Database& print, bool products, bool customers);

    // Whether a row of a product (of a stock length, when one is given)
    // counts; a Null id is nothing chosen.
    bool productCounts(const QVariant& group, const QVariant& product, const QVariant& length = {}) const;
    bool customerCounts(const QVariant& customer, const QVariant& location) const;

private:
    static Family familyOf(Kind kind) { return kind >= Kind::Customer ? Family::Customers : Family::Products; }
    bool has(Kind kind, const QVariant& id) const;

    bool allProducts_ = true, allCustomers_ = true;
    QSet<QPair<int, qint64>> chosen_;
};

}  // namespace plankora::reports
