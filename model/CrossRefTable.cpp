/*
 * Finds the first row of a table held in memory whose field matches a value, and then reads fields
 * of that row. findFirst leaves the row's index in current_ and value reads through it, so a find
 * has to succeed before the first read.
 */
#include "CrossRefTable.h"

#include "core/db/DbError.h"

namespace plankora {

namespace {

// Numbers compare as numbers, whatever their type; texts without regard to
// letter case; a Null equals nothing.
bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return false;
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool CrossRefTable::findFirst(const QString& field, const QVariant& value) {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (sameValue(rows_[i].value(field), value)) {
            current_ = i;
            return true;
        }
    // A find without a match leaves current_ as it was, so value still reads the row found before.
    return false;
}

QVariant CrossRefTable::value(const QString& field) const {
    if (!current_)
        throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    const auto& row = rows_[*current_];
    if (!row.contains(field))
        throw db::DbError(db::err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(field));
    return row.value(field);
}

}  // namespace plankora
