#include "frmCatalogueReport.h"

#include "WidgetPrompter.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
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
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text) && file.write(text_.toUtf8()) == text_.toUtf8().size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

void frmCatalogueReport::cmdSave_Click() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Save the Report"), QDir::homePath() + QStringLiteral("/Catalogue update.txt"),
                                                      tr("Text files (*.txt);;All files (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveReport(path, &error))
        WidgetPrompter().message(tr("The report could not be saved as %1: %2").arg(path, error), windowTitle(),
                                 Prompter::Icon::Warning);
}

}  // namespace plankora
