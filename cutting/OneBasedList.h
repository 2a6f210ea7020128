#pragma once

#include "core/context/RuntimeError.h"

#include <memory>
#include <vector>

namespace plankora {

// Raised for a position outside a 1-based list.
[[noreturn]] inline void subscriptOutOfRange() { throw RuntimeError(9, QStringLiteral("Subscript out of range")); }

// The cut engine's lists of shared items, reached by positions that count
// from 1 (an out-of-range one raises "Subscript out of range"). Each list
// adds its own way of adding items.
template <class T>
class OneBasedList {
public:
    using Ref = std::shared_ptr<T>;

    const Ref& Item(int index) const {
        if (index < 1 || index > Count())
            subscriptOutOfRange();
        return items_[static_cast<size_t>(index - 1)];
    }
    int Count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    void Remove(int index) {
        Item(index);
        items_.erase(items_.begin() + (index - 1));
    }

    const std::vector<Ref>& items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

protected:
    // Before the first item at least as long, so among equal lengths the
    // newest comes first.
    void insertAscending(Ref item) {
        auto it = items_.begin();
        while (it != items_.end() && (*it)->gridLength() < item->gridLength())
            ++it;
        items_.insert(it, std::move(item));
    }

    std::vector<Ref> items_;
};

}  // namespace plankora
