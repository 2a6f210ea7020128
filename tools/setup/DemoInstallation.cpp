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

// The collection holds a member that matches.
template <typename Collection, typename Match>
bool holds(Collection& collection, Match matches) {
    for (const auto& member : collection)
        if (matches(member))
            return true;
    return false;
}

std::shared_ptr<CProduct> productNamed(ModelContext& context, const QString& name) {
    for (const auto& group : context.ProductGroups())
        for (const auto& product : group->Products())
            if (product->Name() == name)
                return product;
    fail(QStringLiteral("the sample catalogue has no product %1").arg(name));
    return nullptr;
}

// The mark of a demo, while it is being laid out and once it is finished.
// The finished one is the mark earlier releases wrote, whose demos count as
// finished.
const QByteArray kFinishedMark = "A Plankora demo installation with sample data. Start it with\n"
                                 "  PLANKORA_CONFIG_DIR=<this folder>/config <this folder>/Program/Plankora\n"
                                 "and log in as admin with the password demo-admin.\n";
const QByteArray kUnfinishedMark = "A Plankora demo installation with sample data, not finished: a set-up laying it out\n"
                                   "stopped before it was done. Run the demo set-up again to finish it.\n";

}  // namespace

QString defaultDemoFolder() { return defaultInstallFolder() + QStringLiteral("-demo"); }

QString demoConfigFolder(const QString& demoFolder) {
    return QDir(QFileInfo(demoFolder).absoluteFilePath()).filePath(QStringLiteral("config"));
}

QStringList fillDemo(ModelContext& context, const Checkpoint& at) {
    // Each step looks first whether an earlier fill, stopped part-way, did
    // it already: what is there is kept, and only what is missing is added.
    const auto step = [&](const char* moment) {
        if (at)
            at(moment);
    };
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
        bool numbered = false;
        for (const auto& product : group->Products()) {
            ++productNumber;
            if (!product->ProductSKUNumber().isEmpty())
                continue;
            product->setProductSKUNumber(QStringLiteral("%1").arg(groupNumber * 100 + productNumber));
            saved(context, product->save(), product->Name());
            numbered = true;
            step("demo-numbered");
        }
        if (numbered)
            done << QStringLiteral("numbered the products of %1").arg(group->Name());

        if (!group->IsCuttable())
            continue;
        // The yard's cut settings (Tools > Defaults): a saw cut an eighth of
        // an inch wide, up to two feet of each piece written off as waste.
        if (group->SawKerf() == 0 && group->MaxWaste() == 0) {
            group->setSawKerf(0.125f);
            group->setMaxWaste(24);
            saved(context, group->save(), group->Name());
            step("demo-cut-settings");
        }
        for (const auto& plan : kStock) {
            if (!group->Name().startsWith(plan.groupStart))
                continue;
            bool stocked = false;
            for (const auto& product : group->Products()) {
                for (const auto& [feet, count] : plan.feetAndCounts) {
                    const float inches = static_cast<float>(feet * 12);
                    if (holds(product->Lengths(), [&](const auto& l) { return l->Length() == inches; }))
                        continue;
                    auto length = std::make_shared<CLength>(context);
                    length->setProductID(product->ProductID());
                    length->setProductGroupID(group->ProductGroupID());
                    length->setLength(inches);
                    length->setNumberInStock(count);
                    saved(context, length->save(), product->Name());
                    stocked = true;
                    step("demo-stocked");
                }
                product->RefreshLengths();
            }
            if (stocked)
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
        step("demo-blocking");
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
        std::shared_ptr<CCustomer> customer;
        for (const auto& stored : context.Customers())
            if (stored->Name() == c.name)
                customer = stored;
        if (!customer) {
            customer = std::make_shared<CCustomer>(context);
            customer->setName(c.name);
            saved(context, customer->save(), c.name);
            done << QStringLiteral("added the customer %1").arg(c.name);
            step("demo-customer");
        }
        std::shared_ptr<CCustLocation> location;
        for (const auto& stored : customer->Locations())
            if (stored->Name() == c.location)
                location = stored;
        if (!location) {
            location = std::make_shared<CCustLocation>(context);
            location->setCustomerID(customer->CustomerID());
            location->setName(c.location);
            location->BillTo().setStreet(c.street);
            location->BillTo().setCity(c.city);
            saved(context, location->save(), c.location);
            done << QStringLiteral("added the location %1 of %2").arg(c.location, c.name);
            step("demo-location");
        }
        locations.push_back(location);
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
        const auto& location = locations[static_cast<size_t>(o.customer)];
        if (holds(location->LoadAllOrders(), [&](const auto& order) { return order->Number() == o.number; }))
            continue;
        auto order = std::make_shared<COrder>(context);
        order->setNumber(o.number);
        order->setLocationID(location->LocationID());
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
        step("demo-order");
    }
    return done;
}

QStringList layOutDemo(const QString& stageFolder, const QString& demoFolder, Prompter& prompter, const Checkpoint& at) {
    const QDir root(QFileInfo(demoFolder).absoluteFilePath());
    const QString marker = root.filePath(kDemoMarker);
    const QString dealer = root.filePath(QStringLiteral("Database/Plankora.mdb"));
    const bool dealerExists = QFileInfo::exists(dealer);
    const DemoState state = demoState(root.path());
    if (dealerExists && state == DemoState::None)
        fail(QStringLiteral("%1 holds a dealer's installation, not a demo; choose another folder for the demo")
                 .arg(root.path()));
    const QString config = demoConfigFolder(root.path());
    if (QDir::cleanPath(configFolder()) != QDir::cleanPath(config))
        fail(QStringLiteral("a demo keeps its settings in %1: set PLANKORA_CONFIG_DIR to it").arg(config));
    const auto step = [&](const char* moment) {
        if (at)
            at(moment);
    };

    // The folder and its mark, saying the demo is not finished, are the
    // demo's first things: a set-up that stops takes them back with the
    // rest.
    LayOutJournal journal;
    QStringList done;
    try {
        journal.makeFolder(root.path());
        if (state == DemoState::None) {
            const Placed written = WriteFileSafely(marker, kUnfinishedMark);
            if (PathPresent(marker))
                journal.madeFile(marker);
            if (!written && !written.inPlace())
                fail(QStringLiteral("cannot write %1: %2").arg(marker, written.problem()));
            step("demo-marked");
        }
        done = layOutInstallation(stageFolder, root.path(), iniFilePath(), [] { return kDemoPassword; }, std::nullopt, at);
    } catch (...) {
        journal.undo();
        throw;
    }
    journal.commit();
    if (state == DemoState::Finished) {
        done << QStringLiteral("kept the demo's data");
        return done;
    }
    step("demo-laid-out");
    // A demo a set-up stopped part-way is finished: each step adds only
    // what that set-up did not.
    if (state == DemoState::Unfinished)
        done << QStringLiteral("finished the demo that an earlier set-up began and did not finish");
    // The maker's catalogue comes into the dealer's as at a first start.
    const QString unfinished = QStringLiteral("\nThe demo in %1 is not finished: run the demo set-up again to finish it.").arg(root.path());
    const QString databaseFolder = QDir(root.filePath(QStringLiteral("Database"))).path() + QLatin1Char('/');
    const auto merged = stockmend::RunStockmend(stockmend::RunDatabases::inFolder(databaseFolder));
    if (merged.status != stockmend::kFinished)
        fail(QStringLiteral("the sample catalogue could not be brought in: %1").arg(merged.error) + unfinished);
    done << QStringLiteral("brought the sample catalogue into the dealer database");
    step("demo-merged");

    try {
        ModelContext context(prompter);
        context.stores().OpenDatabases();
        done << fillDemo(context, at);
    } catch (const std::exception& e) {
        fail(QString::fromUtf8(e.what()) + unfinished);
    }
    // The last step: only now is the demo finished.
    if (const Placed marked = WriteFileSafely(marker, kFinishedMark); !marked && !marked.inPlace())
        fail(QStringLiteral("the demo in %1 is filled, but its mark %2 could not be set to finished: %3\nRun the demo set-up "
                            "again: it finds nothing left to add, and sets it.")
                 .arg(root.path(), marker, marked.problem()));
    done << QStringLiteral("the demo's first administrator logs in as %1 with the password %2")
                .arg(kFirstAdministrator, kDemoPassword);
    return done;
}

DemoState demoState(const QString& demoFolder) {
    QFile mark(QDir(QFileInfo(demoFolder).absoluteFilePath()).filePath(kDemoMarker));
    if (!mark.exists())
        return DemoState::None;
    // A mark that cannot be read is taken as not finished: finishing adds
    // only what is missing.
    if (!mark.open(QIODevice::ReadOnly))
        return DemoState::Unfinished;
    return mark.readAll() == kFinishedMark ? DemoState::Finished : DemoState::Unfinished;
}

}  // namespace plankora::setup
