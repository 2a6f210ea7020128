// From a new installation to the main window: set-up, start, login.

#include "app/Startup.h"
#include "controls/ctlTextBoxPlus.h"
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
    std::unique_ptr<frmSplash> splash;
    std::unique_ptr<frmMain> mainWindow;
    {
        PlankoraProgram program(prompter, [&](CApplication& app) {
            frmSplash::Steps steps;
            steps.runProductUpdate = [&] { program.RunProductUpdate(); };
            steps.showMainWindow = [&] {
                mainWindow = std::make_unique<frmMain>(app, [&] { program.ReleaseApplication(); });
                mainWindow->Form_Load();
                mainWindow->show();
            };
            splash = std::make_unique<frmSplash>(app, steps);
            splash->Form_Load();
        });
        ASSERT_TRUE(program.Main());
        ASSERT_TRUE(splash->cmdOK->isEnabled());
        QTest::keyClicks(splash->txtUserName->innerTextBox(), setup::kFirstAdministrator);
        QTest::keyClicks(splash->txtPassword->innerTextBox(), "First-Admin-1");
        QTest::mouseClick(splash->cmdOK, Qt::LeftButton);
        ASSERT_TRUE(mainWindow);
        EXPECT_TRUE(mainWindow->isVisible());
        EXPECT_FALSE(splash->isVisible());
        EXPECT_EQ(gApp->CurrentUserID(), 3);
        EXPECT_TRUE(gApp->Operator()->IsAdmin());
        mainWindow->Form_Terminate();
        EXPECT_EQ(gApp, nullptr);
    }
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    qputenv("PLANKORA_CONFIG_DIR", previousConfig);
}
