#pragma once

// Whether a window's grids show all their columns at the desktop font.

#include "controls/ctlEditableFlexGrid.h"

#include <QScrollBar>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <string>

namespace plankora::test {

// Every grid shown has the room for all its columns, the last one included,
// without scrolling sideways: a window at its size gives its grids the width
// their columns take.
inline void expectGridsShowEveryColumn(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    for (ctlEditableFlexGrid* grid : window.findChildren<ctlEditableFlexGrid*>()) {
        if (!grid->isVisible())
            continue;
        const QScrollBar* sideways = grid->grid()->horizontalScrollBar();
        EXPECT_EQ(sideways->maximum(), 0) << grid->objectName().toStdString() << " hides " << sideways->maximum()
                                          << " pixels of its columns at a width of " << grid->width();
    }
}

}  // namespace plankora::test
