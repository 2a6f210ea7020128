#include "ServerBatch.h"

#include "DbError.h"

#include <libpq-fe.h>

namespace plankora::db::server {

QSqlError errorOf(const pg_result* result, pg_conn* conn) {
    const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : conn ? PQerrorMessage(conn) : "no connection");
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return QSqlError(QStringLiteral("QPSQL: Unable to run the statement"), text.trimmed(),
                     result ? QSqlError::StatementError : QSqlError::ConnectionError, state ? QString::fromLatin1(state) : QString());
}

Batch::Batch(Connection& connection, Frame frame) : connection_(connection), frame_(frame) {
    if (frame_ == Frame::Savepoint)
        command(QByteArray("SAVEPOINT ") + kStatementSavepoint);
}

int Batch::add(Command command) {
    commands_.push_back(std::move(command));
    return static_cast<int>(commands_.size()) - 1;
}

int Batch::command(const QByteArray& sql) { return add({.kind = Command::Kind::Text, .text = sql}); }

int Batch::sync() { return add({.kind = Command::Kind::Sync}); }

Batch::Run Batch::statement(const QByteArray& text, bool kept, const Preparation& preparation, const ParameterValues& values) {
    Run run;
    if (kept && preparation.needed) {
        if (!preparation.old.isEmpty())
            command("DEALLOCATE " + preparation.old);
        run.prepared = add({.kind = Command::Kind::Prepare, .text = text, .kept = true, .name = preparation.name});
    }
    run.run = add({.kind = Command::Kind::Run, .text = text, .kept = kept, .name = kept ? preparation.name : QByteArray(), .values = &values});
    return run;
}

// Each command queued, or -1 as soon as one is not.
int Batch::sendAll(pg_conn* conn) const {
    for (const Command& c : commands_) {
        int queued = 0;
        switch (c.kind) {
        case Command::Kind::Text:
            queued = PQsendQueryParams(conn, c.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            break;
        case Command::Kind::Sync:
            queued = PQpipelineSync(conn);
            break;
        case Command::Kind::Prepare:
            queued = PQsendPrepare(conn, c.name.constData(), c.text.constData(), 0, nullptr);
            break;
        case Command::Kind::Run:
            queued = c.kept ? PQsendQueryPrepared(conn, c.name.constData(), c.values->count(), c.values->pointers.data(),
                                                  c.values->lengths.data(), c.values->formats.data(), 0)
                            : PQsendQueryParams(conn, c.text.constData(), c.values->count(), nullptr, c.values->pointers.data(),
                                                c.values->lengths.data(), c.values->formats.data(), 0);
            break;
        }
        if (queued != 1)
            return -1;
    }
    return static_cast<int>(commands_.size());
}

bool Batch::everyRunAnswered() const {
    for (size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i].kind == Command::Kind::Run && !succeeded(answer(static_cast<int>(i))))
            return false;
    return true;
}

void Batch::send(const Wait& wait, const std::function<void(bool allAnswered)>& lostCommit) {
    if (frame_ == Frame::Savepoint)
        command(QByteArray("RELEASE SAVEPOINT ") + kStatementSavepoint);
    else if (frame_ == Frame::Commit)
        commitAt_ = command("COMMIT");
    const bool committing = frame_ == Frame::Commit && lostCommit;
    try {
        answers_ = connection_.roundTrip([this](pg_conn* conn) { return sendAll(conn); }, wait);
    } catch (const DbError&) {
        // Given up in the middle of the batch: whether its COMMIT left the
        // workstation cannot be told (all of it but the sync that ends the
        // batch may have, and the server runs a COMMIT as it comes, not at
        // the sync), so the server is asked, as for a COMMIT whose answer
        // was lost; the session given up has been ended, so its answer holds.
        if (!committing || !connection_.lost())
            throw;
        lostCommit(false);
        // Kept, and none of its answers needed: it stands, unanswered.
        answers_.sent = true;
        settled_ = true;
        return;
    }
    if (!answers_.sent)
        return;
    const std::optional<Refusal> refused = refusal();
    if (!refused)
        return;
    // Whether the connection went with it, as any failure is looked at.
    connection_.noteFailure(errorOf(refused->answer, connection_.handle()));
    if (committing && connection_.lost()) {
        // The COMMIT was sent and the connection went before its answer.
        lostCommit(everyRunAnswered());
        settled_ = true;
        return;
    }
    if (frame_ == Frame::Savepoint && refused->at >= 0 && refused->answer && !connection_.lost() &&
        PQstatus(connection_.handle()) == CONNECTION_OK)
        connection_.rollBackLater(kStatementSavepoint);
}

const pg_result* Batch::answer(int at) const {
    const size_t index = static_cast<size_t>(answers_.held) + static_cast<size_t>(at);
    return at >= 0 && index < answers_.results.size() ? answers_.results[index].get() : nullptr;
}

Result Batch::take(int at) {
    const size_t index = static_cast<size_t>(answers_.held) + static_cast<size_t>(at);
    return at >= 0 && index < answers_.results.size() ? std::move(answers_.results[index]) : Result();
}

std::optional<Batch::Refusal> Batch::refusal(int from) const {
    if (settled_)
        return std::nullopt;
    const size_t held = static_cast<size_t>(answers_.held);
    for (size_t i = 0; i < held && i < answers_.results.size(); ++i)
        if (!succeeded(answers_.results[i].get()))
            return Refusal{-1, answers_.results[i].get()};
    for (int at = std::max(from, 0); at < static_cast<int>(commands_.size()); ++at)
        if (commands_[static_cast<size_t>(at)].kind != Command::Kind::Sync && !succeeded(answer(at)))
            return Refusal{at, answer(at)};
    return std::nullopt;
}

}  // namespace plankora::db::server
