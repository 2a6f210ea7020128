#pragma once

#include "core/context/CoreContext.h"
#include "core/db/Recordset.h"
#include "model/CrossRefTable.h"

#include <memory>
#include <optional>

namespace plankora {

class CatalogueChecks;
class CCustomersCollection;
class CProductGroupsCollection;

// The core context with the dealer's catalogue cache: product groups, which
// own their products, which own their stock lengths. Loaded on first use and
// then held; order items, cut orders and patterns share its objects.
// It also holds the customers, and reaches the translation database and the
// print database.
class ModelContext : public CoreContext {
public:
    explicit ModelContext(Prompter& prompter);
    ~ModelContext() override;

    CProductGroupsCollection& ProductGroups();
    // The catalogue cache when it has been made, without making it.
    CProductGroupsCollection* loadedProductGroups() const { return productGroups_.get(); }
    // Every customer, loaded on first use.
    CCustomersCollection& Customers();
    // Whether that first use has come (the list is as fresh as its load).
    bool customersLoaded() const { return customers_ != nullptr; }

    // The translation tables of XltProd.stm in the Database folder, with the
    // links to the dealer's rows that the dealer database keeps: the product
    // translation and the hanger translation, each one table shared by all
    // its readers (a find by one moves the row the next one sees), read when
    // first asked for. The file is open while either is. A missing file
    // raises.
    CrossRefTable& getCrossRefTable();
    CrossRefTable& getHangerCrossRefTable();
    void closeCrossRefTable();
    void closeHangerCrossRefTable();
    bool translationDatabaseOpen() const { return translation_.isOpen(); }

    // A connection of its own to "Plankora Printing.mdb" in the Program
    // folder, which the caller closes. A missing file is reported to the
    // operator and gives none, so only that print run fails; any other
    // failure gives none without a message.
    std::optional<db::Database> OpenAndReturnPrintDatabase();
    // Writes the dealer's company lines (section [COMPANY] of the INI file)
    // into the print database's OperatorInfo for the report headings. Fails
    // silently.
    void UpdateCustomerInfo();

private:
    friend class CatalogueChecks;

    std::unique_ptr<CProductGroupsCollection> productGroups_;
    std::unique_ptr<CCustomersCollection> customers_;
    void openTranslation();

    db::Database translation_;
    std::optional<CrossRefTable> crossRef_;
    std::optional<CrossRefTable> hangerCrossRef_;
    CatalogueChecks* catalogueChecks_ = nullptr;  // the open one, if any
};

// Empties one work table of the print database before a report fills it
// again. Only the print database's own work tables can be named: another
// name is refused (RuntimeError) and nothing is deleted. A missing print
// database (after its message) or table raises to the caller.
void ClearPrintTable(ModelContext& context, const QString& table);

}  // namespace plankora
