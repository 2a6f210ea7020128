/*
 * Turns what a PostgreSQL server or its connection reports into the DbError values the rest of the
 * layer throws. A refused statement goes through errorForState, which picks the number from the
 * SQLSTATE and passes the server's text on. The other builders word their own message around the
 * address, and those given the server's text log it first. They return the error and leave
 * throwing to the caller.
 */
#include "ServerErrors.h"

#include "SqlText.h"

#include <QDebug>

namespace plankora::db::server {

DbError errorForState(const QString& sqlState, const QString& text, const QString& sql) {
    // Stays General for a code that no branch below names, such as 22001, and for an empty one.
    int number = err::General;
    // 23503 is raised from either end of a foreign key, so the code alone cannot choose the
    // number. A DELETE, or a text saying the row "is still referenced" (an UPDATE of a parent's
    // key), means other rows depend on this one; an INSERT naming a missing parent gives
    // RelatedRecordRequired.
    if (sqlState == QLatin1String("23505"))
        number = err::DuplicateKey;
    else if (sqlState == QLatin1String("23503"))
        number = sql::firstWord(sql) == QLatin1String("DELETE") || text.contains(QLatin1String("is still referenced"))
                     ? err::HasRelatedRecords
                     : err::RelatedRecordRequired;
    else if (sqlState == QLatin1String("23502"))
        number = err::FieldRequired;
    else if (sqlState == QLatin1String("23514"))
        number = err::ValidationRule;
    else if (sqlState == QLatin1String("55P03") || sqlState == QLatin1String("40P01"))
        return busyError();  // the lock was not had within the wait, or the wait would never end
    else if (sqlState == QLatin1String("40001"))
        number = err::WriteConflict;
    else if (sqlState == QLatin1String("25006") || sqlState == QLatin1String("42501"))
        number = err::ReadOnly;
    else if (sqlState == QLatin1String("42P01"))
        number = err::NoSuchTable;
    else if (sqlState == QLatin1String("42703"))
        number = err::TooFewParameters;
    else if (sqlState == QLatin1String("42601"))
        number = err::SyntaxError;
    else if (sqlState == QLatin1String("53100"))
        number = err::DiskError;
    else if (isConnectionLoss(sqlState))
        number = err::ServerUnreachable;
    return DbError(number, text);
}

bool isConnectionLoss(const QString& sqlState) {
    // The P matters: 57P01 ends the session, but 57014, a cancelled statement of the same class
    // 57, leaves it usable and must not count as a loss.
    return sqlState.startsWith(QLatin1String("08")) || sqlState.startsWith(QLatin1String("57P"));
}

namespace {

// The server's own words, for the log: the operator reads Plankora's.
void logServerText(const QString& what, const ServerAddress& address, const QString& serverText) {
    // Callers with nothing to quote pass an empty text, which logs nothing. Line breaks in the
    // server's message are folded so that it stays one log entry, and filling all three places in
    // one call keeps a "%1" inside that message from being replaced.
    if (!serverText.trimmed().isEmpty())
        qWarning().noquote() << QStringLiteral("%1 %2: %3").arg(what, address.describe(), serverText.simplified());
}

}  // namespace

// Right only while COMMIT has not been sent, since the text promises that nothing was written;
// after that, saveMayBeWritten applies.
DbError lostDuringSave(const ServerAddress& address, const QString& serverText) {
    logServerText(QStringLiteral("The connection was lost to the dealer database"), address, serverText);
    return DbError(err::ServerUnreachable,
                   QStringLiteral("The connection to the dealer database %1 was lost, so nothing of this save was written. "
                                  "Try again once the server answers.")
                       .arg(address.describe()),
                   QStringLiteral("The connection to the dealer database %1 was lost.").arg(address.describe()));
}

// Has a number of its own because ServerUnreachable goes with texts that invite another try, and
// repeating this save could store it twice.
DbError saveMayBeWritten(const ServerAddress& address) {
    return DbError(err::SaveMayBeWritten,
                   QStringLiteral("The connection to the dealer database %1 was lost just as the save was being finished, "
                                  "so it may have been written. Look at what is stored before you repeat it.")
                       .arg(address.describe()));
}

DbError storedAnswersLost(const ServerAddress& address) {
    // Built once and used twice, alone as the short cause and as the start of the full message.
    const QString cause = QStringLiteral("The connection to the dealer database %1 was lost just as the save was being finished; "
                                         "the server has it stored.")
                              .arg(address.describe());
    return DbError(err::StoredAnswersLost, cause + QStringLiteral(" Look at what is stored before you go on."), cause);
}

// Final for this run: once its standing is TakenOver, MarkKeeper refuses every further take, hence
// the advice to exit.
DbError takenOver(const ServerAddress& address) {
    return DbError(err::TakenOver,
                   QStringLiteral("This workstation's session with the dealer database %1 was taken over by another workstation "
                                  "while the connection was lost: the same operator has logged in there. So nothing was saved "
                                  "here, and nothing more can be. What you typed is still on screen: note what you need, then "
                                  "exit Plankora and go on at the other workstation.")
                       .arg(address.describe()),
                   QStringLiteral("This workstation's session with the dealer database %1 was taken over by another "
                                  "workstation, where the same operator has logged in; exit Plankora here.")
                       .arg(address.describe()));
}

// The phrase in refused is set into a sentence before a full stop, so it should bring none.
// Building the error also writes the log entry, so each call to MarkKeeper::refusal that finds a
// refusal logs it again.
DbError loginRefused(const ServerAddress& address, const QString& refused, const QString& serverText) {
    logServerText(QStringLiteral("A login was refused by the dealer database"), address, serverText);
    return DbError(err::LoginRefused,
                   QStringLiteral("The server of the dealer database %1 refused this workstation's login: %2. Check the "
                                  "role and the database named in this workstation's settings, and the role's password "
                                  "(kept in ~/.pgpass of the user who runs Plankora), then try again.")
                       .arg(address.describe(), refused),
                   QStringLiteral("The server of the dealer database %1 refused this workstation's login: %2.")
                       .arg(address.describe(), refused));
}

// MarkKeeper also uses this for answers that came too late and for requests still waiting when the
// workstation ends, the latter with an empty serverText and so no log entry.
DbError unreachable(const ServerAddress& address, const QString& serverText) {
    logServerText(QStringLiteral("Could not reach the dealer database"), address, serverText);
    return DbError(err::ServerUnreachable,
                   QStringLiteral("The dealer database %1 cannot be reached, so nothing was saved. Check that the server "
                                  "is running and that this workstation's network reaches it, then try again.")
                       .arg(address.describe()),
                   QStringLiteral("The dealer database %1 cannot be reached.").arg(address.describe()));
}

}  // namespace plankora::db::server
