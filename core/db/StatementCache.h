#pragma once

// The program's writes prepared once per connection: the same INSERT,
// UPDATE or DELETE run again with new values is not parsed (on a server,
// not sent to be prepared) again.

#include <QHash>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace plankora::db {

class PreparedStatement;

class StatementCache {
public:
    // A connection's program writes few distinct statements; one that
    // writes many (made from the columns a form changed) ends the life of
    // the oldest kept.
    static constexpr std::size_t kCapacity = 256;

    StatementCache() = default;
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The statement kept for the text, made with make when there is none.
    PreparedStatement& get(const QString& sql, const std::function<std::unique_ptr<PreparedStatement>()>& make);
    // Lets every statement go (before the connection they were made on).
    void clear();
    std::size_t size() const { return static_cast<std::size_t>(statements_.size()); }

private:
    QHash<QString, std::shared_ptr<PreparedStatement>> statements_;
    std::deque<QString> order_;  // oldest first
};

}  // namespace plankora::db
