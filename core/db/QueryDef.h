#pragma once

#include "Cursor.h"
#include "Database.h"
#include "Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace plankora::db {

// A stored query with parameters: SQL in SQLite's dialect whose numbered
// placeholders ?1, ?2, ... stand for the parameter names in order. Names may
// hold any character, a colon included ("ProductID:"), and are matched
// without regard to letter case.
struct StoredQuery {
    QString name;
    QString sql;
    QStringList parameters;
};

// The query of the table with the name, in any letter case; none when the
// table has no such query. The tables are the schema modules' own constants:
// nothing reads SQL out of a data file.
const StoredQuery* findQuery(const QueryTable& table, const QString& name);

// One stored query bound to a database, ready for its parameters.
class QueryDef {
public:
    QString name() const { return query_.name; }
    QString sql() const { return query_.sql; }
    QStringList parameterNames() const { return query_.parameters; }

    // Raises ItemNotFound for a name the query does not have.
    void setParameter(const QString& name, const QVariant& value);
    QVariant parameter(const QString& name) const;

    // The names of the columns the query returns, read without running it
    // (parameters without a value count as Null). Raises DbError for a query
    // that returns no rows, such as an UPDATE.
    QStringList fieldNames();

    Recordset openRecordset(RecordsetType type = RecordsetType::Dynaset);
    // The rows read one after the other as the query runs, for a reader of
    // many rows that keeps none of them (Cursor.h).
    Cursor openCursor();
    int execute(ExecuteOption option = ExecuteOption::FailOnError);
    int recordsAffected() const { return recordsAffected_; }

private:
    friend class Database;
    QueryDef(Database db, StoredQuery query);
    int parameterIndex(const QString& name) const;
    QVariantList boundValues() const;

    Database db_;
    StoredQuery query_;
    std::vector<std::optional<QVariant>> values_;
    int recordsAffected_ = 0;
};

}  // namespace plankora::db
