#pragma once

// What the layer keeps of a server database's own catalogue
// (ServerCatalogue.cpp): the names as the server keeps them and as the
// program spells them, each column's declared kind, each table's key. It is
// read once and kept until the schema changes: by this connection, by
// another workstation (which tells every connection when it commits a
// change), or by a new connection.

#include "core/db/Engine.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace plankora::db::server {

class Catalogue {
public:
    // The rows of one statement.
    using Rows = std::vector<QVariantList>;
    // Runs statements of the layer's own together, in one round trip, and
    // gives each one's rows. With lastMayFail, the last statement may be
    // refused: it then has no rows, and the others stand.
    using Reader = std::function<std::vector<Rows>(const QStringList& statements, bool lastMayFail)>;
    // changed tells whether the schema changed since it was last asked.
    Catalogue(Reader reader, std::function<bool()> changed) : read_(std::move(reader)), changed_(std::move(changed)) {}

    // Reads it all again at its next use.
    void forget() { loaded_ = false; }
    // Reads it all now (a new session reads it with its set-up).
    void load();

    // A name as the server keeps it: as written when it was made quoted,
    // else folded to lower case.
    QString storedName(const QString& name);
    // The program's spelling of a name the server keeps folded.
    QString spelling(const QString& stored);
    // Whether the server knows a table or view of exactly this name.
    bool knows(const QString& stored);
    QString keyColumn(const QString& table);
    bool isTable(const QString& name);
    bool isView(const QString& name);
    QStringList relationNames(bool tables);
    // BOOLEAN or DATETIME for a column of those kinds, by the table's
    // identity and the column's number; empty for any other.
    QString declaredType(unsigned table, int column);
    // Whether the column, by the table's identity and its number, is one of
    // the tables and views read.
    bool knowsColumn(unsigned table, int column);

    // The database's own two values (plankora_file), as read with the rest;
    // none when it has none or they were not read.
    std::optional<int> fileValue(FileValue which);

    // A table's columns and an index's columns as the engine read them,
    // kept with the rest and forgotten with it: a table opened again reads
    // none of the server's catalogue. None kept, null.
    const std::vector<ColumnInfo>* keptColumns(const QString& stored);
    void keepColumns(const QString& stored, std::vector<ColumnInfo> columns) { columns_.insert(stored, std::move(columns)); }
    const QStringList* keptIndex(const QString& stored, const QString& indexName);
    void keepIndex(const QString& stored, const QString& indexName, QStringList columns) {
        indexes_.insert(indexKey(stored, indexName), std::move(columns));
    }

private:
    static QString indexKey(const QString& stored, const QString& indexName) { return stored + QLatin1Char('\n') + indexName; }
    // Loads what is not loaded or has changed on the server since.
    void loadIfStale() {
        if (changed_())
            loaded_ = false;
        if (!loaded_)
            load();
    }

    Reader read_;
    std::function<bool()> changed_;
    bool loaded_ = false;
    QHash<QString, QString> spelling_;   // folded name -> the program's spelling
    QSet<QString> stored_;               // names exactly as the server keeps them
    QHash<QString, QString> keyColumn_;  // stored table name -> its integer key column
    QHash<quint64, QString> declared_;   // (table oid, column number) -> BOOLEAN or DATETIME
    QSet<quint64> columnsRead_;          // (table oid, column number) of every column read
    QHash<QString, bool> isTable_;       // stored name -> table (true) or view (false)
    QHash<QString, std::vector<ColumnInfo>> columns_;  // stored table name -> its columns
    QHash<QString, QStringList> indexes_;              // indexKey -> the index's columns
    std::optional<int> userVersion_, applicationId_;
};

}  // namespace plankora::db::server
