#pragma once

// The window the catalogue tools show while they work straight through: one
// bold line and no buttons, painted once before the work starts.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace plankora::tools {

inline std::unique_ptr<QWidget> showWaitWindow(const QString& text) {
    auto frmWait = std::make_unique<QWidget>();
    frmWait->setObjectName(QStringLiteral("frmWait"));
    frmWait->setWindowTitle(QStringLiteral("Please Wait"));
    auto* lblLabel = new QLabel(text, frmWait.get());
    lblLabel->setObjectName(QStringLiteral("lblLabel"));
    QFont font = lblLabel->font();
    font.setBold(true);
    font.setPointSizeF(13.5);
    lblLabel->setFont(font);
    auto* layout = new QVBoxLayout(frmWait.get());
    layout->addWidget(lblLabel);
    frmWait->show();
    QApplication::processEvents();
    return frmWait;
}

}  // namespace plankora::tools
