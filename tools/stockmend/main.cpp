// Stockmend: brings the maker's catalogue from the translation database into
// the dealer's product groups, products and stock lengths. Plankora runs it
// at every start and reads the outcome: the exit status, the report of what
// withdrawals removed and kept on standard output, an error on standard
// error.

#include "StockmendRun.h"

#include "core/config/Folders.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget frmWait;
    frmWait.setObjectName(QStringLiteral("frmWait"));
    frmWait.setWindowTitle(QStringLiteral("Please Wait"));
    auto* lblLabel = new QLabel(QStringLiteral("Updating Plankora Database, Please Wait..."), &frmWait);
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    QFont font = lblLabel->font();
    font.setBold(true);
    font.setPointSizeF(13.5);
    lblLabel->setFont(font);
    auto* layout = new QVBoxLayout(&frmWait);
    layout->addWidget(lblLabel);
    frmWait.show();
    QApplication::processEvents();

    const auto result = plankora::stockmend::RunStockmend(plankora::GetDirectory(QStringLiteral("Database")));
    frmWait.hide();
    if (!result.report.isEmpty())
        std::fputs(result.report.toUtf8().constData(), stdout);
    if (!result.error.isEmpty())
        std::fprintf(stderr, "%s\n", result.error.toUtf8().constData());
    return result.status;
}
