#include "ModelContext.h"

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

}  // namespace plankora
