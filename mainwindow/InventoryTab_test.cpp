// The inventory tab of the main window, driven offscreen on a new installation.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "core/testsupport/Screenshot.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

TEST(MainWindowInventoryTab, OpensOnANewInstallation) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    w.tabMain->setCurrentIndex(2);
    ASSERT_EQ(w.tabMain->currentIndex(), 2);
    EXPECT_EQ(w.tabMain->tabText(2), "Inventory");
    saveScreenshot(w, "frmMain-inventory-new-installation");
    EXPECT_TRUE(session.prompter.messages.empty());
}

}  // namespace
}  // namespace plankora::test
