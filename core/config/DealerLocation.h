#pragma once

#include "core/db/ServerAddress.h"

#include <QString>

#include <optional>

namespace plankora {

// Where Plankora.INI puts the dealer database: on the server that
// [DATABASE] Server= names ("host=... port=... dbname=... user=..."), or else
// the file Plankora.mdb in the database folder given. Plankora, Stockmend and
// DBRepair all find it here. Nothing, with a sentence for the operator that
// names the entry in problem, when the server entry cannot be used or a
// value it reads is too long to be read whole.
// [DATABASE] WriteWaitSeconds= and IdleTransactionSeconds= (whole seconds)
// set how long a save waits for another workstation's and how long a server
// lets a workstation's transaction wait for its next statement; a missing or
// unusable value keeps the program's default (60 and 30).
std::optional<db::DatabaseLocation> dealerDatabaseLocation(const QString& databaseFolder, QString* problem = nullptr);

// Names the server of the dealer database in the INI file at iniPath, as
// dealerDatabaseLocation reads it.
void saveDealerServer(const QString& iniPath, const db::ServerAddress& server);

inline const QString kDealerFileName = QStringLiteral("Plankora.mdb");

}  // namespace plankora
