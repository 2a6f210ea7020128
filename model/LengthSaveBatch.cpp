#include "LengthSaveBatch.h"

#include "CLength.h"
#include "CatalogueChecks.h"
#include "ModelContext.h"

#include "core/context/SaveScope.h"
#include "core/db/Cursor.h"
#include "core/db/WriteBatch.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace plankora {

namespace {

const QString kStamps = QStringLiteral("LastModifiedBy, LastModified");

}  // namespace

LengthSaveBatch::LengthSaveBatch(ModelContext& context) : context_(context) {}
LengthSaveBatch::~LengthSaveBatch() = default;

const LengthSaveBatch::StoredProduct& LengthSaveBatch::storedProduct(int32_t productID) {
    if (const auto found = products_.find(productID); found != products_.end())
        return found->second;
    if (expected_.count(productID) == 0) {
        readProducts({productID});
    } else {
        readProducts({expected_.begin(), expected_.end()});
        expected_.clear();
    }
    return products_.at(productID);
}

void LengthSaveBatch::readProducts(const std::vector<int32_t>& productIDs) {
    // In parts, so that no statement binds more values than an engine takes.
    constexpr size_t kPart = 500;
    for (size_t from = 0; from < productIDs.size(); from += kPart) {
        QVariantList ids;
        QStringList marks;
        for (size_t i = from; i < std::min(productIDs.size(), from + kPart); ++i) {
            if (products_.count(productIDs[i]) != 0)
                continue;
            products_[productIDs[i]];  // a product without a row reads as one
            ids << productIDs[i];
            marks << QStringLiteral("?");
        }
        if (ids.isEmpty())
            continue;
        db::Cursor rows(context_.Database(),
                        QStringLiteral("SELECT p.ProductID, p.DisplayInvAsLength, l.LengthsID, l.Name, l.Length, l.LastModified,"
                                       " l.LastModifiedBy FROM Products p LEFT JOIN Lengths l ON l.ProductID = p.ProductID"
                                       " WHERE p.ProductID IN (%1)")
                            .arg(marks.join(QStringLiteral(", "))),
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

bool LengthSaveBatch::mayDuplicate(const StoredProduct& product, const CLength& length) {
    // The save's test: the same name and the same length (a length of 0
    // also matches a Null) in another row of the product. Names compare as
    // the database compares them, so a named length meeting a row of its
    // length is left to that test.
    const double wanted = static_cast<double>(length.length_);
    for (const auto& [id, row] : product.lengths) {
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

int32_t LengthSaveBatch::storedStampsCheck(const CLength& length) {
    db::Cursor row(context_.Database(), QStringLiteral("SELECT LastModified, LastModifiedBy FROM Lengths WHERE LengthsID = ?"),
                   {length.key_});
    if (!row.next())
        return CEntity::kDeletedByOther;
    return sameStamps(row.value(0), row.value(1), length) ? 0 : CEntity::kChangedByOther;
}

int32_t LengthSaveBatch::take(const std::shared_ptr<CLength>& length) {
    if (seen_.insert(length.get()).second)
        taken_.push_back(length);
    if (!length->IsDirty() || checked_.count(length.get()) != 0)
        return 0;
    const StoredProduct& product = storedProduct(length->productID_);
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
        SaveScope::remember(context_, [length, key = length->key_, dirty = length->dirty_, time = length->lastModified_,
                                       by = length->lastModifiedBy_] {
            length->key_ = key;
            length->dirty_ = dirty;
            length->lastModified_ = time;
            length->lastModifiedBy_ = by;
        });
        QVariantList values = length->dataValues();
        values << me << stamp;
        if (length->IsNew()) {
            QStringList marks;
            for (int i = 0; i < columns.size() + 2; ++i)
                marks << QStringLiteral("?");
            rows.insert(QStringLiteral("INSERT INTO Lengths (%1, %2) VALUES (%3) RETURNING LengthsID")
                            .arg(columns.join(QStringLiteral(", ")), kStamps, marks.join(QStringLiteral(", "))),
                        values, [length](qint64 key) { length->key_ = static_cast<int32_t>(key); });
        } else {
            values << length->key_;
            rows.execute(QStringLiteral("UPDATE Lengths SET %1 = ? WHERE LengthsID = ?")
                             .arg((columns + kStamps.split(QStringLiteral(", "))).join(QStringLiteral(" = ?, "))),
                         values, [&gone, length](int updated) {
                             if (updated == 0 && !gone)
                                 gone = length;
                         });
        }
    }
    rows.flush();
    if (gone) {
        refused_ = gone;
        return CEntity::kDeletedByOther;
    }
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
    CatalogueChecks::forget(context_);
    return 0;
}

}  // namespace plankora
