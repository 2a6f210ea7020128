#pragma once

#include "CReadWriteEasyReg.h"
#include "UpdateCourse.h"
#include "UpdateFiles.h"
#include "UpdateManifest.h"

#include "app/Release.h"
#include "core/config/FilePlacing.h"
#include "core/config/UpdateJournal.h"
#include "core/context/Prompter.h"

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
// What the run does is planned from what it finds (UpdatePlan.h) and
// carried out step by step (UpdateCourse.h); this class gathers the facts,
// does each step on the disk and tells the operator. Each file is replaced
// in one step (written beside it, then moved over it), and the run keeps a
// journal in the Program folder (UpdateJournal) from before its first
// change to its end; Plankora does not start while the journal is there. A
// run that finds the journal of one that was stopped finishes that update,
// or puts every file back, and says which; a journal that cannot be used
// takes the installation to a whole state only when asked first. Every run
// ends with the installation whole (each file as the release before had it,
// or as the update brings it, proven by size and SHA-256), or changes
// nothing and names the one step that gets there. Nothing is written,
// removed or given another access through a symbolic link.
class PatchwellRun : private UpdateWork {
public:
    using Target = patchwell::Target;
    using UpdateFile = patchwell::UpdateFile;
    static constexpr const auto& kFiles = kUpdateFiles;
    static constexpr const auto& kRetiredFiles = patchwell::kRetiredFiles;

    PatchwellRun(Prompter& prompter, PatchwellSettings settings, std::function<void(const QString&)> showStatus = {});
    ~PatchwellRun() override;

    // The whole run; true when the installation was updated. Every way out
    // ends with one message box.
    bool Run();

    // The steps, each usable on its own.
    bool FindPlankora();
    void makeFilesWriteable() override;
    bool CopyFileFromSUPPORTDIR(const QString& strFileName, const QString& strDestination);
    bool CreateShortCut(const QString& strFileName, const QString& strTargetPath);
    bool RunGlossmend();
    bool Verify_Files(QString& badFiles);
    bool Verify_Prog(QString& badFiles);
    bool VerifyFileBySize(const QString& strFileName, const QString& strExpectedFileSize);
    void removeRetiredFiles() override;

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
    // The folder of the start-menu entries, and the entry of a document.
    QString shortcutFolder() const;
    QString shortcutPath(const QString& document) const;
    // The documents the start menu has entries for.
    inline static const QStringList kShortcutDocuments{QStringLiteral("Plankora 2.21 User's Guide.pdf"),
                                                       QStringLiteral("Plankora 2.26 Release Notes.pdf")};

    // The desktop entry that opens a document.
    static QByteArray desktopEntry(const QString& name, const QString& document, const QString& workingFolder);

    // Whether a name of the manifest is one this update may write: a file of
    // the table, or a file below one of its folders, named without "..",
    // not absolute and without empty parts.
    static bool manifestNameAllowed(const QString& name);

    // Where the dealer database's catalogue links are kept during a run.
    QString dealerLinksBackupPath() const;

private:
    // What the run does on the disk, step by step (UpdateWork).
    UpdateFacts facts() override;
    JournalPlaces places() const override;
    std::array<QString, kRows> installedPaths() const override;
    void status(const QString& text) override { setStatus(text); }
    void pass(const char* moment) override;
    void clearLeftovers() override;
    bool checksBeforeUpdating() override;
    bool askFirst(const UpdatePlan& plan, const UpdateFacts& facts) override;
    void beginJournal(const QJsonObject& header, const std::vector<QJsonObject>& entries) override;
    void appendJournal(const QJsonObject& entry, const std::optional<QJsonObject>& header) override;
    void rewriteJournalHeader(const QJsonObject& header) override;
    bool removeJournal() override;
    Placed backUp(std::size_t row) override;
    Placed putBack(std::size_t row) override;
    Placed copyIn(std::size_t row) override;
    Placed removeNew(std::size_t row) override;
    void makeShortcuts() override;
    bool copiesChecked(QString& badFiles) override;
    bool runGlossmend(QString& problem) override;
    bool verifyInstalled(QString& badFiles) override { return Verify_Files(badFiles); }
    void verificationFailed(const QString& badFiles, bool withCopyCauses) override;
    void saveLinks() override;
    void putBackLinks() override;
    void removeBackup(std::size_t row) override;
    void removeLinksCopy() override;

    void setStatus(const QString& text);
    void passMoment(const char* moment) const;
    // The start-menu entry of the document (in the User folder), made
    // durable with the folders it is made in.
    Placed makeShortcut(const QString& document);
    // The entries of the start menu that are missing, made; the paths of
    // those made (what could not be made goes to entriesNotMade_).
    QStringList makeMissingShortcuts();
    // A file the update no longer needs (a retired file, a backup) removed;
    // what cannot be is named in the closing message.
    void removeUnneeded(const QString& path);
    // What the last write of the journal left beside it, kept for the
    // closing message.
    void noteLeftBesideJournal();
    // A job that failed once its new one was in place: what it left beside
    // it goes to leftoversNotCleared_, a change the disk did not confirm
    // (nothing left) to notConfirmed_.
    void noteFailedAfter(const Placed& placed);
    // What the closing message names after its text: the start-menu
    // entries not made, and what could not be removed.
    QString notDoneLines() const;
    bool readManifest();
    // The lines naming what is wrong with the update's own files; empty
    // when they are whole.
    QString payloadProblems();
    bool verifyCopies(QString& badFiles);
    void end(const QString& text, const QString& title, Prompter::Icon icon);
    bool lockInstallation();
    // The journal this run writes to: the one it found, or began.
    UpdateJournal& journal();
    // The places of the table's files that hold a symbolic link, a line each.
    QString linksInTheWay() const;
    // Why copies failed, a line each.
    QString copyCauses() const;
    // What stands at the row's place (or at its backup's, or in the
    // update's folder), told by its print.
    Print printOf(const QString& path, bool folder) const;
    // The print the manifest gives the row's file or folder; empty when it
    // lists none.
    QByteArray listedPrint(const UpdateFile& file) const;
    // What an interrupted move leaves beside a file or a folder, or a backup.
    void removeLeftovers();
    void removeBackupLeftovers();
    // Clears it beside one file (ClearLeftovers); what cannot be cleared is
    // kept for the closing message.
    void clearBeside(const QString& path, const QString& aside = {});

    // The closing message of the course.
    bool conclude(const CourseEnd& course);
    // The closing of a run that went as far as changing files.
    bool close(bool updated, const QString& before = {});
    // The closing message of a failed run: the installation's state, naming
    // the files put back, and any not put back with where their backups are.
    QString failureMessage() const;
    // The lists of the files put back and of those removed again, each
    // after its heading; empty when there are none.
    QString putBackLists() const;
    // The line naming why a file is left as it is.
    QString leftLine(std::size_t row, Blocked why) const;
    // The lines of the files a plan cannot put back.
    QString leftLines(const std::array<Blocked, kRows>& blocked) const;
    // The files a put-back keeps as they are though nothing tells whether
    // the update brought them, after their heading and a blank line; empty
    // when there are none.
    QString keptLines(const UpdatePlan& plan) const;
    // A journal that cannot be used, and why.
    QString refusedJournal(const UpdatePlan& plan, const UpdateFacts& facts) const;
    QString journalWhy(const UpdatePlan& plan, const UpdateFacts& facts) const;

    Prompter& prompter_;
    PatchwellSettings settings_;
    std::function<void(const QString&)> showStatus_;
    std::unique_ptr<CReadWriteEasyReg> registry_;
    std::optional<UpdateManifest> manifest_;
    QString manifestProblem_;  // why the manifest cannot be read

    QString supportDir_, programDir_, databaseDir_, userDir_, sharedDir_, continentCode_, installedVersion_;
    QString status_;
    class InstallationLock;
    std::unique_ptr<InstallationLock> lock_;
    std::optional<UpdateJournal> journal_;
    bool resumed_ = false;       // the run found a whole journal, or finishes an update from one it could not use
    QStringList copyProblems_;   // why copies of the update's files failed
    QStringList failedCopies_;   // the names of those files
    QStringList leftoversNotCleared_;  // what a run left beside a file that this one could not clear, and why
    QStringList entriesNotMade_;       // the start-menu entries this run could not make, and why
    QStringList notConfirmed_;         // changes made whose job the disk failed after, nothing left beside them
    QStringList notRemoved_;           // what the update no longer needs that could not be removed, and why
    QString journalNotRemoved_;  // why the journal could not be removed
    CourseEnd course_;           // how the course ended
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
inline const QString kJournalNotRemoved = QStringLiteral("Patchwell could not remove its record of the update (%1): %2.");
inline const QString kRecordNotRemoved = kJournalNotRemoved + QStringLiteral(
    " Run Patchwell again from the update's folder (%3): it removes it. Plankora does not start until then.");
inline const QString kKeptUntold = QStringLiteral(
    "Nothing shows whether these files were there before the update, so they are kept as they are (they may hold "
    "the dealer's own changes):");
inline const QString kLeftoversNotCleared = QStringLiteral(
    "Patchwell could not clear what was left beside these files; its next run clears it:");
inline const QString kNotConfirmed = QStringLiteral(
    "The disk failed after these files were in place; they are, as said here. Should the computer stop before the disk "
    "keeps every change, run Patchwell again from the update's folder (%1):");
inline const QString kEntriesNotMade = QStringLiteral(
    "Patchwell could not make these start-menu entries; run it again from the update's folder (%1), and it makes them:");
inline const QString kEntriesMade = QStringLiteral(
    "This update is only for North American installations\r\nof Plankora 2.20 through 2.25.\r\n\r\n"
    "Your version of Plankora is %1.\r\nUpdate is cancelled; Patchwell made only the start-menu entries it lacked:")
        .arg(plankoraRelease());
inline const QString kNotRemoved = QStringLiteral("Patchwell could not remove these files, which Plankora no longer needs:");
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
inline const QString kUntold = QStringLiteral(
    "%1  (left as it is: it has no backup, and without the update's list of its files nothing tells whether it is the update's copy)");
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
inline const QString kBackupNotMade =
    QStringLiteral("Before changing anything, Patchwell could not make a backup: %1.");
inline const QString kGlossmendFailed = QStringLiteral("Glossmend could not bring the maker's catalogue in: %1");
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
