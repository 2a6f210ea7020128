/*
 * Drives a helper process over its standard input and output, one line of text for a command and
 * one for its answer. The constructors start the program and take its first line as the verdict,
 * and "ready" alone counts as success. After that, most calls send a command and block for its
 * answer. Answers carry no tag, so each must be read before the next command is sent, or later
 * calls get the wrong one.
 */
#include "DatabaseHolder.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace plankora::test {

namespace {

constexpr auto everyoneMayRun = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

}  // namespace

DatabaseHolder::DatabaseHolder(const QString& path, User user) { start(path, user); }

DatabaseHolder::DatabaseHolder(const db::DatabaseLocation& location) {
    start(location.isServer() ? QStringLiteral("server:") + location.server->toString() : location.path, User::Same);
}

void DatabaseHolder::start(const QString& where, User user) {
    QString program = QStringLiteral(PLANKORA_DATABASE_HOLDER);
    if (user == User::Unprivileged && ::geteuid() == 0) {
        // The temporary folder is created for its owner alone, so both it and the copy need wider
        // permissions before another user can run the program from there.
        programCopy_ = std::make_unique<QTemporaryDir>();
        const QString copy = programCopy_->filePath(QFileInfo(program).fileName());
        if (!programCopy_->isValid() || !QFile::copy(program, copy) ||
            !QFile::setPermissions(programCopy_->path(), everyoneMayRun) ||
            !QFile::setPermissions(copy, everyoneMayRun)) {
            failure_ = QStringLiteral("the holder program could not be copied where an unprivileged user may run it");
            return;
        }
        program = copy;
        process_.setWorkingDirectory(programCopy_->path());
        // This runs in the child before the program is loaded. The group goes first, because once
        // the user is changed the process may no longer change its group.
        process_.setChildProcessModifier([] {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        });
    }
    process_.start(program, {where});
    const QString first = process_.waitForStarted(10000) ? readLine() : QString();
    ready_ = first == QLatin1String("ready");
    if (!ready_)
        failure_ = first.isEmpty() ? QStringLiteral("no answer") : first;
}

DatabaseHolder::~DatabaseHolder() { quit(); }

// The ten seconds start again with each piece of output. An empty result means silence or an ended
// process.
QString DatabaseHolder::readLine() {
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(10000))
            return QString();
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

void DatabaseHolder::send(const QString& command) { process_.write((command + QLatin1Char('\n')).toLocal8Bit()); }

int DatabaseHolder::ask(const QString& command) {
    send(command);
    return finished();
}

// Only the first word counts: "1" gives 1, while an empty or non-numeric answer gives 0, which
// callers read as failure.
int DatabaseHolder::finished() {
    lastAnswer_ = readLine();
    return lastAnswer_.section(QLatin1Char(' '), 0, 0).toInt();
}

void DatabaseHolder::startOrderSave(int orderID, int operatorID, const QString& description, int holdMs) {
    // The description goes last because it may contain spaces, and filling it in last keeps a "%1"
    // inside it from being replaced.
    send(QStringLiteral("order %1 %2 %3 %4").arg(orderID).arg(operatorID).arg(holdMs).arg(description));
    process_.waitForBytesWritten(10000);
}

int DatabaseHolder::save(const QString& identifier) { return ask(QStringLiteral("save %1").arg(identifier)); }

bool DatabaseHolder::lock(int lockType, int objectID, int operatorID) {
    return ask(QStringLiteral("lock %1 %2 %3").arg(lockType).arg(objectID).arg(operatorID)) == 1;
}

bool DatabaseHolder::unlock(int lockType, int objectID, int operatorID) {
    return ask(QStringLiteral("unlock %1 %2 %3").arg(lockType).arg(objectID).arg(operatorID)) == 1;
}

// Keep waitMs well under the ten seconds readLine allows, or the answer arrives after this has
// returned 0.
bool DatabaseHolder::takeWriteLock(int waitMs) { return ask(QStringLiteral("exclusive %1").arg(waitMs)) == 1; }

bool DatabaseHolder::releaseWriteLock() { return ask(QStringLiteral("release")) == 1; }

bool DatabaseHolder::hold(int kind, int id) { return ask(QStringLiteral("hold %1 %2").arg(kind).arg(id)) == 1; }

void DatabaseHolder::kill() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished();
}

DatabaseHolder::Exit DatabaseHolder::exit(int waitMs) {
    Exit exit;
    if (process_.state() == QProcess::NotRunning)
        return exit;
    process_.write("quit\n");
    process_.closeWriteChannel();
    exit.clean = process_.waitForFinished(waitMs) && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    const QString said = QString::fromLocal8Bit(process_.readAllStandardOutput()).trimmed();
    // For example, "threads 3" gives 3; other output leaves -1.
    if (said.startsWith(QLatin1String("threads ")))
        exit.threads = said.section(QLatin1Char(' '), 1, 1).toInt();
    // Ends a process that outlasted waitMs; does nothing if it has finished.
    kill();
    return exit;
}

void DatabaseHolder::quit() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

}  // namespace plankora::test
