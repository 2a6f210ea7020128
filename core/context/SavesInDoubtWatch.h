#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace plankora {

class CoreContext;

// Learns what became of this workstation's saves in doubt, and lets its
// record locks left over go, as soon as the dealer database answers again,
// rather than at the operator's next command: another workstation waits on
// none of its locks while it sits idle, and its windows show what is
// stored.
//
// While something waits (a save told that it may have been written, a
// release the database did not answer), it looks every kLookEveryMs: first
// whether the server takes a new connection, on a thread of its own so that
// a server that does not answer never holds the window; once it does, on
// the window's thread, it asks what became of the saves, sends the
// releases, and, between commands (CoreContext::betweenCommands), settles
// every object those saves wrote (SaveScope::learnSavesInDoubt) and tells
// learned. Nothing is done while a save or a transaction is open.
class SavesInDoubtWatch : public QObject {
    Q_OBJECT
public:
    static constexpr int kLookEveryMs = 1000;
    // How long one look waits for the server to take a new connection.
    static constexpr int kAnswerLimitMs = 3000;

    explicit SavesInDoubtWatch(CoreContext& context, QObject* parent = nullptr);
    // Stops a look under way and waits for its thread.
    ~SavesInDoubtWatch() override;
    SavesInDoubtWatch(const SavesInDoubtWatch&) = delete;
    SavesInDoubtWatch& operator=(const SavesInDoubtWatch&) = delete;

    // Looks every kLookEveryMs from now on.
    void start();
    // One look now, as the timer makes it.
    void look();
    // Whether anything waits for the dealer database to answer.
    bool waiting() const;

signals:
    // What became of saves in doubt is learned and their objects hold what
    // is stored: the windows show it.
    void learned();

private:
    // On the window's thread, once the server took a new connection.
    void whenAnswering();

    CoreContext& context_;
    QTimer timer_;
    std::jthread probe_;
    std::atomic<bool> probing_{false};
};

}  // namespace plankora
