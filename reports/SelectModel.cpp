/*
 * Holds the state of a dialog in which the user picks customers and locations, or product groups,
 * products and lengths, for a report. Load builds the tree as a flat list of nodes that name their
 * parents; NodeClick turns a clicked key into a model object and keeps it; AddSelectedNode puts
 * that object into a chosen list, so the click has to come first. A chosen list never holds an
 * item that a broader choice covers: the adders refuse the narrower item or, once the user agrees,
 * drop it in favour of the broader one. OK writes the chosen IDs to the print database.
 */
#include "SelectModel.h"

#include "app/CApplication.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"

#include <algorithm>

namespace plankora::reports {

namespace {

const QString kBreak = QStringLiteral("\n");
const QString kBlank = QStringLiteral(" ");
const QString kAll = QStringLiteral("All");
const QString kError = QStringLiteral("Error");
const QString kDuplicate = QStringLiteral("Duplicate Selection");

// Dereferences the entries it tests, so the lists must hold no null pointer; the adders see to
// that by leaving early when no object is kept. An empty list gives false.
template <class T, class Pred>
bool anyOf(const std::vector<std::shared_ptr<T>>& list, Pred pred) {
    return std::any_of(list.begin(), list.end(), [&](const std::shared_ptr<T>& m) { return pred(*m); });
}

// Erasing at i moves only entries already tested, so none is skipped. The condition compares
// before it steps down, so the unsigned index ends cleanly at 0 and an empty list never enters the
// body.
template <class T, class Pred>
void removeIf(std::vector<std::shared_ptr<T>>& list, Pred pred) {
    // From the end, as the list is walked.
    for (auto i = list.size(); i-- > 0;)
        if (pred(*list[i]))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

SelectModel::SelectModel(CApplication& app) : app_(app) {}
SelectModel::~SelectModel() = default;

QString SelectModel::msg(int n) const { return app_.GetMessage(n); }

// Cuttable lengths show their measure in the display unit, the others their name. The tree keeps
// the text made during Load, while rows() formats it anew at each call. The variable read only
// fills the last parameter and is not used afterwards.
QString SelectModel::lengthText(CLength& length) const {
    if (!length.IsCuttable())
        return length.Name();
    double read = 0;
    return FormattedOutput(singleText(length.Length()), app_.OutputUnitType(), DefaultInput::Inches, read);
}

// Starts over for the current mode_, which has to be set before. The chosen lists are emptied
// along with the tree, so a second call discards what the user picked. A mode not handled below
// leaves the tree empty under the default caption.
void SelectModel::Load() {
    BusyPointer busy(app_.prompter());
    caption_ = msg(11100);
    nodes_.clear();
    headings_.clear();
    widths_.clear();
    groups_.clear();
    products_.clear();
    lengths_.clear();
    customers_.clear();
    locations_.clear();
    addEnabled_ = removeEnabled_ = true;
    // Objects kept from earlier clicks are dropped too; otherwise an add before the first click
    // could take one from the former tree.
    group_.reset();
    product_.reset();
    length_.reset();
    customer_.reset();
    location_.reset();

    switch (mode_) {
    case Customers: {
        caption_ = QStringLiteral("Select Customers and Locations");
        headings_ = {QString(), msg(10206), msg(4001)};
        // The first column has no heading and no width: it carries the key that rows() puts first
        // and Remove takes, out of the user's sight. Headings, widths and the cells of rows() must
        // agree in number and order.
        widths_ = {0, 2175, 2575};
        // The root is the node with an empty parent key. Parents are appended before their
        // children, so a tree can be filled from the list in one pass.
        nodes_.push_back({QStringLiteral("AC"), QStringLiteral("All Customers"), QString()});
        auto& customers = app_.Customers();
        // The tree shows every location: all read at once.
        customers.LoadAllLocations();
        for (const auto& c : customers) {
            const QString ck = CCustomersCollection::keyOf(c->CustomerID());
            nodes_.push_back({ck, c->Name(), QStringLiteral("AC")});
            for (const auto& l : c->Locations())
                nodes_.push_back({CCustLocationsCollection::keyOf(l->LocationID()), l->Name(), ck});
        }
        break;
    }
    case Lengths:
    case Products: {
        // Both product modes share this tree; Lengths adds a level below the products and a fourth
        // column.
        const bool withLengths = mode_ == Lengths;
        caption_ = withLengths ? QStringLiteral("Select Groups, Products and Lengths") : QStringLiteral("Select Groups or Products");
        headings_ = {QString(), msg(11101), msg(3037)};
        widths_ = {0, 2175, 2575};
        if (withLengths) {
            headings_ << msg(3035);
            widths_.push_back(1200);
        }
        nodes_.push_back({QStringLiteral("AP"), QStringLiteral("All Products"), QString()});
        auto& groups = app_.ProductGroups();
        groups.Count();
        // The tree shows every product (and length): all read at once.
        groups.LoadAllProducts();
        // Lengths are read only in the mode that shows them.
        if (withLengths)
            groups.LoadAllLengths();
        for (const auto& g : groups) {
            const QString gk = CProductGroupsCollection::keyOf(g->ProductGroupID());
            nodes_.push_back({gk, g->Name(), QStringLiteral("AP")});
            for (const auto& p : g->Products()) {
                const QString pk = CProductsCollection::keyOf(p->ProductID());
                nodes_.push_back({pk, p->Name(), gk});
                if (withLengths)
                    for (const auto& l : p->Lengths())
                        nodes_.push_back({CLengthsCollection::keyOf(l->LengthsID()), lengthText(*l), pk});
            }
        }
        break;
    }
    default:
        break;
    }
}

// Keeps the clicked object in the member for its kind and leaves the members of other kinds as
// they were. A key that is not in the tree switches removal off and changes nothing else.
void SelectModel::NodeClick(const QString& key) {
    removeEnabled_ = false;
    const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.key == key; });
    if (node == nodes_.end())
        return;
    const QString prefix = key.left(2);
    // A length's node names only its product, yet the product is reached through its group, so the
    // group's key has to be looked up as the parent of the parent. An unknown key gives an empty
    // string.
    const auto parentOf = [this](const QString& k) {
        const auto n = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& x) { return x.key == k; });
        return n == nodes_.end() ? QString() : n->parentKey;
    };
    addEnabled_ = true;
    if (prefix == CProductGroupsCollection::KeyPrefix()) {
        group_ = app_.ProductGroups().find(key);
    } else if (prefix == CProductsCollection::KeyPrefix()) {
        if (const auto g = app_.ProductGroups().find(node->parentKey))
            product_ = g->Products().Item(key);
    } else if (prefix == CLengthsCollection::KeyPrefix()) {
        // Goes down from group to product to length, as each collection belongs to the object
        // above it.
        if (const auto g = app_.ProductGroups().find(parentOf(node->parentKey)))
            if (const auto p = g->Products().Item(node->parentKey))
                length_ = p->Lengths().Item(key);
    } else if (prefix == CCustomersCollection::KeyPrefix()) {
        customer_ = app_.Customers().find(key);
    } else if (prefix == CCustLocationsCollection::KeyPrefix()) {
        if (const auto c = app_.Customers().find(node->parentKey))
            location_ = c->Locations().find(key);
    } else {
        // A key with none of these prefixes stands for nothing that can be chosen.
        addEnabled_ = false;
    }
}

// Returns false so that an adder can show its reason and give up in one statement.
bool SelectModel::refuse(const QString& text, const QString& title) {
    app_.prompter().message(text, title, Prompter::Icon::None);
    return false;
}

// Any answer other than Yes counts as a no.
bool SelectModel::confirm(const QString& text) {
    return app_.prompter().ask(text, kError, Prompter::Buttons::YesNo, Prompter::Icon::None) == Prompter::Answer::Yes;
}

// Only the kind is taken from selectedKey; the object added is the one NodeClick last kept for
// that kind, so both calls must concern the same node. A kind the mode does not offer, such as a
// length in Products mode, is ignored.
void SelectModel::AddSelectedNode(const QString& selectedKey) {
    if (selectedKey.isEmpty())
        return;
    const QString prefix = selectedKey.left(2);
    if (mode_ == Lengths || mode_ == Products) {
        if (prefix == CProductGroupsCollection::KeyPrefix())
            addGroup();
        else if (prefix == CProductsCollection::KeyPrefix())
            addProduct();
        else if (prefix == CLengthsCollection::KeyPrefix() && mode_ == Lengths)
            addLength();
    } else if (mode_ == Customers) {
        if (prefix == CCustomersCollection::KeyPrefix())
            addCustomer();
        else if (prefix == CCustLocationsCollection::KeyPrefix())
            addLocation();
    }
}

// A group covers its products and lengths. With products 10 and 11 of group 1 chosen, adding group
// 1 asks once about them, and on Yes both are removed and the group is listed instead. A group
// already chosen is refused before any question.
bool SelectModel::addGroup() {
    if (!group_)
        return false;
    const auto& g = *group_;
    const int32_t id = g.ProductGroupID();
    if (anyOf(groups_, [&](const CProductGroup& x) { return x.ProductGroupID() == id; }))
        return refuse(msg(11103) + kBlank + g.Name() + kBlank + msg(11104), kError);
    const QString tail = kBreak + msg(11106) + kBlank + g.Name() + kBlank + msg(11107) + kBreak + kBreak + msg(11108);
    if (anyOf(products_, [&](const CProduct& p) { return p.ProductGroupID() == id; })) {
        if (!confirm(msg(11105) + tail))
            return false;
        removeIf(products_, [&](const CProduct& p) { return p.ProductGroupID() == id; });
    }
    // Lengths are asked about separately, since a length can be chosen without its product.
    if (mode_ == Lengths && anyOf(lengths_, [&](const CLength& l) { return l.ProductGroupID() == id; })) {
        if (!confirm(msg(11109) + tail))
            return false;
        removeIf(lengths_, [&](const CLength& l) { return l.ProductGroupID() == id; });
    }
    // The list shares the object with group_, which stays set, so a group removed later can be
    // added again without a fresh click.
    groups_.push_back(group_);
    return true;
}

// Stands between the other two levels: a chosen group already includes the product, which is then
// refused, while the product's own chosen lengths make way for it after a Yes. A No returns before
// anything has changed.
bool SelectModel::addProduct() {
    if (!product_)
        return false;
    const auto& p = *product_;
    if (anyOf(groups_, [&](const CProductGroup& g) { return g.ProductGroupID() == p.ProductGroupID(); }))
        return refuse(msg(11103) + kBlank + QString::number(p.ProductGroupID()) + kBlank + msg(11104) + kBreak + msg(11106) + kBlank +
                          p.Name() + kBlank + msg(11110),
                      kError);
    if (anyOf(products_, [&](const CProduct& x) { return x.ProductID() == p.ProductID(); }))
        return refuse(msg(11103) + kBlank + p.Name() + kBlank + msg(11104), kError);
    if (mode_ == Lengths && anyOf(lengths_, [&](const CLength& l) { return l.ProductID() == p.ProductID(); })) {
        if (!confirm(msg(11109) + kBreak + msg(11106) + kBlank + p.Name() + kBlank + msg(11107) + kBreak + kBreak + msg(11108)))
            return false;
        removeIf(lengths_, [&](const CLength& l) { return l.ProductID() == p.ProductID(); });
    }
    products_.push_back(product_);
    return true;
}

// A length is the narrowest choice, so it replaces nothing and no question is asked: it is either
// added or refused.
bool SelectModel::addLength() {
    if (!length_)
        return false;
    const auto& l = *length_;
    // Serves both refusals below; id is that of the group or the product, whichever covers the
    // length.
    const auto covered = [&](int32_t id) {
        return refuse(msg(11103) + kBlank + QString::number(id) + kBlank + msg(11104) + kBreak + msg(11106) + kBlank +
                          singleText(l.Length()) + kBlank + msg(11110),
                      kError);
    };
    if (anyOf(groups_, [&](const CProductGroup& g) { return g.ProductGroupID() == l.ProductGroupID(); }))
        return covered(l.ProductGroupID());
    if (anyOf(products_, [&](const CProduct& p) { return p.ProductID() == l.ProductID(); }))
        return covered(l.ProductID());
    if (anyOf(lengths_, [&](const CLength& x) { return x.LengthsID() == l.LengthsID(); }))
        return refuse(msg(11111) + kBlank + l.Name() + kBlank + msg(11104), kError);
    lengths_.push_back(length_);
    return true;
}

// A customer covers all of its locations, so those chosen singly are removed after a Yes. A No
// leaves both lists as they were.
bool SelectModel::addCustomer() {
    if (!customer_)
        return false;
    const auto& c = *customer_;
    if (anyOf(customers_, [&](const CCustomer& x) { return x.CustomerID() == c.CustomerID(); }))
        return refuse(c.Name() + kBlank + msg(11104), kDuplicate);
    if (anyOf(locations_, [&](const CCustLocation& l) { return l.CustomerID() == c.CustomerID(); })) {
        if (!confirm(msg(11112) + kBreak + msg(11106) + kBlank + c.Name() + kBlank + msg(11107) + kBreak + kBreak + msg(11108)))
            return false;
        removeIf(locations_, [&](const CCustLocation& l) { return l.CustomerID() == c.CustomerID(); });
    }
    customers_.push_back(customer_);
    return true;
}

bool SelectModel::addLocation() {
    if (!location_)
        return false;
    const auto& l = *location_;
    if (anyOf(locations_, [&](const CCustLocation& x) { return x.LocationID() == l.LocationID(); }))
        return refuse(l.Name() + kBlank + msg(11104), kDuplicate);
    // A loop instead of anyOf, as the message needs the name of the customer that covers the
    // location.
    for (const auto& c : customers_)
        if (c->CustomerID() == l.CustomerID())
            return refuse(msg(11113) + kBlank + c->Name() + kBlank + msg(11104) + kBreak + msg(11106) + kBlank + l.Name() + kBlank +
                              msg(11110),
                          kError);
    locations_.push_back(location_);
    return true;
}

// rowKey is the first cell of a row from rows(). Its prefix picks the list, so only entries of
// that kind are compared.
void SelectModel::Remove(const QString& rowKey) {
    if (rowKey.isEmpty())
        return;
    const QString prefix = rowKey.left(2);
    // Returns right after erasing, because erase invalidates the iterator. One match is enough, as
    // the adders admit no duplicates.
    const auto drop = [&rowKey](auto& list, auto keyOf) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (keyOf(**it) == rowKey) {
                list.erase(it);
                return;
            }
    };
    if (prefix == CProductGroupsCollection::KeyPrefix())
        drop(groups_, [](const CProductGroup& g) { return CProductGroupsCollection::keyOf(g.ProductGroupID()); });
    else if (prefix == CProductsCollection::KeyPrefix())
        drop(products_, [](const CProduct& p) { return CProductsCollection::keyOf(p.ProductID()); });
    else if (prefix == CLengthsCollection::KeyPrefix())
        drop(lengths_, [](const CLength& l) { return CLengthsCollection::keyOf(l.LengthsID()); });
    else if (prefix == CCustomersCollection::KeyPrefix())
        drop(customers_, [](const CCustomer& c) { return CCustomersCollection::keyOf(c.CustomerID()); });
    else if (prefix == CCustLocationsCollection::KeyPrefix())
        drop(locations_, [](const CCustLocation& l) { return CCustLocationsCollection::keyOf(l.LocationID()); });
    // Worked out even when the key matched nothing; removal goes off once the last row is gone.
    removeEnabled_ = !rows().empty();
}

// Each row holds the key and then one cell per visible column, three cells in all for customers
// and products and four for lengths. Broader choices come first, with All in the columns they
// cover: in Lengths mode a group reads key, group, All, All, a product reads key, group, product,
// All, and a length fills all four.
std::vector<QStringList> SelectModel::rows() const {
    std::vector<QStringList> out;
    const bool lengths = mode_ == Lengths;
    auto& groups = app_.ProductGroups();
    // Products and lengths carry only the ID of their group. A group that is not found leaves an
    // empty cell.
    const auto groupName = [&](int32_t id) {
        const auto g = groups.find(CProductGroupsCollection::keyOf(id));
        return g ? g->Name() : QString();
    };
    switch (mode_) {
    case Customers:
        for (const auto& c : customers_)
            out.push_back({CCustomersCollection::keyOf(c->CustomerID()), c->Name(), kAll});
        for (const auto& l : locations_) {
            const auto c = app_.Customers().find(CCustomersCollection::keyOf(l->CustomerID()));
            out.push_back({CCustLocationsCollection::keyOf(l->LocationID()), c ? c->Name() : QString(), l->Name()});
        }
        break;
    case Lengths:
    case Products:
        for (const auto& g : groups_) {
            QStringList r{CProductGroupsCollection::keyOf(g->ProductGroupID()), g->Name(), kAll};
            if (lengths)
                r << kAll;
            out.push_back(r);
        }
        for (const auto& p : products_) {
            QStringList r{CProductsCollection::keyOf(p->ProductID()), groupName(p->ProductGroupID()), p->Name()};
            if (lengths)
                r << kAll;
            out.push_back(r);
        }
        for (const auto& l : lengths_) {
            // The lookup takes the group's ID along with the product's. A product that is not
            // found leaves its cell empty, and the row still appears.
            const auto p = groups.GetProductByID(l->ProductID(), l->ProductGroupID());
            out.push_back({CLengthsCollection::keyOf(l->LengthsID()), groupName(l->ProductGroupID()), p ? p->Name() : QString(),
                           lengthText(*l)});
        }
        break;
    default:
        break;
    }
    return out;
}

// Passes on kinds and IDs only, not the objects. An empty choice is stored as well, as an empty
// list under the family of the mode.
void SelectModel::OK() {
    using Kind = ReportSelection::Kind;
    ReportSelection::Chosen chosen;
    ReportSelection::Family family = ReportSelection::Family::Products;
    if (mode_ == Customers) {
        family = ReportSelection::Family::Customers;
        for (const auto& c : customers_)
            chosen.emplace_back(Kind::Customer, c->CustomerID());
        for (const auto& l : locations_)
            chosen.emplace_back(Kind::Location, l->LocationID());
    } else if (mode_ == Lengths || mode_ == Products) {
        for (const auto& g : groups_)
            chosen.emplace_back(Kind::Group, g->ProductGroupID());
        for (const auto& p : products_)
            chosen.emplace_back(Kind::Product, p->ProductID());
        for (const auto& l : lengths_)
            chosen.emplace_back(Kind::Length, l->LengthsID());
    } else {
        // Without a known mode there is no family to store under, so nothing is written.
        return;
    }
    // A missing print database has been reported; no report can run then.
    if (auto print = app_.OpenAndReturnPrintDatabase())
        ReportSelection::Store(*print, family, chosen);
}

}  // namespace plankora::reports
