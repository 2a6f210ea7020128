// The databases besides the dealer's that the program reaches through its
// context: the translation tables and the print database.

#include "ModelContext.h"

#include "core/config/IniFile.h"
#include "core/schema/Schema.h"

#include <QFileInfo>

#include <algorithm>

namespace plankora {

namespace {

const QString kTranslationFile = QStringLiteral("XltProd.stm");
const QString kPrintFile = QStringLiteral("Plankora Printing.mdb");

}  // namespace

db::Recordset& ModelContext::getCrossRefTable() {
    if (!translation_.isOpen())
        translation_ = schema::openDatabase(schema::Kind::Translation, DataBasePath() + kTranslationFile);
    if (!crossRef_)
        crossRef_ = translation_.openRecordset(QStringLiteral("SELECT * FROM qryProductTranslation"));
    return *crossRef_;
}

db::Recordset& ModelContext::getHangerCrossRefTable() {
    if (!translation_.isOpen())
        translation_ = schema::openDatabase(schema::Kind::Translation, DataBasePath() + kTranslationFile);
    if (!hangerCrossRef_)
        hangerCrossRef_ = translation_.openRecordset(
            // A withdrawn hanger keeps its links for the catalogue merge but
            // names no stock length here.
            QStringLiteral("SELECT HangerTranslation.VelstronID,"
                           " CASE WHEN COALESCE(HangerTranslation.IsDeleted, 0) <> 0 THEN NULL ELSE HangerTranslation.LengthID END AS LengthID,"
                           " CASE WHEN COALESCE(HangerTranslation.IsDeleted, 0) <> 0 THEN NULL ELSE HangerTranslation.ProductID END AS ProductID,"
                           " ProductTypeTranslation.ProductGroupID FROM ProductTypeTranslation INNER JOIN HangerTranslation"
                           " ON ProductTypeTranslation.ProdTypeTranslationID = HangerTranslation.ProdTypeTranslationID"));
    return *hangerCrossRef_;
}

void ModelContext::closeCrossRefTable() {
    if (!crossRef_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: the product translation is not open."));
    crossRef_->close();
    crossRef_.reset();
    if (!hangerCrossRef_)
        translation_.close();
}

void ModelContext::closeHangerCrossRefTable() {
    if (!hangerCrossRef_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: the hanger translation is not open."));
    hangerCrossRef_->close();
    hangerCrossRef_.reset();
    if (!crossRef_)
        translation_.close();
}

std::optional<db::Database> ModelContext::OpenAndReturnPrintDatabase() {
    const QString path = ProgramPath() + kPrintFile;
    try {
        return schema::openDatabase(schema::Kind::Print, path);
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
