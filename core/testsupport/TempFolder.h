#pragma once

#include <QString>
#include <QTemporaryDir>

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

}  // namespace plankora::test
