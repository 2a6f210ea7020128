/*
 * Takes the program from launch to the splash and owns the application object from then on. Main()
 * claims the single-copy lock, looks for an unfinished update, creates the application object,
 * opens and upgrades the databases and calls the splash callback, in that order, so that a refused
 * start has opened no database. RunProductUpdate() and ReleaseApplication() are called later and
 * do nothing once the application object has gone.
 */
#include "Startup.h"

#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/config/UpdateJournal.h"
#include "core/context/WorkstationStores.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>

namespace plankora {

PlankoraProgram::PlankoraProgram(Prompter& prompter, SplashStep showSplash)
    : prompter_(prompter), showSplash_(std::move(showSplash)) {}

PlankoraProgram::~PlankoraProgram() {
    ReleaseApplication();
}

bool PlankoraProgram::claimSingleCopy() {
    // The lock names this process; one left by a copy that died is stale and
    // taken over.
    QDir().mkpath(configFolder());
    singleCopy_ = std::make_unique<QLockFile>(QDir(configFolder()).filePath(QStringLiteral("Plankora.lock")));
    // Zero turns off ageing by time, so a copy that has run for days keeps its lock; a lock whose
    // process has died still counts as stale.
    singleCopy_->setStaleLockTime(0);
    // Does not wait: a second copy is refused at once. A lock that was obtained stays in
    // singleCopy_ until the program object is destroyed.
    if (singleCopy_->tryLock(0))
        return true;
    singleCopy_.reset();
    return false;
}

QString PlankoraProgram::HalfUpdatedMessage(const QString& programFolder) {
    const auto journal = UpdateJournal::read(programFolder);
    if (!journal)
        return {};
    // The record's first line, when whole, names the folder of the backups.
    const QString folder = journal->header().value(QStringLiteral("update")).toString();
    // Carries its own leading blank and brackets, so the sentences below read correctly with or
    // without a folder.
    const QString named = folder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(folder);
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for a place to fill.
    if (journal->damaged())
        return QStringLiteral("Plankora cannot start: an update was begun on this installation and has not been finished, "
                              "and Patchwell's record of it (%1) is damaged, so the installation may hold new files and old "
                              "ones together.\n\nRun Patchwell again from the update's folder%2. It checks every file against "
                              "the backups it keeps there and the update's own files and, once you answer Yes, puts the "
                              "files back as they were or finishes the update; then Plankora starts again.")
            .arg(UpdateJournal::pathIn(programFolder), named);
    const QString release = journal->header().value(QStringLiteral("release")).toString();
    return QStringLiteral("Plankora cannot start: an update%1 was begun on this installation and has not been finished, so "
                          "it may hold new files and old ones together.\n\nRun Patchwell again from the update's folder%2 "
                          "(if it said that the disk was full, make room on it first). It finishes the update, or puts "
                          "every file back as it was; then Plankora starts again.")
        .arg(release.isEmpty() ? QString() : QStringLiteral(" to Plankora %1").arg(release),
             named);
}

bool PlankoraProgram::Main() {
    if (!claimSingleCopy()) {
        prompter_.message(QString::fromLatin1(kSecondCopyMessage), kAppTitle);
        return false;
    }
    // An installation the updater has not finished with may hold programs
    // and files of two releases: nothing is opened.
    const QString programFolder = GetDirectory(QStringLiteral("Program"));
    // Without a configured Program folder there is no place to look for a journal, and the start
    // goes on.
    if (!programFolder.isEmpty()) {
        const QString halfUpdated = HalfUpdatedMessage(programFolder);
        if (!halfUpdated.isEmpty()) {
            prompter_.message(halfUpdated, kAppTitle, Prompter::Icon::Critical);
            return false;
        }
    }
    // Created only after both refusals, so application() is still null when one of them ended the
    // start.
    app_ = std::make_unique<CApplication>(prompter_);

    try {
        app_->stores().OpenDatabases();
        if (!app_->Database().isOpen())
            return false;
        // A database the program cannot work with ends it as a failure.
        if (!app_->UpgradeDatabase())
            throw ProgramExit{1};
        // Stays inside the try block, so an error thrown while the splash is being set up is
        // reported like one from the databases.
        showSplash_(*app_);
    } catch (const std::exception& e) {
        EndAfterError(QString::fromLatin1(kStartErrorTitle), e);
        // The event loop is not running yet, so the exit() in EndAfterError() has no effect here;
        // the exception carries the status to main().
        throw ProgramExit{1};
    }
    return true;
}

void PlankoraProgram::EndAfterError(const QString& title, const std::exception& error) {
    // The dialog takes the splash's place; the splash going must not end the
    // program under the dialog before the operator has read it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    prompter_.unexpectedError(title, CError::descriptionOf(error), false);
    if (app_)
        app_->stores().CloseDatabases();
    // Leaves a running event loop with status 1, which serves errors that come after Main() has
    // returned.
    QCoreApplication::exit(1);
}

void PlankoraProgram::RunProductUpdate() {
    if (!app_)
        return;
    const auto outcome = RunAndWaitForOutcome(app_->ProgramPath() + QStringLiteral("Stockmend"));
    // A Stockmend that is not there gives no outcome, and the start goes on without a message.
    if (!outcome)
        return;
    // The crash flag is checked along with each status, so a number left by a crashed run is not
    // read as one of Stockmend's own. Status 3 shows the error text alone as critical, 5 and 6
    // show it alone as a warning, and another one, say 4, is wrapped in the general text with
    // "(exit status 4)".
    if (outcome->crashed || outcome->exitCode != 0) {
        const QString error = outcome->errors.trimmed();
        if (!outcome->crashed && outcome->exitCode == kStockmendUpgradeFailed)
            prompter_.message(error, QStringLiteral("Critical Error"), Prompter::Icon::Critical);
        else if (!outcome->crashed && (outcome->exitCode == kStockmendOlderCatalogue || outcome->exitCode == kStockmendCatalogueRefused))
            prompter_.message(error, QStringLiteral("Catalogue Update"), Prompter::Icon::Warning);
        else
            prompter_.message(QStringLiteral("The catalogue update (Stockmend) did not finish%1, so the maker's latest changes may be "
                                             "missing from your catalogue. What it changed before that stays.\n\n%2")
                                  .arg(outcome->crashed ? QStringLiteral(": it ended unexpectedly")
                                                        : QStringLiteral(" (exit status %1)").arg(outcome->exitCode),
                                       error),
                              kAppTitle, Prompter::Icon::Warning);
    }
    // Independent of the exit status: a failed run that printed a report has it shown after its
    // message.
    if (!outcome->output.trimmed().isEmpty())
        prompter_.showReport(outcome->output, QStringLiteral("Catalogue Update"));
}

// A second call finds app_ null and does nothing, so the destructor can repeat an earlier release.
void PlankoraProgram::ReleaseApplication() { app_.reset(); }

}  // namespace plankora
