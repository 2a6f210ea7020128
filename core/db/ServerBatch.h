#pragma once

// Commands sent to the server together, in one round trip (pipeline mode),
// and their answers read and matched to them (ServerBatch.cpp): the one place
// the engine writes a batch, rolls a refused one back to the statements'
// savepoint, and hands on a COMMIT sent with one whose answer was lost.

#include "ServerConnection.h"

#include <QByteArray>
#include <QSqlError>

#include <functional>
#include <optional>
#include <vector>

namespace plankora::db::server {

// The savepoint every statement inside a transaction runs in, so that a
// refused statement leaves the transaction usable.
inline constexpr const char* kStatementSavepoint = "plankora_statement";

// The error of an answer that is not what was asked for, in the driver's
// form; without an answer, the connection's own.
QSqlError errorOf(const pg_result* result, pg_conn* conn);

// What makes a statement ready on the session when it is not: its old
// preparation let go, the new one under a new name.
struct Preparation {
    bool needed = false;
    QByteArray old;   // the name to let go; empty for none
    QByteArray name;  // the name it runs under
    int session = 0;  // the session it is made ready on (its number of the engine's)
};

class Batch {
public:
    // Where its work goes: inside the open transaction, in the statements'
    // savepoint (set before its commands, released after them); into the
    // COMMIT sent after them, of the transaction of its own opened for it;
    // or as it stands.
    enum class Frame { Savepoint, Commit, Bare };
    Batch(Connection& connection, Frame frame);

    // The commands, in the order they are sent; each gives the place of its
    // answer (the savepoint, in its frame, is the first).
    int command(const QByteArray& sql);
    // A sync: what came before it ends (outside a transaction, as a
    // transaction of its own), and it answers alone.
    int sync();
    // A statement run with its values: prepared on the session, and first
    // prepared there when the preparation says so, or (not kept) sent whole
    // with them. The places of the preparation's answer (-1: none) and of
    // the run's.
    struct Run {
        int prepared = -1;
        int run = -1;
    };
    Run statement(const QByteArray& text, bool kept, const Preparation& preparation, const ParameterValues& values);

    // Sends what the connection holds back, then the commands in their
    // frame, in one round trip, and reads every answer. A refusal inside
    // the savepoint takes the transaction back to before the batch (with
    // the next statement). A COMMIT that may have left the workstation and
    // whose answer the connection lost (given up in the middle of the
    // batch, or cut) goes to lostCommit, with whether every statement's
    // answer came: it raises, or returns when the server kept the
    // transaction, and the batch then stands as answered.
    void send(const Wait& wait, const std::function<void(bool allAnswered)>& lostCommit = {});

    // Whether it went: false when the connection is gone or would not take
    // it (nothing was sent).
    bool sent() const { return answers_.sent; }
    // The answer at a place; null where none came.
    const pg_result* answer(int at) const;
    Result take(int at);
    // The place of the COMMIT of Frame::Commit; -1 in another frame.
    int commitAt() const { return frame_ == Frame::Commit ? commitAt_ : -1; }

    // The first refusal, or answer missing: of what was held back (at -1),
    // else of the commands from the place `from` on (syncs aside).
    struct Refusal {
        int at = -1;
        const pg_result* answer = nullptr;
    };
    std::optional<Refusal> refusal(int from = 0) const;

private:
    struct Command {
        enum class Kind { Text, Prepare, Run, Sync } kind = Kind::Text;
        QByteArray text = {};  // the statement
        bool kept = false;     // a run of it prepared on the session
        QByteArray name = {};  // the name it is prepared under
        const ParameterValues* values = nullptr;
    };
    int add(Command command);
    int sendAll(pg_conn* conn) const;
    bool everyRunAnswered() const;

    Connection& connection_;
    Frame frame_;
    std::vector<Command> commands_;
    int commitAt_ = -1;
    Connection::Answers answers_;
    bool settled_ = false;  // a lost COMMIT found kept: every refusal stands answered
};

}  // namespace plankora::db::server
