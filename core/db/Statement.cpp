/*
 * Prepares one statement on a connection's engine and runs it with new values each time, reporting
 * the rows of each run to the shared connection state.
 */
#include "Statement.h"

#include "detail.h"

namespace plankora::db {

Statement::Statement(Database database, const QString& sql) : db_(std::move(database)) {
    auto& state = db_.state();
    detail::note(state, sql);
    prepared_ = state.engineOf().prepare(sql);
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

int Statement::execute(const QVariantList& params) {
    // A run that throws never reaches wrote(), so it counts no change.
    const int rows = prepared_->execute(params);
    detail::wrote(db_.state(), rows);
    return rows;
}

qint64 Statement::insert(const QVariantList& params) {
    int rows = 0;
    const qint64 key = prepared_->insert(params, &rows);
    detail::wrote(db_.state(), rows);
    return key;
}

}  // namespace plankora::db
