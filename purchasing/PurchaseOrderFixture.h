#pragma once

// A dealer database with a small catalogue for the purchase-order tests:
// joists sold in bundles of 10, a second joist, and hangers whose stock
// lengths are named pieces.

#include "purchasing/CPurchaseOrder.h"
#include "purchasing/PurchaseOrderReceipt.h"

#include "model/testsupport/OrderTestFixture.h"

namespace plankora::test {

// What the stored lines of the open purchase orders book on a stock length,
// in pieces: what its on-order count must hold.
inline const QString kOpenLinesBookSql = QStringLiteral(
    "SELECT COALESCE(SUM(CASE WHEN d.Bundles <> 0 THEN d.NumOrdered * p.PiecesPerBundle ELSE d.NumOrdered END), 0)"
    " FROM PODetails d JOIN PO o ON o.PurchaseOrderID = d.PurchaseOrderID JOIN Lengths l ON l.LengthsID = d.LengthID"
    " JOIN Products p ON p.ProductID = l.ProductID WHERE o.Status = 1 AND d.LengthID = ?");

class PurchaseOrderTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        auto& d = ctx.Database();
        d.execute("UPDATE Products SET PiecesPerBundle = 10, DisplayInvAsLength = 1 WHERE ProductID = 10");
        d.execute("UPDATE Products SET DisplayInvAsLength = 1 WHERE ProductID = 11");
        d.execute("UPDATE Products SET PiecesPerBundle = 4 WHERE ProductID = 30");
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (101, '', 240, 10, 1, 0), (110, '', 288, 11, 1, 2)");
        d.execute("UPDATE Lengths SET LastModified = '2026-01-05T08:00:00.000', LastModifiedBy = ?", {anna->OperatorID()});
    }

    std::shared_ptr<CPurchaseOrder> newPO(const QString& number, ModelContext* c = nullptr) {
        auto po = std::make_shared<CPurchaseOrder>(c ? *c : ctx);
        po->setPONumber(number);
        po->setVendorName("Timberline Supply");
        po->setContactName("Dana");
        return po;
    }
    std::shared_ptr<CPurchaseOrderDetail> addLine(CPurchaseOrder& po, int32_t lengthID, int16_t qty, bool bundles,
                                                  ModelContext* c = nullptr) {
        auto line = std::make_shared<CPurchaseOrderDetail>(c ? *c : ctx);
        line->setNumOrdered(qty);
        line->setIsBundles(bundles);
        line->setLength(stockLength(lengthID, c));
        po.Details().Add(line);
        return line;
    }
    int onOrder(int32_t lengthID) { return count("SELECT NumOnOrder FROM Lengths WHERE LengthsID = ?", {lengthID}); }
    int openLinesBook(int32_t lengthID) { return count(kOpenLinesBookSql, {lengthID}); }
    int inStock(int32_t lengthID) { return count("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {lengthID}); }
};

}  // namespace plankora::test
