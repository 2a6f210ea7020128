/*
 * Carries a table's column widths to and from the stored settings, and measures the pixels a text
 * needs in a cell, a heading or a box. The table view overloads go through an adapter that turns
 * pixels into twips and back; the others pass the grid on as it is. The measuring functions share
 * one text width and add the margins of the widget's style.
 */
#include "GridColumnWidths.h"

#include "Twips.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QStyle>
#include <QHeaderView>
#include <QTableView>

namespace plankora {

// A view with no model set has no columns to save or restore.
int32_t TableViewColumns::Cols() const { return view_.model() ? view_.model()->columnCount() : 0; }

int32_t TableViewColumns::ColWidth(int32_t col) const { return pixelsToTwips(view_.columnWidth(col), view_); }

void TableViewColumns::setColWidth(int32_t col, int32_t twips) { view_.setColumnWidth(col, twipsToPixels(twips, view_)); }

void SaveGridColWidths(const QString& key, QTableView& view) { SaveAppSetting(key, GetGridColWidths(TableViewColumns(view))); }

void RestoreGridColWidths(const QString& key, QTableView& view) {
    TableViewColumns columns(view);
    SetGridColWidths(columns, GetAppSetting(key));
}

void SaveGridColWidths(const QString& key, const GridColumns& grid) { SaveAppSetting(key, GetGridColWidths(grid)); }

void RestoreGridColWidths(const QString& key, GridColumns& grid) { SetGridColWidths(grid, GetAppSetting(key)); }

namespace {

// The text's width with a pixel to spare on each side for rounding.
int textPixels(const QString& text, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(text) + 2;
}

}  // namespace

int cellContentPixels(const QString& text, const QFont& font, const QWidget& grid) {
    // A text of 32 UTF-16 units is still measured; one of 33 gives 0.
    if (text.isEmpty() || text.size() > kShortValueLength)
        return 0;
    // The item view's text margin on each side, and the grid line.
    const int margin = grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
    // With a text advance of 50 and a style margin of 2: 52 + 2 * 3 + 1 = 59 pixels.
    return textPixels(text, font) + 2 * margin + 1;
}

int boxContentPixels(const QString& text, const QFont& font, const QWidget& box) {
    if (text.isEmpty() || text.size() > kShortValueLength)
        return 0;
    // The frame on each side, the text margins and room for the cursor.
    const int frame = box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &box);
    return textPixels(text, font) + 2 * frame + 4 + QFontMetrics(font).averageCharWidth();
}

int headingContentPixels(const QString& text, const QFont& font, const QWidget& grid) {
    // A heading has no length limit, so a long one is measured whole.
    if (text.isEmpty())
        return 0;
    const int margin = grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &grid);
    return textPixels(text, font) + 2 * margin + 2;
}

}  // namespace plankora
