#pragma once

#include "core/db/ServerAddress.h"

#include <QByteArray>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plankora::test {

// A stretch of network between a workstation and the test server, on
// loopback: it passes the server's protocol through untouched until a test
// breaks it. setDown(true) is a server that went away (the connections
// open are cut and a new one is refused, as by a stopped server), and
// dropNextCommitAnswer() is a network that fails just as the server has
// kept a transaction: the server's answer to the next COMMIT never arrives,
// the connection is cut instead.
class ServerProxy {
public:
    // In front of the database of target (the test server's host and port).
    explicit ServerProxy(const db::ServerAddress& target);
    ~ServerProxy();
    ServerProxy(const ServerProxy&) = delete;
    ServerProxy& operator=(const ServerProxy&) = delete;

    // The target as reached through the proxy.
    db::ServerAddress address() const;

    void setDown(bool down);
    // A server that stops answering (its processes stopped) and goes on
    // again: while frozen nothing passes either way and a new connection is
    // never answered; thawed, what waited passes on in order, a
    // workstation's end of a connection it gave up meanwhile included.
    void setFrozen(bool frozen);

    enum class CommitFault {
        // The server keeps the transaction, its answer never arrives: the
        // connection is cut instead.
        AnswerLost,
        // The same, and the server is not reached again until setDown(false).
        AnswerLostThenDown,
        // The COMMIT never reaches the server; the workstation's side of the
        // connection is cut, the server's stays open, its session waiting
        // in the transaction.
        CommitLost,
    };
    // The fault at the next COMMIT; with after, at the first COMMIT once
    // the workstation has sent a statement holding that text (the COMMIT of
    // the save that wrote it, not of the lock rows before it).
    void failNextCommit(CommitFault fault, const QByteArray& after = QByteArray());
    // Whether the fault asked for has happened since.
    bool commitFailed() const { return failed_.load(); }

private:
    struct Link;

    void listen();
    void closeListener();
    void serve();
    void cut(Link& link);
    // Passes what one side sent on to the other, message by message once
    // the start-up is over; false when the link is to be cut.
    bool passServerBytes(Link& link);
    bool passClientBytes(Link& link);

    db::ServerAddress target_;
    int port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  // tells the thread something changed
    std::mutex mutex_;
    std::vector<std::unique_ptr<Link>> links_;
    std::atomic<bool> down_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<int> commitFault_{-1};  // a CommitFault, or none
    std::atomic<int> waitingFault_{-1};  // one to arm once armingText_ is sent
    QByteArray armingText_;
    std::atomic<bool> failed_{false};
    std::vector<int> stranded_;  // the server's ends of connections cut on the workstation's side
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace plankora::test
