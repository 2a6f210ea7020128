#pragma once

#include "core/db/Database.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace plankora::stockmend {

// The version of a maker's catalogue: the versions of a translation file's
// version rows (KVOInfo: the translation data's and the catalogue's), in the
// file's order. The dealer database keeps the version its catalogue was last
// merged from (CatalogueVersion), so that a workstation whose file is older
// does not undo what a newer one brought in.
struct CatalogueVersion {
    struct Row {
        QString program;
        QString version;
    };
    std::vector<Row> rows;

    static CatalogueVersion ofTranslation(db::Database& translation);
    // Empty when no merge has recorded one yet.
    static CatalogueVersion recordedIn(db::Database& dealer);
    // Replaces the dealer's record; the caller holds the catalogue's lock.
    void recordIn(db::Database& dealer, const QDateTime& when) const;

    bool empty() const { return rows.empty(); }
    // Every row's version is whole numbers joined by points ("1.10"), which
    // compare number by number: 1.10 is newer than 1.9, 1.1 the same as 1.1.0.
    bool readable() const;
    // As the operator reads it: "1.1" when every row has the same version,
    // else each row's program and version.
    QString text() const;
};

// How a translation file's catalogue stands to the one the dealer's
// catalogue was last merged from.
enum class VersionStanding {
    NothingRecorded,  // no merge has recorded a version yet
    Same,
    Newer,            // no row older, at least one newer
    Older,            // a row older than the dealer's
    CannotTell,       // a version that cannot be read, or a different number of rows
};

VersionStanding standingOf(const CatalogueVersion& file, const CatalogueVersion& recorded);

}  // namespace plankora::stockmend
