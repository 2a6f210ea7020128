#pragma once

// Deciding what a run of Patchwell does, apart from doing it: the facts a
// run finds (UpdateFacts, gathered by the run from the installation, the
// update's folder and the journal) and the plan they give (planUpdate, a
// pure function). The run carries the plan out (UpdateCourse.h), writing
// each step into the journal, so that a run stopped anywhere leaves facts
// from which the same function plans the rest.

#include "UpdateFiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace plankora::patchwell {

// What stands at a place, told by its size and SHA-256 (of each file below
// a folder), so that two can be compared: the installed file, its backup,
// the update's own copy, what the journal or the manifest says it was.
struct Print {
    enum class Kind {
        Missing,  // nothing there
        Entry,    // a file (a folder, for a folder of the table) that could be read
        Other,    // something else: a folder where a file goes, a link, one that cannot be read
    };
    Kind kind = Kind::Missing;
    QByteArray id;  // the size and SHA-256, as the journal keeps a claim; empty unless an entry

    static Print missing() { return {}; }
    static Print other() { return {Kind::Other, {}}; }
    static Print of(QByteArray id) { return {Kind::Entry, std::move(id)}; }
    bool present() const { return kind == Kind::Entry; }
    // It is an entry with exactly this print.
    bool is(const QByteArray& print) const { return present() && !print.isEmpty() && id == print; }
    bool operator==(const Print&) const = default;
};

// Whether a file was in the installation before the update, as a whole
// journal's table says, or (not there) the journal's first line, whole
// though a later line is not.
enum class Before { Unknown, There, NotThere };

// What a run finds of one file of the update's table.
struct FileFacts {
    Print installed;  // at its place in the installation
    Print backup;     // its backup in the folder this run is from
    // The print of the file as it was before the update (its backup's
    // claim), as the journal's first line keeps it.
    std::optional<QByteArray> claim;
    Before before = Before::Unknown;
    Print update;       // a shipped file: the update folder's own copy
    QByteArray listed;  // a shipped file: the print the update's manifest gives it (empty: none)
    bool listedNew = false;  // the manifest says no release before shipped it

    bool operator==(const FileFacts&) const = default;
};

// What a run finds of the installation, the update and the journal.
struct UpdateFacts {
    enum class Journal {
        None,      // no update was begun
        Whole,     // a whole journal of this installation and this update's folder
        Unusable,  // one that is damaged, or names another folder or release
    };
    Journal journal = Journal::None;
    QString journalProblem;  // why it cannot be used, naming its line
    // The journal's first line keeps claims on the backups (one written
    // before claims were kept is taken at its word).
    bool claimsKept = true;
    // The journal's first line names another folder for its backups than
    // the one this run is from (another unpack of the update), which it
    // names here; empty when it names none that can be read.
    bool elsewhere = false;
    QString backupsFolder;

    // The steps a whole journal records.
    bool backupsRecorded = false;  // every backup made, the table of files written
    bool linksRecorded = false;    // the dealer's catalogue links kept
    bool copiesRecorded = false;   // every copy made and checked
    bool mergedSincePutBack = false;  // Glossmend ended well since the files were last put back
    bool verified = false;         // the installed files verified
    bool putBack = false;          // the files are being put back
    bool putBackDone = false;      // every file is back

    bool manifestUsable = false;   // the update's manifest read, of this release
    QStringList updateProblems;    // the update's own files that are missing or damaged
    bool linksCopy = false;        // the copy of the dealer's links is in this run's folder
    bool programOfEarlierRelease = false;  // the installed Plankora is of a release before this update's
    std::array<FileFacts, kRows> files{};

    // What this run has met already: a way that failed is not planned again.
    bool forwardFailed = false;
    bool backFailed = false;

    bool operator==(const UpdateFacts&) const = default;
};

// What a run does.
enum class Way {
    Afresh,      // the update is made anew (after its checks)
    Discard,     // the journal of a run that had replaced nothing: its backups and journal go
    Finish,      // the update finished from the update's own files
    PutBack,     // every file put back as it was
    CleanUp,     // the update is verified: its backups and journal go
    EndPutBack,  // every file is back: the backups and the journal go
    Stop,        // neither way is open: nothing changes, and the message names one step
};

// What is done to one file.
enum class Act { Keep, PutBack, Copy, Remove };

// Why a file cannot be taken one way.
enum class Blocked {
    None,
    MissingBackup,  // its backup is missing
    DamagedBackup,  // its backup cannot be shown to be whole
    NotOurs,        // not there before the update, and not the update's copy
    NotNew,         // the update's copy, but the update does not list it as new
    NoBackup,       // the update's copy, and no backup of what it replaced
    UpdateDamaged,  // the update's own copy is missing or damaged
    Untold,         // no backup, and no list of the update's to tell whether it is the update's copy
};

// The one step a stopped run names.
enum class Step {
    None,
    MendAndRunAgain,   // mend what stopped it (room on a disk), then run again from this folder
    FromWholeUpdate,   // run again from a whole copy of the update
    FromBackupsFolder, // run again from the folder that holds the backups (or a whole update)
};

struct UpdatePlan {
    Way way = Way::Afresh;
    bool ask = false;         // asked first: the journal cannot be used
    bool ownJournal = false;  // this run's journal takes the place of one that cannot be used
    // Put back because the update's own files are damaged, not because a
    // run failed: said first.
    bool updateDamaged = false;
    std::array<Act, kRows> acts{};
    // Why each file cannot be put back / brought to the update (Stop, and
    // the lines of a question).
    std::array<Blocked, kRows> backBlocked{};
    std::array<Blocked, kRows> forwardBlocked{};
    bool runGlossmend = false;  // Finish: Glossmend has not merged since the files were last put back
    bool saveLinks = false;     // Finish: the dealer's links are not kept yet
    bool putBackLinks = false;  // PutBack: the dealer's links go back too
    // PutBack: the files kept as they are though nothing tells whether the
    // update brought them (a -wal or -shm beside the translation database
    // with no backup and no whole record of its absence): the question and
    // the closing message name them.
    std::array<bool, kRows> keptUntold{};
    Step step = Step::None;
    // ownJournal: what the new journal says of each file: whether it was
    // there and what it was.
    std::array<Before, kRows> before{};
    std::array<std::optional<QByteArray>, kRows> claims{};
    // A whole journal that cannot be taken at its word (why).
    QString refusal;

    bool operator==(const UpdatePlan&) const = default;
};

// The plan the facts give. Pure: the same facts, the same plan.
UpdatePlan planUpdate(const UpdateFacts& facts);

}  // namespace plankora::patchwell
