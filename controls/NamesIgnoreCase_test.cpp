// Names are compared ignoring letter case and keeping accents, the same on
// a file and on a server: a name typed in another case finds the row and is
// refused as a second one; a letter with an accent is another letter.

#include "controls/frmFind.h"
#include "model/testsupport/OrderTestFixture.h"

using namespace plankora;

namespace {

class NamesIgnoreCase : public test::OrderTest {};

TEST_F(NamesIgnoreCase, OneNameInAnyCaseAccentsKept) {
    ctx.SaveGlobalDefault("AppOpenOrderDate", QDate(2026, 1, 1));
    const struct {
        const char* stored;
        const char* typed;
        bool same;
    } cases[] = {
        {"Cedar Depot", "cEDAR dEPOT", true},
        {"Épinette Ltée", "ÉPINETTE LTÉE", true},
        {"Scierie Ça Va", "scierie ça va", true},
        {"Дуб и Сосна", "ДУБ И СОСНА", true},
        {"Weiße Tanne", "WEIẞE TANNE", true},  // the capital sharp s is the small one's capital
        {"Straße Holz", "STRASSE HOLZ", false},  // but ss is another spelling, not another case
        {"Pin Érable", "pin erable", false},
        {"Pin Blanc", "pin blanç", false},
    };
    int day = 1;
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);

        auto customer = std::make_shared<CCustomer>(ctx);
        customer->setName(stored);
        ASSERT_EQ(customer->save(), 0);
        auto order = newOrder(QStringLiteral("N-%1").arg(day), newLocation(*customer, "Yard")->LocationID());
        order->setShipDate(QDate(2026, 3, day++));
        ASSERT_EQ(order->save(), 0);

        // Find, by the whole name, and by its beginning in any case.
        const auto finds = [&](const QString& search) {
            OrderSearchCriteria criteria{{}, {}, {}, search, {}};
            OrderSearch find(ctx);
            EXPECT_TRUE(find.Run(criteria));
            for (const auto& f : find.found())
                if (f.customerID == customer->CustomerID())
                    return true;
            return false;
        };
        EXPECT_EQ(finds(typed), c.same);
        EXPECT_TRUE(finds(stored.left(3).toUpper()));
        EXPECT_TRUE(finds(stored.left(3).toLower()));

        // A second customer or product group of the name in another case is refused.
        CCustomer twin(ctx);
        twin.setName(typed);
        EXPECT_EQ(twin.save(), c.same ? CCustomer::kDuplicateName : 0);

        auto group = std::make_shared<CProductGroup>(ctx);
        group->setName(stored);
        group->setSawKerf(0.125f);
        ASSERT_EQ(group->save(), 0);
        CProductGroup otherGroup(ctx);
        otherGroup.setName(typed);
        EXPECT_EQ(otherGroup.Validate(), c.same ? 15602 : 0);

        // A product of the group found by its name in another case.
        auto product = std::make_shared<CProduct>(ctx);
        product->setProductGroupID(group->ProductGroupID());
        product->setName(stored);
        ASSERT_EQ(product->save(), 0);
        CProduct otherProduct(ctx);
        otherProduct.setProductGroupID(group->ProductGroupID());
        otherProduct.setName(typed);
        EXPECT_EQ(otherProduct.Validate(), c.same ? 15702 : 0);
    }
}

}  // namespace
