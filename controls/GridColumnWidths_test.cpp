/*
 * Checks that column widths saved from one table come back in another under the same key, with the
 * settings pointed at a temporary folder.
 */
#include "controls/GridColumnWidths.h"

#include "controls/Twips.h"
#include "core/testsupport/TempFolder.h"

#include <QTableWidget>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

TEST(GridColumnWidths, ATableKeepsItsColumnWidthsAcrossForms) {
    test::TempFolder config;
    const QByteArray previous = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", config.path().toLocal8Bit());

    QTableWidget grid(2, 3);
    const int widths[] = {80, 40, 160};
    for (int c = 0; c < 3; ++c)
        grid.setColumnWidth(c, widths[c]);
    // Stored in twips: a pixel is 1440 / dpi twips.
    const QString stored = GetGridColWidths(TableViewColumns(grid));
    // At 96 dpi a pixel is 15 twips, so the text is 1200,600,2400, with a comma after the last
    // width too.
    EXPECT_EQ(stored, QString("%1,%2,%3,").arg(pixelsToTwips(80, grid)).arg(pixelsToTwips(40, grid)).arg(pixelsToTwips(160, grid)));
    SaveGridColWidths("frmMain_grdOrder", grid);

    // One column more than was stored: the fourth has no saved width and must keep its 33 pixels.
    QTableWidget next(0, 4);
    next.setColumnWidth(3, 33);
    RestoreGridColWidths("frmMain_grdOrder", next);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(next.columnWidth(c), widths[c]) << c;
    EXPECT_EQ(next.columnWidth(3), 33);

    qputenv("PLANKORA_CONFIG_DIR", previous);
}

}  // namespace
