#include "WriteWaitNotice.h"

namespace plankora {

// A child of the window rather than a window of its own: it paints into the
// window's own surface at once, with no window system or window manager in
// between whose answer would need the event loop.
WriteWaitNotice::WriteWaitNotice(QWidget* over) : QLabel(over) {
    setObjectName(QStringLiteral("WriteWaitNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(16);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFixedWidth(380);
    hide();
}

void WriteWaitNotice::tell(const QString& text) {
    if (!text.isEmpty() && isVisible() && text == this->text()) {
        // Still waiting: the window is painted again, the notice over it,
        // so that it stays whole whatever passed over it meanwhile.
        if (parentWidget())
            parentWidget()->repaint();
        else
            repaint();
        return;
    }
    if (text.isEmpty()) {
        // What lies under it is painted again by the event loop, once the
        // save is through.
        hide();
    } else {
        setText(text);
        adjustSize();
        if (parentWidget())
            move(parentWidget()->rect().center() - rect().center());
        show();
        raise();
        // Only the notice is painted, here and now; the event loop, which
        // could start something else in the middle of the save, is not run.
        repaint();
    }
    emit told(text);
}

}  // namespace plankora
