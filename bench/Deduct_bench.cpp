// Deduction of a large cut plan into a real dealer database, in one
// transaction: 30 products, one busier than the others, their cut items
// spread over ten orders that also ship whole hangers. Two sizes: 350
// patterns (120 cut items on the busiest product, 20 on each of the others)
// and 2,000 (694 and 114). Each run makes a fresh database and plan (not
// timed) and deducts it.

#include "cutting/CCutEngine.h"
#include "core/config/IniFile.h"
#include "core/context/COperator.h"
#include "core/schema/Schema.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace plankora;

namespace {

class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString&, Icon) override { told = text; }
    Answer ask(const QString&, const QString&, Buttons, Icon) override { return Answer::Cancel; }
    bool unexpectedError(const QString&, const QString&, bool) override { return false; }
    QString told;
};

constexpr int kProducts = 30;
constexpr int kOrders = 10;

// How many cut items the busiest product has, and each of the others.
struct PlanSize {
    int busiestCuts;
    int otherCuts;
};

// A dealer database in a folder of its own, named by a configuration folder
// of its own, with the catalogue and the orders of the plan.
struct Installation {
    QTemporaryDir dir;
    QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");

    Installation() {
        QDir().mkpath(dir.filePath("Database"));
        QDir().mkpath(dir.filePath("config"));
        schema::createDatabase(schema::Kind::Dealer, dir.filePath("Database/Plankora.mdb"));
        qputenv("PLANKORA_CONFIG_DIR", dir.filePath("config").toUtf8());
        IniFile ini(dir.filePath("config/Plankora.INI"));
        ini.write("DIRECTORIES", "Database", dir.filePath("Database") + "/");
    }
    ~Installation() { qputenv("PLANKORA_CONFIG_DIR", previousConfig); }
};

void fillCatalogueAndOrders(db::Database& d, const PlanSize& size) {
    const QDateTime now = QDateTime::currentDateTime();
    db::Transaction t(d);
    d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsCuttable, SawKerf) VALUES (1, 'Joists', 1, 0.125),"
              " (2, 'Hangers', 0, 0)");
    int32_t lengthID = 1;
    for (int p = 1; p <= kProducts; ++p) {
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, Increment, DisplayInvAsLength) VALUES (?, 1, ?, 1, 1)",
                  {p, QStringLiteral("Joist %1").arg(p)});
        for (const int feet : {12, 16, 20, 24, 28, 32})
            d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
                      " VALUES (?, '', ?, ?, 1, 1000, 2, ?)",
                      {lengthID++, feet * 12, p, now});
    }
    d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (100, 2, 'Hanger')");
    for (int h = 0; h < 3; ++h)
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
                  " VALUES (?, ?, 0, 100, 2, 1000, 2, ?)",
                  {1000 + h, QStringLiteral("H%1").arg(h + 1), now});
    d.execute("INSERT INTO Address (AddressID, Street) VALUES (1, '1 Mill Road')");
    d.execute("INSERT INTO Customer (CustomerID, Name) VALUES (1, 'Northwood Builders')");
    d.execute("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID) VALUES (1, 1, 'Main yard', 1)");
    for (int o = 1; o <= kOrders; ++o)
        d.execute("INSERT INTO \"Order\" (OrderID, Number, ShipDate, Status, ShipToAddressID, LocationID, DateEntered, LastModifiedBy,"
                  " LastModified) VALUES (?, ?, ?, 2, 1, 1, ?, 2, ?)",
                  {o, QStringLiteral("B-%1").arg(o), QDate(2026, 6, o), QDate(2026, 5, 1), now});
    // Cut items: the busiest product first, then the others, dealt out over
    // the orders in turn.
    int item = 0;
    for (int p = 1; p <= kProducts; ++p) {
        const int cuts = p == 1 ? size.busiestCuts : size.otherCuts;
        for (int c = 0; c < cuts; ++c, ++item)
            d.execute("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel) VALUES (?, ?, ?, 1, ?)",
                      {item % kOrders + 1, p, 60 + (c % 12) * 6, QStringLiteral("Cf%1").arg(c)});
    }
    for (int o = 1; o <= kOrders; ++o)
        for (int h = 0; h < 3; ++h)
            d.execute("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel) VALUES (?, ?, 4, 'H')", {o, 1000 + h});
    t.commit();
}

// Two cuts per pattern from 24 feet; every third pattern wastes its fall,
// every fifth ships it as pencil trim, the others return it to stock.
void buildPlan(ModelContext& ctx, CCutEngine& engine) {
    for (int o = 1; o <= kOrders; ++o) {
        auto order = std::make_shared<COrder>(ctx);
        if (order->Load(o) != 0)
            throw std::runtime_error("order missing");
        engine.OrdersToBeCut().Add(order);
    }
    std::map<int32_t, std::vector<std::shared_ptr<COrderDetail>>> itemsByProduct;
    for (const auto& order : engine.OrdersToBeCut())
        for (const auto& item : order->OrderDetails())
            if (const auto product = item->ProductRefAsProduct())
                itemsByProduct[product->ProductID()].push_back(item);
    int n = 0;
    for (auto& [productID, items] : itemsByProduct) {
        const auto product = ctx.ProductGroups().GetProductByID(productID);
        const auto cutProduct = CutProduct::FromCatalogue(ctx, product);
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
            pattern->setPullLength(288);
            pattern->setPullQty(1);
            pattern->setIsWaste(n % 3 == 0);
            pattern->setIsPencilTrim(n % 5 == 0);
            engine.CutPatterns().Add(pattern);
        }
    }
}

void BM_DeductLargePlan(benchmark::State& state) {
    size_t patterns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto inst = std::make_unique<Installation>();
        SilentPrompter prompter;
        ModelContext ctx(prompter);
        auto op = std::make_shared<COperator>(ctx);
        op->Load(2);
        ctx.setOperator(op);
        fillCatalogueAndOrders(ctx.Database(), {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
        CCutEngine engine(ctx);
        buildPlan(ctx, engine);
        patterns = static_cast<size_t>(engine.CutPatterns().Count());
        state.ResumeTiming();
        if (engine.DeductFromInventory("Ship", "Cut") != CCutEngine::DeductResult::Deducted)
            state.SkipWithError(prompter.told.toUtf8().constData());
        state.PauseTiming();
        ctx.Database().close();
        inst.reset();
        state.ResumeTiming();
    }
    state.counters["patterns"] = static_cast<double>(patterns);
}

}  // namespace

BENCHMARK(BM_DeductLargePlan)->Args({120, 20})->Args({694, 114})->Unit(benchmark::kMillisecond)->Iterations(5);
