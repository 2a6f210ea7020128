/*
 * Reads the version rows of a translation file or of the dealer's record, writes that record, and
 * judges one against the other. Both queries sort their rows, and recording numbers them in list
 * order, so a row's index is what pairs file and record; program names take no part in the
 * comparison. Version texts are stored as they came and turned into numbers only when compared.
 */
#include "CatalogueVersion.h"

#include "core/db/Rows.h"
#include "core/db/Statement.h"

#include <QVersionNumber>

#include <optional>

namespace plankora::stockmend {

namespace {

// The numbers of a version text; nothing when it is anything else than
// whole numbers joined by points.
std::optional<QVersionNumber> numbersOf(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    const QVersionNumber v = QVersionNumber::fromString(trimmed, &end);
    // The parser stops at the first character it cannot use, so "1.1a" ends at 3 of 4 characters
    // and is refused, as is "1." with its point left over.
    if (v.isNull() || end != trimmed.size())
        return std::nullopt;
    // Without this, 1.1.0 would compare as newer than 1.1, since a longer number wins when its
    // beginning is the same.
    return v.normalized();
}

}  // namespace

CatalogueVersion CatalogueVersion::ofTranslation(db::Database& translation) {
    CatalogueVersion out;
    for (const auto& r : db::rowsOf(translation, QStringLiteral("SELECT \"Program Name\" AS Program, Version FROM KVOInfo ORDER BY rowid")))
        out.rows.push_back({r.value(QStringLiteral("Program")).toString(), r.value(QStringLiteral("Version")).toString()});
    return out;
}

CatalogueVersion CatalogueVersion::recordedIn(db::Database& dealer) {
    CatalogueVersion out;
    for (const auto& r : db::rowsOf(dealer, QStringLiteral("SELECT ProgramName, Version FROM CatalogueVersion ORDER BY Position")))
        out.rows.push_back({r.value(QStringLiteral("ProgramName")).toString(), r.value(QStringLiteral("Version")).toString()});
    return out;
}

void CatalogueVersion::recordIn(db::Database& dealer, const QDateTime& when) const {
    dealer.execute(QStringLiteral("DELETE FROM CatalogueVersion"));
    db::Statement add(dealer, QStringLiteral("INSERT INTO CatalogueVersion (Position, ProgramName, Version, Recorded) VALUES (?, ?, ?, ?)"));
    // Positions start at 1 and keep the order recordedIn() reads back.
    int position = 0;
    for (const Row& r : rows)
        add.execute({++position, r.program, r.version, when});
}

bool CatalogueVersion::readable() const {
    if (rows.empty())
        return false;
    for (const Row& r : rows)
        if (!numbersOf(r.version))
            return false;
    return true;
}

QString CatalogueVersion::text() const {
    bool allSame = true;
    for (const Row& r : rows)
        allSame = allSame && r.version.trimmed() == rows.front().version.trimmed();
    // With no rows the loop leaves this true, hence the check before front().
    if (allSame)
        return rows.empty() ? QString() : rows.front().version.trimmed();
    QStringList parts;
    for (const Row& r : rows)
        parts << QStringLiteral("%1 %2").arg(r.program.trimmed(), r.version.trimmed()).trimmed();
    return parts.join(QStringLiteral(", "));
}

VersionStanding standingOf(const CatalogueVersion& file, const CatalogueVersion& recorded) {
    if (recorded.empty())
        return VersionStanding::NothingRecorded;
    if (!file.readable() || !recorded.readable() || file.rows.size() != recorded.rows.size())
        return VersionStanding::CannotTell;
    bool newer = false;
    for (size_t i = 0; i < file.rows.size(); ++i) {
        // Both optionals hold a value here, because readable() has passed every row of both sides.
        const int order = QVersionNumber::compare(*numbersOf(file.rows[i].version), *numbersOf(recorded.rows[i].version));
        if (order < 0)
            return VersionStanding::Older;
        newer = newer || order > 0;
    }
    return newer ? VersionStanding::Newer : VersionStanding::Same;
}

}  // namespace plankora::stockmend
