// The help document from the main window: Help > Contents opens its
// contents, F1 the page of the current tab or dialog, all in the program's own
// help window, with no browser.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "app/CApplication.h"
#include "app/frmHelp.h"
#include "core/testsupport/Screenshot.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QDir>
#include <utility>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QFileInfo>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextCharFormat>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

struct HelpSession {
    HelpSession() {
        if (!session.started())
            return;
        session.window()->show();
        session.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(session.window());
    }
    // The page the help window shows, as a file; empty while it is closed.
    QString shownPage() const {
        const frmHelp* help = session.window()->helpWindow();
        return help && help->isVisible() ? help->currentPage().toLocalFile() : QString();
    }
    MainWindowSession session;
};

TEST(MainWindowHelp, ContentsOpensTheDocumentAttachedAtLoad) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    const QString contents = h.session.app().ProgramPath() + "Help/index.html";
    EXPECT_EQ(w.helpFile(), contents);
    ASSERT_TRUE(QFileInfo(contents).isFile()) << "the set-up installs the help document";

    ASSERT_TRUE(control<QAction>(w, "mnuHelpContents")->isEnabled());
    control<QAction>(w, "mnuHelpContents")->trigger();

    EXPECT_EQ(h.shownPage(), QFileInfo(contents).absoluteFilePath());
    EXPECT_TRUE(h.session.prompter.messages.empty());
}

// The help window itself: links between pages and their pictures, Back and
// Forward, the contents, and the list of pages by title, by keyboard alone.
TEST(MainWindowHelp, TheHelpWindowFollowsLinksGoesBackAndFindsPagesByTitle) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    const QString help = QFileInfo(h.session.app().ProgramPath() + "Help").absoluteFilePath() + "/";
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(2);
    QTest::keyClick(&w, Qt::Key_F1);
    frmHelp* window = w.helpWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(h.shownPage(), help + "inventory.html");
    EXPECT_TRUE(window->windowTitle().endsWith(" - Plankora Help"));
    // Its pictures are loaded from the document's images folder.
    const QString html = window->brwPage()->toHtml();
    EXPECT_TRUE(html.contains("images/")) << "the inventory page shows screenshots";
    QTest::qWait(50);  // the page is laid out at the window's width
    saveScreenshot(*window, "frmHelp-inventory");
    // The page reads as in a browser: a button's name in bold, and each
    // picture in a block of its own, not inside the paragraph before it.
    QTextDocument* page = window->brwPage()->document();
    const QTextCursor name = page->find("Stock Lengths");
    ASSERT_FALSE(name.isNull());
    EXPECT_GE(name.charFormat().fontWeight(), QFont::Bold);
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        bool picture = false;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            picture = picture || it.fragment().charFormat().isImageFormat();
        if (picture) {
            EXPECT_EQ(block.text().trimmed(), QString(QChar::ObjectReplacementCharacter)) << block.text().toStdString();
        }
    }

    // The window's title is always the page shown, not the one before it.
    const auto titled = [&](const QString& page) {
        EXPECT_EQ(window->windowTitle(), helpPageTitle(help + page) + " - Plankora Help") << page.toStdString();
    };
    titled("inventory.html");
    window->cmdContents()->click();
    EXPECT_EQ(h.shownPage(), help + "index.html");
    // The contents page is titled with the document's name, said once.
    EXPECT_EQ(window->windowTitle(), "Plankora Help");
    EXPECT_TRUE(window->cmdBack()->isEnabled());
    window->cmdBack()->click();
    EXPECT_EQ(h.shownPage(), help + "inventory.html");
    titled("inventory.html");
    window->cmdForward()->click();
    EXPECT_EQ(h.shownPage(), help + "index.html");
    EXPECT_EQ(window->windowTitle(), "Plankora Help");

    // A link of the contents page leads to its page.
    emit window->brwPage()->anchorClicked(QUrl("lengths.html#wrong"));
    EXPECT_EQ(h.shownPage(), help + "lengths.html");
    titled("lengths.html");
    EXPECT_EQ(window->brwPage()->source().fragment(), "wrong");
    // An address outside the document opens nothing.
    emit window->brwPage()->anchorClicked(QUrl("https://example.org/"));
    EXPECT_EQ(h.shownPage(), help + "lengths.html");

    // Typing part of a title narrows the list of pages; Enter opens the first.
    window->txtFindPage()->setFocus();
    QTest::keyClicks(window->txtFindPage(), "receiv");
    int listed = 0;
    for (int i = 0; i < window->lstPages()->count(); ++i)
        listed += window->lstPages()->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(listed, 1);
    saveScreenshot(*window, "frmHelp-find-page");
    QTest::keyClick(window->txtFindPage(), Qt::Key_Return);
    EXPECT_EQ(h.shownPage(), help + "purchasing.html");
    EXPECT_EQ(window->currentTitle(), "Ordering and receiving stock");
    titled("purchasing.html");

    // Escape closes the window; F1 opens it again.
    QTest::keyClick(window->brwPage(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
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
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(c.tab);
        ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), c.tab);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F1);
        EXPECT_EQ(h.shownPage(), QFileInfo(help + c.page).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(h.shownPage()).isFile());
        w.helpWindow()->close();
        w.activateWindow();
    }
    EXPECT_TRUE(h.session.prompter.messages.empty());
}

// F1 in a dialog opens the page that covers the dialog; a dialog no page
// covers gets the page of the tab it was opened from.
TEST(MainWindowHelp, F1InADialogOpensItsPage) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(2);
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
        dialog.setModal(true);
        auto* field = new QLineEdit(&dialog);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        EXPECT_EQ(h.shownPage(), help + "/" + c.page);
        EXPECT_TRUE(QFileInfo(h.shownPage()).isFile());
        // Over a modal dialog the help window is the dialog's own, so the
        // dialog does not block it.
        EXPECT_EQ(w.helpWindow()->parentWidget(), &dialog);
        w.helpWindow()->close();
    }
    EXPECT_TRUE(h.session.prompter.messages.empty());
    // Every page a window leads to is in the document.
    for (const auto& [window, page] : HelpDocument::windowPages())
        EXPECT_TRUE(QFileInfo(help + "/" + page).isFile()) << window.toStdString();
}

// Clicks the link whose text is given, with the mouse.
void clickLink(QTextBrowser& browser, const QString& text) {
    const QTextCursor found = browser.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor inside(browser.document());
    inside.setPosition(found.selectionStart() + 1);
    browser.ensureCursorVisible();
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.cursorRect(inside).center());
}

// A page of the help folder that leads outside it, however the address is
// written, shows nothing from there: the window says why and stays on the
// page; a page asked for by name outside the folder gives the contents.
TEST(MainWindowHelp, NothingOutsideTheHelpFolderIsShown) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    const QString program = h.session.app().ProgramPath();
    const QString help = QFileInfo(program + "Help").absoluteFilePath() + "/";
    const QString secret = QFileInfo(program + "secret.html").absoluteFilePath();
    auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(text);
    };
    write(secret, "<html><body><p>Private text of the machine</p></body></html>");
    ASSERT_TRUE(QFile::copy(help + "images/frmMain.png", program + "outside.png"));
    // A name in the folder that is a link to the file outside.
    ASSERT_TRUE(QFile::link(secret, help + "shortcut.html"));
    const struct {
        const char* link;
        QString address;
    } links[] = {
        {"Up a folder", "../secret.html"},
        {"An absolute path", secret},
        {"A file address", QUrl::fromLocalFile(secret).toString()},
        {"A name that leads out", "shortcut.html"},
        {"A web address", "https://example.org/"},
    };
    QByteArray page = "<html><head><title>Leads - Plankora Help</title></head><body>"
                      "<p><img src=\"../outside.png\"> <img src=\"images/frmMain.png\"></p>";
    for (const auto& l : links)
        page += "<p><a href=\"" + l.address.toUtf8() + "\">" + l.link + "</a></p>";
    page += "<p><a href=\"index.html\">Back to the contents</a></p></body></html>";
    write(help + "leads.html", page);

    w.ShowHelp("leads.html");
    frmHelp* window = w.helpWindow();
    ASSERT_TRUE(window);
    ASSERT_EQ(h.shownPage(), help + "leads.html");
    QTextBrowser& browser = *window->brwPage();
    EXPECT_FALSE(window->lblRefused()->isVisible());
    // The list of pages names only the document's own.
    EXPECT_TRUE(window->lstPages()->findItems("Leads", Qt::MatchExactly).size() == 1);
    EXPECT_TRUE(window->lstPages()->findItems("shortcut", Qt::MatchContains).isEmpty());
    // A picture outside the folder is not drawn; one inside is.
    auto drawn = [&](const char* name) {
        const QVariant picture = browser.document()->resource(QTextDocument::ImageResource, QUrl(name));
        const QImage image = picture.typeId() == QMetaType::QImage ? picture.value<QImage>() : QImage::fromData(picture.toByteArray());
        return !image.isNull();
    };
    EXPECT_FALSE(drawn("../outside.png"));
    EXPECT_TRUE(drawn("images/frmMain.png"));

    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        clickLink(browser, l.link);
        EXPECT_EQ(h.shownPage(), help + "leads.html");
        EXPECT_FALSE(browser.toPlainText().contains("Private text")) << browser.toPlainText().toStdString();
        EXPECT_TRUE(window->lblRefused()->isVisible());
        EXPECT_TRUE(window->lblRefused()->text().contains("is not opened")) << window->lblRefused()->text().toStdString();
        EXPECT_FALSE(browser.isBackwardAvailable());
    }
    saveScreenshot(*window, "frmHelp-refused-link");
    // A link of the document goes on working, and the line goes.
    clickLink(browser, "Back to the contents");
    EXPECT_EQ(h.shownPage(), help + "index.html");
    EXPECT_FALSE(window->lblRefused()->isVisible());
    window->close();

    for (const QString& page : {QString("../secret.html"), secret, QString("shortcut.html")}) {
        SCOPED_TRACE(page.toStdString());
        w.ShowHelp(page);
        EXPECT_EQ(h.shownPage(), help + "index.html");
        EXPECT_FALSE(w.helpWindow()->brwPage()->toPlainText().contains("Private text"));
        w.helpWindow()->close();
    }
    EXPECT_TRUE(h.session.prompter.messages.empty());
}

// The page reads as a document, and Tab and Shift+Tab go through its links
// and on out of it: Tab from the last link leaves the page for the window's
// next control, Shift+Tab from the first for the one before it, on every
// page of the document (those that start with a link as well).
TEST(MainWindowHelp, TabGoesThroughAPagesLinksAndLeavesItBothWays) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    control<QAction>(w, "mnuHelpContents")->trigger();
    frmHelp* window = w.helpWindow();
    ASSERT_TRUE(window);
    activate(window);
    QTextBrowser* page = window->brwPage();

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(page);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Document);
    EXPECT_EQ(read->text(QAccessible::Name), page->accessibleName());
    QAccessibleTextInterface* text = read->textInterface();
    ASSERT_TRUE(text) << "the page's text cannot be read";
    EXPECT_EQ(text->text(0, text->characterCount()), page->toPlainText());

    const QDir folder(QFileInfo(window->currentPage().toLocalFile()).absolutePath());
    const QWidget* focus = nullptr;
    for (const QString& name : folder.entryList({QStringLiteral("*.html")})) {
        SCOPED_TRACE(name.toStdString());
        window->showPage(QUrl::fromLocalFile(folder.filePath(name)));
        // The page's links: runs of text that lead somewhere (a link's text
        // may be made of several pieces, a bold word in it, say).
        int links = 0;
        for (QTextBlock block = page->document()->begin(); block.isValid(); block = block.next()) {
            QString leadsTo;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                const QString href = format.isAnchor() ? format.anchorHref() : QString();
                if (!href.isEmpty() && href != leadsTo)
                    ++links;
                leadsTo = href;
            }
        }
        ASSERT_GT(links, 0);
        for (const auto& [key, ends] : {std::pair{Qt::Key_Tab, "last"}, std::pair{Qt::Key_Backtab, "first"}}) {
            SCOPED_TRACE(ends);
            page->setFocus(key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            QStringList reached;
            for (int i = 0; i < 2 * links + 2 && QApplication::focusWidget() == page; ++i) {
                QTest::keyClick(page, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                if (QApplication::focusWidget() == page && page->textCursor().hasSelection())
                    reached << page->textCursor().selectedText();
            }
            focus = QApplication::focusWidget();
            EXPECT_NE(focus, page) << "the page keeps the focus after its " << ends << " link";
            EXPECT_TRUE(focus && window->isAncestorOf(focus));
            EXPECT_EQ(reached.size(), links) << reached.join(" | ").toStdString();
        }
    }
    window->close();
}

TEST(MainWindowHelp, AMissingDocumentIsToldAndNothingOpens) {
    HelpSession h;
    ASSERT_TRUE(h.session.started()) << h.session.failure().toStdString();
    frmMain& w = *h.session.window();
    // A page that is gone falls back to the contents.
    const QString help = h.session.app().ProgramPath() + "Help/";
    ASSERT_TRUE(QFile::remove(help + "orders.html"));
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_EQ(h.shownPage(), QFileInfo(help + "index.html").absoluteFilePath());
    w.helpWindow()->close();

    ASSERT_TRUE(QDir(help).removeRecursively());
    control<QAction>(w, "mnuHelpContents")->trigger();
    EXPECT_TRUE(h.shownPage().isEmpty());
    ASSERT_EQ(h.session.prompter.messages.size(), 1u);
    EXPECT_TRUE(h.session.prompter.messages[0].text.startsWith("The help document is missing"));
    EXPECT_EQ(h.session.prompter.messages[0].icon, Prompter::Icon::Warning);
}

}  // namespace
}  // namespace plankora::test
