// A stand-in for Glossmend in the updater's tests. What it does comes from
// PATCHWELL_TEST_GLOSSMEND, a list of steps split by ";":
//   mark:PATH      writes a file, to show that it ran
//   truncate:PATH  cuts a file to half its length
//   remove:PATH    deletes a file
//   mkdir:PATH     makes a folder
//   fds:PATH       writes the numbers of its open file descriptors
//   say:TEXT       writes the text to standard error, as Glossmend says why it failed
//   exit:N         ends with the code N
//   crash          ends by a signal

#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main() {
    const QString steps = qEnvironmentVariable("PATCHWELL_TEST_GLOSSMEND");
    for (const auto& step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString what = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("mark")) {
            QFile f(arg);
            if (f.open(QIODevice::WriteOnly))
                f.write("ran\n");
        } else if (what == QLatin1String("truncate")) {
            QFile f(arg);
            f.resize(f.size() / 2);
        } else if (what == QLatin1String("remove")) {
            QFile::remove(arg);
        } else if (what == QLatin1String("mkdir")) {
            QDir().mkpath(arg);
        } else if (what == QLatin1String("fds")) {
            QFile f(arg);
            if (f.open(QIODevice::WriteOnly))
                for (const auto& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
                    f.write(fd.toUtf8() + '\n');
        } else if (what == QLatin1String("say")) {
            std::fprintf(stderr, "%s\n", arg.toLocal8Bit().constData());
        } else if (what == QLatin1String("exit")) {
            return arg.toInt();
        } else if (what == QLatin1String("crash")) {
            std::abort();
        }
    }
    return 0;
}
