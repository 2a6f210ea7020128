#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace plankora {

class CLength;
class CProduct;
class ModelContext;

// While one is open, the check of a product or stock length that order items
// refer to unchanged (saved and not dirty) is made once per object and
// remembered: the items of an order, or of all the orders a deduction saves,
// share a few dozen catalogue objects, and each check asks the database
// whether another row has the same name. What such a check looks at changes
// only when a product or stock length is written or deleted, which forgets
// what was remembered. A scope opened inside another uses the outer one.
class CatalogueChecks {
public:
    explicit CatalogueChecks(ModelContext& context);
    ~CatalogueChecks();
    CatalogueChecks(const CatalogueChecks&) = delete;
    CatalogueChecks& operator=(const CatalogueChecks&) = delete;

    // The object's IsValid, remembered while a scope is open; a new or
    // dirty object, or one checked outside any scope, is checked each time.
    static bool isValid(ModelContext& context, const std::shared_ptr<CProduct>& product);
    static bool isValid(ModelContext& context, const std::shared_ptr<CLength>& length);
    // A product or stock length row was written or deleted: every object is
    // checked again at its next use.
    static void forget(ModelContext& context);
    // Checks the unchanged objects among these together, in one read, and
    // remembers what each check found, as isValid would have (nothing
    // outside any scope): the items about to be saved refer to them.
    static void checkTogether(ModelContext& context, const std::vector<std::shared_ptr<CProduct>>& products,
                              const std::vector<std::shared_ptr<CLength>>& lengths);
    // Whether the stock length was found valid in this scope, unchanged, and
    // has the name, length and product it had then: a change of its counts
    // alone changes nothing of what the check looks at.
    static bool knownValid(ModelContext& context, const std::shared_ptr<CLength>& length);

private:
    ModelContext& context_;
    bool owner_;
    // The objects are held, so no other object takes an address remembered here.
    std::map<std::shared_ptr<CProduct>, bool> products_;
    std::map<std::shared_ptr<CLength>, bool> lengths_;
    // What each length found valid looked like when it was checked.
    struct Checked {
        QString name;
        float length;
        int32_t productID;
    };
    std::map<std::shared_ptr<CLength>, Checked> validLengths_;
    void rememberLength(const std::shared_ptr<CLength>& length, bool valid);
};

}  // namespace plankora
