/*
 * Shows the report in a read-only box and writes it to a file on request. Saving uses text_, the
 * copy taken at construction, and not the widget's contents. SaveReport shows nothing itself but
 * returns what there is to tell; cmdSave_Click picks the path and passes that text to a message
 * box. Saving does not close the dialog, so the report can be saved again elsewhere.
 */
#include "frmCatalogueReport.h"

#include "WidgetPrompter.h"

#include "core/config/FilePlacing.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

frmCatalogueReport::frmCatalogueReport(const QString& text, const QString& title, QWidget* parent)
    : QDialog(parent), text_(text) {
    setObjectName(QStringLiteral("frmCatalogueReport"));
    setWindowTitle(title);
    lblMessage = new QLabel(tr("The catalogue update at this start changed your catalogue:"), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    txtReport = new QPlainTextEdit(this);
    txtReport->setObjectName(QStringLiteral("txtReport"));
    txtReport->setReadOnly(true);
    // Long lines scroll sideways instead of wrapping, which together with the fixed-width font
    // keeps the report's indentation readable.
    txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtReport->setPlainText(text);
    txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lblMessage->setBuddy(txtReport);
    cmdSave = new QPushButton(tr("&Save As..."), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    layout->addWidget(txtReport);
    layout->addLayout(buttons);
    resize(720, 420);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSave, &QPushButton::clicked, this, &frmCatalogueReport::cmdSave_Click);
    setTabOrder(txtReport, cmdSave);
    setTabOrder(cmdSave, cmdOK);
}

QString frmCatalogueReport::SaveReport(const QString& path) const {
    const Placed saved = WriteFileThroughLink(path, text_.toUtf8());
    if (saved)
        return {};
    // A result that tests false still has two meanings, so inPlace must be asked before the save
    // is reported as failed.
    if (saved.inPlace())
        return tr("The report was saved as %1. %2").arg(path, saved.inPlaceNote());
    return tr("The report could not be saved as %1: %2").arg(path, saved.problem());
}

void frmCatalogueReport::cmdSave_Click() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the Report"), QDir::homePath() + QStringLiteral("/Catalogue update.txt"),
                                                      tr("Text files (*.txt);;All files (*)"));
    // The file dialog returns an empty string when it is cancelled; nothing is written then and
    // nothing is said.
    if (path.isEmpty())
        return;
    if (const QString told = SaveReport(path); !told.isEmpty())
        WidgetPrompter().message(told, windowTitle(), Prompter::Icon::Warning);
}

}  // namespace plankora
