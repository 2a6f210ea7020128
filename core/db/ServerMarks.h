#pragma once

// The marks of a running workstation on a server (Database::holdWhileRunning):
// ServerMarks.cpp.

#include "DbError.h"
#include "ServerAddress.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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
// again, reading each answer. A mark still held by an earlier session of
// this same run (its side reset by a network that came back, while the
// server has not yet noticed) is this run's: that session is ended and the
// mark taken again. A mark another workstation's run has taken meanwhile,
// or taken and let go again (the server keeps the run that took each mark
// last, in the table plankora_marks), ends the run: TakenOver, for good.
// The statements a caller waits for are limited as the connection's are
// (answerLimitMs); whileWaiting, when given, runs in the caller's thread
// now and then while it waits.
class MarkKeeper {
public:
    MarkKeeper(ServerAddress address, int answerLimitMs);
    // Lets every mark go with the session and ends the thread: woken from
    // whatever it waits on (a statement's answer, a connection being made, a
    // name being looked up, which goes on in the resolver without it), it
    // closes the session without waiting for the server and is joined, so
    // that it has ended before the process does.
    ~MarkKeeper();
    MarkKeeper(const MarkKeeper&) = delete;
    MarkKeeper& operator=(const MarkKeeper&) = delete;

    // Takes the mark for this run: false while another running workstation
    // holds it. ServerUnreachable when the server cannot be reached.
    bool take(int kind, int id, const std::function<void()>& whileWaiting = {});
    // Takes the mark of a run that may have ended (see
    // Database::holdOfEndedRun).
    bool takeOfEndedRun(int kind, int id, const std::function<void()>& whileWaiting);
    // Whether the server has the mark as this run's now (Database::holdsNow).
    bool confirm(int kind, int id, const std::function<void()>& whileWaiting = {});
    void release(int kind, int id, const std::function<void()>& whileWaiting = {});
    // Ends another session of this workstation's, named by its server
    // process and its start (kEndSessionSql), over the marks' session when
    // that is made (none is made for it), waiting no longer than until:
    // none when the session has gone, else why not. For a session given up
    // when no new connection can be had.
    std::optional<QString> endSession(int process, const QByteArray& began, std::chrono::steady_clock::time_point until,
                                      const std::function<void()>& whileWaiting = {});
    // Makes the session in the background, ahead of the first mark, when
    // none is made yet: one try, kept until the first request.
    void prepare();
    // The mark prepared for will not be asked for (the login was refused):
    // a session made ahead that holds nothing goes.
    void forgo();
    // How long an answer of the marks' session is waited for, from now on.
    void setAnswerLimit(int ms);
    // Whether the run holds the mark (none once it was taken over).
    bool holds(int kind, int id) const;

    MarkStanding standing() const;
    // The standing once a session being made again has settled, waiting for
    // it no longer than ms (less when the server refuses the session meanwhile).
    MarkStanding settled(int ms) const;
    // The server's refusal of the last try to make the marks' session again
    // (this workstation's role, its password, or the database), while the
    // session is not made: the login refused, as the operator reads it.
    std::optional<DbError> refusal() const;

private:
    struct Keeping;
    std::unique_ptr<Keeping> keeping_;
    std::jthread thread_;  // after keeping_: stopped and joined before it goes
};

}  // namespace plankora::db::server
