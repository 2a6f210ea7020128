/*
 * Reads, checks, saves and deletes rows of the Lengths table and keeps the lengths of one product
 * as an ordered, keyed list. Rows reach an object through readRow, whether they come singly, in
 * bulk from RefreshAll or while a collection loads, and a save writes them back through
 * dataColumns and dataValues. The on-order count ties much of this together: numberOnOrder_
 * includes booked_, the pieces booked only in memory, so reading a row adds booked_ and writing
 * one subtracts it. BookOnOrder changes both fields, and StoreBooking later moves booked pieces
 * into the row itself.
 */
#include "CLength.h"

#include "CProductGroup.h"
#include "CatalogueChecks.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"
#include "core/db/KeyParts.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

#include <limits>
#include <map>

namespace plankora {

namespace {
const QString kSource = QStringLiteral("CLength::");
}

CLength::CLength(ModelContext& context) : CEntity(context) {}

const CEntity::Table& CLength::table() const {
    static const Table t{QStringLiteral("Lengths"), QStringLiteral("LengthsID"), true};
    return t;
}

// Column positions are looked up once per read and reused for every row, so a bulk read does not
// search by name for each length.
CLength::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("LengthsID"), true),
      name(row.fieldIndex(QStringLiteral("Name"))),
      length(row.fieldIndex(QStringLiteral("Length"))),
      productID(row.fieldIndex(QStringLiteral("ProductID"))),
      productGroupID(row.fieldIndex(QStringLiteral("ProductGroupID"))),
      numInStock(row.fieldIndex(QStringLiteral("NumInStock"))),
      numAllocated(row.fieldIndex(QStringLiteral("NumAllocated"))),
      numOnOrder(row.fieldIndex(QStringLiteral("NumOnOrder"))),
      orderAt(row.fieldIndex(QStringLiteral("OrderAt"))) {}

void CLength::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
}

void CLength::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

// Several objects may stand for the same row, hence the multimap: each of them is refilled from
// the one row read. New lengths have no row and are skipped, and an object whose row is no longer
// found keeps its old values.
void CLength::RefreshAll(ModelContext& context, const std::vector<std::shared_ptr<CLength>>& lengths) {
    std::multimap<int32_t, CLength*> byKey;
    for (const auto& length : lengths)
        if (!length->IsNew())
            byKey.emplace(length->key_, length.get());
    std::vector<int32_t> keys;
    // Jumping to upper_bound asks for each id once, however many objects share it: objects with
    // ids 4, 4 and 7 give the keys 4 and 7.
    for (auto it = byKey.begin(); it != byKey.end(); it = byKey.upper_bound(it->first))
        keys.push_back(it->first);
    for (const auto& [marks, values] : db::keyParts(keys)) {
        db::Cursor rows(context.Database(), QStringLiteral("SELECT * FROM Lengths WHERE LengthsID IN (%1)").arg(marks), values);
        const Columns columns(rows);
        while (rows.next()) {
            const auto [first, last] = byKey.equal_range(rows.intValue(columns.keys.key));
            for (auto it = first; it != last; ++it)
                it->second->loadFrom(rows, columns);
        }
    }
}

// Leaves the key, the stamps and dirty_ alone; loadFrom sets those around it.
void CLength::readRow(const db::Fields& row, const Columns& c) {
    name_ = row.textValue(c.name);
    length_ = row.floatValue(c.length);
    productID_ = row.intValue(c.productID);
    productGroupID_ = row.intValue(c.productGroupID);
    numberInStock_ = row.intValue(c.numInStock);
    numberAllocated_ = static_cast<int16_t>(row.intValue(c.numAllocated));
    // The row knows nothing of pieces booked in memory, so they are added again on every read.
    // With 10 stored and 5 booked the count shows 15, and a refresh does not lose the booking.
    numberOnOrder_ = row.intValue(c.numOnOrder) + booked_;
    orderAt_ = static_cast<int16_t>(row.intValue(c.orderAt));
}

// The order must match dataValues entry for entry, because writeColumns pairs the two lists by
// position. A column added to one needs its value at the same place in the other.
const QStringList& CLength::dataColumns() {
    static const QStringList columns{QStringLiteral("Name"),           QStringLiteral("Length"),       QStringLiteral("ProductID"),
                                     QStringLiteral("ProductGroupID"), QStringLiteral("NumInStock"),   QStringLiteral("NumAllocated"),
                                     QStringLiteral("NumOnOrder"),     QStringLiteral("OrderAt")};
    return columns;
}

QVariantList CLength::dataValues() const {
    // The pieces booked in memory are not stored yet.
    return {name_, length_, productID_, productGroupID_, numberInStock_, numberAllocated_, numberOnOrder_ - booked_, orderAt_};
}

void CLength::writeColumns(db::Recordset& rs) {
    const QStringList& columns = dataColumns();
    const QVariantList values = dataValues();
    for (int i = 0; i < columns.size(); ++i)
        rs.setValue(columns[i], values[i]);
}

void CLength::setName(const QString& name) { letNameKeepingOld(name_, name, kSource); }

// A group id of 0 means no group, and such a length is not cuttable.
bool CLength::IsCuttable() {
    if (productGroupID_ == 0)
        return false;
    auto& groups = context_.ProductGroups();
    return groups.Item(CProductGroupsCollection::keyOf(productGroupID_))->IsCuttable();
}

QString CLength::ObjType() const { return context_.GetMessage(16200); }

QString CLength::ObjDesc() const {
    if (!name_.isEmpty())
        return name_;
    double inches = 0;
    return FormattedOutput(singleText(length_), context_.OutputUnitType(), DefaultInput::Inches, inches, context_.notifier());
}

// Checks in order that the product exists, that a name is given where one is needed, and that no
// other row has the same name, length and product. The first failure decides the code returned.
int32_t CLength::Validate() {
    // Its own row, should a save of it in doubt have been kept, is not another's.
    settleOwnSave();
    auto& d = context_.Database();
    // A database error here is raised, not passed off as a message number.
    db::Cursor product(d, QStringLiteral("SELECT DisplayInvAsLength FROM Products WHERE ProductID = ?"), {productID_});
    if (!product.next())
        return kRelatedMissing;
    // Only a product with DisplayInvAsLength set may have an unnamed length; for others the check
    // ends here, before duplicates are looked for.
    const bool asLength = product.boolValue(0);
    if (!asLength && name_.isEmpty())
        return 16201;
    QString sql = QStringLiteral("SELECT LengthsID FROM Lengths WHERE ");
    QVariantList params;
    // An empty name may be stored as '' or NULL, and in SQL an equality test never matches NULL,
    // so both forms are asked for. The zero length below is treated the same way.
    if (name_.isEmpty()) {
        sql += QStringLiteral("(Name = '' OR Name IS NULL)");
    } else {
        sql += QStringLiteral("Name = ?");
        params << name_;
    }
    // The length counts even when there is a name: "A" at 96 and "A" at 120 may both exist for one
    // product.
    if (length_ != 0.0f) {
        sql += QStringLiteral(" AND Length = ?");
        params << length_;
    } else {
        sql += QStringLiteral(" AND (Length = 0 OR Length IS NULL)");
    }
    sql += QStringLiteral(" AND ProductID = ?");
    params << productID_;
    // A stored length would otherwise find its own row and be refused as its own duplicate.
    if (!IsNew()) {
        sql += QStringLiteral(" AND LengthsID <> ?");
        params << key_;
    }
    if (db::Cursor(d, sql, params).next())
        return kSameLengthStored;
    return 0;
}

void CLength::Copy(const CLength& other) {
    name_ = other.name_;
    length_ = other.length_;
    productID_ = other.productID_;
    productGroupID_ = other.productGroupID_;
    numberInStock_ = other.numberInStock_;
    numberAllocated_ = other.numberAllocated_;
    numberOnOrder_ = other.numberOnOrder_;
    orderAt_ = other.orderAt_;
}

int32_t CLength::save(bool bKeepLock) {
    SaveRules rules;
    rules.check = [this] { return Validate(); };
    rules.checkPlace = SaveRules::Check::BeforeLock;
    rules.lockNew = true;
    rules.mapRelatedMissing = true;
    // A save that fails lets its lock go too (unless kept): a row kept as
    // typed (the Inventory grid's) takes it again at its next save, and
    // another workstation may count the length meanwhile.
    rules.hourglass = true;
    return saveRow(rules, bKeepLock);
}

int32_t CLength::afterWrite(bool /*wasNew*/) {
    CatalogueChecks::forget(context_);
    return 0;
}

int32_t CLength::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    BusyPointer busy(context_.prompter());
    // Stands as the answer unless the lock is obtained and deleteRow replaces it.
    int32_t result = kLockRefusedOnDelete;
    try {
        if (ensureLocked())
            result = deleteRow(16204);
    } catch (...) {
        // The lock is let go on the error path too, before the error goes on to the caller.
        ReleaseLock();
        throw;
    }
    // Cached check results are dropped only when the row was really deleted.
    if (result == 0)
        CatalogueChecks::forget(context_);
    ReleaseLock();
    return result;
}

int32_t CLength::CancelEdit(bool bKeepLock) {
    if (!bKeepLock)
        ReleaseLock();
    // Unsaved edits are replaced by the stored values, while pieces booked in memory stay counted.
    if (IsDirty())
        Load(key_);
    dirty_ = false;
    return 0;
}

void CLength::BookOnOrder(int32_t pieces) {
    // The sums are made in 64 bits so that they cannot wrap: 2147483647 plus 1 becomes 2147483648
    // and is refused. Both are tested before either field is assigned, so a refused booking leaves
    // the pair unchanged.
    const int64_t count = static_cast<int64_t>(numberOnOrder_) + pieces;
    const int64_t booked = static_cast<int64_t>(booked_) + pieces;
    if (count > std::numeric_limits<int32_t>::max() || count < std::numeric_limits<int32_t>::min() ||
        booked > std::numeric_limits<int32_t>::max() || booked < std::numeric_limits<int32_t>::min())
        throw NumberError(NumberError::Kind::Overflow);
    numberOnOrder_ = static_cast<int32_t>(count);
    booked_ = static_cast<int32_t>(booked);
}

int32_t CLength::StoreBooking(int32_t pieces, bool bKeepLock) {
    if (pieces == 0)
        return 0;
    settleOwnSave();
    if (IsNew())
        throw RuntimeError(16203, context_.GetMessage(16203));
    // The returns from here on go through finish, so that the lock is released unless the caller
    // asked to keep it.
    const auto finish = [&](int32_t result) {
        if (!bKeepLock)
            ReleaseLock();
        return result;
    };
    if (!ensureLocked())
        return finish(kLockRefusedOnSave);
    auto& d = context_.Database();
    {
        SaveScope scope(context_);
        // The stamps must be read before the update below overwrites them, since both the inStep
        // test and the new stamp depend on the old ones.
        auto before = d.openRecordset(QStringLiteral("SELECT LastModified, LastModifiedBy FROM Lengths WHERE LengthsID = ?"),
                                      {key_}, db::RecordsetType::Snapshot);
        if (before.eof())
            return finish(kDeletedByOther);
        // Whether this object held the row as stored; only then may it take
        // the new stamps without hiding another workstation's change.
        const bool inStep = !lastModified_.isNull() && !lastModifiedBy_.isNull() && !before.value(0).isNull() &&
                            before.value(0).toDateTime() == lastModified_.toDateTime() &&
                            before.value(1).toInt() == lastModifiedBy_.toInt();
        QDateTime stamp = QDateTime::currentDateTime();
        // Keeps the row's stamp moving forward even when this workstation's clock is behind. With
        // a stored stamp ending in .500 seconds and a clock at .200, the new one ends in .501.
        if (!before.value(0).isNull() && stamp <= before.value(0).toDateTime())
            stamp = before.value(0).toDateTime().addMSecs(1);
        // The database adds the difference to whatever the row holds now; writing numberOnOrder_
        // instead would undo bookings stored by others since this object was read.
        d.execute(QStringLiteral("UPDATE Lengths SET NumOnOrder = NumOnOrder + ?, LastModified = ?, LastModifiedBy = ?"
                                 " WHERE LengthsID = ?"),
                  {pieces, stamp, context_.CurrentUserID(), key_});
        // Read back inside the same save, to get the resulting count and the stamp in the form the
        // database kept it.
        auto after = d.openRecordset(QStringLiteral("SELECT NumOnOrder, LastModified FROM Lengths WHERE LengthsID = ?"), {key_},
                                     db::RecordsetType::Snapshot);
        const int64_t stored = after.value(0).toLongLong();
        if (stored > std::numeric_limits<int32_t>::max() || stored < std::numeric_limits<int32_t>::min())
            throw NumberError(NumberError::Kind::Overflow);
        // The old values must be registered before the assignments below, or a rollback would have
        // nothing right to put back.
        keepOnOrderForRollback();
        keepForRollback(lastModified_);
        keepForRollback(lastModifiedBy_);
        // With 10 stored and 5 booked the count shows 15. If another workstation has since stored
        // 2 more, storing the 5 makes the row 17, booked_ 0 and the count 17.
        booked_ -= pieces;
        // The count as stored now, other workstations' bookings included.
        numberOnOrder_ = static_cast<int32_t>(stored) + booked_;
        if (inStep) {
            lastModified_ = after.value(1);
            lastModifiedBy_ = context_.CurrentUserID();
        }
        scope.commit();
    }
    return finish(0);
}

// Copy leaves out the key, the dirty flag, the booked pieces and the stamps, so these are kept
// beside the copied values.
CLength::SavedState CLength::savedState() const {
    auto values = std::make_shared<CLength>(context_);
    values->Copy(*this);
    return {key_, dirty_, booked_, lastModified_, lastModifiedBy_, values};
}

void CLength::keepStateForRollback() {
    keepForRollback(key_);
    keepForRollback(dirty_);
    // Covers numberOnOrder_ as well as booked_, which is why the on-order count is missing from
    // the plain fields below. A field added to the class needs its own line here.
    keepOnOrderForRollback();
    keepForRollback(lastModified_);
    keepForRollback(lastModifiedBy_);
    keepForRollback(name_);
    keepForRollback(length_);
    keepForRollback(productID_);
    keepForRollback(productGroupID_);
    keepForRollback(numberInStock_);
    keepForRollback(numberAllocated_);
    keepForRollback(orderAt_);
}

// The copied on-order count includes the pieces booked when the state was taken, so booked_ has to
// come from the same state for the two to agree.
void CLength::restore(const SavedState& s) {
    key_ = s.key;
    dirty_ = s.dirty;
    booked_ = s.booked;
    lastModified_ = s.lastModified;
    lastModifiedBy_ = s.lastModifiedBy;
    Copy(*s.values);
}

// ---------------------------------------------------------------------------

QString CLengthsCollection::orderBy() { return QStringLiteral("Length DESC, Name, LengthsID"); }

void CLengthsCollection::Load(int32_t productID) {
    readAgain([&] {
        db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM Lengths WHERE ProductID = ? ORDER BY ") + orderBy(),
                        {productID});
        const CLength::Columns columns(rows);
        while (rows.next())
            addLoaded(rows, columns);
    });
    // Set only after the read has finished, so a read that throws leaves the former product id in
    // place.
    productID_ = productID;
}

// Unlike Load, this sets the product at once, and the caller then supplies the rows through
// addLoaded in the order they should stand, since addLoaded does not sort.
void CLengthsCollection::startLoad(int32_t productID) {
    clear();
    productID_ = productID;
}

void CLengthsCollection::addLoaded(const db::Fields& row, const CLength::Columns& columns) {
    auto length = std::make_shared<CLength>(context_);
    length->loadFrom(row, columns);
    addMember(std::move(length), keyOf(row.intValue(columns.keys.key)));
}

void CLengthsCollection::Add(const std::shared_ptr<CLength>& length) {
    if (length->LengthsID() <= 0)
        throw RuntimeError(16203, context_.GetMessage(16203));
    // Stays at the end when no member stops the search, so the length is then appended; this also
    // covers an empty collection.
    int position = Count();
    for (int i = 0; i < Count(); ++i) {
        const auto& member = findAt(i);
        // Names compare by character code.
        const bool here = length->Name().isEmpty() ? member->Length() >= length->Length()
                                                   : QString::compare(member->Name(), length->Name(), Qt::CaseSensitive) >= 0;
        if (here) {
            position = i;
            break;
        }
    }
    insertMember(position, length, keyOf(length->LengthsID()));
}

}  // namespace plankora
