#pragma once

#include "CReadWriteEasyReg.h"
#include "UpdateManifest.h"

#include "app/Release.h"
#include "core/config/FilePlacing.h"
#include "core/config/UpdateJournal.h"
#include "core/context/Prompter.h"

#include <QLockFile>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace plankora::patchwell {

// Where the update run looks and writes besides the installation it finds.
struct PatchwellSettings {
    QString updateFolder;        // the folder that holds the update's files (and gets the backups)
    QString iniPath;             // Plankora.INI; by default the one of the configuration folder
    QString keyFolder;           // the folder of the machine keys; by default the configuration folder
    QString applicationsFolder;  // the start menu's folder of desktop entries; by default the user's
    double firstPause = 1.0;     // seconds the window shows before the run starts
    double successPause = 2.0;   // seconds the last status shows before the success message
    // Passed at each step and file move: where the tests stop the run as a
    // kill or a power cut would (KillPoints.h). Empty in the program.
    Checkpoint at;
    // Asked at each write of a file the run places or of its journal: the
    // tests' stand-in for a disk that fills up (FilePlacing.h). Empty in the
    // program.
    WriteFault fault;
};

// One run of the updater, from finding the installation to the last message:
// checks the installation's region, release and catalogue file and the
// update's own files, backs up every file it will replace (and the dealer
// database's catalogue links, which Glossmend adds to), copies the new
// files, makes the start-menu entries, runs Glossmend, verifies the installed
// files and then removes the backups, or on failure puts every file back.
// Status texts go to the callback, messages to the prompter.
//
// Each file is replaced in one step (written beside it, then moved over
// it), and the run keeps a journal in the Program folder (UpdateJournal)
// from before its first change to its end. A run that finds the journal of
// one that was stopped finishes that update, or puts every file back when
// it cannot be finished, and says which; Plankora does not start while the
// journal is there. A journal is acted on only when it is whole and names
// nothing but this installation's own places and this update's folder. One
// that cannot be used only ever takes the installation to a whole state,
// each way asked first: where the backups in this update's folder account
// for every file, the files are put back from them; else, where the
// update's own files are whole, the update is finished from them; else
// nothing changes and the message names each file that cannot be told and
// the folder to run Patchwell from (the journal's first line, when whole,
// names the folder of its backups).
// The journal's first line keeps the size and SHA-256 of every backup
// (`kept`): a backup is put back only when it is proven whole so, and the
// claim goes from the journal before the backup goes. A file is removed as
// new with the update only when the update's own list says no release it
// accepts had it. Nothing is written, removed or given another access
// through a symbolic link, and no file is removed to put back one whose
// backup is missing.
class PatchwellRun {
public:
    enum class Target { Program, User, Database, Shared };
    struct UpdateFile {
        const char* name;
        Target target;
        bool shipped;   // copied from the update (else only kept safe while the run lasts)
        bool verified;  // its installed size is checked at the end
        // A folder shipped whole: the manifest lists each of its files as
        // "<folder>/<path>"; it is backed up, replaced and restored whole.
        bool folder;
    };
    // The files the run handles, in the order they are copied.
    static constexpr std::array<UpdateFile, 14> kFiles{{
        {"Plankora", Target::Program, true, true, false},
        {"TEXT.STM", Target::Program, true, false, false},
        {"Help", Target::Program, true, true, true},  // the help document's pages and pictures
        {"Glossmend", Target::Program, true, true, false},
        {"Stockmend", Target::Program, true, true, false},
        {"Plankora 2.21 Tutorial.pdf", Target::User, true, true, false},
        {"Plankora 2.21 User's Guide.pdf", Target::User, true, true, false},
        {"Plankora 2.26 Release Notes.pdf", Target::User, true, true, false},
        {"Plankora 2.26 Release Notes French.pdf", Target::User, true, true, false},
        {"ProdXLT.stm", Target::Database, true, true, false},
        {"Quodo.wgs", Target::Shared, true, true, false},
        // Glossmend writes the translation database: it is kept safe too.
        {"XltProd.stm", Target::Database, false, false, false},
        {"XltProd.stm-wal", Target::Database, false, false, false},
        {"XltProd.stm-shm", Target::Database, false, false, false},
    }};

    // Files of earlier releases that this release no longer has: removed
    // from the program folder once the update has succeeded (a failed run
    // leaves them where they were).
    static constexpr std::array<const char*, 1> kRetiredFiles{{"Plankora.chm"}};

    PatchwellRun(Prompter& prompter, PatchwellSettings settings, std::function<void(const QString&)> showStatus = {});
    ~PatchwellRun();

    // The whole run; true when the installation was updated. Every way out
    // ends with one message box.
    bool Run();

    // The steps, each usable on its own.
    bool FindPlankora();
    bool ApplyUpdates();
    void makeFilesWriteable();
    bool makeBackups();
    bool CopyUpdateFiles();
    bool CopyFileFromSUPPORTDIR(const QString& strFileName, const QString& strDestination);
    bool CreateShortCut(const QString& strFileName, const QString& strTargetPath);
    bool RunGlossmend();
    bool Verify_Files(QString& badFiles);
    bool Verify_Prog(QString& badFiles);
    bool VerifyFileBySize(const QString& strFileName, const QString& strExpectedFileSize);
    bool recoverBackups();
    void removeBackups();
    void removeRetiredFiles();

    // The run state.
    QString SUPPORTDIR() const { return supportDir_; }
    QString ProgramDir() const { return programDir_; }
    QString DatabaseDir() const { return databaseDir_; }
    QString UserDir() const { return userDir_; }
    QString SharedDir() const { return sharedDir_; }
    QString ContinentCode() const { return continentCode_; }
    QString InstalledVersion() const { return installedVersion_; }
    QString status() const { return status_; }
    const std::optional<UpdateManifest>& manifest() const { return manifest_; }

    // The folder the file goes to, and its full path there (an existing file
    // whose name differs only in letter case counts as the same file).
    QString targetFolder(Target target) const;
    QString installedPath(const UpdateFile& file) const;
    QString backupPath(const UpdateFile& file) const;
    // The names of the manifest that the table row ships: the file's own, or
    // each file of a folder as "<folder>/<path>".
    QStringList shippedNames(const UpdateFile& file) const;
    // The folder of the start-menu entries.
    QString shortcutFolder() const;

    // The desktop entry that opens a document.
    static QByteArray desktopEntry(const QString& name, const QString& document, const QString& workingFolder);

    // Whether a name of the manifest is one this update may write: a file of
    // the table, or a file below one of its folders, named without "..",
    // not absolute and without empty parts.
    static bool manifestNameAllowed(const QString& name);

    // Where the dealer database's catalogue links are kept during a run.
    QString dealerLinksBackupPath() const;

private:
    void setStatus(const QString& text);
    void pass(const char* moment) const;
    bool readManifest();
    // The lines naming what is wrong with the update's own files; empty
    // when they are whole.
    QString payloadProblems();
    bool verifyPayload();
    bool verifyCopies(QString& badFiles);
    void end(const QString& text, const QString& title, Prompter::Icon icon);
    bool lockInstallation();

    // The journal's header: the release, the update folder and the folders.
    QJsonObject journalHeader() const;
    // Why a journal found at the start cannot be acted on, naming its line:
    // another release, another update folder, a folder or a file's place
    // that is not this installation's, a file table that lacks a row, a step
    // Patchwell does not take or takes later. Empty when it can.
    QString journalRefusal(const UpdateJournal& journal) const;
    QString fileTableRefusal(const QJsonObject& backups) const;
    // Every backup a put-back needs is there.
    bool backupsAllThere() const;
    // The step is in the journal since the files were last put back.
    bool stepSincePutBack(const QString& step) const;
    // The places of the table's files that hold a symbolic link, a line each.
    QString linksInTheWay() const;
    // Why copies failed, a line each.
    QString copyCauses() const;
    // The file or folder at the path holds the bytes the manifest lists for
    // the table's row: the update's own copy, though its file in the
    // update's folder be damaged since.
    bool isManifestCopy(const UpdateFile& file, const QString& path) const;
    // The row of the database whose journal (-wal, -shm) the row is.
    static std::optional<std::size_t> databaseOfJournal(std::size_t row);
    // A journal found at the start: finishes or puts back the update it
    // records and returns the run's result; nothing when that update had
    // changed nothing, and this run makes the update afresh.
    std::optional<bool> resumeInterrupted(const UpdateJournal& journal);
    // A journal that cannot be used (why): the installation is checked
    // against the backups in this update's folder and the update's own
    // files; asked first, it is put back or the update is finished (the
    // run's result); where that run had changed nothing, the update is made
    // afresh (nothing).
    std::optional<bool> answerUnusableJournal(const UpdateJournal& journal, const QString& why);
    // The update finished from this update's own checked files, with a
    // journal of this run in place of one that could not be used.
    bool finishFromUpdate();
    // The journal's header with the size and SHA-256 of each backup made.
    QJsonObject headerWithClaims() const;
    // The header without any claim on a backup: written before backups go.
    QJsonObject headerWithoutClaims() const;
    // Takes each backup's claim from a journal's header.
    void readClaims(const QJsonObject& header);
    // The backup is whole: as its claim says, or needing none (a journal
    // that keeps no claims).
    bool backupProven(std::size_t row) const;
    // The size and SHA-256 of a backup (of each file of a folder's).
    static QJsonObject claimOf(const QString& backup, bool folder);
    // Notes why the journal could not be written.
    void journalFailed(const UpdateJournal::WriteFailed& failure);
    // From the copies to the end, for a new run and a resumed one.
    bool completeUpdate();
    // Every file from its backup and the dealer's links from theirs; the
    // backups and the journal go once everything is back.
    void putBackAll();
    void cleanUp();
    // What an interrupted move leaves beside a file or a folder.
    void removeLeftovers();
    // The partial copies of backups a stopped run left in this update's
    // folder, and links where backups go.
    void removeBackupLeftovers();
    void saveDealerLinks();
    void putBackDealerLinks();
    // The closing of a run that went as far as changing files.
    bool close(bool updated, const QString& before = {});

    Prompter& prompter_;
    PatchwellSettings settings_;
    std::function<void(const QString&)> showStatus_;
    std::unique_ptr<CReadWriteEasyReg> registry_;
    std::optional<UpdateManifest> manifest_;

    QString supportDir_, programDir_, databaseDir_, userDir_, sharedDir_, continentCode_, installedVersion_;
    QString status_;
    std::unique_ptr<QLockFile> lock_;
    std::optional<UpdateJournal> journal_;
    QString resumedRelease_;  // the release of an interrupted update this run found
    QString linksNotSaved_;   // why the dealer's links could not be kept before any change
    QString journalProblem_;  // why the journal could not be written
    QString dealerProblem_;   // why the dealer's links could not be put back
    QStringList copyProblems_;  // why copies of the update's files failed

public:
    // What a failed run's restore found for a file of the table.
    enum class Outcome {
        Untouched,    // as it was before the run (never replaced, or the same bytes)
        Restored,     // replaced by the run, put back from its backup and found equal to it
        Removed,      // new with the update, and removed again
        NotRestored,  // not as it was: its backup (if it had one) is kept
        Left,         // left as it is: its backup is missing or not proven whole, or (new) it is not
                      // the update's copy or not listed as new
    };
    // After recoverBackups: the outcome for each file of the table, in the
    // table's order.
    Outcome outcome(std::size_t row) const { return state_[row].outcome; }
    // The closing message of a failed run: the installation's state, naming
    // the files put back, and any not put back with where their backups are.
    QString failureMessage() const;

private:
    // Where the table's file was when the backups were made (else its place).
    QString pathOf(std::size_t row) const;
    // The lists of the files put back and of those removed again, each
    // after its heading; empty when there are none.
    QString putBackLists() const;
    // The line naming why a file is left as it is.
    QString leftLine(std::size_t row) const;

private:
    // What the run knows of each file of the table.
    struct FileState {
        QString path;           // where it was when the backups were made
        bool existed = false;   // was in its folder when the backups were made
        bool backedUp = false;  // its backup is complete
        Outcome outcome = Outcome::Untouched;
        QString problem;        // why it could not be put back
        QJsonObject kept;       // its backup's size and SHA-256, as the journal keeps them
        bool needsProof = false;  // its backup is put back only as `kept` says
        enum class Why { MissingBackup, DamagedBackup, NotOurs, NotNew, NoBackup };
        Why why = Why::MissingBackup;  // why it is left as it is
    };
    std::array<FileState, kFiles.size()> state_{};
    bool backupsMade_ = false;
};

// The message texts of the run; the release they name is this build's.
namespace messages {
inline const QString kTitle = QStringLiteral("Plankora %1").arg(plankoraRelease());
inline const QString kNotFound =
    QStringLiteral("This update is only for North American installations\r\nof Plankora 2.20 through 2.25.\r\n\r\n"
                   "No valid version of Plankora was found on this system.\r\nUpdate is cancelled; no files have been modified.");
inline const QString kWrongRegion = QStringLiteral(
    "This update is only for North American installations of Plankora.\r\nUpdate is cancelled; no files have been modified.");
inline const QString kAlreadyUpdated =
    QStringLiteral("This update is only for North American installations\r\nof Plankora 2.20 through 2.25.\r\n\r\n"
                   "Your version of Plankora is %1.\r\nUpdate is cancelled; no files have been modified.")
        .arg(plankoraRelease());
inline const QString kUnknownProducts = QStringLiteral(
    "Your existing Products file was not recognized. Please verify you are\r\nupdating a North American installation of "
    "Plankora 2.20 through 2.25.\r\n\r\nPlease contact Kestavorin support if you need assistance with this update.\r\n"
    "Update is cancelled; no files have been modified.");
inline const QString kFailedTitle = QStringLiteral("Unexpected Error!");
inline const QString kFailedStart =
    QStringLiteral("Plankora %1 update failed. The following files could not be updated successfully:").arg(plankoraRelease());
inline const QString kFailedEnd = QStringLiteral("All files will now revert to previous state.");
inline const QString kSuccess =
    QStringLiteral("Your installation of Plankora has been updated to version %1.").arg(plankoraRelease());
inline const QString kError = QStringLiteral(
    "An error occurred while attempting to update to Plankora %1.\r\nUpdate is cancelled; no files have been modified.")
                                   .arg(plankoraRelease());
inline const QString kReverted = QStringLiteral(
    "An error occurred while attempting to update to Plankora %1.\r\nUpdate is cancelled; the files it had changed are "
    "as they were before it.").arg(plankoraRelease());
inline const QString kCopyCause = QStringLiteral("The copy failed: %1.");
inline const QString kPutBack = QStringLiteral("These files had been replaced and have been put back as they were:");
inline const QString kRemovedAgain = QStringLiteral("These files were new with the update and have been removed again:");
inline const QString kNotPutBack = QStringLiteral(
    "An error occurred while attempting to update to Plankora %1.\r\nUpdate is cancelled, but these files could not "
    "be put back as they were:").arg(plankoraRelease());
inline const QString kKeptBackup = QStringLiteral("%1  (its backup is kept as %2)");
inline const QString kNewLeft = QStringLiteral("%1  (new with the update)");
inline const QString kMissingBackup = QStringLiteral("%1  (left as it is: its backup %2 is missing)");
inline const QString kNotOurs =
    QStringLiteral("%1  (left as it is: it was not there before the update, and it is not the update's copy)");
inline const QString kDamagedBackup = QStringLiteral("%1  (left as it is: its backup %2 cannot be shown to be whole)");
inline const QString kNotNew = QStringLiteral(
    "%1  (left as it is: it was not there before the update, but the update does not list it as new)");
inline const QString kNoBackup =
    QStringLiteral("%1  (it is the update's copy, and no backup of the file it replaced is kept in %2)");
inline const QString kNotPutBackEnd = QStringLiteral(
    "Once what stopped this is mended (room on the disk, the files' access), run Patchwell again from the update's "
    "folder (%1): it finishes the update, or puts these files back from the backups it keeps. Plankora does not start "
    "until then.");
inline const QString kRecordLeft = QStringLiteral(
    "An error occurred while attempting to update to Plankora %1.\r\nUpdate is cancelled. The installation's files are "
    "as they were before it, but Patchwell's record of the update (%2) and its backups in %3 are left. Once there is "
    "room on the disk, run Patchwell again from the update's folder: it removes them. Plankora does not start until "
    "then.").arg(plankoraRelease(), QStringLiteral("%1"), QStringLiteral("%2"));
inline const QString kJournalNotWritten =
    QStringLiteral("Patchwell could not write its record of the update (%1): %2.");
inline const QString kLeftEnd = QStringLiteral(
    "The files left as they are have nothing to be put back from: run Patchwell again from a whole copy of the update "
    "in %1, and it finishes the update. Plankora does not start until then.");
inline const QString kLinksNotPutBack =
    QStringLiteral("The catalogue links Glossmend added to the dealer database could not be put back: ");
inline const QString kLinksNotSaved =
    QStringLiteral("Before changing anything, Patchwell could not keep the catalogue links of the dealer database: ");
inline const QString kInterrupted =
    QStringLiteral("An earlier run of Patchwell stopped before it had finished updating Plankora to %1.");
inline const QString kJournalUnusable = QStringLiteral(
    "An earlier run of Patchwell stopped part way, and its record of what it had changed (%1) cannot be used: %2.");
inline const QString kUnreadableJournal = kJournalUnusable + QStringLiteral("\r\nUpdate is cancelled; this run has changed nothing.");
// The way out of a journal that cannot be used, where the backups in the
// update's folder account for every file.
inline const QString kPutBackFromBackups = QStringLiteral(
    "Patchwell can check each file of the installation against the backup it keeps in %1: every file that differs "
    "from its backup is put back from it, every file new with the update is removed again, and the record goes, so "
    "that Plankora starts as it was before that update. Put the files back now?");
inline const QString kStartAfresh = QStringLiteral(
    "Patchwell keeps no backup of that run in %1, and a run of this update makes every backup before it changes a "
    "file: that run had changed nothing. Patchwell can check the installation as for any update and make the update "
    "afresh. Update now?");
inline const QString kPutBackDeclined = QStringLiteral(
    "Plankora does not start until this is done: run Patchwell again from the update's folder (%1) and answer Yes.");
// The way out where the backups cannot put every file back but the
// update's own files are whole.
inline const QString kFinishFromUpdate = QStringLiteral(
    "The backups in %1 cannot put every file back as it was:%2\r\n\r\nThe update's own files in %3 are whole: "
    "Patchwell can finish the update from them, so that Plankora %4 starts. Update now?");
inline const QString kCannotCheck = QStringLiteral(
    "Patchwell can neither put every file back from the backups in %1 nor finish the update from its own files:");
inline const QString kCannotCheckEnd = QStringLiteral(
    "Run Patchwell again from %1, the folder that holds that run's backups, or from a whole copy of the update%2 "
    "(the update's own files finish it). Please contact Kestavorin support if you need assistance with this update.");
inline const QString kPutBackDone = QStringLiteral(
    "The files are as they were before that update, and Plankora starts again. To update it, run Patchwell again.");
inline const QString kLinksInTheWay = QStringLiteral(
    "Patchwell replaces, backs up and puts back no file through a symbolic link, and these are links:");
inline const QString kLinksInTheWayEnd = QStringLiteral(
    "Put the file or folder itself where each link is, and run Patchwell again.\r\n"
    "Update is cancelled; no files have been modified.");
inline const QString kAlreadyRunning = QStringLiteral(
    "Patchwell is already updating this installation of Plankora.\r\nUpdate is cancelled; no files have been modified.");
inline const QString kDamagedUpdate = QStringLiteral(
    "The update's own files are incomplete or damaged; please obtain the update again.");
}  // namespace messages

}  // namespace plankora::patchwell
