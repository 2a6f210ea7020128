/*
 * Keeps three small local files open and answers lookups in them through one cursor each, moved by
 * seeking on the primary key. OpenDatabases checks the INI file, may run the outside repair
 * program, notes YES in RepairDatabases and then opens the files. CloseDatabases puts NO back, so
 * a run cut off in between leaves YES for the next start to act on. A failure told to the operator
 * during start closes whatever is open and leaves as a ProgramExit. The lookups of defaults throw
 * when their store is not open; GetMessage copes without its own.
 */
#include "WorkstationStores.h"

#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/schema/Schema.h"

#include <QDir>
#include <QFileInfo>

namespace plankora {

namespace {

const QString kTextFile = QStringLiteral("TEXT.STM");
const QString kDefaultsFile = QStringLiteral("DEFAULTS.STM");
const QString kFactoryFile = QStringLiteral("FACTORY.STM");

// A number as text with a blank before a number that is not negative.
QString withSignSpace(int32_t n) {
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

}  // namespace

WorkstationStores::WorkstationStores(Prompter& prompter, FolderSource programFolder, FolderSource userFolder)
    : prompter_(prompter), programFolder_(std::move(programFolder)), userFolder_(std::move(userFolder)) {}

bool WorkstationStores::repairRequested() {
    return IniFile(iniFilePath()).read(QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases"), QStringLiteral("NO"))
               .trimmed()
               .toUpper() == QLatin1String("YES");
}

void WorkstationStores::setRepairRequested(bool yes) {
    IniFile(iniFilePath()).write(QStringLiteral("OPTIONS"), QStringLiteral("RepairDatabases"),
                                 yes ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// Callers join the result to the file name with nothing in between, so both folder sources must
// return a path that ends in a separator.
QString WorkstationStores::folderOf(const QString& fileName) const {
    if (fileName.compare(kTextFile, Qt::CaseInsensitive) == 0 || fileName.compare(kFactoryFile, Qt::CaseInsensitive) == 0)
        return programFolder_();
    if (fileName.compare(kDefaultsFile, Qt::CaseInsensitive) == 0)
        return userFolder_();
    return QString();
}

std::optional<QString> WorkstationStores::iniProblem() {
    const QString path = iniFilePath();
    if (!QFileInfo::exists(path))
        return QStringLiteral("%1 cannot be found.\n\nRunning the set-up (PlankoraSetup) again writes it.").arg(path);
    const IniFile ini(path);
    if (const QString overlong = ini.problem(); !overlong.isEmpty())
        return overlong;
    // The first key found wanting is the one named. Database is checked too, although this class
    // opens nothing from it.
    for (const char* key : {"Program", "User", "Database"})
        if (ini.read(QStringLiteral("DIRECTORIES"), QString::fromLatin1(key)).isEmpty())
            return QStringLiteral("%1 is damaged or incomplete: the key %2 of section [DIRECTORIES] is missing or empty."
                                  "\n\nRunning the set-up (PlankoraSetup) again completes it.")
                .arg(path, QString::fromLatin1(key));
    return std::nullopt;
}

void WorkstationStores::OpenDatabases() {
    // The folders of every file below come from the INI file: without them
    // nothing can be found, and the operator is told which key is wanting.
    if (const auto problem = iniProblem())
        endWithError(kIniFileName, *problem);
    // Only the INI work and the repair run stand in this block. The opens come after it, so a
    // store that fails is reported under its own name and not as a fault of the INI file.
    try {
        // Read before the YES is written below; the other way round every start would run the
        // repair program.
        if (repairRequested()) {
            prompter_.letEventsRun();
            // The outcome does not matter: start-up goes on either way.
            RunAndWait(programFolder_() + QStringLiteral("DBRepair"));
        }
        // Until an orderly end says otherwise, the next start repairs first.
        setRepairRequested(true);
    } catch (const std::exception& e) {
        endWithError(kIniFileName, QString::fromLocal8Bit(e.what()) +
                                       QStringLiteral("\n\nPlankora notes in this file how each run ends: the file and "
                                                      "its folder must be writable."));
    }

    messages_ = openWithRepair(kTextFile, true, schema::kMessagesTable);
    // The only one of the three opened for writing, as SaveDefault changes it. If this open fails,
    // the catalogue already held in messages_ is closed on the way out.
    defaults_ = openWithRepair(kDefaultsFile, false, schema::kDefaultsTable);
    factory_ = openWithRepair(kFactoryFile, true, schema::kDefaultsTable);
    prompter_.letEventsRun();
}

// The dialog comes first, then the close, then the throw. CloseDatabases also puts the repair flag
// back to NO, so a failure reported here does not by itself make the next start repair.
void WorkstationStores::endWithError(const QString& fileName, const QString& info) {
    prompter_.unexpectedError(QStringLiteral("Error accessing ") + fileName, info, false);
    CloseDatabases();
    throw ProgramExit{1};
}

WorkstationStores::Store WorkstationStores::openStore(const QString& fileName, bool readOnly, const QString& table) {
    const auto kind = fileName == kTextFile ? schema::Kind::Messages : schema::Kind::Defaults;
    db::Database database = schema::openDatabase(kind, folderOf(fileName) + fileName, readOnly);
    db::Recordset cursor = database.openTable(table);
    // The seeks in this class rely on this index: by message number in the catalogue, by setting
    // name in the other two.
    cursor.setIndex(QStringLiteral("PrimaryKey"));
    return Store{std::move(database), std::move(cursor)};
}

WorkstationStores::Store WorkstationStores::openWithRepair(const QString& fileName, bool readOnly, const QString& table) {
    bool repaired = false;
    // Two rounds at most. A damaged DEFAULTS.STM fails the first, is repaired and opened in the
    // second; if it is still damaged then, repaired is set and it falls through to the dialog.
    for (;;) {
        try {
            return openStore(fileName, readOnly, table);
        } catch (const db::DbError& e) {
            // The shipped files are never rebuilt: an empty catalogue would
            // only put "not found" boxes in place of every text.
            if (e.number() == db::err::Damaged && fileName != kDefaultsFile)
                endWithError(fileName, e.description() +
                                           QStringLiteral("\n\n%1 is shipped with Plankora: running the set-up "
                                                          "(PlankoraSetup) again restores it.")
                                               .arg(fileName));
            // One repair per file: a file still damaged after it is reported
            // like any other failure instead of being repaired for ever.
            if (e.number() == db::err::Damaged && !repaired) {
                // FixupDatabase has already told the operator, so this ends through ShutDown,
                // without the second box endWithError would show.
                if (!FixupDatabase(fileName))
                    ShutDown();
                repaired = true;
                continue;
            }
            endWithError(fileName, e.description());
        }
    }
}

bool WorkstationStores::FixupDatabase(const QString& fileName) {
    const auto kind = fileName.compare(kTextFile, Qt::CaseInsensitive) == 0 ? schema::Kind::Messages : schema::Kind::Defaults;
    try {
        schema::repairDatabaseFile(folderOf(fileName) + fileName, kind);
        return true;
    } catch (const db::DbError&) {
        prompter_.message(QStringLiteral("Error Repairing database ") + fileName +
                              QStringLiteral(".  It may be in use by another.  Please exit the program and run Database Maintenance."),
                          QStringLiteral("FixupDatabase"));
        return false;
    }
}

void WorkstationStores::CloseDatabases() {
    // Stores may be empty here, since a failed start closes after opening none, one or two. The
    // reset lets a second call pass over them and makes isOpen false.
    for (auto* store : {&messages_, &defaults_, &factory_}) {
        if (*store) {
            (*store)->cursor.close();
            (*store)->database.close();
        }
        store->reset();
    }
    // Last, so that a run cut off while closing still leaves YES behind.
    MarkOrderlyEnd();
}

void WorkstationStores::MarkOrderlyEnd() {
    try {
        // A missing INI file is not made here: a file with only this key
        // would stand in the way of the set-up's own.
        if (QFileInfo::exists(iniFilePath()))
            setRepairRequested(false);
    } catch (...) {
        // Nothing more can be done about it now.
    }
}

void WorkstationStores::ShutDown() {
    CloseDatabases();
    throw ProgramExit{1};
}

QString WorkstationStores::GetMessage(int32_t number) {
    // A catalogue that is not open is treated like a missing number: a box and an empty text, no
    // exception.
    if (messages_ && messages_->cursor.seek({number}))
        return messages_->cursor.value(schema::kMessageText).toString();
    prompter_.message(QStringLiteral("Error: Message # ") + withSignSpace(number) + QStringLiteral(" not found in GetMessage."),
                      kAppTitle);
    return QString();
}

bool WorkstationStores::GetDefault(const QString& key, bool useFactory, QVariant& value) {
    auto& cursor = defaults_.value().cursor;
    if (cursor.seek({key})) {
        value = cursor.value(schema::kDefaultsData);
        return true;
    }
    if (!useFactory)
        return false;
    const QVariant factory = GetFactoryDefault(key);
    if (!factory.isValid()) {
        value = QVariant();
        return false;
    }
    value = factory;
    SaveDefault(key, value);
    return true;
}

QVariant WorkstationStores::GetFactoryDefault(const QString& key) {
    auto& cursor = factory_.value().cursor;
    if (!cursor.seek({key}))
        return QVariant();
    const QVariant data = cursor.value(schema::kDefaultsData);
    // An empty QString still makes a valid QVariant. GetDefault can so tell a row without data,
    // which it copies, from a missing key, which it reports as not found.
    return data.isNull() ? QString() : data.toString();
}

void WorkstationStores::SaveDefault(const QString& key, const QVariant& value) {
    auto& cursor = defaults_.value().cursor;
    // The key is set only on a new row, so an existing one keeps the spelling it was stored with.
    if (cursor.seek({key})) {
        cursor.edit();
    } else {
        cursor.addNew();
        cursor.setValue(schema::kDefaultsKey, key);
    }
    cursor.setValue(schema::kDefaultsData, value);
    cursor.update();
}

}  // namespace plankora
