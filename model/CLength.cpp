#include "CLength.h"

#include "CProductGroup.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

namespace plankora {

namespace {
const QString kSource = QStringLiteral("CLength::");
}

CLength::CLength(ModelContext& context) : CEntity(context) {}

const CEntity::Table& CLength::table() const {
    static const Table t{QStringLiteral("Lengths"), QStringLiteral("LengthsID"), true};
    return t;
}

CLength::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("LengthsID"), true),
      name(row.fieldIndex(QStringLiteral("Name"))),
      length(row.fieldIndex(QStringLiteral("Length"))),
      productID(row.fieldIndex(QStringLiteral("ProductID"))),
      productGroupID(row.fieldIndex(QStringLiteral("ProductGroupID"))),
      numInStock(row.fieldIndex(QStringLiteral("NumInStock"))),
      numAllocated(row.fieldIndex(QStringLiteral("NumAllocated"))),
      numOnOrder(row.fieldIndex(QStringLiteral("NumOnOrder"))),
      orderAt(row.fieldIndex(QStringLiteral("OrderAt"))),
      isSelected(row.fieldIndex(QStringLiteral("IsSelected"))) {}

void CLength::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
}

void CLength::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

void CLength::readRow(const db::Fields& row, const Columns& c) {
    name_ = row.textValue(c.name);
    length_ = row.floatValue(c.length);
    productID_ = row.intValue(c.productID);
    productGroupID_ = row.intValue(c.productGroupID);
    numberInStock_ = row.intValue(c.numInStock);
    numberAllocated_ = static_cast<int16_t>(row.intValue(c.numAllocated));
    numberOnOrder_ = row.intValue(c.numOnOrder);
    orderAt_ = static_cast<int16_t>(row.intValue(c.orderAt));
    isSelected_ = row.boolValue(c.isSelected);
}

void CLength::writeColumns(db::Recordset& rs) {
    rs.setValue(QStringLiteral("Name"), name_);
    rs.setValue(QStringLiteral("Length"), length_);
    rs.setValue(QStringLiteral("ProductID"), productID_);
    rs.setValue(QStringLiteral("ProductGroupID"), productGroupID_);
    rs.setValue(QStringLiteral("NumInStock"), numberInStock_);
    rs.setValue(QStringLiteral("NumAllocated"), numberAllocated_);
    rs.setValue(QStringLiteral("NumOnOrder"), numberOnOrder_);
    rs.setValue(QStringLiteral("OrderAt"), orderAt_);
    rs.setValue(QStringLiteral("IsSelected"), isSelected_);
}

void CLength::setName(const QString& name) { letNameKeepingOld(name_, name, kSource); }

void CLength::setIsSelected(bool selected) {
    setSelected(QStringLiteral("qrySetLengthSelected"), QStringLiteral("LengthsID:"), selected);
    isSelected_ = selected;
}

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

int32_t CLength::Validate() {
    auto& d = context_.Database();
    // A database error here is raised, not passed off as a message number.
    auto product = d.openRecordset(QStringLiteral("SELECT DisplayInvAsLength FROM Products WHERE ProductID = ?"), {productID_},
                                   db::RecordsetType::Snapshot);
    if (product.eof())
        return kRelatedMissing;
    const bool asLength = product.value(0).toBool();
    if (!asLength && name_.isEmpty())
        return 16201;
    QString sql = QStringLiteral("SELECT * FROM Lengths WHERE ");
    QVariantList params;
    if (name_.isEmpty()) {
        sql += QStringLiteral("(Name = '' OR Name IS NULL)");
    } else {
        sql += QStringLiteral("Name = ?");
        params << name_;
    }
    if (length_ != 0.0f) {
        sql += QStringLiteral(" AND Length = ?");
        params << length_;
    } else {
        sql += QStringLiteral(" AND (Length = 0 OR Length IS NULL)");
    }
    sql += QStringLiteral(" AND ProductID = ?");
    params << productID_;
    if (!IsNew()) {
        sql += QStringLiteral(" AND LengthsID <> ?");
        params << key_;
    }
    if (!d.openRecordset(sql, params, db::RecordsetType::Snapshot).eof())
        return 16202;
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
    isSelected_ = other.isSelected_;
}

int32_t CLength::save(bool bKeepLock) {
    SaveRules rules;
    rules.check = [this] { return Validate(); };
    rules.checkPlace = SaveRules::Check::BeforeLock;
    rules.lockNew = true;
    rules.mapRelatedMissing = true;
    rules.releaseOnError = false;
    rules.hourglass = true;
    return saveRow(rules, bKeepLock);
}

int32_t CLength::Delete() {
    BusyPointer busy(context_.prompter());
    int32_t result = kLockRefusedOnDelete;
    if (ensureLocked())
        result = deleteRow(16204);
    ReleaseLock();
    return result;
}

int32_t CLength::CancelEdit(bool bKeepLock) {
    if (!bKeepLock)
        ReleaseLock();
    if (IsDirty())
        Load(key_);
    dirty_ = false;
    return 0;
}

CLength::SavedState CLength::savedState() const {
    auto values = std::make_shared<CLength>(context_);
    values->Copy(*this);
    return {key_, dirty_, lastModified_, lastModifiedBy_, values};
}

void CLength::restore(const SavedState& s) {
    key_ = s.key;
    dirty_ = s.dirty;
    lastModified_ = s.lastModified;
    lastModifiedBy_ = s.lastModifiedBy;
    Copy(*s.values);
}

// ---------------------------------------------------------------------------

QString CLengthsCollection::orderBy() { return QStringLiteral("Length DESC, Name, LengthsID"); }

void CLengthsCollection::Load(int32_t productID) {
    clear();
    db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM Lengths WHERE ProductID = ? ORDER BY ") + orderBy(), {productID});
    const CLength::Columns columns(rows);
    while (rows.next())
        addLoaded(rows, columns);
    productID_ = productID;
}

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
