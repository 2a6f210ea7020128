#pragma once

#include "core/db/ServerAddress.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace plankora::test {

// Another process that holds a dealer database open, as a second
// workstation would, and saves rows into it on request.
class DatabaseHolder {
public:
    // Starts the process and waits until it has the file open. A holder for
    // an unprivileged user runs, when the tests run as the superuser, under
    // the user "nobody", whom file access binds. That user may not be able
    // to enter the build folder (a checkout in root's home, say), so the
    // holder runs from a copy in a folder of its own that everyone may enter;
    // the file it opens must be reachable by that user, as the test sets up.
    enum class User { Same, Unprivileged };
    explicit DatabaseHolder(const QString& path, User user = User::Same);
    // A dealer database on a file or on a server, as another workstation
    // opens it.
    explicit DatabaseHolder(const db::DatabaseLocation& location);
    ~DatabaseHolder();

    bool ready() const { return ready_; }
    // Why the file could not be opened, when it could not.
    QString failure() const { return failure_; }
    // Saves one row into GlobalDefaults; the number of rows the save wrote.
    int save(const QString& identifier);
    // Takes or gives back a record or function lock for another operator,
    // as that operator's workstation does; true when the row was written
    // (or removed).
    bool lock(int lockType, int objectID, int operatorID);
    bool unlock(int lockType, int objectID, int operatorID);
    // Takes the mark of a running workstation, as a workstation logged in
    // holds it (Database::holdWhileRunning); true when taken.
    bool hold(int kind, int id);
    // The operator's save of an order's description, stamped as a
    // workstation stamps a save; its transaction stays open holdMs before it
    // commits. Started here, answered by finished(): the rows it wrote.
    void startOrderSave(int orderID, int operatorID, const QString& description, int holdMs = 0);
    int finished();
    // On a file: takes its write lock (BEGIN EXCLUSIVE), waiting for it at
    // most waitMs, and holds it until releaseWriteLock; true when held.
    bool takeWriteLock(int waitMs = 500);
    bool releaseWriteLock();
    // The holder's last answer, with the reason of a failure.
    QString lastAnswer() const { return lastAnswer_; }
    void quit();
    // The run's end, as a workstation's exit ends it: its database closed,
    // then the process ended. Whether it ended by itself with status 0
    // within waitMs, and how many threads it still ran once the database
    // was closed (-1 when it did not say).
    struct Exit {
        bool clean = false;
        int threads = -1;
    };
    Exit exit(int waitMs);
    // Ends the process at once, as a workstation that stops without its
    // exit: nothing of it is put away.
    void kill();

private:
    void start(const QString& where, User user);
    QString readLine();
    void send(const QString& command);
    int ask(const QString& command);

    // The copy of the holder program an unprivileged holder runs from.
    std::unique_ptr<QTemporaryDir> programCopy_;
    QProcess process_;
    bool ready_ = false;
    QString failure_;
    QString lastAnswer_;
};

}  // namespace plankora::test
