#pragma once

#include <QString>
#include <QtMessageHandler>

namespace plankora {

// The log of the programs: what they tell no operator, such as a server's own
// words when it cannot be reached, which the message the operator reads
// leaves out. Qt's warnings and errors go, with the time and the program's
// name, to Plankora.log in the configuration folder, and nowhere else while
// it can be written (standard error is what a program tells: Plankora shows
// Stockmend's to the operator). The log keeps about its last megabyte: a
// longer one is moved aside to Plankora.log.1, the one before dropped.
//
// One at a time, for as long as it lives (a program's main holds it); its
// end gives the messages back to where they went before.
class ProgramLog {
public:
    explicit ProgramLog(const QString& programName);
    ~ProgramLog();
    ProgramLog(const ProgramLog&) = delete;
    ProgramLog& operator=(const ProgramLog&) = delete;

    // Where the log is written: Plankora.log in the configuration folder.
    static QString path();

private:
    QtMessageHandler previous_;
};

}  // namespace plankora
