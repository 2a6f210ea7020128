#pragma once

// The server's own forms of what the two engines write differently
// (ServerForms.cpp): table definitions, the keys the file gives new rows,
// and the layer's own tables and types in a server database. The file's
// forms are in FileEngine.cpp.

#include "TableDef.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace plankora::db::server {

// The name a new table or column is kept under: folded to lower case, as
// the server keeps a name written without quotes, unless it is no plain
// name or one of SQL's reserved words ("ProductSKU#", "Order"), which are
// kept as written.
QString nameForNew(const QString& name);

// The statements that make a table in the server's form, in order: the
// table, and the triggers that give a new row its key as the file does.
// stored gives a name that exists already (a related table) as the server
// keeps it.
QStringList createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey,
                        const std::function<QString(const QString&)>& stored);
// The statement that adds a column.
QString addColumn(const QString& storedTable, const FieldDef& field, const std::function<QString(const QString&)>& stored);

// The record of the run of a workstation that took each of its marks last
// (ServerMarks.cpp, which makes it where an older database lacks it).
inline constexpr char kMarkRecordTable[] =
    "CREATE TABLE IF NOT EXISTS plankora_marks (kind integer NOT NULL, id integer NOT NULL, run text NOT NULL, PRIMARY KEY (kind, id))";

// The layer's own tables and types of a dealer database on a server, made
// once in an empty database.
QStringList databaseSetup();
// Their removal, leaving the database as empty as it was; with the text
// type they rest on when the setup made that too.
QStringList databaseTeardown(bool withCitext);

}  // namespace plankora::db::server
