#pragma once

#include <QProcess>
#include <QString>

namespace plankora::test {

// Another process that holds a dealer database open, as a second
// workstation would, and saves rows into it on request.
class DatabaseHolder {
public:
    // Starts the process and waits until it has the file open.
    explicit DatabaseHolder(const QString& path);
    ~DatabaseHolder();

    bool ready() const { return ready_; }
    // Saves one row into GlobalDefaults; the number of rows the save wrote.
    int save(const QString& identifier);
    void quit();

private:
    QString readLine();

    QProcess process_;
    bool ready_ = false;
};

}  // namespace plankora::test
