#pragma once

// The marks of a running workstation on a server (Database::holdWhileRunning):
// ServerMarks.cpp.

#include "ServerAddress.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

struct pg_conn;

namespace plankora::db::server {

// How soon a workstation whose marks' session ended tries to make it again,
// and how long each try may take to connect.
inline constexpr int kMarkRetakeEveryMs = 500;
inline constexpr int kMarkConnectTimeoutS = 4;
// How long a mark must stay free before the run that held it counts as
// ended: longer than two whole tries of a running workstation to take its
// mark again, so that a run still going is never taken for one that ended.
inline constexpr int kMarkEndedAfterMs = 10000;
static_assert(kMarkEndedAfterMs > 2 * (kMarkRetakeEveryMs + 1000 * kMarkConnectTimeoutS));

// Where a run's marks stand.
enum class MarkStanding {
    Holding,       // held, or none to hold
    Reconnecting,  // the session that held them ended: being made again
    TakenOver,     // another workstation took one meanwhile: the run is over
};

// Holds a run's marks as locks of a session of its own, which a thread of
// its own keeps: it watches the session, and once it ends while the
// workstation runs (the server restarted, an administrator ended it, the
// network went) makes it again every kMarkRetakeEveryMs and takes the marks
// again, reading each answer. A mark another workstation has taken
// meanwhile, or taken and let go again (the server keeps the run that took
// each mark last, in the table plankora_marks), ends the run: TakenOver, for
// good. The statements a caller waits for are limited as the connection's
// are (answerLimitMs).
class MarkKeeper {
public:
    MarkKeeper(ServerAddress address, int answerLimitMs);
    // Lets every mark go and closes the session.
    ~MarkKeeper();
    MarkKeeper(const MarkKeeper&) = delete;
    MarkKeeper& operator=(const MarkKeeper&) = delete;

    // Takes the mark for this run: false while another running workstation
    // holds it. ServerUnreachable when the server cannot be reached.
    bool take(int kind, int id);
    // Takes the mark of a run that may have ended (see
    // Database::holdOfEndedRun); whileWaiting runs in the caller's thread
    // now and then while the mark is watched.
    bool takeOfEndedRun(int kind, int id, const std::function<void()>& whileWaiting);
    void release(int kind, int id);
    // Whether the run holds the mark (none once it was taken over).
    bool holds(int kind, int id) const;

    MarkStanding standing() const { return standing_.load(); }
    // The standing once a session being made again has settled, waiting for
    // it no longer than ms.
    MarkStanding settled(int ms) const;

private:
    using Mark = std::pair<int, int>;
    struct Request {
        enum class Kind { Take, TakeOfEndedRun, Release } kind;
        Mark mark;
        std::promise<bool> answer;
    };

    bool ask(Request::Kind kind, const Mark& mark, const std::function<void()>& whileWaiting, int waitMs);
    void wake();
    void run();
    // In the keeper's thread.
    bool connectSession();
    void closeSession();
    void retakeAll();
    bool serve(Request& request);
    bool takeNow(const Mark& mark);
    bool heldByAnyone(const Mark& mark);
    bool sleepFor(int ms);
    void drainWake();
    bool stopping() const;
    QByteArray query(const QByteArray& sql, const QList<QByteArray>& values);

    const ServerAddress address_;
    const int answerLimitMs_;
    // Names this run in the server's record of who took each mark last.
    const QByteArray run_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Request> requests_;
    std::set<Mark> marks_;  // what the run holds, or is to hold again
    std::atomic<MarkStanding> standing_{MarkStanding::Holding};
    bool stop_ = false;
    int wake_[2] = {-1, -1};

    pg_conn* session_ = nullptr;  // the keeper thread's own
    std::thread thread_;
};

}  // namespace plankora::db::server
