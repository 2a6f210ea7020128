#pragma once

// What assistive tools read of a window: the inputs, lists, grids and buttons
// shown, with their names.

#include <QAccessible>
#include <QObject>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace plankora::test {

struct Named {
    QString name;
    QString role;
    QString object;
};

inline QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::SpinBox:  // the date pickers
    case QAccessible::ComboBox: return QStringLiteral("input");
    case QAccessible::List: return QStringLiteral("list");
    case QAccessible::Table: return QStringLiteral("grid");
    case QAccessible::PushButton: return QStringLiteral("button");
    default: return {};
    }
}

// The inputs, lists, grids and buttons under the interface that are shown,
// with the names assistive tools read.
inline void collectNamed(QAccessibleInterface* parent, std::vector<Named>& out) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (!child || child->state().invisible)
            continue;
        const QString role = roleName(child->role());
        // Disabled ones too: they are read out as unavailable, by their name.
        if (!role.isEmpty()) {
            const QObject* object = child->object();
            QString path = object ? object->objectName() : QString();
            for (const QObject* o = object ? object->parent() : nullptr; o && path.isEmpty(); o = o->parent())
                path = o->objectName() + "/" + object->metaObject()->className();
            out.push_back({child->text(QAccessible::Name), role, path});
        }
        // A grid's or a list's children are its cells and items, a box's are
        // its own parts (the text part of a drop-down list one can type in).
        if (role.isEmpty())
            collectNamed(child, out);
    }
}

// Checks that every input, list, grid and button shown under the form has a
// name of its own, and returns them as "role: name".
inline std::set<QString> expectNamed(QWidget& form, const QString& where) {
    SCOPED_TRACE(where.toStdString());
    std::set<QString> names;
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&form);
    EXPECT_NE(root, nullptr);
    if (!root)
        return names;
    std::vector<Named> found;
    collectNamed(root, found);
    for (const Named& n : found)
        names.insert(n.role + ": " + n.name);
    EXPECT_FALSE(found.empty());
    std::map<QString, QString> byName;
    for (const Named& n : found) {
        EXPECT_FALSE(n.name.trimmed().isEmpty()) << n.role.toStdString() << " " << n.object.toStdString() << " has no name";
        EXPECT_NE(n.name, "...") << n.object.toStdString();
        const auto [at, added] = byName.emplace(n.name, n.object);
        EXPECT_TRUE(added) << "\"" << n.name.toStdString() << "\" names both " << at->second.toStdString() << " and "
                           << n.object.toStdString();
    }
    return names;
}

}  // namespace plankora::test
