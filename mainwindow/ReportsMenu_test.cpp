// The report dialogs of the Reports menu write nothing to the dealer
// database: opened and left by Escape, Close or the title-bar close, and
// with products or customers chosen in the chooser (the choice is the
// workstation's own, kept in its print database).

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "reports/frmReportDialogs.h"
#include "reports/frmSelect.h"

#include "core/db/Recordset.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using namespace plankora;
using namespace plankora::test;

namespace {

// Every row of every table of the dealer database as text; on a server
// with the transaction that last wrote the row, which a write of the same
// values moves as well.
QStringList everyRow(const db::DatabaseLocation& where) {
    auto d = db::Database::open(where);
    QStringList rows;
    for (const QString& table : d.tableNames()) {
        const QString written = d.isServer() ? QStringLiteral("CAST(xmin AS TEXT) AS Written, ") : QString();
        auto rs = d.openRecordset(QStringLiteral("SELECT %1* FROM %2").arg(written, d.quoteName(table)), {}, db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells{table};
            for (const QString& field : rs.fieldNames())
                cells << rs.value(field).toString();
            rows << cells.join(QLatin1Char('|'));
        }
    }
    rows.sort();
    return rows;
}

// A click on the option's own circle (the widget may be wider than it).
void clickOption(QAbstractButton* option) { QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2)); }

// In the chooser a choice was opened for: the first node under the root,
// added, and OK. The watch is held until the chooser is opened.
ShownWatch chooseFirstNode() {
    return whenShown<reports::frmSelect>([](reports::frmSelect* chooser) {
        auto* tree = control<QTreeWidget>(chooser, QStringLiteral("trvwSelect"));
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        clickButton(control<QPushButton>(chooser, QStringLiteral("cmdAdd")));
        QTest::keyClick(chooser, Qt::Key_Return);
    });
}

TEST(MainWindowReportsMenu, LeavingAReportDialogWritesNothingToTheDealerDatabase) {
    // A customer to choose in the cut history's chooser.
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation& dealer) {
        db::Database::open(dealer).execute("INSERT INTO Customer (Name) VALUES ('Harrow Builders')");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    const QStringList before = everyRow(session.dealerLocation());

    enum class Leave { Escape, Close, TitleBar };
    const struct {
        const char* action;
        const char* closeButton;
        const char* choose;  // an option whose chooser is worked first, or none
        Leave leave;
    } cases[] = {
        {"mnuReportsInventory", "cmdCancel", nullptr, Leave::Escape},
        {"mnuReportsInventory", "cmdCancel", "optProductsSelected", Leave::Close},
        {"mnuReportsHistCuts", "cmdClose", "optCustomersSelected", Leave::TitleBar},
        {"mnuReportsHistCuts", "cmdClose", "optProductsSelected", Leave::Escape},
        {"mnuReportsHistPurchases", "cmdClose", "optProductsSelected", Leave::Close},
        {"mnuReportsHistWaste", "cmdClose", nullptr, Leave::TitleBar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.action, c.choose ? c.choose : "-").arg(static_cast<int>(c.leave)).toStdString());
        bool shown = false;
        const auto dialogShown = whenShown<QDialog>([&](QDialog* dialog) {
            shown = true;
            if (c.choose) {
                clickOption(control<QRadioButton>(dialog, QString::fromLatin1(c.choose)));
                const auto chosen = chooseFirstNode();
                const bool customers = QByteArray(c.choose).contains("Customers");
                clickButton(control<QPushButton>(dialog, customers ? QStringLiteral("cmdSelectCustomer") : QStringLiteral("cmdSelectProducts")));
            }
            switch (c.leave) {
            case Leave::Escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            case Leave::Close:
                clickButton(control<QPushButton>(dialog, QString::fromLatin1(c.closeButton)));
                break;
            case Leave::TitleBar:
                dialog->close();
                break;
            }
            EXPECT_FALSE(dialog->isVisible());
        });
        control<QAction>(w, QString::fromLatin1(c.action))->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(everyRow(session.dealerLocation()), before);
    }
}

}  // namespace
