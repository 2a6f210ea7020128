/*
 * Puts a fresh dealer database behind each test and gives the test short ways to build orders and
 * items on it. SetUp opens the databases, saves two operators, logs the first one in on ctx, then
 * inserts the catalogue by SQL and saves a customer and its location through the model. The
 * builder helpers below hand back objects that are not yet saved, so a test decides when they
 * reach the database; addOperator and newLocation are the ones that save. Helpers that take a
 * context pointer work on ctx when it is null, or on a second workstation made by workstation().
 */
#pragma once

// A dealer database with two operators, a small catalogue and a customer
// with a location, for the tests of customers, orders and their items.

#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "model/ModelContext.h"

#include "core/context/COperator.h"
#include "core/context/Locks.h"
#include "core/db/DbError.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <gtest/gtest.h>

#include <functional>

namespace plankora::test {

// An ASSERT that fails inside a void helper such as logIn leaves that helper only, not its caller.
// The failure still counts, and after a fatal failure in SetUp the test body does not run.
class OrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The databases must be open before the first operator is saved, and both operators must
        // be saved before logIn, which loads them again by their id.
        ctx.stores().OpenDatabases();
        anna = addOperator("anna");
        ben = addOperator("ben");
        logIn(ctx, anna);
        auto& d = ctx.Database();
        // A cuttable maker group, a cuttable group of the dealer's own and a
        // group of hardware sold in whole pieces.
        d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES"
                  " (1, 'Joists', 1, 1), (2, 'Own beams', 0, 1), (3, 'Hangers', 1, 0)");
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES"
                  " (10, 1, 'Joist 9.5'), (11, 1, 'Joist 11.875'), (20, 2, 'Beam'), (30, 3, 'Hanger H1')");
        // Of the cuttable products only 10 has a stock length, 288 with five in stock; 11 and 20
        // have none. The two hanger rows have length 0, as they are sold whole, and wholeItem
        // refers to them by 300 and 301.
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (100, '', 288, 10, 1, 5), (300, 'H1', 0, 30, 3, 40), (301, 'H2', 0, 30, 3, 40)");
        customer = std::make_shared<CCustomer>(ctx);
        customer->setName("Northwood Builders");
        // The customer is saved before its location is made, because newLocation copies the
        // customer's id into the location.
        ASSERT_EQ(customer->save(), 0);
        location = newLocation(*customer, "Main yard");
    }

    std::shared_ptr<COperator> addOperator(const QString& login) {
        auto op = std::make_shared<COperator>(ctx);
        op->setLogin(login);
        // The names derive from the login, so "anna" becomes "annafirst" and "annalast" and the
        // two operators differ in every text.
        op->setFirstName(login + "first");
        op->setLastName(login + "last");
        op->save();
        return op;
    }
    // As a login leaves it: the operator set, and the operator's mark held
    // (unless another workstation of the test has it).
    void logIn(ModelContext& c, const std::shared_ptr<COperator>& op) {
        // The operator is loaded anew in the given context, since the one passed in was built on
        // ctx and c may be another workstation.
        auto own = std::make_shared<COperator>(c);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        c.setOperator(own);
        c.Database().holdWhileRunning(kLockLogin, op->OperatorID());
    }
    // The number of the database error what is run raises; 0 when none.
    static int dbErrorOf(const std::function<void()>& run) {
        // Only a DbError is turned into a number; any other exception goes on to the test and
        // fails it there.
        try {
            run();
        } catch (const db::DbError& e) {
            return e.number();
        }
        return 0;
    }
    // A second workstation on the same database.
    std::unique_ptr<ModelContext> workstation(const std::shared_ptr<COperator>& op) {
        // Both workstations share the one prompter, so a test finds the messages of either in the
        // same place.
        auto c = std::make_unique<ModelContext>(prompter);
        c->stores().OpenDatabases();
        logIn(*c, op);
        return c;
    }

    std::shared_ptr<CCustLocation> newLocation(CCustomer& owner, const QString& name) {
        auto l = std::make_shared<CCustLocation>(ctx);
        l->setCustomerID(owner.CustomerID());
        l->setName(name);
        l->BillTo().setStreet("1 Mill Road");
        // EXPECT and not ASSERT, as ASSERT cannot be used in a function that returns a value. The
        // location is handed back even when its save failed.
        EXPECT_EQ(l->save(), 0);
        return l;
    }
    std::shared_ptr<COrder> newOrder(const QString& number, int32_t locationID = 0, ModelContext* c = nullptr) {
        // A locationID of 0 stands for the main yard of SetUp, so most tests need to pass only a
        // number.
        auto o = std::make_shared<COrder>(c ? *c : ctx);
        o->setNumber(number);
        o->setLocationID(locationID ? locationID : location->LocationID());
        return o;
    }
    std::shared_ptr<CProduct> product(int32_t id, ModelContext* c = nullptr) {
        return (c ? *c : ctx).ProductGroups().GetProductByID(id);
    }
    std::shared_ptr<CLength> stockLength(int32_t id, ModelContext* c = nullptr) {
        return (c ? *c : ctx).ProductGroups().GetLengthByID(id);
    }
    // The item is built on ctx and belongs to no order yet. Its product reference is a product,
    // with the length to cut given separately; compare wholeItem.
    std::shared_ptr<COrderDetail> cutItem(int32_t productID, float length, int16_t qty, const QString& label = QString()) {
        auto item = std::make_shared<COrderDetail>(ctx);
        item->setProductRef(product(productID));
        item->setDesiredLength(length);
        item->setQty(qty);
        item->setPlotLabel(label);
        return item;
    }
    std::shared_ptr<COrderDetail> wholeItem(int32_t lengthID, int16_t qty, const QString& label = QString()) {
        auto item = std::make_shared<COrderDetail>(ctx);
        // Here the reference is a stock length and not a product, and no desired length is set.
        item->setProductRef(stockLength(lengthID));
        item->setQty(qty);
        item->setPlotLabel(label);
        return item;
    }
    std::shared_ptr<CVelstronImport> level(const QString& job, const QString& name) {
        auto l = std::make_shared<CVelstronImport>(ctx);
        l->setJobName(job);
        l->setLevelName(name);
        return l;
    }

    int count(const QString& sql, const QVariantList& params = {}) {
        // Reads the first column of the first row, so the SQL has to be one that gives a row, as a
        // COUNT does.
        return ctx.Database().openRecordset(sql, params, db::RecordsetType::Snapshot).value(0).toInt();
    }
    // A table name cannot be bound as a parameter, so it is quoted and put into the text.
    int rows(const QString& table) { return count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(ctx.Database().quoteName(table))); }
    int lockRows() { return rows("ResourceLocks"); }

    // The order of these members matters: ctx is built from the prompter and so comes after it,
    // and the model objects come after ctx so that they are destroyed before the context they were
    // built on.
    TestInstallation inst;
    ScriptedPrompter prompter;
    ModelContext ctx{prompter};
    std::shared_ptr<COperator> anna, ben;
    std::shared_ptr<CCustomer> customer;
    std::shared_ptr<CCustLocation> location;
};

}  // namespace plankora::test
