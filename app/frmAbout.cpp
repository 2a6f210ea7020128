/*
 * Builds the about box once, in its constructor, from numbered messages of the core context and
 * the release text of versionText. The widgets are children of the dialog, which deletes them, so
 * the public pointers are valid just as long as it lives.
 */
#include "frmAbout.h"

#include "Release.h"

#include "core/context/CoreContext.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

frmAbout::frmAbout(CoreContext& context, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    // CustomizeWindowHint drops the default title bar buttons and the title hint brings back the
    // bar alone, without a close button; OK or Escape ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(context.GetMessage(11500) + QLatin1Char(' ') + context.GetMessage(1001));

    auto* layout = new QVBoxLayout(this);
    lblVersion = new QLabel(context.GetMessage(1001) + QLatin1Char(' ') + versionText(context), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    QFont bold = lblVersion->font();
    bold.setBold(true);
    lblVersion->setFont(bold);
    layout->addWidget(lblVersion);
    const int32_t notices[3] = {1004, 1005, 1003};  // top to bottom; the last below a line
    for (int i = 0; i < 3; ++i) {
        lblLegal[i] = new QLabel(context.GetMessage(notices[i]), this);
        lblLegal[i]->setWordWrap(true);
        // The line goes into the layout before the third label, so the order is 1004, 1005, line,
        // 1003.
        if (i == 2) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            layout->addWidget(line);
        }
        layout->addWidget(lblLegal[i]);
    }
    cmdOK = new QPushButton(context.GetMessage(11008), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    layout->addLayout(buttons);
}

}  // namespace plankora
