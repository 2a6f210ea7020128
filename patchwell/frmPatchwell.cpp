/*
 * Builds the updater's one dialog and runs the update from it. The constructor gives run_ a
 * callback to showStatus, which puts the run's status texts into lblStatInfo. Form_Load calls Run
 * directly and passes its result on.
 */
#include "frmPatchwell.h"

#include "controls/Twips.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace plankora::patchwell {

// The callback uses lblStatInfo, which the constructor's body makes later, so run_ must report
// nothing until the body is done.
frmPatchwell::frmPatchwell(Prompter& prompter, PatchwellSettings settings, QWidget* parent)
    : QDialog(parent), run_(prompter, std::move(settings), [this](const QString& text) { showStatus(text); }) {
    setObjectName(QStringLiteral("frmPatchwell"));
    setWindowTitle(QStringLiteral("Plankora 2.26 Update"));
    // A fixed border without system menu, minimise or maximise, and no entry
    // in the task bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::Tool);

    Frame1 = new QGroupBox(QStringLiteral("Plankora v2.26 Update"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
    lblStatInfo = new QLabel(Frame1);
    lblStatInfo->setObjectName(QStringLiteral("lblStatInfo"));
    lblStatInfo->setTextFormat(Qt::PlainText);  // names the files it copies
    lblStatInfo->setWordWrap(true);
    lblStatInfo->setVisible(false);
    // Kept out of the layouts and hidden, so it takes no room in the window.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVisible(false);

    auto* inner = new QHBoxLayout(Frame1);
    inner->addWidget(Image1);
    inner->addWidget(lblStatInfo, 1);
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(Frame1);
    // A twip is 1/1440 inch: at 96 dots per inch the size would come to 437 by 128 pixels.
    const QSize size(twipsToPixels(6555, *this), twipsToPixels(1920, *this));
    setMinimumSize(size);
    resize(size);
}

void frmPatchwell::showStatus(const QString& text) {
    lblStatInfo->setVisible(true);
    lblStatInfo->setText(text);
    // The preparation text waits for the next repaint; every other shows at once.
    if (text == QLatin1String("Preparing files for update process..."))
        lblStatInfo->update();
    else
        lblStatInfo->repaint();
}

bool frmPatchwell::Form_Load() {
    // show alone leaves the painting to the event loop; repaint draws the window before Run takes
    // over the thread.
    show();
    repaint();
    const bool updated = run_.Run();
    close();
    return updated;
}

}  // namespace plankora::patchwell
