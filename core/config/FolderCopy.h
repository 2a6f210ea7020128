#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace plankora {

// Files and folders laid into place so that, whenever the process is
// stopped (a kill, a power cut), the target is either the old one or the
// whole new one under its name: the new one is written beside it, made
// durable and then moved over it in one step. Nothing is deleted first.

// A moment of such a job where a test may stop the process as an
// interruption would (KillPoints.h); empty in the programs' own runs. The
// moments are "before-move" (the new one complete beside its place) and
// "after-move" (moved in and made durable).
using Checkpoint = std::function<void(const char* moment)>;

// Makes what was written to the file, or the folder's names (made, moved,
// removed), durable on disk. False when that fails.
bool SyncFile(const QString& path);
bool SyncFolder(const QString& folder);

// The name beside `to` that a replacement is written under before it is
// moved in; one left by an interrupted replacement is only litter.
QString PartialName(const QString& to);

// Moves a complete file written beside `to` over it in one step, made
// durable first. False on failure, with `to` as it was.
bool MoveIntoPlace(const QString& partial, const QString& to, const Checkpoint& at = {});

// Writes the bytes as the file `path`, replacing it whole. False on failure,
// with the file as it was.
bool WriteFileSafely(const QString& path, const QByteArray& bytes, const Checkpoint& at = {});

// Replaces the file `to` (which may be missing) by a copy of `from`, which
// keeps its permissions with write access for the owner. False on failure,
// with `to` as it was (a folder in its place is never replaced).
bool ReplaceFile(const QString& from, const QString& to, const Checkpoint& at = {});

// The files below the folder, as paths relative to it with "/" between the
// parts, sorted; empty when the folder does not exist.
QStringList FilesBelow(const QString& folder);

// Copies the folder with everything below it to `to`, which must not exist.
// Each file keeps its permissions, with write access for the owner, and
// the copy is durable when it returns. On failure whatever was copied is
// removed again.
bool CopyFolder(const QString& from, const QString& to);

// Replaces the folder `to` (which may be missing) by a copy of `from`: the
// copy is made beside it and exchanged with it in one step; on failure the
// old folder stays as it was. Files only in the old folder are gone
// afterwards. A file in the folder's place is never replaced.
bool ReplaceFolder(const QString& from, const QString& to, const Checkpoint& at = {});

// What an interrupted ReplaceFolder may leave beside `to`, besides the
// partial copy: the old folder, on a file system that cannot exchange two
// names in one step.
QString OldFolderName(const QString& to);

}  // namespace plankora
