/*
 * Keeps validity answers for catalogue objects in a scope that registers itself in the
 * ModelContext, where the static functions look it up. Answers come in one at a time through
 * isValid, or in bulk through checkTogether, which asks the database for many objects at once and
 * fills the same maps. Lengths found valid also leave a copy of their name, length and product,
 * which knownValid later compares. forget empties all three maps but leaves the scope open, so
 * answers gather again from there.
 */
#include "CatalogueChecks.h"

#include "CLength.h"
#include "CProduct.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"

#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <set>

namespace plankora {

namespace {

// The entity must not be null, as it is dereferenced at once. A null memory means no scope is
// open. A new or dirty entity skips the map both ways: no earlier answer is used and none is
// stored.
template <class Entity>
bool remembered(std::map<std::shared_ptr<Entity>, bool>* memory, const std::shared_ptr<Entity>& entity) {
    if (!memory || entity->IsNew() || entity->IsDirty())
        return entity->IsValid();
    const auto it = memory->find(entity);
    if (it != memory->end())
        return it->second;
    const bool valid = entity->IsValid();
    memory->emplace(entity, valid);
    return valid;
}

}  // namespace

// owner_ is settled before the body sets the pointer. A nested scope finds the pointer taken, so
// it is no owner and its own maps stay empty.
CatalogueChecks::CatalogueChecks(ModelContext& context) : context_(context), owner_(context.catalogueChecks_ == nullptr) {
    if (owner_)
        context_.catalogueChecks_ = this;
}

// Only the owner clears the pointer; if a nested scope did so, the outer one would stop
// remembering halfway.
CatalogueChecks::~CatalogueChecks() {
    if (owner_)
        context_.catalogueChecks_ = nullptr;
}

bool CatalogueChecks::isValid(ModelContext& context, const std::shared_ptr<CProduct>& product) {
    CatalogueChecks* open = context.catalogueChecks_;
    return remembered(open ? &open->products_ : nullptr, product);
}

bool CatalogueChecks::isValid(ModelContext& context, const std::shared_ptr<CLength>& length) {
    CatalogueChecks* open = context.catalogueChecks_;
    // Taken before the call because remembered may add the entry. Absent before and present after
    // means the answer was stored just now, so the copy of the fields is made then and not for a
    // new or dirty length.
    const bool known = open && open->lengths_.count(length);
    const bool valid = remembered(open ? &open->lengths_ : nullptr, length);
    if (open && !known && open->lengths_.count(length))
        open->rememberLength(length, valid);
    return valid;
}

void CatalogueChecks::rememberLength(const std::shared_ptr<CLength>& length, bool valid) {
    lengths_[length] = valid;
    if (valid)
        validLengths_[length] = {length->Name(), length->Length(), length->ProductID()};
}

bool CatalogueChecks::knownValid(ModelContext& context, const std::shared_ptr<CLength>& length) {
    const CatalogueChecks* open = context.catalogueChecks_;
    if (!open)
        return false;
    const auto it = open->validLengths_.find(length);
    // The current fields are compared with the copy, so a length made dirty since its check still
    // passes if these three are equal.
    return it != open->validLengths_.end() && it->second.name == length->Name() && it->second.length == length->Length() &&
           it->second.productID == length->ProductID();
}

// Each object's checks are those of its Validate, written as one part of
// a UNION each, which gives a row (the part's kind and the object's place)
// where Validate's query finds one.
void CatalogueChecks::checkTogether(ModelContext& context, const std::vector<std::shared_ptr<CProduct>>& products,
                                    const std::vector<std::shared_ptr<CLength>>& lengths) {
    CatalogueChecks* open = context.catalogueChecks_;
    if (!open)
        return;
    std::vector<std::shared_ptr<CProduct>> productsToCheck;
    std::vector<std::shared_ptr<CLength>> lengthsToCheck;
    for (const auto& p : products)
        if (p && !p->IsNew() && !p->IsDirty() && !open->products_.count(p) &&
            std::find(productsToCheck.begin(), productsToCheck.end(), p) == productsToCheck.end())
            productsToCheck.push_back(p);
    for (const auto& l : lengths)
        if (l && !l->IsNew() && !l->IsDirty() && !open->lengths_.count(l) &&
            std::find(lengthsToCheck.begin(), lengthsToCheck.end(), l) == lengthsToCheck.end())
            lengthsToCheck.push_back(l);
    // In parts, so that no statement binds more values than an engine takes.
    constexpr size_t kPart = 150;
    // Products and lengths share one run of places. With 140 products and 20 lengths, the first
    // pass takes places 0 to 149, the last ten being lengths 0 to 9, and place 150 is length 10.
    const size_t all = productsToCheck.size() + lengthsToCheck.size();
    for (size_t from = 0; from < all; from += kPart) {
        QStringList parts;
        QVariantList values;
        const size_t to = std::min(all, from + kPart);
        for (size_t i = from; i < to; ++i) {
            const int place = static_cast<int>(i);
            if (i < productsToCheck.size()) {
                const CProduct& p = *productsToCheck[i];
                if (p.Name().isEmpty())
                    continue;  // refused as it stands (15703)
                parts << QStringLiteral("SELECT 1, CAST(? AS INTEGER) FROM Products WHERE Name = ? AND ProductGroupID = ? AND ProductID <> ?");
                values << place << p.Name() << p.ProductGroupID() << p.ProductID();
                if (!p.ProductSKUNumber().isEmpty()) {
                    parts << QStringLiteral("SELECT 2, CAST(? AS INTEGER) FROM Products WHERE \"ProductSKU#\" = ? AND ProductID <> ?");
                    values << place << p.ProductSKUNumber() << p.ProductID();
                }
                continue;
            }
            const CLength& l = *lengthsToCheck[i - productsToCheck.size()];
            // Unlike the other kinds, a row here is good news: the product exists and either shows
            // inventory as lengths or the length has a name.
            parts << QStringLiteral("SELECT 3, CAST(? AS INTEGER) FROM Products WHERE ProductID = ? AND (DisplayInvAsLength <> 0 OR ? <> 0)");
            values << place << l.ProductID() << (l.Name().isEmpty() ? 0 : 1);
            QString duplicate = QStringLiteral("SELECT 4, CAST(? AS INTEGER) FROM Lengths WHERE ");
            // Values must be added in the order of their question marks, so the place goes in
            // before the optional name and length.
            values << place;
            if (l.Name().isEmpty()) {
                duplicate += QStringLiteral("(Name = '' OR Name IS NULL)");
            } else {
                duplicate += QStringLiteral("Name = ?");
                values << l.Name();
            }
            if (l.Length() != 0.0f) {
                duplicate += QStringLiteral(" AND Length = ?");
                values << l.Length();
            } else {
                duplicate += QStringLiteral(" AND (Length = 0 OR Length IS NULL)");
            }
            duplicate += QStringLiteral(" AND ProductID = ? AND LengthsID <> ?");
            values << l.ProductID() << l.LengthsID();
            parts << duplicate;
        }
        std::set<int> refused, productFound;
        // A part made up only of unnamed products has no statement to run.
        if (!parts.isEmpty()) {
            db::Cursor rows(context.Database(), parts.join(QStringLiteral(" UNION ALL ")), values);
            while (rows.next()) {
                if (rows.intValue(0) == 3)
                    productFound.insert(rows.intValue(1));
                else
                    refused.insert(rows.intValue(1));
            }
        }
        for (size_t i = from; i < to; ++i) {
            const int place = static_cast<int>(i);
            if (i < productsToCheck.size()) {
                const auto& p = productsToCheck[i];
                // The name is tested again because an unnamed product was never queried and so
                // cannot be among the refused.
                open->products_.emplace(p, !p->Name().isEmpty() && !refused.count(place));
            } else {
                const auto& l = lengthsToCheck[i - productsToCheck.size()];
                // A length needs its kind 3 row and no kind 4 row; a missing product therefore
                // makes it invalid.
                open->rememberLength(l, productFound.count(place) && !refused.count(place));
            }
        }
    }
}

void CatalogueChecks::forget(ModelContext& context) {
    if (CatalogueChecks* open = context.catalogueChecks_) {
        open->products_.clear();
        open->lengths_.clear();
        open->validLengths_.clear();
    }
}

}  // namespace plankora
