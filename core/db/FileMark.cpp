#include "FileMark.h"

#include "DbError.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace plankora::db {

namespace {

int openMark(const QByteArray& path) {
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    // Made by another user of the folder: a lock needs no writing.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// Whether path still names the file open as fd: a holder that let its mark
// go took the file away, and one taken after that is another file.
bool stillNamed(const QByteArray& path, int fd) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Who holds the mark, for a person who looks at the file.
void writeHolder(int fd) {
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n';
    // Only for a person's eyes: a mark that cannot be written is held all the same.
    if (::ftruncate(fd, 0) != 0)
        return;
    [[maybe_unused]] const auto written = ::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0);
}

}  // namespace

std::optional<FileMark> FileMark::take(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Taken away under us at most once or twice by holders letting go.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = openMark(name);
        if (fd < 0)
            throw DbError(err::CannotOpen, QStringLiteral("The mark of a running workstation %1 cannot be opened: %2.")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                return std::nullopt;
            throw DbError(err::CannotOpen, QStringLiteral("The mark of a running workstation %1 cannot be locked: %2.")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(why))));
        }
        if (!stillNamed(name, fd)) {
            ::close(fd);
            continue;
        }
        writeHolder(fd);
        return FileMark(path, fd);
    }
    throw DbError(err::CannotOpen, QStringLiteral("The mark of a running workstation %1 keeps being taken away.").arg(path));
}

FileMark::FileMark(FileMark&& other) noexcept : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FileMark& FileMark::operator=(FileMark&& other) noexcept {
    if (this != &other) {
        letGo();
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileMark::~FileMark() { letGo(); }

// Taken away while still locked, so a taker that opened it meanwhile finds
// it is no longer the file of that name and makes a new one.
void FileMark::letGo() noexcept {
    if (fd_ < 0)
        return;
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

}  // namespace plankora::db
