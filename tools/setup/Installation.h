#pragma once

#include <QString>
#include <QStringList>

#include "core/config/FilePlacing.h"
#include "core/db/ServerAddress.h"

#include <functional>
#include <optional>

namespace plankora::setup {

// Lays out a ready installation in one folder:
//   Program/  programs and shipped files, and the help document in Help/
//             (replaced on every run)
//   Database/ Plankora.mdb and XltProd.stm (made once, never replaced; a new
//             XltProd.stm receives the shipped catalogue ProdXLT.stm)
//   User/     DEFAULTS.STM (made once, never replaced)
//   Products/, Jobs/, Shared/ (the folder the updater puts the workgroup file in)
// and writes their paths into Plankora.INI unless that file exists already,
// and the machine keys the updater reads (the installation, its region and
// its shared folder) into the key store beside the INI file where missing.
// A new dealer database gets its first administrator, operator 3 with the
// login "admin", whose password adminPassword is asked for then.
// Returns what it did, a line each; raises std::runtime_error on failure.
// The stage and installation folders may be named relative to the current
// folder.
//
// Everything that can be checked is checked before anything is written:
// the stage (its list names every file the build ships), the folders (no
// symbolic link stands where a file or folder is laid out), the INI file and
// every value written into it, the databases it keeps (none made by a newer
// Plankora) and the server database. Every move is durable, and a file is
// the old one or the whole new one whenever the set-up is stopped. A run that must stop later takes back what it laid out (never
// a dealer database, user defaults or INI file that were there before: at
// most their former content is given back), and its message ends in
// "Nothing was changed." or names what could not be taken back.
//
// With a server, the dealer database is the one on that PostgreSQL server
// instead of Database/Plankora.mdb: an empty server database gets the
// dealer schema and the first administrator (the first workstation); one
// that holds a dealer database already is used as it is (every further
// workstation). Plankora.INI then names the server under [DATABASE] Server.
// `at` is passed at each move of a file or folder (KillPoints.h); `fault`
// stands in for a disk that fills up in the tests (FilePlacing.h).
QStringList layOutInstallation(const QString& stageFolder, const QString& installFolder, const QString& iniPath,
                               const std::function<QString()>& adminPassword,
                               const std::optional<db::ServerAddress>& server = std::nullopt, const Checkpoint& at = {},
                               const WriteFault& fault = {});

inline const QString kFirstAdministrator = QStringLiteral("admin");
// The sample maker catalogue in the stage, a translation update.
inline const QString kShippedCatalogue = QStringLiteral("ProdXLT.stm");

// The help document's folder in the stage and the Program folder.
inline const QString kHelpFolder = QStringLiteral("Help");
// The list of the files the build ships in the stage, one name a line:
// the files the set-up copies into the Program folder.
inline const QString kShippedList = QStringLiteral("shipped-files.txt");
// The print database in the Program folder.
inline const QString kPrintDatabase = QStringLiteral("Plankora Printing.mdb");

// The files the stage's list names; empty when it has none.
QStringList shippedFiles(const QString& stageFolder);

// What an installation the set-up lays out holds, as paths below the
// installation folder ("Program/Plankora", "Program/Help",
// "Database/XltProd.stm"): each shipped file in the Program folder with the
// help document's folder and the print database, the dealer database, the
// translation database and the catalogue it was filled from in the Database
// folder, the user defaults in the User folder. An update takes what a
// release before installed from it.
QStringList installedFiles(const QStringList& shipped);
// The same for every file the build ships.
QStringList installedFiles();

// Every file the build ships (the programs, TEXT.STM and FACTORY.STM, the
// report templates, the catalogue): a stage whose list lacks one is refused.
QStringList requiredShippedFiles();

// The installation folder used when none is given.
QString defaultInstallFolder();

}  // namespace plankora::setup
