#pragma once

#include "core/context/AppSettings.h"

class QFont;
class QTableView;
class QWidget;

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

// The narrowest a column is shown, whatever width the form or the operator
// set: wide enough for its heading and for each of its short values (dates,
// lengths, marks such as "(W)", product names) at the font the grid shows
// them in, which is the desktop's. A longer text (notes, descriptions) may
// be cut off; it does not widen its column.
inline constexpr int kShortValueLength = 32;
// The pixels a cell needs to show the text whole; 0 for a long text.
int cellContentPixels(const QString& text, const QFont& font, const QWidget& grid);
// The pixels a heading needs to show the text whole.
int headingContentPixels(const QString& text, const QFont& font, const QWidget& grid);
// The same rule for the boxes and lists of the forms: the pixels a text box,
// a list's line or a drop-down list's entry needs to show a short text whole
// (0 for a long text), frame and margins included.
int boxContentPixels(const QString& text, const QFont& font, const QWidget& box);

}  // namespace plankora
