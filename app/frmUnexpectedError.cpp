/*
 * Builds a fixed dialog in code and runs it as a question with two outcomes. The constructor
 * creates the widgets, wires Continue to accept and Close to reject, and lays them out.
 * HandleError then fills them for one error and blocks in exec, whose result becomes the bool the
 * caller acts on.
 */
#include "frmUnexpectedError.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

frmUnexpectedError::frmUnexpectedError(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmUnexpectedError"));
    // CustomizeWindowHint drops the default title bar buttons, so the window shows its title but
    // no close box. Escape still works and counts as reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Plankora"));

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setTextFormat(Qt::PlainText);  // names the file that failed
    lblTitle->setFrameShape(QFrame::Box);
    lblTitle->setAlignment(Qt::AlignCenter);
    QFont big = lblTitle->font();
    big.setBold(true);
    // Scales from the inherited font, so a 10 point default gives a 15 point title.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    lblTitle->setFont(big);

    txtErrorMessage = new QPlainTextEdit(this);
    txtErrorMessage->setObjectName(QStringLiteral("txtErrorMessage"));
    txtErrorMessage->setReadOnly(true);
    txtErrorMessage->setEnabled(false);

    lblSupportMessage = new QLabel(QStringLiteral("Please report this error to your software support specialist."), this);
    lblSupportMessage->setObjectName(QStringLiteral("lblSupportMessage"));
    lblSupportMessage->setFrameShape(QFrame::Box);
    lblSupportMessage->setWordWrap(true);

    cmdContinue = new QPushButton(QStringLiteral("Continue"), this);
    cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdContinue);
    buttons->addWidget(cmdClose);
    // Passing this installs the layout on the dialog; addLayout below gives the button row its
    // parent, which is why that one is created without any.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addWidget(txtErrorMessage);
    layout->addWidget(lblSupportMessage);
    layout->addLayout(buttons);
    resize(480, 320);
}

bool frmUnexpectedError::HandleError(const QString& title, const QString& info, bool showContinue) {
    // The dialog stands alone: a splash still on screen goes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmSplash"))
            w->close();

    // Set as plain text, so markup characters in an error message appear as typed.
    txtErrorMessage->setPlainText(info.trimmed());
    lblTitle->setText(QStringLiteral("  ") + title.trimmed());
    cmdContinue->setVisible(showContinue);
    if (showContinue)
        lblSupportMessage->setText(lblSupportMessage->text().trimmed() +
                                   QStringLiteral("\n\nContinuing may cause incorrect or unpredictable results.  Do not "
                                                  "continue unless directed to do so by your software support specialist."));
    // Runs a nested event loop until a button or Escape ends the dialog; whatever is not Accepted
    // returns false.
    return exec() == QDialog::Accepted;
}

}  // namespace plankora
