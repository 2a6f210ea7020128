#include "ModelContext.h"

#include "CCustomer.h"
#include "CProductGroup.h"

namespace plankora {

ModelContext::ModelContext(Prompter& prompter) : CoreContext(prompter) {}
ModelContext::~ModelContext() = default;

// Kept only once loaded whole: a load that fails is tried again at the next
// use instead of leaving part of the rows as if they were all.
CProductGroupsCollection& ModelContext::ProductGroups() {
    if (!productGroups_) {
        auto groups = std::make_unique<CProductGroupsCollection>(*this);
        groups->Load();
        productGroups_ = std::move(groups);
    }
    return *productGroups_;
}

CCustomersCollection& ModelContext::Customers() {
    if (!customers_) {
        auto customers = std::make_unique<CCustomersCollection>(*this);
        customers->Load();
        customers_ = std::move(customers);
    }
    return *customers_;
}

}  // namespace plankora
