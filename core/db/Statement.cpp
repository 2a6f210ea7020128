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

int Statement::execute(const QVariantList& params) { return prepared_->execute(params); }

qint64 Statement::insert(const QVariantList& params) { return prepared_->insert(params, nullptr); }

}  // namespace plankora::db
