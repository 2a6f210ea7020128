#pragma once

// The statements the program sends to a database, written down once each
// (StatementLog.cpp), so that a check can have a server prepare every one of
// them: a form only the file takes is then found by the tests, not by a
// dealer on a server.

#include <QSet>
#include <QString>
#include <QStringList>

namespace plankora::db {

class StatementLog {
public:
    // Notes the statements in the folder, a file for each process.
    explicit StatementLog(QString folder);

    // Writes the statement down unless this log has seen it already.
    void note(const QString& sql);

    // Every statement written down in the folder, each once.
    static QStringList read(const QString& folder);

private:
    QString file_;
    QSet<QString> seen_;
};

}  // namespace plankora::db
