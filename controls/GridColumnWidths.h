#pragma once

#include "core/context/AppSettings.h"

class QTableView;

namespace plankora {

// The columns of a table view for the stored column widths, in twips.
class TableViewColumns : public GridColumns {
public:
    explicit TableViewColumns(QTableView& view) : view_(view) {}
    int32_t Cols() const override;
    int32_t ColWidth(int32_t col) const override;
    void setColWidth(int32_t col, int32_t twips) override;

private:
    QTableView& view_;
};

// A form saves a grid's widths when it closes and restores them when it sets
// the grid up, under the form's name, "_" and the grid's name.
void SaveGridColWidths(const QString& key, QTableView& view);
void RestoreGridColWidths(const QString& key, QTableView& view);
// The same for a grid that counts its own columns (the editable grid).
void SaveGridColWidths(const QString& key, const GridColumns& grid);
void RestoreGridColWidths(const QString& key, GridColumns& grid);

}  // namespace plankora
