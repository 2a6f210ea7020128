/*
 * Tests the report dialog on a real window and real files. The first test follows the report from
 * the constructor to the text box, then to disk and back, and ends by closing the dialog from the
 * keyboard. The second needs no visible window: it calls SaveReport alone and compares its words
 * with what the disk holds. Both work in temporary folders, apart from a screenshot put in the
 * build folder.
 */
#include "app/frmCatalogueReport.h"

#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Blank lines, indentation, quotes and a final line break are all in the sample, so the exact
// comparisons below fail if the text box or the file loses one of them.
const QString kReport = QStringLiteral(
    "The maker's catalogue has withdrawn products from your catalogue.\n\n"
    "Withdrawn by the maker:\n  product group \"Brevalt Laminated Beams\"\n\n"
    "Removed, since nothing uses them any more:\n"
    "  product \"BL 1-3/4x14\" in group \"Brevalt Laminated Beams\", together with 1 item(s) of deducted order 1001\n\n"
    "Kept, because they are still in use (removed at a later start once nothing uses them):\n"
    "  product \"BL 1-3/4x9-1/2\" in group \"Brevalt Laminated Beams\": on open order 1003\n"
    "  product group \"Brevalt Laminated Beams\": it holds products that are kept\n");

TEST(frmCatalogueReport, ShowsTheReportAndSavesItAsAText) {
    test::TempFolder dir;
    frmCatalogueReport form(kReport, "Catalogue Update");
    form.show();
    // The window must be on screen before the later checks and the grab; an assertion stops the
    // test here if it never appears.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Catalogue Update");
    EXPECT_EQ(form.txtReport->toPlainText(), kReport);
    EXPECT_TRUE(form.txtReport->isReadOnly());
    EXPECT_TRUE(form.cmdOK->isDefault());
    EXPECT_EQ(form.lblMessage->buddy(), form.txtReport);
    // QPixmap::save creates no folders, so the path is made first. Neither result is checked: a
    // missing screenshot does not fail the test.
    QDir().mkpath(PLANKORA_BUILD_DIR "/screenshots");
    form.grab().save(PLANKORA_BUILD_DIR "/screenshots/frmCatalogueReport.png");

    ASSERT_EQ(form.SaveReport(dir.file("report.txt")), "");
    QFile saved(dir.file("report.txt"));
    // Text mode turns CRLF into a plain line feed when reading, so the comparison does not depend
    // on the line ending in the file.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), kReport);
    // The parent folders do not exist, which leads SaveReport to its last return, the one that
    // gives a problem.
    EXPECT_TRUE(form.SaveReport(dir.file("no/such/folder/report.txt")).startsWith("The report could not be saved as "));

    // Enter closes it.
    QTest::keyClick(form.cmdOK, Qt::Key_Return);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

// The report saved over an earlier file on a disk whose calls fail, one
// way at a time, with and without hard links: what the operator is told is
// what the disk holds.
TEST(frmCatalogueReport, WhatASaveSaysOnAFailingDiskIsWhatTheDiskHolds) {
    test::TempFolder dir;
    const frmCatalogueReport form(kReport, "Catalogue Update");
    const QString path = dir.file("Catalogue update.txt");
    // The helper gets the path, the earlier file's contents, the save to run and a test that
    // recognises the "saved, but" answer by its beginning. That beginning must match the wording
    // in SaveReport, including the full stop and space after the path.
    const bool filtered = test::expectToldAsOnDisk({path, "the report of the last update\n", [&] { return form.SaveReport(path); },
                                                    [&](const QString& told) { return told.startsWith("The report was saved as " + path + ". "); }});
    // False means the disk failures could not be produced here, so the test is reported as skipped
    // rather than passed.
    if (!filtered)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
}

}  // namespace
