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

// What stands at a mark's path when it is no plain file of its own, in the
// operator's words; empty for a plain file. A file with other names (a hard
// link) is a file elsewhere too, which the mark's writing would empty.
QString objectOf(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return st.st_nlink > 1 ? QStringLiteral("a hard link (another name of a file elsewhere)") : QString();
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    return QStringLiteral("something that is not a plain file (a device, a pipe or a socket)");
}

QString objectOf(mode_t mode) {
    struct stat st {};
    st.st_mode = mode;
    return objectOf(st);
}

DbError notAFile(const QString& path, const QString& object) {
    return DbError(err::CannotOpen, QStringLiteral("Plankora keeps the mark of a running workstation in %1, but %2 is there: "
                                                   "Plankora neither opens nor writes anything through it. Remove it, then "
                                                   "log in again.")
                                        .arg(path, object));
}

DbError cannotOpen(const QString& path, int why) {
    return DbError(err::CannotOpen, QStringLiteral("The mark of a running workstation %1 cannot be opened: %2.")
                                        .arg(path, QString::fromLocal8Bit(std::strerror(why))));
}

// Opens the plain file at path, never through a link, and never waiting
// on a pipe; -1 with errno set when it cannot, or when it is not there and
// is not to be made.
int openMark(const QByteArray& path, bool make) {
    constexpr int kNever = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDWR | kNever | (make ? O_CREAT : 0), 0666);
    } while (fd < 0 && errno == EINTR);
    // Made by another user of the folder: a lock needs no writing.
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_RDONLY | kNever);
    return fd;
}

// Whether path still names the file open as fd: one taken away (by hand,
// or by a holder of an earlier version letting its mark go) and made again
// is another file.
bool stillNamed(const QByteArray& path, int fd) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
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

std::optional<FileMark> FileMark::take(const QString& path, Missing missing) {
    const QByteArray name = QFile::encodeName(path);
    // Taken away under us at most once or twice.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat found {};
        if (::lstat(name.constData(), &found) == 0) {
            if (const QString object = objectOf(found); !object.isEmpty())
                throw notAFile(path, object);
        } else if (errno == ENOENT && missing == Missing::Held) {
            return std::nullopt;
        }
        const int fd = openMark(name, missing == Missing::Make);
        if (fd < 0) {
            const int why = errno;
            if (why == ENOENT && missing == Missing::Held)
                return std::nullopt;
            if (why == ELOOP || why == EISDIR)
                throw notAFile(path, objectOf(why == ELOOP ? S_IFLNK : S_IFDIR));
            throw cannotOpen(path, why);
        }
        // Checked again on what was opened: the path may have changed since.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !objectOf(opened).isEmpty()) {
            const int why = errno;
            ::close(fd);
            if (opened.st_mode != 0)
                throw notAFile(path, objectOf(opened));
            throw cannotOpen(path, why);
        }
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

bool FileMark::keep() {
    if (fd_ >= 0 && stillNamed(QFile::encodeName(path_), fd_))
        return true;
    auto again = take(path_);
    if (!again)
        return false;
    *this = std::move(*again);
    return true;
}

// The file stays, free: a mark file missing beside a run's login lock then
// always means that it was taken away by hand, while its run may be going
// on (FileMark::Missing::Held), never that its run let it go.
void FileMark::letGo() noexcept {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace plankora::db
