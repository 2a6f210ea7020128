#include "ServerForms.h"

#include "Database.h"
#include "SqlText.h"


namespace plankora::db::server {

namespace {

QString typeOf(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Boolean: return QStringLiteral("yesno");
    case FieldType::Byte:
    case FieldType::Integer: return QStringLiteral("SMALLINT");
    case FieldType::Long: return QStringLiteral("INTEGER");
    case FieldType::Currency: return QStringLiteral("NUMERIC(19,4)");
    case FieldType::Single:
    case FieldType::Double: return QStringLiteral("DOUBLE PRECISION");
    case FieldType::Date: return QStringLiteral("datetime");
    // Text that ignores letter case when compared, as the file's NOCASE.
    case FieldType::Text:
    case FieldType::Memo: return QStringLiteral("CITEXT");
    case FieldType::Binary: return QStringLiteral("BYTEA");
    case FieldType::Variant: return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString columnDefinition(const FieldDef& field, bool inTableKey, const std::function<QString(const QString&)>& stored) {
    QString decl = quoteIdentifier(nameForNew(field.name)) + QLatin1Char(' ') + typeOf(field);
    if (field.primaryKey && !inTableKey)
        decl += QStringLiteral(" PRIMARY KEY");
    decl += columnRules(field, stored);
    return decl;
}

// The trigger that gives a new row its key when the statement names none,
// as the file gives one: the highest of the table's rows, or for a key that
// is never given twice the one plankora_keys remembers from rows deleted
// since, plus one. It reads the table by the name it has when it runs, so a
// table built anew and renamed keeps it.
QStringList keyTrigger(const QString& table, const QString& column, bool neverTwice) {
    const QString function = quoteIdentifier(QStringLiteral("plankora_key_") + table);
    const QString remembered =
        neverTwice ? QStringLiteral("    v := greatest(v, coalesce((SELECT last_key FROM plankora_keys WHERE table_name = TG_TABLE_NAME), 0));\n")
                   : QString();
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nDECLARE v bigint;\nBEGIN\n"
                           "  IF NEW.%2 IS NULL THEN\n"
                           "    EXECUTE format('SELECT coalesce(max(%I), 0) FROM %I.%I', '%3', TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO v;\n"
                           "%4    NEW.%2 := v + 1;\n"
                           "  END IF;\n  RETURN NEW;\nEND $$")
                .arg(function, quoteIdentifier(column), column, remembered),
            QStringLiteral("CREATE TRIGGER plankora_key BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
                .arg(quoteIdentifier(table), function)};
}

// The trigger that remembers the highest key of the rows a DELETE takes
// when it is above every key left in the table, once per statement.
QStringList keptKeyTrigger(const QString& table, const QString& column) {
    const QString function = quoteIdentifier(QStringLiteral("plankora_kept_") + table);
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$\nDECLARE gone_max bigint; left_max bigint;\n"
                           "BEGIN\n"
                           "  SELECT max(%2) INTO gone_max FROM gone;\n"
                           "  EXECUTE format('SELECT max(%I) FROM %I.%I', '%3', TG_TABLE_SCHEMA, TG_TABLE_NAME) INTO left_max;\n"
                           "  IF gone_max > coalesce(left_max, 0) THEN\n"
                           "    INSERT INTO plankora_keys (table_name, last_key) VALUES (TG_TABLE_NAME, gone_max)\n"
                           "      ON CONFLICT (table_name) DO UPDATE SET last_key = greatest(plankora_keys.last_key, EXCLUDED.last_key);\n"
                           "  END IF;\n  RETURN NULL;\nEND $$")
                .arg(function, quoteIdentifier(column), column),
            QStringLiteral("CREATE TRIGGER plankora_kept AFTER DELETE ON %1 REFERENCING OLD TABLE AS gone FOR EACH STATEMENT"
                           " EXECUTE FUNCTION %2()")
                .arg(quoteIdentifier(table), function)};
}

}  // namespace

QString nameForNew(const QString& name) { return sql::needsQuotes(name) ? name : name.toLower(); }

QStringList createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey,
                        const std::function<QString(const QString&)>& stored) {
    const QString name = nameForNew(table);
    QStringList parts;
    const FieldDef* key = nullptr;
    for (const auto& field : fields) {
        parts << columnDefinition(field, !primaryKey.isEmpty(), stored);
        if (field.primaryKey && primaryKey.isEmpty() && field.type == FieldType::Long)
            key = &field;
    }
    if (!primaryKey.isEmpty()) {
        QStringList columns;
        for (const auto& column : primaryKey)
            columns << quoteIdentifier(nameForNew(column));
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(columns.join(QStringLiteral(", ")));
    }
    QStringList statements{QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(name), parts.join(QStringLiteral(", ")))};
    if (key) {
        const QString column = nameForNew(key->name);
        statements += keyTrigger(name, column, key->autoIncrement);
        if (key->autoIncrement)
            statements += keptKeyTrigger(name, column);
    }
    return statements;
}

QString addColumn(const QString& storedTable, const FieldDef& field, const std::function<QString(const QString&)>& stored) {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteIdentifier(storedTable), columnDefinition(field, false, stored));
}

QStringList databaseSetup() {
    return {QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
            // Yes/no values are stored as on the file, a small number
            // (0 or not 0); dates as ISO text.
            QStringLiteral("CREATE DOMAIN yesno AS smallint"),
            QStringLiteral("CREATE DOMAIN datetime AS text"),
            // The schema version and kind the file keeps in its header.
            QStringLiteral("CREATE TABLE plankora_file (application_id integer NOT NULL, user_version integer NOT NULL)"),
            QStringLiteral("INSERT INTO plankora_file VALUES (0, 0)"),
            // The program's spelling of the names the server keeps folded.
            QStringLiteral("CREATE TABLE plankora_names (folded text PRIMARY KEY, name text NOT NULL)"),
            // The highest key of rows deleted since, for keys never given twice.
            QStringLiteral("CREATE TABLE plankora_keys (table_name text PRIMARY KEY, last_key bigint NOT NULL)"),
            QString::fromLatin1(kMarkRecordTable),
            // Moved by every change of the schema (ServerEngine.cpp).
            QStringLiteral("CREATE SEQUENCE plankora_schema_generation")};
}

QStringList databaseTeardown(bool withCitext) {
    QStringList statements = {QStringLiteral("DROP SEQUENCE IF EXISTS plankora_schema_generation"),
                              QStringLiteral("DROP TABLE IF EXISTS plankora_marks"), QStringLiteral("DROP TABLE plankora_keys"), QStringLiteral("DROP TABLE plankora_names"),
                              QStringLiteral("DROP TABLE plankora_file"), QStringLiteral("DROP DOMAIN datetime"),
                              QStringLiteral("DROP DOMAIN yesno")};
    // Without CASCADE: anything else that came to rest on it keeps it.
    if (withCitext)
        statements << QStringLiteral("DROP EXTENSION citext");
    return statements;
}

}  // namespace plankora::db::server
