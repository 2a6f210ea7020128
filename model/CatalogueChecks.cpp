#include "CatalogueChecks.h"

#include "CLength.h"
#include "CProduct.h"
#include "ModelContext.h"

namespace plankora {

namespace {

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

CatalogueChecks::CatalogueChecks(ModelContext& context) : context_(context), owner_(context.catalogueChecks_ == nullptr) {
    if (owner_)
        context_.catalogueChecks_ = this;
}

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
    return remembered(open ? &open->lengths_ : nullptr, length);
}

void CatalogueChecks::forget(ModelContext& context) {
    if (CatalogueChecks* open = context.catalogueChecks_) {
        open->products_.clear();
        open->lengths_.clear();
    }
}

}  // namespace plankora
