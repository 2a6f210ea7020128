#pragma once

// The mark of a running workstation beside a database file
// (Database::holdWhileRunning): FileMark.cpp.

#include <QString>

#include <optional>

namespace plankora::db {

// A lock the system keeps on an open file for this process, which goes
// when the process lets the file go however it ends (its exit, a crash, a
// kill). Whether a mark is held is asked of that lock alone: what the file
// holds (the process that took it, for a person who looks) decides
// nothing, so a file left by a run that ended is free whatever it holds,
// empty, garbage or NULs included.
class FileMark {
public:
    // Takes the mark at path; none while another running process, or
    // another connection of this one, holds it. Raises DbError when the
    // file cannot be made or opened.
    static std::optional<FileMark> take(const QString& path);

    FileMark(FileMark&& other) noexcept;
    FileMark& operator=(FileMark&& other) noexcept;
    FileMark(const FileMark&) = delete;
    FileMark& operator=(const FileMark&) = delete;
    // Lets the mark go and takes its file away.
    ~FileMark();

private:
    FileMark(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    void letGo() noexcept;

    QString path_;
    int fd_ = -1;
};

}  // namespace plankora::db
