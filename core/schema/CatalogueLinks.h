#pragma once

// The links between the maker's catalogue and the dealer's rows.
//
// Each workstation keeps the maker's catalogue in its own translation file
// (XltProd.stm); which dealer product group, product or stock length stands
// for one of its rows is the dealer's knowledge, which every workstation of
// the dealer shares. It lives in the dealer database (CatalogueLink), one
// row per translation row, found by the maker's key of that row, whether the
// dealer database is a file or on a server.
//
// A translation file's link columns are the working copy through which the
// catalogue tools read and write the links with SQL over the file: they take
// the dealer's links in (pullCatalogueLinks) under the catalogue's lock,
// change them, and give what they changed back (pushCatalogueLinks) in the
// same transaction of the dealer database. A row the dealer database does
// not know yet (the shipped catalogue, a maker's update, the links of an
// installation made before they were shared) keeps the file's own links until
// it is given. The job import reads the links through readLinkedTranslation.

#include "core/db/Database.h"
#include "core/db/Rows.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <array>

#include <optional>
#include <vector>

namespace plankora::schema {

// The tables of the translation database whose rows carry links.
enum class LinkSource { ProductTypes = 1, AccessoryGroups = 2, MiscAccessoryGroups = 3, Items = 4, Hangers = 5 };
using LinkSources = std::vector<LinkSource>;
const LinkSources& allLinkSources();

// The dealer ids one translation row links to: ProductGroupID, ProductID
// and LengthID, in that order, Null where the row links none.
using LinkIds = std::array<QVariant, 3>;

// The links the dealer database holds for rows of the sources, read at once
// (one statement).
class CatalogueLinks {
public:
    static CatalogueLinks read(db::Database& dealer, const LinkSources& sources = allLinkSources());

    // Rows of the source's table, every row in the file's order (rowid) with
    // at least its key columns and its link columns: each row the dealer
    // database knows takes the dealer's links.
    void applyTo(LinkSource source, std::vector<db::Row>& rows) const;

    // The dealer's links of one row: nullptr when the dealer does not know it.
    const LinkIds* find(LinkSource source, const QString& makerKey, int occurrence) const;

    struct Key {
        int source = 0;
        int occurrence = 0;
        QString makerKey;
        bool operator==(const Key&) const = default;
    };

private:
    QHash<Key, LinkIds> links_;
};

size_t qHash(const CatalogueLinks::Key& key, size_t seed = 0);

// The rows of a source table of the translation file with their links as the
// dealer knows them: every column the table has, and RowID.
std::vector<db::Row> readLinkedTranslation(db::Database& translation, const CatalogueLinks& links, LinkSource source);

// Writes the dealer's links of the sources' rows into the file's link
// columns, where they differ; gives the links it read.
CatalogueLinks pullCatalogueLinks(db::Database& dealer, db::Database& translation, const LinkSources& sources = allLinkSources());

// True when the file's links of every source agree with the dealer's, the
// dealer knows every row of the file, and the file holds no note of its own
// of linked rows: taking the links in and giving them back would write
// nothing. Reads without the catalogue's lock, in a statement a table.
bool catalogueLinksAgree(db::Database& dealer, db::Database& translation);

// Gives the file's links of the sources' rows to the dealer database, which
// held the links known when they were pulled and has not changed since (the
// catalogue's lock is held): those of the rows it did not know, and with
// changedToo also those that differ from the known ones (what a merge step
// changed). Also gives the dealer the file's note of the rows a merge linked
// (CatalogueLinked, kept in the file by earlier releases), which then leaves
// the file.
void pushCatalogueLinks(db::Database& translation, db::Database& dealer, const CatalogueLinks& known, bool changedToo,
                        const LinkSources& sources = allLinkSources());

// Every link and linked-row note the dealer database holds, as they stand:
// what the updater keeps before an update's translation merge writes to
// them, so that an update put back leaves the dealer's links as they were.
struct CatalogueLinkRows {
    std::vector<QVariantList> links;   // SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID
    std::vector<QVariantList> linked;  // Kind, DealerID

    QByteArray toJson() const;
    // Nothing when the text is not such a record.
    static std::optional<CatalogueLinkRows> fromJson(const QByteArray& json);
    bool operator==(const CatalogueLinkRows&) const = default;
};
// Read in one transaction; empty for a dealer database that has no links yet.
CatalogueLinkRows readCatalogueLinkRows(db::Database& dealer);
// Under the catalogue's lock: removes the links and notes added since the
// rows were read and adds back any that have gone. A row in both is left as
// it stands: the translation merge only adds rows, and a link changed since
// by another workstation's catalogue merge is newer than the saved one.
void putBackCatalogueLinkRows(db::Database& dealer, const CatalogueLinkRows& saved);

// Opens a transaction on the dealer database that holds the catalogue's
// lock: the catalogue tools of several workstations take turns, and each
// finds what the one before it wrote. Waits while another workstation holds
// it, up to maxWait; then raises the WriteConflict error.
class CatalogueTransaction {
public:
    explicit CatalogueTransaction(db::Database& dealer, int maxWaitSeconds = 600);

    void commit() { transaction_->commit(); }

private:
    std::optional<db::Transaction> transaction_;  // rolled back unless committed
};

}  // namespace plankora::schema
