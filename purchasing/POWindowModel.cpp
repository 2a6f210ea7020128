/*
 * Runs a purchase order window without drawing it: it keeps the order list, the current order, the
 * line being entered and the contents of the entry boxes, and turns operator actions into changes
 * on them. Entry goes from a product or SKU and a typed length through SetDetailLength, which
 * settles on one stock length for the pending line, and AddLine then moves that line into the
 * order. A length set on a line books pieces, so a pending line that is given up has to hand them
 * back. Changing to another order first passes through saveBeforeLeaving, and a false answer there
 * keeps the present order current. Receiving locks the stock lengths before anything is written
 * and normally gives the locks back before telling the outcome.
 */
#include "POWindowModel.h"

#include "core/context/CError.h"

#include "PurchaseOrderReceipt.h"

#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "reports/ReportRunner.h"

#include "core/context/Convert.h"
#include "core/context/RuntimeError.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

namespace plankora {

namespace {

const QString kReceiveWarning = QStringLiteral(
    "Warning:  After you receive a Product Order, you will not be able to change it.  Are you sure you want to receive "
    "the current Product Order?");
const QString kReadAgain =
    QStringLiteral("The stock length has been read again as it is stored now: receive the order again to go on.");
const QString kTooManyPieces =
    QStringLiteral("This quantity comes to more pieces than one line can hold. Please enter a smaller quantity.");

}  // namespace

POWindowModel::POWindowModel(ModelContext& context) : context_(context), orders_(context) {}

POWindowModel::~POWindowModel() = default;

// The cutoff has to be read before loadVendorAndContactLists, which filters on it. A stored value
// that is no date gives an invalid QDate, and the lists are then filled without a date limit.
void POWindowModel::Open() {
    QVariant stored;
    if (context_.GetGlobalDefault(QStringLiteral("AppPODate"), stored))
        cutoff_ = convert::date(stored).value_or(QDate());
    orders_.Load();
    current_.reset();
    line_.reset();
    QVariant only;
    // A default that is missing, or whose text is not a number, counts as off, because toInt then
    // gives 0.
    showOnlyOpen_ = context_.GetDefault(QStringLiteral("ShowOnlyOpenPOs"), false, only) && only.toInt() != 0;
    loadVendorAndContactLists();
    partial_ = false;
    // With one order listed none is current until the operator picks it.
    const auto rows = listRows();
    if (rows.size() >= 2)
        SelectOrder(rows.front().position);
}

std::vector<POWindowModel::ListRow> POWindowModel::listRows() const {
    std::vector<ListRow> rows;
    for (int i = 0; i < orders_.Count(); ++i) {
        const auto po = orders_.Item(i);
        if (showOnlyOpen_ && po->Status() != CPurchaseOrder::kStatusOpen)
            continue;
        // Each row carries its index in orders_, which is not its row number once the filter hides
        // something. With a closed order first and two open ones after it, rows 0 and 1 carry
        // positions 1 and 2.
        rows.push_back({po->PONumber(), po->getStatusAsText(), shortDateText(po->DateExpected()), po->VendorName(), i});
    }
    return rows;
}

// Finds the row by object identity, not by order number. The answer is -1 when nothing is current,
// when the filter hides the order, and for a new order, which enters orders_ only once it has been
// stored.
int POWindowModel::currentListRow() const {
    const auto rows = listRows();
    for (size_t r = 0; r < rows.size(); ++r)
        if (orders_.Item(rows[r].position) == current_)
            return static_cast<int>(r);
    return -1;
}

void POWindowModel::loadVendorAndContactLists() {
    vendors_.clear();
    contacts_.clear();
    auto& d = context_.Database();
    // The column name is put into the SQL text because a bound parameter can only stand for a
    // value, so callers must go on passing fixed names. The date is bound. The comparison is
    // strict: orders placed on the cutoff day itself are left out.
    const auto fill = [&](const QString& column, QStringList& list) {
        const QString sql = cutoff_.isValid()
                                ? QStringLiteral("SELECT DISTINCT %1 FROM PO WHERE DateOrdered > ?").arg(column)
                                : QStringLiteral("SELECT DISTINCT %1 FROM PO").arg(column);
        auto rs = d.openRecordset(sql, cutoff_.isValid() ? QVariantList{cutoff_} : QVariantList{}, db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            const QString name = rs.value(0).toString();
            // Trimming serves only the test for blank names. The name enters the list with its
            // spaces, exactly as it is stored.
            if (!name.trimmed().isEmpty())
                list << name;
        }
    };
    fill(QStringLiteral("ContactName"), contacts_);
    fill(QStringLiteral("VendorName"), vendors_);
}

// Tells a line the order already holds from one still being typed. Booked pieces are given back,
// and lines are added, only for the second kind, so a wrong answer here would unbook a real line
// or add one twice.
bool POWindowModel::isMember(const std::shared_ptr<CPurchaseOrderDetail>& line) {
    return current_ && line && current_->Details().contains(line);
}

// Puts an empty line in place of the old one without giving back pieces the old one booked. That
// has to be settled before the call, by adding, deleting or dropping the old line.
void POWindowModel::newCurrentLine() {
    line_ = std::make_shared<CPurchaseOrderDetail>(context_);
    if (current_)
        line_->setPurchaseOrderID(current_->PurchaseOrderID());
    lineSelected_ = false;
}

// Lines of the order are left alone, since their pieces belong to it. The pending line itself
// stays in line_ without a length, so calling this twice does no harm.
void POWindowModel::dropPendingLine() {
    // A line typed but not added gives back the pieces it booked.
    if (line_ && !isMember(line_) && line_->Length())
        line_->setLength(nullptr);
}

// Resets the boxes and the chosen product and length, but not line_. Callers pair it with
// newCurrentLine or line_.reset() so that the boxes and the line do not drift apart.
void POWindowModel::clearEntry() {
    qtyText_.clear();
    skuText_.clear();
    productText_.clear();
    lengthText_.clear();
    bundles_ = false;
    typedLength_ = 0;
    typedLengthRefused_ = false;
    product_.reset();
    length_.reset();
}

// The question about the pending line comes first, so that a line the operator accepts is in the
// order before IsDirty is looked at and is saved with it. The drop at the end also covers a clean
// order, for which SavePO is not called.
bool POWindowModel::saveBeforeLeaving() {
    if (!current_)
        return true;
    AskAddPendingDetail();
    if (current_->IsDirty() && !SavePO())
        return false;
    dropPendingLine();
    return true;
}

bool POWindowModel::SelectOrder(int position) {
    // Fetched before saving, because saving a new order adds it to orders_ and could change what
    // stands at this position. Choosing the current order again returns early and leaves a
    // half-typed line untouched.
    const auto chosen = orders_.Item(position);
    if (chosen == current_)
        return true;
    if (!saveBeforeLeaving())
        return false;
    current_ = chosen;
    partial_ = false;
    clearEntry();
    newCurrentLine();
    return true;
}

// Leaves no order current, as the one on screen might not be in the newly filtered list. The flag
// is not written back to the stored default here.
bool POWindowModel::SetShowOnlyOpen(bool only) {
    if (!saveBeforeLeaving())
        return false;
    showOnlyOpen_ = only;
    current_.reset();
    line_.reset();
    clearEntry();
    return true;
}

bool POWindowModel::SetCutoffDate(const QDate& date) {
    // An unchanged or invalid date counts as success with nothing to do, so the order on screen is
    // neither saved nor cleared for it.
    if (date == cutoff_ || !date.isValid())
        return true;
    // The order on screen is saved first, as every other way of leaving it.
    if (!saveBeforeLeaving())
        return false;
    cutoff_ = date;
    context_.SaveGlobalDefault(QStringLiteral("AppPODate"), date);
    orders_.Load();
    current_.reset();
    line_.reset();
    clearEntry();
    loadVendorAndContactLists();
    return true;
}

// The new order becomes current but is not put into orders_. SavePO or Receive adds it there once
// it is stored, so an abandoned new order leaves no trace in the list.
bool POWindowModel::NewPO() {
    if (!saveBeforeLeaving())
        return false;
    current_ = std::make_shared<CPurchaseOrder>(context_);
    partial_ = false;
    clearEntry();
    newCurrentLine();
    return true;
}

bool POWindowModel::DeletePO() {
    if (!current_)
        return false;
    const bool open = current_->Status() == CPurchaseOrder::kStatusOpen;
    QString question = context_.GetMessage(open ? 10525 : 10526);
    // Only an open order still has pieces on order, so only then are the lines counted in the
    // question. One line reads "1 line goes with it", three read "3 lines go with it".
    if (open) {
        const int lines = current_->Details().Count();
        question += QStringLiteral("\n\n") + QString::number(lines) +
                    (lines == 1 ? QStringLiteral(" line goes") : QStringLiteral(" lines go")) +
                    QStringLiteral(" with it, and their pieces come off the stock lengths' on-order counts.");
    }
    if (context_.prompter().ask(question, context_.AppName(), Prompter::Buttons::DestructiveYesNo) !=
        Prompter::Answer::Yes)
        return false;
    // The pending line is not among the order's lines, so deleting the order would not reach the
    // pieces it booked.
    dropPendingLine();
    // A stock length that refuses its pieces back keeps the whole order.
    if (const int32_t result = current_->Delete()) {
        refused(context_.ErrMsg(result));
        return false;
    }
    orders_.Remove(current_);
    current_.reset();
    line_.reset();
    clearEntry();
    return true;
}

// Puts the type and quoted name of the line's product before the message, so that the operator
// knows which line was refused. For a product named Oak the text is its type, then 'Oak', a comma
// and the message. A line without a length, or whose product has no name, gets the message alone.
QString POWindowModel::lineRefusal(int32_t result, CPurchaseOrderDetail& line) {
    const auto length = line.Length();
    if (!length)
        return context_.ErrMsg(result);
    const auto product = line.Product();
    const QString named = product && !product->Name().isEmpty()
                              ? product->ObjType() + QStringLiteral(" '") + product->Name() + QStringLiteral("', ")
                              : QString();
    return named + context_.ErrMsg(result, length.get());
}

void POWindowModel::refused(const QString& text) {
    context_.prompter().message(text, context_.AppName(), Prompter::Icon::Information);
}

// Turns both ways a release can fail, a returned text and a thrown database error, into one text;
// empty means that all went well. Receive calls this when the receipt may already be stored, and a
// database error escaping here would make that receipt look failed.
QString POWindowModel::releaseLengthLocks(PurchaseOrderReceipt& receipt) {
    try {
        return receipt.ReleasePOLengthLocks().value_or(QString());
    } catch (const db::DbError& e) {
        return e.cause();
    }
}

void POWindowModel::ReadAgain() {
    // An order with changes not saved keeps what was typed: the list is read
    // again once it is left. (One whose save the dealer database kept after
    // all takes it at its own next save.)
    if (current_ && (current_->IsDirty() || current_->IsNew()))
        return;
    // The order is looked up again by its ID because loading replaces the contents of the list. If
    // it is no longer there, nothing stays current and the line is dropped as well.
    const int32_t shown = current_ ? current_->PurchaseOrderID() : 0;
    orders_.Load();
    loadVendorAndContactLists();
    current_.reset();
    for (const auto& po : orders_)
        if (shown > 0 && po->PurchaseOrderID() == shown)
            current_ = po;
    partial_ = false;
    clearEntry();
    if (current_)
        newCurrentLine();
    else
        line_.reset();
}

QString POWindowModel::notSaved(const std::exception& error) {
    // The dealer database's own account of what became of the save (out of
    // reach and nothing saved, or that it may have been written) is told as
    // it stands.
    return saysWhatWasStored(error) ? CError::descriptionOf(error) : context_.GetMessage(10530);
}

bool POWindowModel::SavePO() {
    if (!current_)
        return true;
    auto& prompter = context_.prompter();
    if (!current_->IsValid()) {
        prompter.message(context_.GetMessage(10528), context_.AppName());
        return false;
    }
    // Taken before the save, since what matters below is whether the order was new going in. Only
    // such an order still has to be added to the list.
    const bool wasNew = current_->IsNew();
    // Compared again if the save throws. An unchanged count means the attempt stored nothing, and
    // the failure can then be told here as a plain refusal.
    const quint64 storedBefore = context_.changesStored();
    int32_t result = 0;
    try {
        result = current_->save();
    } catch (const RuntimeError& e) {
        prompter.message(context_.GetMessage(e.number() == RuntimeError::kObjectErrorBase + CPurchaseOrder::kNumberTaken ? 10529 : 10530),
                         context_.AppName());
        return false;
    } catch (const std::exception& e) {
        // Something was stored on the way (an earlier save found kept after
        // all): the window's guard tells it and reads what is stored.
        if (context_.changesStored() != storedBefore)
            throw;
        prompter.message(notSaved(e), context_.AppName());
        return false;
    }
    // These two results concern a single line, and the first line still dirty is taken as the
    // refused one. If no line is dirty, the general message further down is shown instead.
    if (result == CEntity::kChangedByOther || result == CEntity::kLockRefusedOnSave) {
        // The lines before the refused one were saved and are clean.
        for (const auto& line : current_->Details()) {
            if (line->IsDirty()) {
                // Built before CancelEdit, which may put back a different length from the one that
                // was refused, and the message would then name the wrong product.
                const QString text = lineRefusal(result, *line);
                // A stored line drops its edits; a new one keeps what was
                // typed, as nothing of it was written.
                if (!line->IsNew())
                    line->CancelEdit();
                prompter.message(text, context_.AppName(), Prompter::Icon::Information);
                return false;
            }
        }
    }
    if (result != 0) {
        prompter.message(context_.ErrMsg(result), context_.AppName(), Prompter::Icon::Information);
        return false;
    }
    // Done only after a successful save, so that a refused one leaves the half-typed line for the
    // operator to go on with.
    dropPendingLine();
    if (wasNew)
        orders_.Add(current_);
    // Keeps the pick lists current without a new query. The comparison is exact, so two spellings
    // that differ only in case both stay listed.
    const auto remember = [](QStringList& list, const QString& name) {
        if (!name.isEmpty() && !list.contains(name, Qt::CaseSensitive))
            list << name;
    };
    remember(contacts_, current_->ContactName());
    remember(vendors_, current_->VendorName());
    return true;
}

// ---------------------------------------------------------------------------
// Line entry

QString POWindowModel::lineLengthText(CPurchaseOrderDetail& line) {
    // Works as a pair with lineProductText. A cuttable length is written as a measure in the
    // output unit, and a whole piece listed by length gives its description. Anything else gives
    // no length, because its name already appears in the product column.
    const auto length = line.Length();
    if (!length)
        return {};
    if (length->IsCuttable()) {
        double inches = 0;
        return FormattedOutput(singleText(length->Length()), context_.OutputUnitType(), DefaultInput::Inches, inches);
    }
    const auto product = context_.ProductGroups().GetProductByID(length->ProductID());
    if (product && product->DisplayInvAsLength())
        return length->ObjDesc();
    return {};
}

QString POWindowModel::lineProductText(CPurchaseOrderDetail& line) {
    // Makes the same distinction as lineLengthText, so a change to one test has to be made in the
    // other. Where the length column is filled, the product's name goes here; otherwise the stock
    // length's own name does.
    const auto length = line.Length();
    if (!length)
        return {};
    const auto product = context_.ProductGroups().GetProductByID(length->ProductID());
    if (length->IsCuttable() || (product && product->DisplayInvAsLength()))
        return product ? product->Name() : QString();
    return length->Name();
}

// The rows follow the order of Details(), because PickLine, SetReceived and currentLineRow use the
// row number as an index into it.
std::vector<POWindowModel::LineRow> POWindowModel::lineRows() {
    std::vector<LineRow> rows;
    if (!current_)
        return rows;
    for (const auto& line : current_->Details()) {
        const auto product = line->Product();
        rows.push_back({QString::number(line->NumOrdered()), QString::number(line->NumRecieved()),
                        line->IsBundles() ? QStringLiteral("Yes") : QStringLiteral("No"), lineLengthText(*line),
                        lineProductText(*line), product ? product->ProductSKUNumber() : QString()});
    }
    return rows;
}

int POWindowModel::currentLineRow() {
    if (!current_ || !line_)
        return -1;
    return current_->Details().indexOf(line_);
}

void POWindowModel::showCurrentDetail() {
    // During a partial receipt the boxes stay empty, and only the product and length behind them
    // are remembered.
    if (!line_ || partial_) {
        clearEntry();
        if (line_ && line_->Length()) {
            length_ = line_->Length();
            product_ = context_.ProductGroups().GetProductByID(length_->ProductID(), length_->ProductGroupID());
        }
        return;
    }
    qtyText_ = QString::number(line_->NumOrdered());
    bundles_ = line_->IsBundles();
    if (line_->Length()) {
        length_ = line_->Length();
        product_ = context_.ProductGroups().GetProductByID(length_->ProductID(), length_->ProductGroupID());
        lengthText_ = lineLengthText(*line_);
        productText_ = lineProductText(*line_);
        skuText_ = product_ ? product_->ProductSKUNumber() : QString();
        // Kept for a cuttable length so that a later change of SKU, which drops length_, can look
        // for the same measure in the new product. A whole piece leaves 0, which switches that
        // search off.
        typedLength_ = length_->IsCuttable() ? length_->Length() : 0;
        typedLengthRefused_ = false;
    } else if (!product_) {
        lengthText_.clear();
        productText_.clear();
        skuText_.clear();
    }
}

bool POWindowModel::SetQty(int32_t qty) {
    if (!line_)
        return false;
    try {
        // The clamp keeps the cast to 16 bits from wrapping: 40000 becomes 32000 and -5 becomes 0.
        // The line can still refuse the number if it comes to too many pieces, and the box then
        // shows again what the line holds.
        line_->setNumOrdered(static_cast<int16_t>(std::clamp(qty, 0, 32000)));
    } catch (const NumberError&) {
        refused(kTooManyPieces);
        qtyText_ = QString::number(line_->NumOrdered());
        return false;
    }
    qtyText_ = QString::number(line_->NumOrdered());
    // A line without a length gets another try at finding one from the product and the typed
    // measure.
    if (!line_->Length())
        SetDetailLength();
    return true;
}

bool POWindowModel::SetBundles(bool bundles) {
    if (!line_)
        return false;
    try {
        line_->setIsBundles(bundles);
    } catch (const NumberError&) {
        refused(kTooManyPieces);
        bundles_ = line_->IsBundles();
        return false;
    }
    // Set only after the line has accepted the change, so that the flag and the line agree.
    // AddLine passes this flag on to the next line.
    bundles_ = bundles;
    return true;
}

// The typed measure is kept while the found length is dropped, so SetDetailLength searches the new
// product for the same measure. An empty or unknown SKU leaves no product, and the line then loses
// its length.
void POWindowModel::SetSku(const QString& sku) {
    skuText_ = sku;
    product_.reset();
    length_.reset();
    if (!sku.isEmpty())
        product_ = context_.ProductGroups().GetProductBySku(sku);
    productText_ = product_ ? product_->Name() : QString();
    SetDetailLength();
}

// No value means the text could not be read as a length. It is stored as 0 plus a flag, because 0
// alone would look like an empty box; EnableControls uses the flag to keep Add enabled.
void POWindowModel::SetTypedLength(std::optional<double> inches) {
    typedLength_ = inches.value_or(0);
    typedLengthRefused_ = !inches;
    length_.reset();
    SetDetailLength();
}

// A given length wins over a given product, since it already names its product. A product alone
// drops the chosen length, and a measure typed earlier is then looked up in the new product. With
// neither, only the line is brought up to date.
void POWindowModel::PickProduct(const std::shared_ptr<CProduct>& product, const std::shared_ptr<CLength>& length) {
    if (length) {
        length_ = length;
        product_ = context_.ProductGroups().GetProductByID(length->ProductID(), length->ProductGroupID());
        const bool asLength = product_ && product_->DisplayInvAsLength();
        lengthText_ = asLength ? length->ObjDesc() : QString();
        productText_ = asLength ? product_->Name() : length->Name();
    } else if (product) {
        product_ = product;
        length_.reset();
        productText_ = product->Name();
    }
    if (product_)
        skuText_ = product_->ProductSKUNumber();
    SetDetailLength();
}

void POWindowModel::SetDetailLength() {
    if (!line_)
        return;
    std::shared_ptr<CLength> target;
    // A length already chosen is used as it is. The search by measure runs only without one, and
    // only for a measure above 0.
    if (length_) {
        target = length_;
    } else if (product_ && typedLength_ > 0) {
        // The measure is narrowed to float, and a new length is given that same float, so the
        // exact comparison finds it again. Compared as a double it could miss: 96.1 as a float is
        // not equal to 96.1 as a double.
        const float wanted = static_cast<float>(typedLength_);
        auto& lengths = product_->Lengths();
        for (int i = 0; i < lengths.Count() && !target; ++i)
            if (lengths.itemAt(i)->Length() == wanted)
                target = lengths.itemAt(i);
        // Lengths made here for earlier lines are searched too. Typing 96 for a product that lacks
        // it makes one stock length, and typing 96 again on the next line finds that one instead
        // of making a second. The list is shared by all products, hence the test on the product
        // ID.
        for (const auto& made : newLengths_)
            if (!target && made->ProductID() == product_->ProductID() && made->Length() == wanted)
                target = made;
        if (!target) {
            target = std::make_shared<CLength>(context_);
            target->setLength(wanted);
            target->setProductGroupID(product_->ProductGroupID());
            target->setProductID(product_->ProductID());
            newLengths_.push_back(target);
        }
        length_ = target;
    }
    try {
        // Also runs with a null target, which takes the length off a line whose product or measure
        // has been cleared.
        line_->setLength(target);
    } catch (const NumberError&) {
        refused(kTooManyPieces);
        // After a refusal the choice follows what the line really holds, or the next call would
        // try the refused length again.
        length_ = line_->Length();
    }
}

bool POWindowModel::AddLineEnabled() const {
    return current_ && current_->Status() != CPurchaseOrder::kStatusClosed && !partial_ && (!line_ || line_->IsValid());
}

QString POWindowModel::AddLineCaption() {
    return lineSelected_ && currentLineRow() >= 0 ? QStringLiteral("Save") : context_.GetMessage(3003);
}

void POWindowModel::AddLine() {
    if (!current_ || !line_)
        return;
    // A picked line is edited in place, so its changes are already in the order and saving it only
    // ends the selection. A pending line is added here, unless it is already a member.
    if (lineSelected_)
        lineSelected_ = false;
    else if (line_->IsNew() && !isMember(line_))
        current_->Details().Add(line_);
    newCurrentLine();
    line_->setIsBundles(bundles_);
    qtyText_.clear();
    // A cuttable length is typed anew for the next line; a stock length
    // picked for a whole-piece product stays chosen.
    if (length_ && length_->IsCuttable()) {
        lengthText_.clear();
        typedLength_ = 0;
        typedLengthRefused_ = false;
        length_.reset();
    }
    // A length that stayed chosen goes onto the new line at once. After a cuttable one the measure
    // is 0, so the new line starts without a length although the product is kept.
    SetDetailLength();
}

void POWindowModel::DeleteLine() {
    if (!current_ || !line_)
        return;
    // Zero means the deletion went through. On any other result the line stays in the order and on
    // screen, which is why Remove comes after this test.
    if (const int32_t result = line_->Delete()) {
        refused(lineRefusal(result, *line_));
        return;
    }
    current_->Details().Remove(line_);
    newCurrentLine();
    clearEntry();
}

void POWindowModel::PickLine(int row) {
    if (!current_ || current_->Status() == CPurchaseOrder::kStatusClosed || row < 0 || row >= current_->Details().Count())
        return;
    // Has to come before line_ is overwritten, as the pending line could not be reached afterwards
    // to give back its pieces.
    dropPendingLine();
    line_ = current_->Details().Item(row);
    lineSelected_ = true;
    // Without this, a line that has no length would keep showing the previous line's product,
    // since showCurrentDetail clears the texts only when no product is set.
    if (!partial_) {
        product_.reset();
        length_.reset();
    }
    showCurrentDetail();
}

// Asks only about a complete line, and the result is true whatever the answer. After a No the line
// is still pending, so callers go on to dropPendingLine, which also disposes of incomplete lines
// without a question.
bool POWindowModel::AskAddPendingDetail() {
    if (line_ && current_ && !isMember(line_) && line_->IsValid() &&
        context_.prompter().ask(context_.GetMessage(10531), context_.AppName(), Prompter::Buttons::YesNo,
                                Prompter::Icon::Question) == Prompter::Answer::Yes)
        AddLine();
    return true;
}

// ---------------------------------------------------------------------------
// Receiving

void POWindowModel::SetPartial(bool partial) {
    // A repeated call must do nothing: switching on a second time would overwrite the received
    // counts already entered.
    if (!current_ || partial == partial_)
        return;
    if (partial) {
        AskAddPendingDetail();
        dropPendingLine();
        line_.reset();
        // Each line starts as fully received, so the operator corrects only the short ones. A line
        // of 10 starts at 10 and is lowered to 7 if three pieces are missing.
        for (const auto& line : current_->Details())
            line->setNumRecieved(line->NumOrdered());
        partial_ = true;
        clearEntry();
    } else {
        // Cleared before PickLine, because both PickLine and showCurrentDetail test it and would
        // otherwise leave the boxes empty.
        partial_ = false;
        line_.reset();
        for (const auto& line : current_->Details())
            line->setNumRecieved(0);
        if (current_->Details().Count() > 0)
            PickLine(0);
    }
}

// A row outside the order is ignored, and a negative count becomes 0.
void POWindowModel::SetReceived(int row, int16_t received) {
    if (current_ && row >= 0 && row < current_->Details().Count())
        current_->Details().Item(row)->setNumRecieved(std::max<int16_t>(received, 0));
}

bool POWindowModel::Receive() {
    if (!current_)
        return false;
    auto& prompter = context_.prompter();
    if (prompter.ask(kReceiveWarning, context_.AppName(), Prompter::Buttons::YesNo) != Prompter::Answer::Yes)
        return false;
    PurchaseOrderReceipt receipt(context_, current_);
    {
        BusyPointer busy(prompter);
        // Gives back the stock length that could not be locked, or null when all locks were taken.
        // Nothing has been changed at this point, so a refusal just ends the attempt.
        if (const auto refusedLength = receipt.LockPOLengths()) {
            prompter.message(context_.ErrMsg(CEntity::kLockRefusedOnSave, refusedLength.get()), context_.AppName(),
                             Prompter::Icon::Warning);
            return false;
        }
    }
    AskAddPendingDetail();
    dropPendingLine();
    if (!current_->IsValid()) {
        receipt.ReleasePOLengthLocks();
        prompter.message(context_.GetMessage(10528), context_.AppName());
        return false;
    }
    const bool wasNew = current_->IsNew();
    const quint64 storedBefore = context_.changesStored();
    int32_t result = 0;
    try {
        result = receipt.Receive(!partial_);
    } catch (const RuntimeError& e) {
        // Released before the message goes up, so that other operators do not find the lengths
        // locked while it waits to be read.
        releaseLengthLocks(receipt);
        prompter.message(context_.GetMessage(e.number() == RuntimeError::kObjectErrorBase + CPurchaseOrder::kNumberTaken ? 10529 : 10530),
                         context_.AppName());
        return false;
    } catch (const std::exception& e) {
        // Locks a database held by another workstation cannot take back now
        // stay the operator's own, for his next receipt; out of reach, their
        // release is left to the next lock statement (ClearDBLocks).
        const auto* busy = dynamic_cast<const db::DbError*>(&e);
        // The cast gives null for an error that is not a database error. Such errors, and database
        // errors other than Busy, have their locks released here.
        if (!busy || busy->number() != db::err::Busy)
            releaseLengthLocks(receipt);
        if (context_.changesStored() != storedBefore)
            throw;  // told by the window's guard, which reads what is stored
        prompter.message(notSaved(e), context_.AppName());
        return false;
    }
    // The locks go however the receipt ended. After a stored receipt a
    // release that fails is a step after it, told with it, never as a
    // receipt that failed; after a refused one they stay the operator's own
    // for his next try.
    const QString locksLeft = releaseLengthLocks(receipt);
    // New stock lengths are left out of the refresh below, as they have no stored state to read.
    if (result != 0) {
        // Nothing was written. The stock lengths are read again, so that
        // what another workstation stored meanwhile is what the next receipt
        // builds on.
        for (const auto& line : current_->Details())
            if (const auto length = line->Length(); length && !length->IsNew())
                length->Refresh();
        // The receipt may not be able to point to a single line, and the message then comes
        // without a product name.
        const auto line = receipt.refusedLine();
        QString text = line ? lineRefusal(result, *line) : context_.ErrMsg(result);
        if (result == CEntity::kChangedByOther)
            text += QStringLiteral(" ") + kReadAgain;
        prompter.message(text, context_.AppName(), Prompter::Icon::Information);
        return false;
    }
    if (wasNew)
        orders_.Add(current_);
    // Reached only when the receipt has been stored, so this is a warning and the method still
    // returns true.
    if (!locksLeft.isEmpty())
        prompter.message(QStringLiteral("The Product Order was received into stock, but the stock lengths it changed could "
                                        "not all be unlocked yet: other operators may find them locked until you log in "
                                        "again.") +
                             QStringLiteral("\n\n") + locksLeft,
                         context_.AppName(), Prompter::Icon::Warning);

    std::shared_ptr<CPurchaseOrder> followUp;
    // A follow-up is offered only for a partial receipt that came up short. If its quantities are
    // refused, followUp stays null and no order is current, but the receipt itself stands. A
    // follow-up is not yet in orders_; like any new order it is added when stored.
    if (partial_ && PurchaseOrderReceipt::HasShortfall(*current_) &&
        prompter.ask(context_.GetMessage(10527), context_.AppName(), Prompter::Buttons::YesNo) == Prompter::Answer::Yes) {
        try {
            followUp = PurchaseOrderReceipt::MakeFollowUp(context_, *current_);
        } catch (const NumberError&) {
            refused(kTooManyPieces);
        }
    }
    // Cleared only now, because the question about a follow-up above still needs it.
    partial_ = false;
    current_ = followUp;
    clearEntry();
    if (current_)
        newCurrentLine();
    else
        line_.reset();
    return true;
}

// ---------------------------------------------------------------------------
// Ways out

bool POWindowModel::OK() {
    if (!current_)
        return true;
    AskAddPendingDetail();
    // Called even when the order has no changes, unlike in saveBeforeLeaving. A refusal leaves the
    // order and the entry as they are.
    if (!SavePO())
        return false;
    dropPendingLine();
    return true;
}

// The pending line is not among the order's lines and needs its own CancelEdit; a picked line is
// covered by the loop. Lines that were not loaded have no edits to undo, so Details() is left
// alone then.
void POWindowModel::Cancel() {
    if (line_ && !isMember(line_))
        line_->CancelEdit();
    if (current_ && current_->detailsLoaded())
        for (const auto& line : current_->Details())
            line->CancelEdit();
    line_.reset();
}

// ---------------------------------------------------------------------------
// Enabling

POWindowModel::Enabling POWindowModel::EnableControls() {
    // The letters stand for conditions combined below. P: an order is current; C: it is closed; R:
    // a partial receipt is under way; H: it has lines; S: one of its lines is picked. V: the order
    // and its lines are valid, which also holds with no order; LV: the line in the entry boxes is
    // valid or absent; LE: its length may be entered.
    const bool P = current_ != nullptr;
    const bool C = P && current_->Status() == CPurchaseOrder::kStatusClosed;
    const bool R = P && partial_;
    const bool H = P && current_->Details().Count() > 0;
    const bool S = P && lineSelected_ && currentLineRow() >= 0;
    bool V = true;
    if (P) {
        V = current_->IsValid();
        for (const auto& line : current_->Details())
            V = V && line->IsValid();
        if (S)
            V = V && line_->IsValid();
    }
    const bool LV = !line_ || line_->IsValid();
    bool LE = false;
    // The length box opens for a line without a product. Otherwise the product chosen in the boxes
    // decides, and it must be one listed by length. With none chosen the line's own product
    // decides, but only for a picked line; a pending one stays open.
    if (line_) {
        const auto lineProduct = line_->Product();
        if (!lineProduct || lineProduct->ProductID() <= 0)
            LE = true;
        else if (product_)
            LE = product_->DisplayInvAsLength();
        else
            LE = !S || lineProduct->DisplayInvAsLength();
    }
    const bool E = !R && V;
    const bool entry = P && !C && !R;
    Enabling e{};
    e.delApply = P && E;
    e.newOKList = E;
    e.print = P && E && H;
    e.orderNumLocked = !P;
    e.vendorContact = P;
    e.dateReceivedVisible = P && C;
    e.dates = P;
    // During a partial receipt the grid has to stay open, as the counts are entered for its rows.
    // Otherwise it closes while a picked line is invalid, so that the operator mends that line
    // before moving to another.
    e.linesGrid = R || (H && (!S || LV));
    e.qtySkuLocked = !entry;
    e.lengthLocked = !(entry && LE);
    e.productsBundles = entry;
    // A typed length the box refuses leaves Add enabled where the line lacks
    // nothing else, so that pressing it says why rather than nothing.
    const bool lengthToMend = typedLengthRefused_ && LE && line_ && line_->NumOrdered() != 0 && product_;
    e.addLine = entry && (LV || lengthToMend);
    e.delLine = !R && LV && S && H;
    // A running partial receipt can be finished at any time. A full receipt needs an order that is
    // not closed, is valid and has at least one line.
    e.receive = R || (P && !C && V && H);
    e.addCaption = (H && S) ? QStringLiteral("Save") : context_.GetMessage(3003);
    return e;
}

// ---------------------------------------------------------------------------
// Printing

std::vector<POWindowModel::PrintRow> POWindowModel::printRows() {
    // Gives one flat row per line, with the order's own fields repeated in each. An order without
    // lines therefore gives no rows, and EnableControls keeps printing off for it.
    std::vector<PrintRow> rows;
    if (!current_)
        return rows;
    CPurchaseOrder& po = *current_;
    // The dates print as the windows show them.
    const auto dateOr = [](const QDate& d, const QString& none) { return QVariant(d.isValid() ? shortDateText(d) : none); };
    const auto spaceIfEmpty = [](const QString& s) { return s.isEmpty() ? QStringLiteral(" ") : s; };
    for (const auto& line : po.Details()) {
        const auto length = line->Length();
        const auto product = line->Product();
        PrintRow row{};
        row.poNumber = po.PONumber();
        row.status = po.getStatusAsText();
        row.dateOrdered = dateOr(po.DateOrdered(), QString());
        row.dateExpected = dateOr(po.DateExpected(), QString());
        row.dateReceived = dateOr(po.DateReceived(), QStringLiteral(" "));
        row.contact = spaceIfEmpty(po.ContactName());
        row.vendor = spaceIfEmpty(po.VendorName());
        if (length) {
            // Looked up by product ID alone, as in lineLengthText, so that print and screen choose
            // the same form. A whole piece not listed by length prints only its own name, and its
            // length and product number stay empty.
            const auto anyGroup = context_.ProductGroups().GetProductByID(length->ProductID());
            if (length->IsCuttable()) {
                double inches = 0;
                row.length = FormattedOutput(singleText(length->Length()), context_.OutputUnitType(), DefaultInput::Inches, inches);
                row.product = product ? product->Name() : QString();
                row.productNum = product ? product->ProductSKUNumber() : QString();
            } else if (anyGroup && anyGroup->DisplayInvAsLength()) {
                row.length = length->ObjDesc();
                row.product = product ? product->ObjDesc() : QString();
                row.productNum = product ? product->ProductSKUNumber() : QString();
            } else {
                row.product = length->Name();
            }
        }
        row.productGroupID = product ? product->ProductGroupID() : 0;
        row.productID = product ? product->ProductID() : 0;
        if (line->IsBundles() && product)
            row.bundles = product->PiecesPerBundle();
        // The unit is part of the printed text: five bundles give "5 Bundles", while five single
        // pieces give "5" followed by a blank.
        const QString unit = line->IsBundles() ? QStringLiteral(" Bundles") : QStringLiteral(" ");
        row.numberOrdered = QString::number(line->NumOrdered()) + unit;
        row.numberReceived = QString::number(line->NumRecieved()) + unit;
        rows.push_back(row);
    }
    return rows;
}

bool POWindowModel::PrintPODetails(reports::ReportRunner& runner, reports::ReportDestination destination, const QString& pdfPath) {
    if (!current_)
        return false;
    BusyPointer busy(context_.prompter());
    context_.UpdateCustomerInfo();
    // Collected before the print database is opened, so the transaction below covers nothing but
    // the writing.
    const auto rows = printRows();
    auto print = context_.OpenAndReturnPrintDatabase();
    if (!print)
        return false;
    {
        // Clearing the previous order's rows and writing the new ones form one transaction, and
        // the commit is reached only when every row went in. Otherwise a failure halfway could
        // leave the report with part of an order.
        db::Transaction t(*print);
        print->execute(QStringLiteral("DELETE FROM PODetails"));
        // The values are matched to the columns by position alone. A column added to the statement
        // needs its own question mark and a value at the same place in the list.
        for (const auto& r : rows)
            print->execute(QStringLiteral("INSERT INTO PODetails (PONumber, Status, DateOrdered, DateExpected, DateReceived,"
                                          " Contact, Vendor, Length, Product, ProductNum, ProductGroupID, ProductID, Bundles,"
                                          " NumberOrdered, NumberReceived) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           {r.poNumber, r.status, r.dateOrdered, r.dateExpected, r.dateReceived, r.contact, r.vendor, r.length,
                            r.product, r.productNum, r.productGroupID, r.productID, r.bundles, r.numberOrdered,
                            r.numberReceived});
        t.commit();
    }
    // Closed before the report runs, so that this connection no longer holds the print database by
    // then.
    print->close();
    auto job = reports::ReportJob::inProgramFolder(context_.ProgramPath(), QStringLiteral("PO Details.rpt"),
                                                   context_.GetMessage(10500), destination);
    job.pdfPath = pdfPath;
    runner.run(job);
    return true;
}

}  // namespace plankora
