/*
 * Maps windows to help pages and shows a page in one help window that is reused between calls.
 * HelpKey catches F1, looks up the page by the name of the window the key was pressed in and hands
 * it to its callback; HelpDocument::open() turns a page name into a file URL, falls back to the
 * contents and then reuses, replaces or creates the window. An empty page name stands for the
 * contents throughout.
 */
#include "HelpDocument.h"

#include "frmHelp.h"

#include "core/context/Prompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QWidget>

namespace plankora {

HelpDocument::HelpDocument(QString programPath) : programPath_(std::move(programPath)) {}

// A dialog that owned the help window may have destroyed it already; the QPointer is null then,
// and deleting null does nothing.
HelpDocument::~HelpDocument() { delete window_.data(); }

frmHelp* HelpDocument::window() const { return window_.data(); }

// No separator is put before the folder, hence the ending "/" of the program path: "/opt/p/" and
// an empty page give "/opt/p/Help/index.html".
QString HelpDocument::pagePath(const QString& page) const {
    return programPath_ + kFolder + QLatin1Char('/') + (page.isEmpty() ? kContents : page);
}

bool HelpDocument::open(const QString& page, Prompter& prompter, const QString& title) {
    const QString folder = QFileInfo(contentsPath()).absolutePath();
    // The part after "#" is split off first, because fromLocalFile() would take it as part of the
    // file name: "orders.html#find" gives the file "orders.html" and the fragment "find".
    QUrl url = QUrl::fromLocalFile(QFileInfo(pagePath(page.section(QLatin1Char('#'), 0, 0))).absoluteFilePath());
    if (page.contains(QLatin1Char('#')))
        url.setFragment(page.section(QLatin1Char('#'), 1));
    // A page that is missing, or that is no page of the document, gives
    // the contents.
    if (fileInHelpFolder(folder, url.adjusted(QUrl::RemoveFragment)).isEmpty())
        url = QUrl::fromLocalFile(QFileInfo(contentsPath()).absoluteFilePath());
    // Tests the contents page itself when the fallback was taken, so this fails only when there is
    // nothing left to show.
    if (fileInHelpFolder(folder, url.adjusted(QUrl::RemoveFragment)).isEmpty()) {
        prompter.message(QStringLiteral("The help document is missing (%1).\nRun the set-up again to put it back.")
                             .arg(url.toLocalFile()),
                         title, Prompter::Icon::Warning);
        return false;
    }
    // A modal dialog blocks every window but its own: over one, the help
    // window belongs to that dialog, so it can be read and scrolled there.
    QWidget* over = QApplication::activeModalWidget();
    // A help window with another parent than the current modal dialog would be blocked by it, so
    // it is replaced. Deleting it clears window_, which makes the next test create a new one.
    if (window_ && window_->parentWidget() != over) {
        delete window_.data();
    }
    if (!window_)
        window_ = new frmHelp(folder, kContents, over);
    window_->showPage(url);
    window_->show();
    window_->raise();
    window_->activateWindow();
    return true;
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

// A window without an entry gives an empty name, which open() shows as the contents.
QString HelpDocument::pageOfWindow(const QString& windowName) {
    const auto& pages = windowPages();
    const auto it = pages.find(windowName);
    return it == pages.end() ? QString() : it->second;
}

HelpKey::HelpKey(std::function<void(const QString& page)> onHelp, QStringList ownKey, QObject* parent)
    : QObject(parent), onHelp_(std::move(onHelp)), ownKey_(std::move(ownKey)) {}

// Returning false passes the event on to its receiver; true ends it here, so the focused widget
// does not see a handled F1.
bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A filter on the application also sees the key on its way through the QWindow, which is no
    // widget; skipping that pass keeps one key press from calling the callback twice.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || !widget)
        return false;
    const QString window = widget->window()->objectName();
    if (ownKey_.contains(window))
        return false;
    onHelp_(HelpDocument::pageOfWindow(window));
    return true;
}

}  // namespace plankora
