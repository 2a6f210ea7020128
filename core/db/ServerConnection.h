#pragma once

// The connection to a dealer database on a server (ServerConnection.cpp):
// making it with the session settings every workstation's session has,
// sending the program's statements and waiting for their answers (never
// without an end), finding it dead, and making it again.

#include "Database.h"
#include "ServerAddress.h"

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <algorithm>
#include <vector>

struct pg_conn;
struct pg_result;

namespace plankora::db {

struct ConnectionState;
namespace detail {
class WaitTeller;
}

namespace server {

struct ResultDeleter {
    void operator()(pg_result* result) const noexcept;
};
// An answer of the server; null when none came (the connection went).
using Result = std::unique_ptr<pg_result, ResultDeleter>;

// Whether an answer says the statement ran.
bool succeeded(const pg_result* result);

// The values of a statement as the server takes them (text, bytes as they
// are), made from the program's values.
struct ParameterValues;

// A host name's addresses, looked up by the C library's resolver in the
// background (getaddrinfo_a), so that no thread of the program is ever
// inside a lookup: the lookup of a name whose name server does not answer
// can take longer than any limit and cannot be ended early, so the thread
// that needs the addresses only waits for them, as long as it chooses. A
// lookup given up is waited for again by the next try of the same name
// rather than asked anew; one still going when the object goes is cancelled,
// or left to the resolver, with the little memory it writes into.
class HostLookup {
public:
    // The most addresses tried, in the order the lookup gives them.
    static constexpr int kMostAddresses = 4;

    HostLookup();
    ~HostLookup();
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // The addresses as text ("10.0.0.5,fe80::1"), waited for until the
    // limit; keepOn runs now and then meanwhile and ends the wait by
    // answering false. Nothing, with the reason in why, otherwise.
    std::optional<QByteArray> addressesOf(const QByteArray& host, std::chrono::steady_clock::time_point until,
                                          const std::function<bool()>& keepOn, QString* why);
    // Whether a host needs no lookup: none (the local socket), a socket
    // folder, or an address written as numbers.
    static bool isAddress(const QByteArray& host);

private:
    struct Request;
    void abandon();
    std::unique_ptr<Request> pending_;
};

// Why a connection was not made.
struct NotConnected {
    QString why;  // the server's or libpq's words, for the log
    // What the server refused, when it refused the login itself (the role,
    // its password, or the database), in the operator's words; empty for a
    // server out of reach.
    QString refused;
    // The server did not answer within the limit (rather than turning the
    // connection away at once).
    bool timedOut = false;
};

// Makes a connection of libpq's own to the address without blocking the
// thread: a host name is looked up by lookup, then the thread waits on the
// socket (and on wakeFd, when not -1, which ends a step early) until the
// connection is made, fails or the limit passes, the lookup included; keepOn
// runs between the steps, at least every kWaitRepaintMs, and ends the wait
// by answering false. The session starts with baseSessionSettings() and the
// extra settings (name and value each), sent with the connection's start-up
// rather than as statements. The connection made, non-blocking; null, with
// the reason in failure, otherwise.
pg_conn* connectWatched(const ServerAddress& address, int limitMs, int wakeFd, const std::function<bool()>& keepOn,
                        HostLookup& lookup, NotConnected* failure = nullptr,
                        const std::vector<std::pair<QString, QString>>& settings = {});

// What the workstation waits for and how long at most: the words the
// operator is told once the wait is long (kWaitNoticeAfterMs), and the
// limit after which the server counts as not answering.
struct Wait {
    QString notice;
    int limitMs = 0;
};

// How long past the write wait a statement's answer may take before the
// workstation gives the server up, unless the connection was given another
// margin (Database::setAnswerMargin).
using db::kAnswerMarginMs;

// How long a workstation that gave a session up waits, at most, for the
// server to end that session (over a connection of its own, or one it
// holds already): its transaction and write lock go with it, whatever the
// link of the session given up still does.
inline constexpr int kEndGivenUpSessionMs = 3000;

// Ends the session named by its server process ($1) and its start ($2, its
// backend_start), waiting for it to end no longer than $3 ms: "t" when it
// ended, "f" when it had not by then, no row when it had ended already (so
// that a process number the server has given to another session since is
// left alone). The server lets a role end its own sessions.
inline constexpr const char* kEndSessionSql =
    "SELECT pg_terminate_backend(pid, $3::bigint) FROM pg_stat_activity WHERE pid = $1::int AND backend_start = $2::timestamptz";

// The server asks a silent workstation's machine whether it is there after
// this many seconds of silence, every interval after, and gives its session
// up after this many unanswered asks: a workstation that lost its power or
// network is found out within about half a minute.
inline constexpr int kKeepaliveIdleS = 15;
inline constexpr int kKeepaliveIntervalS = 5;
inline constexpr int kKeepaliveCount = 3;

// The session settings every connection of a workstation takes: no notices
// but warnings, and the keepalive asks above.
QStringList baseSessionSettings();

class Connection {
public:
    Connection(ConnectionState& state, ServerAddress address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const ServerAddress& address() const { return address_; }

    // Makes the connection, with the session settings every workstation's
    // session has, watched as a new connection's wait is (up to
    // kConnectLimitS, the operator told, the window painted): ServerUnreachable
    // when the server cannot be reached. What the session needs before its
    // first statement (setUp) goes with that statement.
    void connect();
    // Closes a dead connection and makes a new one, the same way. Only
    // outside a transaction: one inside went with the connection.
    void reconnect();
    static constexpr int kConnectLimitS = 10;
    // Ends the session.
    void close();

    // Whether the connection went with the last failure (the statement that
    // found it out cannot tell what else the server had done).
    bool lost() const { return lost_; }
    // Whether it went because the server stopped answering (given up at a
    // wait's limit) rather than because it was cut: a new connection would
    // most likely wait as long again.
    bool gaveUp() const { return gaveUp_; }
    // Whether it went because the server did not answer, and the server has
    // not answered since: given up, with nothing answered since (the
    // server's answer to the new connection that ends the session given up,
    // made or turned away at once, or the session ended over one the
    // workstation holds), or a connection made again that found no server
    // answering within its limit. A statement now would wait for the
    // server again.
    bool outOfReach() const { return lost_ && ((gaveUp_ && !answeredAfterGiveUp_) || notAnswered_); }
    // Whether the last try to make the connection again found no server
    // answering within its limit (kConnectLimitS), and none is made since:
    // another try now would most likely wait as long again.
    bool connectUnanswered() const { return lost_ && notAnswered_; }
    // The session's start on the server (its backend_start, as the server
    // writes it), read with the session's set-up: with its process it names
    // the session, which the server may give the same process number again
    // once it has ended.
    void knowSession(const QByteArray& began) { sessionBegan_ = began; }
    // The set-up statement that reads it.
    static constexpr const char* kSessionBeganSql =
        "SELECT backend_start FROM pg_stat_activity WHERE pid = pg_backend_pid()";
    // Ends a session of this workstation's (by its process and its start,
    // as kEndSessionSql names it) over a session the workstation holds
    // already, waiting no longer than until and running meanwhile now and
    // then: none when the session has gone, else why not. For a session
    // given up when no new connection can be had (the server at its most
    // connections, or this workstation's role at its own limit).
    using SessionEnder = std::function<std::optional<QString>(int process, const QByteArray& began,
                                                              std::chrono::steady_clock::time_point until,
                                                              const std::function<void()>& meanwhile)>;
    void endSessionsAlsoBy(SessionEnder ender) { endElsewhere_ = std::move(ender); }
    // Looks at a failure: true, and the connection marked lost, when it
    // says the connection has gone.
    bool noteFailure(const QSqlError& error);

    pg_conn* handle() const { return conn_; }

    // The wait of a statement: for reads and writes alike, the write wait
    // (the longest the server lets a statement wait for a lock) and
    // kAnswerMarginMs; the operator is told the server is being waited for.
    const Wait& statementWait() const { return statementWait_; }
    // The wait for the write lock: as long, the operator told that another
    // workstation holds the database.
    const Wait& writeLockWait() const { return writeLockWait_; }
    // The write wait changed (the session is told by the engine).
    void waitsChanged();

    // Statements that answer nothing the program needs and cannot be
    // refused but with the connection (a savepoint, its release, the
    // session's own set-up): held back and sent in the same round trip as
    // the next statement, before it. A refusal among them is the answer of
    // that statement. Each is one statement.
    void sendLater(const QByteArray& sql) { later_.push_back(sql); }
    // The end of a savepoint ("SAVEPOINT name"), kept or undone, held back
    // likewise; when the savepoint itself has not been sent yet, nothing
    // was done in it, and it is forgotten with what came after it.
    void releaseLater(const QByteArray& savepoint);
    void rollBackLater(const QByteArray& savepoint);
    // Forgets what is held back: the transaction ends without it.
    void forgetLater() { later_.clear(); }
    // Sends the statements held back as the first commands of a batch (in
    // pipeline mode): how many answers they have, each ended by a null.
    int sendLaterInPipeline();

    // The answers of one round trip: the first answer of every command, in
    // the order sent (what was held back first), a null where none came
    // (the connection went); a command not run after an earlier refusal has
    // the pipeline's "aborted" answer.
    struct Answers {
        std::vector<Result> results;
        int held = 0;       // the answers of what was held back, at the front
        bool sent = false;  // false: nothing went (the connection is gone)
        // The place of the first answer from `from` to before `end` that is
        // a refusal (or missing); -1 when there is none.
        int firstRefusal(size_t from, size_t end) const;
    };
    // Sends what is held back and then the commands send sends (in pipeline
    // mode; it answers how many, or -1 when one could not be sent; a sync it
    // sends counts as one, its answer the sync's) in one round trip, and
    // reads every answer. A command that could not be sent ends it as a
    // lost connection: nothing is answered, and the connection is closed.
    Answers roundTrip(const std::function<int(pg_conn*)>& send, const Wait& wait);

    // Sends the statements (the simple protocol: one or several, without
    // values) and waits for the answer: the first refusal, else the last
    // result. A server that does not answer within the wait's limit is
    // given up: the connection is closed (the server, once it answers
    // again, finds it gone and keeps nothing of a transaction left open)
    // and ServerUnreachable raised. So for every wait below.
    Result exec(const QByteArray& sql, const Wait& wait);
    Result exec(const QByteArray& sql) { return exec(sql, statementWait()); }
    // BEGIN and then the statement, in one round trip: the server answers
    // the BEGIN at once, so until that answer the operator is told the
    // server is waited for, and after it what wait tells (the statement may
    // wait for another workstation). The first refusal, else the statement's
    // answer.
    Result beginThen(const QByteArray& sql, const Wait& wait);
    // One statement with values, in the server's own protocol.
    Result execParams(const QByteArray& sql, const ParameterValues& values);
    // A statement prepared on the session, run with values.
    Result execPrepared(const QByteArray& name, const ParameterValues& values);
    // Prepares a statement on the session under the name.
    Result prepare(const QByteArray& name, const QByteArray& sql);
    // What was sent in a batch (pipeline mode): the next result, or null
    // after the last one of a statement.
    Result next();
    Result next(const Wait& wait);

    // Whether the server has said, since the last look, that a connection
    // (another workstation's or this one's) committed a change of the
    // schema. Reads what has come without waiting for the server.
    bool schemaChangedElsewhere();
    // The channel on which a change of the schema is told.
    static constexpr const char* kSchemaChannel = "plankora_schema";

private:
    void open();
    // Waits until the answer can be read without waiting, sending what is
    // still to be sent meanwhile.
    void awaitAnswer(const Wait& wait);
    // The answer is not waited for any longer: the socket is shut, and the
    // session ended on the server, the teller of the wait told meanwhile.
    [[noreturn]] void giveUp(const Wait& wait, detail::WaitTeller& teller);
    // Ends the session given up, as the server names it, over a connection
    // of its own, else over one the workstation holds (endSessionsAlsoBy);
    // a warning in the log, with the reasons, when neither can in time.
    void endGivenUpSession(int process, detail::WaitTeller& teller);
    // A limit in milliseconds, no longer than the waits may last now.
    long long boundedByWaitsEnd(long long limitMs) const;
    // libpq would not queue a command of a batch.
    void refusedToQueue();
    Result answer(const Wait& wait);
    // Sends one command of the extended protocol after what is held back,
    // in one round trip: the first refusal, else the command's answer.
    Result afterLater(const std::function<int(pg_conn*)>& send);

    ConnectionState& state_;
    ServerAddress address_;
    HostLookup lookup_;
    pg_conn* conn_ = nullptr;
    bool lost_ = false;
    bool gaveUp_ = false;
    bool notAnswered_ = false;
    bool answeredAfterGiveUp_ = false;
    QByteArray sessionBegan_;
    SessionEnder endElsewhere_;
    Wait statementWait_;
    Wait writeLockWait_;
    std::vector<QByteArray> later_;
};

// The values of a statement as the server takes them: text (bytes as they
// are), read as the types the server finds for the parameters.
struct ParameterValues {
    explicit ParameterValues(const QVariantList& params);
    int count() const { return static_cast<int>(values.size()); }

    std::vector<QByteArray> values;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
};

}  // namespace server
}  // namespace plankora::db
