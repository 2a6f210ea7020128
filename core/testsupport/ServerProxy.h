#pragma once

#include "core/db/ServerAddress.h"

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plankora::test {

// A stretch of network between a workstation and the test server, on
// loopback: it passes the server's protocol through untouched until a test
// breaks it. setDown(true) is a server that went away (the connections
// open are cut and a new one is closed as soon as it is made), and
// dropNextCommitAnswer() is a network that fails just as the server has
// kept a transaction: the server's answer to the next COMMIT never arrives,
// the connection is cut instead.
//
// A statement "holding a text" below is one whose SQL holds it, whether its
// text is sent (a query, a parse) or it runs a statement prepared before on
// its connection (a bind, whose values count too).
//
// It can also play a slow or unsteady network: a latency each way, a
// workstation whose own ends of its connections are reset (a Wi-Fi or VPN
// reconnect) while the server learns of it late, a workstation's close that
// reaches the server late, and the server's notifications passed on only
// after the answer to the workstation's next statement (the protocol lets a
// notification come between any two messages). It counts the round trips
// the workstations wait for.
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
    // The same for the connection made last only (a workstation's session
    // of its own, made after its main connection), the others passing on;
    // setFrozen(false) thaws it too.
    void freezeLastConnection();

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
        // The COMMIT never reaches the server, which goes away there (as
        // downAt): it keeps nothing, and is not reached again until
        // setDown(false).
        CommitLostThenDown,
        // The COMMIT never reaches the server, whose session goes on
        // waiting in the transaction (as CommitLost), and the server is not
        // reached again until setDown(false).
        CommitLostSessionWaitingThenDown,
    };
    // The fault at the next COMMIT; with after, at the first COMMIT once
    // the workstation has sent a statement holding that text (the COMMIT of
    // the save that wrote it, not of the lock rows before it).
    void failNextCommit(CommitFault fault, const QByteArray& after = QByteArray());
    // Whether the fault asked for has happened since.
    bool commitFailed() const { return failed_.load(); }
    // The server goes away just as a workstation sends a statement holding
    // text: the statement never reaches it, every connection is cut and a
    // new one closed at once until setDown(false).
    void downAt(const QByteArray& text);
    // Once the workstation has sent a statement holding the text, the
    // server's answers on that connection pass until `passed` of them have
    // (each message of the protocol counts one), and the connection is cut
    // there: the server ran what it was sent, the workstation never hears
    // the rest. commitFailed() tells that it happened.
    void loseAnswersAfter(const QByteArray& text, int passed = 0);
    // The same, but the link stalls there instead of being cut (the
    // connection stays up, nothing more passes either way on it) until
    // setFrozen(false).
    void freezeAnswersAfter(const QByteArray& text, int passed = 0);

    // A link that stalls in the middle of a batch (a VPN or proxy that
    // stops passing on while the connection stays up): once a workstation
    // sends a statement holding the text, what it sent up to and with that
    // statement reaches the server, and then nothing more passes either way
    // on that connection, the others going on, until setFrozen(false).
    // commitFailed() tells that it happened.
    void freezeAt(const QByteArray& text);
    // The connections open now that have sent a statement holding the text
    // (a workstation's session of its marks, say) stall at once, the others
    // going on, until setFrozen(false).
    void freezeConnectionsThatSent(const QByteArray& text);

    // Everything passed on arrives this much later, each way.
    void setLatency(std::chrono::milliseconds eachWay);
    // A workstation's end of a connection that closes reaches the server
    // this much later: until then the server's session goes on.
    void setCloseDelay(std::chrono::milliseconds delay);
    // The workstation's ends of the connections open now are reset at
    // once; the server's ends are closed serverLearnsAfter later.
    void resetWorkstationSides(std::chrono::milliseconds serverLearnsAfter = std::chrono::milliseconds(0));
    // The server's notifications are held back until the answer to the
    // workstation's next statement has passed.
    void setNotificationsLate(bool late);

    // What the workstations sent since the last resetCounts(): round trips
    // are the times a workstation sent again after something from the
    // server reached it (what it had to wait for: statements sent one after
    // another's answer count one each, a batch sent before reading the
    // answers counts once); queries and syncs are the protocol's Query and
    // Sync messages.
    struct Counts {
        long roundTrips = 0;
        long queries = 0;
        long syncs = 0;
        long connections = 0;
    };
    Counts counts() const;
    void resetCounts();

private:
    struct Link;

    using Clock = std::chrono::steady_clock;

    void listen();
    void closeListener();
    void serve();
    void wake();
    void cut(Link& link);
    // Queues bytes for one side of a link, due after the latency.
    bool forward(Link& link, bool toServer, QByteArray bytes);
    // Sends what is due; false when a side of the link has gone.
    bool deliverDue(Link& link, Clock::time_point now);
    // The earliest moment something queued is due, if anything is.
    Clock::time_point nextDue() const;
    // Sends what is due on every link and closes the server ends due.
    void deliverAndClose();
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
    QByteArray downAtText_;  // the server goes away when this is sent
    QByteArray armingText_;
    QByteArray answersLostAfter_;  // the text that arms loseAnswersAfter; empty: none
    QByteArray frozenAt_;          // the text that freezes its link; empty: none
    int answersPassed_ = 0;
    bool answersFreeze_ = false;  // loseAnswersAfter stalls rather than cuts
    std::atomic<bool> failed_{false};
    std::vector<int> stranded_;  // the server's ends of connections cut on the workstation's side
    // Server ends kept open after their workstation's end went, and when
    // each is to be closed.
    std::vector<std::pair<int, Clock::time_point>> closing_;
    std::atomic<long> latencyMs_{0};
    std::atomic<long> closeDelayMs_{0};
    std::atomic<bool> notificationsLate_{false};
    std::atomic<long> roundTrips_{0};
    std::atomic<long> queries_{0};
    std::atomic<long> syncs_{0};
    std::atomic<long> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace plankora::test
