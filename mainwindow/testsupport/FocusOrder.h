#pragma once

// The keyboard's way round a window: the controls Tab stops on, the order
// the window draws them in, the order Tab takes them in, and what assistive
// tools read of each of them.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace plankora::test {

namespace focusorder {

inline std::string describe(const QWidget* w) {
    if (!w)
        return "(nothing)";
    std::string name = w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = p->objectName().toStdString() + "/" + name;
    return name;
}

inline std::string describe(const std::vector<QWidget*>& stops) {
    std::string out;
    for (const QWidget* w : stops)
        out += "\n    " + describe(w);
    return out;
}

}  // namespace focusorder

// The options that Tab takes as one stop with the option: those of its
// button group, or, as the toolkit counts them, every option under its
// parent, at any depth, that belongs to no group. An option that is not
// exclusive stands alone.
inline QList<QAbstractButton*> optionGroupOf(QRadioButton* option) {
    if (option->group())
        return option->group()->buttons();
    if (!option->autoExclusive() || !option->parentWidget())
        return {option};
    QList<QAbstractButton*> group;
    for (QRadioButton* other : option->parentWidget()->findChildren<QRadioButton*>())
        if (other->autoExclusive() && !other->group())
            group.push_back(other);
    return group;
}

// The option that stands for its group: the first of them shown and enabled.
inline QWidget* firstOptionOf(QRadioButton* option) {
    for (QAbstractButton* b : optionGroupOf(option))
        if (b->isVisible() && b->isEnabled())
            return b;
    return option;
}

// The control a widget that takes the focus stands for: the text part of a
// spin box or a drop-down list is the box, a grid's table and its cell
// editor are the grid, a list's inner parts are the list, an option is its
// group of options.
inline QWidget* stopOf(QWidget* w) {
    if (!w)
        return nullptr;
    if (auto* option = qobject_cast<QRadioButton*>(w))
        return firstOptionOf(option);
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* grid = qobject_cast<ctlEditableFlexGrid*>(p))
            return grid;
    if (auto* grid = qobject_cast<ctlEditableFlexGrid*>(w))
        return grid;
    QWidget* parent = w->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return parent;
    if (parent && qobject_cast<QAbstractItemView*>(parent->parentWidget()))
        return parent->parentWidget();
    return w;
}

// Every control Tab should stop on in the window as it is now: shown,
// enabled and taking the focus by Tab, each once (see stopOf). A group of
// options is one stop whichever of them Tab takes (the toolkit moves the
// Tab stop to the option last focused). A locked box hands the focus on at
// once and is no stop.
inline std::vector<QWidget*> focusStops(QWidget& window) {
    std::vector<QWidget*> stops;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool option = qobject_cast<QRadioButton*>(w) && w->focusPolicy() != Qt::NoFocus;
        if (w->isWindow() || !w->isVisibleTo(&window) || !w->isEnabled() ||
            (!(w->focusPolicy() & Qt::TabFocus) && !option) || w->focusProxy())
            continue;
        bool outside = false;  // in a window of its own (a pop-up list, say)
        for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
            outside = outside || p->isWindow();
        if (outside)
            continue;
        if (auto* box = qobject_cast<ctlTextBoxPlus*>(w->parentWidget()); box && box->Locked())
            continue;
        QWidget* stop = stopOf(w);
        if (!stop->isEnabled() || std::find(stops.begin(), stops.end(), stop) != stops.end())
            continue;
        stops.push_back(stop);
    }
    return stops;
}

namespace focusorder {

// Blocks in reading order: cut into bands across the whole width where
// nothing crosses (top to bottom), else into columns down the whole height
// (left to right), each band or column read the same way in turn.
inline void readingOrder(const std::vector<QRect>& rects, std::vector<size_t> blocks, std::vector<size_t>& out) {
    if (blocks.size() <= 1) {
        out.insert(out.end(), blocks.begin(), blocks.end());
        return;
    }
    constexpr int slack = 2;  // neighbours of a layout may touch
    const auto split = [&](bool across) {
        std::sort(blocks.begin(), blocks.end(), [&](size_t a, size_t b) {
            const QRect &ra = rects[a], &rb = rects[b];
            return across ? std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left())
                          : std::pair(ra.left(), ra.top()) < std::pair(rb.left(), rb.top());
        });
        std::vector<std::vector<size_t>> parts;
        int end = INT_MIN;
        for (size_t b : blocks) {
            const QRect& r = rects[b];
            const int start = across ? r.top() : r.left();
            if (parts.empty() || start >= end - slack)
                parts.emplace_back();
            parts.back().push_back(b);
            end = std::max(end, across ? r.top() + r.height() : r.left() + r.width());
        }
        return parts;
    };
    for (const bool across : {true, false}) {
        const auto parts = split(across);
        if (parts.size() > 1) {
            for (const auto& part : parts)
                readingOrder(rects, part, out);
            return;
        }
    }
    // Overlapping blocks: by their top left corners.
    split(true);
    out.insert(out.end(), blocks.begin(), blocks.end());
}

inline bool holdsStop(const QWidget* w, const std::vector<QWidget*>& stops) {
    return std::any_of(stops.begin(), stops.end(), [w](QWidget* s) { return s == w || w->isAncestorOf(s); });
}

inline void orderWidget(QWidget* w, const std::vector<QWidget*>& stops, std::vector<QWidget*>& out);

// The widgets of a layout as it draws them: a row or a column in its
// direction, a grid or a form as its cells lie, nested layouts in their
// place.
inline void orderLayout(QLayout* layout, const std::vector<QWidget*>& stops, std::vector<QWidget*>& out,
                        std::set<QWidget*>& placed) {
    std::vector<QLayoutItem*> items;
    for (int i = 0; QLayoutItem* item = layout->itemAt(i); ++i) {
        QWidget* widget = item->widget();
        if ((widget && holdsStop(widget, stops)) || (!widget && item->layout()))
            items.push_back(item);
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        if (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)
            std::reverse(items.begin(), items.end());
    } else {
        std::vector<QRect> rects;
        std::vector<size_t> blocks, ordered;
        for (size_t i = 0; i < items.size(); ++i) {
            rects.push_back(items[i]->geometry());
            blocks.push_back(i);
        }
        readingOrder(rects, blocks, ordered);
        std::vector<QLayoutItem*> sorted;
        for (size_t i : ordered)
            sorted.push_back(items[i]);
        items = sorted;
    }
    for (QLayoutItem* item : items) {
        if (QWidget* widget = item->widget()) {
            placed.insert(widget);
            orderWidget(widget, stops, out);
        } else if (QLayout* inner = item->layout()) {
            orderLayout(inner, stops, out, placed);
        }
    }
}

// A widget's stops as it draws them: itself first where it is one, then what
// its layout holds in the layout's order, then what lies outside a layout
// (a tab strip above its pages) as placed.
inline void orderWidget(QWidget* w, const std::vector<QWidget*>& stops, std::vector<QWidget*>& out) {
    if (std::find(stops.begin(), stops.end(), w) != stops.end())
        out.push_back(w);
    std::set<QWidget*> placed;
    if (QLayout* layout = w->layout())
        orderLayout(layout, stops, out, placed);
    std::vector<QWidget*> rest;
    std::vector<QRect> rects;
    for (QObject* o : w->children()) {
        auto* child = qobject_cast<QWidget*>(o);
        if (!child || child->isWindow() || placed.count(child) || !holdsStop(child, stops))
            continue;
        rest.push_back(child);
        rects.push_back(child->geometry());
    }
    std::vector<size_t> blocks(rest.size()), ordered;
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = i;
    readingOrder(rects, blocks, ordered);
    for (size_t i : ordered)
        orderWidget(rest[i], stops, out);
}

}  // namespace focusorder

// The stops as the window draws them: each frame, pane or row of its layout
// read whole before the next, top to bottom and left to right.
inline std::vector<QWidget*> drawingOrder(QWidget& window, const std::vector<QWidget*>& stops) {
    std::vector<QWidget*> out;
    focusorder::orderWidget(&window, stops, out);
    return out;
}

// Assistive tools find the focus where Tab put it: no nameless part of the
// control (the inner part of a text box, say) reads as focused.
inline void expectFocusReadOnItsControl(QWidget* f) {
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(f);
    if (!control)
        return;
    for (int i = 0; i < control->childCount(); ++i) {
        QAccessibleInterface* part = control->child(i);
        if (part && part->state().focused && part->text(QAccessible::Name).trimmed().isEmpty()) {
            ADD_FAILURE() << "the focus in " << focusorder::describe(f) << " reads on a nameless part of it, "
                          << (part->object() ? part->object()->metaObject()->className() : "?");
        }
    }
}

// The stops in the order Tab takes them from where the focus is, once round
// the window (a stop that takes Tab inside itself, a page of help from link
// to link, counts once). Fails when Tab leaves the window, stays in one place
// or never comes round.
inline std::vector<QWidget*> tabSequence(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    std::vector<QWidget*> sequence;
    QWidget* start = stopOf(QApplication::focusWidget());
    if (!start || !window.isAncestorOf(start)) {
        ADD_FAILURE() << "the focus is outside: " << focusorder::describe(start);
        return sequence;
    }
    sequence.push_back(start);
    const int limit = 300 + 4 * static_cast<int>(focusStops(window).size());
    int stayed = 0;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (!f || !window.isAncestorOf(f)) {
            ADD_FAILURE() << "Tab left the window from " << focusorder::describe(sequence.back()) << " to "
                          << focusorder::describe(f);
            return sequence;
        }
        expectFocusReadOnItsControl(f);
        QWidget* stop = stopOf(f);
        if (stop == sequence.back()) {
            if (++stayed >= 100) {
                ADD_FAILURE() << "Tab stays in " << focusorder::describe(stop);
                return sequence;
            }
            continue;
        }
        stayed = 0;
        if (stop == start)
            return sequence;
        sequence.push_back(stop);
    }
    ADD_FAILURE() << "Tab never came round to " << focusorder::describe(start) << " after" << focusorder::describe(sequence);
    return sequence;
}

// Tab takes every stop once round the window, in the order the window draws
// them, whatever stop it starts from.
inline void expectTabFollowsDrawing(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    std::vector<QWidget*> stops = focusStops(window);
    if (stops.size() < 2)
        return;
    const std::vector<QWidget*> tabbed = tabSequence(window, where);
    // A control the focus enabled on its way (a row chosen in a grid enables
    // the row's commands) has its place in the drawing too.
    for (QWidget* stop : tabbed)
        if (std::find(stops.begin(), stops.end(), stop) == stops.end())
            stops.push_back(stop);
    std::vector<QWidget*> drawn = drawingOrder(window, stops);
    // The same circle read from where the focus started.
    if (const auto at = std::find(drawn.begin(), drawn.end(), tabbed.empty() ? nullptr : tabbed.front()); at != drawn.end())
        std::rotate(drawn.begin(), at, drawn.end());
    EXPECT_TRUE(tabbed == drawn) << "Tab takes" << focusorder::describe(tabbed) << "\n  where the window draws"
                                 << focusorder::describe(drawn);
}

// The roles assistive tools should read for a control of the kind.
inline std::vector<QAccessible::Role> rolesOf(QWidget* stop) {
    using R = QAccessible::Role;
    if (qobject_cast<QRadioButton*>(stop))
        return {R::RadioButton};
    if (qobject_cast<QCheckBox*>(stop))
        return {R::CheckBox};
    // A button that stays pressed (a tool bar's choice) reads as a tick box,
    // as the toolkit reads it.
    if (auto* button = qobject_cast<QAbstractButton*>(stop); button && button->isCheckable() &&
                                                            (qobject_cast<QPushButton*>(stop) || qobject_cast<QToolButton*>(stop)))
        return {R::CheckBox, R::RadioButton, R::PushButton};
    if (qobject_cast<QPushButton*>(stop) || qobject_cast<QToolButton*>(stop))
        return {R::PushButton, R::ButtonMenu, R::ButtonDropDown};
    if (qobject_cast<QTabBar*>(stop))
        return {R::PageTabList};
    if (qobject_cast<QLineEdit*>(stop))
        return {R::EditableText};
    if (qobject_cast<QComboBox*>(stop))
        return {R::ComboBox};
    if (qobject_cast<QAbstractSpinBox*>(stop))
        return {R::SpinBox};
    if (qobject_cast<ctlEditableFlexGrid*>(stop) || qobject_cast<QTableView*>(stop))
        return {R::Table};
    if (qobject_cast<QTreeView*>(stop))
        return {R::Tree};
    if (qobject_cast<QListView*>(stop))
        return {R::List};
    if (qobject_cast<QPlainTextEdit*>(stop) || qobject_cast<QTextEdit*>(stop))
        return {R::EditableText, R::StaticText, R::Document};
    if (qobject_cast<QGraphicsView*>(stop))
        return {R::Document, R::Graphic};
    return {};
}

inline QString roleText(QAccessible::Role role) {
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char* key = roles.valueToKey(role);
    return key ? QString::fromLatin1(key) : QString::number(role);
}

// The window, each tab strip shown and every stop is read by a name of its
// own, each with the role of its kind: an option is read as an option, not
// a tick box, and no stop is a nameless filler.
inline void expectStopsReadAsDrawn(QWidget& window, const std::string& where) {
    SCOPED_TRACE(where);
    QAccessibleInterface* self = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(self->role() == QAccessible::Dialog || self->role() == QAccessible::Window)
        << "the window reads as " << roleText(self->role()).toStdString();
    EXPECT_FALSE(self->text(QAccessible::Name).trimmed().isEmpty()) << "the window has no name";
    std::vector<QWidget*> read = focusStops(window);
    // Tab strips, and tick boxes and options whether or not they are enabled:
    // a person hears them all by their names and kinds.
    for (QWidget* w : window.findChildren<QWidget*>()) {
        const bool kind = qobject_cast<QTabBar*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
        if (kind && w->isVisibleTo(&window) && std::find(read.begin(), read.end(), w) == read.end())
            read.push_back(w);
    }
    for (QWidget* stop : read) {
        QWidget* reading = stop;
        if (auto* grid = qobject_cast<ctlEditableFlexGrid*>(stop))
            reading = grid->grid();
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(reading);
        if (!iface) {
            ADD_FAILURE() << focusorder::describe(stop) << " is not read at all";
            continue;
        }
        const QString name = iface->text(QAccessible::Name).trimmed();
        const QAccessible::Role role = iface->role();
        EXPECT_FALSE(name.isEmpty() || name == QLatin1String("...")) << focusorder::describe(stop) << " ("
                                                                     << roleText(role).toStdString() << ") has no name";
        // A drop-down list is read by its label, its entry as its value.
        if (auto* box = qobject_cast<QComboBox*>(stop); box && !box->currentText().trimmed().isEmpty()) {
            EXPECT_NE(name, box->currentText().trimmed())
                << focusorder::describe(stop) << " is read by the entry it shows, not by its label";
        }
        const std::vector<QAccessible::Role> roles = rolesOf(stop);
        if (roles.empty()) {
            ADD_FAILURE() << "Tab stops on " << focusorder::describe(stop) << ", read as "
                          << roleText(role).toStdString() << " \"" << name.toStdString() << "\"";
            continue;
        }
        EXPECT_NE(std::find(roles.begin(), roles.end(), role), roles.end())
            << focusorder::describe(stop) << " \"" << name.toStdString() << "\" is read as " << roleText(role).toStdString();
    }
}

}  // namespace plankora::test
