#pragma once

#include "core/db/Fields.h"
#include "core/db/Database.h"

#include <QDateTime>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace plankora {

class CLength;
class ModelContext;

namespace db {
class WriteBatch;
}

// The saves of many stock lengths inside one transaction, for a caller that
// holds the record lock of every product they belong to (a deduction, a
// receipt). A length is checked when the batch first takes it changed, as
// its own save would check it; each taken length is written once, at the
// end, all of them together (db::WriteBatch: an UPDATE of a changed row, an
// INSERT of a new one).
//
// The checks read the product's row and all its stock-length rows once, when
// the batch first takes a changed length of that product, and answer from
// them what a save asks the database for each length. Whatever would refuse
// the save there (the product gone, a name needed, another row of the same
// length, a row gone or stamped since) is asked of the database again, the
// way the save asks it, so the refusals are the save's own.
class LengthSaveBatch {
public:
    explicit LengthSaveBatch(ModelContext& context);
    ~LengthSaveBatch();
    LengthSaveBatch(const LengthSaveBatch&) = delete;
    LengthSaveBatch& operator=(const LengthSaveBatch&) = delete;

    // A product whose stock lengths the batch is going to take: the rows of
    // all such products are read together, when the first of them is needed.
    void expect(int32_t productID) { expected_.insert(productID); }
    // 0, or what CLength::save would refuse the length with but the lock:
    // 302, 16201, 16202, 303 or 304, and 311 for one whose own delete was
    // kept after all. A length that is not changed passes
    // unchecked, as its save writes nothing; one the batch has checked
    // passes again.
    int32_t take(const std::shared_ptr<CLength>& length);
    // Writes every taken length that is changed, in the order taken: a new
    // one gets its key. All are stamped with one time, later than any of
    // their rows had, and the current operator; afterwards they are clean
    // and hold their stamps as stored. 0, or the refusal of a length taken
    // unchanged and changed since, or 303 for a row gone since it was
    // checked (refused() names the length). A rollback of the caller's
    // transaction puts keys, stamps and flags back.
    int32_t write();
    const std::shared_ptr<CLength>& refused() const { return refused_; }

private:
    // A product's row and its stock lengths' rows as read once.
    struct StoredLength {
        bool nameEmpty;
        std::optional<double> length;  // none for a Null
        // Typed only when compared: most rows read are never looked at.
        db::StoredValue lastModified;
        QVariant lastModifiedBy;
    };
    struct StoredProduct {
        bool exists = false;
        bool asLength = false;
        std::unordered_map<int32_t, StoredLength> lengths;
    };

    const StoredProduct& storedProduct(int32_t productID);
    void readProducts(const std::vector<int32_t>& productIDs);
    // Whether another stored row may have the length's name and length.
    static bool mayDuplicate(const StoredProduct& product, const CLength& length);
    // The save's comparison of the held stamps with the row's.
    static bool sameStamps(const QVariant& rowTime, const QVariant& rowBy, const CLength& length);
    int32_t storedStampsCheck(const CLength& length);

    ModelContext& context_;
    std::unordered_map<int32_t, StoredProduct> products_;
    std::set<int32_t> expected_;
    std::vector<std::shared_ptr<CLength>> taken_;
    std::set<const CLength*> seen_, checked_;
    std::shared_ptr<CLength> refused_;
};

// CLength::StoreBooking of many bookings inside the caller's transaction,
// for a caller that holds the record lock of every product they belong to:
// the rows' stamps read together first, then the counts written and read
// back among the caller's other writes, one UPDATE for each length.
class OnOrderBookings {
public:
    explicit OnOrderBookings(ModelContext& context);
    ~OnOrderBookings();
    OnOrderBookings(const OnOrderBookings&) = delete;
    OnOrderBookings& operator=(const OnOrderBookings&) = delete;

    // Reads the stored stamps of the lengths, together.
    void read(const std::vector<std::shared_ptr<CLength>>& lengths);
    // Whether a length read has its row (StoreBooking's 303 otherwise).
    bool stored(const CLength& length) const;
    // Pieces to add to a stored length's on-order count.
    void add(const std::shared_ptr<CLength>& length, int32_t pieces);
    // The UPDATEs of the counts and the stamps, and the read of what they
    // stored.
    void writeInto(db::WriteBatch& batch);
    // Once the batch has run: each length holds the count as stored less
    // what it has booked beyond, and the new stamps when it held the row as
    // stored, as StoreBooking leaves it. A rollback of the caller's
    // transaction puts them back. A count beyond 32 bits raises NumberError.
    void apply();

private:
    struct Booked {
        std::shared_ptr<CLength> length;
        int32_t pieces = 0;
        bool inStep = false;
        QDateTime stamp;
        QVariant storedCount, storedTime;
    };
    struct Before {
        QVariant time, by;
    };

    ModelContext& context_;
    std::unordered_map<int32_t, Before> before_;
    std::vector<Booked> booked_;
};

}  // namespace plankora
