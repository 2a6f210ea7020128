/*
 * Builds a small fixed-size window with one row of four framed boxes under their headings, and
 * fills it from texts the caller has set beforehand. The constructor only creates the empty boxes;
 * the texts are copied in once, at the first show, so the setters must be called before that.
 */
#include "frmInvTotals.h"

#include "ScreenUnits.h"
#include "Twips.h"

#include <QGridLayout>
#include <QLabel>

namespace plankora {

frmInvTotals::frmInvTotals(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmInvTotals"));
    setWindowTitle(QStringLiteral("Inventory Totals"));
    setModal(true);

    auto* layout = new QGridLayout(this);
    lblRowHeading = new QLabel(QStringLiteral("Total L/F"), this);
    lblRowHeading->setObjectName(QStringLiteral("lblRowHeading"));
    lblRowHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(lblRowHeading, 1, 0);
    // The order must match the indexes the setters write: setAvailable fills totals_[0], which
    // appears under the first heading.
    const std::array<QString, 4> headings{QStringLiteral("Available"), QStringLiteral("In Stock"),
                                          QStringLiteral("Allocated"), QStringLiteral("On Order")};
    QPalette boxColours = palette();
    boxColours.setColor(QPalette::Window, toQColor(OleColor::WindowBackground));
    boxColours.setColor(QPalette::WindowText, toQColor(OleColor::Black));
    for (int i = 0; i < 4; ++i) {
        lblColHeadings[i] = new QLabel(headings[i], this);
        lblColHeadings[i]->setObjectName(QStringLiteral("lblColHeadings_%1").arg(i));
        lblTotals[i] = new QLabel(this);
        lblTotals[i]->setObjectName(QStringLiteral("lblTotals_%1").arg(i));
        lblTotals[i]->setFrameStyle(QFrame::Box | QFrame::Plain);
        lblTotals[i]->setAutoFillBackground(true);
        lblTotals[i]->setPalette(boxColours);
        lblTotals[i]->setMinimumWidth(twipsToPixels(1215, *this));
        lblTotals[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Screen readers name each box by the heading above it.
        lblTotals[i]->setAccessibleName(headings[i]);
        // Column 0 holds the row heading, so box i sits in column i + 1.
        layout->addWidget(lblColHeadings[i], 0, i + 1);
        layout->addWidget(lblTotals[i], 1, i + 1);
    }
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmInvTotals::showEvent(QShowEvent* event) {
    // Hiding and showing the box again leaves the first texts in place. The caption is replaced
    // even when no product name was set, which leaves it empty.
    if (!loaded_) {
        loaded_ = true;
        setWindowTitle(productName_);
        for (int i = 0; i < 4; ++i)
            lblTotals[i]->setText(totals_[i]);
    }
    QDialog::showEvent(event);
}

}  // namespace plankora
