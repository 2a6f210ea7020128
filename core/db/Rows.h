#pragma once

#include "core/db/Database.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace plankora::db {

// A row read whole, by column name.
using Row = QHash<QString, QVariant>;

// Every row of a query with bound parameters, read into memory (for the
// catalogue tools, which walk one table while they write another).
std::vector<Row> rowsOf(Database& database, const QString& sql, const QVariantList& params = {});

// The first column of the first row, or Null when the query gives none.
QVariant scalar(Database& database, const QString& sql, const QVariantList& params = {});

}  // namespace plankora::db
