/*
 * Helpers around files and programs: whether a file exists, its version text and size, its
 * attributes, running a program to its end, and waiting. The file functions ask Exist first and
 * give a fixed answer when it does not find a file. The version is found by searching the raw
 * bytes of the whole file for known names, without parsing its structure. RunAndWait and TimeOut
 * wait in an event loop, so timers and other events of the caller's thread are handled meanwhile
 * and its code can be entered again.
 */
#include "FileUtilsPlus.h"

#include "core/config/ChildProcess.h"
#include "core/config/FilePlacing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>

#include <cmath>

namespace plankora::patchwell {

// -1 stands for true and 0 for false, so callers compare with -1. A folder or an empty path gives
// 0.
int Exist(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile() ? -1 : 0; }

QByteArray ToWideImage(const QByteArray& text) {
    if (text.isEmpty())
        return {};
    // The image is a byte 01 and then a 00 before each character, so "AB" becomes 01 00 41 00 42.
    // It matches two-byte text, low byte first, that follows a 01 00, and it leaves out the 00
    // after the last character.
    QByteArray image(1, '\x01');
    for (char c : text) {
        image.append('\0');
        image.append(c);
    }
    return image;
}

QByteArray ReplaceText(QByteArray text, const QByteArray& search, const QByteArray& replacement) {
    // A replacement that contains the search text would be found again without end, and an empty
    // search text matches everywhere.
    if (search.isEmpty() || replacement.contains(search))
        return text;
    // Each search starts again from the front, so matches that form through a replacement go too:
    // with "ab" replaced by nothing, "aabb" becomes "ab" and then empty.
    for (qsizetype at = text.indexOf(search); at >= 0; at = text.indexOf(search))
        text.replace(at, search.size(), replacement);
    return text;
}

QString FileVersionOf(const QByteArray& bytes) {
    qsizetype p = -1;
    qsizetype offset = 0;
    const qsizetype m = bytes.indexOf(ToWideImage("StringFileInfo"));
    if (m >= 0) {
        p = bytes.indexOf(ToWideImage("FileVersion"), m);
        // The image of "FileVersion" takes 23 bytes; the 00 of the last letter and a two-byte NUL
        // follow, so the value is looked for from 26 on.
        offset = 26;
    } else {
        // Byte texts: the older layout.
        const qsizetype d = bytes.indexOf("StringFileInfo");
        // Without the block name the search covers the whole file. The offset below is 11 letters
        // and one NUL.
        p = bytes.indexOf("FileVersion", d < 0 ? 0 : d);
        offset = 12;
    }
    if (p < 0)
        return {};
    const qsizetype start = p + offset;
    if (start >= bytes.size())
        return {};
    const QByteArray threeNuls(3, '\0');
    // In two-byte text the 00 of the last character and the closing NUL make three in a row. For
    // "1.2" the cut leaves 31 00 2E 00 32, and removing the NULs gives the text.
    qsizetype end = bytes.indexOf(threeNuls, start);
    // A value not followed by three NULs runs on into the next entry: it ends
    // at the first control character after its start instead.
    if (end < 0 || bytes.mid(start, end - start).contains("InternalName")) {
        qsizetype cut = -1;
        // The byte at the start itself is not tested, and the search goes no further than 255
        // bytes. If it finds nothing, an end found earlier stays in force; without one there is no
        // version.
        for (qsizetype i = start + 1; i <= start + 255 && i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) <= 31) {
                cut = i;
                break;
            }
        }
        if (cut >= 0)
            end = cut;
        else if (end < 0)
            return {};
    }
    const QByteArray value = ReplaceText(bytes.mid(start, end - start), QByteArray(1, '\0'), QByteArray());
    return QString::fromLatin1(value);
}

QString GetFileVersion(const QString& path) {
    // The text "-1" means that there is no such file; an empty text means that it could not be
    // opened or holds no version.
    if (Exist(path) != -1)
        return QStringLiteral("-1");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FileVersionOf(file.readAll());
}

namespace {

// The value rounded to four decimals, an exact half to the even neighbour,
// without trailing zeros, with the locale's decimal separator.
QString fourDecimals(double value) {
    const double scaled = std::nearbyint(value * 10000.0);  // the default rounding mode is to even
    QString text = QString::number(scaled / 10000.0, 'f', 4);
    // The text always has a point and four decimals here, so the loop stops at the point at the
    // latest: "10.0000" ends as "10" and "1.5000" as "1.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Compares exactly, so the unit has to be in capitals already.
bool isOneOf(const QString& unit, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (unit == QLatin1String(n))
            return true;
    return false;
}

}  // namespace

QString GetFileSize(const QString& path, QString& unit) {
    if (Exist(path) != -1)
        return QStringLiteral("0B");
    // This changes the caller's variable as well: "kb" comes back as "KB". When the file is
    // missing the unit stays as it was.
    if (!unit.isEmpty())
        unit = unit.toUpper();
    const QFileInfo info(path);
    if (!info.isReadable())
        return {};
    const qint64 n = info.size();
    if (isOneOf(unit, {"B", "BYTE", "BYTES"}))
        return QString::number(n) + QStringLiteral("B");
    // 1536 bytes give 1.5, shown as "1.5KB" with the decimal separator of the locale.
    if (isOneOf(unit, {"K", "KB", "KBS", "KBYTE", "KBYTES", "KILOBYTE", "KILOBYTES"}))
        return fourDecimals(static_cast<double>(n) / 1024.0) + QStringLiteral("KB");
    if (isOneOf(unit, {"M", "MB", "MBS", "MBYTE", "MBYTES", "MEGABYTE", "MEGABYTES"}))
        return fourDecimals(static_cast<double>(n) / 1048576.0) + QStringLiteral("MB");
    if (isOneOf(unit, {"G", "GB", "GBS", "GBYTE", "GBYTES", "GIGABYTE", "GIGABYTES"}))
        return fourDecimals(static_cast<double>(n) / 1073741824.0) + QStringLiteral("GB");
    // An empty or unknown unit gives the plain number of bytes, without a suffix.
    return QString::number(n);
}

RunResult RunAndWait(const QString& program, const QStringList& arguments) {
    RunResult result;
    QProcess process;
    if (!prepareChildProcess(process, program, arguments))
        return result;
    // The child's output and input are those of this process; only its error output is kept back,
    // to be read at the end.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    QEventLoop loop;
    // Connected before the start, so that no signal can come before there is someone to hear it.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start();
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;
    // A child may have ended already while its start was awaited. Its finished signal is then
    // past, and the loop would never be left.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Read along with the exit code, which means something only when the program did not crash.
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void TimeOut(double seconds) {
    QElapsedTimer clock;  // monotonic: a change of the wall clock does not stretch the wait
    clock.start();
    const qint64 total = static_cast<qint64>(seconds * 1000.0);
    // Waits in slices of at most 50 milliseconds and looks at the clock after each, so 0.12
    // seconds take about three. Zero or less returns at once, without handling events.
    while (clock.elapsed() < total) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(std::min<qint64>(total - clock.elapsed(), 50)), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

namespace {

unsigned attributesOf(const QFileInfo& info) {
    unsigned bits = 0;
    // The attributes are derived: read-only from the owner's missing write permission, hidden from
    // a leading dot in the name.
    if (!(info.permissions() & QFileDevice::WriteOwner))
        bits |= ReadOnly;
    if (info.fileName().startsWith(QLatin1Char('.')))
        bits |= Hidden;
    if (info.isDir())
        bits |= Directory;
    return bits;
}

}  // namespace

bool HasFileAttribute(const QString& path, unsigned attributes) {
    if (Exist(path) != -1)
        return false;
    // True when at least one of the attributes asked for is set, not only when all are.
    return (attributesOf(QFileInfo(path)) & attributes) != 0;
}

void RemoveFileAttribute(const QString& path, unsigned attributes) {
    // A link is left alone: its mark would be changed on what it leads to.
    if (KindOf(path) != PathKind::File || !HasFileAttribute(path, attributes))
        return;
    // Only read-only can be taken away here; hidden follows from the name and stays. The
    // permissions the file has are kept and write is added for the owner and the current user. A
    // failure is not reported.
    if (attributes & ReadOnly)
        (void)SetAccess(path, QFileInfo(path).permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

}  // namespace plankora::patchwell
