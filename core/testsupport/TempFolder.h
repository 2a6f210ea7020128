#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <ostream>

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace plankora::test {

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Points HOME, the XDG folders and the program's configuration folder at a
// temporary folder for the whole test run.
void isolateFromHome();

// The folder the build gathers the shipped files in (TEXT.STM, FACTORY.STM).
QString stageFolder();

// Writes the file with the folders above it; false when it cannot.
bool writeFile(const QString& path, const QByteArray& bytes);

// Copies the folder with everything below it, permissions kept; throws when
// a file cannot be copied.
void copyTree(const QString& from, const QString& to);

// Every file and folder below the folder, by its path relative to it, with
// its access and a digest of its content: two snapshots are equal when
// nothing below the folder changed.
std::map<QString, QString> snapshotOf(const QString& folder);

}  // namespace plankora::test
