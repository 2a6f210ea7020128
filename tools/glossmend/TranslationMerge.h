#pragma once

#include "core/db/Database.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

#include <vector>

namespace plankora::glossmend {

// Merges the shipped update (the ADD tables of ProdXLT.stm) into the
// translation database: rows with new maker keys are added, the maker's
// columns of the rows already held are overwritten (a product type's name
// and withdrawal included), and the links the catalogue merge wrote are kept,
// also in the rows the update marks withdrawn: the catalogue merge needs them
// to withdraw the dealer rows at the next start, and clears them once those
// rows are gone. A new row that arrives withdrawn gets no links. Nothing is
// deleted. The whole merge is one transaction on the target: it lands
// completely or not at all. Raises db::DbError on failure.
void MergeTranslationTables(db::Database& target, db::Database& source);

// The merge of a workstation's update: the translation file's links are the
// dealer database's (CatalogueLinks.h), taken in before the merge so that a
// new row joins what the dealer already has, and the links of the rows the
// dealer did not know yet given to it afterwards. Under the catalogue's lock
// and in one transaction on each database: the same update laid over a
// second workstation changes nothing in the dealer database.
//
// The dealer database commits first. Stopped between the two commits, the
// dealer holds the links of rows the translation file does not have yet:
// the next run adds those rows and gives them the same links (as it does
// when it is laid over a second workstation), and an update put back
// removes them with the links the updater saved before the merge. `at`
// passes the moment "dealer-committed" between the two and
// "translation-committed" after them.
void MergeTranslationUpdate(db::Database& target, db::Database& source, db::Database& dealer,
                            const std::function<void(const char*)>& at = {});

// The brand word replaced inside the design program's product labels.
inline const QString kOldBrandWord = QStringLiteral("Sorvane");
inline const QString kNewBrandWord = QStringLiteral("Lindevo");

// A shipped catalogue as text: sections "[Table]", each followed by a line of
// column names and one line of values per row, split by tabs; an empty value
// is Null; lines starting with # are comments.
struct CatalogueTable {
    QString table;
    QStringList columns;
    std::vector<QVariantList> rows;
};
// Raises std::runtime_error naming the line of a fault.
std::vector<CatalogueTable> readCatalogueText(const QString& path);
// Writes the rows into the database's tables (names and columns checked
// against the database); raises db::DbError or std::runtime_error.
void writeCatalogue(db::Database& database, const std::vector<CatalogueTable>& tables);

}  // namespace plankora::glossmend
