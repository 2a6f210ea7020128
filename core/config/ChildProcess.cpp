#include "ChildProcess.h"

#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plankora {

namespace {

// Runs in the child between fork and exec: marks every descriptor above
// standard error close-on-exec. They are not closed here, so the process
// object's own pipe still reports a failed exec to the parent.
void sealDescriptors() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    const long last = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (last > 0 ? last : 1024); ++fd) {
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0)
            ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
}

}  // namespace

bool prepareChildProcess(QProcess& process, const QString& program, const QStringList& arguments) {
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isAbsolute() || !info.isFile() || !info.isExecutable())
        return false;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    process.setChildProcessModifier(sealDescriptors);
    return true;
}

}  // namespace plankora
