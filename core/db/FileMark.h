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
//
// Only a plain file is a mark: the folder may be shared by the dealer's
// users, so a symbolic link, a folder or anything else found at a mark's
// path is refused, naming it, and nothing is ever opened or written through
// a link. Nothing is written into a file this process did not make: a mark
// taken over from a run that ended gets a new file in its place, whatever
// another process makes of the name meanwhile (a hard link to a file
// elsewhere swapped in and out).
class FileMark {
public:
    // What a mark file that is not there means to take().
    enum class Missing {
        Make,  // nobody holds it: made, and taken
        Held,  // its run may be running with its file taken away: not taken
    };

    // Takes the mark at path; none while another running process, or
    // another connection of this one, holds it. Raises DbError when the
    // file cannot be made or opened, or when what is at path is not a
    // plain file.
    static std::optional<FileMark> take(const QString& path, Missing missing = Missing::Make);

    FileMark(FileMark&& other) noexcept;
    FileMark& operator=(FileMark&& other) noexcept;
    FileMark(const FileMark&) = delete;
    FileMark& operator=(const FileMark&) = delete;
    // Lets the mark go; its file stays, free for the next taker.
    ~FileMark();

    // Whether this mark is still the one at its path; one whose file was
    // taken away (deleted by hand, say) is made again there and taken,
    // unless another run has made and holds one there meanwhile (false).
    bool keep();

private:
    FileMark(QString path, int fd) : path_(std::move(path)), fd_(fd) {}
    void letGo() noexcept;

    QString path_;
    int fd_ = -1;
};

}  // namespace plankora::db
