/*
 * Reads a query's rows one at a time from one of two sources: an SQLite statement stepped in place
 * when the engine has a file handle, or a ResultRows that the engine returns for the whole query.
 * The constructor picks the source and fills the names, kinds and name index; next() moves the
 * row, and the value methods then read the current cell. They check the row and column first, take
 * the engine's value directly where storage class and column kind allow it, and otherwise convert
 * through value(). No cell can be read before next() has returned true or after it has returned
 * false.
 */
#include "Cursor.h"

#include "FileEngine.h"
#include "detail.h"

#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace plankora::db {

// Rows come from stmt or from rows, not both: the constructor fills rows when there is no file
// handle and leaves stmt null, and the methods test rows to tell which one is in use.
struct Cursor::Impl {
    Database db;  // keeps the connection open while the statement lives
    QString sql;
    sqlite3_stmt* stmt = nullptr;
    // On a server the rows come whole through the layer's own path.
    std::unique_ptr<ResultRows> rows;
    QStringList names;
    std::vector<ColumnKind> kinds;
    QHash<QString, int> index;  // lower-cased name -> position, the last of equal names (as in a Recordset)
    bool onRow = false;
    bool done = false;  // past the last row; the engine would start again

    // This body runs before the members are destroyed, so db still holds the connection while the
    // statement is finalized. On the server path stmt is null, which sqlite3_finalize ignores.
    ~Impl() { sqlite3_finalize(stmt); }

    // The message belongs to the connection and not to the statement, so it has to be fetched
    // before another call on that connection replaces it.
    DbError error(int code) const {
        sqlite3* handle = sqlite3_db_handle(stmt);
        const QString text = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString();
        return file::errorForCode(code, text, sql, handle ? sqlite3_system_errno(handle) : 0);
    }

    // The -1 that fieldIndex() gives for an unknown name ends here as ItemNotFound.
    void requireRow(int column) const {
        if (!onRow)
            throw DbError(err::NoCurrentRecord, QStringLiteral("No current record."));
        if (column < 0 || column >= names.size())
            throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: field %1.").arg(column));
    }

    // A server's cell has no storage class: anything but NULL is read the
    // way of value().
    static constexpr int kServerCell = 0;

    // kServerCell is 0 and equals none of SQLite's storage classes (1 to 5), so a server's cell
    // fails each class test in the typed reads and they never touch the null stmt.
    int type(int column) const {
        requireRow(column);
        if (rows)
            return rows->isNull(column) ? SQLITE_NULL : kServerCell;
        return sqlite3_column_type(stmt, column);
    }

    // The cell as the Qt driver hands it over: by its storage class.
    QVariant stored(int column) const {
        if (rows) {
            // type(), which makes this check for a file's cell, is not called on this path.
            requireRow(column);
            return rows->value(column);
        }
        switch (type(column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt, column));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB: {
            // The pointer is asked for before the size, the order SQLite wants, and QByteArray
            // copies the bytes, so the value outlives the next step.
            const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
            return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, column)));
        }
        default:
            return QVariant(text(column));
        }
    }

    QString text(int column) const {
        // SQLite gives the length in bytes: 10 bytes make 5 QChars. The QString is a copy, since
        // the engine's buffer is good only until the statement moves on.
        const auto* chars = static_cast<const QChar*>(sqlite3_column_text16(stmt, column));
        const int bytes = sqlite3_column_bytes16(stmt, column);
        return chars ? QString(chars, bytes / static_cast<int>(sizeof(QChar))) : QString();
    }

    // A column's kind, looked up only once the index is known to be good.
    ColumnKind kind(int column) const {
        requireRow(column);
        return kinds[static_cast<size_t>(column)];
    }

    bool plain(int column) const { return kind(column) == ColumnKind::Plain; }
};

Cursor::Cursor(const Database& database, const QString& sql, const QVariantList& params) : d(std::make_unique<Impl>()) {
    d->db = database;
    d->sql = sql;
    auto& state = database.state();
    detail::note(state, sql);
    Engine& engine = state.engineOf();
    // The file's rows are read straight from the engine; a server's come
    // whole through the engine's own path.
    sqlite3* handle = engine.fileHandle();
    if (!handle) {
        d->rows = engine.run(sql, params);
        d->names = d->rows->fieldNames();
        for (const auto& declared : d->rows->declaredTypes())
            d->kinds.push_back(detail::columnKind(declared));
        for (int i = 0; i < d->names.size(); ++i)
            d->index.insert(d->names[i].toLower(), i);
        return;
    }
    // From here d owns the statement, so an exception further down still finalizes it.
    d->stmt = file::prepareForCursor(handle, sql);

    // Too many values are refused, but too few are not: SQLite reads a parameter left unbound as
    // NULL.
    if (params.size() > sqlite3_bind_parameter_count(d->stmt))
        throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql));
    for (int i = 0; i < params.size(); ++i) {
        // toSql() has already turned booleans and short integers into int, floats into double and
        // dates into text, so the switch needs no cases for them. Parameters count from 1 in
        // SQLite, hence i + 1.
        const QVariant v = detail::toSql(params[i]);
        int bound = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            bound = sqlite3_bind_null(d->stmt, i + 1);
        } else {
            switch (v.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                bound = sqlite3_bind_int64(d->stmt, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                bound = sqlite3_bind_double(d->stmt, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = v.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy; bytes is gone at the end of
                // this case, long before the first step.
                bound = sqlite3_bind_blob(d->stmt, i + 1, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QString s = v.toString();
                bound = sqlite3_bind_text16(d->stmt, i + 1, s.utf16(), static_cast<int>(s.size() * sizeof(QChar)), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (bound != SQLITE_OK)
            throw d->error(bound);
    }

    const int count = sqlite3_column_count(d->stmt);
    d->kinds.reserve(static_cast<size_t>(count));
    d->index.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(d->stmt, i));
        d->names << name;
        // An expression such as COUNT(*) has no declared type and gives null here, which makes the
        // column Plain.
        const char* declared = sqlite3_column_decltype(d->stmt, i);
        d->kinds.push_back(detail::columnKind(declared ? QString::fromUtf8(declared) : QString()));
        // insert() replaces an equal key: for the columns ID, Name and id, the key "id" ends at
        // position 2.
        d->index.insert(name.toLower(), i);
    }
}

// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

bool Cursor::next() {
    if (d->done)
        return false;
    if (d->rows) {
        d->onRow = d->rows->next();
        d->done = !d->onRow;
        return d->onRow;
    }
    const int rc = sqlite3_step(d->stmt);
    if (rc == SQLITE_ROW) {
        d->onRow = true;
        return true;
    }
    // A failure ends the cursor just as the last row does: it is thrown once, and later calls
    // return false.
    d->onRow = false;
    d->done = true;
    if (rc == SQLITE_DONE)
        return false;
    throw d->error(sqlite3_extended_errcode(sqlite3_db_handle(d->stmt)));
}

int Cursor::fieldCount() const { return static_cast<int>(d->names.size()); }
QString Cursor::fieldName(int index) const { return d->names.value(index); }
int Cursor::fieldIndex(const QString& field) const { return d->index.value(field.toLower(), -1); }

int Cursor::requireField(const QString& field) const {
    const int i = fieldIndex(field);
    if (i < 0)
        throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(field));
    return i;
}

QVariant Cursor::value(int index) const { return detail::fromSql(d->stored(index), d->kind(index)); }

bool Cursor::isNull(int index) const { return d->type(index) == SQLITE_NULL; }

// Each typed read takes the engine's value directly when it is stored with
// that type in a column without a conversion of its own; anything else goes
// the way of value(), so that both always agree.
int32_t Cursor::intValue(int index) const {
    const int t = d->type(index);
    if (t == SQLITE_NULL)
        return 0;
    // A Bool column must not take this path: a stored 3 reads as 1 here, because value() makes it
    // true first. A plain integer beyond 32 bits, such as 3000000000, also goes on to value().
    if (t == SQLITE_INTEGER && d->plain(index)) {
        const sqlite3_int64 v = sqlite3_column_int64(d->stmt, index);
        if (v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int32_t>(v);
    }
    return value(index).toInt();
}

double Cursor::doubleValue(int index) const {
    const int t = d->type(index);
    if (t == SQLITE_NULL)
        return 0;
    if (d->plain(index)) {
        if (t == SQLITE_FLOAT)
            return sqlite3_column_double(d->stmt, index);
        if (t == SQLITE_INTEGER)
            return static_cast<double>(sqlite3_column_int64(d->stmt, index));
    }
    return value(index).toDouble();
}

float Cursor::floatValue(int index) const {
    const int t = d->type(index);
    if (t == SQLITE_NULL)
        return 0;
    if (d->plain(index)) {
        if (t == SQLITE_FLOAT)
            return static_cast<float>(sqlite3_column_double(d->stmt, index));
        if (t == SQLITE_INTEGER)
            return static_cast<float>(sqlite3_column_int64(d->stmt, index));
    }
    return value(index).toFloat();
}

bool Cursor::boolValue(int index) const {
    const int t = d->type(index);
    if (t == SQLITE_NULL)
        return false;
    // Any number but zero is true, as in fromSql(), so 2 and 0.5 both count. Text in such a
    // column, say 'yes', is left to value().
    if (d->kind(index) == ColumnKind::Bool) {
        if (t == SQLITE_INTEGER)
            return sqlite3_column_int64(d->stmt, index) != 0;
        if (t == SQLITE_FLOAT)
            return sqlite3_column_double(d->stmt, index) != 0.0;
    }
    return value(index).toBool();
}

StoredValue Cursor::storedValue(int index) const { return {d->stored(index), d->kind(index)}; }

// Only plain text is taken directly; a Bool column holding 1 gives "true", by way of value().
QString Cursor::textValue(int index) const {
    const int t = d->type(index);
    if (t == SQLITE_NULL)
        return QString();
    if (t == SQLITE_TEXT && d->plain(index))
        return d->text(index);
    return value(index).toString();
}

}  // namespace plankora::db
