// From a new installation to the main window: set-up, start, login.

#include "app/Startup.h"
#include "controls/ctlTextBoxPlus.h"
#include "mainwindow/PlankoraWindows.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "tools/setup/Installation.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

TEST(EndToEnd, TheFirstAdministratorLogsInToANewInstallation) {
    test::TempFolder dir;
    const QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", dir.file("config").toUtf8());
    setup::layOutInstallation(test::stageFolder(), dir.file("plankora"), dir.file("config/Plankora.INI"),
                              [] { return QString("First-Admin-1"); });

    test::ScriptedPrompter prompter;
    PlankoraWindows windows;
    {
        PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
        ASSERT_TRUE(program.Main());
        frmSplash* splash = windows.splash();
        ASSERT_TRUE(splash->cmdOK->isEnabled());
        QTest::keyClicks(splash->txtUserName->innerTextBox(), setup::kFirstAdministrator);
        QTest::keyClicks(splash->txtPassword->innerTextBox(), "First-Admin-1");
        QTest::mouseClick(splash->cmdOK, Qt::LeftButton);
        frmMain* mainWindow = windows.mainWindow();
        ASSERT_TRUE(mainWindow);
        EXPECT_TRUE(mainWindow->isVisible());
        EXPECT_FALSE(splash->isVisible());
        EXPECT_EQ(gApp->CurrentUserID(), 3);
        EXPECT_TRUE(gApp->Operator()->IsAdmin());
        windows.terminate();
        EXPECT_EQ(gApp, nullptr);
    }
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    qputenv("PLANKORA_CONFIG_DIR", previousConfig);
}
