/*
 * Queues writes and reads, hands them to the engine as one batch at flush(), then passes each
 * answer to its callback. The queued writes and the engine's batch are parallel lists, so the same
 * index must mean the same statement in both.
 */
#include "WriteBatch.h"

#include "detail.h"

#include <utility>

namespace plankora::db {

WriteBatch::WriteBatch(Database database, Together together) : db_(std::move(database)), together_(together) {}

void WriteBatch::execute(const QString& sql, const QVariantList& params, std::function<void(int rows)> rows) {
    writes_.push_back({sql, params, std::move(rows), {}, false, {}});
}

void WriteBatch::insert(const QString& sql, const QVariantList& params, std::function<void(qint64 key)> key) {
    writes_.push_back({sql, params, {}, std::move(key), true, {}});
}

void WriteBatch::read(const QString& sql, const QVariantList& params, std::function<void(const std::vector<QVariantList>&)> rows) {
    writes_.push_back({sql, params, {}, {}, false, std::move(rows)});
}

void WriteBatch::flush() {
    if (writes_.empty())
        return;
    // Emptied before anything runs, so the queue is clear even after a throw, and a callback may
    // queue new writes without disturbing the loop below.
    std::vector<Write> writes = std::exchange(writes_, {});
    ConnectionState& state = db_.state();
    std::vector<BatchedWrite> batch;
    batch.reserve(writes.size());
    for (Write& write : writes) {
        detail::note(state, write.sql);
        BatchedWrite batched{std::move(write.sql), std::move(write.params), write.returnsKey};
        batched.read = static_cast<bool>(write.read);
        batched.answerWanted = write.rows || write.key || write.read;
        batch.push_back(std::move(batched));
    }
    // One change stored, or one more write of the open transaction; also
    // when a refusal stopped the writes, for those it kept.
    const auto countKept = [&] {
        qint64 rows = 0;
        // Reads are left out: kept writes of 2 and 3 rows beside a read count as 5.
        for (const BatchedWrite& write : batch)
            if (write.kept && !write.read)
                rows += write.rows;
        detail::wrote(state, rows);
    };
    try {
        state.engineOf().runBatch(batch, together_ == Together::EachOnItsOwn);
    } catch (...) {
        countKept();
        throw;
    }
    countKept();
    // Reached only when runBatch did not throw. A callback that throws stops the later ones,
    // though the writes are already counted.
    for (size_t i = 0; i < batch.size(); ++i) {
        if (writes[i].rows)
            writes[i].rows(batch[i].rows);
        if (writes[i].key)
            writes[i].key(batch[i].key);
        if (writes[i].read)
            writes[i].read(batch[i].cells);
    }
}

}  // namespace plankora::db
