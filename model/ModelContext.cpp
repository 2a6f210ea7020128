#include "ModelContext.h"

#include "CCustomer.h"
#include "CProductGroup.h"

namespace plankora {

ModelContext::ModelContext(Prompter& prompter) : CoreContext(prompter) {}
ModelContext::~ModelContext() = default;

CProductGroupsCollection& ModelContext::ProductGroups() {
    if (!productGroups_) {
        productGroups_ = std::make_unique<CProductGroupsCollection>(*this);
        productGroups_->Load();
    }
    return *productGroups_;
}

CCustomersCollection& ModelContext::Customers() {
    if (!customers_) {
        customers_ = std::make_unique<CCustomersCollection>(*this);
        customers_->Load();
    }
    return *customers_;
}

}  // namespace plankora
