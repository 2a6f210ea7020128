#pragma once

#include <QString>
#include <QStringList>

class QProcess;

namespace plankora {

// Readies a process to start an outside program: the program must be given
// by an absolute path to an existing executable file; it gets the arguments
// as they are, never through a shell, and the child keeps none of this
// process's open files beyond standard input, output and error. False, with
// the process left untouched, when the path is not such a program.
bool prepareChildProcess(QProcess& process, const QString& program, const QStringList& arguments = {});

}  // namespace plankora
