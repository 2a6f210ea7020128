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

bool frmCatalogueReport::SaveReport(const QString& path, QString* error) const {
    const Placed saved = WriteFileSafely(LinkedFile(path), text_.toUtf8());
    if (!saved && error)
        *error = saved.problem();
    return static_cast<bool>(saved);
}

void frmCatalogueReport::cmdSave_Click() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the Report"), QDir::homePath() + QStringLiteral("/Catalogue update.txt"),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    const Placed saved = WriteFileSafely(LinkedFile(path), text_.toUtf8());
    if (saved)
        return;
    // Saved all the same where only the file it replaced is left beside it.
    WidgetPrompter().message(saved.inPlace() ? tr("The report was saved as %1, but the file of that name from before could not be "
                                                  "removed from beside it: %2").arg(path, saved.problem())
                                             : tr("The report could not be saved as %1: %2").arg(path, saved.problem()),
                             windowTitle(), Prompter::Icon::Warning);
}

}  // namespace plankora
