/*
 * Keeps folder settings in the INI file, takes paths apart and runs other programs to their end.
 * Nothing is cached: each read or save opens the INI file anew through IniFile. Both ways of
 * running a program have prepareChildProcess set up the process first and give up if it declines.
 */
#include "Folders.h"

#include "ChildProcess.h"
#include "IniFile.h"

#include <QFileInfo>
#include <QProcess>

namespace plankora {

namespace {

const QString kDirectories = QStringLiteral("DIRECTORIES");

// A folder as the INI file keeps it.
QString directoryText(const QString& folder) {
    QString text = folder.trimmed();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

}  // namespace

QString GetDirectory(const QString& key) {
    QString folder = IniFile(iniFilePath()).read(kDirectories, key);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The length test leaves an empty text empty and a bare "C:" as it is.
    if (!folder.endsWith(QLatin1Char('/')) && folder.size() > 2)
        folder += QLatin1Char('/');
    return folder;
}

void SaveDirectory(const QString& key, const QString& folder) {
    IniFile(iniFilePath()).write(kDirectories, key, directoryText(folder));
}

// Judges the text as it would be stored, with its final "/": a folder of 255 characters lacking
// one becomes 256 and is refused.
QString DirectoryRefusal(const QString& folder) { return IniFile::refusal(directoryText(folder)); }

bool DirectoryExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// For "/a/b/ B.STM " the last slash is at 4, so "/a/b/" is returned and "B.STM" stays in `path`.
QString SplitPath(QString& path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        path = path.trimmed();
        return QString();
    }
    const QString folder = path.left(slash + 1);
    path = path.mid(slash + 1).trimmed();
    return folder;
}

bool RunAndWait(const QString& program, const QStringList& arguments) {
    QProcess process;
    if (!prepareChildProcess(process, program, arguments))
        return false;
    // The program's output goes straight to this process's own output and is not collected.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

std::optional<ProgramOutcome> RunAndWaitForOutcome(const QString& program, const QStringList& arguments) {
    QProcess process;
    if (!prepareChildProcess(process, program, arguments))
        return std::nullopt;
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    ProgramOutcome outcome;
    outcome.crashed = process.exitStatus() == QProcess::CrashExit;
    // Qt gives this number a meaning only when the program ended normally, so `crashed` has to be
    // looked at first.
    outcome.exitCode = process.exitCode();
    outcome.output = QString::fromUtf8(process.readAllStandardOutput());
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

}  // namespace plankora
