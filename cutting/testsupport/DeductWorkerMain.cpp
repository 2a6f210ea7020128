// A second workstation for the tests of the deduction: opens the dealer
// database of the installation PLANKORA_CONFIG_DIR names, logs in the
// operator given, lays out the plan of DeductWorkload over orders 1 to 10
// and locks the orders and the stock lengths the plan touches, as the main
// window does before it deducts.
//   cutting_deduct_worker OPERATOR_ID
// It answers "locked PATTERNS" once the plan is ready and its locks taken,
// then deducts when it reads "go" on standard input and answers "deducted",
// or "failed" with what the operator would have been told.
//   cutting_deduct_worker OPERATOR_ID orders
// saves new orders of location 1 instead: answers "ready", then for each
// line read saves an order with that number and answers "saved", or
// "refused CODE".

#include "DeductWorkload.h"

#include "cutting/CCutEngine.h"
#include "core/context/COperator.h"
#include "core/db/DbError.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/ModelContext.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

using namespace plankora;

namespace {

void answer(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool lockWhatThePlanTouches(CCutEngine& engine) {
    for (const auto& order : engine.OrdersToBeCut()) {
        if (!order->LockRecord())
            return false;
        for (const auto& item : order->OrderDetails())
            if (const auto length = item->ProductRefAsLength(); length && !item->IsCuttable() && !length->Locked() &&
                                                                 !length->LockRecord())
                return false;
    }
    for (int i = 1; i <= engine.CutPatterns().Count(); ++i)
        if (const auto length = engine.CutPatterns().Item(i)->PulledStockLength(); length && !length->Locked() &&
                                                                                  !length->LockRecord())
            return false;
    return true;
}

int saveOrders(ModelContext& ctx) {
    answer(QStringLiteral("ready"));
    std::string line;
    while (std::getline(std::cin, line)) {
        COrder order(ctx);
        order.setNumber(QString::fromStdString(line));
        order.setLocationID(1);
        const int32_t result = order.save();
        answer(result == 0 ? QStringLiteral("saved") : QStringLiteral("refused %1").arg(result));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    try {
        test::ScriptedPrompter prompter;
        ModelContext ctx(prompter);
        ctx.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(ctx);
        if (op->Load(QString::fromLocal8Bit(argv[1]).toInt()) != 0) {
            answer(QStringLiteral("failed no such operator"));
            return 1;
        }
        ctx.setOperator(op);
        if (argc > 2 && std::string(argv[2]) == "orders")
            return saveOrders(ctx);
        CCutEngine engine(ctx);
        const int patterns = deductwork::buildPlan(ctx, engine);
        if (!lockWhatThePlanTouches(engine)) {
            answer(QStringLiteral("failed a lock was refused"));
            return 1;
        }
        answer(QStringLiteral("locked %1").arg(patterns));
        std::string line;
        if (!std::getline(std::cin, line) || line != "go")
            return 0;
        if (engine.DeductFromInventory(QStringLiteral("Ship"), QStringLiteral("Cut")) == CCutEngine::DeductResult::Deducted) {
            answer(QStringLiteral("deducted"));
            return 0;
        }
        QStringList told;
        for (const auto& m : prompter.messages)
            told << m.text;
        answer(QStringLiteral("failed ") + told.join(QStringLiteral(" / ")).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return 1;
    } catch (const db::DbError& e) {
        answer(QStringLiteral("failed ") + e.description());
    } catch (const std::exception& e) {
        answer(QStringLiteral("failed ") + QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
