#pragma once

#include "core/db/Rows.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace plankora {

// A translation table as the job import and the import filter read it: the
// rows of the workstation's translation file with the links between them and
// the dealer's rows as the dealer database holds them, searched as a
// recordset is (the first row from the top whose field equals the value,
// text compared without regard to letter case) and read at the row found.
class CrossRefTable {
public:
    explicit CrossRefTable(std::vector<db::Row> rows) : rows_(std::move(rows)) {}

    bool findFirst(const QString& field, const QVariant& value);
    // A field of the row found; NoCurrentRecord before a find that found one.
    QVariant value(const QString& field) const;

private:
    std::vector<db::Row> rows_;
    std::optional<size_t> current_;
};

}  // namespace plankora
