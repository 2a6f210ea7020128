// The tests' watch for a window: a check made inside a window that never
// opened fails the test instead of passing unseen.

#include "mainwindow/testsupport/ScreenDriving.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

TEST(WhenShown, FailsTheTestWhenItsWindowNeverShows) {
    EXPECT_NONFATAL_FAILURE(
        {
            const auto watch = whenShown<QDialog>([](QDialog&) {});
            QTest::qWait(60);
        },
        "no QDialog showed");
    // A window that must not show, and did.
    EXPECT_NONFATAL_FAILURE(
        {
            auto watch = whenShown<QDialog>([](QDialog& dialog) { dialog.accept(); });
            QDialog dialog;
            dialog.exec();
            watch.expectNotShown();
        },
        "a QDialog showed");
}

TEST(WhenShown, RunsOnTheWindowThatOpensAfterItAndClosesWhatTheCheckLeftOpen) {
    QDialog outer;
    outer.setObjectName("outer");
    QString checked;
    int innerResult = -1;
    const auto outerShown = whenShown<QDialog>([&](QDialog& dialog) {
        // The window open when the inner watch begins is not the one it waits for.
        const auto innerShown = whenShown<QDialog>([&](QDialog* inner) { checked = inner->objectName(); });
        QDialog inner(&dialog);
        inner.setObjectName("inner");
        innerResult = inner.exec();
        EXPECT_TRUE(innerShown.shown());
        dialog.accept();
    });
    EXPECT_FALSE(outerShown.shown());
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_TRUE(outerShown.shown());
    EXPECT_EQ(checked, "inner");
    EXPECT_EQ(innerResult, QDialog::Rejected) << "the dialog the check left open was not closed";
}

}  // namespace
}  // namespace plankora::test
