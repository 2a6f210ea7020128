#pragma once

#include <QLabel>

namespace plankora {

// The notice over the main window that says a save waits for another
// workstation, or an action for a server slow to answer. It is told from
// inside the action, while the action holds the UI thread: it shows and
// paints itself there and then, into the window, without the event loop,
// so nothing else of the program runs in the middle of the action.
class WriteWaitNotice : public QLabel {
    Q_OBJECT
public:
    explicit WriteWaitNotice(QWidget* over);

    // Shows the text centred over the window, or goes with an empty one.
    // Told the same text again while the wait lasts, it paints the window
    // and itself again.
    void tell(const QString& text);

signals:
    // The notice is on the window, painted, or gone (an empty text).
    void told(const QString& text);
};

}  // namespace plankora
