#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace plankora {

// The rules every window of the program keeps, applied to each window as it
// is shown so that no form repeats them:
// - a list, a grid, a drop-down list or a date box that a label names is
//   read out by that label's text (assistive tools take the name from the
//   label for text boxes only);
// - a drop-down list is as wide as its longest entry and a list as its
//   widest short line (a main window's as its layout gives, so that the
//   window fits a small screen), some lines high, at the desktop's font; a
//   text box shows a short text whole;
// - a date box is one Tab stop: Tab leaves it instead of walking its day,
//   month and year;
// - Enter on a push button with the focus presses that button (a window's
//   default button answers Enter only where the focus is in a field);
// - Tab enters a group of options on its chosen option;
// - a control that greys itself while it has the focus hands it back to the
//   control the operator came from, else to the next one on its page, never
//   to a tab strip or a locked box; so does one that greys itself while
//   another window has the keys (a question's box over its own);
// - a disabled tab is read out as unavailable, a tab strip by its tab
//   widget's name, a drop-down list by its name with its entry as its
//   value, a window made of a plain widget as a window, the pages a window
//   shows (a print preview's) as a document named by the window, a page
//   shown for reading (the help's) as a document, a dialog hidden between
//   uses where it shows, and the inner part of a text box as the box, never
//   as a nameless place the focus is in.
// The program installs one on the application for its whole run.
class FormConventions : public QObject {
public:
    explicit FormConventions(QObject* parent = nullptr);
    ~FormConventions() override;

    // Applies the rules to the window's controls now.
    static void applyTo(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followActivation(QWidget& window, bool active);

    // The control the focus came from to the one that has it now.
    QPointer<QWidget> focusCameFrom_;
    // Each window another one took the keys from, with its focus then.
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> focusWhenLeft_;
};

}  // namespace plankora
