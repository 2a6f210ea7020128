// The databases besides the dealer's that the program reaches through its
// context: the translation tables (with the links the dealer database keeps)
// and the print database.

#include "ModelContext.h"

#include "core/config/IniFile.h"
#include "core/schema/CatalogueLinks.h"
#include "core/schema/Schema.h"

#include <QFileInfo>

#include <algorithm>

namespace plankora {

namespace {

const QString kTranslationFile = QStringLiteral("XltProd.stm");
const QString kPrintFile = QStringLiteral("Plankora Printing.mdb");

}  // namespace

namespace {

bool withdrawn(const db::Row& row) { return row.value(QStringLiteral("IsDeleted")).toBool(); }

// The dealer group of each product type, by the type's key.
QHash<qint64, QVariant> groupsOfTypes(db::Database& translation, const schema::CatalogueLinks& links) {
    QHash<qint64, QVariant> groups;
    for (const auto& t : schema::readLinkedTranslation(translation, links, schema::LinkSource::ProductTypes))
        groups.insert(t.value(QStringLiteral("ProdTypeTranslationID")).toLongLong(), t.value(QStringLiteral("ProductGroupID")));
    return groups;
}

}  // namespace

void ModelContext::openTranslation() {
    if (!translation_.isOpen())
        translation_ = schema::openDatabase(schema::Kind::Translation, DataBasePath() + kTranslationFile);
}

CrossRefTable& ModelContext::getCrossRefTable() {
    openTranslation();
    if (!crossRef_) {
        // One row per design-program item with the dealer group of its type;
        // a withdrawn item keeps its links for the catalogue merge but names
        // no dealer row here.
        const auto links = schema::CatalogueLinks::read(Database(), {schema::LinkSource::ProductTypes, schema::LinkSource::Items});
        const auto groups = groupsOfTypes(translation_, links);
        std::vector<db::Row> rows;
        for (auto item : schema::readLinkedTranslation(translation_, links, schema::LinkSource::Items)) {
            const qint64 type = item.value(QStringLiteral("ProdTypeTranslationID")).toLongLong();
            item.insert(QStringLiteral("ProductGroupID"), groups.value(type));
            if (withdrawn(item)) {
                item.insert(QStringLiteral("ProductID"), QVariant());
                item.insert(QStringLiteral("LengthID"), QVariant());
            }
            rows.push_back(std::move(item));
        }
        crossRef_.emplace(std::move(rows));
    }
    return *crossRef_;
}

CrossRefTable& ModelContext::getHangerCrossRefTable() {
    openTranslation();
    if (!hangerCrossRef_) {
        // Each hanger with the dealer group of its type; one whose type is
        // missing is not there.
        const auto links = schema::CatalogueLinks::read(Database(), {schema::LinkSource::ProductTypes, schema::LinkSource::Hangers});
        const auto groups = groupsOfTypes(translation_, links);
        std::vector<db::Row> rows;
        for (const auto& h : schema::readLinkedTranslation(translation_, links, schema::LinkSource::Hangers)) {
            const qint64 type = h.value(QStringLiteral("ProdTypeTranslationID")).toLongLong();
            if (!groups.contains(type))
                continue;
            const bool gone = withdrawn(h);
            rows.push_back({{QStringLiteral("VelstronID"), h.value(QStringLiteral("VelstronID"))},
                            {QStringLiteral("LengthID"), gone ? QVariant() : h.value(QStringLiteral("LengthID"))},
                            {QStringLiteral("ProductID"), gone ? QVariant() : h.value(QStringLiteral("ProductID"))},
                            {QStringLiteral("ProductGroupID"), groups.value(type)}});
        }
        hangerCrossRef_.emplace(std::move(rows));
    }
    return *hangerCrossRef_;
}

void ModelContext::closeCrossRefTable() {
    if (!crossRef_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: the product translation is not open."));
    crossRef_.reset();
    if (!hangerCrossRef_)
        translation_.close();
}

void ModelContext::closeHangerCrossRefTable() {
    if (!hangerCrossRef_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: the hanger translation is not open."));
    hangerCrossRef_.reset();
    if (!crossRef_)
        translation_.close();
}

std::optional<db::Database> ModelContext::OpenAndReturnPrintDatabase() {
    const QString path = ProgramPath() + kPrintFile;
    try {
        auto print = schema::openDatabase(schema::Kind::Print, path);
        // The workstation's own file: an update of the programs leaves it as
        // it was, so it is brought up to date here.
        schema::upgrade(print, schema::Kind::Print);
        return print;
    } catch (const db::DbError& e) {
        if (e.number() == db::err::FileNotFound) {
            // Only this print run fails; the program goes on.
            prompter().message(GetMessage(11601) + GetMessage(20004) + QLatin1Char('\n') + ProgramPath() + kPrintFile +
                                   QLatin1Char('.') + QLatin1Char('\n') + GetMessage(20005),
                               kAppTitle);
        }
        return std::nullopt;
    }
}

void ModelContext::UpdateCustomerInfo() {
    try {
        const IniFile ini(iniFilePath());
        auto value = [&](const char* name) { return ini.read(QStringLiteral("COMPANY"), QString::fromLatin1(name)); };
        const QString company = value("Company");
        const QString address1 = value("MailAddress1");
        const QString address2 = value("MailAddress2");
        const QString city = value("MailCity");
        const QString state = value("MailState");
        const QString zip = value("MailZip");
        const QString telephone = value("Telephone");
        const QString fax = value("Fax");

        // A city line needs all three parts; the lines are packed upwards.
        const QString cityLine =
            !city.isEmpty() && !state.isEmpty() && !zip.isEmpty() ? city + QStringLiteral(", ") + state + QLatin1Char(' ') + zip : QString();
        const QString faxLine = fax.isEmpty() ? QString() : QStringLiteral("Fax:") + fax;
        QStringList lines;
        for (const QString& line : {company, address1, address2, cityLine, telephone, faxLine})
            if (!line.isEmpty())
                lines << line.left(50);
        while (lines.size() < 6)
            lines << QString();

        auto print = OpenAndReturnPrintDatabase();
        if (!print)
            return;
        db::Transaction t(*print);
        print->execute(QStringLiteral("DELETE FROM OperatorInfo"));
        print->execute(QStringLiteral("INSERT INTO OperatorInfo (Company, Address1, Address2, CityStateZip, Telephone, Fax)"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]});
        t.commit();
        print->close();
    } catch (const std::exception&) {
        // The report goes on with the company lines it had.
    }
}

void ClearPrintTable(ModelContext& context, const QString& table) {
    // The table name cannot be bound, so it must be one the program knows.
    const QStringList& known = schema::printTableNames();
    const auto it = std::find_if(known.begin(), known.end(),
                                 [&](const QString& name) { return name.compare(table, Qt::CaseInsensitive) == 0; });
    if (it == known.end())
        throw RuntimeError(5, QStringLiteral("Invalid procedure call or argument: '%1' is no table of the print database.").arg(table));
    auto print = context.OpenAndReturnPrintDatabase();
    if (!print)
        throw db::DbError(db::err::FileNotFound, QStringLiteral("The print database could not be opened."));
    print->execute(QStringLiteral("DELETE FROM %1").arg(db::quoteIdentifier(*it)), {}, db::ExecuteOption::IgnoreErrors);
    print->close();
}

}  // namespace plankora
