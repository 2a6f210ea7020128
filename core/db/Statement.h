#pragma once

#include "Database.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace plankora::db {

class PreparedStatement;

// One statement prepared once and run many times with new values, for the
// writes that add or change many rows in a row. Values are converted and
// errors raised as Database::execute does.
class Statement {
public:
    // Raises DbError for a statement the database cannot prepare.
    Statement(Database database, const QString& sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    // Binds the values in order and runs the statement; returns the rows it
    // affected. Raises DbError on failure.
    int execute(const QVariantList& params);
    // Runs an INSERT ... RETURNING key with the values; the key of the row
    // it added, as Database::insert gives it.
    qint64 insert(const QVariantList& params);

private:
    Database db_;  // keeps the connection open while the statement lives
    std::unique_ptr<PreparedStatement> prepared_;
};

}  // namespace plankora::db
