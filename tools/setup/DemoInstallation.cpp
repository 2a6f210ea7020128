#include "DemoInstallation.h"

#include "Installation.h"
#include "LayOutJournal.h"

#include "core/config/IniFile.h"
#include "core/context/COperator.h"
#include "core/text/LengthText.h"
#include "cutting/CCutEngine.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "tools/stockmend/StockmendRun.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <vector>

namespace plankora::setup {

namespace {

void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A save of the model that was refused, as a failure of the demo.
void saved(ModelContext& context, int32_t code, const QString& what) {
    if (code != 0)
        fail(QStringLiteral("the demo could not save %1: %2").arg(what, context.GetMessage(code)));
}

// A length as an operator types it, in inches.
float typedLength(const QString& text) {
    const LengthReading read = readLength(text, LengthUnit::DecimalInches, DefaultInput::Inches);
    if (read.inches <= 0)
        fail(QStringLiteral("the demo length %1 cannot be read").arg(text));
    return static_cast<float>(read.inches);
}

// The stock lengths (in feet) and counts of a cut product, by its group.
struct StockPlan {
    QString groupStart;  // the start of the group's name
    std::vector<std::pair<int, int>> feetAndCounts;
};
const std::vector<StockPlan> kStock = {
    {QStringLiteral("Ostrel"), {{24, 40}, {32, 30}, {40, 20}, {48, 10}}},
    {QStringLiteral("Brevalt"), {{20, 12}, {24, 10}, {32, 6}}},
    {QStringLiteral("Quennor"), {{16, 60}, {24, 20}}},
};

struct DemoItem {
    QString product;  // the product's name in the sample catalogue
    QString typed;    // the length as typed
    int16_t qty;
    QString label;
    bool blocking = false;  // cut from the off-cuts between the blocking limits
};
struct DemoOrder {
    QString number;
    int customer;  // 0 or 1
    QString description;
    int shipInDays;
    std::vector<DemoItem> items;
};

std::shared_ptr<CProduct> productNamed(ModelContext& context, const QString& name) {
    for (const auto& group : context.ProductGroups())
        for (const auto& product : group->Products())
            if (product->Name() == name)
                return product;
    fail(QStringLiteral("the sample catalogue has no product %1").arg(name));
    return nullptr;
}

}  // namespace

QString defaultDemoFolder() { return defaultInstallFolder() + QStringLiteral("-demo"); }

QString demoConfigFolder(const QString& demoFolder) {
    return QDir(QFileInfo(demoFolder).absoluteFilePath()).filePath(QStringLiteral("config"));
}

QStringList fillDemo(ModelContext& context) {
    QStringList done;
    auto admin = std::make_shared<COperator>(context);
    saved(context, admin->Load(kFirstAdministrator), QStringLiteral("the first administrator"));
    context.setOperator(admin);

    // Product numbers for every product, group by group: a dealer types them
    // in the quick entry of an order's items.
    context.ProductGroups().Refresh();
    int groupNumber = 0;
    for (const auto& group : context.ProductGroups()) {
        ++groupNumber;
        int productNumber = 0;
        for (const auto& product : group->Products()) {
            ++productNumber;
            if (!product->ProductSKUNumber().isEmpty())
                continue;
            product->setProductSKUNumber(QStringLiteral("%1").arg(groupNumber * 100 + productNumber));
            saved(context, product->save(), product->Name());
        }
        done << QStringLiteral("numbered the products of %1").arg(group->Name());

        if (!group->IsCuttable())
            continue;
        // The yard's cut settings (Tools > Defaults): a saw cut an eighth of
        // an inch wide, up to two feet of each piece written off as waste.
        if (group->SawKerf() == 0 && group->MaxWaste() == 0) {
            group->setSawKerf(0.125f);
            group->setMaxWaste(24);
            saved(context, group->save(), group->Name());
        }
        for (const auto& plan : kStock) {
            if (!group->Name().startsWith(plan.groupStart))
                continue;
            for (const auto& product : group->Products()) {
                for (const auto& [feet, count] : plan.feetAndCounts) {
                    auto length = std::make_shared<CLength>(context);
                    length->setProductID(product->ProductID());
                    length->setProductGroupID(group->ProductGroupID());
                    length->setLength(static_cast<float>(feet * 12));
                    length->setNumberInStock(count);
                    saved(context, length->save(), product->Name());
                }
                product->RefreshLengths();
            }
            done << QStringLiteral("stocked %1").arg(group->Name());
        }
    }

    // The blocking limits (Tools > Defaults, Cut Defaults): off-cuts from one
    // to eight feet are cut into the orders' blocking.
    CCutEngine engine(context);
    if (engine.MaxBlocking() <= 0) {
        engine.setMinBlocking(12);
        engine.setMaxBlocking(96);
        done << QStringLiteral("set the blocking limits to 1' and 8'");
    }

    // Two customers with a job site each.
    struct DemoCustomer {
        QString name, location, street, city;
    };
    const DemoCustomer customers[] = {
        {QStringLiteral("Northwood Builders"), QStringLiteral("Lakeside lot 4"), QStringLiteral("14 Lakeside Drive"),
         QStringLiteral("Millbrook")},
        {QStringLiteral("Harbour Framing Co."), QStringLiteral("Mill Street duplex"), QStringLiteral("220 Mill Street"),
         QStringLiteral("Eastport")},
    };
    std::vector<std::shared_ptr<CCustLocation>> locations;
    for (const auto& c : customers) {
        auto customer = std::make_shared<CCustomer>(context);
        customer->setName(c.name);
        saved(context, customer->save(), c.name);
        auto location = std::make_shared<CCustLocation>(context);
        location->setCustomerID(customer->CustomerID());
        location->setName(c.location);
        location->BillTo().setStreet(c.street);
        location->BillTo().setCity(c.city);
        saved(context, location->save(), c.location);
        locations.push_back(location);
        done << QStringLiteral("added the customer %1 with the location %2").arg(c.name, c.location);
    }

    // Open orders: one typed in feet and inches, one in millimetres, one of
    // both.
    const std::vector<DemoOrder> orders = {
        {QStringLiteral("D-1001"), 0, QStringLiteral("First floor, typed in feet and inches"), 3,
         {{QStringLiteral("OJ-20 11-7/8\""), QStringLiteral("16' 4\""), 6, QStringLiteral("J1")},
          {QStringLiteral("OJ-20 11-7/8\""), QStringLiteral("14' 9-1/2\""), 4, QStringLiteral("J2")},
          {QStringLiteral("OJ-20 11-7/8\""), QStringLiteral("22-15/16\""), 8, QStringLiteral("BK1"), true},
          {QStringLiteral("BL 1-3/4x11-7/8"), QStringLiteral("18' 6\""), 2, QStringLiteral("B1")},
          {QStringLiteral("QR 1-1/8x11-7/8"), QStringLiteral("11' 10\""), 4, QStringLiteral("R1")}}},
        {QStringLiteral("D-1002"), 1, QStringLiteral("Duplex floor, typed in millimeters"), 5,
         {{QStringLiteral("OJ-20 9-1/2\""), QStringLiteral("4877mm"), 5, QStringLiteral("J1")},
          {QStringLiteral("OJ-20 9-1/2\""), QStringLiteral("3658mm"), 4, QStringLiteral("J2")},
          {QStringLiteral("BL 3-1/2x11-7/8"), QStringLiteral("5486mm"), 1, QStringLiteral("B1")}}},
        {QStringLiteral("D-1003"), 0, QStringLiteral("Deck and porch"), 7,
         {{QStringLiteral("OJ-20 11-7/8\""), QStringLiteral("10' 8-1/4\""), 5, QStringLiteral("J3")},
          {QStringLiteral("QR 1-1/8x11-7/8"), QStringLiteral("2432mm"), 2, QStringLiteral("R2")}}},
    };
    for (const auto& o : orders) {
        auto order = std::make_shared<COrder>(context);
        order->setNumber(o.number);
        order->setLocationID(locations[static_cast<size_t>(o.customer)]->LocationID());
        order->setDescription(o.description);
        order->setShipTo(customers[o.customer].location);
        order->setShipDate(QDate::currentDate().addDays(o.shipInDays));
        for (const auto& i : o.items) {
            auto item = std::make_shared<COrderDetail>(context);
            item->setProductRef(productNamed(context, i.product));
            item->setDesiredLength(typedLength(i.typed));
            item->setQty(i.qty);
            item->setPlotLabel(i.label);
            item->setIsBlocking(i.blocking);
            order->OrderDetails().Add(item);
        }
        saved(context, order->save(), o.number);
        done << QStringLiteral("added the open order %1 (%2)").arg(o.number, o.description);
    }
    return done;
}

QStringList layOutDemo(const QString& stageFolder, const QString& demoFolder, Prompter& prompter) {
    const QDir root(QFileInfo(demoFolder).absoluteFilePath());
    const QString marker = root.filePath(kDemoMarker);
    const QString dealer = root.filePath(QStringLiteral("Database/Plankora.mdb"));
    const bool dealerExists = QFileInfo::exists(dealer);
    if (dealerExists && !QFileInfo::exists(marker))
        fail(QStringLiteral("%1 holds a dealer's installation, not a demo; choose another folder for the demo")
                 .arg(root.path()));
    const QString config = demoConfigFolder(root.path());
    if (QDir::cleanPath(configFolder()) != QDir::cleanPath(config))
        fail(QStringLiteral("a demo keeps its settings in %1: set PLANKORA_CONFIG_DIR to it").arg(config));

    // The folder and its mark are the demo's first things: a set-up that
    // stops takes them back with the rest.
    LayOutJournal journal;
    QStringList done;
    try {
        journal.makeFolder(root.path());
        if (!QFileInfo::exists(marker)) {
            const Placed written = WriteFileSafely(marker, "A Plankora demo installation with sample data. Start it with\n"
                                                           "  PLANKORA_CONFIG_DIR=<this folder>/config <this folder>/Program/Plankora\n"
                                                           "and log in as admin with the password demo-admin.\n");
            if (PathPresent(marker))
                journal.madeFile(marker);
            if (!written)
                fail(QStringLiteral("cannot write %1: %2").arg(marker, written.problem()));
        }
        done = layOutInstallation(stageFolder, root.path(), iniFilePath(), [] { return kDemoPassword; });
    } catch (...) {
        journal.undo();
        throw;
    }
    journal.commit();
    if (dealerExists) {
        done << QStringLiteral("kept the demo's data");
        return done;
    }
    // The maker's catalogue comes into the dealer's as at a first start.
    const QString databaseFolder = QDir(root.filePath(QStringLiteral("Database"))).path() + QLatin1Char('/');
    const auto merged = stockmend::RunStockmend(stockmend::RunDatabases::inFolder(databaseFolder));
    if (merged.status != stockmend::kFinished)
        fail(QStringLiteral("the sample catalogue could not be brought in: %1").arg(merged.error));
    done << QStringLiteral("brought the sample catalogue into the dealer database");

    try {
        ModelContext context(prompter);
        context.stores().OpenDatabases();
        done << fillDemo(context);
    } catch (const std::exception& e) {
        fail(QStringLiteral("%1\nThe demo in %2 is incomplete: remove that folder and lay the demo out again.")
                 .arg(QString::fromUtf8(e.what()), root.path()));
    }
    done << QStringLiteral("the demo's first administrator logs in as %1 with the password %2")
                .arg(kFirstAdministrator, kDemoPassword);
    return done;
}

}  // namespace plankora::setup
