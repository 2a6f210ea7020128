// The report dialogs of the Reports menu write nothing to the dealer
// database: opened and left by Escape, Close or the title-bar close, and
// with products or customers chosen in the chooser (the choice is the
// workstation's own, kept in its print database).

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "reports/frmReportDialogs.h"
#include "reports/frmSelect.h"

#include "core/config/FilePlacing.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/SmallDisk.h"
#include "core/testsupport/TempFolder.h"
#include "model/testsupport/DealerWorkload.h"
#include "reports/ReportProgress.h"
#include "reports/ReportRunner.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <atomic>
#include <limits>
#include <optional>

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


// Fills the work tables as a run does and remembers the run instead of
// rendering it.
class RecordingRunner : public reports::ReportRunner {
public:
    void run(const reports::ReportJob& job) override {
        reports::fillWorkTables(job);
        jobs.push_back(job);
    }
    std::vector<reports::ReportJob> jobs;
};

// The server goes away. A report asked for from the menu is refused in
// Plankora's words and the window is usable again; a report dialog already
// open keeps its choices when Preview is refused the same way; once the
// server is back, Preview runs the report.
TEST(MainWindowReportsMenu, AReportWhileTheServerIsOutOfReachIsToldAndRunsOnceItIsBack) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    const auto outage = session.outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    frmMain& w = *session.window();
    auto runner = std::make_unique<RecordingRunner>();
    RecordingRunner& jobs = *runner;
    w.setReportRunner(std::move(runner));

    outage->down();
    auto noDialog = whenShown<QDialog>([](QDialog&) {});
    control<QAction>(w, "mnuReportsInventory")->trigger();
    noDialog.expectNotShown();
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.saysOutOfReach(session.prompter.messages[0]));
    session.prompter.messages.clear();
    EXPECT_TRUE(w.isEnabled());
    outage->up();

    // Stock to report.
    session.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES (9001, 'Yard Joists', 0, 1)");
    session.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (9101, 9001, 'Yard Joist')");
    session.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModified,"
                          " LastModifiedBy) VALUES (9301, '', 288, 9101, 9001, 5, ?, 3)",
                          {QDateTime::currentDateTime()});
    bool kept = false, stillOpen = false;
    const auto shown = whenShown<QDialog>([&](QDialog* dialog) {
        auto* current = control<QCheckBox>(dialog, QStringLiteral("chkCurrentInvetory"));
        const bool asChosen = current->isChecked();
        outage->down();
        clickButton(control<QPushButton>(dialog, QStringLiteral("cmdPreview")));
        stillOpen = dialog->isVisible();
        kept = current->isChecked() == asChosen && current->isChecked();
        saveScreenshot(*dialog, "frmCurrentInventory-out-of-reach");
        outage->up();
        clickButton(control<QPushButton>(dialog, QStringLiteral("cmdPreview")));
        clickButton(control<QPushButton>(dialog, QStringLiteral("cmdCancel")));
    });
    control<QAction>(w, "mnuReportsInventory")->trigger();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(kept);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.saysOutOfReach(session.prompter.messages[0], OutOfReach::Read));
    EXPECT_EQ(jobs.jobs.size(), 1u);
    EXPECT_TRUE(w.isEnabled());
}

// What a screen reader says of the control that has the focus.
QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    QAccessibleInterface* face = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Current Inventory of 6,000 stock lengths (some 500 pages) to a PDF
// file from the preview, by keys: Reports > Inventory, Enter for Print
// Preview, Ctrl+P, the print dialog's PDF file named over the dealer's
// earlier one, Yes to replace it. A print cancelled half-way, a print whose
// folder is taken away once the dialog has checked it (a memory stick
// pulled out, say), and a print to a disk that fills up part way leave no
// file and the earlier one as it was, byte for byte; a failure is told in
// Plankora's words, naming the file (and a full disk as such); the preview
// stays open for another try. The file is written off the window's thread:
// the print holds its writing (through the tests' stand-in for the disk)
// until the progress window is up, however fast the workstation is. The
// preview opens with the focus on a control a screen reader names.
TEST(MainWindowReportsMenu, APrintFromThePreviewThatIsCancelledOrFailsLeavesNoFileAndTheEarlierOneAsItWas) {
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation& dealer) {
        auto d = db::Database::open(dealer);
        fillDealerDatabase(d, {10, 10, 10, 2000});
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    auto owned = std::make_unique<reports::TemplateReportRunner>(session.prompter, &w);
    reports::TemplateReportRunner& runner = *owned;
    w.setReportRunner(std::move(owned));
    const TempFolder root;
    const QString folder = root.file("reports"), away = root.file("reports taken away");
    const QString pdf = folder + "/Current Inventory.pdf";
    const QByteArray earlier = "%PDF-1.4 the dealer's report of last week";

    enum class Ending { Cancelled, FolderGone, DiskFull };
    const struct {
        const char* name;
        Ending ending;
    } cases[] = {{"cancelled", Ending::Cancelled}, {"failing", Ending::FolderGone}, {"full-disk", Ending::DiskFull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(pdf, earlier));
        session.prompter.messages.clear();
        QString firstFocus, progressText;
        bool stayedOpen = false;
        // The pages' writing waits for the progress window once under way;
        // on the full disk, the disk fills some way into the pages.
        std::atomic<bool> progressUp{false};
        std::atomic<qint64> written{0};
        const WriteFault disk = smallDisk(folder, c.ending == Ending::DiskFull ? 200000 : std::numeric_limits<qint64>::max());
        runner.setWriteFault([&](const QString& path, qint64 size) {
            if (c.ending == Ending::Cancelled && written.fetch_add(size) > 1000) {
                for (int waited = 0; !progressUp && waited < 60000; waited += 10)
                    QThread::msleep(10);
            }
            return disk(path, size);
        });
        const auto dialogShown = whenShown<QDialog>([&](QDialog& dialog) {
            const auto previewShown = whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
                activate(&preview);
                firstFocus = focusName();
                saveScreenshot(preview, "QPrintPreviewDialog-first-focus");
                const auto printShown = whenShown<QPrintDialog>([&](QPrintDialog& print) {
                    activate(&print);
                    // The last printer of the list is the PDF file.
                    auto* printers = control<QComboBox>(print, "printers");
                    printers->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(printers, Qt::Key_End);
                    auto* file = control<QLineEdit>(print, "filename");
                    file->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(file, pdf);
                    saveScreenshot(print, "QPrintDialog-pdf-over-an-earlier-file");
                    const auto replaceAsked = whenShown<QMessageBox>([](QMessageBox& question) {
                        QTest::keyClick(question.button(QMessageBox::Yes), Qt::Key_Space);
                    });
                    QTest::keyClick(file, Qt::Key_Return);
                    if (c.ending == Ending::FolderGone) {
                        ASSERT_TRUE(QDir().rename(folder, away));
                    }
                });
                std::optional<ShownWatch> progressShown;
                if (c.ending == Ending::Cancelled) {
                    progressShown.emplace(whenShown<QProgressDialog>(
                        [&](QProgressDialog& progress) {
                            progressText = progress.labelText();
                            saveScreenshot(progress, "frmReportProgress-printing");
                            clickButton(progress.findChild<QPushButton*>());
                            progressUp = true;
                        },
                        [](QProgressDialog& progress) {
                            return progress.objectName() == reports::kReportProgressName &&
                                   progress.labelText().startsWith("Printing page");
                        }));
                }
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::ControlModifier);
                progressUp = true;
                stayedOpen = preview.isVisible();
                saveScreenshot(preview, QStringLiteral("QPrintPreviewDialog-after-%1-print").arg(c.name));
                QTest::keyClick(&preview, Qt::Key_Escape);
            });
            activate(&dialog);
            QTest::keyClick(&dialog, Qt::Key_Return);  // Print Preview, the default button
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        control<QAction>(w, "mnuReportsInventory")->trigger();

        EXPECT_EQ(firstFocus, "Current Inventory") << "the preview's first focus is not its pages, named by the window";
        EXPECT_TRUE(stayedOpen) << "the preview closed after the print";
        if (c.ending == Ending::FolderGone) {
            EXPECT_FALSE(QFileInfo::exists(folder)) << "something was made where the folder was";
            ASSERT_TRUE(QDir().rename(away, folder));
        }
        EXPECT_EQ(contentOf(pdf), earlier) << "the earlier file changed";
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Current Inventory.pdf"});
        if (c.ending == Ending::Cancelled) {
            EXPECT_TRUE(progressText.startsWith("Printing page")) << progressText.toStdString();
            EXPECT_TRUE(session.prompter.messages.empty()) << session.prompter.messages.front().text.toStdString();
        } else {
            ASSERT_EQ(session.prompter.messages.size(), 1u);
            const auto& told = session.prompter.messages[0];
            EXPECT_TRUE(told.text.startsWith("Plankora could not save the report as the PDF file\n" + pdf + "\n\n"))
                << told.text.toStdString();
            EXPECT_EQ(told.text.contains("The disk is full"), c.ending == Ending::DiskFull) << told.text.toStdString();
            EXPECT_EQ(told.icon, Prompter::Icon::Critical);
        }
        EXPECT_TRUE(w.isEnabled());
    }
}

}  // namespace
