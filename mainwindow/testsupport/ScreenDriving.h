#pragma once

// Driving the screens as a person does, for the main window's tests.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QAbstractButton>
#include <QObject>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace plankora::test {

// A control of a window (or of any widget) by its object name; the test
// fails where there is none of the kind.
template <class T>
T* control(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}
template <class T>
T* control(const QObject* root, const QString& name) {
    return control<T>(*root, name);
}

// Runs act on the modal dialog of the kind once it is shown; a dialog the
// act leaves open is rejected, so a failing test never hangs.
template <class Dialog>
void whenShown(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
            if (dialog->isVisible())
                static_cast<QDialog*>(dialog)->reject();
        }
    });
    timer->start();
}

// Types into a box: the focus put there, the old text selected and replaced
// key by key.
inline void typeInto(ctlTextBoxPlus* box, const QString& text) {
    QLineEdit* edit = box->innerTextBox();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    if (!edit->text().isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Clicks a page's tab of a tab strip.
inline void clickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// The rectangle of a cell counted as the grid counts it, the fixed rows and
// columns included.
inline QRect cellRect(ctlEditableFlexGrid* g, int row, int col) {
    return g->grid()->visualRect(g->grid()->model()->index(row - g->FixedRows(), col - g->FixedCols()));
}

inline void clickCell(ctlEditableFlexGrid* g, int row, int col = 0) {
    QTest::mouseClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect(g, row, col).center());
}

inline void doubleClickCell(ctlEditableFlexGrid* g, int row, int col = 0) {
    const QPoint at = cellRect(g, row, col).center();
    QTest::mouseClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Whether a text box has the room to show its text whole.
inline bool showsWhole(const QLineEdit& box) {
    const int room = box.contentsRect().width() - box.textMargins().left() - box.textMargins().right();
    return room >= box.fontMetrics().horizontalAdvance(box.text());
}

// Clicks an enabled button with the mouse.
inline void clickButton(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace plankora::test
