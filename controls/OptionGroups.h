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

// Chooses the option, or sets it off; off may leave its group with none
// chosen, which a click cannot.
void setOptionChecked(QRadioButton& option, bool on);

}  // namespace plankora
