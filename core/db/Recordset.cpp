/*
 * Holds rows in memory, moves a position over them and writes changes back to one table by row id.
 * A table recordset loads its rows at first need, or just one row after a seek; a query recordset
 * reads all its rows when it is made, with the row id in a hidden first column if they can be
 * written. Adding and editing fill a buffer that an update turns into an INSERT or UPDATE, and
 * moving away drops it. The position and the two flags beside it decide together which row, if
 * any, is current.
 */
#include "Recordset.h"

#include "detail.h"

#include <QHash>

#include <algorithm>
#include <QRegularExpression>

namespace plankora::db {

namespace {

constexpr auto kRowIdAlias = "__plankora_rowid__";

struct Row {
    qint64 rowid = 0;
    QVector<QVariant> values;
};

// Equality as findFirst uses it: Null matches only Null, and text is compared without regard to
// letter case.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    if (ta == QMetaType::QString || tb == QMetaType::QString) {
        if (ta == QMetaType::QString && tb == QMetaType::QString)
            return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
        bool okA = false, okB = false;
        const double da = a.toDouble(&okA), dbv = b.toDouble(&okB);
        // Text against a number compares by value when both convert, so "007" matches 7; otherwise
        // both are compared as text.
        if (okA && okB)
            return da == dbv;
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    }
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), dbv = b.toDouble(&okB);
    // Numbers of different types meet as doubles, so the integer 3 matches 3.0.
    if (okA && okB && ta != QMetaType::QDate && ta != QMetaType::QDateTime)
        return da == dbv;
    return a == b;
}

// The table a simple "SELECT ... FROM table [WHERE|ORDER BY ...]" reads, or
// an empty text when the statement joins, groups or reads from several.
QString baseTableOf(const QString& sql) {
    // After the table name only WHERE, ORDER BY, LIMIT or the end may follow, so "FROM a, b" and
    // "FROM a x" give no table. Ruling out an alias matters: loadQueryRows puts the table's own
    // name before the row id, which SQL refuses once the table has an alias.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*SELECT\s+(?!DISTINCT\b)(.+?)\s+FROM\s+("(?:[^"]|"")+"|\[[^\]]+\]|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*)\s*(?:(?:WHERE|ORDER\s+BY|LIMIT)\b.*)?$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return {};
    // An aggregate's row is no row of the table either.
    static const QRegularExpression complex(QStringLiteral(R"(\b(JOIN|GROUP\s+BY|UNION|HAVING)\b|\b(COUNT|SUM|MIN|MAX|AVG|TOTAL)\s*\()"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The words are sought anywhere in the text, even inside a literal or a nested query. A
    // needless hit costs only the ability to write the rows.
    if (complex.match(sql).hasMatch())
        return {};
    return detail::unquote(m.captured(2));
}

}  // namespace

struct Recordset::Impl {
    enum class Mode { None, Add, Edit };

    Database db;
    bool isTable = false;
    RecordsetType type = RecordsetType::Dynaset;
    QString table;  // the table rows are written to; empty when read-only
    QString sql;
    QVariantList params;

    QStringList fields;
    QHash<QString, int> fieldIndex;  // lower-cased name -> position
    QHash<QString, int> exactIndex;  // name as the query gives it -> position
    std::vector<QString> types;
    std::vector<ColumnKind> kinds;

    // While complete is false, this is either empty or the single row a seek found.
    std::vector<Row> rows;
    bool complete = false;  // rows hold every row (table recordsets load lazily)
    // Runs from -1, before the first row, to rows.size(), after the last one.
    int pos = 0;
    bool noCurrent = false;     // a failed Seek or a Delete left no current row
    bool afterDelete = false;   // pos already stands on the row after a deleted one

    QString indexName;
    QStringList indexColumns;
    bool noMatch = false;

    Mode mode = Mode::None;
    // One slot per field while adding or editing. An empty slot means the field was not set, which
    // differs from a field set to Null.
    std::vector<std::optional<QVariant>> buffer;
    // Set by an insert and kept until the next one, whatever moves or edits come between.
    std::optional<qint64> newKey;
    QVariant returned;  // what the last updateReturning gave back

    ConnectionState& state() const { return *db.state_; }
    Engine& engine() const { return db.state_->engineOf(); }

    void setFields(QStringList names, std::vector<QString> declared) {
        fields = std::move(names);
        types = std::move(declared);
        kinds.clear();
        for (const auto& t : types)
            kinds.push_back(detail::columnKind(t));
        fieldIndex.clear();
        exactIndex.clear();
        // The last of equal names wins; a name as given finds what the
        // folded lookup would.
        for (int i = 0; i < fields.size(); ++i)
            fieldIndex.insert(fields[i].toLower(), i);
        // With the fields "Id" and "ID", both spellings lead to position 1.
        for (const auto& name : fields)
            exactIndex.insert(name, fieldIndex.value(name.toLower()));
    }

    // Names mostly come in the letter case the query gives them: found
    // without folding, else looked up folded.
    int indexOf(const QString& field) const {
        const auto it = exactIndex.constFind(field);
        if (it != exactIndex.cend())
            return *it;
        return fieldIndex.value(field.toLower(), -1);
    }

    int requireField(const QString& field) const {
        const int i = indexOf(field);
        if (i < 0)
            throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(field));
        return i;
    }

    // Turns the current result row into a Row. The kinds are worked out once in setFields, which
    // must therefore have run before; with a row id in front, field 0 is result column 1.
    Row readRow(const ResultRows& q, bool withRowId) const {
        Row r;
        const int offset = withRowId ? 1 : 0;
        if (withRowId)
            r.rowid = q.value(0).toLongLong();
        r.values.resize(fields.size());
        for (int i = 0; i < fields.size(); ++i)
            r.values[i] = detail::fromSql(q.value(i + offset), kinds[static_cast<size_t>(i)]);
        return r;
    }

    // The column that finds one row of the table again; empty when the
    // table has none, and its rows can only be read.
    QString rowId() const { return engine().rowIdColumn(table); }
    // Stands in for the row id in a SELECT, so that the hidden first column is there even for a
    // table without one and readRow can keep its offset of 1.
    QString rowIdOrNull() const {
        const QString id = rowId();
        return id.isEmpty() ? QStringLiteral("NULL") : id;
    }
    QString quotedTable() const { return engine().quoteName(table); }

    QString orderBy() const {
        QStringList parts;
        for (const auto& c : indexColumns)
            parts << engine().quoteName(c);
        // The row id breaks ties, so rows with equal index values come in the same order at each
        // load.
        if (const QString id = rowId(); !id.isEmpty())
            parts << id;
        // "ORDER BY 1" means the first result column, here the constant NULL: the statement stays
        // valid without asking for an order.
        return parts.isEmpty() ? QStringLiteral("1") : parts.join(QStringLiteral(", "));
    }

    std::optional<qint64> currentRowId() const {
        if (noCurrent || pos < 0 || pos >= static_cast<int>(rows.size()))
            return std::nullopt;
        return rows[static_cast<size_t>(pos)].rowid;
    }

    // Reads the whole table in index order and keeps the current row current. Its row id is noted
    // before the rows are cleared, since its place in the new list may differ.
    void loadTableRows() {
        const auto keep = currentRowId();
        const bool hadPosition = !rows.empty();
        const auto q = detail::run(state(), QStringLiteral("SELECT %1 AS %2, * FROM %3 ORDER BY %4")
                                                .arg(rowIdOrNull(), QLatin1String(kRowIdAlias), quotedTable(), orderBy()));
        rows.clear();
        while (q->next())
            rows.push_back(readRow(*q, true));
        complete = true;
        pos = 0;
        // After a seek that holds only the row with id 42, the first move comes through here: pos
        // is set to where 42 stands among all the rows, and the move steps on from there. If the
        // row is gone, pos stays 0.
        if (keep && hadPosition) {
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].rowid == *keep)
                    pos = static_cast<int>(i);
        }
    }

    void ensureComplete() {
        if (!complete)
            loadTableRows();
    }

    // Runs the statement and replaces fields and rows alike, then stands on the first row. With a
    // table set, the row id is selected first and then left out of the field names, so callers
    // never see it.
    void loadQueryRows() {
        QString text = sql;
        if (!table.isEmpty()) {
            // Carry the row id along so rows can be written back.
            static const QRegularExpression select(QStringLiteral(R"(^\s*SELECT\s+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            // The pattern is anchored to the start, so a nested SELECT is untouched. With a row id
            // column named rowid, "SELECT a FROM t" becomes a SELECT of t.rowid under the alias,
            // then a.
            text.replace(select, QStringLiteral("SELECT %1.%2 AS %3, ").arg(quotedTable(), rowId(), QLatin1String(kRowIdAlias)));
        }
        const auto q = detail::run(state(), text, params);
        const QStringList allNames = q->fieldNames();
        const auto declared = q->declaredTypes();
        const int offset = table.isEmpty() ? 0 : 1;
        QStringList names;
        std::vector<QString> fieldTypes;
        for (int i = offset; i < allNames.size(); ++i) {
            names << allNames[i];
            fieldTypes.push_back(declared[static_cast<size_t>(i)]);
        }
        // Has to come before the rows are read, as readRow takes the number of fields and their
        // kinds from it.
        setFields(names, fieldTypes);
        rows.clear();
        while (q->next())
            rows.push_back(readRow(*q, offset == 1));
        complete = true;
        pos = 0;
        noCurrent = false;
        afterDelete = false;
    }

    // The table's own values of one row, by lower-cased column name.
    std::optional<QHash<QString, QVariant>> fetchTableRow(qint64 rowid) const {
        const auto q = detail::run(state(), QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(quotedTable(), rowId()), {rowid});
        if (!q->next())
            return std::nullopt;
        const QStringList names = q->fieldNames();
        const auto declared = q->declaredTypes();
        QHash<QString, QVariant> values;
        for (int i = 0; i < names.size(); ++i)
            values.insert(names[i].toLower(), detail::fromSql(q->value(i), declared[static_cast<size_t>(i)]));
        return values;
    }

    // Reads a row back after a write, so that values the database filled in show up. A field that
    // is no column of the table, such as an expression, keeps its previous value, or stays Null
    // for a new row; so do all fields if the row can't be found.
    Row rowFromTable(qint64 rowid, const Row* previous) const {
        Row r;
        r.rowid = rowid;
        r.values.resize(fields.size());
        if (previous)
            r.values = previous->values;
        if (const auto values = fetchTableRow(rowid)) {
            for (int i = 0; i < fields.size(); ++i) {
                const auto it = values->constFind(fields[i].toLower());
                if (it != values->constEnd())
                    r.values[i] = *it;
            }
        }
        return r;
    }

    // The row that values are read from, or NoCurrentRecord. A table is loaded here only if no row
    // is held at all, so reading the row a seek found doesn't load the rest. The reference holds
    // until rows changes.
    const Row& current() {
        if (isTable && !complete && rows.empty())
            ensureComplete();
        if (noCurrent || pos < 0 || pos >= static_cast<int>(rows.size()))
            throw DbError(err::NoCurrentRecord, QStringLiteral("No current record."));
        return rows[static_cast<size_t>(pos)];
    }

    void requireUpdatable() const {
        // The empty table name is tested first because rowId() asks the engine about that table.
        if (table.isEmpty() || type == RecordsetType::Snapshot || db.isReadOnly() || rowId().isEmpty())
            throw DbError(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    }

    // The write of what is buffered: the INSERT of the new row (its
    // RETURNING left to the caller), or the UPDATE of the current row by
    // its row id, the last of the values; none for an edit that changes
    // nothing.
    struct Write {
        QString sql;
        QVariantList values;
    };
    std::optional<Write> bufferedWrite() {
        QStringList columns;
        QVariantList values;
        // Only fields that were set are written, so an edit leaves the other columns alone and an
        // insert leaves them to their defaults.
        for (int i = 0; i < fields.size(); ++i) {
            if (const auto& v = buffer[static_cast<size_t>(i)]) {
                columns << engine().quoteName(fields[i]);
                values << *v;
            }
        }
        if (mode == Mode::Add) {
            // SQL takes no empty column list, so a new row with nothing set needs this form.
            if (columns.isEmpty())
                return Write{QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedTable()), {}};
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            return Write{QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                             .arg(quotedTable(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                         values};
        }
        if (columns.isEmpty())
            return std::nullopt;
        // Goes last to match the WHERE at the end. Setting Name to "A" and Qty to 3 in the row
        // with id 7 gives "SET Name = ?, Qty = ? WHERE rowid = ?" with "A", 3, 7.
        values << rows[static_cast<size_t>(pos)].rowid;
        return Write{QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(quotedTable(), columns.join(QStringLiteral(" = ?, ")), rowId()),
                     values};
    }

    // To be called before pos is changed: loading the table may itself set pos, to the place of
    // the current row in the full list.
    void beforeMove() {
        if (mode != Mode::None)
            mode = Mode::None;  // moving away drops an unsaved edit, as the engine does
        if (isTable)
            ensureComplete();
    }
};

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defaulted here rather than in the class, because unique_ptr needs the whole of Impl to destroy
// it.
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

Recordset Recordset::makeTable(const Database& db, const QString& table) {
    auto d = std::make_unique<Impl>();
    d->db = db;
    d->isTable = true;
    d->table = table;
    QStringList names;
    std::vector<QString> types;
    d->engine().followSchema();
    // Field names and types come from the schema, so they are known before any row is read. A
    // table without columns counts as missing.
    for (const auto& column : d->engine().tableColumns(table)) {
        names << column.name;
        types.push_back(column.type);
    }
    if (names.isEmpty())
        throw DbError(err::NoSuchTable, QStringLiteral("The table '%1' does not exist.").arg(table));
    d->setFields(names, types);
    return Recordset(std::move(d));
}

Recordset Recordset::makeQuery(const Database& db, const QString& sql, const QVariantList& params,
                                                      RecordsetType type) {
    auto d = std::make_unique<Impl>();
    d->db = db;
    d->type = type;
    d->sql = sql;
    d->params = params;
    detail::note(d->state(), sql);
    if (type == RecordsetType::Dynaset) {
        const QString base = baseTableOf(sql);
        // If the table is missing or has no row id column, the query still runs, but its rows can
        // only be read.
        if (!base.isEmpty() && d->db.tableExists(base) && !d->engine().rowIdColumn(base).isEmpty())
            d->table = base;
    }
    d->loadQueryRows();
    return Recordset(std::move(d));
}

// May load the table although it is const, since the state lies behind a pointer. An empty set is
// at both ends at once. Only pos counts here, so a failed seek shows in noMatch instead.
bool Recordset::eof() const {
    if (d->isTable && !d->complete && d->rows.empty())
        d->ensureComplete();
    return d->rows.empty() || d->pos >= static_cast<int>(d->rows.size());
}

bool Recordset::bof() const {
    if (d->isTable && !d->complete && d->rows.empty())
        d->ensureComplete();
    return d->rows.empty() || d->pos < 0;
}

void Recordset::moveFirst() {
    d->beforeMove();
    d->pos = 0;
    d->noCurrent = d->afterDelete = false;
}

void Recordset::moveLast() {
    d->beforeMove();
    d->pos = static_cast<int>(d->rows.size()) - 1;
    // Without this an empty set would leave pos at -1.
    if (d->rows.empty())
        d->pos = 0;
    d->noCurrent = d->afterDelete = false;
}

void Recordset::moveNext() {
    d->beforeMove();
    // Deleting B from A, B, C at position 1 leaves C at position 1. Stepping on would skip C, so
    // the first move after a delete only makes the row already there current.
    if (d->afterDelete) {
        d->afterDelete = d->noCurrent = false;
        return;
    }
    // Stepping off the last row is allowed and makes eof true; only a further step raises.
    if (d->pos >= static_cast<int>(d->rows.size()))
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record."));
    ++d->pos;
    d->noCurrent = false;
}

// Mirrors moveNext: from position 0 it goes to -1, where bof is true, and raises beyond that.
// After a delete it needs no special case, since the row before the gap kept its position.
void Recordset::movePrevious() {
    d->beforeMove();
    if (d->pos < 0)
        throw DbError(err::NoCurrentRecord, QStringLiteral("No current record."));
    --d->pos;
    d->noCurrent = d->afterDelete = false;
}

// Counts all the rows of a table, not just those visited, so the first call may load it. The
// current row stays current.
int Recordset::recordCount() const {
    if (d->isTable)
        d->ensureComplete();
    return static_cast<int>(d->rows.size());
}

int Recordset::absolutePosition() const { return d->pos; }

QVariant Recordset::value(const QString& field) const { return value(d->requireField(field)); }

QVariant Recordset::value(int index) const {
    if (index < 0 || index >= d->fields.size())
        throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: field %1.").arg(index));
    // Buffered values come first, so a caller sees what it has just set. For a field not yet set,
    // a new row gives Null, while an edit falls through to the stored value.
    if (d->mode != Impl::Mode::None) {
        const auto& buffered = d->buffer[static_cast<size_t>(index)];
        if (buffered)
            return *buffered;
        if (d->mode == Impl::Mode::Add)
            return QVariant();
    }
    return d->current().values[index];
}

QStringList Recordset::fieldNames() const { return d->fields; }
int Recordset::fieldIndex(const QString& field) const { return d->indexOf(field); }

// Sets the order of the rows and the columns that seek compares. The engine's index of that name
// is tried first, then the table's key.
void Recordset::setIndex(const QString& indexName) {
    if (!d->isTable)
        throw DbError(err::General, QStringLiteral("Only a table recordset has an index."));
    // "PrimaryKey" may also be the table's key.
    QStringList columns = d->engine().indexColumns(d->table, indexName);
    if (columns.isEmpty() && indexName.compare(QLatin1String("PrimaryKey"), Qt::CaseInsensitive) == 0) {
        std::vector<std::pair<int, QString>> key;
        for (const auto& column : d->engine().tableColumns(d->table))
            if (column.keyPosition > 0)
                key.emplace_back(column.keyPosition, column.name);
        // Sorted by place in the key, not in the table: for the key (B, A) of a table with the
        // columns A, B, this gives B, A.
        std::sort(key.begin(), key.end());
        for (const auto& [position, name] : key)
            columns << name;
    }
    if (columns.isEmpty())
        throw DbError(err::ItemNotFound, QStringLiteral("'%1' is not an index in the table '%2'.").arg(indexName, d->table));
    d->indexName = indexName;
    d->indexColumns = columns;
    // Otherwise the order takes effect when the table is loaded.
    if (d->complete)
        d->loadTableRows();  // the rows now run in the order of the index
}

QString Recordset::index() const { return d->indexName; }

// Finds a row by the leading columns of the current index, through a query of its own rather than
// a search of the rows held. An unsaved edit is dropped.
bool Recordset::seek(const QVariantList& keys, SeekOp op) {
    if (!d->isTable || d->indexColumns.isEmpty())
        throw DbError(err::General, QStringLiteral("Operation invalid without a current index."));
    // Fewer keys than index columns are allowed and compare just the first columns.
    if (keys.isEmpty() || keys.size() > d->indexColumns.size())
        throw DbError(err::General, QStringLiteral("Seek needs one value for each column of the index."));
    d->mode = Impl::Mode::None;

    QStringList cols;
    QStringList marks;
    for (int i = 0; i < keys.size(); ++i) {
        cols << d->engine().quoteName(d->indexColumns[i]);
        marks << QStringLiteral("?");
    }
    QString condition;
    bool descending = false;
    // A Null key finds nothing here, since in SQL "= NULL" is not true for any row.
    if (op == SeekOp::Equal) {
        QStringList parts;
        for (const auto& c : cols)
            parts << c + QStringLiteral(" = ?");
        condition = parts.join(QStringLiteral(" AND "));
    } else {
        const char* sign = op == SeekOp::GreaterOrEqual ? ">=" : op == SeekOp::Greater ? ">" : op == SeekOp::LessOrEqual ? "<=" : "<";
        // Going down, the nearest row is the last one in index order, so the order is turned round
        // for LIMIT 1 to take it. Among 1, 3 and 7, seeking at most 5 gives 3; in rising order it
        // would give 1.
        descending = op == SeekOp::LessOrEqual || op == SeekOp::Less;
        // Columns compare from left to right as one row value: for "greater" than (2, 5), both (2,
        // 6) and (3, 0) qualify.
        condition = QStringLiteral("(%1) %2 (%3)").arg(cols.join(QStringLiteral(", ")), QLatin1String(sign), marks.join(QStringLiteral(", ")));
    }
    QStringList order;
    for (const auto& c : d->indexColumns)
        order << d->engine().quoteName(c) + (descending ? QStringLiteral(" DESC") : QString());
    if (const QString id = d->rowId(); !id.isEmpty())
        order << id + (descending ? QStringLiteral(" DESC") : QString());

    const auto q = detail::run(d->state(), QStringLiteral("SELECT %1 AS %2, * FROM %3 WHERE %4 ORDER BY %5 LIMIT 1")
                                               .arg(d->rowIdOrNull(), QLatin1String(kRowIdAlias), d->quotedTable(), condition,
                                                    order.join(QStringLiteral(", "))),
                               keys);
    d->afterDelete = false;
    // The rows held and pos stay as they are, but reading a value raises NoCurrentRecord until a
    // move or another search finds a row.
    if (!q->next()) {
        d->noMatch = true;
        d->noCurrent = true;
        return false;
    }
    Row found = d->readRow(*q, true);
    d->noMatch = false;
    d->noCurrent = false;
    // One row is enough until a move needs its neighbours, so a seek alone doesn't load the table.
    if (!d->complete) {
        d->rows = {found};
        d->pos = 0;
        return true;
    }
    for (size_t i = 0; i < d->rows.size(); ++i) {
        if (d->rows[i].rowid == found.rowid) {
            // The copy just read replaces the held one, so changes made elsewhere since the load
            // show up.
            d->rows[i] = found;
            d->pos = static_cast<int>(i);
            return true;
        }
    }
    // Another connection added the row since these rows were read.
    d->rows = {found};
    d->pos = 0;
    // Makes the next move load the table again and find this row there by its id.
    d->complete = false;
    return true;
}

bool Recordset::noMatch() const { return d->noMatch; }

// Looks the field up once, so an unknown name raises even when there are no rows.
bool Recordset::findFirst(const QString& field, const QVariant& value) {
    const int i = d->requireField(field);
    return findFirst([i, &value](const Recordset& rs) { return sameValue(rs.value(i), value); });
}

bool Recordset::findFirst(const std::function<bool(const Recordset&)>& predicate) {
    d->beforeMove();
    d->afterDelete = false;
    // Starts at the first row wherever the position was. The predicate reads through this
    // recordset, so each row has to be made current before it is asked.
    for (size_t i = 0; i < d->rows.size(); ++i) {
        d->pos = static_cast<int>(i);
        d->noCurrent = false;
        if (predicate(*this)) {
            d->noMatch = false;
            return true;
        }
    }
    d->noMatch = true;
    d->noCurrent = true;
    return false;
}

// Needs no current row and leaves the position alone. Calling it again starts over with an empty
// buffer.
void Recordset::addNew() {
    d->requireUpdatable();
    d->mode = Impl::Mode::Add;
    d->buffer.assign(static_cast<size_t>(d->fields.size()), std::nullopt);
}

void Recordset::edit() {
    d->requireUpdatable();
    // Called for its check alone: without a current row it raises before the mode changes.
    d->current();
    d->mode = Impl::Mode::Edit;
    d->buffer.assign(static_cast<size_t>(d->fields.size()), std::nullopt);
}

void Recordset::setValue(const QString& field, const QVariant& value) {
    if (d->mode == Impl::Mode::None)
        throw DbError(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // Nothing reaches the database before an update; setting a field again replaces its buffered
    // value.
    d->buffer[static_cast<size_t>(d->requireField(field))] = value;
}

// Writes the buffer and reads one column back in the same statement, for returned(). The rows held
// in memory are not touched, so they show the old values until they are read again.
void Recordset::updateReturning(const QString& column) {
    if (d->mode == Impl::Mode::None)
        throw DbError(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    auto& s = d->state();
    const int at = d->requireField(column);
    const bool add = d->mode == Impl::Mode::Add;
    const auto write = d->bufferedWrite();
    if (!write) {
        // An edit that changes nothing writes nothing.
        d->returned = d->current().values[at];
        d->mode = Impl::Mode::None;
        return;
    }
    // The new row's key and the column; an edit's row is known.
    const QString sql = write->sql + QStringLiteral(" RETURNING %1, %2")
                                         .arg(add ? d->rowId() : QStringLiteral("0"), d->engine().quoteName(d->fields[at]));
    // The layer's own statement, in the engine's own form: not noted.
    const auto q = detail::run(s, sql, write->values);
    int rows = 0;
    // An edit that matched no row gives no result row, which is how a vanished row is noticed.
    while (q->next()) {
        ++rows;
        if (add)
            d->newKey = q->value(0).toLongLong();
        d->returned = detail::fromSql(q->value(1), d->kinds[static_cast<size_t>(at)]);
    }
    s.recordsAffected = rows;
    // Raised before the mode is reset, so the edit stays open and its values stay buffered until
    // cancelUpdate or a move.
    if (!add && rows == 0)
        throw DbError(err::NoCurrentRecord, QStringLiteral("The record was deleted by another user."));
    detail::wrote(s, rows);
    d->mode = Impl::Mode::None;
}

QVariant Recordset::returned() const { return d->returned; }

// Writes the buffer, then by choice reads the row back. An insert leaves the current row as it was
// and gives its key through newKey.
void Recordset::update(Reread reread) {
    if (d->mode == Impl::Mode::None)
        throw DbError(err::UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    auto& s = d->state();
    const auto write = d->bufferedWrite();
    if (d->mode == Impl::Mode::Add) {
        const qint64 key = detail::cachedWrite(s, write->sql + QStringLiteral(" RETURNING ") + d->rowId())->insert(write->values);
        s.recordsAffected = 1;
        detail::wrote(s);
        d->newKey = key;
        d->mode = Impl::Mode::None;
        // The new row goes to the end, not to its place in the index order. If the table isn't
        // fully loaded nothing is added, as the later load will bring the row.
        if (d->complete && reread == Reread::Yes)
            d->rows.push_back(d->rowFromTable(key, nullptr));
        return;
    }
    // Edit
    Row& row = d->rows[static_cast<size_t>(d->pos)];
    if (write) {
        s.recordsAffected = detail::cachedWrite(s, write->sql)->execute(write->values);
        // Zero rows means the row id no longer exists. The edit stays open, as in updateReturning.
        if (s.recordsAffected == 0)
            throw DbError(err::NoCurrentRecord, QStringLiteral("The record was deleted by another user."));
        detail::wrote(s, s.recordsAffected);
    }
    d->mode = Impl::Mode::None;
    // Without the reread, the row in memory keeps the values from before the edit.
    if (reread == Reread::Yes)
        row = d->rowFromTable(row.rowid, &row);
}

void Recordset::cancelUpdate() { d->mode = Impl::Mode::None; }

// Deletes the current row from the table first and from memory after, so a failed DELETE leaves
// the rows as they were.
void Recordset::deleteCurrent() {
    d->requireUpdatable();
    const qint64 rowid = d->current().rowid;
    auto& s = d->state();
    s.recordsAffected =
        detail::cachedWrite(s, QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d->quotedTable(), d->rowId()))->execute({rowid});
    detail::wrote(s, s.recordsAffected);
    // The next row moves up to pos. The flags set below keep it from being read as current until
    // the caller moves.
    d->rows.erase(d->rows.begin() + d->pos);
    d->noCurrent = true;
    d->afterDelete = true;
    d->mode = Impl::Mode::None;
}

bool Recordset::isEditing() const { return d->mode != Impl::Mode::None; }
std::optional<qint64> Recordset::newKey() const { return d->newKey; }
// Holds for table recordsets as well, since makeTable leaves the type at its default, Dynaset.
bool Recordset::isUpdatable() const {
    return !d->table.isEmpty() && d->type == RecordsetType::Dynaset && !d->db.isReadOnly();
}

void Recordset::requery() {
    d->mode = Impl::Mode::None;
    d->noCurrent = d->afterDelete = false;
    if (d->isTable) {
        // Cleared before loading, so that loadTableRows finds no row to return to and starts at
        // the first. The index stays in force.
        d->rows.clear();
        d->complete = false;
        d->pos = 0;
        d->loadTableRows();
    } else {
        d->loadQueryRows();
    }
}

// Drops the rows and any unsaved edit; the field names and the index remain.
void Recordset::close() {
    d->rows.clear();
    d->mode = Impl::Mode::None;
}

}  // namespace plankora::db
