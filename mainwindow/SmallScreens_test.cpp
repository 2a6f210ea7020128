// The main window on the small screens many counters still run; ctest runs
// these cases on a screen of 1024 by 768 and on one of 1280 by 800. The
// window opens inside the screen's available area, maximised and restored;
// on every page, browsing, with an order open and with a cut plan, every
// control lies inside the screen where a click reaches it, and every grid's
// columns can be brought into view. As wide as 1280, every grid still shows
// all its columns without scrolling sideways.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ColumnsShown.h"
#include "mainwindow/testsupport/DemoData.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "controls/ctlEditableFlexGrid.h"
#include "core/testsupport/Screenshot.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

namespace plankora::test {
namespace {

std::string nameOf(const QWidget* w) {
    return (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()).toStdString();
}

std::string text(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

QRect globalRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The controls a person works: buttons, boxes, lists and grids, a tab strip;
// not the parts inside a list or a grid, which scroll within it.
bool isControl(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QComboBox*>(p) || qobject_cast<const QTabBar*>(p))
            return false;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTabBar*>(w);
}

// Every control shown lies whole inside the screen's available area and
// inside each widget around it, so nothing clips it; a push button shows its
// caption whole and is what a click on its middle reaches.
void expectControlsInside(QWidget& window, const QRect& available, const std::string& where) {
    SCOPED_TRACE(where);
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(w))
            continue;
        const QRect at = globalRect(w);
        EXPECT_TRUE(available.contains(at)) << nameOf(w) << " at " << text(at) << " is outside the screen's "
                                            << text(available);
        for (QWidget* around = w->parentWidget(); around; around = around->isWindow() ? nullptr : around->parentWidget())
            EXPECT_TRUE(globalRect(around).contains(at))
                << nameOf(w) << " at " << text(at) << " is cut off by " << nameOf(around) << " at " << text(globalRect(around));
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << nameOf(button) << " cuts off its caption";
            QWidget* reached = QApplication::widgetAt(at.center());
            EXPECT_TRUE(reached == button || button->isAncestorOf(reached))
                << "a click on " << nameOf(button) << " reaches " << (reached ? nameOf(reached) : std::string("nothing"));
        }
    }
}

// Each shown column of each grid shown can be scrolled into view, whole or
// filling the grid's width; where the columns are wider than the grid, its
// scroll bar shows inside the screen.
void expectEveryColumnReachable(QWidget& window, const QRect& available, const std::string& where) {
    SCOPED_TRACE(where);
    for (ctlEditableFlexGrid* grid : window.findChildren<ctlEditableFlexGrid*>()) {
        if (!grid->isVisible())
            continue;
        QTableWidget* table = grid->grid();
        QScrollBar* sideways = table->horizontalScrollBar();
        QHeaderView* header = table->horizontalHeader();
        const int room = table->viewport()->width();
        ASSERT_GT(room, 0) << nameOf(grid) << " has no room for a column";
        if (sideways->maximum() > 0) {
            EXPECT_TRUE(sideways->isVisible()) << nameOf(grid) << " hides columns without a scroll bar";
            EXPECT_TRUE(available.contains(globalRect(sideways))) << nameOf(grid) << "'s scroll bar is off the screen";
        }
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section) || header->sectionSize(section) == 0)
                continue;
            sideways->setValue(std::min(header->sectionPosition(section), sideways->maximum()));
            const int left = header->sectionViewportPosition(section);
            const int shown = std::min(header->sectionSize(section), room);
            EXPECT_TRUE(left >= 0 && left + shown <= room)
                << nameOf(grid) << " column " << section << " stays out of view: at " << left << ", "
                << header->sectionSize(section) << " wide, in " << room;
        }
        sideways->setValue(0);
    }
}

class SmallScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        w = session.window();
        ASSERT_TRUE(w->screen());
        available = w->screen()->availableGeometry();
        screenName = QStringLiteral("%1x%2").arg(available.width()).arg(available.height());
        activate(w);
    }

    // The window as it is now: inside the screen, every control inside it,
    // every column in reach, and at 1280 wide every column in sight.
    void check(const std::string& where) {
        QApplication::processEvents();
        const std::string at = where + " on " + screenName.toStdString();
        saveScreenshot(*w, QStringLiteral("small-screen-%1-%2").arg(screenName, QString::fromStdString(where)));
        EXPECT_TRUE(available.contains(w->frameGeometry()))
            << at << ": the window's frame " << text(w->frameGeometry()) << " is outside " << text(available);
        expectControlsInside(*w, available, at);
        expectEveryColumnReachable(*w, available, at);
        if (available.width() >= 1280)
            expectGridsShowEveryColumn(*w, at);
    }

    MainWindowSession session{MainWindowSession::Operators::One, fillWithDemo};
    frmMain* w = nullptr;
    QRect available;
    QString screenName;
};

TEST_F(SmallScreen, TheWindowOpensInsideTheScreenAndEveryButtonAndColumnIsInReach) {
    ASSERT_LE(available.width(), 1280) << "the suite runs on small screens (PLANKORA_TEST_SCREEN)";
    EXPECT_TRUE(w->isMaximized());
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    EXPECT_LE(w->minimumSizeHint().width() + frame.width(), available.width());
    EXPECT_LE(w->minimumSizeHint().height() + frame.height(), available.height());

    visitEveryPage(*w, session.prompter, [this](const std::string& where) { check(where); });

    // Restored, the window keeps to the screen as well.
    w->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(w->isMaximized());
    check("inventory-restored");
}

}  // namespace
}  // namespace plankora::test
