// The cut tab of the main window, driven offscreen on a new installation.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "core/testsupport/Screenshot.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

TEST(MainWindowCutOptimizationTab, OpensOnANewInstallation) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    w.tabMain->setCurrentIndex(1);
    ASSERT_EQ(w.tabMain->currentIndex(), 1);
    EXPECT_EQ(w.tabMain->tabText(1), "Cut Optimization");
    saveScreenshot(w, "frmMain-cut-new-installation");
    EXPECT_TRUE(session.prompter.messages.empty());
}

}  // namespace
}  // namespace plankora::test
