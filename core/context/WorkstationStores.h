#pragma once

#include "Prompter.h"

#include "core/db/Database.h"
#include "core/db/Recordset.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace plankora {

// The three small databases the program keeps open for its whole run: the
// messages catalogue TEXT.STM and FACTORY.STM in the Program folder, the
// workstation's own DEFAULTS.STM in the User folder. Opened once at start,
// with a damaged file repaired and opened again.
class WorkstationStores {
public:
    // The folders are asked for when the files are opened, so the INI file is
    // read only then.
    using FolderSource = std::function<QString()>;

    WorkstationStores(Prompter& prompter, FolderSource programFolder, FolderSource userFolder);

    // Runs the outside repair program when the last run asked for it, marks
    // this run in the INI file and opens the three files. Returns only when
    // all three are open; otherwise the program ends (ProgramExit) after the
    // unexpected-error dialog or a failed repair.
    void OpenDatabases();
    // Closes the three files, ignoring every error, and writes "NO" to
    // RepairDatabases.
    void CloseDatabases();
    // Writes "NO" to RepairDatabases, so the next start repairs nothing: the
    // end of a run that closed its files in order.
    void MarkOrderlyEnd();
    // Repairs one of the three files in its folder; false (after telling the
    // operator why) when it could not be repaired.
    bool FixupDatabase(const QString& fileName);
    // The orderly end of start-up: closes the three files and ends the program.
    [[noreturn]] void ShutDown();

    bool isOpen() const { return messages_.has_value(); }

    // Text number n of the messages catalogue; empty (after a message box)
    // when there is none.
    QString GetMessage(int32_t number);
    // Reads a user default into value. Without the factory fallback a
    // missing key leaves value as it was and returns false. With it, the
    // factory value is taken, saved into the user defaults and true returned;
    // a key in neither store clears value and returns false.
    bool GetDefault(const QString& key, bool useFactory, QVariant& value);
    // The factory value as text, or an invalid variant when the key is missing.
    QVariant GetFactoryDefault(const QString& key);
    void SaveDefault(const QString& key, const QVariant& value);

    // What keeps the start from finding its files through the INI file (the
    // file missing, a value in it too long to be read whole, or a folder key
    // missing or empty); nothing when it is sound.
    static std::optional<QString> iniProblem();

    // The RepairDatabases switch of section OPTIONS: only "YES" counts.
    static bool repairRequested();
    static void setRepairRequested(bool yes);

private:
    struct Store {
        db::Database database;
        db::Recordset cursor;
    };
    Store openStore(const QString& fileName, bool readOnly, const QString& table);
    Store openWithRepair(const QString& fileName, bool readOnly, const QString& table);
    QString folderOf(const QString& fileName) const;
    // The unexpected-error dialog for a file, then the orderly end.
    [[noreturn]] void endWithError(const QString& fileName, const QString& info);

    Prompter& prompter_;
    FolderSource programFolder_;
    FolderSource userFolder_;
    std::optional<Store> messages_;
    std::optional<Store> defaults_;
    std::optional<Store> factory_;
};

inline const QString kAppTitle = QStringLiteral("Plankora");

}  // namespace plankora
