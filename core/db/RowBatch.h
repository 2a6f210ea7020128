#pragma once

#include "Database.h"
#include "Statement.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace plankora::db {

// Rows added to one table by an INSERT of many rows at a time, for the
// writes that add many rows in a row: on a server a round trip a batch
// instead of one a row. Rows are written as the batch fills and by flush();
// nothing is written when the batch goes out of scope unflushed.
//
//     RowBatch linked(dealer, "INSERT INTO CatalogueLinked (Kind, DealerID)", 2, " ON CONFLICT DO NOTHING");
//     linked.add({kind, id});
//     linked.flush();
class RowBatch {
public:
    // head: the INSERT up to its VALUES; tail: what follows the rows.
    RowBatch(Database database, QString head, int columns, QString tail = {});

    void add(const QVariantList& row);
    void flush();

private:
    QString sqlFor(int rows) const;

    static constexpr int kRows = 128;  // a full batch's rows, written through one statement prepared once

    Database db_;
    QString head_;
    int columns_;
    QString tail_;
    QVariantList pending_;
    std::optional<Statement> full_;
};

}  // namespace plankora::db
