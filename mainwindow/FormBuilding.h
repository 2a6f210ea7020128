#pragma once

// Small makers of the named controls the main window's tabs are built from.

#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QShortcut>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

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

// A push button of the main window: with room, as wide as the style makes a
// captioned button; in a row short of room (a small screen), as narrow as its
// caption, so that the window still fits its screen.
class PageButton : public QPushButton {
public:
    PageButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // a row may shrink it to the least below
    }

    QSize minimumSizeHint() const override {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QSize caption = fontMetrics().size(Qt::TextShowMnemonic, text());
        // Asked without the text, the style leaves out the least width it
        // gives every captioned button.
        option.text.clear();
        const QSize least = style()->sizeFromContents(QStyle::CT_PushButton, &option, caption, this);
        const QSize hint = sizeHint();
        return {std::min(least.width(), hint.width()), hint.height()};
    }
};

inline QPushButton* button(QWidget* parent, const char* name, const QString& text, bool enabled = true) {
    auto* b = named(new PageButton(text, parent), name);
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

// The access keys of the buttons on the pages of a tab strip, from every
// page: Alt and the key of a button on a page not shown brings that page
// forward (which may refuse) and presses nothing, so that the operator sees
// what the button would act on before pressing it there. The keys are read
// from the buttons' captions as they are now; `owner` holds the shortcuts,
// which work while it shows.
inline void accessKeysAcrossPages(QTabWidget* tabs, QWidget* owner) {
    for (int page = 0; page < tabs->count(); ++page) {
        for (QAbstractButton* button : tabs->widget(page)->findChildren<QAbstractButton*>()) {
            const QKeySequence key = QKeySequence::mnemonic(button->text());
            if (key.isEmpty())
                continue;
            auto* shortcut = new QShortcut(key, owner);
            shortcut->setObjectName(QStringLiteral("accessKey_") + button->objectName());
            shortcut->setContext(Qt::WindowShortcut);
            // On its own page the button's own access key works.
            auto follow = [shortcut, tabs, page] { shortcut->setEnabled(tabs->currentIndex() != page); };
            follow();
            QObject::connect(tabs, &QTabWidget::currentChanged, shortcut, follow);
            QObject::connect(shortcut, &QShortcut::activated, button, [tabs, page, button] {
                tabs->setCurrentIndex(page);
                if (tabs->currentIndex() == page && button->isVisible() && button->isEnabled())
                    button->setFocus(Qt::ShortcutFocusReason);
            });
        }
    }
}

}  // namespace plankora::formbuild
