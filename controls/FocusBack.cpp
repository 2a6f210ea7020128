#include "FocusBack.h"

#include "ctlTextBoxPlus.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTabBar>

#include <vector>

namespace plankora {

namespace {

// The widget that takes the focus for the control (a text box's inner box).
const QWidget* deepestProxy(const QWidget* w) {
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

bool lockedBox(const QWidget& w) {
    if (const auto* box = qobject_cast<const ctlTextBoxPlus*>(&w))
        return box->Locked();
    const auto* owner = qobject_cast<const ctlTextBoxPlus*>(w.parentWidget());
    return owner && owner->innerTextBox() == &w && owner->Locked();
}

// Where the search for a control goes, nearest first: each page of a tab
// strip the control lies on, then its window.
std::vector<QWidget*> scopesOf(QWidget& control) {
    std::vector<QWidget*> scopes;
    for (QWidget* p = control.parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QStackedWidget*>(p->parentWidget()))
            scopes.push_back(p);
    scopes.push_back(control.window());
    return scopes;
}

QWidget* give(QWidget* control) {
    control->setFocus(Qt::OtherFocusReason);
    return control;
}

}  // namespace

bool takesWorkFocus(const QWidget& control) {
    const QWidget* w = deepestProxy(&control);
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<const QTabBar*>(w) &&
           !lockedBox(*w) && !(w != &control && lockedBox(control));
}

QWidget* focusOnOrNear(QWidget* control) {
    if (!control)
        return nullptr;
    if (takesWorkFocus(*control))
        return give(control);
    const auto candidate = [](QWidget* w, QWidget* scope) {
        return !w->focusProxy() && !w->isWindow() && scope->isAncestorOf(w) && takesWorkFocus(*w);
    };
    for (QWidget* scope : scopesOf(*control)) {
        for (QWidget* w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain())
            if (candidate(w, scope))
                return give(w);
        for (QWidget* w = control->previousInFocusChain(); w && w != control; w = w->previousInFocusChain())
            if (candidate(w, scope))
                return give(w);
    }
    return nullptr;
}

void focusOnFromGreyed(QWidget* old, QWidget* now, QWidget* before) {
    if (!old || old->isEnabled() || !old->isVisible() || !old->window()->isEnabled())
        return;
    QWidget* page = scopesOf(*old).front();
    if (before && before != now && page->isAncestorOf(before) && takesWorkFocus(*before)) {
        give(before);
        return;
    }
    if (now && page->isAncestorOf(now) && !qobject_cast<QTabBar*>(now))
        return;
    focusOnOrNear(old);
}

SubWindowGuard::SubWindowGuard(QWidget& window, While state, QWidget* cameFrom)
    : window_(&window), cameFrom_(cameFrom ? cameFrom : window.focusWidget()) {
    // A menu bar holds the focus only while its menus are worked.
    if (qobject_cast<QMenuBar*>(cameFrom_))
        cameFrom_ = nullptr;
    // A window disabled already (by a guard around this one) is left to it.
    if (state == While::Disabled && window.isEnabled()) {
        disabled_ = true;
        window.setEnabled(false);
    }
}

SubWindowGuard::~SubWindowGuard() {
    if (!window_)
        return;
    if (disabled_)
        window_->setEnabled(true);
    if (!window_->isVisible())
        return;
    window_->activateWindow();
    QWidget* target = next_ && window_->isAncestorOf(next_) ? next_.data() : cameFrom_.data();
    if (target && window_->isAncestorOf(target))
        focusOnOrNear(target);
}

}  // namespace plankora
