#include "OptionGroups.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QWidget>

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
}

}  // namespace plankora
