#pragma once

// Turns the items of the chosen levels of a job file into items of the order
// being edited: each design-program item id is translated into the dealer's
// catalogue (a product to cut, or a stock length sold whole) through the
// translation database; each level becomes a design-job level of the order;
// items that cannot be translated are listed as warnings; the import
// switches filter what comes in; blocking may be combined into one length
// per product and level.
//
// Everything happens on the order in memory, which the operator saves later.
// The only rows written are stock lengths the catalogue lacks for products
// that keep their inventory as lengths: they are saved at once.

#include "JobFile.h"
#include "PkiFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace plankora {

class COrder;
class COrderDetail;
class CLength;
class CProduct;
class CVelstronImport;
class ModelContext;

// The dialog's choices that an import run reads.
struct JobImportOptions {
    bool importJobComment = false;
    bool importLevelComments = false;
    bool allProducts = true;  // "All"; otherwise the import switches filter
    bool totalLength = true;  // blocking as one total length; otherwise separate pieces
};

// The items that could not be imported, for the operator.
struct ImportWarnings {
    QString caption;
    QString message;
    QStringList lines;
};

// The levels a file offers and the status text the import dialog shows for it.
struct LevelListing {
    std::vector<jobfile::ImportableLevel> levels;  // item lists carry no level numbers
    QString status;
    // Why the file cannot be imported (a damaged file, read to its end as it
    // is chosen); empty for a sound one. A refused file lists no level.
    QString problem;
};

// What the operator is told of a file that cannot be imported: its name,
// why, and what to do.
QString refusedFileText(const QString& fileName, const QString& problem);

// The importable levels of a job file with the job comment as status; each
// level's comment follows when asked for. A level record of another maker
// puts `makerMismatch` in place of the status; a level the file does not
// hold makes the whole file damaged, with no level.
LevelListing listJobLevels(const jobfile::JobFile& job, bool showLevelComments, const QString& makerMismatch);
// One level per run of lines with one level name.
LevelListing listPkiLevels(const pkifile::PkiFile& pki);

class CJobImport {
public:
    using WarningPresenter = std::function<void(const ImportWarnings&)>;

    static constexpr int kMaxLevelName = 30;
    static constexpr int kMaxJobName = 140;

    CJobImport(ModelContext& context, JobImportOptions options, WarningPresenter showWarnings = {});

    // Imports the listed levels of a job file into the order; false when
    // nothing was imported. A file that is damaged anywhere in those levels
    // is reported and imports nothing.
    bool saveJobToOrder(COrder& order, const jobfile::JobFile& job, const QString& fileName,
                        const std::vector<jobfile::ImportableLevel>& levels, bool bAllProducts, bool bShowWarnings);
    // Imports the listed levels (list entries) of an item list; false when
    // nothing was imported. A line that cannot be read is reported and the
    // file imports nothing.
    bool savePKXToOrder(COrder& order, const pkifile::PkiFile& pki, const QString& fileName, const QStringList& levels,
                        bool bAllProducts, bool bShowWarnings);

    // Makes every blocking item of the order one piece of its total length,
    // merging the blocking of one product on levels of the same name.
    static void combineBlockingIntoSingleLength(COrder& order);

    // At most 140 characters: the first 135, "~" and the last 4.
    static QString TruncateJobName(const QString& name);
    // A length rounded to the workstation's step: a sixteenth of an inch
    // (Units 1) or a millimetre.
    static float GetDesiredLength(float inches, int32_t units);

    // The warnings of the last run (also when they were not shown).
    const ImportWarnings& warnings() const { return warnings_; }

private:
    std::shared_ptr<CVelstronImport> addLevel(COrder& order, const QString& jobName, QString levelName);
    void importProduct(COrder& order, const std::shared_ptr<CVelstronImport>& level, double itemKey, int16_t qty,
                       float inches, const QString& lengthShown, const QString& label, bool blocking,
                       const QString& description, bool filtered);
    void importHanger(COrder& order, const std::shared_ptr<CVelstronImport>& level, const QString& hangerID, int16_t qty,
                      const QString& label, bool filtered);
    std::shared_ptr<CProduct> product(int32_t productID, int32_t groupID);
    std::shared_ptr<CLength> stockLength(int32_t lengthID, int32_t productID, int32_t groupID);
    // The product's stock length of that length, added and saved when it
    // has none; lengthsReadAgain once its lengths were read again for it.
    std::shared_ptr<CLength> lengthOfProduct(CProduct& product, float length, const QString& warningLine,
                                             bool lengthsReadAgain = false);
    void appendToDescription(COrder& order, const QString& text);
    QString formattedLength(const QString& text);
    void reportError(const QString& title, int number, const QString& description);
    // Runs the reading of a file's lines into the order: a database or
    // run-time error stops it and is reported; otherwise the warnings are
    // shown and the blocking combined.
    bool importInto(COrder& order, const QString& title, bool bShowWarnings, const std::function<void()>& importLines);
    // A file that cannot be imported, told by its name.
    void refuseFile(const QString& fileName, const QString& problem);

    ModelContext& context_;
    JobImportOptions options_;
    WarningPresenter showWarnings_;
    ImportWarnings warnings_;
};

}  // namespace plankora
