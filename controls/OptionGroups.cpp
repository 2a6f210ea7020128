#include "OptionGroups.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <map>

namespace plankora {

void groupOptionsByParent(QWidget& form) {
    std::map<QWidget*, QButtonGroup*> groups;
    for (QRadioButton* option : form.findChildren<QRadioButton*>()) {
        if (option->group() || !option->parentWidget())
            continue;
        QButtonGroup*& group = groups[option->parentWidget()];
        if (!group)
            group = new QButtonGroup(option->parentWidget());
        group->addButton(option);
    }
}

namespace {

// The options the toolkit takes as one exclusive group with the option: its
// button group's, or every option below its parent, at any depth, that
// belongs to no group. None for an option that stands alone.
QList<QAbstractButton*> exclusiveGroupOf(QRadioButton& option) {
    if (QButtonGroup* group = option.group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton*>{};
    if (!option.autoExclusive() || !option.parentWidget())
        return {};
    QList<QAbstractButton*> group;
    for (QAbstractButton* b : option.parentWidget()->findChildren<QAbstractButton*>())
        if (b->autoExclusive() && !b->group())
            group << b;
    return group;
}

// Tab takes the group at its chosen option only; with none to take, at any.
void settleTabStop(QRadioButton& option) {
    const QList<QAbstractButton*> group = exclusiveGroupOf(option);
    if (group.size() < 2)
        return;
    const auto chosen = std::find_if(group.begin(), group.end(), [](QAbstractButton* b) { return b->isChecked(); });
    const bool onChosen = chosen != group.end() && (*chosen)->isEnabled() && !(*chosen)->isHidden();
    for (QAbstractButton* b : group) {
        const bool stop = !onChosen || b == *chosen;
        b->setFocusPolicy(Qt::FocusPolicy(stop ? b->focusPolicy() | Qt::TabFocus : b->focusPolicy() & ~Qt::TabFocus));
    }
}

// Settles the option's group when its choice, its greying or its showing
// changes.
class TabStopFollower : public QObject {
public:
    explicit TabStopFollower(QRadioButton& option) : QObject(&option), option_(option) {
        option.installEventFilter(this);
        connect(&option, &QAbstractButton::toggled, this, [this] { settleTabStop(option_); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (watched == &option_ &&
            (type == QEvent::EnabledChange || type == QEvent::ShowToParent || type == QEvent::HideToParent))
            settleTabStop(option_);
        return QObject::eventFilter(watched, event);
    }

private:
    QRadioButton& option_;
};

constexpr char kFollowed[] = "plankoraTabStopFollowed";

}  // namespace

void keepTabStopOnChosen(QWidget& form) {
    for (QRadioButton* option : form.findChildren<QRadioButton*>()) {
        if (!option->property(kFollowed).toBool()) {
            option->setProperty(kFollowed, true);
            new TabStopFollower(*option);
        }
        settleTabStop(*option);
    }
}

void setOptionChecked(QRadioButton& option, bool on) {
    if (on || !option.isChecked()) {
        option.setChecked(on);
        return;
    }
    QButtonGroup* group = option.group();
    const bool exclusive = group ? group->exclusive() : option.autoExclusive();
    if (group)
        group->setExclusive(false);
    else
        option.setAutoExclusive(false);
    option.setChecked(false);
    if (group)
        group->setExclusive(exclusive);
    else
        option.setAutoExclusive(exclusive);
    settleTabStop(option);
}

}  // namespace plankora
