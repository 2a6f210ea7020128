#pragma once

// Driving the screens as a person does, for the main window's tests.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace plankora::test {

// A control of a window (or of any widget) by its object name; the test
// fails where there is none of the kind.
template <class T>
T* control(const QObject& root, const QString& name) {
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control named " << name.toStdString();
    return found;
}
template <class T>
T* control(const QObject* root, const QString& name) {
    return control<T>(*root, name);
}

// How a watch looks for its window: every 10 ms, and also each time a
// window of the kind that is not a modal dialog repaints. A progress window
// shows only while its work runs, which on a fast machine can be over
// between two ticks; the work lets the events through, so its repaint is
// the moment to look. A modal dialog is looked at by the clock only: its
// own event loop waits for it, and acting on it before that loop runs would
// leave the loop waiting forever.
class ShownPoll : public QObject {
public:
    ShownPoll(std::function<void()> tick, std::function<bool(QObject*)> transient)
        : tick_(std::move(tick)), transient_(std::move(transient)) {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(10);
        qApp->installEventFilter(this);
    }
    ~ShownPoll() override { qApp->removeEventFilter(this); }

    void stop() {
        timer_.stop();
        qApp->removeEventFilter(this);
        stopped_ = true;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest && transient_(receiver))
            look();
        return false;
    }

private:
    void look() {
        if (!stopped_ && !looking_) {
            looking_ = true;
            tick_();
            looking_ = false;
        }
    }

    QTimer timer_;
    std::function<void()> tick_;
    std::function<bool(QObject*)> transient_;
    bool stopped_ = false;
    bool looking_ = false;
};

// A watch for a window of one kind (whenShown). It fails the test when it
// ends and its window never showed, so the checks made inside the window
// cannot pass by never running. Hold it for as long as the test waits for
// the window: `const auto shown = whenShown<frmX>(...);`.
class [[nodiscard]] ShownWatch {
public:
    ShownWatch(const ShownWatch&) = delete;
    ShownWatch& operator=(const ShownWatch&) = delete;
    ShownWatch(ShownWatch&&) noexcept = default;
    ShownWatch& operator=(ShownWatch&&) = delete;
    ~ShownWatch() {
        if (!state_ || state_->ended)
            return;
        end();
        if (!state_->shown)
            ADD_FAILURE() << "no " << state_->kind << " showed";
    }

    bool shown() const { return state_->shown; }
    // Ends the watch for a window that must not show: the test fails when
    // one did.
    void expectNotShown() {
        end();
        EXPECT_FALSE(state_->shown) << "a " << state_->kind << " showed";
    }

    // What whenShown and its timer share.
    struct State {
        std::string kind;
        bool shown = false;
        bool ended = false;
        QPointer<ShownPoll> poll;
        // The windows of the kind shown when the watch began: it waits for
        // another one (or for one of them to show again).
        std::vector<QPointer<QWidget>> before;
    };
    explicit ShownWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    void end() {
        state_->ended = true;
        if (state_->poll)
            state_->poll->deleteLater();
    }

    std::shared_ptr<State> state_;
};

// Runs act once on the first window of the kind that shows (a modal dialog,
// or a window the code under test shows while it works) and, where ready is
// given, is ready; meanwhile the code under test waits in the window's own
// event loop. The act takes the window by reference or by pointer. A dialog
// the act leaves open is rejected, so a failing test never hangs.
template <class Window, class Act>
ShownWatch whenShown(Act act, std::function<bool(Window&)> ready = {}) {
    static_assert(std::is_invocable_v<Act&, Window&> || std::is_invocable_v<Act&, Window*>,
                  "the act takes the window");
    auto state = std::make_shared<ShownWatch::State>();
    state->kind = Window::staticMetaObject.className();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<Window*>(top) && top->isVisible())
            state->before.emplace_back(top);
    // The tick holds the state weakly: the state holds the poll.
    std::weak_ptr<ShownWatch::State> weak = state;
    auto tick = [weak, act, ready]() mutable {
        const auto state = weak.lock();
        if (!state || state->shown)
            return;
        auto& before = state->before;
        before.erase(std::remove_if(before.begin(), before.end(), [](const QPointer<QWidget>& w) { return !w || !w->isVisible(); }),
                     before.end());
        const auto candidate = [&](QWidget* w) -> Window* {
            auto* window = qobject_cast<Window*>(w);
            if (!window || !window->isVisible() || std::find(before.begin(), before.end(), w) != before.end())
                return nullptr;
            return !ready || ready(*window) ? window : nullptr;
        };
        Window* found = candidate(QApplication::activeModalWidget());
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!found)
                found = candidate(top);
        if (!found)
            return;
        state->poll->stop();
        state->shown = true;
        QPointer<Window> window(found);
        if constexpr (std::is_invocable_v<Act&, Window&>)
            act(*found);
        else
            act(found);
        if (auto* dialog = qobject_cast<QDialog*>(window.data()); dialog && dialog->isVisible())
            dialog->reject();
    };
    const auto transient = [](QObject* receiver) {
        auto* window = qobject_cast<Window*>(receiver);
        auto* dialog = qobject_cast<QDialog*>(receiver);
        return window && window->isWindow() && !(dialog && dialog->isModal());
    };
    state->poll = new ShownPoll(std::move(tick), transient);
    return ShownWatch(std::move(state));
}

// The window takes the keys, as the one the person works in.
inline void activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the window did not become active";
}

// Types into a box: the focus put there, the old text selected and replaced
// key by key.
inline void typeInto(ctlTextBoxPlus* box, const QString& text) {
    QLineEdit* edit = box->innerTextBox();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    if (!edit->text().isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Clicks a page's tab of a tab strip.
inline void clickTab(QTabWidget* tabs, int index) {
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
}

// The rectangle of a cell counted as the grid counts it, the fixed rows and
// columns included.
inline QRect cellRect(ctlEditableFlexGrid* g, int row, int col) {
    return g->grid()->visualRect(g->grid()->model()->index(row - g->FixedRows(), col - g->FixedCols()));
}

inline void clickCell(ctlEditableFlexGrid* g, int row, int col = 0) {
    QTest::mouseClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect(g, row, col).center());
}

inline void doubleClickCell(ctlEditableFlexGrid* g, int row, int col = 0) {
    const QPoint at = cellRect(g, row, col).center();
    QTest::mouseClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Whether a text box has the room to show its text whole.
inline bool showsWhole(const QLineEdit& box) {
    const int room = box.contentsRect().width() - box.textMargins().left() - box.textMargins().right();
    return room >= box.fontMetrics().horizontalAdvance(box.text());
}

// Clicks an enabled button with the mouse.
inline void clickButton(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// While it lives, every message box that shows (through the program's own
// prompter: the test prompter's shownBy) takes the focus as on a desktop and
// is dismissed by Enter on its button, as an operator dismisses one; count()
// says how many showed.
class MessageBoxesDismissed : public QObject {
public:
    MessageBoxesDismissed() {
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start(10);
    }
    int count() const { return count_; }

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == seen_)
            return;
        seen_ = box;
        ++count_;
        box->activateWindow();
        QApplication::setActiveWindow(box);
        QTest::keyClick(box, Qt::Key_Return);
    }

    QTimer timer_;
    QPointer<QMessageBox> seen_;
    int count_ = 0;
};

}  // namespace plankora::test
