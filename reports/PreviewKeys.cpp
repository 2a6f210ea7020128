#include "PreviewKeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QGraphicsView>
#include <QKeySequence>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QToolBar>
#include <QToolButton>

namespace plankora::reports {

namespace {

// The preview's own command texts, as its tool bar shows them.
QString commandText(const char* text) { return QCoreApplication::translate("QPrintPreviewDialog", text); }

QKeySequence usualKey(const QString& text) {
    const struct {
        const char* text;
        QKeySequence key;
    } keys[] = {
        {"Print", QKeySequence(QKeySequence::Print)},
        {"Zoom in", QKeySequence(QKeySequence::ZoomIn)},
        {"Zoom out", QKeySequence(QKeySequence::ZoomOut)},
        {"First page", QKeySequence(Qt::CTRL | Qt::Key_Home)},
        {"Previous page", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        {"Next page", QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
        {"Last page", QKeySequence(Qt::CTRL | Qt::Key_End)},
    };
    for (const auto& k : keys)
        if (text == commandText(k.text))
            return k.key;
    return {};
}

}  // namespace

void offerCommandsByKeys(QPrintPreviewDialog& preview) {
    // The toolkit gives the first focus to the frame around the pages, which
    // has no name and takes no key; the frame passes it on to the pages.
    if (auto* frame = preview.findChild<QPrintPreviewWidget*>())
        if (auto* pages = frame->findChild<QGraphicsView*>()) {
            frame->setFocusProxy(pages);
            pages->setFocus();
        }
    for (QToolBar* bar : preview.findChildren<QToolBar*>()) {
        // The buttons of the actions and, in a narrow window, the one that
        // shows those the bar has no room for.
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            button->setFocusPolicy(Qt::TabFocus);
            if (!button->defaultAction() && button->accessibleName().isEmpty())
                button->setAccessibleName(QStringLiteral("More"));
        }
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            const QKeySequence key = usualKey(action->text());
            if (key.isEmpty() || !action->shortcut().isEmpty())
                continue;
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
            action->setToolTip(action->text() + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                               QStringLiteral(")"));
        }
    }
}

}  // namespace plankora::reports
