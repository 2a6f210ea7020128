#include "RowBatch.h"

#include <QStringList>

#include <utility>

namespace plankora::db {

RowBatch::RowBatch(Database database, QString head, int columns, QString tail)
    : db_(std::move(database)), head_(std::move(head)), columns_(columns), tail_(std::move(tail)) {}

QString RowBatch::sqlFor(int rows) const {
    const QString row = QStringLiteral("(") + QStringLiteral("?, ").repeated(columns_ - 1) + QStringLiteral("?)");
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    return head_ + QStringLiteral(" VALUES ") + values.join(QStringLiteral(", ")) + tail_;
}

void RowBatch::add(const QVariantList& row) {
    pending_ << row;
    if (pending_.size() == kRows * columns_) {
        if (!full_)
            full_.emplace(db_, sqlFor(kRows));
        full_->execute(pending_);
        pending_.clear();
    }
}

void RowBatch::flush() {
    // What is left, in batches of powers of two: a handful of statements,
    // each kept prepared by the connection.
    int rows = static_cast<int>(pending_.size()) / columns_;
    qsizetype at = 0;
    for (int size = kRows / 2; rows > 0; size /= 2) {
        if (rows < size)
            continue;
        db_.execute(sqlFor(size), pending_.mid(at, static_cast<qsizetype>(size) * columns_));
        at += static_cast<qsizetype>(size) * columns_;
        rows -= size;
    }
    pending_.clear();
}

}  // namespace plankora::db
