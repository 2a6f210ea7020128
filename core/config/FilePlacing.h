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
// before its own, ClearLeftovers). A failure that leaves the new one in
// place says so (Placed::inPlace). A move, a second name or a removal that
// a disk makes and then reports failed (a network share whose answer was
// lost) is made: after any such call that failed, a job looks at what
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
// (a full disk is named as such).
class Placed {
public:
    Placed() = default;
    // The job failed on the path with the system's error number.
    static Placed failed(const QString& path, int error);
    // The job failed for a reason of its own.
    static Placed refused(const QString& why);
    // The job failed, but its new one stands in the target's place (the
    // one it replaced could not be cleared from beside it, or the disk
    // failed once the move was made and the old one could not take its
    // name back), as `why` says.
    static Placed newInPlace(const QString& why);

    explicit operator bool() const { return problem_.isEmpty(); }
    // Empty when done.
    const QString& problem() const { return problem_; }
    // It failed for want of room on the disk (or of the quota).
    bool diskFull() const { return diskFull_; }
    // It failed, and the target holds the new one all the same.
    bool inPlace() const { return inPlace_; }

private:
    QString problem_;
    bool diskFull_ = false;
    bool inPlace_ = false;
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

// The file a writer of a document or a settings file writes for `path`:
// the one a symbolic link there leads to (the link stays), else `path`.
// The installation's own files are never written through a link.
QString LinkedFile(const QString& path);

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
// same `to` waits until the first is done (a minute at most), and one left
// by a writer that was stopped is cleared.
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
    // Made durable and moved over `to` in one step, checked through its
    // descriptor to be this file, with the access of the file it replaces
    // (or `access`); on failure `to` is as PlaceBeside says and the partial
    // file is gone.
    Placed place(const Checkpoint& at = {}, const std::optional<QFileDevice::Permissions>& access = std::nullopt);

    // The size of the blocks the file is written in.
    static constexpr qint64 kBlock = 64 * 1024;

private:
    QString to_;
    WriteFault fault_;
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray gathered_;
    Placed problem_;
};

// The files below the folder, as paths relative to it with "/" between the
// parts, sorted; empty when the folder does not exist.
QStringList FilesBelow(const QString& folder);

}  // namespace plankora
