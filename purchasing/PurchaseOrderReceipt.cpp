#include "PurchaseOrderReceipt.h"

#include "model/CProduct.h"
#include "model/LengthSaveBatch.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <algorithm>

namespace plankora {

PurchaseOrderReceipt::PurchaseOrderReceipt(ModelContext& context, std::shared_ptr<CPurchaseOrder> order)
    : context_(context), order_(std::move(order)) {}

PurchaseOrderReceipt::~PurchaseOrderReceipt() = default;

// All of them taken together; the first refused, in the lines' order, is
// the one named.
std::shared_ptr<CLength> PurchaseOrderReceipt::LockPOLengths() {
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

    // What the objects hold now, put back when the transaction rolls back.
    struct Header {
        int32_t key, status;
        QDate received;
        bool dirty;
        QVariant lastModified;
    } const header{po.key_, po.status_, po.dateReceived_, po.dirty_, po.lastModified_};
    std::vector<std::pair<std::shared_ptr<CPurchaseOrderDetail>, CPurchaseOrderDetail::SavedState>> lines;
    std::vector<std::pair<std::shared_ptr<CLength>, CLength::SavedState>> lengths;
    for (const auto& line : details) {
        lines.emplace_back(line, line->savedState());
        const auto length = line->Length();
        if (length && std::none_of(lengths.begin(), lengths.end(), [&](const auto& l) { return l.first == length; }))
            lengths.emplace_back(length, length->savedState());
    }
    auto undo = [&] {
        for (const auto& [length, saved] : lengths) {
            // A stock length first stored by this receipt leaves its product again.
            if (saved.key == -1 && !length->IsNew())
                if (auto product = context_.ProductGroups().GetProductByID(length->ProductID(), length->ProductGroupID()))
                    product->Lengths().Remove(length->LengthsID());
            length->restore(saved);
        }
        for (const auto& [line, saved] : lines)
            line->restore(saved);
        po.key_ = header.key;
        po.status_ = header.status;
        po.dateReceived_ = header.received;
        po.dirty_ = header.dirty;
        po.lastModified_ = header.lastModified;
    };

    refusedLine_.reset();
    // The lines saved before a refusal are clean, so the first dirty one refused.
    const auto firstDirty = [&]() -> std::shared_ptr<CPurchaseOrderDetail> {
        for (const auto& line : details)
            if (line->IsDirty())
                return line;
        return nullptr;
    };
    try {
        db::Transaction t(context_.Database());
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
            undo();
            return result;
        }
        t.commit();
        return 0;
    } catch (...) {
        undo();
        throw;
    }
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
