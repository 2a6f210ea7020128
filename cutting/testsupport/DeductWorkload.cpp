/*
 * Builds the dealer data and the cut plan that a deduction is run on. fillCatalogueAndOrders
 * writes the catalogue, stock and orders as plain rows. buildPlan reads those orders back through
 * the model and pairs their cut items into patterns held by the engine. newOrder makes a further
 * order in memory from the same catalogue. The row numbers tie the three together: joist products
 * are 1 to kProducts, the hanger lengths 1000 to 1002 and the orders 1 to kOrders, so the database
 * has to be filled before the other two can look anything up.
 */
#include "DeductWorkload.h"

#include "cutting/CCutEngine.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <QDate>
#include <QDateTime>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace plankora::deductwork {

void fillCatalogueAndOrders(db::Database& d, const PlanSize& size) {
    const QDateTime now = QDateTime::currentDateTime();
    db::Transaction t(d);
    d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsCuttable, SawKerf) VALUES (1, 'Joists', 1, 0.125),"
              " (2, 'Hangers', 0, 0)");
    // Runs on across the products: 30 products of six lengths take 1 to 180, well below the
    // hangers' 1000. More products or lengths must stay below that too.
    int32_t lengthID = 1;
    for (int p = 1; p <= kProducts; ++p) {
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, Increment, DisplayInvAsLength) VALUES (?, 1, ?, 1, 1)",
                  {p, QStringLiteral("Joist %1").arg(p)});
        // Lengths are stored in inches, so 24 feet becomes 288, the kPullLength that buildPlan
        // looks for. Without that entry the patterns would have no stock length to pull.
        for (const int feet : {12, 16, 20, 24, 28, 32})
            d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
                      " VALUES (?, '', ?, ?, 1, ?, 2, ?)",
                      {lengthID++, feet * 12, p, kStockPieces, now});
    }
    d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (100, 2, 'Hanger')");
    for (int h = 0; h < 3; ++h)
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
                  " VALUES (?, ?, 0, 100, 2, ?, 2, ?)",
                  {1000 + h, QStringLiteral("H%1").arg(h + 1), kStockPieces, now});
    d.execute("INSERT INTO Address (AddressID, Street) VALUES (1, '1 Mill Road')");
    d.execute("INSERT INTO Customer (CustomerID, Name) VALUES (1, 'Northwood Builders')");
    d.execute("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID) VALUES (1, 1, 'Main yard', 1)");
    // The order number doubles as the day of a 30-day month, so kOrders cannot go above 30 without
    // giving invalid ship dates.
    for (int o = 1; o <= kOrders; ++o)
        d.execute("INSERT INTO \"Order\" (OrderID, Number, ShipDate, Status, ShipToAddressID, LocationID, DateEntered, LastModifiedBy,"
                  " LastModified) VALUES (?, ?, ?, 2, 1, 1, ?, 2, ?)",
                  {o, QStringLiteral("B-%1").arg(o), QDate(2026, 6, o), QDate(2026, 5, 1), now});
    // Cut items: the busiest product first, then the others, dealt out over
    // the orders in turn.
    int item = 0;
    for (int p = 1; p <= kProducts; ++p) {
        const int cuts = p == 1 ? size.busiestCuts : size.otherCuts;
        // The item count is not reset between products, so the dealing carries on where the last
        // product stopped: after 25 cuts of product 1, product 2 starts at order 6. Lengths run
        // from 60 to 126 inches, so two of the longest make 252 and still fit a 288 inch piece
        // with their saw kerfs.
        for (int c = 0; c < cuts; ++c, ++item)
            d.execute("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel) VALUES (?, ?, ?, 1, ?)",
                      {item % kOrders + 1, p, 60 + (c % 12) * 6, QStringLiteral("Cf%1").arg(c)});
    }
    for (int o = 1; o <= kOrders; ++o)
        for (int h = 0; h < 3; ++h)
            d.execute("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel) VALUES (?, ?, ?, 'H')",
                      {o, 1000 + h, kHangersPerLine});
    t.commit();
}

int buildPlan(ModelContext& ctx, CCutEngine& engine) {
    for (int o = 1; o <= kOrders; ++o) {
        auto order = std::make_shared<COrder>(ctx);
        if (order->Load(o) != 0)
            throw std::runtime_error("order missing");
        engine.OrdersToBeCut().Add(order);
    }
    // Whole hangers give no product here and stay out of the plan. The map keeps products in
    // ascending number, which makes the pattern numbering repeatable.
    std::map<int32_t, std::vector<std::shared_ptr<COrderDetail>>> itemsByProduct;
    for (const auto& order : engine.OrdersToBeCut())
        for (const auto& item : order->OrderDetails())
            if (const auto product = item->ProductRefAsProduct())
                itemsByProduct[product->ProductID()].push_back(item);
    int n = 0;
    for (auto& [productID, items] : itemsByProduct) {
        const auto product = ctx.ProductGroups().GetProductByID(productID);
        const auto cutProduct = CutProduct::FromCatalogue(ctx, product);
        std::shared_ptr<CLength> pulled;
        for (const auto& length : product->Lengths())
            if (length->Length() == kPullLength)
                pulled = length;
        // Items are taken two at a time and an odd last one gets no pattern: 7 items give 3
        // patterns. The count n runs on over all products.
        for (size_t i = 0; i + 1 < items.size(); i += 2, ++n) {
            auto pattern = std::make_shared<cCutPattern>(&engine.settings());
            pattern->setProduct(cutProduct);
            for (const auto& item : {items[i], items[i + 1]}) {
                auto cut = std::make_shared<cCutOrder>();
                cut->setLength(item->DesiredLength());
                cut->setQty(1);
                cut->setProduct(cutProduct);
                cut->setOrderDetail(item);
                pattern->AddCut(cut);
            }
            pattern->setPullLength(kPullLength);
            pattern->setPullQty(1);
            pattern->setPulledStockLength(pulled);
            // Both flags go by the running number, so patterns 0, 15, 30 and so on carry the two
            // together.
            pattern->setIsWaste(n % 3 == 0);
            pattern->setIsPencilTrim(n % 5 == 0);
            engine.CutPatterns().Add(pattern);
        }
    }
    return n;
}

std::shared_ptr<COrder> newOrder(ModelContext& ctx, const QString& number, int items, int wholeEvery) {
    auto order = std::make_shared<COrder>(ctx);
    order->setNumber(number);
    order->setLocationID(1);
    for (int i = 0; i < items; ++i) {
        auto item = std::make_shared<COrderDetail>(ctx);
        // With wholeEvery at 5, items 4, 9 and 14 are hangers; at 1 every item is. It must not be
        // 0, as it divides here.
        if (i % wholeEvery == wholeEvery - 1) {
            item->setProductRef(ctx.ProductGroups().GetLengthByID(1000 + i % 3));
        } else {
            item->setProductRef(ctx.ProductGroups().GetProductByID(1 + i % kProducts));
            item->setDesiredLength(static_cast<float>(60 + (i % 12) * 6));
        }
        item->setQty(static_cast<int16_t>(1 + i % 4));
        item->setPlotLabel(QStringLiteral("Cf%1").arg(i));
        order->OrderDetails().Add(item);
    }
    return order;
}

}  // namespace plankora::deductwork
