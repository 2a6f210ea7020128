// The orders tab of the main window, driven offscreen on a new installation.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "core/testsupport/Screenshot.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

TEST(MainWindowOrdersTab, OpensOnANewInstallation) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    w.tabMain->setCurrentIndex(0);
    ASSERT_EQ(w.tabMain->currentIndex(), 0);
    EXPECT_EQ(w.tabMain->tabText(0), "Orders");
    saveScreenshot(w, "frmMain-orders-new-installation");
    EXPECT_TRUE(session.prompter.messages.empty());
}

}  // namespace
}  // namespace plankora::test
