#pragma once

#include "RuntimeError.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace plankora {

// The program's keyed collections: members kept in the order they were
// added, each under a text key (the collection's prefix and the member's id)
// or, where a collection says so, under no key. Members are shared: the same
// object may stand in several collections. A key of a large collection is
// found through an index, without walking the members; a small one (a
// product's few stock lengths, of which the catalogue holds thousands) is
// walked, which costs less than making and keeping an index.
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
        const auto at = position(key);
        if (!at)
            throw RuntimeError(kNotFound, QStringLiteral("Invalid procedure call or argument"));
        return members_[*at].second;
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
        const auto at = position(key);
        return at ? members_[*at].second : nullptr;
    }
    bool contains(const QString& key) const { return position(key).has_value(); }

    void addMember(Member member, const QString& key = QString()) {
        QString k = folded(key);
        if (!k.isEmpty()) {
            if (contains(k))
                throw RuntimeError(kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
            if (indexed())
                index_.emplace(k, members_.size());
        }
        members_.emplace_back(std::move(k), std::move(member));
        if (members_.size() == kIndexedFrom)
            reindex();
    }
    // Room for this many members, for a load that knows how many come.
    void reserve(int count) {
        members_.reserve(static_cast<size_t>(count));
        if (static_cast<size_t>(count) >= kIndexedFrom)
            index_.reserve(count);
    }
    void insertMember(int index, Member member, const QString& key) {
        if (!key.isEmpty() && contains(key))
            throw RuntimeError(kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
        members_.insert(members_.begin() + index, std::make_pair(folded(key), std::move(member)));
        reindex();
    }
    void removeKey(const QString& key) {
        const auto at = position(key);
        if (!at)
            throw RuntimeError(kNotFound, QStringLiteral("Invalid procedure call or argument"));
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(*at));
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
    // Fills the collection again: `read` adds the members to it emptied.
    // Where the read fails, the members held before are back, so that a
    // collection read again while the server is away a moment is left as
    // it was, not empty.
    template <class Read>
    void readAgain(Read read) {
        auto before = std::move(members_);
        auto indexBefore = std::move(index_);
        clear();
        try {
            read();
        } catch (...) {
            members_ = std::move(before);
            index_ = std::move(indexBefore);
            throw;
        }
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
    // From this many members on, keys are found through the index.
    static constexpr size_t kIndexedFrom = 16;

    // Keys compare without regard to letter case; they are a prefix and a
    // number, so folding ASCII is enough. They are folded to capitals, the
    // case they are made in, so that folding mostly leaves them as they are
    // and costs no copy.
    static QString folded(const QString& key) { return key.toUpper(); }
    bool indexed() const { return members_.size() >= kIndexedFrom; }
    std::optional<size_t> position(const QString& key) const {
        const QString k = folded(key);
        if (k.isEmpty())
            return std::nullopt;
        if (indexed()) {
            const auto it = index_.constFind(k);
            return it == index_.cend() ? std::nullopt : std::optional<size_t>(*it);
        }
        for (size_t i = 0; i < members_.size(); ++i)
            if (members_[i].first == k)
                return i;
        return std::nullopt;
    }
    void reindex() {
        index_.clear();
        if (!indexed())
            return;
        for (size_t i = 0; i < members_.size(); ++i)
            if (!members_[i].first.isEmpty())
                index_.insert(members_[i].first, i);
    }

    // Each member with its key folded (empty for a member without a key).
    std::vector<std::pair<QString, Member>> members_;
    QHash<QString, size_t> index_;  // key to position, in a collection large enough to keep one
};

}  // namespace plankora
