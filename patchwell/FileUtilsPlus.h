#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace plankora::patchwell {

// The file routines of the updater: a program's release read from the
// version block in its file, a file's size as a text with a unit, running a
// program to its end, and the read-only mark of a file.

// -1 when the path names an existing file, 0 otherwise.
int Exist(const QString& path);

// The type word 1 followed by the text as UTF-16 without its last byte: how a
// key of a version block starts in the file's bytes. Empty for the empty text.
QByteArray ToWideImage(const QByteArray& text);

// Every occurrence of the search text replaced; the text unchanged when the
// search text is empty or the replacement holds it.
QByteArray ReplaceText(QByteArray text, const QByteArray& search, const QByteArray& replacement);

// The FileVersion text of the file's version block ("2.26"); "-1" when the
// file does not exist; the empty text when the file holds no FileVersion or
// cannot be read.
QString GetFileVersion(const QString& path);
// The same, from bytes already read.
QString FileVersionOf(const QByteArray& bytes);

// The file's size with the unit: "2256896B", "452.9043KB", "2.1523MB".
// The unit is turned to upper case in place; a unit the routine does not
// know (or none) gives the bare number; a missing file gives "0B".
QString GetFileSize(const QString& path, QString& unit);

// How a program run ended.
struct RunResult {
    bool started = false;
    bool crashed = false;
    int exitCode = -1;
    QString errorOutput;  // what it wrote to its standard error

    // Started, ended by itself and reported success.
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// Starts the program (an absolute path to an executable file, with the
// arguments as given, never through a shell, handing on no open files) and
// waits until it has ended, letting the caller's window events run
// meanwhile. Its standard output goes where the caller's goes; what it
// writes to its standard error is kept (a program that fails says why
// there). Not started when the path is not such a program.
RunResult RunAndWait(const QString& program, const QStringList& arguments = {});

// Waits the seconds on a steady clock, letting window events run.
void TimeOut(double seconds);

// File attribute bits as the updater speaks of them: read-only is a file its
// owner may not write, hidden a name that starts with a point.
enum FileAttribute : unsigned { ReadOnly = 0x1, Hidden = 0x2, Directory = 0x10 };

// Whether the existing file has one of the bits; false on any error.
bool HasFileAttribute(const QString& path, unsigned attributes);
// Clears the read-only bit of an existing file that has it; other bits have
// no counterpart that could be cleared. A symbolic link is left as it is.
// Errors are ignored.
void RemoveFileAttribute(const QString& path, unsigned attributes);

}  // namespace plankora::patchwell
