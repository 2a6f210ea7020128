#pragma once

class QRadioButton;
class QWidget;

namespace plankora {

// Makes the options (radio buttons) under the form that share a parent one
// exclusive group each. Left to the toolkit, an option counts every option
// below its parent at any depth as its own group, so the options of a frame
// inside another frame would join the outer frame's: Tab would skip them once
// an outer option had the focus, and the arrow keys would wander into them.
void groupOptionsByParent(QWidget& form);

// Tab enters each group of options under the form on its chosen option (the
// one a screen reader then reads, and Space keeps), now and whenever the
// choice changes; the arrow keys move within the group. A group with no
// option chosen, or whose chosen option is greyed or hidden, is entered on its
// first option. Left to the toolkit, Tab enters a group on the option that
// last had the focus, at first its first one.
void keepTabStopOnChosen(QWidget& form);

// Chooses the option, or sets it off; off may leave its group with none
// chosen, which a click cannot.
void setOptionChecked(QRadioButton& option, bool on);

}  // namespace plankora
