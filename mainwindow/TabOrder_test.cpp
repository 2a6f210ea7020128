// Tab follows the drawing on the demo's data, whatever the fields hold: the
// main window's pages while browsing and while an order is open (their grids
// showing every column at the desktop font), and the options of a report
// nested in another frame.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ColumnsShown.h"
#include "mainwindow/testsupport/DemoData.h"
#include "mainwindow/testsupport/FocusOrder.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/frmSelectOrder.h"
#include "core/testsupport/Screenshot.h"
#include "cutting/CCutEngine.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

QWidget* focus() { return QApplication::focusWidget(); }

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(focus(), nullptr);
    QTest::keyClick(focus(), key, modifiers);
}

class TabOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        w = session.window();
        w->resize(1600, 1000);
        activate(w);
    }

    QTabWidget* tabs() const { return control<QTabWidget>(w, "tabMain"); }

    // The main window as it is: each stop read as what it is, Tab in the
    // order of the drawing from the control given, and a screenshot of it.
    void checkMainWindow(const std::string& where, QWidget* from) {
        activate(w);
        from->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        saveScreenshot(*w, QString::fromStdString("tab-order-" + where));
        expectGridsShowEveryColumn(*w, where);
        expectStopsReadAsDrawn(*w, where);
        expectTabFollowsDrawing(*w, where);
    }

    MainWindowSession session{MainWindowSession::Operators::One, fillWithDemo};
    frmMain* w = nullptr;
};

TEST_F(TabOrder, TheMainWindowsPagesAreTakenAsDrawnAndShowEveryColumnBrowsingAndWithAnOrderOpen) {
    tabs()->setCurrentIndex(0);
    control<QListWidget>(w, "lstCustomer")->setCurrentRow(0);
    checkMainWindow("orders-browsing", control<QListWidget>(w, "lstCustomer"));

    openOrder(*w, "D-1001");
    auto* pages = control<QTabWidget>(w, "tabOrderInfo");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        checkMainWindow("orders-open-" + std::to_string(page), control<ctlEditableFlexGrid>(w, "grdOrder"));
    }
    clickButton(control<QPushButton>(w, "cmdCancelOrder"));

    // The cut tab before and after a run, each of its pages.
    tabs()->setCurrentIndex(1);
    ASSERT_EQ(tabs()->currentIndex(), 1);
    checkMainWindow("cut-before-run", control<QPushButton>(w, "cmdAddToSelectedOrders"));
    bool picked = false;
    const auto shown = whenShown<QDialog>([&picked](QDialog* picker) {
        auto* list = picker->findChild<QListWidget*>(QStringLiteral("lstAvailableOrders"));
        ASSERT_TRUE(list && list->count() > 0);
        list->item(0)->setCheckState(Qt::Checked);
        picked = true;
        picker->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    clickButton(control<QPushButton>(w, "cmdAddToSelectedOrders"));
    ASSERT_TRUE(picked);
    clickButton(control<QPushButton>(w, "cmdCutOptimize"));
    ASSERT_GT(session.app().CutEngine().CutPatterns().Count(), 0);
    auto* cutPages = control<QTabWidget>(w, "tabCutOptimization");
    for (int page = 0; page < cutPages->count(); ++page) {
        if (!cutPages->isTabEnabled(page))
            continue;
        cutPages->setCurrentIndex(page);
        checkMainWindow("cut-after-run-" + std::to_string(page), cutPages->tabBar());
    }

    // The inventory tab with a product's stock lengths shown.
    session.prompter.answers = {Prompter::Answer::Yes};  // the completed cuts go back
    tabs()->setCurrentIndex(2);
    ASSERT_EQ(tabs()->currentIndex(), 2);
    clickCell(control<ctlEditableFlexGrid>(w, "grdProductGroups"), 1);
    clickCell(control<ctlEditableFlexGrid>(w, "grdProducts"), 1);
    checkMainWindow("inventory", control<QWidget>(w, "grdProductGroups"));
}

// The sort of the cut history is a frame of options inside the products'
// frame: Tab reaches it after the products' options, and the arrow keys in
// the products' options stay among them.
TEST_F(TabOrder, TheCutHistorysSortIsReachedByTabAndArrowsKeepToTheirOwnOptions) {
    bool walked = false;
    const auto shown = whenShown<QDialog>([&walked](QDialog* history) {
        activate(history);
        auto* all = history->findChild<QRadioButton*>(QStringLiteral("optProductsAll"));
        auto* selected = history->findChild<QRadioButton*>(QStringLiteral("optProductsSelected"));
        auto* byLength = history->findChild<QRadioButton*>(QStringLiteral("optCutSort(0)"));
        ASSERT_TRUE(all && selected && byLength);
        ASSERT_TRUE(byLength->isEnabled());
        // From the products' options Tab goes on to the sort.
        (all->isChecked() ? all : selected)->setFocus(Qt::TabFocusReason);
        QWidget* from = focus();
        const bool allChosen = all->isChecked();
        bool reached = false;
        for (int i = 0; i < 6 && !reached; ++i) {
            press(Qt::Key_Tab);
            reached = focus() && focus()->objectName().startsWith(QLatin1String("optCutSort"));
        }
        EXPECT_TRUE(reached) << "Tab from " << from->objectName().toStdString() << " never reaches the sort";
        EXPECT_EQ(all->isChecked(), allChosen) << "Tab changed the products' choice";
        // Down from the products' options, drawn in a row above the sort,
        // stays among them.
        from->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 2; ++i) {
            press(Qt::Key_Down);
            ASSERT_TRUE(focus() == all || focus() == selected) << focus()->objectName().toStdString();
        }
        EXPECT_EQ(all->isChecked(), allChosen) << "Down changed the products' choice";
        expectTabFollowsDrawing(*history, "cut history");
        walked = true;
    });
    control<QAction>(w, "mnuReportsHistCuts")->trigger();
    ASSERT_TRUE(walked) << "the cut history never showed";
}

// A group of options is entered by Tab, and by Shift+Tab, on its chosen
// option (the one a screen reader then reads as checked, and Space keeps),
// also where the choice was made by the window, not by the operator; the
// arrow keys move the choice within the group. The cut history's sort starts
// on its second option, Select Order's on the one last left.
TEST_F(TabOrder, ARadioGroupIsEnteredOnItsChosenOptionAndArrowsMoveInIt) {
    // Tab from the control before the group reaches the group's chosen
    // option; Shift+Tab from the one after it, too.
    const auto entered = [](QWidget* before, QRadioButton* chosen, const QString& group) {
        before->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 8 && !(focus() && focus()->objectName().startsWith(group)); ++i)
            press(Qt::Key_Tab);
        EXPECT_EQ(focus(), chosen) << "Tab enters on " << (focus() ? focus()->objectName().toStdString() : "nothing");
        press(Qt::Key_Tab);
        ASSERT_FALSE(focus()->objectName().startsWith(group)) << "Tab stays in the group";
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), chosen) << "Shift+Tab enters on " << focus()->objectName().toStdString();
        press(Qt::Key_Space);
        EXPECT_TRUE(chosen->isChecked()) << "Space changed the choice";
    };
    bool walked = false;
    const auto history = whenShown<QDialog>([&](QDialog* dialog) {
        activate(dialog);
        auto* byLength = dialog->findChild<QRadioButton*>(QStringLiteral("optCutSort(0)"));
        auto* byRank = dialog->findChild<QRadioButton*>(QStringLiteral("optCutSort(1)"));
        auto* products = dialog->findChild<QRadioButton*>(QStringLiteral("optProductsAll"));
        ASSERT_TRUE(byLength && byRank && products);
        ASSERT_TRUE(byRank->isChecked());
        entered(products->isChecked() ? products : dialog->findChild<QRadioButton*>(QStringLiteral("optProductsSelected")), byRank,
                QStringLiteral("optCutSort"));
        // Drawn in a row or a column: the arrow towards the first option.
        const bool row = byLength->y() == byRank->y();
        press(row ? Qt::Key_Left : Qt::Key_Up);
        EXPECT_EQ(focus(), byLength);
        EXPECT_TRUE(byLength->isChecked()) << "the arrow moves the choice";
        press(row ? Qt::Key_Right : Qt::Key_Down);
        EXPECT_TRUE(byRank->isChecked()) << "the arrow moves it back";
        saveScreenshot(*dialog, "tab-order-cut-history-sort");
        walked = true;
    });
    control<QAction>(w, "mnuReportsHistCuts")->trigger();
    ASSERT_TRUE(walked) << "the cut history never showed";

    session.app().SaveDefault(QStringLiteral("frmSelOrder_OrderBy"), 1);
    tabs()->setCurrentIndex(1);
    ASSERT_EQ(tabs()->currentIndex(), 1);
    walked = false;
    const auto picker = whenShown<frmSelectOrder>([&](frmSelectOrder& dialog) {
        activate(&dialog);
        ASSERT_TRUE(dialog.optOrderBy[1]->isChecked());
        entered(dialog.lstAvailableOrders, dialog.optOrderBy[1], QStringLiteral("optOrderBy"));
        press(Qt::Key_Up);
        EXPECT_TRUE(dialog.optOrderBy[0]->isChecked()) << "Up moves the choice";
        EXPECT_EQ(focus(), dialog.optOrderBy[0]);
        walked = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    activate(w);
    control<QPushButton>(w, "cmdAddToSelectedOrders")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(walked) << "Select Order never showed";
}

// The main window at the size it opens at, on the demo's data: every grid of
// every page shows all its columns without scrolling sideways, the orders
// grid's cut date included.
TEST(OpeningSize, EveryGridShowsEveryColumnAtTheMainWindowsOpeningSize) {
    MainWindowSession session{MainWindowSession::Operators::One, fillWithDemo};
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain* w = session.window();
    activate(w);
    const QSize opening = w->size();
    const auto check = [&](const std::string& where) {
        QApplication::processEvents();
        EXPECT_EQ(w->size(), opening);
        saveScreenshot(*w, QString::fromStdString("opening-size-" + where));
        expectGridsShowEveryColumn(*w, where);
    };
    visitEveryPage(*w, session.prompter, check);
}

}  // namespace
}  // namespace plankora::test
