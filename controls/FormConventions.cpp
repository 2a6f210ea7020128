#include "FormConventions.h"

#include "AccessibleComboBox.h"
#include "AccessibleDocument.h"
#include "AccessibleTabBar.h"
#include "FocusBack.h"
#include "GridColumnWidths.h"
#include "OptionGroups.h"
#include "ctlEditableFlexGrid.h"
#include "ctlTextBoxPlus.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHash>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plankora {

namespace {

// A name this code gave, which it may give again when the label changes.
constexpr char kNamedByLabel[] = "plankoraNamedByLabel";
// A list whose width follows its lines already.
constexpr char kFollowsLines[] = "plankoraFollowsLines";

// The lines a list shows at the least.
constexpr int kListLines = 4;


void giveName(QWidget* widget, const QString& name) {
    if (!widget || name.isEmpty())
        return;
    if (!widget->accessibleName().isEmpty() && !widget->property(kNamedByLabel).toBool())
        return;  // the form named it itself
    widget->setAccessibleName(name);
    widget->setProperty(kNamedByLabel, true);
}

// The control a label names, as assistive tools reach it: item views and
// the parts of a composite control do not look for their label themselves.
void nameByLabel(QWidget* buddy, const QString& caption) {
    if (auto* combo = qobject_cast<QComboBox*>(buddy); combo && combo->lineEdit()) {
        giveName(combo->lineEdit(), combo->accessibleName().isEmpty() ? caption : combo->accessibleName());
        return;
    }
    QWidget* target = buddy;
    while (target->focusProxy())
        target = target->focusProxy();
    if (target != buddy || qobject_cast<QAbstractItemView*>(buddy) || qobject_cast<QComboBox*>(buddy))
        giveName(target, caption);
    if (qobject_cast<QAbstractItemView*>(buddy) || target == buddy)
        return;
    giveName(buddy, caption);
    // A tick box without a caption beside the part (a date that may be left
    // out) says what it ticks.
    for (QCheckBox* tick : buddy->findChildren<QCheckBox*>())
        if (tick->text().isEmpty())
            giveName(tick, caption);
}

// The controls that take text or show lines, which assistive tools read
// by a name.
bool readByName(QWidget* w) {
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget()))
        return false;  // a part of its box
    return qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractScrollArea*>(w);
}

// A frame with a caption that holds one such control names it.
void nameByFrame(QGroupBox* frame) {
    const QString title = QString(frame->title()).remove(QLatin1Char('&')).simplified();
    if (title.isEmpty())
        return;
    // Shown with the frame: no part between it and the frame is hidden (the
    // editor of a grid waits hidden until a cell is edited).
    const auto shownWith = [frame](QWidget* w) {
        for (; w && w != frame; w = w->parentWidget())
            if (w->isHidden())
                return false;
        return true;
    };
    QWidget* only = nullptr;
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        if (!shownWith(w) || !readByName(w) || qobject_cast<QAbstractItemView*>(w->parentWidget()))
            continue;
        if (qobject_cast<QAbstractScrollArea*>(w) && !qobject_cast<QAbstractItemView*>(w) &&
            !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w))
            continue;
        if (only)
            return;  // more than one: each needs a label of its own
        only = w;
    }
    if (only && only->accessibleName().isEmpty())
        giveName(only, title);
}


// The room the widest of many short lines takes in a box. Shaping every line
// of a long list (thousands of customers) costs more than the rest of the
// window's load: each line is first reckoned by its characters' advances,
// each character measured once, and only the lines that could be the widest
// are shaped. A reckoning differs from the shaped width by the rounding of
// each character's advance and the kerning between neighbours: taken here
// as up to two pixels narrower or one wider per character.
int widestLinePixels(const QStringList& lines, const QFont& font, const QWidget& box) {
    const auto narrowest = [](int pixels, const QString& line) { return pixels - 2 * static_cast<int>(line.size()); };
    const auto widestPossible = [](int pixels, const QString& line) { return pixels + static_cast<int>(line.size()); };
    const QFontMetrics metrics(font);
    QHash<char16_t, int> advances;
    std::vector<std::pair<int, const QString*>> reckoned;
    reckoned.reserve(static_cast<size_t>(lines.size()));
    int surelyReached = 0;  // the least width the widest line has
    int widest = 0;
    for (const QString& line : lines) {
        if (line.isEmpty() || line.size() > kShortValueLength)
            continue;
        // Characters that join with their neighbours are only measured in
        // the line: such a line is shaped.
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c.isSurrogate() || c.isMark(); })) {
            widest = std::max(widest, boxContentPixels(line, font, box));
            continue;
        }
        int pixels = 0;
        for (const QChar c : line) {
            auto it = advances.find(c.unicode());
            if (it == advances.end())
                it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
            pixels += *it;
        }
        surelyReached = std::max(surelyReached, narrowest(pixels, line));
        reckoned.emplace_back(pixels, &line);
    }
    for (const auto& [pixels, line] : reckoned)
        if (widestPossible(pixels, *line) >= surelyReached)
            widest = std::max(widest, boxContentPixels(*line, font, box));
    return widest;
}

// A list at least as wide as its widest short line and some lines high. A
// main window's lists are left the width their layout gives them, and scroll
// sideways to a longer line: the window fits the screen it opens on, a small
// one too, whatever names its lists hold. The width only ever grows, so the
// rows added or changed are the only ones measured again (from first to
// last; -1, to the end): a list filled a row at a time is measured once.
void fitList(QListView* list, int first = 0, int last = -1) {
    const QAbstractItemModel* model = list->model();
    if (!model)
        return;
    const int rows = model->rowCount(list->rootIndex());
    if (!list->window()->inherits("QMainWindow")) {
        const int end = last < 0 ? rows - 1 : std::min(last, rows - 1);
        QStringList lines;
        for (int r = std::max(first, 0); r <= end; ++r)
            lines << model->index(r, list->modelColumn(), list->rootIndex()).data().toString();
        const int widest = widestLinePixels(lines, list->font(), *list);
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        // Room for a tick box before the text.
        const int tick = list->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, list) + 8;
        if (widest > 0)
            list->setMinimumWidth(std::max(list->minimumWidth(), widest + tick + scrollBar));
    }
    const QFontMetrics metrics(list->font());
    const int line = std::max(rows > 0 ? list->sizeHintForRow(0) : 0, metrics.height());
    list->setMinimumHeight(std::max(list->minimumHeight(), kListLines * line + 2 * list->frameWidth()));
}

void followLines(QListView* list) {
    fitList(list);
    if (list->property(kFollowsLines).toBool() || !list->model())
        return;
    list->setProperty(kFollowsLines, true);
    QAbstractItemModel* model = list->model();
    // A list being destroyed can still hear its model as a plain widget:
    // it is fitted only while it is a list.
    const auto refit = [object = static_cast<QObject*>(list)](const QModelIndex& parent, int first, int last) {
        if (auto* alive = qobject_cast<QListView*>(object); alive && parent == alive->rootIndex())
            fitList(alive, first, last);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, refit);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, [refit, object = static_cast<QObject*>(list)] {
        if (auto* alive = qobject_cast<QListView*>(object))
            refit(alive->rootIndex(), 0, -1);
    });
    QObject::connect(model, &QAbstractItemModel::dataChanged, list,
                     [refit](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         refit(topLeft.parent(), topLeft.row(), bottomRight.row());
                     });
}

// A text box shows its short text whole; a box of the program's own has room
// for the values its format takes (a count's digits, a length, a short name).
QString widestExpected(const ctlTextBoxPlus& box) {
    switch (box.ContentsFormat()) {
    case ctlTextBoxPlus::Integer:
    case ctlTextBoxPlus::Decimal: {
        const float largest = std::max(std::abs(box.MaxValue()), std::abs(box.MinValue()));
        const int digits = largest >= 1 ? static_cast<int>(QString::number(static_cast<qint64>(largest)).size()) : 5;
        return QString(digits + (box.ContentsFormat() == ctlTextBoxPlus::Decimal ? 3 : 0), QLatin1Char('0'));
    }
    case ctlTextBoxPlus::Length: return QStringLiteral("00' 00-00/00\"");
    case ctlTextBoxPlus::Date: return QStringLiteral("00/00/0000");
    default: return QString(box.MaxLength() > 0 ? std::min(box.MaxLength(), 10) : 10, QLatin1Char('0'));
    }
}

void fitTextBox(QLineEdit* edit) {
    QWidget* owner = edit->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner))
        return;  // a part of its box
    auto* box = qobject_cast<ctlTextBoxPlus*>(owner);
    // A grid's cell editor takes the cell's width.
    if (box && qobject_cast<ctlEditableFlexGrid*>(box->parentWidget()))
        return;
    int wanted = boxContentPixels(edit->text(), edit->font(), *edit);
    if (box)
        wanted = std::max(wanted, boxContentPixels(widestExpected(*box), edit->font(), *edit));
    if (wanted > edit->minimumWidth())
        edit->setMinimumWidth(wanted);
}

// The part of a text box that shows its text (its viewport) passes the focus
// to the box and so reads as focused with it: read as a nameless part of the
// box, assistive tools would land there. It is read by the box's name and
// never as the focus, which stays on the box.
class BoxViewport : public QAccessibleWidget {
public:
    explicit BoxViewport(QWidget* viewport) : QAccessibleWidget(viewport, QAccessible::Client) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            if (QAccessibleInterface* box = QAccessible::queryAccessibleInterface(widget()->parentWidget()))
                return box->text(QAccessible::Name);
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        s.focusable = false;
        return s;
    }
};

// A window made of a plain widget (the help window) is read as a window,
// where the toolkit reads it as a nameless part of one; a text box's
// viewport as above.
QAccessibleInterface* plainWidget(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
        return new BoxViewport(widget);
    return nullptr;
}

// A dialog of the program stays among the application's windows that
// assistive tools list once it has shown, also while it is hidden (the
// quantity pop-up serves the whole run, hidden between uses); the toolkit
// reads a hidden window at (0,0) with no size. It is read where it shows.
class ProgramDialog : public QAccessibleWidget {
public:
    explicit ProgramDialog(QWidget* dialog) : QAccessibleWidget(dialog, QAccessible::Dialog) {}
    QRect rect() const override { return widget()->isVisible() ? QAccessibleWidget::rect() : widget()->geometry(); }
};

QAccessibleInterface* programDialog(const QString& className, QObject* object) {
    // Asked for the dialog's own class first, ahead of the toolkit's reading
    // of a plain dialog.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()) ||
        !className.startsWith(QLatin1String("plankora::")) || !qobject_cast<QDialog*>(object) ||
        !static_cast<QWidget*>(object)->isWindow())
        return nullptr;
    return new ProgramDialog(static_cast<QWidget*>(object));
}

// A view of drawn pages (the print preview's) is read as a document, where
// the toolkit reads it as a nameless part of the window.
QAccessibleInterface* pagesView(const QString& className, QObject* object) {
    if (className != QLatin1String("QGraphicsView") || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Document);
}

// Enter on a push button with the focus presses that button, in every
// window. A dialog's buttons do it themselves (each takes over as the default
// while it has the focus, the dialog's default answering Enter elsewhere); a
// button of another window, or one a dialog made no default, would let Enter
// go on to the window.
bool pressedByEnter(QObject* watched, const QKeyEvent& key) {
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button || !button->hasFocus() || button->autoDefault() || button->isDefault() ||
        (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) || (key.modifiers() & ~Qt::KeypadModifier))
        return false;
    button->click();
    return true;
}

}  // namespace

FormConventions::FormConventions(QObject* parent) : QObject(parent) {
    // Once for the run: tabs are read with their state, drop-down lists by
    // their names, windows as windows, a text box's viewport as part of it,
    // a page of help as a document, a hidden dialog where it shows.
    static const bool installed = (QAccessible::installFactory(&accessibleTabBar), QAccessible::installFactory(&accessibleComboBox),
                                   QAccessible::installFactory(&plainWidget), QAccessible::installFactory(&pagesView),
                                   QAccessible::installFactory(&accessibleDocument), QAccessible::installFactory(&programDialog),
                                   true);
    Q_UNUSED(installed);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const QPointer<QWidget> before = focusCameFrom_;
        focusCameFrom_ = old;
        focusOnFromGreyed(old, now, before);
    });
}

FormConventions::~FormConventions() = default;

void FormConventions::applyTo(QWidget& window) {
    for (QLabel* label : window.findChildren<QLabel*>())
        if (QWidget* buddy = label->buddy())
            nameByLabel(buddy, captionOf(*label));
    for (QGroupBox* frame : window.findChildren<QGroupBox*>())
        nameByFrame(frame);
    // The pages a window shows (a print preview's) are named by the window.
    for (QGraphicsView* pages : window.findChildren<QGraphicsView*>())
        giveName(pages, window.windowTitle());
    for (QComboBox* box : window.findChildren<QComboBox*>())
        if (box->sizeAdjustPolicy() == QComboBox::AdjustToContentsOnFirstShow)
            box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QListView* list : window.findChildren<QListView*>())
        if (!qobject_cast<QComboBox*>(list->parentWidget()) && !list->window()->inherits("QComboBoxPrivateContainer"))
            followLines(list);
    for (QLineEdit* box : window.findChildren<QLineEdit*>())
        fitTextBox(box);
    keepTabStopOnChosen(window);
}

bool FormConventions::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            applyTo(*static_cast<QWidget*>(watched));
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (pressedByEnter(watched, *key))
            return true;
        auto* edit = qobject_cast<QDateTimeEdit*>(watched);
        if (!edit || !edit->parentWidget() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
            (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab))
            break;
        // The box's container moves the focus on from the box, as for any
        // control (the box itself would step to its next part).
        QKeyEvent passed(QEvent::KeyPress, key->key(), key->modifiers());
        QCoreApplication::sendEvent(edit->parentWidget(), &passed);
        return true;
    }
    case QEvent::WindowDeactivate:
    case QEvent::WindowActivate:
        // Sent to every widget of the window: heard once, from the window.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            followActivation(*static_cast<QWidget*>(watched), event->type() == QEvent::WindowActivate);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void FormConventions::followActivation(QWidget& window, bool active) {
    QPointer<QWidget> had;
    for (const auto& [left, focus] : focusWhenLeft_)
        if (left == &window)
            had = focus;
    std::erase_if(focusWhenLeft_, [&](const auto& left) { return !left.first || left.first == &window; });
    if (!active) {
        focusWhenLeft_.emplace_back(&window, window.focusWidget());
        return;
    }
    // A control that greyed itself while another window had the keys (a
    // question's box over this one) passed this window's focus on in Tab
    // order unseen, as far as a tab strip: the focus goes where it goes from
    // a control greyed in sight, before the window takes the keys again.
    if (had && window.isAncestorOf(had) && had != window.focusWidget())
        focusOnFromGreyed(had, window.focusWidget(), nullptr);
}

}  // namespace plankora
