#include "core/db/Rows.h"

#include "core/db/Recordset.h"

namespace plankora::db {

std::vector<Row> rowsOf(Database& database, const QString& sql, const QVariantList& params) {
    std::vector<Row> out;
    auto rs = database.openRecordset(sql, params, RecordsetType::Snapshot);
    const QStringList names = rs.fieldNames();
    while (!rs.eof()) {
        Row row;
        for (const auto& name : names)
            row.insert(name, rs.value(name));
        out.push_back(std::move(row));
        rs.moveNext();
    }
    return out;
}

QVariant scalar(Database& database, const QString& sql, const QVariantList& params) {
    auto rs = database.openRecordset(sql, params, RecordsetType::Snapshot);
    return rs.eof() ? QVariant() : rs.value(0);
}

}  // namespace plankora::db
