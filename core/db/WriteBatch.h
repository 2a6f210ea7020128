#pragma once

#include "Database.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <vector>

namespace plankora::db {

// Writes sent together and answered together: on a server the whole batch
// goes in one round trip (the statements sent one after another without
// waiting for each answer), on a file each runs as it comes at flush(). A
// batch is all or nothing: it runs in a savepoint of the transaction open,
// or in a transaction of its own outside one, so a refusal keeps none of
// it. What each write gave back (the rows it affected, the key an INSERT
// ... RETURNING key gave) reaches its function once flush() has run them
// all, in the order they were added; nothing runs before, and nothing is
// written when the batch goes out of scope unflushed.
//
//     WriteBatch batch(dealer);
//     for (const auto& line : lines)
//         batch.insert("INSERT INTO PODetails (...) VALUES (?, ?) RETURNING PODetailsID", {...},
//                      [line](qint64 key) { line->takeKey(key); });
//     batch.flush();
class WriteBatch {
public:
    // Whether the writes stand or fall together. Each on its own: where
    // the engine writes each one as it comes (a file), a refusal keeps those
    // before it, as writes sent one by one do; a server sends and keeps
    // them together all the same (for writes that are the program's own
    // bookkeeping, the record locks).
    enum class Together { AllOrNothing, EachOnItsOwn };
    explicit WriteBatch(Database database, Together together = Together::AllOrNothing);

    // An INSERT, UPDATE or DELETE; rows, when given, takes the rows it
    // affected.
    void execute(const QString& sql, const QVariantList& params, std::function<void(int rows)> rows = {});
    // An INSERT ... RETURNING key; key takes the key of the (last) row it
    // added, 0 when it added none.
    void insert(const QString& sql, const QVariantList& params, std::function<void(qint64 key)> key = {});
    // A SELECT among the writes, where what it reads is wanted in the same
    // round trip (what a write checks, say); rows takes its rows, each
    // cell typed as a Cursor types it.
    void read(const QString& sql, const QVariantList& params, std::function<void(const std::vector<QVariantList>& rows)> rows);

    bool empty() const { return writes_.empty(); }
    int size() const { return static_cast<int>(writes_.size()); }

    // Runs what was added, then hands each write's answer to its function.
    // A refusal raises the DbError its statement would have raised alone,
    // with none of the batch kept; the batch is empty afterwards either way.
    void flush();

private:
    struct Write {
        QString sql;
        QVariantList params;
        std::function<void(int)> rows;
        std::function<void(qint64)> key;
        bool returnsKey;
        std::function<void(const std::vector<QVariantList>&)> read;
    };

    Database db_;
    Together together_;
    std::vector<Write> writes_;
};

}  // namespace plankora::db
