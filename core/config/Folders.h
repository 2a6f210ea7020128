#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plankora {

// The folders of the installation, kept in section DIRECTORIES of
// Plankora.INI. A folder text ends in "/" (a Windows-era "\" reads as "/").
//
// The folder under the key; empty when the file or key is missing. A text
// longer than two characters gets a final "/" when it lacks one.
QString GetDirectory(const QString& key);
// Stores the folder, trimmed and ending in "/" (an empty folder becomes "/").
// A folder the INI file cannot keep whole is refused (std::runtime_error,
// saying why) and nothing is written.
void SaveDirectory(const QString& key, const QString& folder);
// Why SaveDirectory would refuse the folder; empty when it takes it.
QString DirectoryRefusal(const QString& folder);

bool DirectoryExists(const QString& path);
// Returns the folder part of the path (up to and including the last "/") and
// leaves the file name, trimmed, in the argument.
QString SplitPath(QString& path);

// Starts a program and waits until it has ended, without serving the event
// loop. The program must be given by an absolute path to an existing
// executable file; it runs with the arguments as given, never through a
// shell. False when it could not be started; its exit code is not looked at.
bool RunAndWait(const QString& program, const QStringList& arguments = {});

// How a program that was waited for ended, with what it wrote.
struct ProgramOutcome {
    int exitCode = 0;
    bool crashed = false;
    QString output;  // standard output, as UTF-8
    QString errors;  // standard error, as UTF-8
};
// As RunAndWait, keeping the exit status and the output; nothing when the
// program could not be started.
std::optional<ProgramOutcome> RunAndWaitForOutcome(const QString& program, const QStringList& arguments = {});

}  // namespace plankora
