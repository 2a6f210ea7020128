#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

#include "core/config/FilePlacing.h"

#include <vector>

namespace plankora::setup {

// What one run of the set-up has laid out, so that a run that must stop can
// take it back: folders and files it made, shipped files and folders it
// replaced (the old ones kept aside until the run is done), files it
// rewrote (their former bytes kept) and access it changed. Nothing that was
// there before the run is ever removed: a dealer database, the user
// defaults or an INI file that existed get at most their former content
// back.
class LayOutJournal {
public:
    // `at` is passed at each move, for tests to look at the installation
    // between the steps of one (KillPoints.h).
    explicit LayOutJournal(Checkpoint at = {}) : at_(std::move(at)) {}
    LayOutJournal(const LayOutJournal&) = delete;
    LayOutJournal& operator=(const LayOutJournal&) = delete;

    // Makes the folder and every missing folder above it; a folder made
    // here is closed to other users of the machine when closed is set.
    // Raises std::runtime_error on failure.
    void makeFolder(const QString& path, bool closed = false);
    // A file this run made where there was none (with its database
    // journals, which go with it).
    void madeFile(const QString& path);
    // Clears what an interrupted set-up left beside the target: its partial
    // copy, and its kept-aside copy (moved back when nothing stands in the
    // target's place). Called before the partial copy is made.
    void clearLeftovers(const QString& target);
    // Moves the complete file or folder `partial` into target's place in
    // one step (with `access` set on it first, when given); what was there
    // is kept aside until commit(). The move and the keeping aside are
    // durable, and the target is the old one or the new one whenever the
    // run is stopped. A move that fails raises, and what it changed all the
    // same (the disk failed once it was made) is taken back by undo().
    void replace(const QString& partial, const QString& target,
                 const std::optional<QFileDevice::Permissions>& access = std::nullopt);
    // Keeps the file's bytes and access before the run changes it.
    void keepContent(const QString& path);

    // The run is done: what was kept aside goes. Returns what could not be
    // removed, a line each, as the operator reads it; the next set-up's
    // clearLeftovers of its target removes it.
    QStringList commit();
    // Takes everything back, the last first. Returns what could not be
    // taken back, a line each, as the operator reads it; empty when the
    // installation is as it was.
    QStringList undo();

    // The name a replaced file or folder is kept aside under.
    static QString asideName(const QString& path);

private:
    struct Entry {
        // Aside: what a move that failed left beside a file it did not
        // change (a copy, or a second name, of it).
        enum Kind { Folder, File, Replaced, Aside, Content } kind;
        QString path;
        QByteArray bytes;                     // Content
        QFileDevice::Permissions permissions; // Content
    };
    std::vector<Entry> entries_;
    Checkpoint at_;
};

}  // namespace plankora::setup
