/*
 * Shows the progress of a cut optimisation and passes the user's wish to stop back to the engine.
 * The constructor builds the labels and the button, then hooks two handlers into the engine that
 * rewrite the labels as it reports a product or a stage. Cancel and Escape both end in the
 * engine's cancel flag, and the destructor unhooks the handlers.
 */
#include "frmWait.h"

#include "Twips.h"
#include "cutting/CCutEngine.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

// The engine is held by reference and used again in the destructor, so it must outlive the window.
// The window flags ask for a title bar but no close button.
frmWait::frmWait(CCutEngine& engine, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_CutEngine(engine) {
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Please Wait"));
    setWindowModality(Qt::NonModal);

    lblWait = new QLabel(QStringLiteral("Optimizing Cut Order Please Wait..."), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setAlignment(Qt::AlignCenter);
    QFont big = lblWait->font();
    big.setPointSizeF(13.5);
    lblWait->setFont(big);
    lblCurrentProduct = new QLabel(QStringLiteral("Current Product:"), this);
    lblCurrentProduct->setObjectName(QStringLiteral("lblCurrentProduct"));
    lblCurrentProduct->setTextFormat(Qt::PlainText);  // a product's name as typed
    lblCurrentProduct->setWordWrap(true);
    lblCurrentOptType = new QLabel(QStringLiteral("Current Optimization Type:"), this);
    lblCurrentOptType->setObjectName(QStringLiteral("lblCurrentOptType"));
    lblCurrentOptType->setWordWrap(true);
    QFont label = lblCurrentProduct->font();
    label.setPointSizeF(9.75);
    lblCurrentProduct->setFont(label);
    lblCurrentOptType->setFont(label);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblWait);
    layout->addWidget(lblCurrentProduct);
    layout->addWidget(lblCurrentOptType);
    layout->addWidget(cmdCancel, 0, Qt::AlignHCenter);
    // A twip is 1/1440 inch: at 96 dots per inch this is 409 by 109 pixels.
    resize(twipsToPixels(6135, *this), twipsToPixels(1635, *this));

    // The hourglass over the window, the arrow over the one live command.
    setCursor(Qt::WaitCursor);
    // Without a cursor of its own the button would inherit the window's hourglass.
    cmdCancel->setCursor(Qt::ArrowCursor);

    connect(cmdCancel, &QPushButton::clicked, this, &frmWait::cmdCancel_Click);
    // Both handlers capture this window's bare pointer, so they must not stay in the engine after
    // it is gone.
    m_CutEngine.setChangeProductHandler(
        [this](const QString& name) { lblCurrentProduct->setText(QStringLiteral("Current Product: ") + name); });
    m_CutEngine.setChangeOptimizationTypeHandler([this](const QString& name) {
        lblCurrentOptType->setText(QStringLiteral("Current Optimization Type: ") + name);
    });
}

frmWait::~frmWait() {
    // Runs before the base class deletes the labels the handlers write to; the engine can then run
    // again without a window.
    m_CutEngine.setChangeProductHandler({});
    m_CutEngine.setChangeOptimizationTypeHandler({});
}

void frmWait::cmdCancel_Click() { m_CutEngine.setCancelled(true); }

void frmWait::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Goes through the button, so Escape takes the same path as a mouse click.
        cmdCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace plankora
