/*
 * Moves import choices between the workstation's stored defaults, the context's live import
 * switches and the lists the operator ticks. The dialog settings go straight to and from the
 * defaults. The filter goes through the switches: LoadFilterLists fills the lists from them, the
 * two setters change only the lists, and StoreFilter writes the ticks back. LoadFilterLists has to
 * run before anything that stores, and setCurrentOrder before any lines can appear. ApplyFilter
 * already changes the live switches; SaveFilter is what makes them last.
 */
#include "ImportSettings.h"

#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/ModelContext.h"

#include "core/context/Convert.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

namespace plankora {

namespace {

const QString kJobComments = QStringLiteral("ImportJobComments");
const QString kLevelComments = QStringLiteral("ImportLevelComments");
const QString kAllProducts = QStringLiteral("ImportAllProducts");
const QString kCombineBlocking = QStringLiteral("CombineBlocking");

// None when the value does not convert to a number. The cast drops any fraction, so 0.5 becomes 0
// and a comment box stored that way loads unchecked.
std::optional<int> wholeNumber(const QVariant& v) {
    const auto n = convert::number(v);
    if (!n)
        return std::nullopt;
    return static_cast<int>(*n);
}

}  // namespace

ImportDialogSettings ImportDialogSettings::load(CoreContext& context) {
    ImportDialogSettings s;
    QVariant v;
    if (context.GetDefault(kJobComments, true, v))
        s.jobComments = wholeNumber(v).value_or(0) != 0;
    if (context.GetDefault(kLevelComments, true, v))
        s.levelComments = wholeNumber(v).value_or(0) != 0;
    // A stored value that does not convert to a boolean gives false here, while a key that is not
    // stored keeps the default of true.
    if (context.GetDefault(kAllProducts, false, v)) {
        const auto all = convert::boolean(v);
        s.allProducts = all && *all;
    }
    // The key holds the opposite of the member: 0 loads as totalLength true and 1 as false, and
    // save writes them the same way round. Any other value leaves the default alone.
    if (context.GetDefault(kCombineBlocking, true, v)) {
        const auto combine = wholeNumber(v);
        if (combine && (*combine == 0 || *combine == 1))
            s.totalLength = *combine == 0;
    }
    return s;
}

void ImportDialogSettings::save(CoreContext& context) const {
    context.SaveDefault(kJobComments, jobComments ? 1 : 0);
    context.SaveDefault(kLevelComments, levelComments ? 1 : 0);
    context.SaveDefault(kAllProducts, allProducts);
    context.SaveDefault(kCombineBlocking, totalLength ? 0 : 1);
}

// ---------------------------------------------------------------------------

ImportProductFilter::ImportProductFilter(ModelContext& context) : context_(context) {}
ImportProductFilter::~ImportProductFilter() = default;

void ImportProductFilter::LoadFilterLists() {
    context_.LoadImportSettings();
    using S = ImportSwitch;
    productTypes_.clear();
    const std::pair<int, S> types[] = {{10130, S::ImportOstrel}, {10131, S::ImportBrevalt}, {10132, S::ImportQuennor}, {10133, S::ImportLindevo}};
    for (const auto& [message, which] : types)
        productTypes_.push_back({context_.GetMessage(message), which, context_.importSwitch(which)});
    // The fifth brand is offered only where the catalogue names it.
    const QString fifth = context_.GetMessage(10134);
    // Without a name there is no box to untick, so the switch is turned off here; otherwise a
    // stored setting could stay on with no way to clear it from the list.
    if (!fifth.isEmpty())
        productTypes_.push_back({fifth, S::ImportHestrel, context_.importSwitch(S::ImportHestrel)});
    else
        context_.setImportSwitch(S::ImportHestrel, false);

    usages_.clear();
    // The message numbers skip 10164, so a use cannot be worked out from its place in the list;
    // StoreFilter relies on the switch held in each entry.
    const std::pair<int, S> uses[] = {{10150, S::ImportJoists},
                                      {10151, S::ImportRectangular},
                                      {10152, S::ImportHeaders},
                                      {10153, S::ImportHangers},
                                      {10154, S::ImportClosure},
                                      {10155, S::ImportBlocking},
                                      {10156, S::ImportSquashBlocks},
                                      {10157, S::ImportCantileverReinforcement},
                                      {10158, S::ImportCrossBracing},
                                      {10159, S::ImportOverhangs},
                                      {10160, S::ImportSheathing},
                                      {10161, S::ImportBackerBlocks},
                                      {10162, S::ImportWebStiffeners},
                                      {10163, S::ImportFillerBlocks},
                                      {10165, S::ImportAdditionalMaterials}};
    for (const auto& [message, which] : uses)
        usages_.push_back({context_.GetMessage(message), which, context_.importSwitch(which)});
}

// An index outside the list is ignored. The context's switch follows only at the next StoreFilter.
void ImportProductFilter::setProductTypeChecked(int index, bool checked) {
    if (index >= 0 && index < static_cast<int>(productTypes_.size()))
        productTypes_[static_cast<size_t>(index)].checked = checked;
}

void ImportProductFilter::setUsageChecked(int index, bool checked) {
    if (index >= 0 && index < static_cast<int>(usages_.size()))
        usages_[static_cast<size_t>(index)].checked = checked;
}

// The order must not be null, as it is copied at once. ApplyFilter refills the copy from current_,
// so items dropped by one filter can come back with the next.
void ImportProductFilter::setCurrentOrder(std::shared_ptr<COrder> order) {
    current_ = std::move(order);
    work_ = std::make_unique<COrder>(context_);
    work_->Copy(*current_);
    ApplyFilter();
}

void ImportProductFilter::StoreFilter() {
    for (const auto& e : productTypes_)
        context_.setImportSwitch(e.which, e.checked);
    for (const auto& e : usages_)
        context_.setImportSwitch(e.which, e.checked);
    // Four entries are fixed and the fifth is optional, so fewer than five means that brand was
    // not offered.
    if (productTypes_.size() < 5)
        context_.setImportSwitch(ImportSwitch::ImportHestrel, false);
}

void ImportProductFilter::ApplyFilter() {
    StoreFilter();
    lines_.clear();
    if (!current_ || !work_)
        return;
    // The loop makes no test of its own: every item is offered to the emptied copy, and the lines
    // are built from what its list holds afterwards.
    auto& kept = work_->OrderDetails();
    kept.Unload();
    for (const auto& item : current_->OrderDetails())
        kept.Add(item, true);
    for (const auto& item : kept)
        lines_ << line(*item);
}

void ImportProductFilter::SaveFilter() {
    StoreFilter();
    context_.SaveImportSettings();
}

QString ImportProductFilter::line(const COrderDetail& item) const {
    if (item.IsCuttable()) {
        double inches = 0;
        const QString length = FormattedOutput(singleText(item.DesiredLength()), context_.OutputUnitType(), DefaultInput::Inches, inches);
        // The second arg call fills its three places in one pass, so a product name containing
        // text such as %4 is not taken for a place to fill.
        return QStringLiteral("(%1) %2 - %3 (%4)").arg(item.Qty()).arg(length, item.ProductRefAsProduct()->Name(), item.PlotLabel());
    }
    // An item that is not cut is named by its product or, failing that, by its stock length. With
    // neither, the name stays empty and only the quantity and label show.
    QString name;
    if (const auto p = item.ProductRefAsProduct())
        name = p->Name();
    else if (const auto l = item.ProductRefAsLength())
        name = l->Name();
    return QStringLiteral("(%1) %2 (%3)").arg(item.Qty()).arg(name, item.PlotLabel());
}

}  // namespace plankora
