#include "PurchaseOrderReceipt.h"

#include "model/CProduct.h"
#include "model/LengthSaveBatch.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include "core/context/SaveScope.h"

#include <algorithm>

namespace plankora {

PurchaseOrderReceipt::PurchaseOrderReceipt(ModelContext& context, std::shared_ptr<CPurchaseOrder> order)
    : context_(context), order_(std::move(order)) {}

PurchaseOrderReceipt::~PurchaseOrderReceipt() = default;

// All of them taken together; the first refused, in the lines' order, is
// the one named.
std::shared_ptr<CLength> PurchaseOrderReceipt::LockPOLengths() {
    // The lines as stored, should a save or delete of them in doubt have
    // been kept: a line deleted after all locks nothing.
    order_->settleOwnSave();
    std::vector<CEntity*> lengths;
    std::vector<std::shared_ptr<CLength>> held;
    for (const auto& line : order_->Details())
        if (const auto length = line->Length(); length && !length->Locked()) {
            lengths.push_back(length.get());
            held.push_back(length);
        }
    CEntity* refused = CEntity::LockRecords(context_, lengths);
    if (!refused)
        return nullptr;
    ReleasePOLengthLocks();
    for (const auto& length : held)
        if (length.get() == refused)
            return length;
    return nullptr;
}

std::optional<QString> PurchaseOrderReceipt::ReleasePOLengthLocks() {
    std::vector<CEntity*> release;
    for (const auto& line : order_->Details())
        if (const auto length = line->Length(); length && length->Locked())
            release.push_back(length.get());
    return CEntity::ReleaseLocks(context_, release);
}

int32_t PurchaseOrderReceipt::Receive(bool entire) {
    CPurchaseOrder& po = *order_;
    auto& details = po.Details();

    refusedLine_.reset();
    // The lines saved before a refusal are clean, so the first dirty one refused.
    const auto firstDirty = [&]() -> std::shared_ptr<CPurchaseOrderDetail> {
        for (const auto& line : details)
            if (line->IsDirty())
                return line;
        return nullptr;
    };
    // Each object as stored, should a receipt or save of it in doubt have
    // been kept after all, before the receipt registers what it holds.
    po.settleOwnSave();
    for (const auto& line : details) {
        line->settleOwnSave();
        if (const auto length = line->Length())
            length->settleOwnSave();
    }
    SaveScope t(context_);
    // Read under the save's write lock, so that no other receipt of it comes
    // between.
    if (!po.IsNew() && po.storedStatus() == CPurchaseOrder::kStatusClosed)
        return kReceivedAlready;
    // What the objects hold now, put back should the receipt roll back,
    // and taken again should it prove kept after all.
    po.keepForRollback(po.key_);
    po.keepForRollback(po.status_);
    po.keepForRollback(po.dateReceived_);
    po.keepForRollback(po.dirty_);
    po.keepForRollback(po.lastModified_);
    std::vector<std::shared_ptr<CLength>> lengths;
    for (const auto& line : details) {
        line->keepStateForRollback();
        const auto length = line->Length();
        if (!length || std::find(lengths.begin(), lengths.end(), length) != lengths.end())
            continue;
        lengths.push_back(length);
        length->keepStateForRollback();
        // A stock length first stored by this receipt leaves its product
        // again (put back before the length's own state, which forgets
        // its key).
        if (length->IsNew())
            SaveScope::remember(context_, [this, length] {
                if (!length->IsNew())
                    if (auto product = context_.ProductGroups().GetProductByID(length->ProductID(), length->ProductGroupID()))
                        product->Lengths().Remove(length->LengthsID());
            });
    }
    int32_t result = po.save(true);
    if (result != 0)
        refusedLine_ = firstDirty();
    if (result == 0) {
        // The stock lengths are checked as their saves check them when
        // a line first changes them, and written together, each once
        // with its last counts: the receipt holds their locks.
        LengthSaveBatch stock(context_);
        for (const auto& line : details)
            if (const auto length = line->Length())
                stock.expect(length->ProductID());
        for (const auto& line : details) {
            if (entire)
                line->setNumRecieved(line->NumOrdered());
            if ((result = line->RecieveInto(stock)) != 0) {
                refusedLine_ = line;
                break;
            }
        }
        if (result == 0 && (result = stock.write()) != 0)
            for (const auto& line : details)
                if (line->Length() == stock.refused()) {
                    refusedLine_ = line;
                    break;
                }
    }
    if (result == 0) {
        po.status_ = CPurchaseOrder::kStatusClosed;
        po.dateReceived_ = QDate::currentDate();
        po.dirty_ = true;
        if ((result = po.save(true)) != 0)
            refusedLine_ = firstDirty();
    }
    if (result != 0) {
        t.rollback();
        return result;
    }
    t.commit();
    return 0;
}

bool PurchaseOrderReceipt::HasShortfall(CPurchaseOrder& received) {
    const auto& details = received.Details();
    return std::any_of(details.begin(), details.end(),
                       [](const auto& line) { return line->NumRecieved() < line->NumOrdered(); });
}

std::shared_ptr<CPurchaseOrder> PurchaseOrderReceipt::MakeFollowUp(ModelContext& context, CPurchaseOrder& received) {
    if (!HasShortfall(received))
        return nullptr;
    auto followUp = std::make_shared<CPurchaseOrder>(context);
    followUp->setContactName(received.ContactName());
    followUp->setVendorName(received.VendorName());
    auto& lines = followUp->Details();
    for (const auto& line : received.Details()) {
        if (line->NumRecieved() >= line->NumOrdered())
            continue;
        auto missing = std::make_shared<CPurchaseOrderDetail>(context);
        missing->setNumOrdered(static_cast<int16_t>(line->NumOrdered() - line->NumRecieved()));
        missing->setIsBundles(line->IsBundles());
        missing->setLength(line->Length());
        lines.Add(missing);
    }
    return followUp;
}

}  // namespace plankora
