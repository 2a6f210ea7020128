/*
 * Lists the levels of a job file or item list and imports the chosen ones into an order. Both save
 * methods read all chosen levels first, then hand a lambda to importInto, which runs it, reports
 * errors, shows the warnings and combines blocking. Inside the lambda each level is added to the
 * order, and its lines go through importProduct or importHanger, which look the item up in a
 * translation cursor and attach a product or stock length from the catalogue. Lines that fail on
 * the way are gathered in warnings_, which each run starts afresh.
 */
#include "JobImport.h"

#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "model/ModelContext.h"

#include "core/context/RuntimeError.h"
#include "core/db/DbError.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"

namespace plankora {

namespace {

const QString kCaption = QStringLiteral("Import Warning");
const QString kJobMessage = QStringLiteral(
    "Plankora was unable to import the following item(s) from Velstron.  You will need to manually add these item(s) to your order.");
const QString kPkiMessage = QStringLiteral(
    "Plankora(TM) was unable to import the following item(s).  You will need to manually add these item(s) to your order.");
const QLatin1String kNotFound("Not Found");

// Opens both translation cursors for one run and closes them at its end,
// whichever way the run ends.
class TranslationRun {
public:
    explicit TranslationRun(ModelContext& context) : context_(context) {
        context_.getCrossRefTable();
        products_ = true;
        context_.getHangerCrossRefTable();
        hangers_ = true;
    }
    // Runs also while an exception from the import unwinds. Destructors are noexcept by default,
    // so an error let out of here would end the program.
    ~TranslationRun() {
        try {
            if (products_)
                context_.closeCrossRefTable();
            if (hangers_)
                context_.closeHangerCrossRefTable();
        } catch (...) {
        }
    }
    // A copy would close the same cursors a second time.
    TranslationRun(const TranslationRun&) = delete;
    TranslationRun& operator=(const TranslationRun&) = delete;

private:
    ModelContext& context_;
    bool products_ = false, hangers_ = false;
};

// Gives the product behind either kind of reference, so a product and one of its stock lengths
// compare as equal. The -1 stands for no reference, and combineBlockingIntoSingleLength never
// merges on it.
int32_t productIdOf(const COrderDetail& item) {
    if (const auto p = item.ProductRefAsProduct())
        return p->ProductID();
    if (const auto l = item.ProductRefAsLength())
        return l->ProductID();
    return -1;
}

}  // namespace

namespace {

const QString kDamagedJob = QStringLiteral("This job file is damaged or incomplete.");

}  // namespace

QString refusedFileText(const QString& fileName, const QString& problem) {
    // Both texts go into one arg call, which replaces the markers in a single pass. With chained
    // calls, a file name containing "%2" would have the problem text put inside it.
    return QStringLiteral("The file \"%1\" cannot be imported: %2\n\nSave or export it again from the design program, "
                          "or choose another file.")
        .arg(fileName, problem);
}

LevelListing listJobLevels(const jobfile::JobFile& job, bool showLevelComments, const QString& makerMismatch) {
    LevelListing listing;
    if (!job.isRead()) {
        listing.status = listing.problem = job.problem();
        return listing;
    }
    listing.levels = job.importableLevels();
    // This is not a refusal: problem stays empty, and the status alone tells why nothing is
    // listed.
    if (listing.levels.empty()) {
        listing.status = QStringLiteral("At least one level in the job must be at Ready To Plot or Plotted Status to import it into Plankora.");
        return listing;
    }
    listing.status = job.jobComment();
    for (const auto& level : listing.levels) {
        // The level and its items are read now: a file damaged in them is
        // refused as it is chosen, not when the import is asked for.
        const auto record = job.readJobLevel(level.levelNumber);
        if (!record || !job.readLevelItems(level.levelNumber)) {
            listing.levels.clear();
            listing.status = listing.problem = kDamagedJob;
            return listing;
        }
        // The mismatch text replaces everything gathered so far, comments of earlier levels
        // included. The level itself stays in the list; saveJobToOrder skips its items and warns
        // instead.
        if (!record->markerMatches)
            listing.status = makerMismatch;
        else if (showLevelComments && !record->comment.isEmpty())
            listing.status = listing.status.isEmpty() ? record->comment : listing.status + QStringLiteral("\r\n") + record->comment;
    }
    return listing;
}

LevelListing listPkiLevels(const pkifile::PkiFile& pki) {
    LevelListing listing;
    if (!pki.isRead()) {
        listing.status = listing.problem = pki.problem();
        return listing;
    }
    for (const auto& name : pki.levels()) {
        pkifile::PkiLineError error;
        // The items are thrown away; the call is made for the error it may fill in, so that a bad
        // line refuses the file while it is being chosen. One bad level also clears the good ones
        // listed before it.
        pki.itemsOfLevel(name, &error);
        if (error.number) {
            listing.levels.clear();
            listing.status = listing.problem = QStringLiteral("%1 - %2").arg(error.number).arg(error.description);
            return listing;
        }
        listing.levels.push_back({name, 0});
    }
    if (listing.levels.empty())
        listing.status = QStringLiteral("Import file does not meet proper specification");
    return listing;
}

CJobImport::CJobImport(ModelContext& context, JobImportOptions options, WarningPresenter showWarnings)
    : context_(context), options_(options), showWarnings_(std::move(showWarnings)) {}

QString CJobImport::TruncateJobName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.size() <= kMaxJobName)
        return trimmed;
    // Keeping the last four characters preserves an ending such as ".job". The parts add up to
    // kMaxJobName, 135 + 1 + 4 = 140, so the three numbers have to change together.
    return trimmed.left(135) + u'~' + trimmed.right(4);
}

float CJobImport::GetDesiredLength(float inches, int32_t units) {
    // Units other than 1 are taken as metric, with a step of one millimetre expressed in inches.
    // With Units 1 a length of 120.03 is 1920.48 sixteenths and becomes 1920 of them, which is 120
    // inches.
    const float step = units == 1 ? 1.0f / 16.0f : static_cast<float>(1.0 / 25.4);
    float length = inches;
    RoundToMultiple(length, step);
    return length;
}

void CJobImport::refuseFile(const QString& fileName, const QString& problem) {
    context_.prompter().message(refusedFileText(fileName, problem), context_.AppName(), Prompter::Icon::Warning);
}

void CJobImport::reportError(const QString& title, int number, const QString& description) {
    // A number of 0 means there is no error number to show, so the description stands alone.
    context_.prompter().message(number ? QStringLiteral("%1 - %2").arg(number).arg(description) : description, title,
                                Prompter::Icon::Warning);
}

void CJobImport::appendToDescription(COrder& order, const QString& text) {
    const QString description = order.Description();
    order.setDescription(description.isEmpty() ? text : description + QStringLiteral("\r\n") + text);
}

// Drops the inches that FormattedOutput works out, because the lines of an item list bring their
// own lengthInches. saveJobToOrder needs both results and calls FormattedOutput directly.
QString CJobImport::formattedLength(const QString& text) {
    double inches = 0;
    return FormattedOutput(text, context_.OutputUnitType(), DefaultInput::Inches, inches);
}

std::shared_ptr<CVelstronImport> CJobImport::addLevel(COrder& order, const QString& jobName, QString levelName) {
    levelName = levelName.trimmed();
    // A design-job level holds 30 characters of level name; a longer one
    // would be refused when the order is saved.
    if (levelName.size() > kMaxLevelName) {
        // Trimmed a second time because the cut can fall just after a space inside the name.
        const QString shortened = levelName.left(kMaxLevelName).trimmed();
        warnings_.lines << QStringLiteral("Level \"%1\": the name is longer than %2 characters; its items were imported under \"%3\".")
                               .arg(levelName)
                               .arg(kMaxLevelName)
                               .arg(shortened);
        levelName = shortened;
    }
    auto level = std::make_shared<CVelstronImport>(context_);
    level->setOrderID(order.OrderID());
    level->setJobName(jobName);
    level->setLevelName(levelName);
    return order.VelstronLevels().Add(level);
}

// Finds the group by its id and then the product by key within it. The search ends at the first
// group with that id, and the result is null when there is no such group, so callers must test it.
std::shared_ptr<CProduct> CJobImport::product(int32_t productID, int32_t groupID) {
    for (const auto& group : context_.ProductGroups())
        if (group->ProductGroupID() == groupID)
            return group->Products().Item(CProductsCollection::keyOf(productID));
    return nullptr;
}

// Null when the product is not found, as well as when it has no such length.
std::shared_ptr<CLength> CJobImport::stockLength(int32_t lengthID, int32_t productID, int32_t groupID) {
    const auto owner = product(productID, groupID);
    return owner ? owner->Lengths().Item(CLengthsCollection::keyOf(lengthID)) : nullptr;
}

std::shared_ptr<CLength> CJobImport::lengthOfProduct(CProduct& owner, float length, const QString& warningLine,
                                                     bool lengthsReadAgain) {
    // The comparison is exact, so the length must already be rounded by GetDesiredLength. An
    // unrounded 120.03 would miss a stored 120 and add another stock length beside it.
    for (const auto& l : owner.Lengths())
        if (l->Length() == length)
            return l;
    auto added = std::make_shared<CLength>(context_);
    added->setProductGroupID(owner.ProductGroupID());
    added->setProductID(owner.ProductID());
    added->setLength(length);
    QString refusal;
    try {
        const int32_t result = added->save(false);
        if (result == CLength::kSameLengthStored && !lengthsReadAgain) {
            // Stored since the product's lengths were read: by another
            // workstation, or by an earlier save of this one whose answer
            // was lost and that was kept after all. That stored length is
            // the one the item takes.
            owner.Lengths().Refresh();
            // The true allows one repeat only. If the save gives the same answer again although
            // the refreshed lengths do not hold a match, the result check below turns it into a
            // refusal instead of calling on without end.
            return lengthOfProduct(owner, length, warningLine, true);
        }
        if (result != 0)
            refusal = context_.ErrMsg(result, added.get());
    } catch (const db::DbError& e) {
        // Caught here so that a failed save costs one item. Let through, the error would reach
        // importInto and stop the whole import.
        refusal = QStringLiteral("%1 - %2").arg(e.number()).arg(e.description());
    }
    if (!refusal.isEmpty()) {
        // The catalogue keeps only saved stock lengths: the item stays out
        // and the operator learns why.
        warnings_.lines << QStringLiteral("%1 - the new stock length could not be saved: %2").arg(warningLine, refusal);
        return nullptr;
    }
    // Joins the product's lengths only after the save succeeded. The next item of the same length
    // then finds it in the loop above and saves nothing.
    owner.Lengths().Add(added);
    return added;
}

// Builds the order item first, because the import filter needs one to judge, then translates
// itemKey. The translation row decides what the item refers to: a product to cut, a stock length
// matching the desired length, or the one stock length the row names.
void CJobImport::importProduct(COrder& order, const std::shared_ptr<CVelstronImport>& level, double itemKey, int16_t qty,
                               float inches, const QString& lengthShown, const QString& label, bool blocking,
                               const QString& description, bool filtered) {
    auto item = std::make_shared<COrderDetail>(context_);
    item->setKVOImportRef(level);
    item->setQty(qty);
    float desired = 0;
    try {
        desired = GetDesiredLength(inches, context_.Units());
    } catch (const NumberError&) {
        reportError(QStringLiteral("frmImportFromVelstron - GetDesiredLength"), 6, QStringLiteral("Overflow"));
    }
    item->setDesiredLength(desired);
    item->setPlotLabel(label);
    const QString warningLine = QStringLiteral("(%1) %2 %3").arg(qty).arg(lengthShown, description);

    auto& translation = context_.getCrossRefTable();
    // A successful findFirst leaves the cursor on the row it found, and the value calls below read
    // from that row. Another search on this cursor in between would change what they return.
    if (!translation.findFirst(QStringLiteral("VelstronID"), itemKey)) {
        // Worth a warning only when the operator wants items of this kind.
        if (order.OrderDetails().PassesImportFilter(*item, true))
            warnings_.lines << warningLine;
        return;
    }
    const int32_t productID = translation.value(QStringLiteral("ProductID")).toInt();
    const int32_t groupID = translation.value(QStringLiteral("ProductGroupID")).toInt();
    // A cuttable item refers to the product itself, and its length stays in DesiredLength alone.
    if (translation.value(QStringLiteral("IsCuttable")).toBool()) {
        if (auto p = product(productID, groupID))
            item->setProductRef(p);
    } else if (translation.value(QStringLiteral("DisplayInvAsLength")).toBool()) {
        // Here the inventory is kept by length, so the item needs a stock length equal to the
        // rounded one; lengthOfProduct may save a new one to the catalogue at once.
        if (auto p = product(productID, groupID))
            if (auto l = lengthOfProduct(*p, desired, warningLine))
                item->setProductRef(l);
    } else {
        // The translation names a fixed stock length, and the length from the file plays no part
        // in choosing it.
        const int32_t lengthID = translation.value(QStringLiteral("LengthID")).toInt();
        if (auto l = stockLength(lengthID, productID, groupID))
            item->setProductRef(l);
    }
    item->setIsBlocking(blocking);
    item->setOrderID(order.OrderID());
    // Index 0 means that no reference was set: the product or length was not found in the
    // catalogue, or a new length could not be saved. Such an item is not added to the order.
    if (item->ProductRef().index() != 0)
        order.OrderDetails().Add(item, filtered);
}

// Hangers have a translation table of their own, searched by trimmed text rather than by number,
// and refer to a stock length in every case. A missing translation is listed only while the import
// switch for hangers is on.
void CJobImport::importHanger(COrder& order, const std::shared_ptr<CVelstronImport>& level, const QString& hangerID, int16_t qty,
                              const QString& label, bool filtered) {
    auto item = std::make_shared<COrderDetail>(context_);
    item->setKVOImportRef(level);
    item->setOrderID(order.OrderID());
    item->setQty(qty);
    const QString id = hangerID.trimmed();
    auto& hangers = context_.getHangerCrossRefTable();
    if (!hangers.findFirst(QStringLiteral("VelstronID"), id)) {
        if (context_.importSwitch(ImportSwitch::ImportHangers))
            warnings_.lines << QStringLiteral("(%1) %2").arg(qty).arg(id);
        return;
    }
    const auto l = stockLength(hangers.value(QStringLiteral("LengthID")).toInt(), hangers.value(QStringLiteral("ProductID")).toInt(),
                               hangers.value(QStringLiteral("ProductGroupID")).toInt());
    item->setPlotLabel(label.trimmed());
    if (l) {
        item->setProductRef(l);
        order.OrderDetails().Add(item, filtered);
    }
}

bool CJobImport::saveJobToOrder(COrder& order, const jobfile::JobFile& job, const QString& fileName,
                                const std::vector<jobfile::ImportableLevel>& levels, bool bAllProducts, bool bShowWarnings) {
    const QString title = context_.AppName();
    // Starts the run with an empty list, so lines from an earlier import do not show up again.
    warnings_ = {kCaption, kJobMessage, {}};
    if (!job.isRead()) {
        refuseFile(fileName, job.problem());
        return false;
    }
    // Every level is read before the order changes: a damaged file imports nothing.
    std::vector<jobfile::JobLevelItems> read;
    for (const auto& level : levels) {
        auto items = job.readLevelItems(level.levelNumber);
        if (!items) {
            refuseFile(fileName, kDamagedJob);
            return false;
        }
        read.push_back(std::move(*items));
    }
    return importInto(order, title, bShowWarnings, [&] {
        // Lives inside the lambda for two reasons: an error on opening the cursors is caught and
        // reported by importInto, and the cursors are closed again before the warnings are shown.
        TranslationRun run(context_);
        if (options_.importJobComment)
            appendToDescription(order, job.jobComment());
        const QString jobName = TruncateJobName(fileName);
        // Filtering needs both the argument and the option to be off; either one set to true lets
        // everything in.
        const bool filtered = !bAllProducts && !options_.allProducts;
        for (size_t i = 0; i < levels.size(); ++i) {
            // read received one entry per level in the same order, so the same index fits both
            // lists.
            const auto& items = read[i];
            // Checked before addLevel, so a level with a foreign marker leaves no empty level in
            // the order, only a warning.
            if (!items.level.markerMatches) {
                warnings_.lines << QStringLiteral("%1: %2").arg(levels[i].name, context_.GetMessage(11702));
                continue;
            }
            if (options_.importLevelComments && !items.level.comment.isEmpty())
                appendToDescription(order, items.level.comment);
            const auto level = addLevel(order, jobName, levels[i].name);
            for (const auto& p : items.products) {
                double inches = 0;
                const QString shown = FormattedOutput(p.lengthText, context_.OutputUnitType(), DefaultInput::Inches, inches);
                QString label = p.plotLabel.trimmed();
                // Cuts a header label at its first hyphen: "Hd2-A" becomes "Hd2". Labels with
                // other beginnings keep their hyphens.
                if (label.startsWith(QLatin1String("Hd")) && label.contains(u'-'))
                    label = label.left(label.indexOf(u'-')).trimmed();
                // Pieces count as blocking only when they are to be combined into a total length.
                // A label such as "Bk1" then sets the flag that combineBlockingIntoSingleLength
                // looks for.
                const bool blocking =
                    options_.totalLength && (label.startsWith(QLatin1String("Eb")) || label.startsWith(QLatin1String("Bk")));
                float length = 0;
                try {
                    length = toSingle(inches);
                } catch (const NumberError&) {
                }
                importProduct(order, level, p.itemID, p.quantity, length, shown, label, blocking, p.description, filtered);
            }
            for (const auto& h : items.hangers)
                if (!h.hangerID.startsWith(kNotFound))
                    importHanger(order, level, h.hangerID, h.quantity, h.plotLabel, filtered);
        }
    });
}

bool CJobImport::savePKXToOrder(COrder& order, const pkifile::PkiFile& pki, const QString& fileName, const QStringList& levels,
                                bool bAllProducts, bool bShowWarnings) {
    const QString title = context_.AppName();
    warnings_ = {kCaption, kPkiMessage, {}};
    if (!pki.isRead()) {
        refuseFile(fileName, pki.problem());
        return false;
    }
    // Every line is read before the order changes: a line that is not an
    // item imports nothing.
    std::vector<std::vector<pkifile::PkiItem>> read;
    for (const auto& level : levels) {
        pkifile::PkiLineError error;
        auto items = pki.itemsOfLevel(level, &error);
        // itemsOfLevel reports a bad line through error rather than by its result, so the number
        // must be checked before the items are used.
        if (error.number) {
            refuseFile(fileName, QStringLiteral("%1 - %2").arg(error.number).arg(error.description));
            return false;
        }
        read.push_back(std::move(items));
    }
    return importInto(order, title, bShowWarnings, [&] {
        TranslationRun run(context_);
        const QString jobName = fileName.trimmed();
        const bool filtered = !bAllProducts && !options_.allProducts;
        for (qsizetype i = 0; i < levels.size(); ++i) {
            const auto level = addLevel(order, jobName, levels[i]);
            for (const auto& item : read[static_cast<size_t>(i)]) {
                if (item.kind == pkifile::PkiItem::Kind::Hanger) {
                    importHanger(order, level, item.itemID, item.quantity, item.plotLabel, filtered);
                    continue;
                }
                // An item list says in a text of its own whether a piece is blocking, so the label
                // is not examined here; "true" in any letter case counts.
                const bool blocking = options_.totalLength && item.blockingText.trimmed().toUpper() == QLatin1String("TRUE");
                importProduct(order, level, item.itemKey, item.quantity, item.lengthInches,
                              formattedLength(item.lengthText), item.plotLabel, blocking, item.description, filtered);
            }
        }
    });
}

bool CJobImport::importInto(COrder& order, const QString& title, bool bShowWarnings, const std::function<void()>& importLines) {
    try {
        importLines();
    } catch (const db::DbError& e) {
        reportError(title, e.number(), e.description());
        return false;
    } catch (const RuntimeError& e) {
        reportError(title, e.number(), e.description());
        return false;
    }
    if (bShowWarnings && !warnings_.lines.isEmpty() && showWarnings_)
        showWarnings_(warnings_);
    // Works on the whole order, not just on the lines added now. Blocking already combined by an
    // earlier import has quantity 1, so multiplying it again leaves its length as it was.
    if (options_.totalLength)
        combineBlockingIntoSingleLength(order);
    return true;
}

// Each blocking item first becomes one piece of quantity times length, then takes in the matching
// items after it. For example, 3 pieces of 14.5 and 2 pieces of 10 of one product on one level
// give 43.5 + 20 = 63.5 with quantity 1.
void CJobImport::combineBlockingIntoSingleLength(COrder& order) {
    auto& details = order.OrderDetails();
    // A copy of the list, so the indexes in marked stay valid while items are removed from the
    // order at the end.
    const auto items = details.members();
    const size_t count = items.size();
    std::vector<bool> marked(count, false);
    for (size_t i = 0; i < count; ++i) {
        auto& a = *items[i];
        if (!a.IsBlocking() || !(a.DesiredLength() > 0))
            continue;
        a.setDesiredLength(static_cast<float>(a.Qty()) * a.DesiredLength());
        a.setQty(1);
        if (i + 1 == count)
            break;
        const int32_t productID = productIdOf(a);
        for (size_t j = i + 1; j < count; ++j) {
            auto& b = *items[j];
            // Items without a product or without an import level stay separate. Levels are
            // compared by name, so pieces from two imports of a level with the same name are
            // merged.
            if (!b.IsBlocking() || productID == -1 || productIdOf(b) != productID || !a.KVOImportRef() || !b.KVOImportRef() ||
                a.KVOImportRef()->LevelName() != b.KVOImportRef()->LevelName())
                continue;
            // The later item has not been through the outer loop yet, so its quantity still has to
            // be multiplied in.
            a.setDesiredLength(static_cast<float>(b.Qty()) * b.DesiredLength() + a.DesiredLength());
            // The zero makes the outer loop pass over this item when it gets there; otherwise its
            // length would be counted again.
            b.setDesiredLength(0);
            marked[j] = true;
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (marked[i])
            details.Remove(items[i]);
}

}  // namespace plankora
