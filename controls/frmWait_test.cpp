#include "controls/frmWait.h"

#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TempFolder.h"
#include "cutting/CCutEngine.h"
#include "cutting/testsupport/CutWorkloads.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>

using namespace plankora;

namespace {

using Clock = std::chrono::steady_clock;

TEST(ProgressWindow, CancelSetsTheEnginesFlagAndTheWindowStays) {
    MemoryCutSettings settings;
    CCutEngine engine(settings);
    frmWait wait(engine);
    wait.show();
    EXPECT_EQ(wait.lblCurrentProduct->text(), "Current Product:");
    EXPECT_EQ(wait.lblCurrentOptType->text(), "Current Optimization Type:");
    engine.setCancelled(false);
    QTest::mouseClick(wait.cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(engine.Cancelled()) << "before the first event as well";
    QTest::mouseClick(wait.cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(engine.Cancelled());
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.lblCurrentProduct->text(), "Current Product:");

    engine.setCancelled(false);
    QTest::keyClick(&wait, Qt::Key_Escape);
    EXPECT_TRUE(engine.Cancelled());
    EXPECT_EQ(wait.cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(wait.cmdCancel->cursor().shape(), Qt::ArrowCursor);
}

// A product whose search runs for minutes: the click on Cancel, let through
// by the engine's yield, ends the run at the engine's next check. (The fast
// search ends this product within milliseconds; the node-by-node one, which
// yields at the same points, is what keeps it busy here.)
TEST(ProgressWindow, CancelClickedDuringARunStopsTheEngine) {
    const auto workload = cutwork::adversarialWorkload();
    MemoryCutSettings settings;
    cutwork::applyEngineSpec(workload.engine, settings);
    CCutEngine engine(settings);
    engine.setLiteralSearch(true);
    auto sets = cutwork::buildWorkSets(workload, workload.engine.units);
    // What the main window does for a run: the window, then the yield that
    // lets its events through.
    auto wait = std::make_unique<frmWait>(engine);
    wait->show();
    engine.setYield([] { QCoreApplication::processEvents(); });
    engine.setCancelled(false);

    QString productShown;
    QString stageShown;
    Clock::time_point clickedAt{};
    QTimer::singleShot(150, wait.get(), [&] {
        productShown = wait->lblCurrentProduct->text();
        stageShown = wait->lblCurrentOptType->text();
        EXPECT_FALSE(test::saveScreenshot(*wait, QStringLiteral("frmWait")).isEmpty());
        clickedAt = Clock::now();
        QTest::mouseClick(wait->cmdCancel, Qt::LeftButton);
    });
    const auto start = Clock::now();
    engine.CutOrder(sets.front());
    const auto end = Clock::now();

    ASSERT_TRUE(engine.Cancelled()) << "the run finished before Cancel was clicked";
    EXPECT_EQ(productShown, "Current Product: " + workload.products.front().name);
    EXPECT_TRUE(stageShown.startsWith("Current Optimization Type: ")) << stageShown.toStdString();
    EXPECT_GT(stageShown.size(), QStringLiteral("Current Optimization Type: ").size());
    const double delayMs = std::chrono::duration<double, std::milli>(end - clickedAt).count();
    const double runMs = std::chrono::duration<double, std::milli>(end - start).count();
    RecordProperty("cancel_to_return_ms", std::to_string(delayMs));
    std::printf("Cancel clicked after %.0f ms; the engine returned %.1f ms after the click\n", runMs - delayMs, delayMs);

    wait.reset();  // the window lets the engine go
    EXPECT_NO_THROW(engine.CutOrder(sets.back()));
}

}  // namespace
