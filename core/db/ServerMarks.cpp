#include "ServerMarks.h"

#include "DbError.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerForms.h"

#include <QByteArray>
#include <QList>
#include <QUuid>

#include <libpq-fe.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <stop_token>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace plankora::db::server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each kind of mark is a key space of the server's session locks of its
// own, beside the write lock's.
constexpr int kMarkSpace = 7151200;
// How often a mark watched for the end of its run is looked at.
constexpr int kWatchEveryMs = 250;
// How long the server is given to end an earlier session of this run.
constexpr int kEndEarlierSessionMs = 5000;
// How many of the run's earlier sessions are remembered.
constexpr size_t kEarlierSessionsKept = 8;

// The server's lock of a mark, as the statements below name it.
constexpr auto kLockOfMark = "l.locktype = 'advisory' AND l.granted "
                             "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                             "AND l.classid::text::bigint = $1::bigint AND l.objid::text::bigint = $2::bigint AND l.objsubid = 2";

QByteArray number(int value) { return QByteArray::number(value); }

long long leftOf(Clock::time_point until) {
    return std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
}

}  // namespace

using Mark = std::pair<int, int>;

// What the keeper's thread and its callers share; it outlives the thread.
struct MarkKeeper::Keeping {
    // A session of this run, known by its server process and when that began
    // (a number the server may give out again, a moment it does not).
    struct Session {
        QByteArray process;
        QByteArray began;
    };
    struct Request {
        enum class Kind { Take, TakeOfEndedRun, Confirm, Release, EndSession } kind;
        Mark mark;
        std::promise<bool> answer;
        // EndSession: the session, and how long the server may take to end it.
        Session ending = {};
        int endWithinMs = 0;
    };

    Keeping(ServerAddress address, int answerLimitMs);
    ~Keeping();

    bool ask(Request::Kind kind, const Mark& mark, const std::function<void()>& whileWaiting, int waitMs);
    std::future<bool> post(Request request);
    // Whether the answer came by until; whileWaiting runs now and then meanwhile.
    static bool answeredBy(std::future<bool>& answer, Clock::time_point until, const std::function<void()>& whileWaiting);
    void wake();
    void requestStop();

    // In the keeper's thread.
    void run(std::stop_token stop);
    bool connectSession();
    void closeSession();
    void retakeAll();
    MarkStanding retake(const Mark& mark);
    bool serve(Request& request);
    bool endSession(const Request& request);
    bool takeNow(const Mark& mark);
    bool heldByAnyone(const Mark& mark);
    bool heldHere(const Mark& mark);
    // Sleeps, woken early by the workstation's end, and with untilAsked
    // by a request too.
    bool sleepFor(int ms, bool untilAsked = false);
    // Answers every request waiting with the failure of the try to make the
    // session that has just failed: that try was theirs.
    void answerWaitingWith(const DbError& failure);
    DbError connectFailure() const;
    void drainWake();
    bool stopping() const;
    void settle(MarkStanding standing);
    // One statement (or, without values, several) on the keeper's session:
    // the first row of the last result that has rows. serverWaitMs: how long
    // the statement itself waits on the server (to end a session, say), which
    // its answer is waited for besides.
    QList<QByteArray> query(const QByteArray& sql, const QList<QByteArray>& values, int serverWaitMs = 0);
    QByteArray value(const QByteArray& sql, const QList<QByteArray>& values, int serverWaitMs = 0) {
        const QList<QByteArray> row = query(sql, values, serverWaitMs);
        return row.isEmpty() ? QByteArray() : row.first();
    }

    const ServerAddress address_;
    std::atomic<int> answerLimitMs_;
    // Names this run in the server's record of who took each mark last.
    const QByteArray run_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Request> requests_;
    std::set<Mark> marks_;  // what the run holds, or is to hold again
    bool ahead_ = false;    // the session is to be made before a mark needs it
    std::atomic<MarkStanding> standing_{MarkStanding::Holding};
    bool stop_ = false;
    int wake_[2] = {-1, -1};

    // The keeper thread's own.
    HostLookup lookup_;
    NotConnected notConnected_;  // why the last try to make the session failed
    // The server's refusal of the last try, for the callers (under mutex_);
    // empty while the session is made or the server was out of reach.
    NotConnected refused_;
    pg_conn* session_ = nullptr;
    Session current_;
    std::deque<Session> earlier_;  // the run's sessions before this one, latest first
    std::set<Mark> heldHere_;      // the marks the session now holds
    bool known_ = false;           // what the session is has been asked (current_, recordThere_)
    bool recordThere_ = false;     // plankora_marks, which a database made before it lacks
};

MarkKeeper::Keeping::Keeping(ServerAddress address, int answerLimitMs)
    : address_(std::move(address)), answerLimitMs_(answerLimitMs), run_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DbError(err::General, QStringLiteral("No pipe for the marks of this workstation."));
}

MarkKeeper::Keeping::~Keeping() {
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void MarkKeeper::Keeping::wake() {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
}

void MarkKeeper::Keeping::requestStop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
}

MarkKeeper::MarkKeeper(ServerAddress address, int answerLimitMs)
    : keeping_(std::make_unique<Keeping>(std::move(address), answerLimitMs)),
      thread_([keeping = keeping_.get()](std::stop_token stop) { keeping->run(std::move(stop)); }) {}

// The thread's own stop: thread_ asks it and joins the thread as it goes.
MarkKeeper::~MarkKeeper() = default;

bool MarkKeeper::take(int kind, int id, const std::function<void()>& whileWaiting) {
    return keeping_->ask(Keeping::Request::Kind::Take, {kind, id}, whileWaiting, 0);
}

bool MarkKeeper::takeOfEndedRun(int kind, int id, const std::function<void()>& whileWaiting) {
    return keeping_->ask(Keeping::Request::Kind::TakeOfEndedRun, {kind, id}, whileWaiting, kMarkEndedAfterMs);
}

bool MarkKeeper::confirm(int kind, int id, const std::function<void()>& whileWaiting) {
    if (!holds(kind, id))
        return false;
    return keeping_->ask(Keeping::Request::Kind::Confirm, {kind, id}, whileWaiting, 0);
}

void MarkKeeper::release(int kind, int id, const std::function<void()>& whileWaiting) {
    if (!holds(kind, id))
        return;
    try {
        keeping_->ask(Keeping::Request::Kind::Release, {kind, id}, whileWaiting, 0);
    } catch (const DbError&) {
        // Let go with its session at the latest.
    }
}

void MarkKeeper::prepare() {
    {
        std::lock_guard lock(keeping_->mutex_);
        keeping_->ahead_ = true;
    }
    keeping_->wake();
}

void MarkKeeper::forgo() {
    {
        std::lock_guard lock(keeping_->mutex_);
        keeping_->ahead_ = false;
    }
    keeping_->wake();
}

void MarkKeeper::setAnswerLimit(int ms) { keeping_->answerLimitMs_ = ms; }

std::optional<DbError> MarkKeeper::refusal() const {
    std::lock_guard lock(keeping_->mutex_);
    if (keeping_->refused_.refused.isEmpty())
        return std::nullopt;
    return loginRefused(keeping_->address_, keeping_->refused_.refused, keeping_->refused_.why);
}

bool MarkKeeper::holds(int kind, int id) const {
    std::lock_guard lock(keeping_->mutex_);
    return keeping_->standing_.load() != MarkStanding::TakenOver && keeping_->marks_.count({kind, id}) > 0;
}

MarkStanding MarkKeeper::standing() const { return keeping_->standing_.load(); }

MarkStanding MarkKeeper::settled(int ms) const {
    Keeping& k = *keeping_;
    std::unique_lock lock(k.mutex_);
    k.changed_.wait_for(lock, milliseconds(ms),
                        [&] { return k.standing_.load() != MarkStanding::Reconnecting || !k.refused_.refused.isEmpty(); });
    return k.standing_.load();
}

std::optional<QString> MarkKeeper::endSession(int process, const QByteArray& began, Clock::time_point until,
                                              const std::function<void()>& whileWaiting) {
    const long long leftMs = leftOf(until);
    if (leftMs <= 0)
        return QStringLiteral("no time was left");
    Keeping::Request request{Keeping::Request::Kind::EndSession, {}, {}};
    request.ending = {QByteArray::number(process), began};
    request.endWithinMs = static_cast<int>(leftMs);
    std::future<bool> answer = keeping_->post(std::move(request));
    // Not answered in time, the request is left to the keeper's thread: the
    // session it names is ended all the same, and nothing else.
    if (!Keeping::answeredBy(answer, until, whileWaiting))
        return QStringLiteral("the marks' session did not answer within %1 s").arg(leftMs / 1000.0);
    try {
        if (!answer.get())
            return QStringLiteral("the session did not end within %1 s").arg(leftMs / 1000.0);
    } catch (const DbError& e) {
        return e.cause();
    }
    return std::nullopt;
}

std::future<bool> MarkKeeper::Keeping::post(Request request) {
    std::future<bool> answer = request.answer.get_future();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    wake();
    return answer;
}

bool MarkKeeper::Keeping::answeredBy(std::future<bool>& answer, Clock::time_point until, const std::function<void()>& whileWaiting) {
    for (;;) {
        const long long left = leftOf(until);
        if (answer.wait_for(milliseconds(std::clamp<long long>(left, 0, kWatchEveryMs))) == std::future_status::ready)
            return true;
        if (whileWaiting)
            whileWaiting();
        if (Clock::now() >= until)
            return false;
    }
}

// The caller waits for the keeper's answer, which its own limits bound,
// and no longer than they add up to.
bool MarkKeeper::Keeping::ask(Request::Kind kind, const Mark& mark, const std::function<void()>& whileWaiting, int waitMs) {
    std::future<bool> answer = post(Request{kind, mark, {}});
    const auto giveUpAt =
        Clock::now() + milliseconds(waitMs + kEndEarlierSessionMs + 1000 * kMarkConnectTimeoutS + 4 * answerLimitMs_.load());
    if (!answeredBy(answer, giveUpAt, whileWaiting))
        throw unreachable(address_, QStringLiteral("the marks of this workstation were not answered for"));
    return answer.get();
}

// ---------------------------------------------------------------------------
// The keeper's thread

// Everything the thread waits on watches the wake pipe, which a stop writes
// into: a statement's answer, a connection being made, a name being looked
// up, a sleep.
void MarkKeeper::Keeping::run(std::stop_token stop) {
    const std::stop_callback wakeOnStop(stop, [this] { requestStop(); });
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!requests_.empty()) {
            Request request = std::move(requests_.front());
            requests_.pop_front();
            ahead_ = false;
            lock.unlock();
            try {
                request.answer.set_value(serve(request));
            } catch (...) {
                request.answer.set_exception(std::current_exception());
            }
            lock.lock();
            continue;
        }
        const MarkStanding standing = standing_.load();
        const bool wanted = (!marks_.empty() || ahead_) && standing != MarkStanding::TakenOver;
        lock.unlock();
        if (!wanted && session_) {
            closeSession();
        } else if (wanted && !session_) {
            if (connectSession()) {
                retakeAll();
            } else {
                {
                    std::lock_guard tried(mutex_);
                    ahead_ = false;  // made when a mark needs it
                }
                answerWaitingWith(connectFailure());
                sleepFor(kMarkRetakeEveryMs, true);
            }
        } else if (wanted && standing == MarkStanding::Reconnecting) {
            // A mark still held by an earlier session of this run that could
            // not be ended: tried again until the server lets it go.
            if (sleepFor(kMarkRetakeEveryMs, true) && session_)
                retakeAll();
        } else {
            // Watched until the session ends or a request comes.
            pollfd watched[2] = {{wake_[0], POLLIN, 0}, {session_ ? PQsocket(session_) : -1, POLLIN, 0}};
            if (::poll(watched, 2, -1) > 0) {
                drainWake();
                if (session_ && watched[1].revents) {
                    const bool alive = PQconsumeInput(session_) == 1 && PQstatus(session_) == CONNECTION_OK;
                    while (PGnotify* note = PQnotifies(session_))
                        PQfreemem(note);
                    if (!alive)
                        closeSession();
                }
            }
        }
        lock.lock();
    }
    // Whoever still waits is answered: the workstation is ending.
    for (Request& request : requests_)
        request.answer.set_exception(std::make_exception_ptr(unreachable(address_, QString())));
    requests_.clear();
    lock.unlock();
    closeSession();
}

void MarkKeeper::Keeping::drainWake() {
    char drain[64];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
}

bool MarkKeeper::Keeping::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

void MarkKeeper::Keeping::settle(MarkStanding standing) {
    std::lock_guard lock(mutex_);
    standing_ = standing;
    changed_.notify_all();
}

// Woken early by a request or the workstation's end: the end ends it, and
// a request too when untilAsked (else it is served once the sleep is over).
bool MarkKeeper::Keeping::sleepFor(int ms, bool untilAsked) {
    const auto asked = [&] {
        std::lock_guard lock(mutex_);
        return untilAsked && !requests_.empty();
    };
    const auto until = Clock::now() + milliseconds(ms);
    for (long long left = ms; left > 0 && !stopping() && !asked(); left = leftOf(until)) {
        pollfd watched{wake_[0], POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(left));
        drainWake();
    }
    return !stopping();
}

DbError MarkKeeper::Keeping::connectFailure() const {
    if (!notConnected_.refused.isEmpty())
        return loginRefused(address_, notConnected_.refused, notConnected_.why);
    return unreachable(address_, QStringLiteral("the session for the marks of this workstation could not be made: %1").arg(notConnected_.why));
}

void MarkKeeper::Keeping::answerWaitingWith(const DbError& failure) {
    std::deque<Request> waiting;
    {
        std::lock_guard lock(mutex_);
        waiting.swap(requests_);
    }
    for (Request& request : waiting) {
        if (request.kind == Request::Kind::Release) {
            // Let go with the session, which is not there.
            std::lock_guard lock(mutex_);
            marks_.erase(request.mark);
            request.answer.set_value(true);
        } else {
            request.answer.set_exception(std::make_exception_ptr(failure));
        }
    }
}

// Made without blocking the thread, so that the workstation's end or a
// request is answered at once; a try gives up after kMarkConnectTimeoutS.
// Its settings (the keepalive asks among them, so that its session ends, and
// its marks with it, soon after its workstation loses its power or network)
// go with the start-up, and what the session is is asked with its first
// statement (query).
bool MarkKeeper::Keeping::connectSession() {
    notConnected_ = NotConnected{};
    session_ = connectWatched(address_, 1000 * kMarkConnectTimeoutS, wake_[0], [this] {
        drainWake();
        return !stopping();
    }, lookup_, &notConnected_);
    known_ = false;
    recordThere_ = false;
    {
        std::lock_guard lock(mutex_);
        refused_ = session_ ? NotConnected{} : notConnected_;
        if (!refused_.refused.isEmpty())
            changed_.notify_all();
    }
    return session_ != nullptr;
}

void MarkKeeper::Keeping::closeSession() {
    if (!session_)
        return;
    PQfinish(std::exchange(session_, nullptr));
    heldHere_.clear();
    if (!current_.process.isEmpty()) {
        earlier_.push_front(std::exchange(current_, Session{}));
        if (earlier_.size() > kEarlierSessionsKept)
            earlier_.pop_back();
    }
    std::lock_guard lock(mutex_);
    if (!marks_.empty() && standing_.load() == MarkStanding::Holding) {
        standing_ = MarkStanding::Reconnecting;
        changed_.notify_all();
    }
}

// Each mark the run holds, taken again on a new session: one that another
// run holds, or took since, ends this run.
void MarkKeeper::Keeping::retakeAll() {
    std::set<Mark> marks;
    {
        std::lock_guard lock(mutex_);
        marks = marks_;
    }
    MarkStanding standing = MarkStanding::Holding;
    try {
        for (const Mark& mark : marks) {
            if (heldHere_.count(mark))
                continue;
            const MarkStanding one = retake(mark);
            if (one == MarkStanding::TakenOver)
                standing = one;
            else if (one == MarkStanding::Reconnecting && standing == MarkStanding::Holding)
                standing = one;
        }
    } catch (const DbError&) {
        return;  // the session went again: tried again later
    }
    settle(standing);
    if (standing == MarkStanding::TakenOver)
        wake();  // the session goes: nothing of this run's is held any more
}

// One mark taken again on this session. Held by an earlier session of this
// run, which the server has not yet found gone, it is this run's still:
// that session is ended, and the mark taken once it has let it go
// (Reconnecting until then). Held by any other session, or recorded as
// taken by another run since (which let it go again), it is that run's.
MarkStanding MarkKeeper::Keeping::retake(const Mark& mark) {
    const QList<QByteArray> lock = {number(kMarkSpace + mark.first), number(mark.second)};
    bool taken = value("SELECT pg_try_advisory_lock($1::int, $2::int)", lock) == "t";
    if (!taken) {
        const QList<QByteArray> holder =
            query(QByteArray("SELECT l.pid, a.backend_start FROM pg_locks l LEFT JOIN pg_stat_activity a ON a.pid = l.pid WHERE ") +
                      kLockOfMark,
                  lock);
        if (holder.isEmpty())
            return MarkStanding::Reconnecting;  // let go just now: taken at the next try
        const bool earlier = std::any_of(earlier_.cbegin(), earlier_.cend(), [&](const Session& session) {
            return session.process == holder.value(0) && session.began == holder.value(1);
        });
        if (!earlier)
            return MarkStanding::TakenOver;
        // Ended only while it is still that session: the server may have
        // given its process number to another since the lock was read.
        try {
            value(kEndSessionSql, {holder.value(0), holder.value(1), number(kEndEarlierSessionMs)}, kEndEarlierSessionMs);
        } catch (const DbError&) {
            if (!session_)
                throw;
            // Not this role's to end: waited for until the server ends it.
        }
        taken = value("SELECT pg_try_advisory_lock($1::int, $2::int)", lock) == "t";
        if (!taken)
            return MarkStanding::Reconnecting;
    }
    heldHere_.insert(mark);
    if (!recordThere_)
        return MarkStanding::Holding;
    const QByteArray lastRun =
        value("SELECT run FROM plankora_marks WHERE kind = $1::int AND id = $2::int", {number(mark.first), number(mark.second)});
    if (lastRun.isEmpty() || lastRun == run_)
        return MarkStanding::Holding;
    value("SELECT pg_advisory_unlock($1::int, $2::int)", lock);
    heldHere_.erase(mark);
    return MarkStanding::TakenOver;
}

bool MarkKeeper::Keeping::serve(Request& request) {
    if (request.kind == Request::Kind::EndSession)
        return endSession(request);
    if (request.kind == Request::Kind::Release) {
        {
            std::lock_guard lock(mutex_);
            marks_.erase(request.mark);
        }
        if (session_ && heldHere_.erase(request.mark))
            value("SELECT pg_advisory_unlock($1::int, $2::int)", {number(kMarkSpace + request.mark.first), number(request.mark.second)});
        return true;
    }
    if (standing_.load() == MarkStanding::TakenOver)
        return false;  // this run is over: it takes nothing more
    if (!session_) {
        if (!connectSession())
            throw connectFailure();
        retakeAll();
        if (standing_.load() == MarkStanding::TakenOver)
            return false;
    }
    if (request.kind == Request::Kind::Confirm)
        return heldHere_.count(request.mark) > 0 && heldHere(request.mark);
    if (request.kind == Request::Kind::TakeOfEndedRun) {
        // Free all along, or given up at once: a run still going takes its
        // mark again within a try or two.
        const auto endedAt = Clock::now() + milliseconds(kMarkEndedAfterMs);
        for (;;) {
            if (heldByAnyone(request.mark))
                return false;
            const long long left = leftOf(endedAt);
            if (left <= 0)
                break;
            if (!sleepFor(static_cast<int>(std::min<long long>(left, kWatchEveryMs))))
                return false;
        }
    }
    return takeNow(request.mark);
}

// Only on the session there is: one made for it would be as little to be
// had as the connection that could not be made. True when the session has
// gone (or had gone already).
bool MarkKeeper::Keeping::endSession(const Request& request) {
    if (!session_)
        throw DbError(err::General, QStringLiteral("the marks' session of this workstation is not made"));
    const QByteArray wait = number(request.endWithinMs);
    return value(kEndSessionSql, {request.ending.process, request.ending.began, wait}, request.endWithinMs) != "f";
}

bool MarkKeeper::Keeping::heldByAnyone(const Mark& mark) {
    return value(QByteArray("SELECT EXISTS (SELECT 1 FROM pg_locks l WHERE ") + kLockOfMark + ")",
                 {number(kMarkSpace + mark.first), number(mark.second)}) == "t";
}

// Asked of the server, not of what this thread last saw.
bool MarkKeeper::Keeping::heldHere(const Mark& mark) {
    return value(QByteArray("SELECT EXISTS (SELECT 1 FROM pg_locks l WHERE l.pid = pg_backend_pid() AND ") + kLockOfMark + ")",
                 {number(kMarkSpace + mark.first), number(mark.second)}) == "t";
}

// Taken, and the server's record names this run as the one that took it:
// both in one round trip (the record made first where the database lacks
// it, once).
bool MarkKeeper::Keeping::takeNow(const Mark& mark) {
    const QList<QByteArray> values = {number(kMarkSpace + mark.first), number(mark.second), number(mark.first), run_};
    const auto takeAndRecord = [&] {
        return value("WITH got AS MATERIALIZED (SELECT pg_try_advisory_lock($1::int, $2::int) AS held), "
                     "kept AS (INSERT INTO plankora_marks (kind, id, run) SELECT $3::int, $2::int, $4 FROM got WHERE held "
                     "ON CONFLICT (kind, id) DO UPDATE SET run = EXCLUDED.run) "
                     "SELECT held FROM got",
                     values) == "t";
    };
    const auto makeRecord = [&] {
        value(kMarkRecordTable, {});
        recordThere_ = true;
    };
    bool taken = false;
    try {
        if (known_ && !recordThere_)
            makeRecord();
        taken = takeAndRecord();
    } catch (const DbError&) {
        if (!session_)
            throw;
        // The first statement of a session finds out with it whether the
        // record is there: when it is not, it is made, and the mark taken.
        bool recorded = false;
        if (!recordThere_) {
            try {
                makeRecord();
                taken = takeAndRecord();
                recorded = true;
            } catch (const DbError&) {
                if (!session_)
                    throw;
            }
        }
        // Without its record a mark is still held; another workstation's
        // take is then found out only while it holds the mark.
        if (!recorded)
            taken = heldHere(mark) || value("SELECT pg_try_advisory_lock($1::int, $2::int)", values.mid(0, 2)) == "t";
    }
    if (!taken)
        return false;
    heldHere_.insert(mark);
    std::lock_guard lock(mutex_);
    marks_.insert(mark);
    return true;
}

// One statement on the keeper's session: the first row of its answer,
// waited for no longer than the connection's statements are. The first
// statement of a session asks first, in the same round trip, what the
// session is (its server process, when that began, and whether the record
// of marks is there). A session that went, or did not answer in time, is
// closed (and made again by the thread): ServerUnreachable.
QList<QByteArray> MarkKeeper::Keeping::query(const QByteArray& sql, const QList<QByteArray>& values, int serverWaitMs) {
    if (!session_)
        throw unreachable(address_, QString());
    std::vector<const char*> pointers;
    for (const QByteArray& value : values)
        pointers.push_back(value.constData());
    auto lost = [&](const QString& why) {
        closeSession();
        return unreachable(address_, why);
    };
    const auto send = [&](const char* text, int count, const char* const* given) {
        return PQsendQueryParams(session_, text, count, nullptr, given, nullptr, nullptr, 0) == 1;
    };
    const bool asksWhatItIs = !known_;
    const bool sent = asksWhatItIs ? PQenterPipelineMode(session_) == 1 &&
                                         send("SELECT pg_backend_pid(), backend_start, to_regclass('plankora_marks') IS NOT NULL "
                                              "FROM pg_stat_activity WHERE pid = pg_backend_pid()",
                                              0, nullptr) &&
                                         send(sql.constData(), static_cast<int>(pointers.size()), pointers.data()) &&
                                         PQpipelineSync(session_) == 1
                                   : send(sql.constData(), static_cast<int>(pointers.size()), pointers.data());
    if (!sent)
        throw lost(QString::fromUtf8(PQerrorMessage(session_)));
    const int answerLimitMs = answerLimitMs_.load() + serverWaitMs;
    const auto giveUpAt = Clock::now() + milliseconds(answerLimitMs);
    const int commands = asksWhatItIs ? 2 : 1;
    int ended = 0;                    // the commands whose answers have been read
    bool synced = !asksWhatItIs;      // in a pipeline, until its end is read
    QList<QByteArray> itIs, row;
    QString refused;
    for (;;) {
        const int flushed = PQflush(session_);
        if (flushed < 0)
            throw lost(QString::fromUtf8(PQerrorMessage(session_)));
        if (flushed == 0 && !PQisBusy(session_)) {
            PGresult* result = PQgetResult(session_);
            if (!result) {
                if (++ended >= commands && synced)
                    break;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                synced = true;
                if (ended >= commands)
                    break;
                continue;
            }
            QList<QByteArray>& into = asksWhatItIs && ended == 0 ? itIs : row;
            if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
                into.clear();
                for (int i = 0; i < PQnfields(result); ++i)
                    into << QByteArray(PQgetvalue(result, 0, i));
            } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && refused.isEmpty()) {
                refused = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
                if (refused.isEmpty())
                    refused = QStringLiteral("The marks' session did not run the statement.");
            }
            PQclear(result);
            continue;
        }
        const long long left = leftOf(giveUpAt);
        if (left <= 0) {
            ::shutdown(PQsocket(session_), SHUT_RDWR);
            throw lost(QStringLiteral("no answer within %1 s").arg(answerLimitMs / 1000.0));
        }
        // The workstation's end does not wait for a server that is slow to answer.
        pollfd watched[2] = {{PQsocket(session_), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0},
                             {wake_[0], POLLIN, 0}};
        if (::poll(watched, 2, static_cast<int>(left)) <= 0)
            continue;
        if (watched[1].revents) {
            drainWake();
            if (stopping())
                throw lost(QString());
        }
        if (watched[0].revents && PQconsumeInput(session_) == 0)
            throw lost(QString::fromUtf8(PQerrorMessage(session_)));
    }
    if (PQstatus(session_) != CONNECTION_OK)
        throw lost(refused);
    if (asksWhatItIs) {
        PQexitPipelineMode(session_);
        if (itIs.size() == 3) {
            current_ = Session{itIs[0], itIs[1]};
            recordThere_ = itIs[2] == "t";
            known_ = true;
        }
    }
    if (!refused.isEmpty())
        throw DbError(err::General, refused);
    return row;
}

}  // namespace plankora::db::server
