#pragma once

#include <QPointer>
#include <QWidget>

namespace plankora {

// Whether the control can take the operator's focus now: shown, enabled,
// reached by Tab, and neither a tab strip nor a locked box.
bool takesWorkFocus(const QWidget& control);

// Gives the focus to the control where it can take it (see takesWorkFocus),
// else to the next control after it in Tab order that can, else to the one
// before it: on the control's own page first, then on the pages around it.
// The window keeps the control as its focus while it is not the active
// one. Returns the control that got the focus, or nothing.
QWidget* focusOnOrNear(QWidget* control);

// Where the focus goes when the control that had it greys itself (a button
// that did its work): the toolkit moves it on in Tab order, which may leave
// the page for a tab strip or the next page's controls. It goes back to the
// control the operator came from (before), where that is on the same page
// and can take it, else to the next control on the page (focusOnOrNear).
// For QApplication::focusChanged: old had the focus, now has it.
void focusOnFromGreyed(QWidget* old, QWidget* now, QWidget* before);

// A window set aside while a sub-window it opened (a modal dialog, a picker)
// is shown. On every way out, an error included, the window is enabled again
// where it was disabled, is made the active one again (nothing else does it
// for a dialog opened from a menu or while the window was disabled), and the
// focus goes back to the control the operator came from, or where the caller
// sends it, or the next one that can take it (focusOnOrNear).
class SubWindowGuard {
public:
    // What the window is while the sub-window shows.
    enum class While { Enabled, Disabled };
    // cameFrom: the control the operator worked in; the window's focus when
    // none is given.
    explicit SubWindowGuard(QWidget& window, While state = While::Disabled, QWidget* cameFrom = nullptr);
    ~SubWindowGuard();
    SubWindowGuard(const SubWindowGuard&) = delete;
    SubWindowGuard& operator=(const SubWindowGuard&) = delete;

    // The control the focus goes to at the end instead, where it can take it.
    void focusAfter(QWidget* control) { next_ = control; }

private:
    QPointer<QWidget> window_;
    bool disabled_ = false;
    QPointer<QWidget> cameFrom_;
    QPointer<QWidget> next_;
};

}  // namespace plankora
