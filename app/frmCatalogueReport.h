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

    // Writes the report into the file; false, with the reason, when it
    // cannot. A file that is not written completely is not left behind.
    bool SaveReport(const QString& path, QString* error = nullptr) const;
    void cmdSave_Click();

    QLabel* lblMessage;
    QPlainTextEdit* txtReport;
    QPushButton* cmdSave;
    QPushButton* cmdOK;

private:
    QString text_;
};

}  // namespace plankora
