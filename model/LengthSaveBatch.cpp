/*
 * Saves many stock lengths as one set of statements and books ordered pieces on them. In a
 * LengthSaveBatch, take checks a length against product rows read in bulk; write then goes through
 * the taken lengths once more, sends the changed ones in one batch and gives them the stamps as
 * stored. A row counts as unchanged while its LastModified and LastModifiedBy both equal what the
 * length holds. OnOrderBookings needs its calls in order: read, add, writeInto, the run of the
 * caller's batch, and then apply, which brings the results into the objects.
 */
#include "LengthSaveBatch.h"

#include "CLength.h"
#include "CatalogueChecks.h"
#include "ModelContext.h"

#include "core/context/SaveScope.h"
#include "core/db/Cursor.h"
#include "core/db/KeyParts.h"
#include "core/db/WriteBatch.h"
#include "core/text/NumberRules.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace plankora {

namespace {

// The order matters: write appends the user and then the time to the values, and these are bound
// by position.
const QString kStamps = QStringLiteral("LastModifiedBy, LastModified");

}  // namespace

LengthSaveBatch::LengthSaveBatch(ModelContext& context) : context_(context) {}
LengthSaveBatch::~LengthSaveBatch() = default;

const LengthSaveBatch::StoredProduct& LengthSaveBatch::storedProduct(int32_t productID) {
    if (const auto found = products_.find(productID); found != products_.end())
        return found->second;
    // A product outside expected_ is read alone. The first one asked for from expected_ brings in
    // the whole set, so the lengths that follow need no query of their own, and the set is cleared
    // because products_ then holds all of it.
    if (expected_.count(productID) == 0) {
        readProducts({productID});
    } else {
        readProducts({expected_.begin(), expected_.end()});
        expected_.clear();
    }
    return products_.at(productID);
}

void LengthSaveBatch::readProducts(const std::vector<int32_t>& productIDs) {
    std::vector<int32_t> unread;
    for (const int32_t id : productIDs)
        if (products_.count(id) == 0) {
            products_[id];  // a product without a row reads as one
            unread.push_back(id);
        }
    for (const auto& [marks, ids] : db::keyParts(unread)) {
        // The left join gives a product without lengths one row with a Null LengthsID, so its
        // exists and asLength are still set.
        db::Cursor rows(context_.Database(),
                        QStringLiteral("SELECT p.ProductID, p.DisplayInvAsLength, l.LengthsID, l.Name, l.Length, l.LastModified,"
                                       " l.LastModifiedBy FROM Products p LEFT JOIN Lengths l ON l.ProductID = p.ProductID"
                                       " WHERE p.ProductID IN (%1)")
                            .arg(marks),
                        ids);
        while (rows.next()) {
            StoredProduct& product = products_[rows.intValue(0)];
            product.exists = true;
            product.asLength = rows.boolValue(1);
            if (rows.isNull(2))
                continue;  // a product without stock lengths
            product.lengths.emplace(rows.intValue(2),
                                    StoredLength{rows.isNull(3) || rows.textValue(3).isEmpty(),
                                                 rows.isNull(4) ? std::nullopt : std::optional<double>(rows.doubleValue(4)),
                                                 rows.storedValue(5), rows.value(6)});
        }
    }
}

// A test in memory that may say yes too often, since Validate then decides. Against a stored row
// of 3000 named A, a nameless length of 3000 gives false, while one named B gives true although
// the names differ.
bool LengthSaveBatch::mayDuplicate(const StoredProduct& product, const CLength& length) {
    // The save's test: the same name and the same length (a length of 0
    // also matches a Null) in another row of the product. Names compare as
    // the database compares them, so a named length meeting a row of its
    // length is left to that test.
    const double wanted = static_cast<double>(length.length_);
    for (const auto& [id, row] : product.lengths) {
        // A stored length is not its own duplicate.
        if (!length.IsNew() && id == length.key_)
            continue;
        const bool sameLength = row.length ? *row.length == wanted : wanted == 0.0;
        if (sameLength && (!length.name_.isEmpty() || row.nameEmpty))
            return true;
    }
    return false;
}

bool LengthSaveBatch::sameStamps(const QVariant& rowTime, const QVariant& rowBy, const CLength& length) {
    // Only the two stamps are compared; a Null never matches.
    return !rowTime.isNull() && !rowBy.isNull() && !length.lastModified_.isNull() && !length.lastModifiedBy_.isNull() &&
           rowTime.toDateTime() == length.lastModified_.toDateTime() && rowBy.toInt() == length.lastModifiedBy_.toInt();
}

// Asks for the row as it is now, and tells a deleted row from a changed one. take needs this where
// the row in products_ is missing or does not match.
int32_t LengthSaveBatch::storedStampsCheck(const CLength& length) {
    db::Cursor row(context_.Database(), QStringLiteral("SELECT LastModified, LastModifiedBy FROM Lengths WHERE LengthsID = ?"),
                   {length.key_});
    if (!row.next())
        return CEntity::kDeletedByOther;
    return sameStamps(row.value(0), row.value(1), length) ? 0 : CEntity::kChangedByOther;
}

// Returns 0 or the code of the refusal. A refused length stays in taken_ but does not enter
// checked_, so write checks it again.
int32_t LengthSaveBatch::take(const std::shared_ptr<CLength>& length) {
    // Goes by object, not by key. settleOwnSave runs once for each object, before its dirty flag
    // and stamps are looked at.
    if (seen_.insert(length.get()).second) {
        length->settleOwnSave();
        taken_.push_back(length);
    }
    if (!length->IsDirty() || checked_.count(length.get()) != 0)
        return 0;
    if (length->DeletedInDoubt())
        return CEntity::kUsedAfterOwnDelete;
    const StoredProduct& product = storedProduct(length->productID_);
    // The full validation is run only where the rows in memory leave a doubt: the product has no
    // row, a length without a name belongs to a product not shown as length, or there may be a
    // duplicate.
    if (!product.exists || (!product.asLength && length->name_.isEmpty()) || mayDuplicate(product, *length))
        if (!CatalogueChecks::knownValid(context_, length))
            if (const int32_t refused = length->Validate())
                return refused;
    if (!length->IsNew()) {
        const auto row = product.lengths.find(length->key_);
        // A row written since it was read (by a save of this transaction)
        // is read again.
        if (row == product.lengths.end() || !sameStamps(row->second.lastModified.typed(), row->second.lastModifiedBy, *length))
            if (const int32_t refused = storedStampsCheck(*length))
                return refused;
    }
    checked_.insert(length.get());
    return 0;
}

// Sends nothing before every taken length has passed; on a refusal refused_ holds the length that
// caused it. The loop may run over taken_ while calling take, because its lengths are already in
// seen_ and none is added.
int32_t LengthSaveBatch::write() {
    // A length taken unchanged and changed since is checked now.
    for (const auto& length : taken_)
        if (const int32_t refused = take(length)) {
            refused_ = length;
            return refused;
        }
    std::vector<std::shared_ptr<CLength>> changed;
    // One time for all, later than any of the rows was stamped.
    QDateTime stamp = QDateTime::currentDateTime();
    // With a clock at 10:00:00.000 and a row stamped 10:00:00.250, the stamp becomes 10:00:00.251;
    // a later row stamped 10:00:00.100 leaves it there.
    for (const auto& length : taken_) {
        if (!length->IsDirty())
            continue;
        changed.push_back(length);
        if (!length->IsNew())
            if (const QDateTime held = length->lastModified_.toDateTime(); held.isValid() && stamp <= held)
                stamp = held.addMSecs(1);
    }
    if (changed.empty())
        return 0;

    auto& d = context_.Database();
    const QStringList& columns = CLength::dataColumns();
    const int32_t me = context_.CurrentUserID();
    // All of them in one batch: the rows answer together.
    db::WriteBatch rows(d);
    std::shared_ptr<CLength> gone;
    for (const auto& length : changed) {
        // These have to be kept before the insert sets the key and before the new stamps are set,
        // or a rollback would have no old values to return to.
        length->keepForRollback(length->key_);
        length->keepForRollback(length->dirty_);
        length->keepForRollback(length->lastModified_);
        length->keepForRollback(length->lastModifiedBy_);
        QVariantList values = length->dataValues();
        values << me << stamp;
        if (length->IsNew()) {
            QStringList marks;
            // Two marks more than there are data columns, for the user and the time.
            for (int i = 0; i < columns.size() + 2; ++i)
                marks << QStringLiteral("?");
            rows.insert(QStringLiteral("INSERT INTO Lengths (%1, %2) VALUES (%3) RETURNING LengthsID")
                            .arg(columns.join(QStringLiteral(", ")), kStamps, marks.join(QStringLiteral(", "))),
                        values, [length](qint64 key) { length->key_ = static_cast<int32_t>(key); });
        } else {
            // Last in the list, as its mark stands in the WHERE clause.
            values << length->key_;
            // Joining columns A and B gives "A = ?, B", and the pattern supplies the final "= ?".
            rows.execute(QStringLiteral("UPDATE Lengths SET %1 = ? WHERE LengthsID = ?")
                             .arg((columns + kStamps.split(QStringLiteral(", "))).join(QStringLiteral(" = ?, "))),
                         values, [&gone, length](int updated) {
                             // No row updated means that the row is gone; the first such length is
                             // the one reported.
                             if (updated == 0 && !gone)
                                 gone = length;
                         });
        }
    }
    // The new keys and gone are filled in by the callbacks, so neither may be read before the
    // flush.
    rows.flush();
    if (gone) {
        refused_ = gone;
        return CEntity::kDeletedByOther;
    }
    // One row is enough to read back, because all changed rows were given the same stamp.
    const int32_t firstKey = changed.front()->key_;

    // The stamp as the database keeps it, so that the next save's comparison
    // matches.
    db::Cursor stored(d, QStringLiteral("SELECT LastModified FROM Lengths WHERE LengthsID = ?"), {firstKey});
    stored.next();
    const QVariant kept = stored.value(0);
    for (const auto& length : changed) {
        length->lastModified_ = kept;
        length->lastModifiedBy_ = me;
        length->dirty_ = false;
    }
    // Reached only after rows were written; a batch without changes has returned earlier.
    CatalogueChecks::forget(context_);
    return 0;
}

// ---------------------------------------------------------------------------
// OnOrderBookings


OnOrderBookings::OnOrderBookings(ModelContext& context) : context_(context) {}
OnOrderBookings::~OnOrderBookings() = default;

// Has to run before stored and add, which work from before_. A key whose row no longer exists gets
// no entry there.
void OnOrderBookings::read(const std::vector<std::shared_ptr<CLength>>& lengths) {
    std::vector<int32_t> keys;
    for (const auto& length : lengths) {
        // Its stamps as stored, should a save of it in doubt have been kept,
        // so that the booking is judged against the workstation's own write.
        length->settleOwnSave();
        // A new length has no row on which pieces could be booked.
        if (length->IsNew())
            throw RuntimeError(16203, context_.GetMessage(16203));
        keys.push_back(length->key_);
    }
    // Two objects may hold the same row, and one read of it serves both.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const auto& [marks, values] : db::keyParts(keys)) {
        db::Cursor rows(context_.Database(),
                        QStringLiteral("SELECT LengthsID, LastModified, LastModifiedBy FROM Lengths WHERE LengthsID IN (%1)").arg(marks),
                        values);
        while (rows.next())
            before_[rows.intValue(0)] = {rows.value(1), rows.value(2)};
    }
}

bool OnOrderBookings::stored(const CLength& length) const { return before_.count(length.key_) != 0; }

// Repeated calls for one object are summed: 5 and then -2 leave one booking of 3. For a length
// whose row read did not find, at() throws, so stored is the question to ask first.
void OnOrderBookings::add(const std::shared_ptr<CLength>& length, int32_t pieces) {
    for (Booked& b : booked_)
        if (b.length == length) {
            b.pieces += pieces;
            return;
        }
    const Before& row = before_.at(length->key_);
    Booked b;
    b.length = length;
    b.pieces = pieces;
    // Whether the length held the row as stored; only then may it take the
    // new stamps without hiding another workstation's change.
    b.inStep = !length->lastModified_.isNull() && !length->lastModifiedBy_.isNull() && !row.time.isNull() &&
               row.time.toDateTime() == length->lastModified_.toDateTime() && row.by.toInt() == length->lastModifiedBy_.toInt();
    // As in the batch save, the new time must be later than the row's, or another holder of the
    // row could not see the change.
    b.stamp = QDateTime::currentDateTime();
    if (!row.time.isNull() && b.stamp <= row.time.toDateTime())
        b.stamp = row.time.toDateTime().addMSecs(1);
    booked_.push_back(std::move(b));
}

void OnOrderBookings::writeInto(db::WriteBatch& batch) {
    if (booked_.empty())
        return;
    const int32_t me = context_.CurrentUserID();
    std::vector<int32_t> keys;
    for (const Booked& b : booked_) {
        // Adds to the stored count instead of setting it, so pieces booked by others since the
        // read stay counted.
        batch.execute(QStringLiteral("UPDATE Lengths SET NumOnOrder = NumOnOrder + ?, LastModified = ?, LastModifiedBy = ?"
                                     " WHERE LengthsID = ?"),
                      {b.pieces, b.stamp, me, b.length->key_});
        keys.push_back(b.length->key_);
    }
    std::sort(keys.begin(), keys.end());
    // Queued after the updates, so it returns counts and times with these bookings included. The
    // callback writes into booked_ through this object, which therefore has to live until the
    // batch has run.
    for (const auto& [marks, values] : db::keyParts(keys))
        batch.read(QStringLiteral("SELECT LengthsID, NumOnOrder, LastModified FROM Lengths WHERE LengthsID IN (%1)").arg(marks), values,
                   [this](const std::vector<QVariantList>& rows) {
                       for (const QVariantList& row : rows)
                           for (Booked& b : booked_)
                               if (b.length->key_ == row.at(0).toInt()) {
                                   b.storedCount = row.at(1);
                                   b.storedTime = row.at(2);
                               }
                   });
}

// Needs the batch to have run, since storedCount and storedTime come from its read.
void OnOrderBookings::apply() {
    const int32_t me = context_.CurrentUserID();
    for (const Booked& b : booked_) {
        const int64_t stored = b.storedCount.toLongLong();
        // Tested before this length is touched, because the count is narrowed to 32 bits below.
        if (stored > std::numeric_limits<int32_t>::max() || stored < std::numeric_limits<int32_t>::min())
            throw NumberError(NumberError::Kind::Overflow);
        CLength& length = *b.length;
        length.keepOnOrderForRollback();
        length.keepForRollback(length.lastModified_);
        length.keepForRollback(length.lastModifiedBy_);
        // booked_ holds the pieces not yet stored. With 7 booked, 5 of them written now and a
        // stored count of 12, booked_ falls to 2 and the number on order becomes 14.
        length.booked_ -= b.pieces;
        // The count as stored now, other workstations' bookings included.
        length.numberOnOrder_ = static_cast<int32_t>(stored) + length.booked_;
        // A length out of step keeps its old stamps, so its next save still finds that the row was
        // changed by another.
        if (b.inStep) {
            length.lastModified_ = b.storedTime;
            length.lastModifiedBy_ = me;
        }
    }
}

}  // namespace plankora
