/*
 * Gives assistive tools a custom reading of QComboBox, built by the factory at the end. The reader
 * keeps no state: each call asks the live box for its value, parts and popup state. The two child
 * parts have fixed numbers that several methods must agree on.
 */
#include "AccessibleComboBox.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace plankora {

namespace {

class ReadComboBox : public QAccessibleWidget {
public:
    explicit ReadComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(object()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(t);
    }

    // The list that drops down, and the text part of a list one types in.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }
    // Index 0 is the popup's view and 1 the line edit; childCount and indexOfChild rely on the
    // same numbering. Index 1 of a box that is not editable gives null.
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }
    // The edit's rectangle is moved to screen coordinates, which x and y are in. Null leaves the
    // point to the box itself.
    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* edit = box()->lineEdit();
        if (edit && edit->isVisible() && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& name) override {
        // Both names open the list; other names do nothing.
        if (name == showMenuAction() || name == pressAction())
            box()->showPopup();
    }
};

}  // namespace

// Null lets Qt go on to other factories. The exact class name guards the static_cast.
QAccessibleInterface* accessibleComboBox(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new ReadComboBox(static_cast<QComboBox*>(object));
    return nullptr;
}

}  // namespace plankora
