#include "Statement.h"

#include "detail.h"

#include <QSqlError>

namespace plankora::db {

Statement::Statement(Database database, const QString& sql)
    : db_(std::move(database)), sql_(sql), query_(db_.connection()) {
    // On a server each run goes through the layer's own path, which puts
    // the statement in the server's form and keeps the transaction usable
    // after a refusal.
    if (db_.isServer()) {
        detail::server::checkStatement(db_.state(), sql_);
        return;
    }
    query_.setForwardOnly(true);
    if (!query_.prepare(sql_))
        throw detail::errorFor(db_.connection(), query_.lastError(), sql_);
}

int Statement::execute(const QVariantList& params) {
    if (db_.isServer()) {
        const int affected = db_.execute(sql_, params);
        lastInsertId_ = db_.lastInsertId();
        return affected;
    }
    for (int i = 0; i < params.size(); ++i)
        query_.bindValue(i, detail::toSql(params[i]));
    if (!query_.exec()) {
        const DbError error = detail::errorFor(db_.connection(), query_.lastError(), sql_);
        query_.finish();
        throw error;
    }
    const int affected = query_.numRowsAffected();
    if (const QVariant id = query_.lastInsertId(); id.isValid())
        lastInsertId_ = id.toLongLong();
    // Done with this run; the statement stays prepared for the next.
    query_.finish();
    return affected;
}

}  // namespace plankora::db
