#include "ProgramLog.h"

#include "IniFile.h"

#include "core/db/ServerAddress.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace plankora {

namespace {

constexpr qint64 kLogKeepBytes = 1024 * 1024;

// Qt takes a plain function as its message handler, so what it writes with
// lives here, for the one log open at a time.
struct LogState {
    QMutex mutex;
    QString program;
    QString path;
    QtMessageHandler previous = nullptr;
    bool open = false;
};

LogState& state() {
    static LogState s;
    return s;
}

bool append(const QString& path, const QByteArray& line) {
    QFile file(path);
    if (file.exists() && file.size() > kLogKeepBytes) {
        const QString aside = path + QStringLiteral(".1");
        QFile::remove(aside);
        QFile::rename(path, aside);
    }
    return file.open(QIODevice::Append | QIODevice::Text) && file.write(line) == line.size();
}

void writeToLog(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Whatever a line quotes (a driver's words, a server entry), no password
    // reaches the file or the terminal.
    const QString message = db::withoutPasswords(text);
    LogState& s = state();
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker lock(&s.mutex);
        previous = s.previous;
        if (s.open && type != QtDebugMsg && type != QtInfoMsg) {
            const QString line = QStringLiteral("%1 %2: %3\n")
                                     .arg(QDateTime::currentDateTime().toString(Qt::ISODate), s.program, message);
            // Logged, it goes nowhere else: what a program writes to its
            // standard error is what it tells (Plankora shows Stockmend's).
            if (append(s.path, line.toUtf8()))
                return;
        }
    }
    if (previous)
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

}  // namespace

QString ProgramLog::path() { return QDir(configFolder()).filePath(QStringLiteral("Plankora.log")); }

ProgramLog::ProgramLog(const QString& programName) {
    LogState& s = state();
    {
        const QMutexLocker lock(&s.mutex);
        QDir().mkpath(configFolder());
        s.program = programName;
        s.path = path();
        s.open = true;
    }
    previous_ = qInstallMessageHandler(writeToLog);
    const QMutexLocker lock(&s.mutex);
    s.previous = previous_;
}

ProgramLog::~ProgramLog() {
    qInstallMessageHandler(previous_);
    LogState& s = state();
    const QMutexLocker lock(&s.mutex);
    s.open = false;
    s.previous = nullptr;
}

}  // namespace plankora
