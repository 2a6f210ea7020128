#pragma once

// Small makers of the named controls the main window's tabs are built from.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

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

// Labels show their text as it is, never as markup: many show names and
// numbers the operators typed.
inline QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    l->setTextFormat(Qt::PlainText);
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

// A grid column: its heading and width (twips; 0 hides it).
struct Column {
    QString heading;
    int32_t width;
};

// A grid down to its heading row with the columns given; lengthFormat, where
// given, is how its lengths show.
inline void setupGrid(ctlEditableFlexGrid* g, int fixedCols, std::optional<int> lengthFormat,
                      const std::vector<Column>& columns) {
    g->setRows(1);
    g->setCols(static_cast<int>(columns.size()));
    g->setFixedCols(fixedCols);
    g->setRow(0);
    if (lengthFormat)
        g->setLengthFormat(*lengthFormat);
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
        g->setColWidth(col, columns[col].width);
        g->setColAlignment(col, 1);
        g->setTextMatrix(0, col, columns[col].heading);
    }
}

// Sets a flag for as long as it lives and then gives it its earlier value.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = was_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

// Counts itself in a counter for as long as it lives.
class CountScope {
public:
    explicit CountScope(int& counter) : counter_(counter) { ++counter_; }
    ~CountScope() { --counter_; }
    CountScope(const CountScope&) = delete;
    CountScope& operator=(const CountScope&) = delete;

private:
    int& counter_;
};

// The hourglass for the length of a command.
struct Hourglass {
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// Keys that run a command of the control they are pressed in (Delete in a
// list deletes, Enter in a picker moves on); the key goes no further.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject* parent, std::initializer_list<int> keys, std::function<void()> action)
        : QObject(parent), keys_(keys), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            std::find(keys_.begin(), keys_.end(), static_cast<QKeyEvent*>(event)->key()) != keys_.end()) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<int> keys_;
    std::function<void()> action_;
};

}  // namespace plankora::formbuild
