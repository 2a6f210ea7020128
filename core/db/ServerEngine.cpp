// The dealer database on a PostgreSQL server: opening and reconnecting, the
// server's forms of the program's SQL, its error codes, and what the layer
// needs to know of the server's catalogue (the letter case of names, the
// declared kind of each column, each table's key).
//
// The program writes its SQL once, in the file engine's forms; the few that
// differ are turned into the server's here, so each engine's form lives in
// one place:
//   - INTEGER PRIMARY KEY [AUTOINCREMENT] takes the next key from a trigger,
//     max + 1 (AUTOINCREMENT: above any key ever given), as the file does;
//   - text COLLATE NOCASE is citext; BOOLEAN and DATETIME are the domains
//     yesno (a small integer, as stored in the file) and datetime (ISO text);
//   - INSERT OR IGNORE is ON CONFLICT DO NOTHING; LIKE ignores letter case.
// Writers take one advisory lock per transaction, so writes from several
// workstations follow each other as on the file, and every statement inside
// a transaction runs in a savepoint of its own, so a refused statement
// leaves the transaction usable, as on the file.

#include "detail.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <libpq-fe.h>

namespace plankora::db {

struct ServerCatalogue {
    bool loaded = false;
    QHash<QString, QString> spelling;     // folded name -> the program's spelling
    QSet<QString> stored;                 // names exactly as the server keeps them
    QHash<QString, QString> keyColumn;    // stored table name -> its integer key column
    QHash<quint64, QString> declared;     // (table oid, column number) -> BOOLEAN or DATETIME
    QHash<QString, bool> isTable;         // stored name -> table (true) or view (false)
};

namespace detail::server {

namespace {

// The advisory lock every writing transaction takes: one for the whole
// database, as the file engine's write lock.
constexpr auto kWriteLock = "SELECT pg_advisory_xact_lock(7151160)";
constexpr auto kStatementSavepoint = "plankora_statement";

quint64 columnKey(Oid table, int column) { return (static_cast<quint64>(table) << 16) | static_cast<quint64>(column); }

bool isDefinition(const QString& word) {
    return word == QLatin1String("CREATE") || word == QLatin1String("ALTER") || word == QLatin1String("DROP");
}

bool isWrite(const QString& word) {
    return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("DELETE") ||
           word == QLatin1String("REPLACE") || isDefinition(word);
}

PGconn* handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(v.constData());
    return nullptr;
}

const PGresult* resultOf(const QSqlQuery& query) {
    const QVariant v = query.result()->handle();
    // The driver names the type by libpq's struct.
    if (v.isValid() && (qstrcmp(v.typeName(), "PGresult*") == 0 || qstrcmp(v.typeName(), "pg_result*") == 0))
        return *static_cast<PGresult* const*>(v.constData());
    return nullptr;
}

// Runs a statement of the layer's own, as it stands.
QSqlQuery exec(ConnectionState& state, const QString& sql, const QVariantList& params = {}) {
    QSqlQuery query(state.connection());
    if (!execute(query, sql, params))
        throw errorFor(state, query.lastError(), sql);
    return query;
}

// The parameter marks of a statement, outside string literals and quoted
// names.
int parameterCount(const QString& sql) {
    int count = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            ++count;
        }
    }
    return count;
}

// The words of a statement that stand outside string literals, with their
// positions.
template <typename F>
void forEachWord(const QString& sql, F&& f) {
    int i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == '\'') {
            const int end = sql.indexOf(QLatin1Char('\''), i + 1);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c == '"') {
            const int end = sql.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return;
            f(i, end + 1 - i, sql.mid(i, end + 1 - i));
            i = end + 1;
        } else if (c.isLetter() || c == '_') {
            int end = i + 1;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == '_'))
                ++end;
            f(i, end - i, sql.mid(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
}

// The words of SQL itself, written in capitals, which are no names.
bool isKeyword(const QString& word) {
    static const QSet<QString> keywords = [] {
        QSet<QString> k;
        for (const char* w : {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "NULL", "AS", "ON", "JOIN", "LEFT", "INNER",
                              "OUTER", "GROUP", "BY", "ORDER", "HAVING", "CASE", "WHEN", "THEN", "ELSE", "END", "CREATE",
                              "TABLE", "VIEW", "INDEX", "UNIQUE", "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "DEFAULT",
                              "CHECK", "CONSTRAINT", "COLLATE", "NOCASE", "INTEGER", "SMALLINT", "FLOAT", "REAL", "DOUBLE",
                              "VARCHAR", "TEXT", "BOOLEAN", "DATETIME", "DATE", "BLOB", "AUTOINCREMENT", "DELETE", "CASCADE",
                              "SET", "INSERT", "INTO", "VALUES", "UPDATE", "ALTER", "ADD", "COLUMN", "DROP", "RENAME", "TO",
                              "IN", "IS", "LIKE", "BETWEEN", "DISTINCT", "UNION", "ALL", "LIMIT", "OFFSET", "ASC", "DESC",
                              "COALESCE", "SUM", "MAX", "MIN", "COUNT", "AVG", "CAST", "EXISTS", "IF", "TRIGGER", "BEFORE",
                              "AFTER", "FOR", "EACH", "ROW", "BEGIN", "CONFLICT", "DO", "NOTHING", "EXCLUDED", "WITH"})
            k.insert(QString::fromLatin1(w));
        return k;
    }();
    return keywords.contains(word);
}

// Every name of the statement spelled with a capital letter, by its folded
// form: the letter case the program gives the columns it reads.
QHash<QString, QString> spellingsIn(const QString& sql) {
    QHash<QString, QString> names;
    forEachWord(sql, [&](int, int, const QString& word) {
        if (word.startsWith(QLatin1Char('"')) || isKeyword(word))
            return;
        const QString folded = word.toLower();
        if (folded != word && !names.contains(folded))
            names.insert(folded, word);
    });
    return names;
}

QString mapColumnType(const QString& type, bool noCase) {
    const QString t = type.toUpper();
    if (noCase)
        return QStringLiteral("CITEXT");
    if (t.startsWith(QLatin1String("BOOL")))
        return QStringLiteral("yesno");
    if (t == QLatin1String("DATETIME") || t == QLatin1String("DATE"))
        return QStringLiteral("datetime");
    if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL") || t.startsWith(QLatin1String("DOUBLE")))
        return QStringLiteral("DOUBLE PRECISION");
    if (t.startsWith(QLatin1String("VARCHAR")) || t == QLatin1String("TEXT") || t.startsWith(QLatin1String("CHAR")) ||
        t == QLatin1String("MEMO") || t.isEmpty())
        return QStringLiteral("TEXT");
    if (t == QLatin1String("BLOB"))
        return QStringLiteral("BYTEA");
    if (t == QLatin1String("INT") || t == QLatin1String("LONG"))
        return QStringLiteral("INTEGER");
    return type;
}

struct Key {
    QString column;
    bool autoIncrement = false;
};

// One column's definition in the server's form; notes the table's key.
QString mapColumn(const QString& definition, std::optional<Key>& key) {
    static const QRegularExpression constraint(QStringLiteral(R"(^\s*(PRIMARY|UNIQUE|FOREIGN|CHECK|CONSTRAINT)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (constraint.match(definition).hasMatch())
        return definition;
    static const QRegularExpression column(
        QStringLiteral(R"(^(\s*("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_#]*))(?:\s+([A-Za-z]+(?:\s+PRECISION)?)(\s*\([0-9,\s]*\))?)?(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto m = column.match(definition);
    if (!m.hasMatch())
        return definition;
    QString type = m.captured(3);
    QString rest = m.captured(5);
    // A first word of the rest that is a constraint, not a type.
    static const QRegularExpression notType(QStringLiteral(R"(^(NOT|NULL|DEFAULT|PRIMARY|REFERENCES|UNIQUE|CHECK|COLLATE|CONSTRAINT)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (notType.match(type).hasMatch()) {
        rest = QLatin1Char(' ') + type + m.captured(4) + rest;
        type.clear();
    }
    static const QRegularExpression nocase(QStringLiteral(R"(\s+COLLATE\s+NOCASE\b)"), QRegularExpression::CaseInsensitiveOption);
    const bool noCase = nocase.match(rest).hasMatch();
    rest.remove(nocase);
    static const QRegularExpression primary(QStringLiteral(R"(\bPRIMARY\s+KEY(\s+AUTOINCREMENT)?\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto pk = primary.match(rest);
    if (pk.hasMatch() && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
        key = Key{detail::unquote(m.captured(2)), pk.capturedLength(1) > 0};
        rest.replace(pk.capturedStart(), pk.capturedLength(), QStringLiteral("PRIMARY KEY"));
    }
    return m.captured(1) + QLatin1Char(' ') + mapColumnType(type, noCase) + rest;
}

// A key column's names for the triggers: the table as the server keeps
// it, and the column quoted and as a text literal.
struct KeyNames {
    QString table;
    QString column;
    QString columnLiteral;
};

KeyNames keyNames(const QString& table, const Key& key) {
    const QString column = key.column.toLower();
    return {table.startsWith(QLatin1Char('"')) ? detail::unquote(table) : table.toLower(), quoteIdentifier(column),
            QLatin1Char('\'') + column + QLatin1Char('\'')};
}

// The trigger that remembers the highest key of the rows a DELETE takes
// when it is above every key left in the table, once per statement.
QStringList keptKeyTrigger(const QString& table, const Key& key) {
    const KeyNames n = keyNames(table, key);
    const QString function = quoteIdentifier(QStringLiteral("plankora_kept_") + n.table);
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nDECLARE gone_max bigint; left_max bigint;\n"
                           "BEGIN\n"
                           "  SELECT max(%2) INTO gone_max FROM gone;\n"
                           "  EXECUTE format('SELECT max(%I) FROM %I.%I', %3, TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO left_max;\n"
                           "  IF gone_max > coalesce(left_max, 0) THEN\n"
                           "    INSERT INTO plankora_keys (table_name, last_key) VALUES (TG_TABLE_NAME, gone_max)\n"
                           "      ON CONFLICT (table_name) DO UPDATE SET last_key = greatest(plankora_keys.last_key, EXCLUDED.last_key);\n"
                           "  END IF;\n  RETURN NULL;\nEND $$")
                .arg(function, n.column, n.columnLiteral),
            QStringLiteral("CREATE TRIGGER plankora_kept AFTER DELETE ON %1 REFERENCING OLD TABLE AS gone FOR EACH STATEMENT"
                           " EXECUTE FUNCTION %2()")
                .arg(quoteIdentifier(n.table), function)};
}

// The trigger that gives a new row its key when the statement names none:
// the highest of the table's rows, or with AUTOINCREMENT the one
// plankora_keys remembers from rows deleted since, plus one. It reads the
// table by the name it has when it runs, so a table built anew and renamed
// keeps it.
QStringList keyTrigger(const QString& table, const Key& key) {
    const KeyNames n = keyNames(table, key);
    const QString function = quoteIdentifier(QStringLiteral("plankora_key_") + n.table);
    const QString remembered =
        key.autoIncrement
            ? QStringLiteral("    v := greatest(v, coalesce((SELECT last_key FROM plankora_keys WHERE table_name = TG_TABLE_NAME), 0));\n")
            : QString();
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nDECLARE v bigint;\nBEGIN\n"
                       "  IF NEW.%2 IS NULL THEN\n"
                       "    EXECUTE format('SELECT coalesce(max(%I), 0) FROM %I.%I', %3, TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO v;\n"
                       "%4    NEW.%2 := v + 1;\n"
                       "  END IF;\n  RETURN NEW;\nEND $$")
            .arg(function, n.column, n.columnLiteral, remembered),
        QStringLiteral("CREATE TRIGGER plankora_key BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
            .arg(quoteIdentifier(n.table), function)};
}

struct Translation {
    QString sql;
    QStringList after;        // statements that follow it in its transaction
    QString returningKey;     // an INSERT reads back the key it gave
};

Translation translateCreateTable(const QString& sql) {
    static const QRegularExpression head(
        QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(?:IF\s+NOT\s+EXISTS\s+)?("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_]*)\s*\()"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = head.match(sql);
    const int close = sql.lastIndexOf(QLatin1Char(')'));
    if (!m.hasMatch() || close < m.capturedEnd())
        return {sql, {}, {}};
    std::optional<Key> key;
    QStringList columns;
    for (const QString& part : splitTopLevel(sql.mid(m.capturedEnd(), close - m.capturedEnd())))
        columns << mapColumn(part, key);
    Translation t{sql.left(m.capturedEnd()) + columns.join(QLatin1Char(',')) + sql.mid(close), {}, {}};
    if (key)
        t.after = keyTrigger(m.captured(1), *key);
    if (key && key->autoIncrement)
        t.after += keptKeyTrigger(m.captured(1), *key);
    return t;
}

QString replaceWords(const QString& sql, const std::function<QString(const QString&)>& replace) {
    QString out;
    int copied = 0;
    forEachWord(sql, [&](int at, int length, const QString& word) {
        const QString with = replace(word);
        if (with.isNull())
            return;
        out += sql.mid(copied, at - copied) + with;
        copied = at + length;
    });
    return out + sql.mid(copied);
}

}  // namespace

// ---------------------------------------------------------------------------
// The catalogue

void forgetCatalogue(ConnectionState& state) {
    if (state.catalogue)
        state.catalogue->loaded = false;
}

ServerCatalogue& catalogue(ConnectionState& state) {
    if (!state.catalogue)
        state.catalogue = std::make_shared<ServerCatalogue>();
    ServerCatalogue& c = *state.catalogue;
    if (c.loaded)
        return c;
    c = ServerCatalogue{};
    const QString schema = QStringLiteral("c.relnamespace = current_schema()::regnamespace");
    QSqlQuery names = exec(state, QStringLiteral("SELECT to_regclass('plankora_names') IS NOT NULL"));
    if (names.next() && names.value(0).toBool()) {
        QSqlQuery q = exec(state, QStringLiteral("SELECT folded, name FROM plankora_names"));
        while (q.next())
            c.spelling.insert(q.value(0).toString(), q.value(1).toString());
    }
    QSqlQuery rel = exec(state, QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c WHERE %1 AND c.relkind IN ('r', 'v')").arg(schema));
    while (rel.next()) {
        c.stored.insert(rel.value(0).toString());
        c.isTable.insert(rel.value(0).toString(), rel.value(1).toString() == QLatin1String("r"));
    }
    QSqlQuery cols = exec(state, QStringLiteral(
        "SELECT c.oid, a.attnum, a.attname, t.typname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "JOIN pg_type t ON t.oid = a.atttypid WHERE %1 AND c.relkind IN ('r', 'v') AND a.attnum > 0 AND NOT a.attisdropped").arg(schema));
    while (cols.next()) {
        c.stored.insert(cols.value(2).toString());
        const QString type = cols.value(3).toString();
        if (type == QLatin1String("yesno"))
            c.declared.insert(columnKey(cols.value(0).toUInt(), cols.value(1).toInt()), QStringLiteral("BOOLEAN"));
        else if (type == QLatin1String("datetime"))
            c.declared.insert(columnKey(cols.value(0).toUInt(), cols.value(1).toInt()), QStringLiteral("DATETIME"));
    }
    QSqlQuery keys = exec(state, QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] "
        "WHERE %1 AND i.indisprimary AND i.indnatts = 1 AND a.atttypid IN ('integer'::regtype, 'bigint'::regtype, 'smallint'::regtype)")
        .arg(schema));
    while (keys.next())
        c.keyColumn.insert(keys.value(0).toString(), keys.value(1).toString());
    c.loaded = true;
    return c;
}

QString storedName(ConnectionState& state, const QString& name) {
    const QString plain = detail::unquote(name);
    const ServerCatalogue& c = catalogue(state);
    if (c.stored.contains(plain))
        return plain;
    return plain.toLower();
}

QString spelling(ConnectionState& state, const QString& stored, const QHash<QString, QString>& inStatement) {
    if (stored != stored.toLower())
        return stored;  // quoted when made: kept as it was written
    if (const auto it = inStatement.constFind(stored); it != inStatement.cend())
        return *it;
    const ServerCatalogue& c = catalogue(state);
    return c.spelling.value(stored, stored);
}

QStringList fieldNames(ConnectionState& state, const QSqlQuery& query) {
    const QSqlRecord record = query.record();
    const QHash<QString, QString> inStatement = spellingsIn(query.lastQuery());
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << spelling(state, record.fieldName(i), inStatement);
    return names;
}

std::vector<QString> declaredTypes(ConnectionState& state, const QSqlQuery& query) {
    const int count = query.record().count();
    std::vector<QString> types(static_cast<size_t>(count));
    const PGresult* result = resultOf(query);
    if (!result)
        return types;
    const ServerCatalogue& c = catalogue(state);
    for (int i = 0; i < count && i < PQnfields(result); ++i) {
        const Oid table = PQftable(result, i);
        if (table != InvalidOid)
            types[static_cast<size_t>(i)] = c.declared.value(columnKey(table, PQftablecol(result, i)));
    }
    return types;
}

QString keyColumn(ConnectionState& state, const QString& table) {
    return catalogue(state).keyColumn.value(storedName(state, table));
}

bool isTable(ConnectionState& state, const QString& name) {
    return catalogue(state).isTable.value(storedName(state, name), false);
}

QStringList relationNames(ConnectionState& state, bool tables) {
    QStringList names;
    const ServerCatalogue& c = catalogue(state);
    for (auto it = c.isTable.cbegin(); it != c.isTable.cend(); ++it)
        if (it.value() == tables && !it.key().startsWith(QLatin1String("plankora_")))
            names << spelling(state, it.key(), {});
    names.sort(Qt::CaseInsensitive);
    return names;
}

// ---------------------------------------------------------------------------
// Translating

namespace {

Translation translate(ConnectionState& state, const QString& sql) {
    const QString word = firstWord(sql);
    static const QRegularExpression createTable(QStringLiteral(R"(^\s*CREATE\s+TABLE\b)"), QRegularExpression::CaseInsensitiveOption);
    if (createTable.match(sql).hasMatch())
        return translateCreateTable(sql);
    static const QRegularExpression addColumn(QStringLiteral(R"(^(\s*ALTER\s+TABLE\s+\S+\s+ADD\s+(?:COLUMN\s+)?)(.*)$)"),
                                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (const auto m = addColumn.match(sql); m.hasMatch()) {
        std::optional<Key> key;
        return {m.captured(1) + mapColumn(m.captured(2), key), {}, {}};
    }

    Translation t{sql, {}, {}};
    static const QRegularExpression nocase(QStringLiteral(R"(\s+COLLATE\s+NOCASE\b)"), QRegularExpression::CaseInsensitiveOption);
    t.sql.remove(nocase);
    static const QRegularExpression orIgnore(QStringLiteral(R"(^(\s*INSERT)\s+OR\s+IGNORE\b)"), QRegularExpression::CaseInsensitiveOption);
    if (orIgnore.match(t.sql).hasMatch()) {
        t.sql.replace(orIgnore, QStringLiteral("\\1"));
        t.sql += QStringLiteral(" ON CONFLICT DO NOTHING");
    }
    // The file engine's IS compares with a value as = does, Null included.
    static const QRegularExpression isValue(QStringLiteral(R"(\bIS\s+(NOT\s+)?\?)"), QRegularExpression::CaseInsensitiveOption);
    for (auto m = isValue.match(t.sql); m.hasMatch(); m = isValue.match(t.sql, m.capturedStart() + 1)) {
        const bool negated = m.capturedLength(1) > 0;
        t.sql.replace(m.capturedStart(), m.capturedLength(),
                      negated ? QStringLiteral("IS DISTINCT FROM ?") : QStringLiteral("IS NOT DISTINCT FROM ?"));
    }
    // The file engine's LIKE ignores letter case.
    t.sql = replaceWords(t.sql, [](const QString& w) {
        return w.compare(QLatin1String("LIKE"), Qt::CaseInsensitive) == 0 ? QStringLiteral("ILIKE") : QString();
    });
    // The file engine finds a quoted name whatever its letter case; the
    // server only as the name was made. A quoted name the server knows only
    // folded (made unquoted) is given folded.
    t.sql = replaceWords(t.sql, [&state](const QString& w) {
        if (!w.startsWith(QLatin1Char('"')))
            return QString();
        const QString plain = detail::unquote(w);
        const QString folded = plain.toLower();
        if (folded == plain)
            return QString();
        const ServerCatalogue& c = catalogue(state);
        return !c.stored.contains(plain) && c.stored.contains(folded) ? quoteIdentifier(folded) : QString();
    });

    if (word == QLatin1String("INSERT") && !t.sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive)) {
        static const QRegularExpression into(QStringLiteral(R"(^\s*INSERT\s+INTO\s+("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_]*))"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (const auto m = into.match(t.sql); m.hasMatch()) {
            const QString key = keyColumn(state, m.captured(1));
            if (!key.isEmpty()) {
                t.returningKey = key;
                t.sql += QStringLiteral(" RETURNING ") + quoteIdentifier(key);
            }
        }
    }
    return t;
}

// Keeps the program's spelling of the names a definition makes, so rows read
// back name their columns as the program wrote them.
void rememberSpellings(ConnectionState& state, const QString& sql) {
    const auto names = spellingsIn(sql);
    if (names.isEmpty())
        return;
    QVariantList folded, spelled;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        folded << it.key();
        spelled << it.value();
    }
    QSqlQuery q(state.connection());
    q.prepare(QStringLiteral("INSERT INTO plankora_names (folded, name) SELECT * FROM unnest(?::text[], ?::text[]) "
                             "ON CONFLICT (folded) DO NOTHING"));
    auto array = [](const QVariantList& values) {
        QStringList quoted;
        for (const auto& v : values)
            quoted << QLatin1Char('"') + v.toString().replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
        return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
    };
    q.bindValue(0, array(folded));
    q.bindValue(1, array(spelled));
    if (!q.exec())
        throw errorFor(state, q.lastError(), q.lastQuery());
}

bool connectionLost(ConnectionState& state, const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
        code == QLatin1String("57P03"))
        return true;
    if (!state.open)
        return true;
    if (PGconn* conn = handleOf(state.connection()))
        return PQstatus(conn) != CONNECTION_OK;
    return error.type() == QSqlError::ConnectionError;
}

void applySessionSettings(ConnectionState& state) {
    exec(state, QStringLiteral("SET client_min_messages = warning"));
    exec(state, QStringLiteral("SET lock_timeout = %1").arg(state.busyTimeoutMs));
    if (state.readOnly)
        exec(state, QStringLiteral("SET default_transaction_read_only = on"));
}

void connect(ConnectionState& state) {
    QSqlDatabase db = QSqlDatabase::database(state.connectionName, false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), state.connectionName);
    const ServerAddress& address = *state.server;
    db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    db.setUserName(address.role);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Plankora"));
    if (!db.open()) {
        const QString text = db.lastError().text().trimmed();
        throw DbError(err::ServerUnreachable,
                      QStringLiteral("Could not reach the dealer database %1: %2").arg(address.describe(), text));
    }
    state.open = true;
    state.lost = false;
    applySessionSettings(state);
}

void reconnectIfLost(ConnectionState& state) {
    if (!state.lost)
        return;
    if (state.depth > 0)
        throw DbError(err::ServerUnreachable,
                      QStringLiteral("The connection to the dealer database %1 was lost; what was being saved was not saved.")
                          .arg(state.server->describe()));
    {
        QSqlDatabase db = QSqlDatabase::database(state.connectionName, false);
        db.close();
    }
    state.open = true;  // connection() hands out the handle to reopen
    try {
        connect(state);
    } catch (...) {
        state.lost = true;
        throw;
    }
    forgetCatalogue(state);
}

// Marks a lost connection and words the error for the operator.
DbError failure(ConnectionState& state, const QSqlError& error, const QString& sql) {
    if (connectionLost(state, error)) {
        state.lost = true;
        return DbError(err::ServerUnreachable,
                       QStringLiteral("The connection to the dealer database %1 was lost: %2")
                           .arg(state.server->describe(), error.text().trimmed()));
    }
    return errorFor(state, error, sql);
}

}  // namespace

void open(ConnectionState& state, const OpenOptions& options) {
    state.busyTimeoutMs = options.busyTimeoutMs;
    state.readOnly = options.readOnly;
    try {
        connect(state);
        if (options.create && !options.readOnly)
            prepareDatabase(state);
    } catch (...) {
        state.close();
        throw;
    }
}

void prepareDatabase(ConnectionState& state) {
    QSqlQuery made = exec(state, QStringLiteral("SELECT to_regclass('plankora_file') IS NOT NULL"));
    if (made.next() && made.value(0).toBool())
        return;
    exec(state, QStringLiteral("BEGIN"));
    try {
        exec(state, QLatin1String(kWriteLock));
        exec(state, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"));
        exec(state, QStringLiteral("CREATE DOMAIN yesno AS smallint"));
        exec(state, QStringLiteral("CREATE DOMAIN datetime AS text"));
        exec(state, QStringLiteral("CREATE TABLE plankora_file (application_id integer NOT NULL, user_version integer NOT NULL)"));
        exec(state, QStringLiteral("INSERT INTO plankora_file VALUES (0, 0)"));
        exec(state, QStringLiteral("CREATE TABLE plankora_names (folded text PRIMARY KEY, name text NOT NULL)"));
        exec(state, QStringLiteral("CREATE TABLE plankora_keys (table_name text PRIMARY KEY, last_key bigint NOT NULL)"));
        exec(state, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery(state.connection()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    forgetCatalogue(state);
}

QSqlQuery run(ConnectionState& state, const QString& sql, const QVariantList& params, qint64* insertedKey) {
    reconnectIfLost(state);
    const QString word = firstWord(sql);
    if (word == QLatin1String("PRAGMA"))
        throw DbError(err::General, QStringLiteral("'%1' is for database files, not for a server.").arg(sql));
    // A database is made or dropped outside any transaction.
    static const QRegularExpression wholeDatabase(QStringLiteral(R"(^\s*(CREATE|DROP)\s+DATABASE\b)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (wholeDatabase.match(sql).hasMatch())
        return exec(state, sql);
    if (params.size() > parameterCount(sql))
        throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql));
    const Translation t = translate(state, sql);
    const bool definition = isDefinition(word);
    const bool ownTransaction = state.depth == 0 && isWrite(word) && !state.readOnly;

    auto step = [&](const QString& text) {
        QSqlQuery q(state.connection());
        if (!q.exec(text))
            throw failure(state, q.lastError(), text);
    };
    auto abandon = [&] {
        QSqlQuery q(state.connection());
        if (ownTransaction)
            q.exec(QStringLiteral("ROLLBACK"));
        else if (state.depth > 0 && !state.lost)
            q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint)));
    };

    if (ownTransaction) {
        step(QStringLiteral("BEGIN"));
        try {
            step(QLatin1String(kWriteLock));
        } catch (...) {
            abandon();
            throw;
        }
    } else if (state.depth > 0) {
        step(QStringLiteral("SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint)));
    }

    QSqlQuery query(state.connection());
    try {
        if (!execute(query, t.sql, params))
            throw failure(state, query.lastError(), t.sql);
        for (const QString& after : t.after)
            step(after);
        if (definition && word != QLatin1String("DROP"))
            rememberSpellings(state, sql);
        if (!t.returningKey.isEmpty()) {
            // Several rows: the last one's key, as the file engine keeps it.
            while (query.next())
                if (insertedKey)
                    *insertedKey = query.value(0).toLongLong();
        }
        if (ownTransaction)
            step(QStringLiteral("COMMIT"));
        else if (state.depth > 0)
            step(QStringLiteral("RELEASE SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint)));
    } catch (...) {
        abandon();
        throw;
    }
    if (definition)
        forgetCatalogue(state);
    return query;
}

void checkStatement(ConnectionState& state, const QString& sql) {
    reconnectIfLost(state);
    const Translation t = translate(state, sql);
    const bool inTransaction = state.depth > 0;
    if (inTransaction)
        exec(state, QStringLiteral("SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint)));
    QSqlQuery probe(state.connection());
    const bool ok = probe.prepare(t.sql);
    const QSqlError error = probe.lastError();
    probe.clear();
    if (inTransaction)
        exec(state, ok ? QStringLiteral("RELEASE SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint))
                       : QStringLiteral("ROLLBACK TO SAVEPOINT %1").arg(QLatin1String(kStatementSavepoint)));
    if (!ok)
        throw failure(state, error, t.sql);
}

void begin(ConnectionState& state) {
    reconnectIfLost(state);
    exec(state, QStringLiteral("BEGIN"));
    if (!state.readOnly) {
        try {
            exec(state, QLatin1String(kWriteLock));
        } catch (const DbError&) {
            QSqlQuery(state.connection()).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

void end(ConnectionState& state, const QString& sql) {
    if (state.lost) {
        // The server ended the transaction with the connection: what was to
        // be kept was not.
        if (sql.startsWith(QLatin1String("ROLLBACK")))
            return;
        throw DbError(err::ServerUnreachable,
                      QStringLiteral("The connection to the dealer database %1 was lost; nothing of this save was written.")
                          .arg(state.server->describe()));
    }
    QSqlQuery q(state.connection());
    if (!q.exec(sql))
        throw failure(state, q.lastError(), sql);
}

DbError errorForState(const QString& sqlState, const QString& text, const QString& sql) {
    int number = err::General;
    if (sqlState == QLatin1String("23505"))
        number = err::DuplicateKey;
    else if (sqlState == QLatin1String("23503"))
        number = firstWord(sql) == QLatin1String("DELETE") || text.contains(QLatin1String("is still referenced"))
                     ? err::HasRelatedRecords
                     : err::RelatedRecordRequired;
    else if (sqlState == QLatin1String("23502"))
        number = err::FieldRequired;
    else if (sqlState == QLatin1String("23514"))
        number = err::ValidationRule;
    else if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01"))
        return busyError();  // the lock was not had within the wait, or the wait would never end
    else if (sqlState == QLatin1String("40001"))
        number = err::WriteConflict;
    else if (sqlState == QLatin1String("25006") || sqlState == QLatin1String("42501"))
        number = err::ReadOnly;
    else if (sqlState == QLatin1String("42P01"))
        number = err::NoSuchTable;
    else if (sqlState == QLatin1String("42703"))
        number = err::TooFewParameters;
    else if (sqlState == QLatin1String("42601"))
        number = err::SyntaxError;
    else if (sqlState == QLatin1String("53100"))
        number = err::DiskError;
    else if (sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P")))
        number = err::ServerUnreachable;
    return DbError(number, text);
}

}  // namespace detail::server
}  // namespace plankora::db
