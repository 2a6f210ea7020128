/*
 * Loads, checks, saves, copies and deletes orders together with their ship-to address, items and
 * level links, and keeps lists of orders by location. In a single save, save() gives saveRow() a
 * check of the number and stored items; beforeWrite() stores the address, and writeItemsAndLinks()
 * stores items and links once the row is written. Changes to order rows alone can go through
 * checkRows() and writeRows(), which queue their work in a batch the caller flushes. Items and
 * levels are read on first use, and what is not loaded counts as unchanged. Status() follows the
 * loaded items, so asking for it can change the order.
 */
#include "COrder.h"

#include "CEntityCollections.h"

#include "CLength.h"
#include "CatalogueChecks.h"
#include "COrderDetail.h"
#include "CProduct.h"
#include "CVelstronImport.h"
#include "core/text/Dates.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"
#include "core/db/KeyParts.h"
#include "core/db/WriteBatch.h"

#include <QSet>
#include "core/text/NumberRules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace plankora {

namespace {

// The pattern of a number in the workstation's locale: sign, digits with
// group separators, a decimal part, a currency sign or an exponent.
QRegularExpression localeNumberPattern() {
    const QLocale locale;
    // The separators are escaped because they go into a pattern: where "." groups the digits, it
    // would otherwise match every character.
    const QString group = QRegularExpression::escape(locale.groupSeparator());
    const QString point = QRegularExpression::escape(locale.decimalPoint());
    const QString currency = QRegularExpression::escape(locale.currencySymbol());
    // The captures are the sign before the currency, the sign after it, the digits with their
    // separators, the decimals and the exponent. isLocaleNumber() reads them by position, so a new
    // group here must not capture. The three texts are put in by one arg() call, so that a text
    // already inserted is not searched for place markers again.
    return QRegularExpression(QStringLiteral(R"(^\s*([+-]?)\s*(?:%3)?\s*([+-]?)((?:\d|%1)*)(?:%2(\d*))?(?:[eEdD]([+-]?\d+))?\s*(?:%3)?\s*$)")
                                  .arg(group, point, currency));
}

// Whether an order number reads as a number in the workstation's locale.
bool isLocaleNumber(const QRegularExpression& re, const QString& text, double* value) {
    const QLocale locale;
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    QString digits = m.captured(3);
    digits.remove(locale.groupSeparator());
    const QString fraction = m.captured(4);
    // The pattern lets both parts be empty, so a lone sign, currency mark or group separator gets
    // this far and is turned down here.
    if (digits.isEmpty() && fraction.isEmpty())
        return false;
    // A sign may stand before or after the currency, but not in both places: "+-5" matches the
    // pattern and is no number.
    if (!m.captured(1).isEmpty() && !m.captured(2).isEmpty())
        return false;
    QString plain = m.captured(1) + m.captured(2) + (digits.isEmpty() ? QStringLiteral("0") : digits);
    if (!fraction.isEmpty())
        plain += QLatin1Char('.') + fraction;
    if (!m.captured(5).isEmpty())
        plain += QLatin1Char('e') + m.captured(5);
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (value)
        *value = v;
    // An exponent too large for a double fails here although the text matched. The caller's value
    // has been written by then, so it counts only when the result is true.
    return ok;
}

}  // namespace

COrder::COrder(ModelContext& context) : COrder(context, QDate::currentDate()) {}

COrder::COrder(ModelContext& context, const QDate& shipsOn) : CEntity(context), shipToAddress_(context) {
    shipDate_ = shipsOn;
}

COrder::~COrder() = default;

const CEntity::Table& COrder::table() const {
    static const Table t{QStringLiteral("Order"), QStringLiteral("OrderID"), true};
    return t;
}

// An order's row comes with its ship-to address and its cut order's date.
QString COrder::selectSql() {
    // The table name is quoted throughout because ORDER is a reserved word in SQL. Both joins are
    // left joins, so an order without a cut order or an address still gives a row.
    return QStringLiteral("SELECT \"Order\".*, CutOrder.CutDate, %1 FROM \"Order\""
                          " LEFT JOIN CutOrder ON \"Order\".CutOrderID = CutOrder.CutOrderID"
                          " LEFT JOIN Address ShipAddress ON ShipAddress.AddressID = \"Order\".ShipToAddressID")
        .arg(CAddress::joinedColumns(QStringLiteral("ShipAddress"), QStringLiteral("Ship")));
}

QString COrder::loadSql() const { return selectSql() + QStringLiteral(" WHERE \"Order\".OrderID = ?"); }

// Looks up the field positions once, so that a list can read row after row through readRow()
// without searching by name each time. A column the query lacks has a negative position.
COrder::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("OrderID"), true),
      number(row.fieldIndex(QStringLiteral("Number"))),
      shipDate(row.fieldIndex(QStringLiteral("ShipDate"))),
      description(row.fieldIndex(QStringLiteral("Description"))),
      status(row.fieldIndex(QStringLiteral("Status"))),
      shipTo(row.fieldIndex(QStringLiteral("ShipTo"))),
      dateEntered(row.fieldIndex(QStringLiteral("DateEntered"))),
      willCall(row.fieldIndex(QStringLiteral("WillCall"))),
      notes(row.fieldIndex(QStringLiteral("ShippingTicketNotes"))),
      shipToAddressID(row.fieldIndex(QStringLiteral("ShipToAddressID"))),
      locationID(row.fieldIndex(QStringLiteral("LocationID"))),
      cutOrderID(row.fieldIndex(QStringLiteral("CutOrderID"))),
      cutDate(row.fieldIndex(QStringLiteral("CutDate"))) {
    // Only a query that joined the address has this column. Without it shipAddress stays empty,
    // and readRow() loads the address by its id instead.
    if (row.fieldIndex(QStringLiteral("ShipAddressID")) >= 0)
        shipAddress.emplace(row, QStringLiteral("Ship"));
}

void COrder::loadFrom(const db::Fields& row, const Columns& columns) {
    // Takes the key and the change stamps before the fields. The order then equals its stored row,
    // so it starts out unchanged.
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
}

void COrder::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

void COrder::readRow(const db::Fields& row, const Columns& c) {
    number_ = row.textValue(c.number);
    // A NULL ship date becomes an empty optional, which ShipDateText() shows as empty text.
    const QVariant ship = row.value(c.shipDate);
    shipDate_ = ship.isNull() ? std::nullopt : std::optional<QDate>(ship.toDate());
    description_ = row.textValue(c.description);
    status_ = row.intValue(c.status);
    shipTo_ = row.textValue(c.shipTo);
    dateEntered_ = row.value(c.dateEntered).toDate();
    willCall_ = row.boolValue(c.willCall);
    notes_ = row.textValue(c.notes);
    // Lists read the address with the row; a row from elsewhere without it
    // reads it by its id.
    if (c.shipAddress)
        shipToAddress_.loadFrom(row, *c.shipAddress);
    else
        shipToAddress_.Load(row.intValue(c.shipToAddressID));
    locationID_ = row.intValue(c.locationID);
    cutOrderID_ = row.intValue(c.cutOrderID);
    // A list read without the cut order's date keeps the one it had.
    if (c.cutDate >= 0)
        takeCutDate(row.value(c.cutDate));
}

void COrder::takeCutDate(const QVariant& stored) {
    // A NULL leaves the date already held. A stored value that is a date alone becomes midnight of
    // that day, so that cutDate_ always carries a time.
    if (!stored.isNull())
        cutDate_ = stored.metaType().id() == QMetaType::QDate ? QDateTime(stored.toDate(), QTime(0, 0)) : stored.toDateTime();
}

void COrder::deductedIn(int32_t cutOrderID, const QVariant& storedCutDate) {
    // The fields are assigned directly and not through the setters, so dirty_ stays as it was.
    cutOrderID_ = cutOrderID;
    takeCutDate(storedCutDate);
}

// Gives the columns that both the single save and writeRows() store, so a new stored field belongs
// here. It cannot be const, because Status() may move the order between new and entered while the
// values are gathered. A will-call order is stored without a ship date even when one is held in
// memory, and a cut order id of 0 is stored as NULL.
std::vector<std::pair<QString, QVariant>> COrder::rowValues() {
    return {
        {QStringLiteral("Number"), number_},
        // Dates are written as dates.
        {QStringLiteral("ShipDate"), shipDate_ && !willCall_ ? QVariant(*shipDate_) : QVariant()},
        {QStringLiteral("ShipTo"), shipTo_.isEmpty() ? QVariant() : QVariant(shipTo_)},
        {QStringLiteral("Description"), description_},
        {QStringLiteral("Status"), Status()},
        {QStringLiteral("ShipToAddressID"), shipToAddress_.AddressID()},
        {QStringLiteral("LocationID"), locationID_},
        {QStringLiteral("WillCall"), willCall_},
        {QStringLiteral("ShippingTicketNotes"), notes_},
        {QStringLiteral("CutOrderID"), cutOrderID_ == 0 ? QVariant() : QVariant(cutOrderID_)},
    };
}

void COrder::writeColumns(db::Recordset& rs) {
    for (const auto& [column, value] : rowValues())
        rs.setValue(column, value);
    // The entry date is stamped with the first write only. It is not among rowValues(), so later
    // saves leave the stored date alone.
    if (IsNew())
        rs.setValue(QStringLiteral("DateEntered"), QDate::currentDate());
}

bool COrder::onlyRowChanged() const {
    // True when writing the order's own row is enough. writeRows() does not touch address, items
    // or levels, so an order with a change in one of them needs save(). An item that is new or
    // still carries another order's id counts as such a change.
    if (IsNew() || partsDirty())
        return false;
    if (details_)
        for (const auto& item : *details_)
            if (item->IsNew() || item->OrderID() != key_)
                return false;
    return true;
}

void COrder::checkRows(db::WriteBatch& batch, const std::vector<std::shared_ptr<COrder>>& orders, std::vector<int32_t>& refusals,
                       QDateTime& stamp) {
    // Each order has its refusal at the same index, 0 meaning that it may be written. The queued
    // reads keep references to refusals and stamp, so both must outlive the flush of the batch,
    // and refusals must not be resized before it.
    refusals.assign(orders.size(), 0);
    stamp = QDateTime::currentDateTime();
    if (orders.empty())
        return;
    settleOwnSaves(orders);
    for (size_t i = 0; i < orders.size(); ++i) {
        // An order whose own delete is in doubt gets no number check, and its refusal stays as set
        // here, since the later reads replace only kDeletedByOther or 0.
        if (orders[i]->DeletedInDoubt())
            refusals[i] = kDeletedByOwnDelete;
        else
            orders[i]->readNumberTaken(batch, refusals[i]);
    }
    std::vector<int32_t> keys;
    std::map<int32_t, size_t> index;
    // The row read below returns stored rows only, in whatever order the database gives them. The
    // map leads each key back to its place in the list, and an order whose row does not come back
    // keeps kDeletedByOther.
    for (size_t i = 0; i < orders.size(); ++i) {
        keys.push_back(orders[i]->key_);
        index.emplace(orders[i]->key_, i);
        if (refusals[i] == 0)
            refusals[i] = kDeletedByOther;  // until its row is read
    }
    for (const auto& [marks, values] : db::keyParts(keys))
        batch.read(QStringLiteral("SELECT OrderID, LastModified, LastModifiedBy FROM \"Order\" WHERE OrderID IN (%1)").arg(marks), values,
                   [orders, index, &refusals, &stamp](const std::vector<QVariantList>& rows) {
                       for (const QVariantList& row : rows) {
                           const size_t i = index.at(row.value(0).toInt());
                           // A duplicate number found by the earlier read has replaced the mark by
                           // now and is kept. Otherwise the outcome of the stamp comparison takes
                           // its place, which is 0 when the order may be written.
                           if (refusals[i] == kDeletedByOther)
                               refusals[i] = orders[i]->checkStamps(row.value(1), row.value(2), stamp);
                       }
                   });
    // The loaded items the rows' writes leave as they are, as their saves
    // read them.
    for (size_t i = 0; i < orders.size(); ++i)
        orders[i]->readUnchangedItemsGone(batch, refusals[i]);
}

void COrder::writeRows(db::WriteBatch& batch, const std::vector<std::shared_ptr<COrder>>& orders, const QDateTime& stamp) {
    if (orders.empty())
        return;
    const int32_t me = orders.front()->context_.CurrentUserID();
    for (const auto& order : orders) {
        // The old values are remembered before rowValues() is called, because Status() inside it
        // can change both status_ and dirty_. Remembered afterwards, a rollback would bring back
        // the changed values.
        order->keepForRollback(order->dirty_);
        order->keepForRollback(order->lastModified_);
        order->keepForRollback(order->lastModifiedBy_);
        order->keepForRollback(order->status_);
        QStringList sets;
        QVariantList values;
        for (const auto& [column, value] : order->rowValues()) {
            sets << column + QStringLiteral(" = ?");
            values << value;
        }
        sets << QStringLiteral("LastModifiedBy = ?") << QStringLiteral("LastModified = ?");
        values << me << stamp << order->key_;
        batch.execute(QStringLiteral("UPDATE \"Order\" SET %1 WHERE OrderID = ?").arg(sets.join(QStringLiteral(", "))), values);
    }
    // The stamp as the database keeps it, so that the next save's
    // comparison matches.
    batch.read(QStringLiteral("SELECT LastModified FROM \"Order\" WHERE OrderID = ?"), {orders.front()->key_},
               [orders, me](const std::vector<QVariantList>& rows) {
                   const QVariant kept = rows.empty() ? QVariant() : rows.front().value(0);
                   for (const auto& order : orders) {
                       order->lastModified_ = kept;
                       order->lastModifiedBy_ = me;
                       order->dirty_ = false;
                   }
               });
}

void COrder::deducting(int32_t cutOrderID, const QString& shippingNotes) {
    // Remembers the four fields before the setters change them, so that a rollback of the
    // deduction restores the order as it was. Status() leaves kDeducted alone, since it only
    // switches between new and entered.
    keepForRollback(status_);
    keepForRollback(cutOrderID_);
    keepForRollback(notes_);
    keepForRollback(dirty_);
    setShippingTicketNotes(shippingNotes);
    setStatus(kDeducted);
    setCutOrderID(cutOrderID);
}

QString COrder::ShipDateText() const { return shipDate_ ? shortDateText(*shipDate_) : QString(); }

void COrder::setShipDate(const QString& text) {
    // Text that is no date is ignored and the old ship date stays. setDateEntered() throws a type
    // mismatch for such text instead.
    if (const auto d = readDate(text))
        letAlways(shipDate_, std::optional<QDate>(*d));
}

void COrder::setShipDate(const QDate& date) {
    if (date.isValid())
        letAlways(shipDate_, std::optional<QDate>(date));
}

QString COrder::DateEnteredText() const { return shortDateText(dateEntered_); }

void COrder::setDateEntered(const QString& text) {
    const auto d = readDate(text);
    if (!d)
        throw RuntimeError(RuntimeError::kTypeMismatch, QStringLiteral("Type mismatch"));
    letAlways(dateEntered_, *d);
}

int32_t COrder::Status() {
    // Corrects the status only when the items are loaded; otherwise the stored one stands. A new
    // order with its first item becomes entered, and an entered order that lost its last item
    // becomes new again. Both mark the order dirty, so that the corrected status is saved.
    if (details_) {
        if (status_ == kNew && details_->Count() > 0) {
            status_ = kEntered;
            dirty_ = true;
        } else if (status_ == kEntered && details_->Count() == 0) {
            status_ = kNew;
            dirty_ = true;
        }
    }
    return status_;
}

QString COrder::StatusText() {
    switch (Status()) {
    case kNew:
        return QStringLiteral("New");
    case kEntered:
        return QStringLiteral("Entered");
    case kDeducted:
        return QStringLiteral("Deducted From Inventory");
    default:
        return QString();
    }
}

COrderDetailsCollection& COrder::OrderDetails() {
    if (!details_) {
        // The list as first read is kept in itemsStored_. writeItemsAndLinks() compares against it
        // to see whether items were added or removed since, so both lines belong together.
        readOnFirstUse(details_, context_, key_);
        itemsStored_ = details_->members();
    }
    return *details_;
}

CVelstronImportsCollection& COrder::VelstronLevels() { return readOnFirstUse(levels_, context_, key_); }

QString COrder::ObjType() const { return context_.GetMessage(16000); }

bool COrder::IsDirty() const { return IsNew() || dirty_ || partsDirty(); }

bool COrder::partsDirty() const {
    // Looks only at parts already in memory: items and levels not yet read cannot have been
    // changed here, and asking must not cause a read.
    if (shipToAddress_.IsDirty())
        return true;
    if (levels_)
        for (const auto& level : *levels_)
            if (level->IsDirty())
                return true;
    if (details_)
        for (const auto& item : *details_)
            if (item->IsDirty())
                return true;
    return false;
}

bool COrder::IsValid() const {
    // The number is the one text that may not be empty. The items are not judged here;
    // writeItemsAndLinks() looks at them separately.
    return shipTo_.size() <= 50 && !number_.isEmpty() && number_.size() <= 35 && notes_.size() <= 255 && shipToAddress_.IsValid();
}

QString COrder::NextOrderNumber() {
    // The number is worked out once and then kept, so repeated calls on the same order give the
    // same proposal even if other orders are stored meanwhile.
    if (!nextOrderNumber_)
        nextOrderNumber_ = GetNextOrderNumber();
    return *nextOrderNumber_;
}

QString COrder::GetNextOrderNumber() {
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT Number FROM \"Order\""), {}, db::RecordsetType::Snapshot);
    const QRegularExpression pattern = localeNumberPattern();
    QString best;
    double bestLead = 0;
    for (; !rs.eof(); rs.moveNext()) {
        const QString number = rs.value(0).toString();
        // Numbers that do not read as a number as a whole take no part. Of "98", "105" and "A-7",
        // the last is passed over, 105 leads and the result is "106".
        if (!isLocaleNumber(pattern, number, nullptr))
            continue;
        double lead = 0;
        try {
            lead = leadingValue(number);
        } catch (const NumberError&) {
            continue;
        }
        // The lead starts at 0, so zero and negative numbers are never chosen, and of equal values
        // the first one read stays. If nothing is chosen, the numbering starts at "1".
        if (lead > bestLead) {
            best = number;
            bestLead = lead;
        }
    }
    if (best.isEmpty())
        return QStringLiteral("1");
    double value = 0;
    isLocaleNumber(pattern, best, &value);
    return numberText(value + 1, 15);
}

int32_t COrder::beforeWrite() {
    // Status() follows the items when the row is written.
    keepForRollback(status_);
    // The address goes first because the order's row stores its id, which rowValues() asks for
    // when the row is written.
    shipToAddress_.save();
    return 0;
}

// The items and links carry the order's key, so they are written only once the row itself has
// been.
int32_t COrder::afterWrite(bool /*wasNew*/) { return writeItemsAndLinks(); }

void COrder::settleParts() {
    if (details_)
        for (const auto& item : settledDeletedParts(*details_))
            details_->Remove(item);
}

void COrder::checkCatalogueOf(ModelContext& context, const std::vector<std::shared_ptr<COrderDetail>>& items) {
    std::vector<std::shared_ptr<CProduct>> products;
    std::vector<std::shared_ptr<CLength>> lengths;
    // An item refers to a product or a length, and one with neither is passed over. Gathering them
    // first lets one call check them all.
    for (const auto& item : items) {
        if (auto product = item->ProductRefAsProduct())
            products.push_back(std::move(product));
        else if (auto length = item->ProductRefAsLength())
            lengths.push_back(std::move(length));
    }
    CatalogueChecks::checkTogether(context, products, lengths);
}

// The number is another order's when the first order stored with it is not
// this one; numbers compare without regard to letter case.
void COrder::readNumberTaken(db::WriteBatch& batch, int32_t& refusal) const {
    batch.read(QStringLiteral("SELECT MIN(OrderID) FROM \"Order\" WHERE Number = ?"), {number_},
               [&refusal, key = key_](const std::vector<QVariantList>& rows) {
                   const QVariant first = rows.empty() ? QVariant() : rows.front().value(0);
                   // No row with this number gives NULL and no refusal. If order 12 is saved with
                   // a number that order 7 already has, the minimum is 7, which differs from 12,
                   // and the save is refused.
                   if (!first.isNull() && first.toInt() != key)
                       refusal = kDuplicateNumber;
               });
}

// Both tables' rows of the order in one read; the kind tells them apart.
void COrder::readUnchangedItemsGone(db::WriteBatch& batch, int32_t& refusal) const {
    std::vector<std::shared_ptr<COrderDetail>> items;
    if (details_)
        for (const auto& item : *details_)
            if (itemUnchanged(*item))
                items.push_back(item);
    if (items.empty())
        return;
    batch.read(QStringLiteral("SELECT OrderDetailsID, 1 FROM %1 WHERE OrderID = ? UNION ALL SELECT OrderDetailsID, 0 FROM %2 WHERE OrderID = ?")
                   .arg(COrderDetail::tableOf(true), COrderDetail::tableOf(false)),
               {key_, key_}, [items, &refusal](const std::vector<QVariantList>& rows) {
                   // Items of the two tables may share an id, so each kind has its own set:
                   // cuttable item 5 is found only by the row (5, 1), not by (5, 0). Reading
                   // StoredAsCuttable() through the star is allowed because itemUnchanged() let in
                   // only items that have a value there.
                   QSet<int32_t> stored[2];
                   for (const QVariantList& row : rows)
                       stored[row[1].toInt()].insert(row[0].toInt());
                   for (const auto& item : items)
                       if (refusal == 0 && !stored[*item->StoredAsCuttable() ? 1 : 0].contains(item->OrderDetailID()))
                           refusal = kDeletedByOther;
               });
}

// Checked together where the save writes, under the write lock, so that no
// other workstation's save or delete comes between the check and the write.
int32_t COrder::checkNumberAndStoredItems() {
    db::WriteBatch reads(context_.Database());
    int32_t refusal = 0;
    readNumberTaken(reads, refusal);
    readUnchangedItemsGone(reads, refusal);
    // The reads run here, so the refusal is known only after this call. A duplicate number goes
    // before a missing item, since the item read sets its refusal only over 0.
    reads.flush();
    return refusal;
}

// The items and the design-job links, inside the order's save. The links are
// derived from what is loaded: rewritten only when the items or the levels
// are, so a save of the header alone keeps them.
bool COrder::itemUnchanged(const COrderDetail& item) const {
    // The last condition asks whether it is known in which table the item is stored, not whether
    // the item is cuttable. A change in the item's level does not show here; levelsChanged()
    // covers that.
    return !item.IsNew() && !item.IsDirty() && item.OrderID() == key_ && item.StoredAsCuttable();
}

int32_t COrder::writeItemsAndLinks() {
    if (!details_ && !levels_)
        return 0;
    // The items as stored, none of them or their levels changed: nothing to
    // check or write for them, and the links derived from them stand.
    if (details_ && details_->members() == itemsStored_ && !levelsChanged() &&
        std::all_of(itemsStored_.begin(), itemsStored_.end(), [this](const auto& item) { return itemUnchanged(*item); }))
        return 0;
    auto& d = context_.Database();
    // The items' catalogue objects are checked once each for the whole save,
    // all of them together.
    CatalogueChecks checks(context_);
    if (details_)
        checkCatalogueOf(context_, details_->members());
    if (details_) {
        // A rollback puts back the members (a save that skipped an invalid
        // item reads them again) and the order each item belonged to.
        struct Owner {
            std::shared_ptr<COrderDetail> item;
            int32_t orderID;
            bool dirty;
        };
        std::vector<Owner> owners;
        for (const auto& item : *details_)
            owners.push_back({item, item->orderID_, item->dirty_});
        // Registered before setOrderID() and the save below change the items, with the old values
        // copied into the closure. The closure holds this order, so the order must live until the
        // save is settled.
        SaveScope::remember(context_, [this, owners] {
            std::vector<std::shared_ptr<COrderDetail>> members;
            for (const auto& o : owners) {
                o.item->orderID_ = o.orderID;
                o.item->dirty_ = o.dirty;
                members.push_back(o.item);
            }
            details_->setMembers(members);
        });
        // An item stored under this order and unchanged is not written again
        // (a save rewrote every item before, the deduction's orders thousands
        // each); the save's check has read that its row is still there, as a
        // rewrite found out.
        for (const auto& item : *details_)
            if (!(itemUnchanged(*item) && item->IsValid()))
                item->setOrderID(key_);
        // A refusal returns before the links are touched. The lock setting is the one save() left
        // in keepLockInSave_.
        if (const int32_t result = details_->save(keepLockInSave_, Locked() || context_.SingleUserMode()))
            return result;
    }

    // The old levels move into a shared holder, because the rollback closure must own them after
    // this function has returned. levels_ is empty until the next line but one fills it anew.
    auto levels = std::make_shared<std::unique_ptr<CVelstronImportsCollection>>(std::move(levels_));
    SaveScope::remember(context_, [this, levels] { levels_ = std::move(*levels); });
    levels_ = std::make_unique<CVelstronImportsCollection>(context_);
    if (details_) {
        for (const auto& item : *details_) {
            const auto& level = item->KVOImportRef();
            if (!level)
                continue;  // a stored item without a level has none to link
            bool present = false;
            for (const auto& member : *levels_)
                present = present || member->KVJobID() == level->KVJobID();
            // Items may share a level, and each goes in once: items with the jobs 4, 4 and 9 leave
            // two members and so two links.
            if (!present)
                levels_->Add(level);
        }
    } else {
        // The old levels exist here, because the function has already returned when neither items
        // nor levels were loaded.
        for (const auto& level : **levels)
            levels_->addMember(level);
    }
    // The levels are saved before the links, which store their job ids. The links are then
    // replaced as a whole: all of the order's rows are deleted and one is inserted per distinct
    // job.
    levels_->save();
    db::WriteBatch links(d);
    links.execute(QStringLiteral("DELETE FROM VelstronLink WHERE OrderID = ?"), {key_});
    std::set<int32_t> linked;
    for (const auto& level : *levels_) {
        if (!linked.insert(level->KVJobID()).second)
            continue;
        links.execute(QStringLiteral("INSERT INTO VelstronLink (OrderID, KVJobID) VALUES (?, ?)"), {key_, level->KVJobID()});
    }
    links.flush();
    if (details_) {
        // The items just written become the new baseline, so that a second save without changes
        // returns early. The rollback restores the old baseline along with the members.
        keepForRollback(itemsStored_);
        itemsStored_ = details_->members();
    }
    return 0;
}

bool COrder::levelsChanged() const {
    // Looks both at the order's own level list and at the levels its items refer to, since either
    // may be loaded without the other.
    if (levels_)
        for (const auto& level : *levels_)
            if (level->IsDirty())
                return true;
    if (details_)
        for (const auto& item : *details_)
            if (const auto& level = item->KVOImportRef(); level && level->IsDirty())
                return true;
    return false;
}

int32_t COrder::save(bool bKeepLock) {
    SaveRules rules;
    rules.check = [this] { return checkNumberAndStoredItems(); };
    // Checked where the order is written: of two saves of one new number
    // at the same moment, the second finds the first's.
    rules.checkPlace = SaveRules::Check::InWrite;
    rules.mapConflict = true;
    rules.mapRelatedMissing = true;
    // Set before saveRow(), because writeItemsAndLinks() reads it while the items are being saved.
    keepLockInSave_ = bKeepLock;
    const int32_t result = saveRow(rules, bKeepLock);
    // The links are written; the next use reads them again.
    if (result == 0)
        levels_.reset();
    return result;
}

int32_t COrder::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    BusyPointer busy(context_.prompter());
    // This result stands when the lock is not granted, as deleteRow() is then not reached. The
    // lock is released on both ways out, after an exception too.
    int32_t result = kLockRefusedOnDelete;
    try {
        if (ensureLocked())
            result = deleteRow(kInUse);
    } catch (...) {
        ReleaseLock();
        throw;
    }
    dirty_ = false;
    ReleaseLock();
    return result;
}

int32_t COrder::DeleteAll(ModelContext& context, const std::vector<std::shared_ptr<COrder>>& orders, size_t& deleted) {
    deleted = 0;
    if (orders.empty())
        return 0;
    // Each row as stored, should a save of it in doubt have been kept.
    settleOwnSaves(orders);
    BusyPointer busy(context.prompter());
    std::vector<CEntity*> all;
    for (const auto& order : orders)
        all.push_back(order.get());
    CEntity* refused = LockRecords(context, all);
    // Only the orders before the refused one are deleted. If the third of five is refused, stop is
    // 2, the first two go, deleted ends as 2 and the result tells that the lock was refused.
    size_t stop = orders.size();
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i].get() == refused)
            stop = i;
    int32_t result = refused ? kLockRefusedOnDelete : 0;
    try {
        auto& d = context.Database();
        db::WriteBatch rows(d, db::WriteBatch::Together::EachOnItsOwn);
        // Sent as writes of their own, in doubt like a save when their
        // answer is lost.
        SaveScope scope(context, SaveScope::Commits::ByTheWrites);
        for (size_t i = 0; i < stop; ++i) {
            rows.execute(QStringLiteral("DELETE FROM %1 WHERE OrderID = ?").arg(d.quoteName(QStringLiteral("Order"))), {orders[i]->key_});
            orders[i]->deletedBySave();
        }
        try {
            scope.commitWith([&] { rows.flush(); });
            deleted = stop;
        } catch (const db::DbError& e) {
            if (e.number() != db::err::HasRelatedRecords)
                throw;
            // One of them is in use: one by one now, to stop at it with
            // those before it deleted (those the batch kept are gone).
            result = 0;
            // The step of the loop also counts the order that failed, so one is taken off
            // afterwards. If the second order is in use, the first raises deleted to 1 and the
            // second to 2, and the correction leaves 1, which is also the index of the order that
            // stopped it.
            for (; deleted < stop && result == 0; ++deleted)
                result = orders[deleted]->deleteRow(kInUse);
            if (result != 0)
                --deleted;
        }
    } catch (...) {
        ReleaseLocks(context, all);
        throw;
    }
    // Each order whose delete ran, the refused one's too.
    for (size_t i = 0; i < std::min(deleted + 1, orders.size()); ++i)
        orders[i]->dirty_ = false;
    ReleaseLocks(context, all);
    return result;
}

void COrder::CancelEdit() {
    ReleaseLock();
    // The row is read again only if the order's own fields were changed. Items and levels are
    // simply dropped, unsaved changes included, and read afresh on their next use.
    if (dirty_)
        Load(key_);
    shipToAddress_.CancelEdit();
    levels_.reset();
    details_.reset();
    dirty_ = false;
}

void COrder::Refresh() {
    if (IsNew())
        return;
    // The loaded items and levels are dropped only after the row was read, so a failed load leaves
    // them in place.
    if (Load(key_) == 0) {
        levels_.reset();
        details_.reset();
    }
}

void COrder::Unload() {
    // Frees the lists until they are next asked for. Unsaved changes in them are lost, so they
    // must be saved first if they matter.
    levels_.reset();
    details_.reset();
}

void COrder::Copy(COrder& other) {
    setDateEntered(other.dateEntered_);
    setDescription(other.description_);
    setLocationID(other.locationID_);
    setNumber(other.number_);
    // The new collection is not entered in itemsStored_, so the copied items differ from that
    // baseline and the next save writes them. The source is not const because its items and levels
    // may have to be read first.
    details_ = std::make_unique<COrderDetailsCollection>(context_);
    details_->Copy(other.OrderDetails());
    // A source without a ship date leaves this order the one it already has.
    if (other.shipDate_)
        setShipDate(*other.shipDate_);
    setShippingTicketNotes(other.notes_);
    setShipTo(other.shipTo_);
    shipToAddress_.Copy(other.shipToAddress_);
    setWillCall(other.willCall_);
    // A copy is a new order that has not been cut: the cut order stays with
    // the original.
    levels_ = std::make_unique<CVelstronImportsCollection>(context_);
    levels_->Copy(other.VelstronLevels());
    for (const auto& level : *levels_)
        level->setOrderID(key_);
}

// ---------------------------------------------------------------------------

QDate COrdersCollection::CutOffDate(CoreContext& context) {
    const QDate fallback(2003, 12, 31);
    QVariant stored;
    // A missing setting and one that does not convert to a valid date both lead to the fallback
    // date.
    if (!context.GetGlobalDefault(QStringLiteral("AppOpenOrderDate"), stored))
        return fallback;
    const auto date = convert::date(stored);
    return date && date->isValid() ? *date : fallback;
}

QString COrdersCollection::openShipDateCondition(const QString& column) {
    // Orders without a ship date always pass, which includes will-call orders, as rowValues()
    // stores none for them. The column appears twice but only one value is bound.
    return QStringLiteral("(%1 >= ? OR %1 IS NULL)").arg(column);
}

void COrdersCollection::Load(int32_t locationID, std::optional<bool> onlyOpenAsked) {
    db::Cursor rows(context_.Database(),
                    COrder::selectSql() + QStringLiteral(" WHERE LocationID = ? AND ") +
                        openShipDateCondition(QStringLiteral("ShipDate")) + QStringLiteral(" ORDER BY Number"),
                    {locationID, CutOffDate(context_)});
    // The old list is cleared only after the query was opened, so a query that throws leaves the
    // list as it was.
    clear();
    loadedLocation_ = locationID;
    const bool onlyOpen = onlyOpenAsked.value_or(context_.bLoadOnlyOpenOrders());
    const COrder::Columns columns(rows);
    const QDate today = QDate::currentDate();
    while (rows.next()) {
        // Without an explicit wish the context's setting decides. An order whose status is NULL is
        // kept, as it is not known to be deducted.
        if (onlyOpen && !rows.isNull(columns.status) && rows.intValue(columns.status) == COrder::kDeducted)
            continue;
        auto order = std::make_shared<COrder>(context_, today);
        order->loadFrom(rows, columns);
        addMember(std::move(order));
    }
}

void COrdersCollection::LoadAllLevels() {
    ChildrenByParent<CVelstronImportsCollection> loaded;
    QVariantList ids;
    QStringList marks;
    for (const auto& order : *this)
        if (!order->IsNew() && !order->levels_) {
            // Every order asked for gets an empty collection beforehand. One without links then
            // ends up with an empty list, and VelstronLevels() need not query for it later.
            loaded.add(order->OrderID(), std::make_unique<CVelstronImportsCollection>(context_));
            ids << order->OrderID();
            marks << QStringLiteral("?");
        }
    if (ids.isEmpty())
        return;
    // A location's orders by the location; any others by their ids.
    if (loadedLocation_)
        loaded.fill(context_.Database(),
                    CVelstronImportsCollection::selectSql() +
                        QStringLiteral(" INNER JOIN \"Order\" ON \"Order\".OrderID = VelstronLink.OrderID"
                                       " WHERE \"Order\".LocationID = ? ORDER BY VelstronLink.OrderID, ") +
                        CVelstronImportsCollection::orderBy(),
                    &CVelstronImport::Columns::orderID, {*loadedLocation_});
    else
        loaded.fill(context_.Database(),
                    CVelstronImportsCollection::selectSql() +
                        QStringLiteral(" WHERE VelstronLink.OrderID IN (%1) ORDER BY VelstronLink.OrderID, ").arg(marks.join(QStringLiteral(", "))) +
                        CVelstronImportsCollection::orderBy(),
                    &CVelstronImport::Columns::orderID, ids);
    for (const auto& order : *this)
        if (auto levels = loaded.take(order->OrderID()))
            order->levels_ = std::move(levels);
}

void COrdersCollection::Refresh() {
    for (const auto& order : *this)
        order->Refresh();
}

void COrdersCollection::Remove(const std::shared_ptr<COrder>& order) {
    for (int i = 0; i < Count(); ++i) {
        // Compares the objects themselves, not their keys, and stops at the first match because
        // removeAt() shifts the later ones. The order only leaves the list; its row is not
        // deleted.
        if (itemAt(i) == order) {
            removeAt(i);
            return;
        }
    }
}

void COrdersCollection::save() {
    for (const auto& order : *this)
        order->save(false);
}

void COrdersCollection::Copy(const COrdersCollection& other) {
    clear();
    for (const auto& source : other) {
        auto order = std::make_shared<COrder>(context_);
        order->Copy(*source);
        addMember(order);
    }
}

}  // namespace plankora
