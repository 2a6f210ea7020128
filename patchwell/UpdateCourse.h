#pragma once

// The course of one run of Patchwell: the facts gathered, the plan taken
// (UpdatePlan.h), each step of it done and written into the journal, and
// the facts gathered again after a way that failed, until the run ends. The
// work itself (files, journal, Glossmend, messages) is an UpdateWork's:
// PatchwellRun's on the disk, a test's on a model of one.

#include "UpdatePlan.h"

#include "core/config/FilePlacing.h"
#include "core/config/UpdateJournal.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace plankora::patchwell {

// A folder text as a run keeps it: "/" between the parts and at the end.
QString folderText(QString folder);

// The places a journal names: the release, the update's folder (which
// keeps the backups) and the installation's folders, each ending in "/".
struct JournalPlaces {
    QString release, update, program, user, database, shared;
    QString folder(Target target) const;
};

using Claims = std::array<std::optional<QByteArray>, kRows>;
using Table = std::array<Before, kRows>;

// The journal's first line: its places, the print of each file as it
// was before the update (its backup's claim), and, with the claims, the
// files the table says were not there.
QJsonObject journalHeader(const JournalPlaces& places, const Claims& claims, const Table& table = {});
// The record of the backups: each file's place and whether it was there.
QJsonObject backupsRecord(const std::array<QString, kRows>& paths, const Table& table);
// What a journal tells: whole and of this installation and update's folder
// (its steps, its table, its claims), or why it cannot be used. `installed`
// gives each file's place, under another letter case where the
// installation holds it so.
void readJournal(const UpdateJournal& journal, const JournalPlaces& places, const std::array<QString, kRows>& installed,
                 UpdateFacts& facts);

// What became of a file in a run that put files back.
enum class Outcome {
    Untouched,    // as it was before the run (never replaced, or the same bytes)
    Restored,     // replaced by the run, put back from its backup
    Removed,      // new with the update, and removed again
    NotRestored,  // not as it was: its backup (if it had one) is kept
    Left,         // left as it is: it cannot be shown what it was (why: Blocked)
};

class UpdateWork {
public:
    virtual ~UpdateWork() = default;

    virtual UpdateFacts facts() = 0;
    virtual JournalPlaces places() const = 0;
    virtual std::array<QString, kRows> installedPaths() const = 0;
    virtual void status(const QString& text) = 0;
    // A moment a test may stop the run at.
    virtual void pass(const char* moment) = 0;

    // What an interrupted move or a removal that failed left beside a file
    // (a partial copy, the old one under a second name, a folder moved
    // aside) is cleared, with or without a journal, before the facts are
    // gathered.
    virtual void clearLeftovers() = 0;
    // The checks of a new update, before anything changes; false when it
    // is refused (its message is shown).
    virtual bool checksBeforeUpdating() = 0;
    // The question a plan asks first; false when answered No (its message
    // is shown).
    virtual bool askFirst(const UpdatePlan& plan, const UpdateFacts& facts) = 0;

    // The journal; each raises UpdateJournal::WriteFailed.
    virtual void beginJournal(const QJsonObject& header, const std::vector<QJsonObject>& entries) = 0;
    virtual void appendJournal(const QJsonObject& entry, const std::optional<QJsonObject>& header = std::nullopt) = 0;
    virtual void rewriteJournalHeader(const QJsonObject& header) = 0;
    virtual bool removeJournal() = 0;

    virtual void makeFilesWriteable() = 0;
    virtual Placed backUp(std::size_t row) = 0;
    virtual Placed putBack(std::size_t row) = 0;
    virtual Placed copyIn(std::size_t row) = 0;
    virtual Placed removeNew(std::size_t row) = 0;
    virtual void makeShortcuts() = 0;
    // The copies are the update's files and none failed; else the lines
    // naming them.
    virtual bool copiesChecked(QString& badFiles) = 0;
    // Glossmend merged the new catalogue; else why not, in `problem`.
    virtual bool runGlossmend(QString& problem) = 0;
    virtual bool verifyInstalled(QString& badFiles) = 0;
    // The verification message (which the operator sees before the files
    // go back), naming the files and why their copies failed.
    virtual void verificationFailed(const QString& badFiles, bool withCopyCauses) = 0;
    // The dealer database's catalogue links; each raises std::exception.
    virtual void saveLinks() = 0;
    virtual void putBackLinks() = 0;
    virtual void removeBackup(std::size_t row) = 0;
    virtual void removeLinksCopy() = 0;
    virtual void removeRetiredFiles() = 0;
};

// How a run ended, and what it found on its way, for its closing message.
struct CourseEnd {
    enum class End {
        Updated,   // the update is whole
        PutBack,   // every file as it was before the update
        Refused,   // the checks of a new update refused it (told)
        Declined,  // the question was answered No (told)
        Failed,    // a new update could not begin: nothing was replaced
        Stopped,   // a way failed or none is open: the journal stays
    };
    End end = End::Failed;
    UpdateFacts::Journal found = UpdateFacts::Journal::None;  // the journal the run found
    UpdatePlan plan;           // the last plan
    UpdatePlan taken;          // the plan of the way last taken (Finish or PutBack)
    UpdateFacts facts;         // the facts of the last plan
    bool failedThisRun = false;  // a way failed in this run
    std::array<Outcome, kRows> outcomes{};
    std::array<Blocked, kRows> why{};
    std::array<QString, kRows> problems{};  // why a file could not be put back
    QString journalPath;       // the journal that could not be written,
    QString journalProblem;    // and why
    QString backupProblem;     // why a backup could not be made
    QString linksNotSaved;     // why the dealer's links could not be kept
    QString linksNotPutBack;   // why the dealer's links could not be put back
    QString glossmendProblem;  // why Glossmend did not merge
    bool journalLeft = false;  // the journal could not be removed
};

// The whole course of a run on the work.
CourseEnd runCourse(UpdateWork& work);

// The status texts of the steps.
namespace status {
inline const QString kPreparing = QStringLiteral("Preparing files for update process...");
inline const QString kBackingUp = QStringLiteral("Backing up files to be updated. Please wait...");
inline const QString kCopying = QStringLiteral("Copying new Presets file and Release Notes. Please wait...");
inline const QString kGlossmend = QStringLiteral("Updating Translation Database. Please wait...");
inline const QString kVerifying = QStringLiteral("Verifying installed files. Please wait...");
inline const QString kCleaningUp = QStringLiteral("Cleaning Up. Please wait...");
inline const QString kPuttingBack = QStringLiteral("Putting back the files as they were. Please wait...");
}  // namespace status

}  // namespace plankora::patchwell
