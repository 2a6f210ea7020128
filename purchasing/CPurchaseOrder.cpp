/*
 * Keeps purchase orders, their lines and the on-order counts of the stock lengths the lines book
 * on. An edit of a line moves its pieces in memory at once, while storedLength_ and storedPieces_
 * remember what its stored row books, so a save moves the stored count by the difference alone. An
 * order saves its header first, because the lines need its key, and then its lines, in batches
 * where possible. Receiving an order turns its on-order pieces into stock and closes it.
 */
#include "CPurchaseOrder.h"

#include "core/db/Cursor.h"

#include "model/CEntityCollections.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/LengthSaveBatch.h"
#include "model/ModelContext.h"

#include "core/context/Convert.h"
#include "core/db/WriteBatch.h"
#include "core/text/NumberRules.h"

#include <limits>
#include <set>

namespace plankora {

namespace {

// Narrows a count to 32 bits or throws. Callers add in 64 bits first, so 2147483647 + 1 arrives
// here as 2147483648 and is refused instead of wrapping round.
int32_t checkedCount(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min())
        throw NumberError(NumberError::Kind::Overflow);
    return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// CPurchaseOrderDetail

CPurchaseOrderDetail::CPurchaseOrderDetail(ModelContext& context)
    : CEntity(context), product_(std::make_shared<CProduct>(context)) {}

const CEntity::Table& CPurchaseOrderDetail::table() const {
    static const Table t{QStringLiteral("PODetails"), QStringLiteral("PODetailsID"), false};
    return t;
}

// The product and group IDs come from Lengths, as readColumns needs them to find the stock length
// among its product's lengths.
QString CPurchaseOrderDetail::loadSql() const {
    return QStringLiteral("SELECT PODetails.*, Lengths.ProductID, Lengths.ProductGroupID FROM Lengths"
                          " INNER JOIN PODetails ON Lengths.LengthsID = PODetails.LengthID WHERE PODetailsID = ?");
}

// Turns a quantity into pieces: 12 bundles of 50 are 600 pieces, and without bundles 12 stays 12.
// The product is worked out in 32 bits and must fit 16, so 700 bundles of 50, 35000 pieces, throw.
// Bundles without a product count as 0 pieces.
int16_t CPurchaseOrderDetail::piecesOf(int16_t quantity, bool bundles, const CProduct* product) {
    if (!bundles)
        return quantity;
    const int32_t perBundle = product ? product->PiecesPerBundle() : 0;
    const int32_t pieces = static_cast<int32_t>(quantity) * perBundle;
    if (pieces > std::numeric_limits<int16_t>::max() || pieces < std::numeric_limits<int16_t>::min())
        throw NumberError(NumberError::Kind::Overflow);
    return static_cast<int16_t>(pieces);
}

// Takes piece counts, not quantities: from 600 to 650 it books 50 more, from 600 to 0 it gives 600
// back. The line must have a stock length.
void CPurchaseOrderDetail::rebook(int32_t oldPieces, int32_t newPieces) {
    length_->BookOnOrder(newPieces - oldPieces);
}

void CPurchaseOrderDetail::setNumOrdered(int16_t v) {
    // Without a stock length there is nothing to book on; setLength books the quantity once a
    // length is chosen.
    if (length_) {
        // Worked out before anything changes, so a refused quantity leaves
        // the line and its stock length as they were.
        const int16_t newPieces = piecesOf(v, isBundles_, product_.get());
        rebook(pieces(numOrdered_), newPieces);
    }
    numOrdered_ = v;
    dirty_ = true;
}

// The quantity stays and its unit changes: 10 pieces turned into 10 bundles of 50 book 490 more.
// The old pieces are worked out while isBundles_ still holds the old unit, so the flag is set
// last.
void CPurchaseOrderDetail::setIsBundles(bool v) {
    if (length_) {
        const int16_t newPieces = piecesOf(numOrdered_, v, product_.get());
        rebook(pieces(numOrdered_), newPieces);
    }
    isBundles_ = v;
    dirty_ = true;
}

void CPurchaseOrderDetail::setLength(const std::shared_ptr<CLength>& length) {
    // The same stock length again changes nothing: its pieces stay booked.
    if (length == length_)
        return;
    // Everything that can refuse the new length is done on local values first, so a throw leaves
    // the line on its old length with its pieces still booked.
    std::shared_ptr<CProduct> newProduct;
    int16_t newPieces = 0;
    if (length) {
        newProduct = context_.ProductGroups().GetProductByID(length->ProductID(), length->ProductGroupID());
        newPieces = piecesOf(numOrdered_, isBundles_, newProduct.get());
        // Called for its throw, not its result: it refuses a length whose on-order count would
        // leave the 32-bit range.
        checkedCount(static_cast<int64_t>(length->NumberOnOrder()) + newPieces);
    }
    // In memory only: the stored counts change with the line's row.
    if (length_)
        rebook(pieces(numOrdered_), 0);
    // Length and product change together, and only after the old pieces were given back, since the
    // pieces of a bundle line depend on its product. A null length clears both.
    length_ = length;
    product_ = newProduct;
    if (length_)
        rebook(0, newPieces);
    dirty_ = true;
}

// The copy shares the stock length and product objects and books nothing here. The key, the
// order's ID and the stored booking are not taken over, so a fresh line that receives a copy is
// still new, and its save books all its pieces.
void CPurchaseOrderDetail::Copy(const CPurchaseOrderDetail& other) {
    isBundles_ = other.isBundles_;
    length_ = other.length_;
    numOrdered_ = other.numOrdered_;
    numRecieved_ = other.numRecieved_;
    product_ = other.product_;
    dirty_ = true;
}

// The fields a save may change on the line; a rollback must bring them back together, or the line
// would believe in a key or a stored booking that the database does not hold.
void CPurchaseOrderDetail::keepStateForRollback() {
    keepForRollback(key_);
    keepForRollback(purchaseOrderID_);
    keepForRollback(numRecieved_);
    keepForRollback(dirty_);
    keepForRollback(storedLength_);
    keepForRollback(storedPieces_);
}

int32_t CPurchaseOrderDetail::save(bool bKeepLock) {
    if (!IsDirty())
        return 0;
    // beforeWrite and afterWrite have no parameter for the locks, so the choice reaches them
    // through this member.
    keepLocks_ = bKeepLock;
    return saveRow(SaveRules{}, false);
}

// Stores a new or changed stock length ahead of the line, as the line's row holds the length's
// key. A refusal of the length is returned as the refusal of the line.
int32_t CPurchaseOrderDetail::beforeWrite() {
    if (!length_ || !(length_->IsNew() || length_->IsDirty()))
        return 0;
    const bool wasNew = length_->IsNew();
    // The product's lengths are read before the new one is stored, so the
    // cache takes this very object.
    std::shared_ptr<CProduct> owner;
    // Asked before the save, since the length is no longer new afterwards.
    if (wasNew)
        owner = context_.ProductGroups().GetProductByID(length_->ProductID(), length_->ProductGroupID());
    if (owner)
        owner->Lengths();
    if (const int32_t result = length_->save(keepLocks_))
        return result;
    // Added only when the product's lengths hold none under this key, so the length is not listed
    // twice.
    if (owner && !owner->Lengths().Item(CLengthsCollection::keyOf(length_->LengthsID()))) {
        owner->Lengths().Add(length_);
        // Should the line's save roll back, the length was never stored.
        SaveScope::remember(context_, [owner, id = length_->LengthsID()] { owner->Lengths().Remove(id); });
    }
    return 0;
}

// Moves the stored on-order counts once the row is written, then notes what the row now books. The
// old notes are kept for a rollback before they are overwritten; a refused booking leaves them as
// they were.
int32_t CPurchaseOrderDetail::afterWrite(bool /*wasNew*/) {
    if (const int32_t result = storeBookings(keepLocks_))
        return result;
    keepForRollback(storedLength_);
    keepForRollback(storedPieces_);
    storedLength_ = length_;
    storedPieces_ = length_ ? pieces(numOrdered_) : 0;
    return 0;
}

// Works out what a save has to add to the stored counts. With the same length, 600 stored and 650
// now give one booking of 50. With another length, the old one gets -600 and the new one 650. A
// new line has just its own pieces to book, and bookings of 0 are left out.
std::vector<CPurchaseOrderDetail::Booking> CPurchaseOrderDetail::bookings() const {
    const int32_t now = length_ ? pieces(numOrdered_) : 0;
    std::vector<Booking> out;
    const auto book = [&out](const std::shared_ptr<CLength>& length, int32_t pieces, bool goneLetsBe) {
        if (pieces != 0)
            out.push_back({length, pieces, goneLetsBe});
    };
    if (storedLength_ && storedLength_ == length_) {
        book(length_, now - storedPieces_, false);
        return out;
    }
    // A stock length that is gone holds nothing to give back.
    if (storedLength_)
        book(storedLength_, -storedPieces_, true);
    if (length_)
        book(length_, now, false);
    return out;
}

// A length deleted elsewhere is passed over when pieces were to be given back to it, but refuses
// the save when the line wants to book on it.
int32_t CPurchaseOrderDetail::storeBookings(bool keepLock) {
    for (const Booking& b : bookings()) {
        const int32_t result = b.length->StoreBooking(b.pieces, keepLock);
        if (result != 0 && !(b.goneLetsBe && result == kDeletedByOther))
            return result;
    }
    return 0;
}

// Fills the line from a row of PODetails joined with Lengths. The stock length is looked up among
// the product's lengths, so lines on the same length can share one object and its count.
void CPurchaseOrderDetail::readColumns(const db::Recordset& rs) {
    isBundles_ = rs.value(QStringLiteral("Bundles")).toBool();
    const int32_t lengthID = rs.value(QStringLiteral("LengthID")).toInt();
    const int32_t productID = rs.value(QStringLiteral("ProductID")).toInt();
    const int32_t groupID = rs.value(QStringLiteral("ProductGroupID")).toInt();
    auto& groups = context_.ProductGroups();
    auto length = groups.GetLengthByID(lengthID, productID, groupID);
    if (!length) {
        // Another workstation added the stock length after this one read the
        // product's lengths: read them again.
        if (auto product = groups.GetProductByID(productID, groupID)) {
            product->RefreshLengths();
            length = groups.GetLengthByID(lengthID, productID, groupID);
        }
    }
    if (!length)
        throw RuntimeError(CEntity::kNotFound, QStringLiteral("The stock length of a purchase order line is missing."),
                           QStringLiteral("Purchase Order"));
    // The product must be in place before storedPieces_ is worked out below, as a bundle line
    // counts its pieces by it.
    length_ = length;
    numOrdered_ = static_cast<int16_t>(rs.value(QStringLiteral("NumOrdered")).toInt());
    numRecieved_ = static_cast<int16_t>(rs.value(QStringLiteral("NumReceived")).toInt());
    purchaseOrderID_ = rs.value(QStringLiteral("PurchaseOrderID")).toInt();
    product_ = groups.GetProductByID(length_->ProductID(), length_->ProductGroupID());
    // The stored count already holds what the row books.
    storedLength_ = length_;
    storedPieces_ = pieces(numOrdered_);
}

// Used by both writeColumns and the batch in writeTogether, so a line stores the same columns
// whichever way it is saved.
std::vector<std::pair<QString, QVariant>> CPurchaseOrderDetail::rowValues() const {
    return {{QStringLiteral("PurchaseOrderID"), purchaseOrderID_},
            {QStringLiteral("NumOrdered"), numOrdered_},
            {QStringLiteral("Bundles"), isBundles_},
            {QStringLiteral("NumReceived"), numRecieved_},
            {QStringLiteral("LengthID"), length_ ? QVariant(length_->LengthsID()) : QVariant()}};
}

void CPurchaseOrderDetail::writeColumns(db::Recordset& rs) {
    for (const auto& [column, value] : rowValues())
        rs.setValue(column, value);
}

// Writes the leading lines it can in one batch and returns how many. The first line that cannot go
// along cuts the batch, and the caller saves that line by itself, which yields the proper refusal.
// The lines passed in must be dirty and have no stock length of their own to store first, because
// nothing here stores one.
size_t CPurchaseOrderDetail::writeTogether(ModelContext& context, const std::vector<CPurchaseOrderDetail*>& lines,
                                          bool keepLocks) {
    settleOwnSaves(lines);
    SaveScope scope(context);
    // The locks of the stock lengths booked on, taken together as each
    // booking takes its own.
    std::vector<std::vector<Booking>> booked;
    // Each length is asked for once, even when several lines book on it; those already locked are
    // not asked for.
    std::vector<CEntity*> asked;
    std::set<const CLength*> seen;
    for (const CPurchaseOrderDetail* line : lines) {
        booked.push_back(line->bookings());
        for (const Booking& b : booked.back())
            if (!b.length->Locked() && seen.insert(b.length.get()).second)
                asked.push_back(b.length.get());
    }
    CEntity::LockRecords(context, asked);
    // Just the locks obtained here. Locks held before the call are not in this list, so an
    // abandoned batch does not give them back.
    std::vector<CEntity*> taken;
    for (CEntity* length : asked)
        if (length->Locked())
            taken.push_back(length);
    size_t count = lines.size();
    // A length that could not be locked cuts the batch before its line: when the line at index 2
    // is refused, count becomes 2 and the lines at 0 and 1 remain. Setting count also ends the
    // outer loop.
    for (size_t i = 0; i < count; ++i)
        for (const Booking& b : booked[i])
            if (!b.length->Locked())
                count = i;

    // The rows booked on as they are stored; a line booking on one gone is
    // left to its own save.
    OnOrderBookings counts(context);
    std::vector<std::shared_ptr<CLength>> lengths;
    for (size_t i = 0; i < count; ++i)
        for (const Booking& b : booked[i])
            lengths.push_back(b.length);
    if (!lengths.empty())
        counts.read(lengths);
    // Cuts the batch again at a line that books on a length whose row is gone. Giving pieces back
    // to such a length is no reason to cut.
    for (size_t i = 0; i < count; ++i)
        for (const Booking& b : booked[i])
            if (!b.goneLetsBe && !counts.stored(*b.length))
                count = i;
    // The lengths of the lines still in the batch; any other lock in taken belongs to a line that
    // was cut off.
    std::set<const CEntity*> used;
    for (size_t i = 0; i < count; ++i)
        for (const Booking& b : booked[i])
            used.insert(b.length.get());
    if (count == 0) {
        // Nothing to write: the locks taken for the lines left go back.
        scope.rollback();
        for (CEntity* length : taken)
            setLocked(*length, false);
        return 0;
    }

    auto& d = context.Database();
    db::WriteBatch rows(d);
    // Filled by the batch's callbacks, as are the keys of new lines, so neither may be relied on
    // before flush.
    std::vector<size_t> gone;
    for (size_t i = 0; i < count; ++i) {
        CPurchaseOrderDetail* line = lines[i];
        line->keepLocks_ = keepLocks;
        // Kept before the batch can change them, so a rollback also takes back a key given to a
        // new line.
        line->keepForRollback(line->key_);
        line->keepForRollback(line->dirty_);
        line->keepForRollback(line->storedLength_);
        line->keepForRollback(line->storedPieces_);
        QStringList columns, marks;
        QVariantList values;
        for (const auto& [column, value] : line->rowValues()) {
            columns << d.quoteName(column);
            marks << QStringLiteral("?");
            values << value;
        }
        if (line->IsNew()) {
            rows.insert(QStringLiteral("INSERT INTO PODetails (%1) VALUES (%2) RETURNING PODetailsID")
                            .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                        values, [line](qint64 key) { line->key_ = static_cast<int32_t>(key); });
        } else {
            // The key comes last because its mark stands in the WHERE clause, after those of the
            // columns.
            values << line->key_;
            // The join puts the marks between the names and the pattern adds the last one: columns
            // A and B become A = ?, B = ?.
            rows.execute(QStringLiteral("UPDATE PODetails SET %1 = ? WHERE PODetailsID = ?").arg(columns.join(QStringLiteral(" = ?, "))),
                         values, [&gone, i](int updated) {
                             if (updated == 0)
                                 gone.push_back(i);
                         });
        }
        // A length that is gone has no count to change, so its give-back is skipped.
        for (const Booking& b : booked[i])
            if (counts.stored(*b.length))
                counts.add(b.length, b.pieces);
    }
    // The counts go into the same batch as the rows, inside one scope, so that rows and counts are
    // stored or rolled back together.
    counts.writeInto(rows);
    rows.flush();
    if (!gone.empty()) {
        // A row deleted elsewhere: the lines before it are written again
        // without it, and its own save tells of it.
        scope.rollback();
        // The flags must be cleared on the objects too: the second attempt asks only for lengths
        // that do not say they are locked.
        for (CEntity* length : taken)
            setLocked(*length, false);
        return writeTogether(context, {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(gone.front())}, keepLocks);
    }
    counts.apply();
    // The lines count as saved only from here on, when no row was found gone.
    for (size_t i = 0; i < count; ++i) {
        CPurchaseOrderDetail* line = lines[i];
        line->storedLength_ = line->length_;
        line->storedPieces_ = line->length_ ? line->pieces(line->numOrdered_) : 0;
        line->dirty_ = false;
    }
    // Each booking gives its lock back unless kept; a lock taken for a
    // line left goes back whatever.
    std::vector<CEntity*> released;
    if (!keepLocks) {
        // Lines may share a length, so the set keeps it from being released twice.
        std::set<const CEntity*> listed;
        for (size_t i = 0; i < count; ++i)
            for (const Booking& b : booked[i])
                if (listed.insert(b.length.get()).second)
                    released.push_back(b.length.get());
    }
    for (CEntity* length : taken)
        if (!used.count(length))
            released.push_back(length);
    if (!released.empty())
        CEntity::ReleaseLocks(context, released);
    scope.commit();
    // May be less than the number of lines passed in; the line at this index is then the one to
    // save by itself.
    return count;
}

int32_t CPurchaseOrderDetail::saveInParts(ModelContext& context, const std::vector<std::shared_ptr<CPurchaseOrderDetail>>& lines,
                                          bool keepLocks) {
    size_t next = 0;
    while (next < lines.size()) {
        // The dirty lines up to the next one that stores a stock length first.
        std::vector<CPurchaseOrderDetail*> part;
        // Clean lines are left out of part, so this gives the place in lines of each member of
        // part.
        std::vector<size_t> at;
        size_t end = next;
        for (; end < lines.size(); ++end) {
            CPurchaseOrderDetail* line = lines[end].get();
            if (!line->IsDirty())
                continue;
            if (line->storesLengthFirst())
                break;
            part.push_back(line);
            at.push_back(end);
        }
        const size_t written = part.empty() ? 0 : writeTogether(context, part, keepLocks);
        // The line that stopped the batch, or, if all of it was written, the line that ended the
        // search.
        const size_t own = written < part.size() ? at[written] : end;
        if (own >= lines.size())
            break;
        // This save gives the reason for a refusal, which the batch does not report. On success
        // next moves past the line, so each round gets further.
        if (const int32_t result = lines[own]->save(keepLocks))
            return result;
        next = own + 1;
    }
    return 0;
}

int32_t CPurchaseOrderDetail::Load(int32_t id) { return CEntity::Load(id); }

// Undoes the line's edits. Stored with 600 pieces and edited to 650, it gives 650 back in memory,
// reads the row again and books 600. The giving back comes first because Load replaces length and
// quantity. A line that is new or cannot be read again ends up without a stock length, and a clean
// line is left alone.
void CPurchaseOrderDetail::CancelEdit() {
    if (!IsDirty())
        return;
    // Only what this line booked in memory is given back; the stored counts
    // hold what the stored rows book and are not written.
    if (length_)
        length_->BookOnOrder(-pieces(numOrdered_));
    if (!IsNew() && Load(key_) == 0) {
        // Read again, the line books its stored pieces, held by the stored count.
        length_->BookOnOrder(storedPieces_);
    } else {
        length_.reset();
        product_ = std::make_shared<CProduct>(context_);
        storedLength_.reset();
        storedPieces_ = 0;
    }
    dirty_ = false;
}

// Takes the line out of the database and gives its pieces back. A line that was never stored
// changes counts in memory alone. Returns 0 when done or already done; a refusal by the stock
// length rolls everything back and is returned.
int32_t CPurchaseOrderDetail::Delete() {
    // The row as stored, should a save of it in doubt have been kept; an
    // earlier delete of it kept after all has done it.
    settleOwnSave();
    if (DeletedInDoubt())
        return 0;
    const int32_t now = length_ ? pieces(numOrdered_) : 0;
    if (IsNew()) {
        // Nothing was stored: the pieces go back in memory, and a stock length
        // made for this line stays unstored.
        if (length_)
            length_->BookOnOrder(-now);
        length_.reset();
        product_ = std::make_shared<CProduct>(context_);
        return 0;
    }
    SaveScope scope(context_);
    // The object gives back what the line books now, the stored count what its row books. After an
    // unsaved edit from 600 to 650 these are 650 and 600.
    if (length_)
        length_->BookOnOrderInSave(-now);
    if (storedLength_ && storedPieces_ != 0) {
        const int32_t result = storedLength_->StoreBooking(-storedPieces_);
        // A stock length deleted elsewhere has no count left to correct, so it does not stop the
        // delete.
        if (result != 0 && result != kDeletedByOther) {
            scope.rollback();
            return result;
        }
    }
    context_.Database().execute(QStringLiteral("DELETE FROM PODetails WHERE PODetailsID = ?"), {key_});
    deletedBySave();
    // Kept before they are cleared, so a rollback can give the line its length and booking back.
    keepForRollback(length_);
    keepForRollback(storedLength_);
    keepForRollback(storedPieces_);
    length_.reset();
    storedLength_.reset();
    storedPieces_ = 0;
    scope.commit();
    return 0;
}

void CPurchaseOrderDetail::receiveCounts() {
    // From the counts as stored, should a save of the length in doubt have
    // been kept.
    length_->settleOwnSave();
    // The ordered pieces leave the on-order count and the received ones enter stock: with 600
    // ordered and 580 received, on order falls by 600 and stock rises by 580. Both are worked out
    // before either is set, so an overflow changes neither.
    const int32_t onOrder = checkedCount(static_cast<int64_t>(length_->NumberOnOrder()) - pieces(numOrdered_));
    const int32_t inStock = checkedCount(static_cast<int64_t>(length_->NumberInStock()) + pieces(numRecieved_));
    length_->setNumberOnOrder(onOrder);
    length_->setNumberInStock(inStock);
}

int32_t CPurchaseOrderDetail::RecieveOrder(bool bKeepLock) {
    if (!length_)
        return 0;
    receiveCounts();
    // Saves the stock length only; the line's own row is not written here.
    return length_->save(bKeepLock);
}

// Does the same counting as RecieveOrder but hands the length to the batch instead of saving it
// here.
int32_t CPurchaseOrderDetail::RecieveInto(LengthSaveBatch& stock) {
    if (!length_)
        return 0;
    receiveCounts();
    return stock.take(length_);
}

// ---------------------------------------------------------------------------
// CPurchaseOrderDetailsColl

std::shared_ptr<CPurchaseOrderDetail> CPurchaseOrderDetailsColl::Item(int index) const {
    // Indexes start at 0, so -1 and Count() are both refused.
    if (index < 0 || index >= Count())
        throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
    return members_[static_cast<size_t>(index)];
}

void CPurchaseOrderDetailsColl::Copy(const CPurchaseOrderDetailsColl& other) {
    members_.clear();
    for (const auto& m : other.members_) {
        // Each line gets an object of its own, so a quantity edited in the copy does not change in
        // the other collection.
        auto line = std::make_shared<CPurchaseOrderDetail>(context_);
        line->Copy(*m);
        members_.push_back(line);
    }
}

int32_t CPurchaseOrderDetailsColl::save(bool bKeepLocks) {
    // Inside a transaction (a receipt) a refusal keeps nothing of any line:
    // the rows go together. Alone each line is a save of its own, and those
    // before a refusal stay saved.
    return CPurchaseOrderDetail::saveInParts(context_, members_, bKeepLocks);
}

// Compares the objects, not their keys: a second object read from the same row is not found.
int CPurchaseOrderDetailsColl::indexOf(const std::shared_ptr<CPurchaseOrderDetail>& detail) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == detail)
            return static_cast<int>(i);
    return -1;
}

bool CPurchaseOrderDetailsColl::contains(const std::shared_ptr<CPurchaseOrderDetail>& detail) const {
    return detail && indexOf(detail) >= 0;
}

// Takes the line off the list and leaves its row and bookings alone; a line not in the list
// changes nothing.
void CPurchaseOrderDetailsColl::Remove(const std::shared_ptr<CPurchaseOrderDetail>& detail) {
    const int i = indexOf(detail);
    if (i >= 0)
        members_.erase(members_.begin() + i);
}

void CPurchaseOrderDetailsColl::Remove(int index) {
    // Called for its range check, which throws before erase could meet a bad index.
    Item(index);
    members_.erase(members_.begin() + index);
}

// Adds the order's lines in the order of their keys. It does not clear the list first, so it
// expects an empty collection.
void CPurchaseOrderDetailsColl::Load(int32_t purchaseOrderID) {
    purchaseOrderID_ = purchaseOrderID;
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT PODetails.*, Lengths.ProductID, Lengths.ProductGroupID FROM Lengths"
                       " INNER JOIN PODetails ON Lengths.LengthsID = PODetails.LengthID WHERE PurchaseOrderID = ?"
                       " ORDER BY PODetailsID"),
        {purchaseOrderID}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        auto line = std::make_shared<CPurchaseOrderDetail>(context_);
        line->LoadFromCollection(rs);
        members_.push_back(line);
    }
}

void CPurchaseOrderDetailsColl::Refresh() {
    for (const auto& m : members_)
        m->Refresh();
}

void CPurchaseOrderDetailsColl::RecieveOrder(bool bKeepLocks) {
    for (const auto& m : members_)
        m->RecieveOrder(bKeepLocks);
}

// ---------------------------------------------------------------------------
// CPurchaseOrder

CPurchaseOrder::CPurchaseOrder(ModelContext& context) : CEntity(context) {
    // Read once, so the three dates agree even when the day changes meanwhile.
    const QDate today = QDate::currentDate();
    dateReceived_ = dateExpected_ = dateOrdered_ = today;
}

CPurchaseOrder::~CPurchaseOrder() = default;

const CEntity::Table& CPurchaseOrder::table() const {
    // Not stamped for the save: the last save wins. The stamps are written
    // for readers and kept for Refresh.
    static const Table t{QStringLiteral("PO"), QStringLiteral("PurchaseOrderID"), false};
    return t;
}

// A new order is dirty from the start. Lines not read yet cannot have been edited, so they are not
// loaded for this question.
bool CPurchaseOrder::IsDirty() const {
    if (IsNew() || dirty_)
        return true;
    if (details_)
        for (const auto& line : *details_)
            if (line->IsDirty())
                return true;
    return false;
}

// The number needs 1 to 35 characters; the two names may be empty and have up to 50.
bool CPurchaseOrder::IsValid() const {
    return !poNumber_.isEmpty() && poNumber_.size() < 36 && contactName_.size() <= 50 && vendorName_.size() <= 50;
}

// The lines go first, so that each gives back its own pieces while it still exists. The list is
// then dropped and read afresh when next asked for.
void CPurchaseOrder::CancelEdit() {
    if (details_)
        for (const auto& line : *details_)
            line->CancelEdit();
    if (IsDirty() && !IsNew())
        Load(key_);
    details_.reset();
    dirty_ = false;
}

CPurchaseOrderDetailsColl& CPurchaseOrder::Details() {
    return readOnFirstUse(details_, context_, key_);
}

void CPurchaseOrder::Copy(const CPurchaseOrder& other) {
    dateOrdered_ = other.dateOrdered_;
    dateExpected_ = other.dateExpected_;
    dateReceived_ = other.dateReceived_;
    contactName_ = other.contactName_;
    poNumber_ = other.poNumber_;
    status_ = other.status_;
    vendorName_ = other.vendorName_;
    details_ = std::make_unique<CPurchaseOrderDetailsColl>(context_);
    // Details is not const because it may have to read the other order's lines first. The key is
    // not copied, so a fresh order that receives the copy is saved as a new one.
    details_->Copy(const_cast<CPurchaseOrder&>(other).Details());
}

// The order's own row does not count against it, so an order can be saved again under its number.
bool CPurchaseOrder::IsPONumberUnique() {
    // The column ignores letter case, so "po-1" and "PO-1" are one number.
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT PurchaseOrderID FROM PO WHERE PONum = ?"),
                                                {poNumber_}, db::RecordsetType::Snapshot);
    return rs.eof() || rs.value(0).toInt() == key_;
}

// Asks the database, not status_, which may be edited or out of date. An order without a row gives
// 0.
int32_t CPurchaseOrder::storedStatus() const {
    db::Cursor row(context_.Database(), QStringLiteral("SELECT Status FROM PO WHERE PurchaseOrderID = ?"), {key_});
    return row.next() ? row.value(0).toInt() : 0;
}

void CPurchaseOrder::settleParts() {
    if (details_)
        for (const auto& line : settledDeletedParts(*details_))
            details_->Remove(line);
}

// Saves the header, then the lines. A refused header returns before any line is touched. The
// header is written even when just a line changed, which also renews its LastModified stamp.
int32_t CPurchaseOrder::save(bool bKeepLocks) {
    if (!IsDirty())
        return 0;
    // The number is checked where the header is written, under the write
    // lock: no other save of it comes between, and an earlier save of this
    // order whose answer was lost is found kept before its own row could
    // read as another order's.
    SaveRules rules;
    rules.check = [this] {
        if (!IsPONumberUnique())
            throw objectError(kNumberTaken, QStringLiteral("Purchase Order"));
        return 0;
    };
    rules.checkPlace = SaveRules::Check::InWrite;
    // saveRow only writes a dirty row; a header saved for its lines is one.
    dirty_ = true;
    if (const int32_t result = saveRow(rules, false))
        return result;
    // Lines that were never read have no changes to save.
    if (!details_)
        return 0;
    // A new order has its key only now, after saveRow, and the lines store it in their rows.
    for (const auto& line : *details_)
        line->setPurchaseOrderID(key_);
    return details_->save(bKeepLocks);
}

void CPurchaseOrder::readColumns(const db::Recordset& rs) {
    const auto date = [&](const char* column) {
        // A value that is no date becomes a null QDate.
        return convert::date(rs.value(QLatin1String(column))).value_or(QDate());
    };
    dateExpected_ = date("DateExpected");
    dateOrdered_ = date("DateOrdered");
    dateReceived_ = date("DateReceived");
    contactName_ = rs.value(QStringLiteral("ContactName")).toString();
    poNumber_ = rs.value(QStringLiteral("PONum")).toString();
    status_ = rs.value(QStringLiteral("Status")).toInt();
    vendorName_ = rs.value(QStringLiteral("VendorName")).toString();
    lastModified_ = rs.value(QStringLiteral("LastModified"));
}

void CPurchaseOrder::writeColumns(db::Recordset& rs) {
    rs.setValue(QStringLiteral("PONum"), poNumber_);
    // Dates are written as dates.
    rs.setValue(QStringLiteral("DateOrdered"), dateOrdered_);
    rs.setValue(QStringLiteral("DateExpected"), dateExpected_);
    rs.setValue(QStringLiteral("ContactName"), contactName_);
    rs.setValue(QStringLiteral("DateReceived"), dateReceived_);
    rs.setValue(QStringLiteral("Status"), status_);
    rs.setValue(QStringLiteral("VendorName"), vendorName_);
    rs.setValue(QStringLiteral("LastModifiedBy"), context_.CurrentUserID());
    rs.setValue(QStringLiteral("LastModified"), QDateTime::currentDateTime());
}

// Reads the order again only if its stored stamp differs from the one last read. An equal stamp,
// or a row that is gone, leaves the object as it is, and lines already read are not touched.
void CPurchaseOrder::Refresh() {
    if (IsNew())
        return;
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT * FROM PO WHERE PurchaseOrderID = ?"), {key_},
                                                db::RecordsetType::Snapshot);
    if (!rs.eof() && rs.value(QStringLiteral("LastModified")).toDateTime() != lastModified_.toDateTime())
        LoadFromRecordset(rs);
}

// Deletes the order with its lines in one scope. While it is open each line is deleted by itself,
// so that its pieces come off the on-order count; a refusal by one line rolls back the whole
// delete.
int32_t CPurchaseOrder::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    SaveScope scope(context_);
    if (status_ == kStatusOpen) {
        for (const auto& line : Details()) {
            if (const int32_t result = line->Delete()) {
                scope.rollback();
                return result;
            }
        }
    }
    if (!IsNew()) {
        // A closed order's lines go with it; their pieces left the on-order
        // count when it was received.
        auto& d = context_.Database();
        d.execute(QStringLiteral("DELETE FROM PODetails WHERE PurchaseOrderID = ?"), {key_});
        d.execute(QStringLiteral("DELETE FROM PO WHERE PurchaseOrderID = ?"), {key_});
        deletedBySave();
    }
    scope.commit();
    // Dropped after the commit, so a refused delete keeps its lines.
    details_.reset();
    return 0;
}

// Books the lines into stock, reading them if needed, and closes the order. The header changes in
// memory only and needs a save afterwards. Once closed, Delete no longer gives pieces back, as
// they have already left the on-order count.
void CPurchaseOrder::RecieveOrder(bool bKeepLocks) {
    Details().RecieveOrder(bKeepLocks);
    status_ = kStatusClosed;
    dateReceived_ = QDate::currentDate();
    dirty_ = true;
}

// ---------------------------------------------------------------------------
// CPurchaseOrdersCollection

std::shared_ptr<CPurchaseOrder> CPurchaseOrdersCollection::Item(int index) const {
    if (index < 0 || index >= Count())
        throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
    return members_[static_cast<size_t>(index)];
}

// Finds the same object, not another one with the same key.
int CPurchaseOrdersCollection::indexOf(const std::shared_ptr<CPurchaseOrder>& po) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i] == po)
            return static_cast<int>(i);
    return -1;
}

// Shortens the list only; the order stays stored.
void CPurchaseOrdersCollection::Remove(const std::shared_ptr<CPurchaseOrder>& po) {
    const int i = indexOf(po);
    if (i >= 0)
        members_.erase(members_.begin() + i);
}

void CPurchaseOrdersCollection::Load() {
    QVariant stored;
    // Stays empty when the default is missing or is no date, and then all orders are listed. With
    // a cut-off of 1 March the list starts with orders of 2 March.
    std::optional<QDate> cutOff;
    if (context_.GetGlobalDefault(QStringLiteral("AppPODate"), stored))
        cutOff = convert::date(stored);
    auto& d = context_.Database();
    // The cut-off day is bound as a date; the list holds the days after it.
    auto rs = cutOff ? d.openRecordset(QStringLiteral("SELECT * FROM PO WHERE DateOrdered > ? ORDER BY PONum"), {*cutOff},
                                       db::RecordsetType::Snapshot)
                     : d.openRecordset(QStringLiteral("SELECT * FROM PO ORDER BY PONum"), {}, db::RecordsetType::Snapshot);
    // Cleared after the query has opened, so a query that throws leaves the old list in place.
    members_.clear();
    for (; !rs.eof(); rs.moveNext()) {
        auto po = std::make_shared<CPurchaseOrder>(context_);
        po->LoadFromRecordset(rs);
        members_.push_back(po);
    }
}

void CPurchaseOrdersCollection::Copy(const CPurchaseOrdersCollection& other) {
    members_.clear();
    for (const auto& m : other.members_) {
        // The orders are new objects with copied lines, so edits to their fields stay out of the
        // other collection.
        auto po = std::make_shared<CPurchaseOrder>(context_);
        po->Copy(*m);
        members_.push_back(po);
    }
}

void CPurchaseOrdersCollection::Refresh() {
    for (const auto& m : members_)
        m->Refresh();
}

void CPurchaseOrdersCollection::save() {
    for (const auto& m : members_)
        m->save();
}

}  // namespace plankora
