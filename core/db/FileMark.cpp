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

// A plain file with no other name, checked on the open handle.
bool ownFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

int lockNow(int fd) {
    int locked = -1;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked;
}

// Who holds the mark, for a person who looks at the file. Written only into
// a file this take made itself, and checked on its handle right before:
// nothing is ever written into a file another name may lead to.
void writeHolder(int fd) {
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n';
    if (!ownFile(fd))
        return;
    // Only for a person's eyes: a mark that cannot be written is held all the same.
    [[maybe_unused]] const auto written = ::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0);
}

// A mark file found there, locked by this take, gives its name to a new one
// made here (written beside it, locked, and moved over it in one step):
// the file found is never written, whatever other name it may have by the
// moment it would be (a name is checked and a file written in two steps,
// and another process may make the mark's name another name of a file
// elsewhere in between). The new one, locked, when it now has the mark's
// name; -1 (the found one kept, unwritten) when it cannot be made or moved
// in (a folder whose other users' files are not this user's to replace);
// -2 when something else took the name meanwhile.
int renewed(const QByteArray& path) {
    const QByteArray partial = path + ".partial";
    // A new mark a take that was stopped left beside it; a link there goes
    // as a link.
    if (::unlink(partial.constData()) != 0 && errno != ENOENT)
        return -1;
    const int fd = ::open(partial.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return -1;
    struct stat made {};
    if (::fstat(fd, &made) != 0 || lockNow(fd) != 0) {
        ::close(fd);
        return -1;
    }
    writeHolder(fd);
    if (::rename(partial.constData(), path.constData()) != 0) {
        struct stat there {};
        if (::lstat(partial.constData(), &there) == 0 && there.st_dev == made.st_dev && there.st_ino == made.st_ino)
            ::unlink(partial.constData());
        ::close(fd);
        return -1;
    }
    if (!stillNamed(path, fd)) {
        ::close(fd);
        return -2;
    }
    return fd;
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
        // A file made here, new, is this take's own; one found there is
        // another run's, which is never written.
        int fd = -1;
        int notMade = 0;
        if (missing == Missing::Make) {
            fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
            notMade = fd < 0 ? errno : 0;
        }
        const bool made = fd >= 0;
        if (!made)
            fd = openMark(name, false);
        if (fd < 0) {
            int why = errno;
            if (why == ENOENT && missing == Missing::Held)
                return std::nullopt;
            if (why == ENOENT && notMade == EEXIST)
                continue;  // there a moment ago, and taken away since
            if (why == ENOENT && notMade != 0)
                why = notMade;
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
        if (lockNow(fd) != 0) {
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
        if (made) {
            writeHolder(fd);
            return FileMark(path, fd);
        }
        // Taken over from a run that ended: a new file takes its name.
        const int renewedFd = renewed(name);
        if (renewedFd == -2) {
            ::close(fd);
            continue;
        }
        if (renewedFd >= 0) {
            ::close(fd);
            fd = renewedFd;
        }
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
