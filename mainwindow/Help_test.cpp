// The help document from the main window: Help > Contents opens its
// contents, F1 the page of the current tab, with the desktop's viewer
// replaced by a recorder.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "app/CApplication.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

struct HelpSession {
    HelpSession() {
        if (!session.started())
            return;
        session.window()->setHelpOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
        session.window()->show();
        session.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(session.window());
    }
    MainWindowSession session;
    QList<QUrl> opened;
};

TEST(MainWindowHelp, ContentsOpensTheDocumentAttachedAtLoad) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    const QString contents = h.session.app().ProgramPath() + "Help/index.html";
    EXPECT_EQ(w.helpFile(), contents);
    ASSERT_TRUE(QFileInfo(contents).isFile()) << "the set-up installs the help document";

    ASSERT_TRUE(w.mnuHelpContents->isEnabled());
    w.mnuHelpContents->trigger();

    ASSERT_EQ(h.opened.size(), 1);
    EXPECT_EQ(h.opened[0], QUrl::fromLocalFile(QFileInfo(contents).absoluteFilePath()));
    EXPECT_TRUE(h.session.prompter.messages.empty());
}

TEST(MainWindowHelp, F1OpensThePageOfTheCurrentTab) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    const QString help = h.session.app().ProgramPath() + "Help/";
    const struct {
        int tab;
        const char* page;
    } cases[] = {{2, "inventory.html"}, {1, "cutting.html"}, {0, "orders.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        w.tabMain->setCurrentIndex(c.tab);
        ASSERT_EQ(w.tabMain->currentIndex(), c.tab);
        h.opened.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F1);
        ASSERT_EQ(h.opened.size(), 1);
        EXPECT_EQ(h.opened[0].toLocalFile(), QFileInfo(help + c.page).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(h.opened[0].toLocalFile()).isFile());
    }
    EXPECT_TRUE(h.session.prompter.messages.empty());
}

// F1 in a dialog opens the page that covers the dialog; a dialog no page
// covers gets the page of the tab it was opened from.
TEST(MainWindowHelp, F1InADialogOpensItsPage) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    w.tabMain->setCurrentIndex(2);
    const QString help = QDir::cleanPath(QFileInfo(h.session.app().ProgramPath() + "Help").absoluteFilePath());
    const struct {
        const char* dialog;
        const char* page;
    } cases[] = {{"frmDefaults", "settings.html"}, {"frmPO", "purchasing.html"}, {"frmCutPrint", "printing.html"},
                 {"frmSomethingNew", "inventory.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        QDialog dialog(&w);
        dialog.setObjectName(c.dialog);
        auto* field = new QLineEdit(&dialog);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        h.opened.clear();
        QTest::keyClick(field, Qt::Key_F1);
        ASSERT_EQ(h.opened.size(), 1);
        EXPECT_EQ(h.opened[0].toLocalFile(), help + "/" + c.page);
        EXPECT_TRUE(QFileInfo(h.opened[0].toLocalFile()).isFile());
    }
    EXPECT_TRUE(h.session.prompter.messages.empty());
    // Every page a window leads to is in the document.
    for (const auto& [window, page] : HelpDocument::windowPages())
        EXPECT_TRUE(QFileInfo(help + "/" + page).isFile()) << window.toStdString();
}

TEST(MainWindowHelp, AMissingDocumentIsToldAndNothingOpens) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    // A page that is gone falls back to the contents.
    const QString help = h.session.app().ProgramPath() + "Help/";
    ASSERT_TRUE(QFile::remove(help + "orders.html"));
    w.tabMain->setCurrentIndex(0);
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_EQ(h.opened.size(), 1);
    EXPECT_EQ(h.opened[0].toLocalFile(), QFileInfo(help + "index.html").absoluteFilePath());

    ASSERT_TRUE(QDir(help).removeRecursively());
    h.opened.clear();
    w.mnuHelpContents->trigger();
    EXPECT_TRUE(h.opened.isEmpty());
    ASSERT_EQ(h.session.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.session.prompter.messages[0].text.startsWith("The help document is missing"));
    EXPECT_EQ(h.session.prompter.messages[0].icon, Prompter::Icon::Warning);
}

// The desktop's viewer that cannot start is told too.
TEST(MainWindowHelp, AViewerThatCannotStartIsTold) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    h.session.window()->setHelpOpener([](const QUrl&) { return false; });
    h.session.window()->mnuHelpContents->trigger();
    ASSERT_EQ(h.session.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.session.prompter.messages[0].text.startsWith("No program to show the help document"));
}

}  // namespace
}  // namespace plankora::test
