#include "ServerMarks.h"

#include "DbError.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerForms.h"

#include <QUuid>

#include <libpq-fe.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

QByteArray number(int value) { return QByteArray::number(value); }

long long leftOf(Clock::time_point until) {
    return std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
}

}  // namespace

MarkKeeper::MarkKeeper(ServerAddress address, int answerLimitMs)
    : address_(std::move(address)), answerLimitMs_(answerLimitMs), run_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw DbError(err::General, QStringLiteral("No pipe for the marks of this workstation."));
    thread_ = std::thread([this] { run(); });
}

MarkKeeper::~MarkKeeper() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    thread_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void MarkKeeper::wake() {
    const char byte = 0;
    [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
}

bool MarkKeeper::take(int kind, int id) { return ask(Request::Kind::Take, {kind, id}, {}, 0); }

bool MarkKeeper::takeOfEndedRun(int kind, int id, const std::function<void()>& whileWaiting) {
    return ask(Request::Kind::TakeOfEndedRun, {kind, id}, whileWaiting, kMarkEndedAfterMs);
}

void MarkKeeper::release(int kind, int id) {
    if (!holds(kind, id))
        return;
    try {
        ask(Request::Kind::Release, {kind, id}, {}, 0);
    } catch (const DbError&) {
        // Let go with its session at the latest.
    }
}

bool MarkKeeper::holds(int kind, int id) const {
    std::lock_guard lock(mutex_);
    return standing_.load() != MarkStanding::TakenOver && marks_.count({kind, id}) > 0;
}

MarkStanding MarkKeeper::settled(int ms) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, milliseconds(ms), [this] { return standing_.load() != MarkStanding::Reconnecting; });
    return standing_.load();
}

// The caller waits for the keeper's answer, which its own limits bound,
// and no longer than they add up to.
bool MarkKeeper::ask(Request::Kind kind, const Mark& mark, const std::function<void()>& whileWaiting, int waitMs) {
    std::future<bool> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(Request{kind, mark, {}});
        answer = requests_.back().answer.get_future();
    }
    wake();
    const auto giveUpAt = Clock::now() + milliseconds(waitMs + 1000 * kMarkConnectTimeoutS + 4 * answerLimitMs_);
    while (answer.wait_for(milliseconds(kWatchEveryMs)) != std::future_status::ready) {
        if (whileWaiting)
            whileWaiting();
        if (Clock::now() > giveUpAt)
            throw unreachable(address_, QStringLiteral("the marks of this workstation were not answered for"));
    }
    return answer.get();
}

// ---------------------------------------------------------------------------
// The keeper's thread

void MarkKeeper::run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!requests_.empty()) {
            Request request = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            try {
                request.answer.set_value(serve(request));
            } catch (...) {
                request.answer.set_exception(std::current_exception());
            }
            lock.lock();
            continue;
        }
        const bool wanted = !marks_.empty() && standing_.load() != MarkStanding::TakenOver;
        lock.unlock();
        if (!wanted && session_) {
            closeSession();
        } else if (wanted && !session_) {
            if (connectSession())
                retakeAll();
            else
                sleepFor(kMarkRetakeEveryMs);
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
    lock.unlock();
    closeSession();
}

void MarkKeeper::drainWake() {
    char drain[64];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
}

bool MarkKeeper::stopping() const {
    std::lock_guard lock(mutex_);
    return stop_;
}

// Woken early by a request or the workstation's end: a request is served
// once the sleep is over, the end ends it.
bool MarkKeeper::sleepFor(int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    for (long long left = ms; left > 0 && !stopping(); left = leftOf(until)) {
        pollfd watched{wake_[0], POLLIN, 0};
        ::poll(&watched, 1, static_cast<int>(left));
        drainWake();
    }
    return !stopping();
}

// Made without blocking the thread, so that the workstation's end or a
// request is answered at once; a try gives up after kMarkConnectTimeoutS.
bool MarkKeeper::connectSession() {
    PGconn* conn = connectWatched(address_, 1000 * kMarkConnectTimeoutS, wake_[0], [this] {
        drainWake();
        return !stopping();
    });
    if (!conn)
        return false;
    session_ = conn;
    try {
        // Its session ends, and its marks with it, soon after its workstation
        // loses its power or network (the keepalive asks).
        for (const QString& setting : baseSessionSettings())
            query(setting.toUtf8(), {});
        // The record of the run that took each mark last, made where a
        // database made before it lacks it.
        query(kMarkRecordTable, {});
    } catch (const DbError&) {
        // Without its record a mark is still held; another workstation's
        // take is then found out only while it holds the mark.
    }
    return session_ != nullptr;
}

void MarkKeeper::closeSession() {
    if (!session_)
        return;
    PQfinish(std::exchange(session_, nullptr));
    std::lock_guard lock(mutex_);
    if (!marks_.empty() && standing_.load() == MarkStanding::Holding) {
        standing_ = MarkStanding::Reconnecting;
        changed_.notify_all();
    }
}

// Each mark the run holds, taken again on a new session: one that another
// run holds, or took since, ends this run.
void MarkKeeper::retakeAll() {
    std::set<Mark> marks;
    {
        std::lock_guard lock(mutex_);
        marks = marks_;
    }
    bool takenOver = false;
    try {
        for (const Mark& mark : marks) {
            const QList<QByteArray> key = {number(kMarkSpace + mark.first), number(mark.second)};
            if (query("SELECT pg_try_advisory_lock($1::int, $2::int)", key) != "t") {
                takenOver = true;
                continue;
            }
            const QByteArray lastRun =
                query("SELECT run FROM plankora_marks WHERE kind = $1::int AND id = $2::int", {number(mark.first), number(mark.second)});
            if (!lastRun.isEmpty() && lastRun != run_) {
                takenOver = true;
                query("SELECT pg_advisory_unlock($1::int, $2::int)", key);
            }
        }
    } catch (const DbError&) {
        return;  // the session went again: tried again later
    }
    std::lock_guard lock(mutex_);
    standing_ = takenOver ? MarkStanding::TakenOver : MarkStanding::Holding;
    changed_.notify_all();
    if (takenOver)
        wake();  // the session goes: nothing of this run's is held any more
}

bool MarkKeeper::serve(Request& request) {
    if (request.kind == Request::Kind::Release) {
        {
            std::lock_guard lock(mutex_);
            marks_.erase(request.mark);
        }
        if (session_)
            query("SELECT pg_advisory_unlock($1::int, $2::int)", {number(kMarkSpace + request.mark.first), number(request.mark.second)});
        return true;
    }
    if (standing_.load() == MarkStanding::TakenOver)
        return false;  // this run is over: it takes nothing more
    if (!session_) {
        if (!connectSession())
            throw unreachable(address_, QStringLiteral("the session for the marks of this workstation could not be made"));
        retakeAll();
        if (standing_.load() == MarkStanding::TakenOver)
            return false;
    }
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

bool MarkKeeper::heldByAnyone(const Mark& mark) {
    return query("SELECT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted "
                 "AND database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                 "AND classid::text::bigint = $1::bigint AND objid::text::bigint = $2::bigint AND objsubid = 2)",
                 {number(kMarkSpace + mark.first), number(mark.second)}) == "t";
}

// Taken, and the server's record names this run as the one that took it.
bool MarkKeeper::takeNow(const Mark& mark) {
    if (query("SELECT pg_try_advisory_lock($1::int, $2::int)", {number(kMarkSpace + mark.first), number(mark.second)}) != "t")
        return false;
    try {
        query("INSERT INTO plankora_marks (kind, id, run) VALUES ($1::int, $2::int, $3) "
              "ON CONFLICT (kind, id) DO UPDATE SET run = EXCLUDED.run",
              {number(mark.first), number(mark.second), run_});
    } catch (const DbError&) {
        if (!session_)
            throw;
        // Held without its record: see connectSession.
    }
    std::lock_guard lock(mutex_);
    marks_.insert(mark);
    return true;
}

// One statement on the keeper's session, its first value as text; its
// answer waited for no longer than the connection's statements are. A
// session that went, or did not answer in time, is closed (and made again
// by the thread): ServerUnreachable.
QByteArray MarkKeeper::query(const QByteArray& sql, const QList<QByteArray>& values) {
    if (!session_)
        throw unreachable(address_, QString());
    std::vector<const char*> pointers;
    for (const QByteArray& value : values)
        pointers.push_back(value.constData());
    auto lost = [&](const QString& why) {
        closeSession();
        return unreachable(address_, why);
    };
    if (PQsendQueryParams(session_, sql.constData(), static_cast<int>(pointers.size()), nullptr, pointers.data(), nullptr, nullptr,
                          0) == 0)
        throw lost(QString::fromUtf8(PQerrorMessage(session_)));
    const auto giveUpAt = Clock::now() + milliseconds(answerLimitMs_);
    QByteArray first;
    QString refused;
    for (;;) {
        const int flushed = PQflush(session_);
        if (flushed < 0)
            throw lost(QString::fromUtf8(PQerrorMessage(session_)));
        if (flushed == 0 && !PQisBusy(session_)) {
            PGresult* result = PQgetResult(session_);
            if (!result)
                break;
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && first.isEmpty())
                first = QByteArray(PQgetvalue(result, 0, 0));
            else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && refused.isEmpty())
                refused = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            PQclear(result);
            continue;
        }
        const long long left = leftOf(giveUpAt);
        if (left <= 0) {
            ::shutdown(PQsocket(session_), SHUT_RDWR);
            throw lost(QStringLiteral("no answer within %1 s").arg(answerLimitMs_ / 1000.0));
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
    if (!refused.isEmpty())
        throw DbError(err::General, refused);
    return first;
}

}  // namespace plankora::db::server
