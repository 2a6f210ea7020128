#include "controls/FormConventions.h"

#include "controls/GridColumnWidths.h"
#include "core/testsupport/Screenshot.h"

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace plankora;

namespace {

// A list is as wide as its widest short line, shaped as it is drawn, however
// many lines it holds: a line wider than those with more characters,
// neighbours that kern, characters that join, and long lines that do not
// count.
TEST(FormConventions, AListIsAsWideAsItsWidestShortLine) {
    struct Case {
        const char* what;
        QStringList lines;
    };
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QStringLiteral("Customer %1 Homes").arg(i);
    const std::vector<Case> cases = {
        {"narrow letters outnumber wide ones", {QStringLiteral("WWWWWWWWWWWW"), QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiii"), QStringLiteral("Ill")}},
        {"kerning pairs", {QStringLiteral("AVAVAVAVAVAVAVAVAVAVAV"), QStringLiteral("To Tay Wave Yard LTAVAT"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUV")}},
        {"joining characters", {QStringLiteral("Cafe\u0301 Bre\u0301sil Lumber"), QStringLiteral("Cafe Bresil Lumber"), QString::fromUtf8("Pine \xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2\xF0\x9F\x8C\xB2 Yard")}},
        {"a long line does not count", {QString(60, QLatin1Char('W')), QStringLiteral("Short Name")}},
        {"thousands of lines", many + QStringList{QStringLiteral("Wide Wood Works WWW")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto* list = new QListWidget(&window);
        list->setObjectName(QStringLiteral("lstNames"));
        (new QVBoxLayout(&window))->addWidget(list);
        list->addItems(c.lines);
        window.show();
        FormConventions::applyTo(window);

        int widest = 0;
        for (const QString& line : c.lines)
            widest = std::max(widest, boxContentPixels(line, list->font(), *list));
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        const int tick = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 8;
        EXPECT_EQ(list->minimumWidth(), widest + tick + scrollBar);
        if (c.lines.size() > 1000) {
            EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("FormConventions-long-list")).isEmpty());
        }
    }
}

// A dialog's list filled once it shows, a row at a time, follows its lines:
// the widest line added whatever its place, a line made wider, and the lines
// of a list cleared and filled again.
TEST(FormConventions, AListFilledAfterItShowsIsAsWideAsEveryLineItWasGiven) {
    QWidget window;
    auto* list = new QListWidget(&window);
    (new QVBoxLayout(&window))->addWidget(list);
    window.show();
    FormConventions::applyTo(window);
    const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const int tick = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 8;
    const auto widthFor = [&](const QString& line) { return boxContentPixels(line, list->font(), *list) + tick + scrollBar; };

    const QString wide = QStringLiteral("Wide Wood Works WWW");
    list->addItem(QStringLiteral("Ann's Homes"));
    list->addItem(wide);
    for (int i = 0; i < 200; ++i)
        list->addItem(QStringLiteral("Customer %1").arg(i));
    EXPECT_EQ(list->minimumWidth(), widthFor(wide));

    const QString wider = QStringLiteral("Wider Wood Works WWWWWW");
    list->item(150)->setText(wider);
    EXPECT_EQ(list->minimumWidth(), widthFor(wider));

    list->clear();
    list->addItems({QStringLiteral("Short"), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWW")});
    EXPECT_EQ(list->minimumWidth(), widthFor(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWW")));
    EXPECT_FALSE(test::saveScreenshot(window, QStringLiteral("FormConventions-filled-list")).isEmpty());
}

// A main window fits a small screen whatever its lists hold: its list takes
// the width its layout gives and scrolls sideways to a long line, where a
// dialog's list is as wide as it.
TEST(FormConventions, AMainWindowsListTakesNoWidthFromItsLines) {
    const QStringList lines = {QStringLiteral("Northwood Builders Supply Co.")};
    QMainWindow main;
    auto* inMain = new QListWidget(&main);
    main.setCentralWidget(inMain);
    QWidget dialog;
    auto* inDialog = new QListWidget(&dialog);
    (new QVBoxLayout(&dialog))->addWidget(inDialog);
    for (QWidget* window : {static_cast<QWidget*>(&main), &dialog}) {
        QListWidget* list = window->findChild<QListWidget*>();
        list->addItems(lines);
        window->show();
        FormConventions::applyTo(*window);
    }
    EXPECT_EQ(inMain->minimumWidth(), 0);
    EXPECT_GT(inDialog->minimumWidth(), inDialog->fontMetrics().horizontalAdvance(lines[0]));
    EXPECT_GT(inMain->minimumHeight(), 0) << "some lines high all the same";
}

// A button that greys itself while another window has the keys (the box of
// the question it asked) passes its window's focus on unseen, in Tab order,
// as far as a tab strip: when the window takes the keys again, they are on
// the next control that can take them, past the strip.
TEST(FormConventions, AControlGreyedWhileAnotherWindowHasTheKeysHandsThemOnPastATabStrip) {
    FormConventions conventions;
    qApp->installEventFilter(&conventions);
    const auto activate = [](QWidget& w) {
        w.activateWindow();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    };
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* asks = new QPushButton(QStringLiteral("Remove"), &window);
    auto* pages = new QTabWidget(&window);
    auto* onPage = new QPushButton(QStringLiteral("Cut"));
    pages->addTab(onPage, QStringLiteral("Page"));
    layout->addWidget(asks);
    layout->addWidget(pages);
    window.show();
    ASSERT_TRUE(activate(window));
    asks->setFocus(Qt::TabFocusReason);

    QWidget question;
    question.show();
    ASSERT_TRUE(activate(question));
    asks->setEnabled(false);
    ASSERT_TRUE(qobject_cast<QTabBar*>(window.focusWidget())) << "the toolkit no longer passes the focus on unseen";
    question.hide();
    ASSERT_TRUE(activate(window));
    EXPECT_EQ(QApplication::focusWidget(), onPage);
}

}  // namespace
