#pragma once

#include "Database.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace plankora::db {

// One statement prepared once and run many times with new values, for the
// writes that add or change many rows in a row. Values are converted and
// errors raised as Database::execute does; the new row id is the
// statement's own (the connection's lastInsertId() does not see it).
class Statement {
public:
    // Raises DbError for a statement the database cannot prepare.
    Statement(Database database, const QString& sql);

    // Binds the values in order and runs the statement; returns the rows it
    // affected. Raises DbError on failure.
    int execute(const QVariantList& params);
    // The row id of the row the last run added.
    qint64 lastInsertId() const { return lastInsertId_; }

private:
    Database db_;
    QString sql_;
    QSqlQuery query_;
    qint64 lastInsertId_ = 0;
};

}  // namespace plankora::db
