#pragma once

#include <QString>

#include <cstdint>

namespace plankora {

// The per-user settings of the program: a settings file under the
// configuration folder, named by the program's title, with the section
// "Settings". It holds the column widths of the program's grids, each under
// the form's name, "_" and the grid's name ("frmMain_grdOrder").

// Stores a text under the key. Raises RuntimeError when the store cannot be
// written.
void SaveAppSetting(const QString& key, const QString& value);
// The stored text, or the empty text when the key was never stored.
QString GetAppSetting(const QString& key);
// Where the settings file lies.
QString appSettingsPath();

// The columns of a grid as the widths store sees them: a count and each
// column's width in twips (a negative width stands for the grid's default).
class GridColumns {
public:
    virtual ~GridColumns() = default;
    virtual int32_t Cols() const = 0;
    virtual int32_t ColWidth(int32_t col) const = 0;
    virtual void setColWidth(int32_t col, int32_t twips) = 0;
};

// The widths of every column from the first, each as a decimal number of
// twips followed by a comma ("1200,800,2400,"); a negative width is written
// as 0, and one wider than 32767 twips (what a width is read back into) as
// 32767.
QString GetGridColWidths(const GridColumns& grid);
// Sets the column widths from such a text, from the first column on, until
// the grid or the values run out or a negative width comes. An empty text
// changes nothing; a last value without its comma is not read. A width
// beyond 32767 twips is set as 32767, and a value beyond any number range
// leaves its column as it was: a workstation's own stored widths never stop
// a form from opening.
void SetGridColWidths(GridColumns& grid, const QString& widths);
// Takes the first value off a comma-separated list: its leading number,
// rounded to a whole number (halves to even), with everything up to and
// including the comma removed from the list. -1, with the list unchanged,
// when there is no comma. A value beyond 16 bits raises NumberError.
int16_t PopListValue(QString& list);

}  // namespace plankora
