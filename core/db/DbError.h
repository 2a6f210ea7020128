#pragma once

#include <QString>
#include <stdexcept>

namespace plankora::db {

// Error numbers carried by every database failure. They keep the numbers the
// rest of the program maps to result codes and messages.
namespace err {
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateKey = 3022;        // unique index or key violated
inline constexpr int FileNotFound = 3024;        // database file does not exist
inline constexpr int ReadOnly = 3027;            // write to a read-only database or recordset
inline constexpr int UpdateWithoutEdit = 3020;   // Update without AddNew or Edit
inline constexpr int DiskError = 3043;
inline constexpr int FileInUse = 3045;           // another process has the file open
inline constexpr int Damaged = 3049;             // damaged or not a database: repairable
inline constexpr int CannotOpen = 3051;
inline constexpr int TooFewParameters = 3061;    // unknown column or unset parameter
inline constexpr int SyntaxError = 3075;
inline constexpr int NoSuchTable = 3078;
inline constexpr int WriteConflict = 3197;       // another transaction changed the same rows meanwhile
inline constexpr int Busy = 3218;                // the write could not have the database within the wait
inline constexpr int HasRelatedRecords = 3200;   // delete refused by a relation
inline constexpr int RelatedRecordRequired = 3201;  // insert/update needs a parent row
inline constexpr int ItemNotFound = 3265;        // no such field, index or query
inline constexpr int FieldRequired = 3314;       // NOT NULL violated
inline constexpr int ValidationRule = 3317;      // CHECK violated
inline constexpr int InTransaction = 3246;       // operation not allowed inside a transaction
inline constexpr int General = 3146;             // anything else the engine reports
inline constexpr int ServerUnreachable = 3151;   // the database server cannot be reached or went away
inline constexpr int SaveMayBeWritten = 3152;    // the connection went at a save's COMMIT: the server may have kept it
inline constexpr int TakenOver = 3153;           // another workstation took this run's mark: it writes nothing more
inline constexpr int LoginRefused = 3154;        // the server refused the login: the role, its password or the database
inline constexpr int SaveFateUnknown = 3155;     // what became of a save told SaveMayBeWritten cannot be learned from the server
inline constexpr int StoredAnswersLost = 3156;   // the server kept a save whose answers the connection lost

// The connection to the server went during the work: the server can be
// reached for nothing more until it answers again (or lets this workstation
// log in again).
inline constexpr bool serverGone(int number) {
    return number == ServerUnreachable || number == SaveMayBeWritten || number == LoginRefused;
}
}  // namespace err

class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description);
    // cause: what went wrong, without what the description says of the work
    // it stopped (that nothing was saved). A command that had stored part of
    // its work before the error says what that part was, and the cause.
    DbError(int number, const QString& description, const QString& cause);

    int number() const noexcept { return number_; }
    QString description() const { return description_; }
    QString cause() const { return cause_.isEmpty() ? description_ : cause_; }

private:
    int number_;
    QString description_;
    QString cause_;
};

// The refusal of a write that could not have the database within the wait
// while another connection wrote: the same number and words on every engine.
// The messages catalogue holds the words under the same number, for the
// saves that give it as their result.
DbError busyError();

}  // namespace plankora::db
