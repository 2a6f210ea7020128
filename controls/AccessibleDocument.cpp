/*
 * Lets assistive tools read a QTextBrowser as a read-only document whose text they can walk
 * through. Offsets are QTextCursor positions in the page's document, and methods that take offsets
 * turn them into cursors through one clamping helper. Caret and selection are the page's own text
 * cursor, so changing them here changes what is seen on screen.
 */
#include "AccessibleDocument.h"

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace plankora {

namespace {

class ReadDocument : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadDocument(QTextBrowser* page) : QAccessibleWidget(page, QAccessible::Document) {}

    // The result is a void pointer, so the cast to the text base must come first: with two bases,
    // that part of the object has an address of its own.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // Selection: at most one, the caret's.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        // An index other than 0, or no selection, leaves both offsets at 0.
        const QTextCursor cursor = page()->textCursor();
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return page()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override {
        // textCursor() returns a copy, so the change shows only once the cursor is set back.
        QTextCursor cursor = page()->textCursor();
        cursor.clearSelection();
        page()->setTextCursor(cursor);
    }
    // The index is ignored as there is one selection; addSelection therefore replaces the present
    // one. The caret ends up at endOffset.
    void setSelection(int, int startOffset, int endOffset) override {
        page()->setTextCursor(cursorOver(startOffset, endOffset));
    }

    int cursorPosition() const override { return page()->textCursor().position(); }
    void setCursorPosition(int position) override { page()->setTextCursor(cursorOver(position, position)); }

    // The text as read: paragraphs end in a line break.
    QString text(int startOffset, int endOffset) const override {
        // selectedText() marks paragraph ends with U+2029. One character replaces one, so offsets
        // still fit: paragraphs "ab" and "cd" read as "ab\ncd", 5 characters.
        return cursorOver(startOffset, endOffset).selectedText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    }
    int characterCount() const override {
        // A cursor of its own leaves the reader's caret where it is. The end position does not
        // count the document's final paragraph mark.
        QTextCursor cursor(page()->document());
        cursor.movePosition(QTextCursor::End);
        return cursor.position();
    }

    QRect characterRect(int offset) const override {
        const QTextCursor at = cursorOver(offset, offset);
        QTextCursor next = at;
        next.movePosition(QTextCursor::NextCharacter);
        const QRect here = page()->cursorRect(at);
        const QRect after = page()->cursorRect(next);
        // The width is the distance to the next caret place: carets at 40 and 47 give 7. At a
        // line's end, at the end of the text or in right-to-left text that distance is no use, and
        // the average character width stands in.
        const int width = after.top() == here.top() && after.left() > here.left() ? after.left() - here.left()
                                                                                  : page()->fontMetrics().averageCharWidth();
        return QRect(page()->viewport()->mapToGlobal(here.topLeft()), QSize(width, here.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint inside = page()->viewport()->mapFromGlobal(point);
        if (!page()->viewport()->rect().contains(inside))
            return -1;
        return page()->cursorForPosition(inside).position();
    }

    void scrollToSubstring(int startIndex, int) override {
        const QRect at = page()->cursorRect(cursorOver(startIndex, startIndex));
        // cursorRect is relative to the viewport, so its top is also the distance to scroll: at
        // value 300, a caret at 450 gives 750, and one at -20 gives 280. A caret already wholly in
        // view moves nothing.
        if (!page()->viewport()->rect().contains(at))
            page()->verticalScrollBar()->setValue(page()->verticalScrollBar()->value() + at.top());
    }

    // No attributes of its own: the whole text shares none.
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    QTextBrowser* page() const { return static_cast<QTextBrowser*>(widget()); }

    // The anchor goes to startOffset and the caret to endOffset, both held within the text: with 5
    // characters, (3, 99) selects from 3 to 5. Equal offsets give a bare caret.
    QTextCursor cursorOver(int startOffset, int endOffset) const {
        const int count = characterCount();
        QTextCursor cursor(page()->document());
        cursor.setPosition(std::clamp(startOffset, 0, count));
        cursor.setPosition(std::clamp(endOffset, 0, count), QTextCursor::KeepAnchor);
        return cursor;
    }
};

}  // namespace

// The name check comes before the static_cast that relies on it; null leaves the object to other
// factories.
QAccessibleInterface* accessibleDocument(const QString& className, QObject* object) {
    if (className != QLatin1String("QTextBrowser") || !object || !object->isWidgetType())
        return nullptr;
    return new ReadDocument(static_cast<QTextBrowser*>(object));
}

}  // namespace plankora
