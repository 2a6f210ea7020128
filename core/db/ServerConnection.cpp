#include "ServerConnection.h"

#include "ServerErrors.h"
#include "detail.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSqlError>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

namespace plankora::db::server {

namespace {

using Clock = std::chrono::steady_clock;
using Settings = std::vector<std::pair<QString, QString>>;

// The settings of every session, by name: no notices but warnings, the
// keepalive asks.
Settings baseSettings() {
    return {{QStringLiteral("client_min_messages"), QStringLiteral("warning")},
            {QStringLiteral("tcp_keepalives_idle"), QString::number(kKeepaliveIdleS)},
            {QStringLiteral("tcp_keepalives_interval"), QString::number(kKeepaliveIntervalS)},
            {QStringLiteral("tcp_keepalives_count"), QString::number(kKeepaliveCount)}};
}

long long msLeft(Clock::time_point until) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
}

// The settings a session starts with, in the form of the start-up's
// "options": each as -c name=value (the values are the program's own
// numbers and words, without spaces).
QByteArray startupOptions(const Settings& settings) {
    QStringList options;
    for (const auto& [name, value] : settings)
        options << QStringLiteral("-c %1=%2").arg(name, value);
    return options.join(QLatin1Char(' ')).toUtf8();
}

// What libpq said of a connection it could not make (in its verbose form):
// the server's words without where in its source they come from, and what
// the server refused, by its code, when it refused the login itself.
// libpq's own refusal is that it had no password to give.
NotConnected refusalOf(const QString& said) {
    static const QRegularExpression code(QStringLiteral("(?:FATAL|ERROR):\\s+([0-9A-Z]{5}):"));
    QStringList lines = said.trimmed().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().startsWith(QLatin1String("LOCATION:")); });
    NotConnected failure{lines.join(QLatin1Char('\n')), QString()};
    const QString state = code.match(said).captured(1);
    if (state == QLatin1String("28P01") || said.contains(QLatin1String("password authentication failed")))
        failure.refused = QStringLiteral("the password was refused");
    else if (said.contains(QLatin1String("no password supplied")))
        failure.refused = QStringLiteral("it asks for a password, and this workstation has none to give");
    else if (state == QLatin1String("28000"))
        failure.refused = QStringLiteral("the role is not known, or may not log in from this workstation");
    else if (state == QLatin1String("3D000"))
        failure.refused = QStringLiteral("it has no database of that name");
    else if (state == QLatin1String("42501"))
        failure.refused = QStringLiteral("the role may not connect to that database");
    return failure;
}

}  // namespace

QStringList baseSessionSettings() {
    QStringList statements;
    for (const auto& [name, value] : baseSettings())
        statements << QStringLiteral("SET %1 = %2").arg(name, value);
    return statements;
}

struct HostLookup::Request {
    explicit Request(QByteArray name) : host(std::move(name)) {
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        block.ar_name = host.constData();
        block.ar_request = &hints;
    }
    ~Request() {
        if (block.ar_result)
            ::freeaddrinfo(block.ar_result);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    QByteArray host;
    addrinfo hints{};
    gaicb block{};
};

HostLookup::HostLookup() = default;

HostLookup::~HostLookup() { abandon(); }

// A lookup the resolver is still doing writes into its request when it
// ends: that request is left to it.
void HostLookup::abandon() {
    if (pending_ && ::gai_cancel(&pending_->block) == EAI_NOTCANCELED)
        [[maybe_unused]] Request* leftToResolver = pending_.release();
    pending_.reset();
}

bool HostLookup::isAddress(const QByteArray& host) {
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@'))
        return true;
    unsigned char raw[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.constData(), raw) == 1 || ::inet_pton(AF_INET6, host.constData(), raw) == 1;
}

std::optional<QByteArray> HostLookup::addressesOf(const QByteArray& host, Clock::time_point until,
                                                  const std::function<bool()>& keepOn, QString* why) {
    // How often keepOn runs while the resolver works.
    constexpr long long kLookEveryMs = 50;
    const auto fail = [why](const QString& reason) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (pending_ && pending_->host != host)
        abandon();
    if (!pending_) {
        pending_ = std::make_unique<Request>(host);
        gaicb* list[] = {&pending_->block};
        const int started = ::getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
        if (started != 0) {
            pending_.reset();
            return fail(QStringLiteral("the host name %1 could not be looked up: %2")
                            .arg(QString::fromUtf8(host), QString::fromLocal8Bit(::gai_strerror(started))));
        }
    }
    const gaicb* const waited[] = {&pending_->block};
    while (::gai_error(&pending_->block) == EAI_INPROGRESS) {
        const long long left = msLeft(until);
        if (left <= 0)
            return fail(QStringLiteral("no answer to the lookup of the host name %1").arg(QString::fromUtf8(host)));
        const long long slice = std::min(left, kLookEveryMs);
        const timespec timeout{static_cast<time_t>(slice / 1000), static_cast<long>(slice % 1000) * 1000000L};
        if (::gai_suspend(waited, 1, &timeout) == 0)
            continue;
        if (keepOn && !keepOn())
            return fail(QStringLiteral("the connection was not waited for"));
    }
    const std::unique_ptr<Request> done = std::move(pending_);
    const int failed = ::gai_error(&done->block);
    if (failed != 0)
        return fail(QStringLiteral("the host name %1 was not found: %2")
                        .arg(QString::fromUtf8(host), QString::fromLocal8Bit(::gai_strerror(failed))));
    QList<QByteArray> addresses;
    for (const addrinfo* a = done->block.ar_result; a && addresses.size() < kMostAddresses; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw = a->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                                                  : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) && ::inet_ntop(a->ai_family, raw, text, sizeof text) &&
            !addresses.contains(QByteArray(text)))
            addresses << QByteArray(text);
    }
    if (addresses.isEmpty())
        return fail(QStringLiteral("the host name %1 was not found").arg(QString::fromUtf8(host)));
    return addresses.join(',');
}

void ResultDeleter::operator()(pg_result* result) const noexcept { PQclear(result); }

bool succeeded(const pg_result* result) {
    if (!result)
        return false;
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

ParameterValues::ParameterValues(const QVariantList& params) {
    const auto count = static_cast<size_t>(params.size());
    values.resize(count);
    pointers.assign(count, nullptr);
    lengths.assign(count, 0);
    formats.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const QVariant v = detail::toSql(params[static_cast<qsizetype>(i)]);
        if (!v.isValid() || v.isNull())
            continue;
        if (v.metaType().id() == QMetaType::QByteArray)
            formats[i] = 1;
        values[i] = v.metaType().id() == QMetaType::Double ? QByteArray::number(v.toDouble(), 'g', 17)
                    : formats[i] == 1                     ? v.toByteArray()
                                                          : v.toString().toUtf8();
        pointers[i] = values[i].constData();
        lengths[i] = static_cast<int>(values[i].size());
    }
}

pg_conn* connectWatched(const ServerAddress& address, int limitMs, int wakeFd, const std::function<bool()>& keepOn,
                        HostLookup& lookup, NotConnected* failure, const std::vector<std::pair<QString, QString>>& settings) {
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds(limitMs);
    QByteArray host = address.host.toUtf8();
    QByteArray hostAddress;
    if (!HostLookup::isAddress(host)) {
        const auto found = lookup.addressesOf(host, giveUpAt, keepOn, failure ? &failure->why : nullptr);
        if (!found)
            return nullptr;
        hostAddress = *found;
        // One host name for each address, as libpq pairs them.
        host = QByteArrayList(hostAddress.count(',') + 1, host).join(',');
    }
    const QByteArray port = QByteArray::number(address.port);
    const QByteArray database = address.database.toUtf8();
    const QByteArray role = address.role.toUtf8();
    const QByteArray idle = QByteArray::number(kKeepaliveIdleS);
    const QByteArray interval = QByteArray::number(kKeepaliveIntervalS);
    const QByteArray count = QByteArray::number(kKeepaliveCount);
    Settings all = baseSettings();
    all.insert(all.end(), settings.begin(), settings.end());
    const QByteArray options = startupOptions(all);
    std::vector<const char*> keys = {"port", "dbname", "application_name", "client_encoding", "keepalives", "keepalives_idle",
                                     "keepalives_interval", "keepalives_count", "options"};
    std::vector<const char*> values = {port.constData(), database.constData(), "Plankora", "UTF8", "1", idle.constData(),
                                       interval.constData(), count.constData(), options.constData()};
    if (!host.isEmpty()) {
        keys.push_back("host");
        values.push_back(host.constData());
    }
    if (!hostAddress.isEmpty()) {
        keys.push_back("hostaddr");
        values.push_back(hostAddress.constData());
    }
    if (!role.isEmpty()) {
        keys.push_back("user");
        values.push_back(role.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn)
        return nullptr;
    // A refusal of the login carries the server's code (SQLSTATE) this way.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    PostgresPollingStatusType polling = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    QString stopped;
    while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
        const auto left = msLeft(giveUpAt);
        if (left <= 0) {
            stopped = QStringLiteral("no answer to a new connection within %1 s").arg(limitMs / 1000.0);
            break;
        }
        if (keepOn && !keepOn()) {
            stopped = QStringLiteral("the connection was not waited for");
            break;
        }
        pollfd watched[2] = {{PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
                             {wakeFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left, kWaitRepaintMs)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && watched[0].revents)
            polling = PQconnectPoll(conn);
    }
    if (polling != PGRES_POLLING_OK) {
        if (failure)
            *failure = stopped.isEmpty() ? refusalOf(QString::fromUtf8(PQerrorMessage(conn))) : NotConnected{stopped, QString(), true};
        PQfinish(conn);
        return nullptr;
    }
    PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
    PQsetnonblocking(conn, 1);
    return conn;
}

bool answersNewConnection(const ServerAddress& address, int limitMs, const std::function<bool()>& keepOn) {
    HostLookup lookup;
    pg_conn* conn = connectWatched(address, limitMs, -1, keepOn, lookup);
    if (!conn)
        return false;
    PQfinish(conn);
    return true;
}

Connection::Connection(ConnectionState& state, ServerAddress address) : state_(state), address_(std::move(address)) {
    waitsChanged();
}

Connection::~Connection() { close(); }

void Connection::waitsChanged() {
    // Built once: the words go with every statement and every answer read.
    statementWait_ = {answerWaitText(address_.describe()), state_.busyTimeoutMs + state_.answerMarginMs};
    writeLockWait_ = {writeWaitText(), state_.busyTimeoutMs + state_.answerMarginMs};
}

long long Connection::boundedByWaitsEnd(long long limitMs) const {
    if (!state_.waitsEndBy)
        return limitMs;
    return std::min(limitMs, msLeft(*state_.waitsEndBy));
}

void Connection::close() {
    later_.clear();
    if (conn_)
        PQfinish(std::exchange(conn_, nullptr));
}

// No workstation holds the others: a write waits for the write lock no
// longer than the write wait, and a transaction left waiting for its
// workstation's next statement is ended by the server with the session,
// which lets the lock go. The server also asks a silent workstation's
// machine whether it is there, so one that lost its power or network is
// found out while it holds no transaction too. All of it goes with the
// connection's start-up; the server's dates are read as ISO text, and its
// floating-point numbers to their last digit.
void Connection::open() {
    close();
    std::vector<std::pair<QString, QString>> settings = {
        {QStringLiteral("datestyle"), QStringLiteral("ISO")},
        {QStringLiteral("extra_float_digits"), QStringLiteral("3")},
        {QStringLiteral("lock_timeout"), QString::number(state_.busyTimeoutMs)},
        {QStringLiteral("idle_in_transaction_session_timeout"), QString::number(state_.idleInTransactionMs)}};
    if (state_.readOnly)
        settings.emplace_back(QStringLiteral("default_transaction_read_only"), QStringLiteral("on"));
    NotConnected failure;
    sessionBegan_.clear();
    const long long limitMs = boundedByWaitsEnd(1000LL * kConnectLimitS);
    if (limitMs <= 0) {
        lost_ = true;
        notAnswered_ = true;
        throw unreachable(address_, QStringLiteral("no time was left to make the connection again"));
    }
    {
        detail::WaitTeller teller(state_, statementWait_.notice);
        conn_ = connectWatched(address_, static_cast<int>(limitMs), -1, [&] {
            teller.tick();
            return true;
        }, lookup_, &failure, settings);
    }
    notAnswered_ = conn_ == nullptr && failure.timedOut;
    if (!conn_) {
        lost_ = true;
        throw failure.refused.isEmpty() ? unreachable(address_, failure.why) : loginRefused(address_, failure.refused, failure.why);
    }
    lost_ = false;
    gaveUp_ = false;
}

void Connection::connect() { open(); }

void Connection::reconnect() { open(); }

// The thread waits on the connection's socket, never longer than the wait's
// limit, and tells the operator from here while it waits (a notice that
// paints itself, and the window under it, as nothing else of the program
// runs in the middle of the statement).
void Connection::awaitAnswer(const Wait& wait) {
    PGconn* conn = conn_;
    if (!conn)
        return;
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds(boundedByWaitsEnd(wait.limitMs));
    detail::WaitTeller teller(state_, wait.notice);
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return;  // the connection went: the answer says so
        if (flushed == 0 && !PQisBusy(conn))
            return;
        const auto left = msLeft(giveUpAt);
        if (left <= 0)
            giveUp(wait, teller);
        const int tellIn = teller.tick();
        pollfd socket{PQsocket(conn), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(std::min<long long>(left, tellIn)));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (socket.revents & (POLLIN | POLLERR | POLLHUP)) && PQconsumeInput(conn) == 0)
            return;
    }
}

// The socket is shut at once, and the session ended on the server over a
// connection of its own: a link that stalls in the middle of a batch keeps
// the session inside its transaction, holding the write lock, where the
// server's idle limit does not reach it (it counts only a session waiting
// for its next statement), so the server would otherwise keep it for as
// long as the link stays stalled. The connection is made anew by the next
// action.
void Connection::giveUp(const Wait& wait, detail::WaitTeller& teller) {
    const int process = conn_ ? PQbackendPID(conn_) : 0;
    if (PGconn* conn = handle())
        ::shutdown(PQsocket(conn), SHUT_RDWR);
    lost_ = true;
    gaveUp_ = true;
    answeredAfterGiveUp_ = false;
    endGivenUpSession(process, teller);
    throw unreachable(address_, QStringLiteral("no answer within %1 s; the connection was given up").arg(wait.limitMs / 1000.0));
}

namespace {

// Waits, no longer than until, for the connection to have sent what it
// holds and to have its answer read; meanwhile runs now and then.
bool answeredBy(PGconn* conn, Clock::time_point until, const std::function<void()>& meanwhile) {
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return false;
        if (flushed == 0 && !PQisBusy(conn))
            return true;
        const auto left = msLeft(until);
        if (left <= 0)
            return false;
        if (meanwhile)
            meanwhile();
        pollfd socket{PQsocket(conn), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(std::min<long long>(left, kWaitRepaintMs)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready > 0 && (socket.revents & (POLLIN | POLLERR | POLLHUP)) && PQconsumeInput(conn) == 0)
            return false;
    }
}

}  // namespace

// Over a connection of its own, which the server most often has room for.
// When it has none (the server at its most connections, the role at its
// own limit), the session is ended over one the workstation holds already
// (endSessionsAlsoBy), in the time left: otherwise the session given up
// would keep its transaction and the write lock for as long as its link
// stays stalled.
void Connection::endGivenUpSession(int process, detail::WaitTeller& teller) {
    if (process == 0 || sessionBegan_.isEmpty())
        return;  // given up before the session's set-up was answered: it holds nothing yet
    const long long limitMs = boundedByWaitsEnd(kEndGivenUpSessionMs);
    const auto until = Clock::now() + std::chrono::milliseconds(std::max<long long>(limitMs, 0));
    const auto tick = [&teller] { teller.tick(); };
    QString why;
    NotConnected failure;
    PGconn* conn = limitMs > 0 ? connectWatched(address_, static_cast<int>(limitMs), -1, [&] {
        tick();
        return true;
    }, lookup_, &failure) : nullptr;
    // A new connection turned away before the limit is an answer too.
    answeredAfterGiveUp_ = conn != nullptr || (limitMs > 0 && msLeft(until) > 0);
    if (conn) {
        const QByteArray pid = QByteArray::number(process);
        const QByteArray waitMs = QByteArray::number(std::max<long long>(msLeft(until), 1));
        const char* values[] = {pid.constData(), sessionBegan_.constData(), waitMs.constData()};
        const bool sent = PQsendQueryParams(conn, kEndSessionSql, 3, nullptr, values, nullptr, nullptr, 0) == 1;
        if (sent && answeredBy(conn, until, tick)) {
            Result ended(PQgetResult(conn));
            // No row: the session had ended already.
            if (!succeeded(ended.get()))
                why = QString::fromUtf8(PQresultErrorMessage(ended.get())).trimmed();
            else if (PQntuples(ended.get()) > 0 && qstrcmp(PQgetvalue(ended.get(), 0, 0), "t") != 0)
                why = QStringLiteral("the session did not end within %1 s").arg(limitMs / 1000.0);
            while (Result(PQgetResult(conn))) {
            }
        } else {
            why = sent ? QStringLiteral("no answer within %1 s").arg(limitMs / 1000.0) : QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        }
        PQfinish(conn);
    } else if (limitMs <= 0) {
        why = QStringLiteral("no time was left");
    } else if (!endElsewhere_ || msLeft(until) <= 0) {
        why = failure.why;
    } else if (const auto notEnded = endElsewhere_(process, sessionBegan_, until, tick)) {
        why = QStringLiteral("no new connection could be made: %1; nor could a session this workstation holds end it: %2")
                  .arg(failure.why, *notEnded);
    } else {
        answeredAfterGiveUp_ = true;
    }
    if (!why.isEmpty())
        qWarning().noquote() << QStringLiteral("The session given up on the dealer database %1 could not be ended (%2); the server "
                                               "ends it once it finds the connection gone.")
                                    .arg(address_.describe(), why);
}

Result Connection::next() { return next(statementWait_); }

Result Connection::next(const Wait& wait) {
    awaitAnswer(wait);
    return Result(conn_ ? PQgetResult(conn_) : nullptr);
}

Result Connection::answer(const Wait& wait) {
    Result kept;
    for (;;) {
        awaitAnswer(wait);
        Result result(conn_ ? PQgetResult(conn_) : nullptr);
        if (!result)
            break;
        if (!kept || succeeded(kept.get()))
            kept = std::move(result);
    }
    return kept;
}

namespace {

// Where the savepoint's own statement is among those held back.
std::optional<size_t> heldSavepoint(const std::vector<QByteArray>& later, const QByteArray& savepoint) {
    const QByteArray statement = "SAVEPOINT " + savepoint;
    for (size_t i = later.size(); i-- > 0;)
        if (later[i] == statement)
            return i;
    return std::nullopt;
}

// Forgets the savepoint held back at `at` and what came after it but the
// statements' preparations let go (not undone by any rollback).
void forgetFrom(std::vector<QByteArray>& later, size_t at) {
    const auto kept = std::remove_if(later.begin() + static_cast<std::ptrdiff_t>(at), later.end(),
                                     [](const QByteArray& sql) { return !sql.startsWith("DEALLOCATE "); });
    later.erase(kept, later.end());
}

}  // namespace

void Connection::releaseLater(const QByteArray& savepoint) {
    if (const auto at = heldSavepoint(later_, savepoint))
        forgetFrom(later_, *at);
    else
        later_.push_back("RELEASE SAVEPOINT " + savepoint);
}

void Connection::rollBackLater(const QByteArray& savepoint) {
    if (const auto at = heldSavepoint(later_, savepoint)) {
        forgetFrom(later_, *at);
        return;
    }
    later_.push_back("ROLLBACK TO SAVEPOINT " + savepoint);
    later_.push_back("RELEASE SAVEPOINT " + savepoint);
}

int Connection::sendLaterInPipeline() {
    int sent = 0;
    for (const QByteArray& sql : later_)
        sent += PQsendQueryParams(conn_, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    later_.clear();
    return sent;
}

Result Connection::exec(const QByteArray& sql, const Wait& wait) {
    if (!conn_)
        return Result();
    QByteArray text = sql;
    if (!later_.empty()) {
        // One string of statements, answered as one: a refusal of any of
        // them is its answer.
        text = QByteArrayList(later_.begin(), later_.end()).join("; ") + "; " + sql;
        later_.clear();
    }
    if (PQsendQuery(conn_, text.constData()) == 0)
        return Result();
    return answer(wait);
}

Connection::Answers Connection::roundTrip(const std::function<int(pg_conn*)>& send, const Wait& wait) {
    Answers answers;
    if (!conn_)
        return answers;
    const size_t held = later_.size();
    bool sent = PQenterPipelineMode(conn_) == 1;
    sent = sent && static_cast<size_t>(sendLaterInPipeline()) == held;
    const int commands = sent ? send(conn_) : -1;
    sent = sent && commands >= 0 && PQpipelineSync(conn_) == 1;
    if (!sent) {
        refusedToQueue();
        return answers;
    }
    // One answer for each command, each ended by a null, then the end of
    // the batch.
    for (size_t i = 0; i < held + static_cast<size_t>(commands); ++i) {
        Result first = next(wait);
        // A sync sent among the commands answers alone.
        if (PQresultStatus(first.get()) != PGRES_PIPELINE_SYNC)
            while (next(wait)) {
            }
        answers.results.push_back(std::move(first));
    }
    next(wait);
    PQexitPipelineMode(conn_);
    answers.held = static_cast<int>(held);
    answers.sent = true;
    return answers;
}

// What was queued before the command refused cannot be taken back, nor its
// answers matched to what was sent: the batch ends as with a lost
// connection, and the connection goes with it (closed, so nothing of it is
// left in pipeline mode); the next action makes it anew, as after a cut.
void Connection::refusedToQueue() {
    later_.clear();
    if (conn_)
        qWarning().noquote() << QStringLiteral("A command to the dealer database %1 could not be queued (%2); the connection is made again.")
                                    .arg(address_.describe(), QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    close();
    lost_ = true;
}

int Connection::Answers::firstRefusal(size_t from, size_t end) const {
    for (size_t i = from; i < std::min(end, results.size()); ++i)
        if (!succeeded(results[i].get()))
            return static_cast<int>(i);
    return -1;
}

Result Connection::afterLater(const std::function<int(pg_conn*)>& send) {
    if (!conn_)
        return Result();
    if (later_.empty())
        return send(conn_) == 0 ? Result() : answer(statementWait_);
    Answers answers = roundTrip([&](PGconn* conn) { return send(conn) == 1 ? 1 : -1; }, statementWait_);
    if (!answers.sent || answers.results.empty())
        return Result();
    // A refusal of what was held back is the answer: the command did not run.
    const int refused = answers.firstRefusal(0, static_cast<size_t>(answers.held));
    return std::move(answers.results[refused >= 0 ? static_cast<size_t>(refused) : answers.results.size() - 1]);
}

Result Connection::beginThen(const QByteArray& sql, const Wait& wait) {
    if (!conn_)
        return Result();
    auto send = [this](const char* text) { return PQsendQueryParams(conn_, text, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1; };
    const bool sent = PQenterPipelineMode(conn_) == 1 && send("BEGIN") && PQsendFlushRequest(conn_) == 1 && send(sql.constData()) &&
                      PQpipelineSync(conn_) == 1;
    if (!sent) {
        refusedToQueue();
        return Result();
    }
    Result begun = next(statementWait_);
    while (next(statementWait_)) {
    }
    Result answer = next(succeeded(begun.get()) ? wait : statementWait_);
    while (next(wait)) {
    }
    next(wait);  // the end of the batch
    PQexitPipelineMode(conn_);
    return succeeded(begun.get()) ? std::move(answer) : std::move(begun);
}

Result Connection::execParams(const QByteArray& sql, const ParameterValues& values) {
    return afterLater([&](PGconn* conn) {
        return PQsendQueryParams(conn, sql.constData(), values.count(), nullptr, values.pointers.data(), values.lengths.data(),
                                 values.formats.data(), 0);
    });
}

Result Connection::execPrepared(const QByteArray& name, const ParameterValues& values) {
    return afterLater([&](PGconn* conn) {
        return PQsendQueryPrepared(conn, name.constData(), values.count(), values.pointers.data(), values.lengths.data(),
                                   values.formats.data(), 0);
    });
}

Result Connection::prepare(const QByteArray& name, const QByteArray& sql) {
    return afterLater([&](PGconn* conn) { return PQsendPrepare(conn, name.constData(), sql.constData(), 0, nullptr); });
}

bool Connection::schemaChangedElsewhere() {
    PGconn* conn = handle();
    if (!conn || PQconsumeInput(conn) == 0)
        return false;
    bool changed = false;
    while (PGnotify* note = PQnotifies(conn)) {
        changed = changed || qstrcmp(note->relname, kSchemaChannel) == 0;
        PQfreemem(note);
    }
    return changed;
}

bool Connection::noteFailure(const QSqlError& error) {
    bool gone = isConnectionLoss(error.nativeErrorCode());
    if (!gone) {
        if (PGconn* conn = handle())
            gone = PQstatus(conn) != CONNECTION_OK;
        else
            gone = error.type() == QSqlError::ConnectionError;
    }
    if (gone)
        lost_ = true;
    return gone;
}

}  // namespace plankora::db::server
