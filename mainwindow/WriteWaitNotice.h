#pragma once

#include <QLabel>

namespace plankora {

// The notice over the main window that says a save waits for another
// workstation. It is told from inside the save, while the save holds the
// UI thread: it shows and paints itself there and then, into the window,
// without the event loop, so nothing else of the program runs in the
// middle of the save.
class WriteWaitNotice : public QLabel {
    Q_OBJECT
public:
    explicit WriteWaitNotice(QWidget* over);

    // Shows the text centred over the window, or goes with an empty one.
    void tell(const QString& text);

signals:
    // The notice is on the window, painted, or gone (an empty text).
    void told(const QString& text);
};

}  // namespace plankora
