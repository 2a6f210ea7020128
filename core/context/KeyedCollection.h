#pragma once

#include "RuntimeError.h"

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace plankora {

// The program's keyed collections: members kept in the order they were
// added, each under a text key (the collection's prefix and the member's id)
// or, where a collection says so, under no key. Members are shared: the same
// object may stand in several collections. A key is found through an index,
// without walking the members.
template <class T>
class KeyedCollection {
public:
    using Member = std::shared_ptr<T>;

    static constexpr int kNotFound = 5;  // invalid procedure call or argument
    static constexpr int kDuplicateKey = 457;

    int Count() const { return static_cast<int>(members_.size()); }
    bool empty() const { return members_.empty(); }

    // The member under the key; a missing key raises kNotFound.
    const Member& Item(const QString& key) const {
        const auto it = index_.constFind(folded(key));
        if (it == index_.cend())
            throw RuntimeError(kNotFound, QStringLiteral("Invalid procedure call or argument"));
        return members_[*it].second;
    }
    // The member at a position counted from 0.
    const Member& itemAt(int index) const {
        if (index < 0 || index >= Count())
            throw RuntimeError(kNotFound, QStringLiteral("Invalid procedure call or argument"));
        return members_[static_cast<size_t>(index)].second;
    }
    // The member at a position counted from 0, or none.
    Member findAt(int index) const {
        if (index < 0 || index >= Count())
            return nullptr;
        return members_[static_cast<size_t>(index)].second;
    }
    Member find(const QString& key) const {
        const auto it = index_.constFind(folded(key));
        return it == index_.cend() ? nullptr : members_[*it].second;
    }
    bool contains(const QString& key) const { return index_.contains(folded(key)); }

    void addMember(Member member, const QString& key = QString()) {
        if (!key.isEmpty()) {
            QString k = folded(key);
            if (index_.contains(k))
                throw RuntimeError(kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
            index_.emplace(std::move(k), members_.size());
        }
        members_.emplace_back(key, std::move(member));
    }
    // Room for this many members, for a load that knows how many come.
    void reserve(int count) {
        members_.reserve(static_cast<size_t>(count));
        index_.reserve(count);
    }
    void insertMember(int index, Member member, const QString& key) {
        if (!key.isEmpty() && contains(key))
            throw RuntimeError(kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
        members_.insert(members_.begin() + index, std::make_pair(key, std::move(member)));
        reindex();
    }
    void removeKey(const QString& key) {
        const auto it = index_.constFind(folded(key));
        if (it == index_.cend())
            throw RuntimeError(kNotFound, QStringLiteral("Invalid procedure call or argument"));
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(*it));
        reindex();
    }
    void removeAt(int index) {
        itemAt(index);
        members_.erase(members_.begin() + index);
        reindex();
    }
    void clear() {
        members_.clear();
        index_.clear();
    }

    // For range-for over the members.
    class const_iterator {
    public:
        using Inner = typename std::vector<std::pair<QString, Member>>::const_iterator;
        explicit const_iterator(Inner it) : it_(it) {}
        const Member& operator*() const { return it_->second; }
        const_iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return it_ != other.it_; }

    private:
        Inner it_;
    };
    const_iterator begin() const { return const_iterator(members_.begin()); }
    const_iterator end() const { return const_iterator(members_.end()); }

private:
    // Keys compare without regard to letter case; they are a prefix and a
    // number, so folding ASCII is enough. They are folded to capitals, the
    // case they are made in, so that folding mostly leaves them as they are
    // and costs no copy.
    static QString folded(const QString& key) { return key.toUpper(); }
    void reindex() {
        index_.clear();
        for (size_t i = 0; i < members_.size(); ++i)
            if (!members_[i].first.isEmpty())
                index_.insert(folded(members_[i].first), i);
    }

    std::vector<std::pair<QString, Member>> members_;
    QHash<QString, size_t> index_;  // key to position, for the members with a key
};

}  // namespace plankora
