#pragma once

#include <QLabel>

namespace plankora {

// The small window over the main window that says a save waits for another
// workstation. It is told from inside the save, while the save holds the
// UI thread: it shows and paints itself there and then, without the event
// loop, so nothing else of the program runs in the middle of the save.
class WriteWaitNotice : public QLabel {
public:
    explicit WriteWaitNotice(QWidget* over);

    // Shows the text centred over the main window, or goes with an empty one.
    void tell(const QString& text);
};

}  // namespace plankora
