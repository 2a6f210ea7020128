#include "GridColumnWidths.h"

#include "Twips.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTableView>

namespace plankora {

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

}  // namespace plankora
