#pragma once

// Small makers of the named controls the main window's tabs are built from.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <initializer_list>

namespace plankora::formbuild {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline QPushButton* button(QWidget* parent, const char* name, const QString& text, bool enabled = true) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setEnabled(enabled);
    return b;
}

inline ctlTextBoxPlus* textBox(QWidget* parent, const char* name, int maxLength = 0, bool locked = false) {
    auto* t = named(new ctlTextBoxPlus(parent), name);
    if (maxLength > 0)
        t->setMaxLength(maxLength);
    t->setLocked(locked);
    return t;
}

inline QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

inline ctlEditableFlexGrid* grid(QWidget* parent, const char* name) { return named(new ctlEditableFlexGrid(parent), name); }

inline QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true) {
    auto* l = new QHBoxLayout;
    for (QWidget* w : widgets)
        l->addWidget(w);
    if (stretchAtEnd)
        l->addStretch();
    return l;
}

}  // namespace plankora::formbuild
