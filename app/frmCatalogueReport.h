#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace plankora {

// Shows a report of several lines (what the catalogue update removed and
// kept) and lets the operator save it as a text file.
class frmCatalogueReport : public QDialog {
    Q_OBJECT
public:
    frmCatalogueReport(const QString& text, const QString& title, QWidget* parent = nullptr);

    // Writes the report into the file (where a link there leads). Returns
    // what the operator is told where that was not done: why it could not
    // be saved, the file left as it was; or that it was saved, and what the
    // disk holds beside it. Empty when done. A file that is not written
    // completely is not left behind.
    QString SaveReport(const QString& path) const;
    void cmdSave_Click();

    QLabel* lblMessage;
    QPlainTextEdit* txtReport;
    QPushButton* cmdSave;
    QPushButton* cmdOK;

private:
    QString text_;
};

}  // namespace plankora
