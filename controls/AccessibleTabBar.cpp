/*
 * Reads a QTabBar as a list of page tabs. The strip creates a reader for each tab when it is first
 * asked for, registers it with QAccessible and keeps its id, so later calls return the same one.
 * The tab readers hold only the bar and a position, and look up caption, state and place afresh at
 * each call. When the strip's reader goes, it deletes the tab readers it registered.
 */
#include "AccessibleTabBar.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <QWindow>

namespace plankora {

namespace {

// One tab of a strip; it lives as long as the strip's reading does.
class AccessibleTab : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleTab(QTabBar* bar, int index) : bar_(bar), index_(index) {}

    // The reader stands for a position, not for a certain tab: after tabs move, it reads whichever
    // is there now. It turns invalid when the bar is gone or has fewer tabs, so methods that use
    // the index check this first.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    // A tab is no QObject, which is why the strip has to register its reader by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString named = bar_->accessibleTabName(index_);
            // The mnemonic mark is not read out: "&General" becomes "General". A name set for
            // assistive tools is used unchanged.
            return named.isEmpty() ? QString(bar_->tabText(index_)).remove(QLatin1Char('&')) : named;
        }
        case QAccessible::Description: return bar_->tabToolTip(index_);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect tab = bar_->tabRect(index_);
        // tabRect is in the bar's coordinates, while assistive tools expect the screen's.
        return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = bar_->focusPolicy() != Qt::NoFocus;
        s.selected = bar_->currentIndex() == index_;
        // The keyboard focus belongs to the bar as a whole, so its current tab is the one reported
        // as focused.
        s.focused = s.selected && bar_->hasFocus();
        s.disabled = !bar_->isEnabled() || !bar_->isTabEnabled(index_);
        s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Checked at the time of the call, since a tool may hold this reader after its tab was
        // disabled or removed.
        if (name == pressAction() && isValid() && bar_->isTabEnabled(index_))
            bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return index_; }
    const QTabBar* bar() const { return bar_; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

class AccessibleTabStrip : public QAccessibleWidget {
public:
    explicit AccessibleTabStrip(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~AccessibleTabStrip() override {
        // Registering handed the tab readers to QAccessible, so they are deleted through their
        // ids, not directly.
        for (const QAccessible::Id id : std::as_const(tabs_))
            QAccessible::deleteAccessibleInterface(id);
    }

    QTabBar* bar() const { return static_cast<QTabBar*>(object()); }
    // A strip of a tab widget is read by the widget's name where it has
    // none of its own.
    QString text(QAccessible::Text t) const override {
        QString read = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && read.isEmpty())
            if (auto* pages = qobject_cast<QTabWidget*>(bar()->parentWidget()))
                read = pages->accessibleName();
        return read;
    }
    int childCount() const override { return bar()->count(); }
    QAccessibleInterface* child(int index) const override {
        // Also catches the -1 that tabAt gives childAt where no tab lies under the point.
        if (index < 0 || index >= bar()->count())
            return nullptr;
        // A missing entry yields 0, which is no valid id, so the tab is then created. Entries stay
        // when tabs are removed and serve again if the count grows back.
        if (const auto id = tabs_.value(index))
            return QAccessible::accessibleInterface(id);
        auto* tab = new AccessibleTab(bar(), index);
        tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The cast gives null for a null child or another kind of reader, and a tab of another
        // strip fails the comparison; each gives -1.
        const auto* tab = dynamic_cast<const AccessibleTab*>(child);
        return tab && tab->bar() == bar() ? tab->index() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return child(bar()->tabAt(bar()->mapFromGlobal(QPoint(x, y))));
    }

private:
    // Tab position to registered id; mutable because child() is const yet fills it on demand.
    mutable QHash<int, QAccessible::Id> tabs_;
};

}  // namespace

// Objects other than a QTabBar widget get null, which leaves them to other factories.
QAccessibleInterface* accessibleTabBar(const QString& className, QObject* object) {
    if (className == QLatin1String("QTabBar") && object && object->isWidgetType())
        return new AccessibleTabStrip(static_cast<QTabBar*>(object));
    return nullptr;
}

}  // namespace plankora
