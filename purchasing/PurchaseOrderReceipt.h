#pragma once

#include "CPurchaseOrder.h"

#include <QString>

#include <memory>
#include <optional>

namespace plankora {

// Receiving a purchase order into stock. The stock lengths of its lines are
// locked first and stay locked until the receipt ends; the order as it
// stands, the stock moved by every line, the closed status and the received
// counts are written in one transaction, so a failure writes nothing and
// leaves the objects as they were.
class PurchaseOrderReceipt {
public:
    PurchaseOrderReceipt(ModelContext& context, std::shared_ptr<CPurchaseOrder> order);
    ~PurchaseOrderReceipt();
    PurchaseOrderReceipt(const PurchaseOrderReceipt&) = delete;
    PurchaseOrderReceipt& operator=(const PurchaseOrderReceipt&) = delete;

    // Locks the product of every line's stock length for the operator. The
    // first refused length is given back (the locks taken so far released);
    // none when all are held.
    std::shared_ptr<CLength> LockPOLengths();
    // Releases the locks the lines' stock lengths hold; why they were left
    // to the next lock statement, if they were (ClearDBLocks).
    std::optional<QString> ReleasePOLengthLocks();

    // Receives the order: with entire, every line is received in full; else
    // the lines' received counts stand. 0 when written; a line's refusal
    // (a result code of the stock length's save) otherwise, with nothing
    // written; kReceivedAlready for an order the dealer database has closed
    // (a receipt of it whose answer was lost, kept after all). The
    // object-error base plus 16001 (the number is taken) and database errors
    // are raised, likewise with nothing written.
    static constexpr int32_t kReceivedAlready = 10533;
    int32_t Receive(bool entire);
    // The line whose stock length refused the last Receive, or none.
    std::shared_ptr<CPurchaseOrderDetail> refusedLine() const { return refusedLine_; }

    // Whether a line was received short of what it ordered.
    static bool HasShortfall(CPurchaseOrder& received);
    // A new open order with the received order's vendor and contact and a
    // line for every shortfall, in the line's unit; its pieces are booked on
    // order again in memory. None when nothing fell short.
    static std::shared_ptr<CPurchaseOrder> MakeFollowUp(ModelContext& context, CPurchaseOrder& received);

private:
    ModelContext& context_;
    std::shared_ptr<CPurchaseOrder> order_;
    std::shared_ptr<CPurchaseOrderDetail> refusedLine_;
};

}  // namespace plankora
