#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace plankora {

// Files and folders laid into place so that, whenever the process is
// stopped (a kill, a power cut), what stands under the target's name is the
// old one or the whole new one, or (for a folder, a moment) nothing with
// the old one kept beside it: the new one is written beside it, flushed,
// made durable and then moved in, and the folder's names are made durable
// after each move. A file takes a file's place in one step on every file
// system. A folder is exchanged with the old one in one step where the
// file system can exchange two names and the old one is not to be kept;
// else (and always where the old one is kept aside) the old one is moved
// aside and then the new one into the free name: a job stopped between the
// two leaves nothing under the name, and ClearLeftovers, which the next job
// on the target runs first, moves the old one back. Nothing is deleted
// before the new one is in place, and nothing is removed that a job here
// did not make: what a job leaves beside its target stands under a name
// only a job here gives (an operator's own "NAME.old" is his).
//
// Every removal and every sync a job makes is checked where it is made: a
// job whose move the disk did not keep, or that could not remove the old
// one it replaced, fails and says so. Until the move is durable a failure
// gives the place back to what it held; once it is, an old one that cannot
// be removed stays beside the new one under its name, which the next job
// on that place clears (a replacement once its new one is in, a removal
// before its own, ClearLeftovers). A job tells the state it leaves the
// disk in (Placed::State): done; not placed; or the new one in place with
// the old one beside it (named), with the old one gone, or not confirmed
// by the disk. A file or folder made, a move, a second name or a removal
// that a disk makes and then reports failed (a network share whose answer
// was lost) is made: after any such call that failed, a job looks at what
// stands at the names, and goes on from there.
//
// Nothing here writes, empties, removes or changes the access of anything
// through a symbolic link or a hard link: a link found where a partial
// copy, a kept-aside copy or a target goes is removed as a link (the file
// or folder it points to is never touched), or the job fails and changes
// nothing. The folder that holds a target is opened as named (an
// installation's folders may be reached through links); everything below
// it is made, written and moved relative to that open folder with no link
// followed, so a link swapped in on the way leads nowhere. What is moved
// into place is checked, through the handle it was written by, to be the
// job's own file or folder; access is set on that handle before the move.
// Sources are read as named (a stage may hold links to the built files).

// A moment of such a job where a test may stop the process as an
// interruption would (KillPoints.h); empty in the programs' own runs. The
// moments are "before-move" (the new one complete beside its place),
// "moved-in" (moved in and made durable, the one it replaced still beside
// it until it goes: passed only where one does) and "after-move" (done).
using Checkpoint = std::function<void(const char* moment)>;

// A test's stand-in for a disk that fills up or fails: asked before each
// write a job makes into a file, with the file's path and the bytes about
// to be written, it answers the system error that write fails with
// (ENOSPC: the disk is full), or 0 to let it go through. Empty in the
// programs' own runs.
using WriteFault = std::function<int(const QString& path, qint64 size)>;

// The system error of a disk that is full, or of a quota used up.
bool IsDiskFull(int error);

// The outcome of a job: done, or why not, in words an operator can act on
// (a full disk is named as such), and where it left its target.
class Placed {
public:
    // What the disk holds after a job.
    enum class State {
        // Done: the new one in place, made durable, nothing of the job's
        // left beside it.
        Done,
        // The target is as it was (for a folder, where the problem says
        // so: nothing in its place, the one it held beside it under
        // leftBeside(), which the next job on it moves back).
        NotPlaced,
        // The new one is in place and made durable, but an earlier one could
        // not be removed from beside it: it stands under leftBeside() until
        // the next job on the target clears it.
        OldBeside,
        // The new one is in place and made durable, the one it replaced
        // gone; the disk failed as it made the removal durable.
        OldGone,
        // The new one is in place, but the disk did not confirm that it
        // keeps the move: a stop before it does may bring the one it
        // replaced back (it stands beside it under leftBeside() where it
        // could not take its name back).
        NotDurable,
    };

    Placed() = default;
    // The job failed on the path with the system's error number.
    static Placed failed(const QString& path, int error);
    // The job failed for a reason of its own.
    static Placed refused(const QString& why);
    // The job failed, and what the disk holds is `state`, as `why` says;
    // `left` is what stands beside the target under a name a job here
    // gives (empty where nothing does), `cause` the failure itself (the
    // call that failed, and how), where the new one is in place.
    static Placed leaving(State state, const QString& why, const QString& left = {}, const QString& cause = {});

    explicit operator bool() const { return state_ == State::Done; }
    State state() const { return state_; }
    // Empty when done.
    const QString& problem() const { return problem_; }
    // It failed for want of room on the disk (or of the quota).
    bool diskFull() const { return diskFull_; }
    // It failed, and the target holds the new one all the same.
    bool inPlace() const { return state_ == State::OldBeside || state_ == State::OldGone || state_ == State::NotDurable; }
    // What the job left beside the target, named by its path; empty where
    // nothing is.
    const QString& leftBeside() const { return left_; }
    // The same outcome, `more` added to what it says.
    Placed saying(const QString& more) const;
    // What an operator is told of a job whose new one is in place, after
    // the words that say so: the one it replaced left beside it (named),
    // gone, or the change not confirmed by the disk, with the cause. Empty
    // for a job done or not placed.
    QString inPlaceNote() const;
    // What a writer of `path` that failed says, in words after the state:
    // "cannot write PATH: why" where it is not placed, "PATH is written."
    // and inPlaceNote() where the new one is in place.
    QString failureOf(const QString& path) const;

private:
    QString problem_;
    QString left_;
    QString cause_;
    State state_ = State::Done;
    bool diskFull_ = false;
};

// What stands at a path, the path's last part not followed.
enum class PathKind { Missing, File, Folder, Link, Other };
PathKind KindOf(const QString& path);
// Something stands there, a link (even one leading nowhere) included.
bool PathPresent(const QString& path);

// Makes what was written to the file, or the folder's names (made, moved,
// removed), durable on disk. False when that fails.
bool SyncFile(const QString& path);
bool SyncFolder(const QString& folder);

// The name beside `to` that a replacement is written under before it is
// moved in; one left by an interrupted replacement is only litter.
QString PartialName(const QString& to);

// What an interrupted ReplaceFolder may leave beside `to`, besides the
// partial copy: the old folder, on a file system that cannot exchange two
// names in one step. A replaced file's old one has a second name beside
// it for the moment of the move, this name with a random part after it.
QString OldFolderName(const QString& to);

// Removes the file, the link (as a link) or the folder with everything
// below it (links in it removed as links), and makes that durable; what a
// job here left beside it (its partial copy, an old one under the names
// OldFolderName gives) goes first. Done when nothing is left there, also
// when nothing was.
Placed RemovePath(const QString& path);

// Sets the access of a file or folder, never through a link: a symbolic
// link is refused, and so is a file with other names (a hard link), whose
// access is that of the file elsewhere too.
Placed SetAccess(const QString& path, QFileDevice::Permissions permissions);

// Moves the complete file or folder `partial` into `to`'s place, made
// durable. What stood at `to` is kept under `aside` (which must be free)
// instead of being removed; with `aside` empty the old file or folder goes
// once the new one is in place. A link at `to` is removed as a link. A file
// never takes a folder's place, nor a folder a file's. A file's `to` is
// the old one or the whole new one whatever happens. A folder's is too
// where it is exchanged in one step; where it is not (a folder kept aside,
// or a file system that cannot exchange two names) the old one is moved
// aside first, and a job stopped before the new one is moved in leaves
// nothing at `to` and the old one aside, which ClearLeftovers moves back.
// On failure `to` is as it was and `partial` is left as it was, but where
// the disk fails once the move is made: then the failure says that `to`
// holds the new one (the old one that could not be removed beside it, or
// gone where the disk did not keep the move and the old one could not take
// its name back). Once the new one is in, what earlier jobs left beside
// `to` under those names goes too. The kept-aside copy never stands under the
// partial name, which an interrupted job's next run clears as litter: an
// old file stays reachable under `aside` (a second name of it, or where
// the file system makes none a copy of it) from before the move. A file
// takes a file's place in one step on every file system. With `access`
// given, the new one gets it before it is moved.
// A partial file with other names (a hard link) is refused.
Placed PlaceBeside(const QString& partial, const QString& to, const QString& aside = {}, const Checkpoint& at = {},
                   const std::optional<QFileDevice::Permissions>& access = std::nullopt);

// What an interrupted job left beside `to`: the partial copies (of `to`
// and of `aside`) go; the kept-aside one (`aside`, and an old one a move
// left at OldFolderName(to) or under a second name) goes too when `to` is
// in place, and is moved back into `to`'s place when nothing is there.
// Links go as links. Nothing else beside `to` is touched.
Placed ClearLeftovers(const QString& to, const QString& aside);

// Writes the bytes as the file `path`, replacing it whole (a PartialFile);
// with `path` as it was on failure (but as PlaceBeside says where the disk
// fails once the move is made). The file keeps the access of the one it
// replaces, unless `access` is given.
[[nodiscard]] Placed WriteFileSafely(const QString& path, const QByteArray& bytes, const Checkpoint& at = {},
                                     const WriteFault& fault = {},
                                     const std::optional<QFileDevice::Permissions>& access = std::nullopt);

// Writes the bytes as WriteFileSafely does to the file `path` names, for a
// document or a settings file: where a symbolic link stands there, to the
// file it leads to (the link stays). A link that leads to no file (one on
// a share not mounted) is refused, naming it and where it leads, and
// nothing is written. The installation's own files are never written
// through a link.
[[nodiscard]] Placed WriteFileThroughLink(const QString& path, const QByteArray& bytes,
                                          const std::optional<QFileDevice::Permissions>& access = std::nullopt);

// Rewrites the file `path` names (as WriteFileThroughLink does) from what
// it holds at the moment it is replaced: `change` is given its bytes
// (empty where it is missing), read under the lock every writer of the
// file here takes (PartialFile::current), and returns the bytes to write,
// or nothing to leave it as it is. So two programs changing parts of one
// file at the same moment keep both changes. What `change` raises leaves
// the file as it was.
[[nodiscard]] Placed RewriteFileThroughLink(const QString& path,
                                            const std::function<std::optional<QByteArray>(const QByteArray& now)>& change);

// Copies the file `from` to `to`, which must be free, made durable; the copy
// keeps the source's access with write access for the owner.
[[nodiscard]] Placed CopyFileTo(const QString& from, const QString& to, const WriteFault& fault = {});

// Replaces the file `to` (which may be missing) by a copy of `from`; with
// `to` as it was on failure, as PlaceBeside says (a folder in its place is
// never replaced).
[[nodiscard]] Placed ReplaceFile(const QString& from, const QString& to, const Checkpoint& at = {}, const WriteFault& fault = {});

// Copies the folder with everything below it to `to`, which must be free.
// Each file keeps its access with write access for the owner, and the copy
// is durable when done. On failure whatever was copied is removed again.
// `at` passes "copied" after each file (a test may swap a link in there):
// a folder or file of the copy that is no longer the one made is refused.
[[nodiscard]] Placed CopyFolder(const QString& from, const QString& to, const Checkpoint& at = {}, const WriteFault& fault = {});

// Replaces the folder `to` (which may be missing) by a copy of `from`: the
// copy is made beside it and exchanged with it in one step (where the file
// system cannot, moved in as PlaceBeside says); on failure the old folder
// stays as it was. Files only in the old folder are gone
// afterwards. A file in the folder's place is never replaced. What an
// interrupted replacement left beside `to` is cleared first.
[[nodiscard]] Placed ReplaceFolder(const QString& from, const QString& to, const Checkpoint& at = {},
                                   const WriteFault& fault = {});

// Moves a complete file written beside `to` (at PartialName(to)) over it in
// one step, as PlaceBeside does; on failure `to` is as PlaceBeside says
// and the partial file is gone, unless what stands under its name is the
// one `to` held (exchanged with the new one, which is in place), which
// the failure names.
[[nodiscard]] Placed MoveIntoPlace(const QString& partial, const QString& to, const QString& aside = {}, const Checkpoint& at = {},
                                   const std::optional<QFileDevice::Permissions>& access = std::nullopt);

// A new file that a writer of its own (a PDF writer, say) writes through
// its descriptor beside `to`, at PartialName(to), made anew; it is moved
// over `to` once whole. One never placed goes with the object. What is
// written is gathered and handed to the file in large blocks (a writer
// may write a few bytes at a time). The partial file is locked while it is
// written (on a file system that keeps such locks): a second writer of the
// same `to` waits until the first is done (five seconds at most, then it
// is refused, saying so), and one left by a writer that was stopped is
// cleared.
class PartialFile {
public:
    explicit PartialFile(QString to, WriteFault fault = {});
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Empty while the file was made and every write handed to it went
    // through; else the first failure (a full disk named as such).
    const Placed& problem() const { return problem_; }
    // Adds every byte at the end; false (and problem() set) when the file
    // failed, here or at an earlier block.
    bool write(const char* data, qint64 size);
    // Hands what was gathered to the file; false (and problem() set) on
    // failure.
    bool flush();
    // The bytes written so far.
    qint64 size() const { return written_; }
    // Bytes written (what was gathered handed to the file first), read back
    // through the descriptor.
    QByteArray read(qint64 offset, qint64 size);
    // The bytes of the file this one replaces (empty where there is none),
    // read under its lock, which is then held until this one is placed:
    // no other writer here places the file meanwhile, so what is read is
    // what this one replaces (one that a program taking no lock puts there
    // meanwhile is not written over: place() refuses). Nothing (and
    // problem() set) when it cannot be locked or read.
    std::optional<QByteArray> current();
    // Made durable and moved over `to` in one step, checked through its
    // descriptor to be this file, with the access of the file it replaces
    // (or `access`); on failure `to` is as PlaceBeside says and the partial
    // file is gone. The file it replaces is held locked until then: one
    // that another writer placed a moment ago is waited for.
    Placed place(const Checkpoint& at = {}, const std::optional<QFileDevice::Permissions>& access = std::nullopt);

    // The size of the blocks the file is written in.
    static constexpr qint64 kBlock = 64 * 1024;

private:
    // Takes the lock of the file at `to` (once).
    Placed holdReplaced();
    // The file made here, never placed, goes (`why` the job's failure,
    // naming the file where it stays).
    Placed discard(const Placed& why);

    QString to_;
    WriteFault fault_;
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray gathered_;
    Placed problem_;
    // The file it replaces, held locked; -1 where none stands there.
    int replaced_ = -1;
    quint64 replacedDevice_ = 0;
    quint64 replacedInode_ = 0;
    int replacedUnread_ = 0;  // the error of a file there that could not be opened
    bool holdsReplaced_ = false;
    bool readReplaced_ = false;
};

// The files below the folder, as paths relative to it with "/" between the
// parts, sorted; empty when the folder does not exist.
QStringList FilesBelow(const QString& folder);

}  // namespace plankora
