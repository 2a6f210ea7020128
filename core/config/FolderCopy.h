#pragma once

#include <QString>
#include <QStringList>

namespace plankora {

// Folders shipped whole (the help document): laid into place so that the
// target is either the old folder or the whole new one.

// The files below the folder, as paths relative to it with "/" between the
// parts, sorted; empty when the folder does not exist.
QStringList FilesBelow(const QString& folder);

// Copies the folder with everything below it to `to`, which must not exist.
// Each file keeps its permissions, with write access for the owner. On
// failure whatever was copied is removed again.
bool CopyFolder(const QString& from, const QString& to);

// Replaces the folder `to` (which may be missing) by a copy of `from`: the
// copy is made beside it and moved in when complete; on failure the old
// folder stays as it was. Files only in the old folder are gone afterwards.
bool ReplaceFolder(const QString& from, const QString& to);

}  // namespace plankora
