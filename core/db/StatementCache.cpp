/*
 * Keeps prepared statements by their exact text and, when full, drops the one made earliest,
 * however recently it was used.
 */
#include "StatementCache.h"

#include "Engine.h"

namespace plankora::db {

StatementCache::~StatementCache() = default;

PreparedStatement& StatementCache::get(const QString& sql, const std::function<std::unique_ptr<PreparedStatement>()>& make) {
    if (const auto it = statements_.constFind(sql); it != statements_.cend())
        return **it;
    // Made before anything is evicted, so a make that throws leaves the cache unchanged.
    std::shared_ptr<PreparedStatement> made = make();
    if (order_.size() >= kCapacity) {
        statements_.remove(order_.front());
        order_.pop_front();
    }
    order_.push_back(sql);
    statements_.insert(sql, made);
    return *made;
}

void StatementCache::clear() {
    statements_.clear();
    order_.clear();
}

}  // namespace plankora::db
