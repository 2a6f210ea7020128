// Every dialog the menus and the tabs' buttons open, opened as a person opens
// it, on the demo's data: Tab takes each of its enabled controls in the order
// the window draws them, Escape closes it without writing anything to the
// dealer database or the user defaults, assistive tools find a name for every
// control shown and read each control Tab stops on as what it is, and a
// screenshot keeps how it looks at the desktop font.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/AccessibleNames.h"
#include "mainwindow/testsupport/ColumnsShown.h"
#include "mainwindow/testsupport/DemoData.h"
#include "mainwindow/testsupport/FocusOrder.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/db/Database.h"
#include "cutting/CCutEngine.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "mainwindow/OrdersTab.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace plankora::test {
namespace {

// ---- What a dealer database and the user defaults hold -----------------------

// Every row of every table, as text, one line a row in a stable order. The
// numbering the file keeps for its keys (sqlite_sequence) is left out: a
// record lock taken while a dialog is open and given back at its end leaves
// the next key one higher, and nothing else.
QStringList contentOf(const db::DatabaseLocation& path) {
    QStringList lines;
    auto db = db::Database::open(path);
    QStringList tables;
    for (auto rs = db.openRecordset(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                                   "'sqlite_%' ORDER BY name"));
         !rs.eof(); rs.moveNext())
        tables << rs.value(0).toString();
    for (const QString& table : tables) {
        QStringList rows;
        for (auto rs = db.openRecordset(QStringLiteral("SELECT * FROM \"%1\"").arg(table)); !rs.eof(); rs.moveNext()) {
            QStringList cells;
            const QStringList fields = rs.fieldNames();
            for (int i = 0; i < fields.size(); ++i)
                cells << fields[i] + "=" + rs.value(i).toString();
            rows << table + ": " + cells.join(QLatin1Char('|'));
        }
        rows.sort();
        lines << rows;
    }
    return lines;
}

// What the workstation reads of its defaults: each setting's stored value,
// else the factory's. Reading a factory value copies it into the user
// defaults, which changes nothing read.
QStringList defaultsRead(const QString& userDefaults, const QString& factoryDefaults) {
    std::map<QString, QString> read;
    for (const QString& path : {factoryDefaults, userDefaults}) {
        auto db = db::Database::open(path);
        for (auto rs = db.openRecordset(QStringLiteral("SELECT \"Variable Name\", Data FROM \"Default Settings\""));
             !rs.eof(); rs.moveNext())
            read[rs.value(0).toString().toLower()] = rs.value(1).toString();
    }
    QStringList lines;
    for (const auto& [key, value] : read)
        lines << key + "=" + value;
    return lines;
}

// The lines of after that are not in before, and the other way round.
std::string differences(const QStringList& before, const QStringList& after) {
    std::string out;
    const std::set<QString> b(before.begin(), before.end()), a(after.begin(), after.end());
    for (const QString& line : after)
        if (!b.count(line))
            out += "  + " + line.toStdString() + "\n";
    for (const QString& line : before)
        if (!a.count(line))
            out += "  - " + line.toStdString() + "\n";
    return out;
}

// ---- Walking a window by Tab --------------------------------------------------

QWidget* focus() { return QApplication::focusWidget(); }

std::string pathOf(const QWidget* w) { return focusorder::describe(w); }

// The controls a person works in the window now: shown, enabled, taking the
// focus by Tab. A control that hands its focus to a part is counted by that
// part; an option button by its group, where Tab stops once.
std::vector<QWidget*> tabStops(QWidget& window) {
    std::vector<QWidget*> stops;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QTabBar*>(w))
            continue;
        // The parts of a spin box, a drop-down list or an item view.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()) ||
            (w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget())))
            continue;
        // A locked box passes the focus on at once: it is read, not worked.
        if (auto* box = qobject_cast<ctlTextBoxPlus*>(w->parentWidget()); box && box->Locked())
            continue;
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractItemView*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                           qobject_cast<QTextEdit*>(w) || qobject_cast<QAbstractButton*>(w);
        // A grid is one stop, its cells' editor included.
        if (auto* grid = qobject_cast<ctlEditableFlexGrid*>(w->parentWidget()); grid && w == static_cast<QWidget*>(grid->grid()))
            w = grid;
        if (input)
            stops.push_back(w);
    }
    return stops;
}

bool holds(QWidget* control, QWidget* f) { return f && (f == control || control->isAncestorOf(f)); }

// The first field as a person reads the window: the topmost control that
// takes input (not a button), the leftmost of a row.
QWidget* firstField(QWidget& window) {
    QWidget* first = nullptr;
    QPoint at;
    for (QWidget* stop : tabStops(window)) {
        if (qobject_cast<QAbstractButton*>(stop) && !qobject_cast<QCheckBox*>(stop))
            continue;
        const QPoint p = stop->mapTo(&window, QPoint(0, 0));
        const bool above = !first || p.y() < at.y() - 8 || (std::abs(p.y() - at.y()) <= 8 && p.x() < at.x());
        if (above) {
            first = stop;
            at = p;
        }
    }
    return first;
}

// Tab from where the focus is, round the window: every stop is reached, the
// focus never leaves the window and never stays in one control, and it
// comes back where it started.
void walkByTab(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    const std::vector<QWidget*> stops = tabStops(window);
    QWidget* start = focus();
    ASSERT_TRUE(start && window.isAncestorOf(start)) << "the focus is outside: " << pathOf(start);
    if (stops.size() == 1) {  // the one button of a message, say: Tab stays there
        QTest::keyClick(start, Qt::Key_Tab);
        EXPECT_TRUE(holds(stops.front(), focus())) << pathOf(focus());
        return;
    }
    std::set<QWidget*> reached;
    QWidget* last = start;
    int stayed = 0;
    bool round = false;
    QWidget* firstReached = nullptr;
    // A page of help takes a stop at each of its links.
    const int limit = 300 + 4 * static_cast<int>(stops.size());
    for (int i = 0; i < limit && !round; ++i) {
        QTest::keyClick(focus(), Qt::Key_Tab);
        QWidget* f = focus();
        ASSERT_TRUE(f && window.isAncestorOf(f)) << "Tab left the window from " << pathOf(last) << " to " << pathOf(f);
        for (QWidget* stop : stops)
            if (holds(stop, f))
                reached.insert(stop);
        stayed = f == last ? stayed + 1 : 0;
        ASSERT_LT(stayed, 30) << "Tab stays in " << pathOf(f);
        // Round once the focus is back at the first control it moved to (a
        // control may take Tab inside itself, as a page of help does from
        // link to link; a window may start where Tab never returns).
        if (f != last && !firstReached)
            firstReached = f;
        else if (f != last && f == firstReached)
            round = true;
        last = f;
    }
    EXPECT_TRUE(round) << "Tab never came round to " << pathOf(firstReached);
    for (QWidget* stop : stops)
        EXPECT_TRUE(reached.count(stop)) << "Tab never reaches " << pathOf(stop);
}

// Every box and list shown shows its short texts whole at the font it draws
// them in, as a grid's columns do (controls/GridColumnWidths).
void expectContentShown(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    const auto shortText = [](const QString& text) { return !text.isEmpty() && text.size() <= kShortValueLength; };
    for (QLineEdit* box : window.findChildren<QLineEdit*>()) {
        if (!box->isVisible() || !shortText(box->text()) || box->echoMode() != QLineEdit::Normal)
            continue;
        EXPECT_TRUE(showsWhole(*box)) << pathOf(box) << " cuts off \"" << box->text().toStdString() << "\"";
    }
    // A drop-down list's chosen entry in its field (an editable one's field
    // is a text box, checked above).
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (!box->isVisible() || box->isEditable() || !shortText(box->currentText()))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        option.frame = box->hasFrame();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()))
            << pathOf(box) << " cuts off \"" << box->currentText().toStdString() << "\"";
    }
    for (QListView* list : window.findChildren<QListView*>()) {
        if (!list->isVisible() || !list->model() || list->inherits("QComboBoxListView"))
            continue;
        const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list);
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            const QModelIndex index = list->model()->index(r, list->modelColumn());
            const QString text = index.data().toString();
            if (!shortText(text) || list->isRowHidden(r))
                continue;
            const bool ticked = index.data(Qt::CheckStateRole).isValid();
            EXPECT_GE(list->viewport()->width(), list->fontMetrics().horizontalAdvance(text) + (ticked ? indicator : 0))
                << pathOf(list) << " cuts off \"" << text.toStdString() << "\"";
        }
    }
}

// A window's pages, each shown: the window's tab strips walked page by page.
void forEachPage(QWidget& window, const std::function<void(const QString& page)>& act) {
    std::vector<QTabWidget*> strips;
    for (QTabWidget* t : window.findChildren<QTabWidget*>())
        if (t->isVisibleTo(&window))
            strips.push_back(t);
    if (strips.empty()) {
        act({});
        return;
    }
    QTabWidget* strip = strips.front();
    const int was = strip->currentIndex();
    for (int i = 0; i < strip->count(); ++i) {
        if (!strip->isTabEnabled(i))
            continue;
        strip->setCurrentIndex(i);
        QApplication::processEvents();
        act(strip->tabText(i).remove(QLatin1Char('&')));
    }
    strip->setCurrentIndex(was);
    QApplication::processEvents();
}

// Runs open, and act on the first window that shows meanwhile (of the name
// given, where one is), while a modal one waits in its own loop; a dialog act
// leaves open is closed. False when no such window showed.
bool actOnWindowOpened(const std::function<void()>& open, const QString& named, const std::function<void(QWidget&)>& act) {
    std::set<QWidget*> shown;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible())
            shown.insert(t);
    bool acted = false;
    QPointer<QTimer> timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (!t->isVisible() || shown.count(t) || t->inherits("QMenu") || t->inherits("QComboBoxPrivateContainer") ||
                (!named.isEmpty() && t->objectName() != named))
                continue;
            timer->stop();
            QPointer<QWidget> window(t);
            act(*t);
            acted = true;
            if (auto* dialog = qobject_cast<QDialog*>(window.data()); dialog && dialog->isVisible())
                dialog->reject();
            return;
        }
    });
    timer->start();
    open();
    const bool opened = QTest::qWaitFor([&] { return acted; }, 5000);
    delete timer;
    return opened;
}

QString fileNameOf(QString text) {
    text.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    return text;
}

// ---- The session --------------------------------------------------------------

// How a window is visited beyond opening and Escape.
struct Way {
    // Run in the open window before Escape: a sub-dialog's visit, say.
    std::function<void(QWidget&)> inside = {};
    // A window whose opening is a command that keeps what it used (a
    // preview keeps the print's choices): compared from when it shows.
    bool fromShown = false;
    // What inside does keeps something (a preview from the window):
    // compared from after it, over Escape alone.
    bool insideKeeps = false;
    // The user defaults the window remembers where the operator was looking
    // in (a sort, a list's position, a filter, a print's ticks) and keeps at
    // every close, Escape too. Nothing else may change.
    QStringList remembers = {};
};

// The remembered view choices of the dialogs that keep them at every close.
const QStringList kChooseProductRemembers{"frmProduct_ProdGroupID", "frmProduct_ProductID", "frmProduct_WithInvOnly"};
const QStringList kSelectOrderRemembers{"frmSelOrder_OrderBy"};
const QStringList kPrintRemembers{"frmCutPrintchkCutList",       "frmCutPrintchkCutLabels",     "frmCutPrintchkOrderDetails",
                                  "frmCutPrintchkOrderDetailsLabels", "frmCutPrintchkShippingTicket", "frmCutPrintchkShippingLabels",
                                  "frmCutPrintoptShipReport",    "frmCutPrintchkIncludeLegend", "frmCutPrintoptShipOrientation"};

// The defaults read, without the settings named.
QStringList without(const QStringList& defaults, const QStringList& names) {
    std::set<QString> left;
    for (const QString& name : names)
        left.insert(name.toLower());
    QStringList out;
    for (const QString& line : defaults)
        if (!left.count(line.section(QLatin1Char('='), 0, 0)))
            out << line;
    return out;
}

class EveryDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        w = session.window();
        w->resize(1600, 1000);
        activate(w);
    }

    struct Content {
        QStringList dealer, defaults;
    };
    Content content() const {
        return {contentOf(session.dealerLocation()),
                defaultsRead(session.app().UserPath() + "DEFAULTS.STM", session.app().ProgramPath() + "FACTORY.STM")};
    }

    // Checks the window that opened: its names, the Tab walk of each page,
    // a screenshot of each; then inside (a sub-dialog, say) and Escape.
    void checkWindow(QWidget& window, const QString& name, const std::function<void(QWidget&)>& inside,
                     const std::function<void()>& beforeEscape) {
        SCOPED_TRACE(name.toStdString());
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window);
        QApplication::processEvents();
        forEachPage(window, [&](const QString& page) {
            const QString where = page.isEmpty() ? name : name + " - " + page;
            saveScreenshot(window, "every-dialog-" + fileNameOf(where));
            expectContentShown(window, where.toStdString());
            expectGridsShowEveryColumn(window, where.toStdString());
            if (tabStops(window).empty())
                return;  // a box of figures to read, with no control
            expectNamed(window, where);
            expectStopsReadAsDrawn(window, where.toStdString());
            if (!focus() || !window.isAncestorOf(focus())) {
                ADD_FAILURE() << where.toStdString() << ": nothing of the window has the focus";
                return;
            }
            if (QWidget* first = firstField(window); first && page.isEmpty() && !window.inherits("QPrintPreviewDialog")) {
                EXPECT_TRUE(holds(first, focus())) << where.toStdString() << ": the first focus is " << pathOf(focus())
                                                   << ", not the first field " << pathOf(first);
            }
            walkByTab(window, where.toStdString());
            expectTabFollowsDrawing(window, where.toStdString());
        });
        if (inside)
            inside(window);
        beforeEscape();
        for (int i = 0; i < 4 && window.isVisible(); ++i) {
            QWidget* f = focus() && window.isAncestorOf(focus()) ? focus() : &window;
            QTest::keyClick(f, Qt::Key_Escape);
            QApplication::processEvents();
        }
        EXPECT_FALSE(window.isVisible()) << "Escape leaves it open";
    }


    // Opens a window as open does, checks it, closes it by Escape and
    // compares what is stored before and after.
    void visit(const QString& name, const std::function<void()>& open, const Way& way = {}) {
        SCOPED_TRACE(name.toStdString());
        const auto& inside = way.inside;
        Content before = content();
        QWidget* opener = QApplication::activeWindow();
        const bool opened = actOnWindowOpened(open, {}, [&](QWidget& window) {
            if (way.fromShown)
                before = content();
            checkWindow(window, name, inside, [&] {
                if (way.insideKeeps)
                    before = content();
            });
        });
        EXPECT_TRUE(opened) << "no window opened";
        if (opener) {
            opener->activateWindow();
            QApplication::setActiveWindow(opener);
        }
        const Content after = content();
        EXPECT_EQ(before.dealer, after.dealer) << "the dealer database changed:\n" << differences(before.dealer, after.dealer);
        const QStringList defaultsBefore = without(before.defaults, way.remembers),
                          defaultsAfter = without(after.defaults, way.remembers);
        EXPECT_EQ(defaultsBefore, defaultsAfter) << "the user defaults changed:\n"
                                                 << differences(defaultsBefore, defaultsAfter);
    }

    QAction* menu(const char* name) { return control<QAction>(w, name); }
    QPushButton* button(const char* name) { return control<QPushButton>(w, name); }
    QTabWidget* mainTabs() { return control<QTabWidget>(w, "tabMain"); }

    // The inventory tab showing the stock lengths of the product whose name
    // starts so.
    void showStock(const QString& product) {
        auto* groups = control<ctlEditableFlexGrid>(w, "grdProductGroups");
        auto* products = control<ctlEditableFlexGrid>(w, "grdProducts");
        for (int g = 1; g < groups->Rows(); ++g) {
            groups->setRow(0);
            groups->setRow(g);
            for (int p = 1; p < products->Rows(); ++p)
                if (products->TextMatrix(p, 1).startsWith(product)) {
                    products->setRow(0);
                    products->setRow(p);
                    return;
                }
        }
        ADD_FAILURE() << "no product " << product.toStdString();
    }

    static void pressIn(QWidget& window, const char* name) {
        auto* b = window.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->setFocus(Qt::TabFocusReason);
        QTest::keyClick(b, Qt::Key_Space);
    }

    MainWindowSession session{MainWindowSession::Operators::One, fillWithDemo};
    frmMain* w = nullptr;
};

TEST_F(EveryDialog, OpensByMenuOrButtonWalksByTabClosesByEscapeWritingNothingAndNamesEveryControl) {
    const auto inside = [](std::function<void(QWidget&)> act) { return Way{std::move(act)}; };
    // The report selection: see content().
    const Way report{{}, true};

    // ---- The menus.
    visit("File - User Security", [&] { menu("mnuFileUserSecurity")->trigger(); },
          inside([&](QWidget& security) { visit("New Operator", [&] { pressIn(security, "cmdAdd"); }); }));
    visit("File - Change Password", [&] { menu("mnuFileChangePassword")->trigger(); });
    visit("Reports - Inventory", [&] { menu("mnuReportsInventory")->trigger(); },
          Way{[&](QWidget& dialog) {
                  pressIn(dialog, "optProductsSelected");
                  visit("Reports - Inventory - Select Products", [&] { pressIn(dialog, "cmdSelectProducts"); }, report);
              },
              true});
    visit("Reports - History - Cuts", [&] { menu("mnuReportsHistCuts")->trigger(); }, report);
    visit("Reports - History - Purchases", [&] { menu("mnuReportsHistPurchases")->trigger(); }, report);
    visit("Reports - History - Waste", [&] { menu("mnuReportsHistWaste")->trigger(); }, report);
    visit("Tools - Defaults", [&] { menu("mnuToolsDefaults")->trigger(); });
    mainTabs()->setCurrentIndex(0);
    visit("Tools - Find Order", [&] { menu("mnuFindOrder")->trigger(); });
    visit("Help - Contents", [&] { menu("mnuHelpContents")->trigger(); });
    visit("Help - About", [&] { menu("mnuHelpAbout")->trigger(); });

    // ---- The orders tab.
    openOrder(*w, "D-1001");
    Way preview;
    preview.remembers = kPrintRemembers;
    preview.inside = [&](QWidget& print) {
        // The order's details come ticked: it is the workstation's first print.
        EXPECT_TRUE(print.findChild<QCheckBox*>(QStringLiteral("chkOrderDetails"))->isChecked());
        visit("Orders - Print - Print Preview", [&] { pressIn(print, "cmdPreview"); });
    };
    visit("Orders - Print", [&] { button("cmdPrint")->click(); }, preview);
    visit("Orders - Import File", [&] { button("cmdImportJob")->click(); }, inside([&](QWidget& import) {
              auto* files = import.findChild<QListWidget*>(QStringLiteral("filSelectedFile"));
              ASSERT_TRUE(files && files->count() > 0);
              files->setCurrentRow(0);
              visit("Orders - Import File - Products", [&] { pressIn(import, "cmdSelect"); });
          }));
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    visit("Orders - Choose Product", [&] { button("cmdSelectProductForDetail")->click(); },
          Way{.remembers = kChooseProductRemembers});
    button("cmdCancelOrder")->click();

    // ---- The cut optimisation tab, before and after a run.
    mainTabs()->setCurrentIndex(1);
    ASSERT_EQ(mainTabs()->currentIndex(), 1);
    visit("Cut Optimization - Add", [&] { button("cmdAddToSelectedOrders")->click(); },
          Way{.remembers = kSelectOrderRemembers});
    visit("Cut Optimization - Cut Preferences", [&] { button("cmdCutPrefs")->click(); });
    const auto dialogShown = whenShown<QDialog>([](QDialog* picker) {
        auto* list = picker->findChild<QListWidget*>(QStringLiteral("lstAvailableOrders"));
        list->item(0)->setCheckState(Qt::Checked);
        picker->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    button("cmdAddToSelectedOrders")->click();
    button("cmdCutOptimize")->click();
    ASSERT_GT(session.app().CutEngine().CutPatterns().Count(), 0);
    visit("Cut Optimization - Completed Cuts - Print", [&] { button("cmdPrintCuts")->click(); },
          Way{.remembers = kPrintRemembers});
    visit("Cut Optimization - Cut Preferences with completed cuts", [&] { button("cmdCutPrefs")->click(); });
    EXPECT_GT(session.app().CutEngine().CutPatterns().Count(), 0) << "Escape put the patterns back";

    // ---- The inventory tab.
    mainTabs()->setCurrentIndex(2);
    visit("Inventory - Print Inventory", [&] { button("cmdPrintInv")->click(); }, report);
    visit("Inventory - Product On Order", [&] { button("cmdViewOrders")->click(); },
          Way{.inside =
                  [&](QWidget& orders) {
                      pressIn(orders, "cmdNewPO");
                      visit("Inventory - Product On Order - Choose Product", [&] { pressIn(orders, "cmdPoducts"); },
                            Way{.remembers = kChooseProductRemembers});
                  },
              .remembers = kChooseProductRemembers});
    showStock("OJ-20 11-7/8");
    auto* stock = control<ctlEditableFlexGrid>(w, "grdInventory");
    ASSERT_GT(stock->Rows(), 1);
    const QRect inStock = stock->grid()->visualRect(stock->grid()->model()->index(0, 3 - stock->FixedCols()));
    QTest::mouseClick(stock->grid()->viewport(), Qt::LeftButton, {}, inStock.center());
    visit("Inventory - Add To A Count", [&] { QTest::keyClick(focus() ? focus() : stock->grid(), Qt::Key_Plus, Qt::KeypadModifier); });
    const QRect length = stock->grid()->visualRect(stock->grid()->model()->index(0, 1 - stock->FixedCols()));
    visit("Inventory - Totals", [&] {
        QTest::mouseClick(stock->grid()->viewport(), Qt::LeftButton, {}, length.center());
        QTest::mouseDClick(stock->grid()->viewport(), Qt::LeftButton, {}, length.center());
    });
}

}  // namespace
}  // namespace plankora::test

namespace plankora::test {
namespace {

// ---- Enter on a focused button -------------------------------------------------

// A window opened as a person opens it, in which the change its OK would keep
// is made; Tab, key by key, then takes the focus to one of its buttons, and
// Enter is pressed there.
struct EnterOn {
    QString window;
    std::function<void()> open;
    // The window's name (its object's), where another window opens first.
    QString named = {};
    std::function<void(QWidget&)> change = {};
    const char* button = "cmdCancel";
    // What the window would change on the main window, read before and after.
    std::function<QString()> shows = {};
    // The view choices the window remembers at every close.
    QStringList remembers = {};
};

class EnterOnAButton : public EveryDialog {
protected:
    db::DatabaseLocation printDatabase() const {
        return db::DatabaseLocation::file(session.app().ProgramPath() + "Plankora Printing.mdb");
    }

    // Opens the window, makes the change, Tabs to the button and presses
    // Enter on it: the window closes. Returns false when it did not.
    bool pressEnterOn(const EnterOn& c) {
        SCOPED_TRACE(c.window.toStdString());
        bool closed = false;
        const bool opened = actOnWindowOpened(c.open, c.named, [&](QWidget& window) {
            activate(&window);
            if (c.change)
                c.change(window);
            auto* button = window.findChild<QPushButton*>(QLatin1String(c.button));
            ASSERT_NE(button, nullptr) << c.button;
            for (int i = 0; i < 80 && !holds(button, focus()); ++i)
                QTest::keyClick(focus(), Qt::Key_Tab);
            ASSERT_TRUE(holds(button, focus())) << "Tab never reaches " << c.button << ", stays on " << pathOf(focus());
            saveScreenshot(window, "enter-on-" + fileNameOf(c.window + " " + QLatin1String(c.button)));
            QTest::keyClick(focus(), Qt::Key_Return);
            QApplication::processEvents();
            closed = !window.isVisible();
        });
        EXPECT_TRUE(opened) << "no window opened";
        EXPECT_TRUE(closed) << "Enter on " << c.button << " left the window open";
        activate(w);
        return opened && closed;
    }

    // The table: Enter on Cancel or Close changes nothing on the main window
    // and writes nothing to the dealer database, the user defaults (but for
    // the view choices the window remembers) or the print database.
    void expectEnterWritesNothing(const EnterOn& c) {
        SCOPED_TRACE(c.window.toStdString());
        const Content before = content();
        const QStringList printBefore = contentOf(printDatabase());
        const QString shownBefore = c.shows ? c.shows() : QString();
        if (!pressEnterOn(c))
            return;
        const Content after = content();
        EXPECT_EQ(before.dealer, after.dealer) << "the dealer database changed:\n" << differences(before.dealer, after.dealer);
        const QStringList defaultsBefore = without(before.defaults, c.remembers),
                          defaultsAfter = without(after.defaults, c.remembers);
        EXPECT_EQ(defaultsBefore, defaultsAfter) << "the user defaults changed:\n" << differences(defaultsBefore, defaultsAfter);
        const QStringList printAfter = contentOf(printDatabase());
        EXPECT_EQ(printBefore, printAfter) << "the print database changed:\n" << differences(printBefore, printAfter);
        if (c.shows) {
            EXPECT_EQ(c.shows(), shownBefore) << "the main window changed";
        }
    }

    ctlEditableFlexGrid* grid(const char* name) { return control<ctlEditableFlexGrid>(w, name); }
    static QString rowsOf(ctlEditableFlexGrid* g) {
        QStringList rows;
        for (int r = g->FixedRows(); r < g->Rows(); ++r)
            rows << g->TextMatrix(r, 0);
        return rows.join(QLatin1Char('|'));
    }
};

// Enter on a focused Cancel or Close cancels, in every window that has one,
// reached through its menu action or button; whatever its OK would have
// kept is there to keep.
TEST_F(EnterOnAButton, EnterOnAFocusedCancelOrCloseWritesNothing) {
    const auto type = [](const char* box, const QString& text) {
        return [box, text](QWidget& window) { typeInto(control<ctlTextBoxPlus>(window, box), text); };
    };
    const auto checkFirst = [](const char* list) {
        return [list](QWidget& window) {
            auto* items = control<QListWidget>(window, list);
            ASSERT_GT(items->count(), 0) << list;
            items->item(0)->setCheckState(items->item(0)->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        };
    };
    // A window opened from inside another one, which then closes by Escape.
    const auto fromInside = [this](std::function<void()> openOuter, const char* outer, std::function<void(QWidget&)> reach) {
        return [openOuter, outer, reach] {
            const bool opened = actOnWindowOpened(openOuter, QLatin1String(outer), [&](QWidget& window) {
                activate(&window);
                reach(window);
                QTest::keyClick(&window, Qt::Key_Escape);
            });
            EXPECT_TRUE(opened) << outer;
        };
    };

    mainTabs()->setCurrentIndex(0);
    expectEnterWritesNothing({"File - User Security", [&] { menu("mnuFileUserSecurity")->trigger(); }, {},
                              [](QWidget& security) {
                                  auto* name = control<QLineEdit>(security, "txtFirstName");
                                  name->setFocus(Qt::TabFocusReason);
                                  name->selectAll();
                                  QTest::keyClicks(name, "Renamed");
                              }});
    expectEnterWritesNothing({"Tools - Defaults", [&] { menu("mnuToolsDefaults")->trigger(); }, {}, type("txtMaxBlocking", "7'")});
    expectEnterWritesNothing({"Tools - Find Order", [&] { menu("mnuFindOrder")->trigger(); }, {},
                              [](QWidget& find) {
                                  QTest::keyClicks(control<QLineEdit>(find, "txtOrder"), "D-1002");
                                  pressIn(find, "cmdFindNow");
                                  auto* found = control<ctlEditableFlexGrid>(find, "grdOrders");
                                  ASSERT_GT(found->Rows(), 1);
                                  clickCell(found, 1);
                              },
                              "cmdCancel", [&] { return QString::number(w->ordersTab().mode()); }});
    expectEnterWritesNothing({"Reports - History - Waste", [&] { menu("mnuReportsHistWaste")->trigger(); }, {}, {}, "cmdClose"});
    expectEnterWritesNothing({"Reports - Inventory", [&] { menu("mnuReportsInventory")->trigger(); }});
    expectEnterWritesNothing({"Reports - Inventory - Select Products",
                              fromInside([&] { menu("mnuReportsInventory")->trigger(); }, "frmCurrentInventory",
                                         [](QWidget& report) {
                                             pressIn(report, "optProductsSelected");
                                             pressIn(report, "cmdSelectProducts");
                                         }),
                              "frmSelect",
                              [](QWidget& chooser) {
                                  // The first product group the chooser lets add.
                                  auto* tree = chooser.findChild<QTreeWidget*>();
                                  auto* add = control<QPushButton>(chooser, "cmdAdd");
                                  ASSERT_TRUE(tree);
                                  for (QTreeWidgetItemIterator it(tree); *it && !add->isEnabled(); ++it)
                                      tree->setCurrentItem(*it);
                                  pressIn(chooser, "cmdAdd");
                              }});

    openOrder(*w, "D-1001");
    // Its Cancel runs no preview: the print database stays as it was.
    expectEnterWritesNothing({"Orders - Print", [&] { button("cmdPrint")->click(); }, {}, {}, "cmdCancel", {}, kPrintRemembers});
    const auto items = [this] { return rowsOf(grid("grdOrderDetails")); };
    expectEnterWritesNothing({"Orders - Import File", [&] { button("cmdImportJob")->click(); }, {},
                              [](QWidget& import) { control<QListWidget>(import, "filSelectedFile")->setCurrentRow(0); },
                              "cmdCancel", items});
    expectEnterWritesNothing({"Orders - Import File - Products",
                              fromInside([&] { button("cmdImportJob")->click(); }, "frmImportFromVelstron",
                                         [](QWidget& import) {
                                             control<QListWidget>(import, "filSelectedFile")->setCurrentRow(0);
                                             pressIn(import, "cmdSelect");
                                         }),
                              "frmSelectImportProducts", checkFirst("lstProductType"), "cmdCancel", items});
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    expectEnterWritesNothing({"Orders - Choose Product", [&] { button("cmdSelectProductForDetail")->click(); }, {},
                              [](QWidget& picker) {
                                  auto* groups = control<ctlEditableFlexGrid>(picker, "grdGroups");
                                  groups->setFocus(Qt::TabFocusReason);
                                  QTest::keyClick(focus(), Qt::Key_End, Qt::ControlModifier);
                              },
                              "cmdCancel", [&] { return control<QLabel>(w, "lblOrderProduct")->text(); }, kChooseProductRemembers});
    button("cmdCancelOrder")->click();

    mainTabs()->setCurrentIndex(1);
    ASSERT_EQ(mainTabs()->currentIndex(), 1);
    expectEnterWritesNothing({"Cut Optimization - Add", [&] { button("cmdAddToSelectedOrders")->click(); }, {},
                              checkFirst("lstAvailableOrders"), "cmdCancel", [&] { return rowsOf(grid("grdSelectedOrders")); },
                              kSelectOrderRemembers});

    mainTabs()->setCurrentIndex(2);
    expectEnterWritesNothing({"Inventory - Product On Order", [&] { button("cmdViewOrders")->click(); }, {},
                              [](QWidget& orders) {
                                  pressIn(orders, "cmdNewPO");
                                  typeInto(control<ctlTextBoxPlus>(orders, "txtOrderNum"), "PO-77");
                              }});
}

// Enter still confirms where it should: on a focused OK it does OK, and in a
// field it presses the window's default button.
TEST_F(EnterOnAButton, EnterOnAFocusedOKAndEnterInAFieldStillConfirm) {
    // Enter in the Maximum Blocking box, after 7' typed into it: OK, which
    // stores the limit.
    const auto maxBlocking = [this] {
        auto rs = db::Database::open(session.dealerLocation())
                      .openRecordset(QStringLiteral("SELECT Value FROM GlobalDefaults WHERE Identifier = 'CutEng_MaxBlocking'"));
        return rs.eof() ? QString() : rs.value(0).toString();
    };
    ASSERT_NE(maxBlocking().toDouble(), 84.0);
    bool confirmed = false;
    ASSERT_TRUE(actOnWindowOpened([&] { menu("mnuToolsDefaults")->trigger(); }, {}, [&](QWidget& defaults) {
        activate(&defaults);
        typeInto(control<ctlTextBoxPlus>(defaults, "txtMaxBlocking"), "7'");
        QTest::keyClick(focus(), Qt::Key_Return);
        confirmed = !defaults.isVisible();
    }));
    EXPECT_TRUE(confirmed) << "Enter in the field left the window open";
    EXPECT_EQ(maxBlocking().toDouble(), 84.0);

    // Enter on OK, reached by Tab: the ticked order is added.
    mainTabs()->setCurrentIndex(1);
    ASSERT_EQ(mainTabs()->currentIndex(), 1);
    const int selected = grid("grdSelectedOrders")->Rows();
    EXPECT_TRUE(pressEnterOn({"Cut Optimization - Add", [&] { button("cmdAddToSelectedOrders")->click(); }, {},
                              [](QWidget& picker) { control<QListWidget>(picker, "lstAvailableOrders")->item(0)->setCheckState(Qt::Checked); },
                              "cmdOK"}));
    EXPECT_EQ(grid("grdSelectedOrders")->Rows(), selected + 1);
}

}  // namespace
}  // namespace plankora::test
