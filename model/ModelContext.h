#pragma once

#include "core/context/CoreContext.h"

#include <memory>

namespace plankora {

class CProductGroupsCollection;

// The core context with the dealer's catalogue cache: product groups, which
// own their products, which own their stock lengths. Loaded on first use and
// then held; order items, cut orders and patterns share its objects.
class ModelContext : public CoreContext {
public:
    explicit ModelContext(Prompter& prompter);
    ~ModelContext() override;

    CProductGroupsCollection& ProductGroups();

private:
    std::unique_ptr<CProductGroupsCollection> productGroups_;
};

}  // namespace plankora
