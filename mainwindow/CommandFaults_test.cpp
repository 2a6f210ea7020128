// The commands that write the dealer database, run as the windows run them,
// on a server whose link fails around them: what is stored, what the
// operator is told, what stays locked, and whether another workstation can
// go on with its work at once.

#include "purchasing/PurchaseOrderFixture.h"

#include "core/config/IniFile.h"
#include "core/context/CError.h"
#include "core/context/Locks.h"
#include "core/testsupport/TestServer.h"
#include "cutting/CCutEngine.h"
#include "cutting/CutProduct.h"
#include "cutting/cCutOrders.h"
#include "cutting/cCutPatterns.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace plankora::test {
namespace {

using LockKey = ErrorSubject::LockKey;

// What fails around the command.
enum class Fault {
    // The link stalls in the middle of the command's own batch, past the
    // server's idle limit: the workstation gives up; pressed again once the
    // link goes on.
    StallMidBatch,
    // The connection is cut in the lock release after the command's COMMIT.
    CutInTheReleaseAfterTheCommit,
    // The answers of the command's lock batch are lost and the server goes
    // away: the server kept the rows; pressed again once it is back.
    LockAnswersLostServerAway,
    // The same, and the press after it is refused (another workstation).
    ThenARefusedPress,
    // The answer to the command's own COMMIT is lost and the server goes
    // away: it kept the command; pressed again once it is back.
    CommitAnswerLostServerAway,
};

// A dealer database on the server reached through a link the test breaks,
// with an order, a purchase order, a stock length and a deduction's plan.
class LinkFaults : public PurchaseOrderTest {
protected:
    friend struct Commands;
    friend struct SameEntryCases;

    void SetUp() override {
        if (!dealerOnServer())
            GTEST_SKIP() << "a file has no link to fail";
        proxy = &inst.dealerThroughProxy();
        // A write wait of a second, and a server that ends a session idle in
        // its transaction after a second.
        IniFile ini(inst.iniPath());
        ini.write("DATABASE", "WriteWaitSeconds", "1");
        ini.write("DATABASE", "IdleTransactionSeconds", "1");
        PurchaseOrderTest::SetUp();
        // A stalled answer is given up 2.5 s into it.
        ctx.Database().setAnswerMargin(1500);

        // An order of one cut piece of Joist 9.5, another order, and a
        // purchase order of Joist 9.5 and Joist 11.875.
        order = newOrder("F-1");
        item = cutItem(10, 120, 1, "A1");
        order->OrderDetails().Add(item);
        ASSERT_EQ(order->save(), 0);
        other = newOrder("F-2");
        ASSERT_EQ(other->save(), 0);
        po = newPO("PO-F");
        addLine(*po, 101, 10, false);
        addLine(*po, 110, 2, false);
        ASSERT_EQ(po->save(), 0);
        length = stockLength(100);
        toDelete = {order};

        // The deduction's plan: the piece cut from the 288 in stock.
        plan(order, item);
        prompter.messages.clear();
    }

    // The engine's plan: the order's one item cut from a piece of the 288
    // stock length, and nothing else.
    void plan(const std::shared_ptr<COrder>& cutFor, const std::shared_ptr<COrderDetail>& piece) {
        engine.OrdersToBeCut().Unload();
        while (engine.CutPatterns().Count() > 0)
            engine.CutPatterns().Remove(1);
        const auto joist = CutProduct::FromCatalogue(ctx, product(10));
        auto cut = std::make_shared<cCutOrder>();
        cut->setLength(120);
        cut->setQty(1);
        cut->setProduct(joist);
        cut->setOrderDetail(piece);
        auto pattern = std::make_shared<cCutPattern>(&engine.settings());
        pattern->setProduct(joist);
        pattern->AddCut(cut);
        pattern->setPullLength(288);
        pattern->setPullQty(1);
        pattern->setPulledStockLength(length);
        engine.CutPatterns().Add(pattern);
        engine.OrdersToBeCut().Add(cutFor);
    }

    // A press of the command as its window runs it: under the window's
    // guard, a refusal told as the window tells it.
    void press(const std::function<int32_t()>& command) {
        CommandGuard guard(ctx);
        guard.run([&] {
            if (const int32_t code = command())
                prompter.message(ctx.ErrMsg(code), kAppTitle, Prompter::Icon::Information);
        });
    }
    // Whether the operator reads that nothing was saved, naming the server,
    // in Plankora's words: out of reach, or the connection lost.
    ::testing::AssertionResult saysNothingSaved(const QString& text) {
        const QString server = ctx.Database().location().describe();
        if (!text.contains(server))
            return ::testing::AssertionFailure() << "does not name " << server.toStdString() << ": " << text.toStdString();
        if (!text.contains("nothing was saved") && !text.contains("nothing of this save was written"))
            return ::testing::AssertionFailure() << "does not say nothing was saved: " << text.toStdString();
        for (const char* never : {"may have", "QPSQL", "FATAL"})
            if (text.contains(QLatin1String(never)))
                return ::testing::AssertionFailure() << "says '" << never << "': " << text.toStdString();
        return ::testing::AssertionSuccess();
    }
    // Whether nothing told reads the workstation's own stored rows as
    // another's, nor says again that a save may have been written.
    ::testing::AssertionResult saysNothingOfAnother(const QString& text) {
        for (const int32_t code : {COrder::kDuplicateNumber, CEntity::kChangedByOther, CEntity::kDeletedByOther})
            if (text.contains(ctx.GetMessage(code)))
                return ::testing::AssertionFailure() << "says " << code << ": " << text.toStdString();
        if (text.contains("may have been"))
            return ::testing::AssertionFailure() << "says again it may have been written: " << text.toStdString();
        return ::testing::AssertionSuccess();
    }
    QString told() const {
        QStringList texts;
        for (const auto& m : prompter.messages)
            texts << m.text;
        return texts.join(" / ");
    }
    int locksOf(const std::shared_ptr<COperator>& op) {
        return count("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID = ?", {op->OperatorID()});
    }
    // Another workstation logs in, takes every lock the command took and
    // writes, each at once (a lock or the database held would be refused
    // within its write wait of a second).
    void anotherWorkstationGoesOn(const std::vector<LockKey>& keys) {
        if (!elsewhere)
            elsewhere = workstation(ben);
        ModelContext& other = *elsewhere;
        for (const LockKey& key : keys) {
            EXPECT_TRUE(SetDBLock(other, key.lockType, key.objectID, ben->OperatorID())) << key.lockType << "/" << key.objectID;
            ClearDBLock(other, key.lockType, key.objectID, ben->OperatorID());
        }
        EXPECT_NO_THROW(other.Database().execute("UPDATE ProductGroups SET Name = Name WHERE ProductGroupID = 3"));
    }

    // After a press that failed holding its lock: no lock row of this
    // workstation is left, and another workstation goes on at once.
    void locksGoneAfterAFailure(const std::vector<LockKey>& keys) {
        EXPECT_EQ(locksOf(anna), 0);
        anotherWorkstationGoesOn(keys);
    }

    test::ServerProxy* proxy = nullptr;
    CCutEngine engine{ctx};
    std::shared_ptr<COrder> order, other;
    std::shared_ptr<COrderDetail> item;
    std::shared_ptr<CPurchaseOrder> po;
    std::shared_ptr<CLength> length;
    std::shared_ptr<CLength> newLength;  // a stock length first stored by a command
    std::vector<std::shared_ptr<COrder>> toDelete;
    std::unique_ptr<ModelContext> elsewhere;
};

class CommandFaults : public LinkFaults, public ::testing::WithParamInterface<std::tuple<int, Fault>> {};

// One command of the table.
struct Command {
    const char* name;
    std::function<int32_t(LinkFaults&)> press;
    // Whether it is stored, once.
    std::function<bool(LinkFaults&)> stored;
    // A value its own statements send: the link stalls there.
    const char* stallsAt;
    // Makes the next press refused: another workstation holds what it needs,
    // or what it is to store is refused.
    std::function<void(LinkFaults&)> refuseNext;
    // The locks it takes.
    std::function<std::vector<LockKey>(LinkFaults&)> locks;
    // What a press after one kept after all tells; none when it says nothing.
    const char* againSays = nullptr;
};

struct Commands {
    static const std::vector<Command>& all() {
        static const std::vector<Command> commands = {
            {"Deduction",
             [](LinkFaults& f) {
                 f.engine.DeductFromInventory(QString(), QStringLiteral("Cut F"));
                 return 0;
             },
             [](LinkFaults& f) {
                 return f.rows("CutOrder") == 1 && f.inStock(100) == 4 &&
                        f.count("SELECT Status FROM \"Order\" WHERE OrderID = ?", {f.order->OrderID()}) == COrder::kDeducted;
             },
             "Cut F",
             [](LinkFaults& f) {
                 f.elsewhere = f.workstation(f.ben);
                 ASSERT_TRUE(SetDBLock(*f.elsewhere, kLockOrder, f.other->OrderID(), f.ben->OperatorID()));
                 f.engine.OrdersToBeCut().Add(f.other);
                 f.prompter.answers = {Prompter::Answer::Cancel};
             },
             [](LinkFaults& f) { return std::vector<LockKey>{{kLockOrder, f.order->OrderID()}, {kLockProduct, 10}}; },
             "deducted from inventory already"},
            {"Receipt",
             [](LinkFaults& f) {
                 PurchaseOrderReceipt receipt(f.ctx, f.po);
                 if (receipt.LockPOLengths())
                     return CEntity::kLockRefusedOnSave;
                 int32_t result = 0;
                 try {
                     result = receipt.Receive(true);
                 } catch (...) {
                     receipt.ReleasePOLengthLocks();
                     throw;
                 }
                 receipt.ReleasePOLengthLocks();
                 return result;
             },
             [](LinkFaults& f) { return f.inStock(101) == 10 && f.inStock(110) == 4; },
             "PO-F",
             // A line added on hangers, whose product another workstation holds.
             [](LinkFaults& f) {
                 f.elsewhere = f.workstation(f.ben);
                 ASSERT_TRUE(SetDBLock(*f.elsewhere, kLockProduct, 30, f.ben->OperatorID()));
                 f.addLine(*f.po, 300, 4, false);
             },
             [](LinkFaults&) { return std::vector<LockKey>{{kLockProduct, 10}, {kLockProduct, 11}}; },
             "received already"},
            {"OrderSave",
             [](LinkFaults& f) {
                 f.order->setDescription(QStringLiteral("Changed F"));
                 return f.order->save();
             },
             [](LinkFaults& f) {
                 return f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1' AND Description = 'Changed F'") == 1;
             },
             "Changed F",
             // Another order has the number now typed.
             [](LinkFaults& f) { f.order->setNumber(QStringLiteral("F-2")); },
             [](LinkFaults& f) { return std::vector<LockKey>{{kLockOrder, f.order->OrderID()}}; }},
            {"OrderDelete",
             [](LinkFaults& f) {
                 size_t deleted = 0;
                 return COrder::DeleteAll(f.ctx, f.toDelete, deleted);
             },
             [](LinkFaults& f) { return f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1'") == 0; },
             "WHERE OrderID = $1",
             // Deleted with another order, which another workstation holds.
             [](LinkFaults& f) {
                 f.elsewhere = f.workstation(f.ben);
                 ASSERT_TRUE(SetDBLock(*f.elsewhere, kLockOrder, f.other->OrderID(), f.ben->OperatorID()));
                 f.toDelete = {f.other, f.order};
             },
             [](LinkFaults& f) { return std::vector<LockKey>{{kLockOrder, f.order->OrderID()}}; }},
            {"Count",
             [](LinkFaults& f) {
                 f.length->setNumberInStock(4321);
                 return f.length->save(false);
             },
             [](LinkFaults& f) { return f.inStock(100) == 4321; },
             "4321",
             // The length typed is another stock length's of the product.
             [](LinkFaults& f) { f.length->setLength(240); },
             [](LinkFaults&) { return std::vector<LockKey>{{kLockProduct, 10}}; }},
        };
        return commands;
    }
};

// Each command under each fault ends whole: stored once at the press that
// goes through, told as it is (out of reach and nothing saved when the
// link stalled; nothing at all when only the release after the COMMIT was
// cut; nothing of it written, never "may have been written", when only its
// lock rows' answers were lost; that it may have been written when its own
// COMMIT's answer was lost, and at the next press that it was, never that
// its own row is another's), no lock row of the workstation left, and
// another workstation logs in, locks what the command locked and writes as
// soon as the command has ended.
TEST_P(CommandFaults, EndsWholeAndLetsTheOthersGoOn) {
    const Command& c = Commands::all()[static_cast<size_t>(std::get<0>(GetParam()))];
    const Fault fault = std::get<1>(GetParam());
    LinkFaults& f = *this;
    const auto pressIt = [&] { press([&] { return c.press(f); }); };
    const std::vector<LockKey> keys = c.locks(f);

    switch (fault) {
    case Fault::StallMidBatch:
        proxy->freezeAt(c.stallsAt);
        pressIt();
        EXPECT_TRUE(proxy->commitFailed());
        ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
        EXPECT_TRUE(saysNothingSaved(prompter.messages[0].text));
        EXPECT_FALSE(c.stored(f));
        // The link is still stalled.
        locksGoneAfterAFailure(keys);
        proxy->setFrozen(false);
        break;
    case Fault::CutInTheReleaseAfterTheCommit:
        proxy->loseAnswersAfter("DELETE FROM ResourceLocks");
        pressIt();
        EXPECT_TRUE(proxy->commitFailed());
        EXPECT_TRUE(prompter.messages.empty()) << told().toStdString();
        EXPECT_TRUE(c.stored(f));
        EXPECT_EQ(locksOf(anna), 0);
        anotherWorkstationGoesOn(keys);
        return;
    case Fault::LockAnswersLostServerAway:
    case Fault::ThenARefusedPress:
        proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "INSERT INTO ResourceLocks");
        pressIt();
        EXPECT_TRUE(proxy->commitFailed());
        ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
        EXPECT_TRUE(saysNothingSaved(prompter.messages[0].text));
        proxy->setDown(false);
        EXPECT_FALSE(c.stored(f));
        if (fault == Fault::ThenARefusedPress) {
            c.refuseNext(f);
            prompter.messages.clear();
            pressIt();
            EXPECT_EQ(prompter.messages.size() + prompter.questions.size(), 1u) << told().toStdString();
            EXPECT_FALSE(c.stored(f));
            // Only the other workstation's lock is left.
            EXPECT_EQ(locksOf(anna), 0);
            anotherWorkstationGoesOn(keys);
            return;
        }
        break;
    case Fault::CommitAnswerLostServerAway:
        proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, c.stallsAt);
        pressIt();
        EXPECT_TRUE(proxy->commitFailed());
        ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
        EXPECT_TRUE(prompter.messages[0].text.contains("may have been")) << told().toStdString();
        proxy->setDown(false);
        EXPECT_TRUE(c.stored(f));
        // The next press finds its own save kept and goes on from it:
        // stored once, and never told that its own row is another's (a
        // number used, a row changed by another user) nor that it may have
        // been written again; a deduction says what is deducted already.
        prompter.messages.clear();
        pressIt();
        EXPECT_EQ(prompter.messages.size(), c.againSays ? 1u : 0u) << told().toStdString();
        if (c.againSays && !prompter.messages.empty()) {
            EXPECT_TRUE(prompter.messages[0].text.contains(QLatin1String(c.againSays))) << told().toStdString();
        }
        EXPECT_TRUE(saysNothingOfAnother(told()));
        EXPECT_TRUE(c.stored(f));
        EXPECT_EQ(locksOf(anna), 0);
        anotherWorkstationGoesOn(keys);
        return;
    }
    // Pressed again, it is stored once, and lets its locks go.
    prompter.messages.clear();
    pressIt();
    EXPECT_TRUE(prompter.messages.empty()) << told().toStdString();
    EXPECT_TRUE(c.stored(f));
    EXPECT_EQ(locksOf(anna), 0);
    anotherWorkstationGoesOn(keys);
}

// One command's save kept by the server after all while it was away (told
// that it may have been written), then another command: the other is stored
// at its first press, whatever it touches of the first one's objects; then
// the first pressed again goes on from its own kept save, stored once and
// never told that its own rows are another's.
class CommandAfterOneInDoubt : public LinkFaults, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(CommandAfterOneInDoubt, IsStoredAtItsFirstPressAndTheFirstStaysStoredOnce) {
    const auto& all = Commands::all();
    const Command& first = all[static_cast<size_t>(std::get<0>(GetParam()))];
    const Command& then = all[static_cast<size_t>(std::get<1>(GetParam()))];
    LinkFaults& f = *this;
    const auto press = [&](const Command& c) { LinkFaults::press([&] { return c.press(f); }); };

    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, first.stallsAt);
    press(first);
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains("may have been")) << told().toStdString();
    proxy->setDown(false);

    prompter.messages.clear();
    press(then);
    EXPECT_TRUE(prompter.messages.empty()) << told().toStdString();
    EXPECT_TRUE(then.stored(f));

    prompter.messages.clear();
    press(first);
    EXPECT_EQ(prompter.messages.size(), first.againSays ? 1u : 0u) << told().toStdString();
    EXPECT_TRUE(saysNothingOfAnother(told()));
    EXPECT_TRUE(first.stored(f));
    EXPECT_TRUE(then.stored(f));
    EXPECT_EQ(locksOf(anna), 0);
}

// The pairs whose stored states do not exclude each other (a count and a
// deduction of the same stock length, a delete of the order another saves).
INSTANTIATE_TEST_SUITE_P(Commands, CommandAfterOneInDoubt,
                         ::testing::Values(std::tuple(0, 1), std::tuple(1, 0), std::tuple(0, 2), std::tuple(2, 0), std::tuple(1, 2),
                                           std::tuple(2, 1), std::tuple(1, 3), std::tuple(3, 1), std::tuple(1, 4), std::tuple(4, 1),
                                           std::tuple(2, 4), std::tuple(4, 2), std::tuple(3, 4), std::tuple(4, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             const auto& all = Commands::all();
                             return std::string(all[static_cast<size_t>(std::get<0>(info.param))].name) + "_Then" +
                                    all[static_cast<size_t>(std::get<1>(info.param))].name;
                         });

// One command kept by the server after all while it was away (told that
// it may have been written), then, with what the operator does between, a
// command on the same entry or stock length. The second is stored as done
// at its first press: what was changed since the first is never
// overwritten by it (a typed count is what is stored; two deductions both
// leave the stock), a delete of the first is taken as done by what held
// the deleted object, nothing is stored twice, and nothing told reads the
// operator's own entry as another's.
struct SameEntryCase {
    const char* name;
    const char* stallsAt;
    std::function<int32_t(LinkFaults&)> first;
    std::function<int32_t(LinkFaults&)> then;
    // What is stored after both (EXPECTs).
    std::function<void(LinkFaults&)> stored;
    // The message the second tells, when it tells one.
    int32_t thenSays = 0;
    // How the first one's answer is lost.
    enum class Lost {
        // The answer to its COMMIT, and the server goes away until the
        // second: it may have been written.
        CommitAnswerServerAway,
        // Every answer after its statement, the server answering again at
        // once: the server tells that it has it stored.
        AnswersServerThere,
    } lost = Lost::CommitAnswerServerAway;
};

struct SameEntryCases {
    static int32_t deduct(LinkFaults& f) {
        f.engine.DeductFromInventory(QString(), QStringLiteral("Cut F"));
        return 0;
    }
    static int32_t count(LinkFaults& f, int32_t lengthID, int32_t pieces) {
        const auto counted = f.stockLength(lengthID);
        counted->setNumberInStock(pieces);
        return counted->save(false);
    }
    static int32_t receive(LinkFaults& f) {
        PurchaseOrderReceipt receipt(f.ctx, f.po);
        if (receipt.LockPOLengths())
            return CEntity::kLockRefusedOnSave;
        const auto release = qScopeGuard([&] { receipt.ReleasePOLengthLocks(); });
        return receipt.Receive(true);
    }
    // As the Orders tab deletes an item of an order.
    static int32_t deleteItem(LinkFaults& f) {
        const int32_t result = f.item->Delete(false);
        if (result == 0)
            f.order->OrderDetails().Remove(f.item);
        return result;
    }
    static int32_t saveOrder(LinkFaults& f, const QString& description) {
        f.order->setDescription(description);
        return f.order->save(false);
    }
    // As the purchase order window deletes the line of stock length 101.
    static int32_t deleteLine(LinkFaults& f) {
        const auto line = f.po->Details().Item(0);
        const int32_t result = line->Delete();
        if (result == 0)
            f.po->Details().Remove(line);
        return result;
    }
    // Another purchase order, of pieces of stock length 101.
    static int32_t anotherPO(LinkFaults& f, int16_t pieces) {
        auto po = f.newPO(QStringLiteral("PO-G"));
        f.addLine(*po, 101, pieces, false);
        return po->save(false);
    }
    // Each step in turn, up to the first refused.
    static int32_t inTurn(std::initializer_list<std::function<int32_t()>> steps) {
        for (const auto& step : steps)
            if (const int32_t result = step())
                return result;
        return 0;
    }
    // What every stored purchase order line books on stock length 101, its
    // stored count and the count the workstation holds agree.
    static void onOrderOf101Agrees(LinkFaults& f) {
        EXPECT_EQ(f.onOrder(101), f.openLinesBook(101));
        EXPECT_EQ(f.stockLength(101)->NumberOnOrder(), f.onOrder(101));
    }
    static int itemsOf(LinkFaults& f, const std::shared_ptr<COrder>& o) {
        return f.count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ?", {o->OrderID()}) +
               f.count("SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderID = ?", {o->OrderID()});
    }

    static const std::vector<SameEntryCase>& all() {
        static const std::vector<SameEntryCase> cases = {
            {"DeductionThenACountOfItsStockLength", "Cut F", deduct, [](LinkFaults& f) { return count(f, 100, 45); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(100), 45);
                 EXPECT_EQ(f.rows("CutOrder"), 1);
             }},
            {"ReceiptThenACountOfItsStockLength", "PO-F", receive, [](LinkFaults& f) { return count(f, 101, 7); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 7);
                 EXPECT_EQ(f.inStock(110), 4);
             }},
            {"CountThenAnotherCount", "4321", [](LinkFaults& f) { return count(f, 100, 4321); },
             [](LinkFaults& f) { return count(f, 100, 45); }, [](LinkFaults& f) { EXPECT_EQ(f.inStock(100), 45); }},
            {"NewStockLengthThenACountOfIt", "5173",
             [](LinkFaults& f) {
                 f.newLength = std::make_shared<CLength>(f.ctx);
                 f.newLength->setProductID(10);
                 f.newLength->setProductGroupID(1);
                 f.newLength->setLength(200);
                 f.newLength->setNumberInStock(5173);
                 return f.newLength->save(false);
             },
             [](LinkFaults& f) {
                 f.newLength->setNumberInStock(9);
                 return f.newLength->save(false);
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM Lengths WHERE ProductID = 10 AND Length = 200"), 1);
                 EXPECT_EQ(f.count("SELECT NumInStock FROM Lengths WHERE ProductID = 10 AND Length = 200"), 9);
                 EXPECT_FALSE(f.newLength->IsNew());
             }},
            {"CountThenADeductionFromIt", "4321", [](LinkFaults& f) { return count(f, 100, 4321); }, deduct,
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(100), 4320);
                 EXPECT_EQ(f.rows("CutOrder"), 1);
             }},
            {"DeductionThenAnotherFromTheSameStockLength", "Cut F", deduct,
             [](LinkFaults& f) {
                 // Another order's piece, cut from the same stock length
                 // without leaving the Cut tab.
                 auto piece = f.cutItem(10, 120, 1, "B1");
                 f.other->OrderDetails().Add(piece);
                 if (const int32_t result = f.other->save())
                     return result;
                 f.plan(f.other, piece);
                 return deduct(f);
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(100), 3);
                 EXPECT_EQ(f.rows("CutOrder"), 2);
             }},
            {"ItemDeleteThenTheOrderSave", "WHERE OrderDetailsID = $1", deleteItem,
             [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Changed F")); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1' AND Description = 'Changed F'"), 1);
                 EXPECT_EQ(itemsOf(f, f.order), 0);
                 EXPECT_EQ(f.order->OrderDetails().Count(), 0);
             }},
            {"OrderSaveThenAnItemDelete", "Changed F", [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Changed F")); },
             deleteItem,
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1' AND Description = 'Changed F'"), 1);
                 EXPECT_EQ(itemsOf(f, f.order), 0);
             }},
            {"OrderSaveThenTheOrderSavedAgainAsTypedSince", "Changed F",
             [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Changed F")); },
             [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Typed since")); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM \"Order\" WHERE Description = 'Typed since'"), 1);
                 EXPECT_EQ(itemsOf(f, f.order), 1);
             }},
            {"OrderDeleteThenTheOrderSave", "WHERE OrderID = $1",
             [](LinkFaults& f) {
                 size_t deleted = 0;
                 return COrder::DeleteAll(f.ctx, f.toDelete, deleted);
             },
             [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Changed F")); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1'"), 0);
                 EXPECT_TRUE(f.order->DeletedInDoubt());
             },
             CEntity::kDeletedByOwnDelete},
            {"POLineDeleteThenThePOSave", "DELETE FROM PODetails",  deleteLine,
             [](LinkFaults& f) {
                 f.po->setVendorName(QStringLiteral("Changed Supply"));
                 return f.po->save(false);
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM PO WHERE VendorName = 'Changed Supply'"), 1);
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM PODetails WHERE PurchaseOrderID = ?", {f.po->PurchaseOrderID()}), 1);
                 EXPECT_EQ(f.po->Details().Count(), 1);
                 EXPECT_EQ(f.onOrder(101), f.openLinesBook(101));
                 EXPECT_EQ(f.onOrder(110), f.openLinesBook(110));
             }},
            {"POLineDeleteThenTheReceipt", "DELETE FROM PODetails", deleteLine, receive,
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 0);
                 EXPECT_EQ(f.inStock(110), 4);
                 EXPECT_EQ(f.count("SELECT Status FROM PO WHERE PurchaseOrderID = ?", {f.po->PurchaseOrderID()}),
                           CPurchaseOrder::kStatusClosed);
                 EXPECT_EQ(f.onOrder(101), 0);
             }},
            // A purchase order booking on a stock length a command in doubt
            // wrote books on what is stored, and leaves the length as stored.
            {"ReceiptThenAnotherPOOnItsStockLengthThenACount", "PO-F", receive,
             [](LinkFaults& f) { return inTurn({[&] { return anotherPO(f, 3); }, [&] { return count(f, 101, 7); }}); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 7);
                 EXPECT_EQ(f.onOrder(101), 3);
                 onOrderOf101Agrees(f);
             }},
            {"POLineAddThenAnotherPOOnItsStockLengthThenACount", "4711",
             [](LinkFaults& f) {
                 f.addLine(*f.po, 101, 4711, false);
                 return f.po->save(false);
             },
             [](LinkFaults& f) { return inTurn({[&] { return anotherPO(f, 3); }, [&] { return count(f, 101, 7); }}); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 7);
                 EXPECT_EQ(f.onOrder(101), 10 + 4711 + 3);
                 onOrderOf101Agrees(f);
             }},
            {"POLineDeleteThenAnotherPOOnItsStockLengthThenACount", "DELETE FROM PODetails", deleteLine,
             [](LinkFaults& f) { return inTurn({[&] { return anotherPO(f, 3); }, [&] { return count(f, 101, 7); }}); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 7);
                 EXPECT_EQ(f.onOrder(101), 3);
                 onOrderOf101Agrees(f);
             }},
            {"POLineDeleteThenANewLineOnItsStockLengthThenTheReceipt", "DELETE FROM PODetails", deleteLine,
             [](LinkFaults& f) {
                 return inTurn({[&] {
                                    f.addLine(*f.po, 101, 3, false);
                                    return f.po->save(false);
                                },
                                [&] { return receive(f); }});
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.inStock(101), 3);
                 EXPECT_EQ(f.inStock(110), 4);
                 EXPECT_EQ(f.onOrder(101), 0);
                 onOrderOf101Agrees(f);
             }},
            // A delete the server kept whose answers were lost, the server
            // there at once: taken as done at once, as one found kept later.
            {"ItemDeleteWhoseAnswersWereLostThenTheOrderSave", "WHERE OrderDetailsID = $1", deleteItem,
             [](LinkFaults& f) { return saveOrder(f, QStringLiteral("Changed F")); },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1' AND Description = 'Changed F'"), 1);
                 EXPECT_EQ(itemsOf(f, f.order), 0);
                 EXPECT_EQ(f.order->OrderDetails().Count(), 0);
             },
             0, SameEntryCase::Lost::AnswersServerThere},
            {"StockLengthDeleteWhoseAnswersWereLostThenACountOfIt", "DELETE FROM Lengths",
             [](LinkFaults& f) { return f.length->Delete(); },
             [](LinkFaults& f) {
                 f.length->setNumberInStock(45);
                 return f.length->save(false);
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM Lengths WHERE LengthsID = 100"), 0);
                 EXPECT_TRUE(f.length->DeletedInDoubt());
                 // Its product no longer offers it.
                 const auto joist = f.product(10);
                 joist->settleOwnSave();
                 EXPECT_FALSE(joist->Lengths().Item(CLengthsCollection::keyOf(100)));
             },
             CEntity::kDeletedByOwnDelete, SameEntryCase::Lost::AnswersServerThere},
            {"ProductDeleteWhoseAnswersWereLostThenItsSave", "DELETE FROM Products",
             [](LinkFaults& f) { return f.product(20)->Delete(); },
             [](LinkFaults& f) {
                 const auto beam = f.product(20);
                 beam->setName(QStringLiteral("Beam 2"));
                 return beam->save(false);
             },
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM Products WHERE ProductID = 20"), 0);
                 const auto beam = f.product(20);
                 EXPECT_TRUE(!beam || beam->DeletedInDoubt());
             },
             CEntity::kDeletedByOwnDelete, SameEntryCase::Lost::AnswersServerThere},
            // A deduction that pulls a stock length whose delete was kept
            // changes nothing, and says so in its own words.
            {"StockLengthDeleteThenADeductionFromIt", "DELETE FROM Lengths", [](LinkFaults& f) { return f.length->Delete(); },
             deduct,
             [](LinkFaults& f) {
                 EXPECT_EQ(f.count("SELECT COUNT(*) FROM Lengths WHERE LengthsID = 100"), 0);
                 EXPECT_EQ(f.rows("CutOrder"), 0);
             },
             CEntity::kUsedAfterOwnDelete},
        };
        return cases;
    }
};

class OneInDoubtThenTheSameEntry : public LinkFaults, public ::testing::WithParamInterface<int> {};

TEST_P(OneInDoubtThenTheSameEntry, IsStoredAsDoneOverWhatTheFirstKept) {
    const SameEntryCase& c = SameEntryCases::all()[static_cast<size_t>(GetParam())];
    LinkFaults& f = *this;
    const bool serverThere = c.lost == SameEntryCase::Lost::AnswersServerThere;
    if (serverThere)
        proxy->loseAnswersAfter(c.stallsAt);
    else
        proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, c.stallsAt);
    press([&] { return c.first(f); });
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains(serverThere ? "has it stored" : "may have been")) << told().toStdString();
    proxy->setDown(false);

    prompter.messages.clear();
    press([&] { return c.then(f); });
    if (c.thenSays) {
        ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
        EXPECT_TRUE(prompter.messages[0].text.contains(ctx.GetMessage(c.thenSays))) << told().toStdString();
        for (const int32_t wrongWords : {CEntity::kDeletedByOwnDelete, CEntity::kUsedAfterOwnDelete})
            if (wrongWords != c.thenSays) {
                EXPECT_FALSE(prompter.messages[0].text.contains(ctx.GetMessage(wrongWords))) << told().toStdString();
            }
    } else {
        EXPECT_TRUE(prompter.messages.empty()) << told().toStdString();
    }
    EXPECT_TRUE(saysNothingOfAnother(told()));
    c.stored(f);
    EXPECT_EQ(locksOf(anna), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, OneInDoubtThenTheSameEntry,
                         ::testing::Range(0, static_cast<int>(SameEntryCases::all().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(SameEntryCases::all()[static_cast<size_t>(info.param)].name);
                         });

// A count whose link stalls in the middle of its batch is given up, and
// lets the product's lock go by the end of the command: with the link still
// stalled, another workstation counts the same stock length at once (its
// lock and its save). The first workstation's next save, once the link goes
// on, takes the lock again and is refused as changed by another user,
// keeping no lock either.
TEST_F(LinkFaults, ACountGivenUpMidBatchLetsAnotherWorkstationCountTheLengthAtOnce) {
    elsewhere = workstation(ben);
    const auto theirs = stockLength(100, elsewhere.get());
    ASSERT_TRUE(theirs);
    const auto count = [&](int32_t pieces) {
        press([&] {
            length->setNumberInStock(pieces);
            return length->save(false);
        });
    };
    proxy->freezeAt("4321");
    count(4321);
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
    EXPECT_TRUE(saysNothingSaved(prompter.messages[0].text));
    EXPECT_EQ(locksOf(anna), 0);

    // The link is still stalled.
    QElapsedTimer took;
    took.start();
    theirs->setNumberInStock(17);
    EXPECT_EQ(theirs->save(false), 0);
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_EQ(inStock(100), 17);
    EXPECT_EQ(lockRows(), 0);

    proxy->setFrozen(false);
    prompter.messages.clear();
    count(4321);
    ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
    EXPECT_EQ(prompter.messages[0].text, ctx.ErrMsg(CEntity::kChangedByOther));
    EXPECT_EQ(inStock(100), 17);
    EXPECT_EQ(lockRows(), 0);
}

// The server stops answering new connections too just after the count's
// link stalled, so the give-up cannot end its session and the count's
// release is left: the server is not waited for a second time in the
// command. It answers again while the operator reads what happened, and the
// release goes by the command's end, over a connection made again: another
// workstation takes the product's lock at once.
TEST_F(LinkFaults, ALockLeftWhileTheServerStoppedAnsweringGoesByTheEndOfTheCommand) {
    // The whole server stalls once the workstation tells that it waits.
    bool serverStalled = false;
    ctx.Database().setWaitNotice([&](const QString& text) {
        if (!text.isEmpty() && !std::exchange(serverStalled, true))
            proxy->setFrozen(true);
    });
    // It goes on as the operator is told.
    struct GoingOnWhenTold : ScriptedPrompter {
        ServerProxy* proxy = nullptr;
        void message(const QString& text, const QString& title, Icon icon) override {
            proxy->setFrozen(false);
            ScriptedPrompter::message(text, title, icon);
        }
    } goingOn;
    goingOn.proxy = proxy;
    prompter.shownBy = &goingOn;

    const int before = inStock(100);
    proxy->freezeAt("4321");
    press([&] {
        length->setNumberInStock(4321);
        return length->save(false);
    });
    EXPECT_TRUE(serverStalled);
    ASSERT_EQ(prompter.messages.size(), 1u) << told().toStdString();
    EXPECT_TRUE(saysNothingSaved(prompter.messages[0].text));
    EXPECT_EQ(inStock(100), before);
    EXPECT_EQ(locksOf(anna), 0);
    anotherWorkstationGoesOn({{kLockProduct, 10}});
}

std::string faultName(Fault fault) {
    switch (fault) {
    case Fault::StallMidBatch: return "StallMidBatch";
    case Fault::CutInTheReleaseAfterTheCommit: return "CutInTheReleaseAfterTheCommit";
    case Fault::LockAnswersLostServerAway: return "LockAnswersLostServerAway";
    case Fault::ThenARefusedPress: return "ThenARefusedPress";
    case Fault::CommitAnswerLostServerAway: return "CommitAnswerLostServerAway";
    }
    return "Fault";
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandFaults,
                         ::testing::Combine(::testing::Range(0, 5),
                                            ::testing::Values(Fault::StallMidBatch, Fault::CutInTheReleaseAfterTheCommit,
                                                              Fault::LockAnswersLostServerAway, Fault::ThenARefusedPress,
                                                              Fault::CommitAnswerLostServerAway)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Fault>>& info) {
                             return std::string(Commands::all()[static_cast<size_t>(std::get<0>(info.param))].name) + "_" +
                                    faultName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace plankora::test
