#pragma once

#include "Database.h"
#include "Fields.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace plankora::db {

enum class SeekOp { Equal, GreaterOrEqual, Greater, LessOrEqual, Less };

// The rows of a table or a query with a current position, in the manner the
// program's classes walk them: move, read fields, edit, add and delete.
//
// Field values come back typed by the column's declared type: Yes/No columns
// as bool (any non-zero value is true), date columns as QDateTime (QDate for a
// date without time), everything else as stored.
class Recordset : public Fields {
public:
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset() override;

    // Navigation. A new recordset stands on its first row.
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    int recordCount() const;
    int absolutePosition() const;

    // Field access on the current row.
    QVariant value(const QString& field) const;
    QVariant value(int index) const override;
    QVariant operator[](const QString& field) const { return value(field); }
    using Fields::isNull;
    bool isNull(const QString& field) const { return value(field).isNull(); }
    QStringList fieldNames() const;
    int fieldIndex(const QString& field) const override;  // -1 when absent

    // Table recordsets: choose the index for Seek, by its name ("PrimaryKey"
    // is the table's key), and find a row by the values of its columns.
    void setIndex(const QString& indexName);
    QString index() const;
    bool seek(const QVariantList& keys, SeekOp op = SeekOp::Equal);
    bool noMatch() const;

    // Finds the first row, from the top, whose field equals the value (text
    // compared without regard to letter case).
    bool findFirst(const QString& field, const QVariant& value);
    bool findFirst(const std::function<bool(const Recordset&)>& predicate);

    // Editing.
    void addNew();
    void edit();
    void setValue(const QString& field, const QVariant& value);
    // Writes the row; after an AddNew the recordset stays where it was and
    // newKey() gives the key (row id) of the added row. The row written is
    // read back as stored, unless the caller is done with the recordset
    // (Reread::No).
    enum class Reread { Yes, No };
    void update(Reread reread = Reread::Yes);
    // The same, the row not read back, but the column given back by the
    // write itself (its value as stored, in the same round trip):
    // returned() then holds it.
    void updateReturning(const QString& column);
    QVariant returned() const;
    void cancelUpdate();
    void deleteCurrent();
    bool isEditing() const;
    std::optional<qint64> newKey() const;
    bool isUpdatable() const;

    // Reads the rows again (after others may have changed them).
    void requery();

    void close();

private:
    friend class Database;
    friend class QueryDef;
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);
    static Recordset makeTable(const Database& db, const QString& table);
    static Recordset makeQuery(const Database& db, const QString& sql, const QVariantList& params,
                               RecordsetType type);
    std::unique_ptr<Impl> d;
};

}  // namespace plankora::db
