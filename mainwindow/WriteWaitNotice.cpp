#include "WriteWaitNotice.h"

namespace plankora {

// A window of its own rather than a child of the main window: the window
// system maps it at once, with no window manager in between whose answer
// would need the event loop.
WriteWaitNotice::WriteWaitNotice(QWidget* over)
    : QLabel(over, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WriteWaitNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(16);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    setFixedWidth(380);
}

void WriteWaitNotice::tell(const QString& text) {
    if (text.isEmpty()) {
        hide();
        return;
    }
    setText(text);
    adjustSize();
    const QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window)
        move(window->geometry().center() - rect().center());
    show();
    raise();
    repaint();
}

}  // namespace plankora
