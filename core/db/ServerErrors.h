#pragma once

// What a server's refusals mean to the program: its SQLSTATE codes as the
// layer's error numbers, and the words an operator reads when the
// connection goes (ServerErrors.cpp).

#include "DbError.h"
#include "ServerAddress.h"

#include <QString>

namespace plankora::db::server {

// The error for a statement the server refused, by its SQLSTATE code.
DbError errorForState(const QString& sqlState, const QString& text, const QString& sql);

// Whether the code says the connection has gone (the server shut down,
// ended the session or could not be reached).
bool isConnectionLoss(const QString& sqlState);

// A save that could not be finished because the connection went: nothing of
// it was written. The server's own words go to the warning log, not to the
// operator.
DbError lostDuringSave(const ServerAddress& address, const QString& serverText);

// A save whose COMMIT was sent but whose answer never came, with no server
// to ask afterwards whether it kept the save: it may have been written.
DbError saveMayBeWritten(const ServerAddress& address);

// A save the server kept whose answers the connection lost, where the
// caller needed them (a key the server gave, the rows it wrote): it is
// stored, and the window reads what is stored rather than save it again.
DbError storedAnswersLost(const ServerAddress& address);

// Another workstation took this run's marks while its connection was lost
// (its operator logged in there): nothing was written, and nothing more is.
DbError takenOver(const ServerAddress& address);

// The server refused this workstation's login (the role, its password or
// the database): the operator reads so, what was refused and what to check,
// and the server's own words go to the warning log.
DbError loginRefused(const ServerAddress& address, const QString& refused, const QString& serverText);

// The server could not be reached at all: the operator reads that nothing
// was saved, and the server's own words go to the warning log.
DbError unreachable(const ServerAddress& address, const QString& serverText);

}  // namespace plankora::db::server
