// The long writes of a workstation on a slow link (a dealer database on the
// server reached through the test proxy, with a latency): sent in batches,
// they store exactly what they store next to the server, and a refusal or a
// lost connection in the middle of a batch keeps nothing of it.

#include "cutting/CCutEngine.h"
#include "cutting/testsupport/DeductWorkload.h"

#include "core/context/COperator.h"
#include "core/db/Cursor.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestTriggers.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace plankora;

namespace {

using namespace std::chrono_literals;

// A workstation on a new installation whose dealer database holds the
// deduction's catalogue and orders (a small plan), operator 2 logged in; on
// the server it reaches the database through the proxy.
struct Workstation {
    Workstation() {
        if (test::dealerOnServer())
            proxy = &inst.dealerThroughProxy();
        ctx.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(ctx);
        op->Load(2);
        ctx.setOperator(op);
        deductwork::fillCatalogueAndOrders(ctx.Database(), {12, 2});
        ctx.ProductGroups().Refresh();
    }

    // A new order of the first location: cut items of every joist, and
    // whole hangers every fifth item.
    std::shared_ptr<COrder> order(const QString& number, int items) { return deductwork::newOrder(ctx, number, items, 5); }

    // Every row of every table, times of day left out (they are the
    // moment's), sorted.
    QStringList dump() {
        QStringList out;
        db::Database& d = ctx.Database();
        for (const QString& table : d.tableNames()) {
            db::Cursor rows(d, QStringLiteral("SELECT * FROM %1").arg(d.quoteName(table)));
            const int columns = rows.fieldCount();
            while (rows.next()) {
                QStringList cells;
                for (int i = 0; i < columns; ++i) {
                    const QVariant v = rows.value(i);
                    cells << (v.metaType().id() == QMetaType::QDateTime ? QStringLiteral("<time>")
                              : v.isNull()                               ? QStringLiteral("<null>")
                                                                         : v.toString());
                }
                out << table + QStringLiteral(": ") + cells.join(QStringLiteral(" | "));
            }
        }
        out.sort();
        return out;
    }
    int count(const QString& sql, const QVariantList& params = {}) {
        db::Cursor rows(ctx.Database(), sql, params);
        return rows.next() ? rows.intValue(0) : -1;
    }
    std::string told() const { return prompter.messages.empty() ? std::string() : prompter.messages.back().text.toStdString(); }

    test::TestInstallation inst;
    test::ServerProxy* proxy = nullptr;
    test::ScriptedPrompter prompter;
    ModelContext ctx{prompter};
};

// An order of 40 items saved new and then with every item changed, and the
// deduction of a plan of the orders; what is stored afterwards.
QStringList daysWrites(Workstation& w) {
    auto big = w.order(QStringLiteral("S-1"), 40);
    EXPECT_EQ(big->save(true), 0);
    for (const auto& item : big->OrderDetails())
        item->setQty(static_cast<int16_t>(item->Qty() + 1));
    big->setDescription(QStringLiteral("every item changed"));
    EXPECT_EQ(big->save(false), 0);
    CCutEngine engine(w.ctx);
    deductwork::buildPlan(w.ctx, engine);
    EXPECT_EQ(engine.DeductFromInventory(QStringLiteral("Ship"), QStringLiteral("Cut")), CCutEngine::DeductResult::Deducted)
        << w.told();
    return w.dump();
}

// Through a link of 15 ms each way the writes store the same rows, keys
// and locks as next to the server.
TEST(SlowLink, WritesOverASlowLinkStoreWhatTheyStoreNextToTheServer) {
    if (!test::dealerOnServer())
        GTEST_SKIP() << "a file has no network";
    QStringList nextToServer;
    {
        Workstation w;
        nextToServer = daysWrites(w);
    }
    Workstation w;
    w.proxy->setLatency(15ms);
    const QStringList overSlowLink = daysWrites(w);
    EXPECT_GT(overSlowLink.size(), 100);
    EXPECT_EQ(overSlowLink, nextToServer);
}

// A refusal in the middle of the batch of an order's items (a rule of the
// database on one item), and on a server the connection lost there: the
// save keeps nothing of the order, and the next save of the same order
// stores it once.
TEST(SlowLink, ARefusalInTheMiddleOfABatchKeepsNothingOfTheSave) {
    struct Case {
        const char* name;
        bool serverOnly;
        std::function<void(Workstation&)> fault;
        std::function<void(Workstation&)> mend;
    };
    const Case cases[] = {
        {"a rule refuses an item", false,
         [](Workstation& w) {
             test::addRefusingTrigger(w.ctx.Database(), "RefuseItem", "BEFORE INSERT", "CuttableOrderDetails",
                                      "NEW.PlotLabel = 'Cf20'", "item refused");
         },
         [](Workstation& w) { test::dropTrigger(w.ctx.Database(), "RefuseItem", "CuttableOrderDetails"); }},
        {"the connection lost", true,
         [](Workstation& w) {
             test::detail::addServerTrigger(w.ctx.Database(), "CutHere", "BEFORE INSERT", "CuttableOrderDetails",
                                            "IF NEW.PlotLabel = 'Cf20' THEN PERFORM pg_terminate_backend(pg_backend_pid()); END IF;");
         },
         [](Workstation& w) { test::dropTrigger(w.ctx.Database(), "CutHere", "CuttableOrderDetails"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serverOnly && !test::dealerOnServer())
            continue;
        Workstation w;
        if (w.proxy)
            w.proxy->setLatency(5ms);
        c.fault(w);
        auto big = w.order(QStringLiteral("S-1"), 40);
        EXPECT_ANY_THROW(big->save(true));
        c.mend(w);
        // Nothing of the order, its items, its links or its lock.
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'S-1'"), 0);
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE PlotLabel LIKE 'Cf%' AND OrderID > 10"), 0);
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderID > 10"), 0);
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM ResourceLocks"), 0);
        EXPECT_TRUE(big->IsNew());
        for (const auto& item : big->OrderDetails())
            EXPECT_TRUE(item->IsNew());
        // Saved again, it is stored once.
        EXPECT_EQ(big->save(false), 0) << w.told();
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'S-1'"), 1);
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ?", {big->OrderID()}), 32);
        EXPECT_EQ(w.count("SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderID = ?", {big->OrderID()}), 8);
    }
}

}  // namespace
