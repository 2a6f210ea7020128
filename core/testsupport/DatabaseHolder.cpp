#include "DatabaseHolder.h"

namespace plankora::test {

DatabaseHolder::DatabaseHolder(const QString& path) {
    process_.start(QStringLiteral(PLANKORA_DATABASE_HOLDER), {path});
    ready_ = process_.waitForStarted(10000) && readLine() == QLatin1String("ready");
}

DatabaseHolder::~DatabaseHolder() { quit(); }

QString DatabaseHolder::readLine() {
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(10000))
            return QString();
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
}

int DatabaseHolder::save(const QString& identifier) {
    process_.write(QStringLiteral("save %1\n").arg(identifier).toLocal8Bit());
    return readLine().section(QLatin1Char(' '), 0, 0).toInt();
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
