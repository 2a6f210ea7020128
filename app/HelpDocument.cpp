#include "HelpDocument.h"

#include "core/context/Prompter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace plankora {

HelpDocument::HelpDocument(QString programPath) : programPath_(std::move(programPath)) {}

QString HelpDocument::pagePath(const QString& page) const {
    return programPath_ + kFolder + QLatin1Char('/') + (page.isEmpty() ? kContents : page);
}

bool HelpDocument::open(const QString& page, Prompter& prompter, const QString& title) const {
    QString path = pagePath(page);
    if (!QFileInfo(path).isFile())
        path = contentsPath();
    if (!QFileInfo(path).isFile()) {
        prompter.message(QStringLiteral("The help document is missing (%1).\nRun the set-up again to put it back.")
                             .arg(QFileInfo(path).absoluteFilePath()),
                         title, Prompter::Icon::Warning);
        return false;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const bool opened = opener_ ? opener_(url) : QDesktopServices::openUrl(url);
    if (!opened)
        prompter.message(QStringLiteral("No program to show the help document could be started.\n"
                                        "Open %1 in a web browser.")
                             .arg(QFileInfo(path).absoluteFilePath()),
                         title, Prompter::Icon::Warning);
    return opened;
}

const std::map<QString, QString>& HelpDocument::windowPages() {
    static const std::map<QString, QString> pages = {
        {QStringLiteral("frmFind"), QStringLiteral("orders.html")},
        {QStringLiteral("frmImportFromVelstron"), QStringLiteral("jobimport.html")},
        {QStringLiteral("frmSelectImportProducts"), QStringLiteral("jobimport.html")},
        {QStringLiteral("frmSelectOrder"), QStringLiteral("cutting.html")},
        {QStringLiteral("frmWait"), QStringLiteral("cutting.html")},
        {QStringLiteral("frmCutPrint"), QStringLiteral("printing.html")},
        {QStringLiteral("frmCurrentInventory"), QStringLiteral("printing.html")},
        {QStringLiteral("frmCutHistory"), QStringLiteral("printing.html")},
        {QStringLiteral("frmPurchaseHist"), QStringLiteral("printing.html")},
        {QStringLiteral("frmWasteHistory"), QStringLiteral("printing.html")},
        {QStringLiteral("frmSelect"), QStringLiteral("printing.html")},
        {QStringLiteral("frmAddSubtractInv"), QStringLiteral("inventory.html")},
        {QStringLiteral("frmInvTotals"), QStringLiteral("inventory.html")},
        {QStringLiteral("frmPO"), QStringLiteral("purchasing.html")},
        {QStringLiteral("frmDefaults"), QStringLiteral("settings.html")},
        {QStringLiteral("frmNetwork"), QStringLiteral("operators.html")},
        {QStringLiteral("frmOperatorLogin"), QStringLiteral("operators.html")},
    };
    return pages;
}

QString HelpDocument::pageOfWindow(const QString& windowName) {
    const auto& pages = windowPages();
    const auto it = pages.find(windowName);
    return it == pages.end() ? QString() : it->second;
}

HelpKey::HelpKey(std::function<void(const QString& page)> onHelp, QStringList ownKey, QObject* parent)
    : QObject(parent), onHelp_(std::move(onHelp)), ownKey_(std::move(ownKey)) {}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
        return false;
    const QString window = widget->window()->objectName();
    if (ownKey_.contains(window))
        return false;
    onHelp_(HelpDocument::pageOfWindow(window));
    return true;
}

}  // namespace plankora
