#include "PatchwellRun.h"

#include "FileUtilsPlus.h"

#include "core/config/DealerLocation.h"
#include "core/config/FilePlacing.h"
#include "core/config/IniFile.h"
#include "core/schema/CatalogueLinks.h"
#include "core/schema/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace plankora::patchwell {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPlankoraKey = QStringLiteral("Software\\Kestavorin\\Plankora");
const QString kMakerKey = QStringLiteral("Software\\Kestavorin");
const QString kRelease = plankoraRelease();

// An installation folder must be an absolute path to an existing folder.
bool usableFolder(const QString& folder) {
    const QFileInfo info(folder);
    return !folder.isEmpty() && info.isAbsolute() && info.isDir();
}

// A table row's file or folder is there (a link is neither).
bool entryExists(const QString& path, bool folder) {
    return KindOf(path) == (folder ? PathKind::Folder : PathKind::File);
}

Placed replaceEntry(const QString& from, const QString& to, bool folder, const Checkpoint& at, const WriteFault& fault) {
    return folder ? ReplaceFolder(from, to, at, fault) : ReplaceFile(from, to, at, fault);
}

// The size and SHA-256 of a file (of each file of a folder), as a journal
// keeps a claim; empty when it cannot be read.
QJsonObject claimOf(const QString& path, bool folder) {
    const auto fileClaim = [](const QString& file) {
        const QByteArray hash = sha256Of(file);
        return hash.isEmpty() ? QJsonObject{}
                              : QJsonObject{{QStringLiteral("size"), static_cast<double>(QFileInfo(file).size())},
                                            {QStringLiteral("sha256"), QString::fromLatin1(hash)}};
    };
    if (!folder)
        return fileClaim(path);
    QJsonArray files;
    for (const QString& file : FilesBelow(path)) {
        QJsonObject claim = fileClaim(QDir(path).filePath(file));
        if (claim.isEmpty())
            return {};
        claim.insert(QStringLiteral("path"), file);
        files.append(claim);
    }
    return QJsonObject{{QStringLiteral("files"), files}};
}

// Makes the folder and those above it that are missing, each made
// durable in the folder above it; false when that cannot be done.
bool makeFolders(const QString& folder) {
    QStringList made;
    for (QString f = QDir::cleanPath(folder); !QFileInfo(f).isDir(); f = QFileInfo(f).absolutePath()) {
        if (made.contains(f) || f == QFileInfo(f).absolutePath())
            return false;
        made.prepend(f);
    }
    for (const QString& f : made)
        if (!QDir().mkdir(f) || !SyncFolder(QFileInfo(f).absolutePath()))
            return false;
    return true;
}

// One line of a file list in a message.
QString listLine(const QString& text) { return kCrLf + QStringLiteral("    -  ") + text; }

QString listLines(const QStringList& texts) {
    QString lines;
    for (const QString& text : texts)
        lines += listLine(text);
    return lines;
}

// Quotes one argument of a desktop entry's Exec line: inside double quotes
// with " ` $ \ escaped, then the entry's own escape of "\" and of "%".
QString execArgument(const QString& argument) {
    QString quoted;
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

// A value of a desktop entry on one line.
QString entryValue(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

}  // namespace

PatchwellRun::PatchwellRun(Prompter& prompter, PatchwellSettings settings, std::function<void(const QString&)> showStatus)
    : prompter_(prompter), settings_(std::move(settings)), showStatus_(std::move(showStatus)) {
    if (settings_.iniPath.isEmpty())
        settings_.iniPath = iniFilePath();
    if (settings_.keyFolder.isEmpty())
        settings_.keyFolder = configFolder();
    if (settings_.applicationsFolder.isEmpty())
        settings_.applicationsFolder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
}

PatchwellRun::~PatchwellRun() = default;

// One run at a time on an installation: a lock the system keeps on the
// Program folder for this process. It goes with the process however that
// ends, so a run that was stopped leaves no lock behind.
class PatchwellRun::InstallationLock {
public:
    // The lock, or nothing: `held` says whether another run holds it (a
    // folder that cannot be locked is no other run's: the update finds out
    // what is wrong with it before it changes anything).
    static std::unique_ptr<InstallationLock> take(const QString& folder, bool& held) {
        held = false;
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            held = errno == EWOULDBLOCK;
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<InstallationLock>(new InstallationLock(fd));
    }
    ~InstallationLock() { ::close(fd_); }
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

private:
    explicit InstallationLock(int fd) : fd_(fd) {}
    int fd_;
};

void PatchwellRun::setStatus(const QString& text) {
    status_ = text;
    if (showStatus_)
        showStatus_(text);
}

void PatchwellRun::passMoment(const char* moment) const {
    if (settings_.at)
        settings_.at(moment);
}

void PatchwellRun::pass(const char* moment) { passMoment(moment); }

void PatchwellRun::end(const QString& text, const QString& title, Prompter::Icon icon) {
    // A run that found an interrupted update begins each message by saying
    // so, and ends it naming what an earlier run left that it could not clear.
    QString told = (resumed_ ? messages::kInterrupted.arg(kRelease) + kCrLf + text : text) + notDoneLines();
    if (!leftoversNotCleared_.isEmpty())
        told += kCrLf + kCrLf + messages::kLeftoversNotCleared + listLines(leftoversNotCleared_);
    prompter_.message(told, title, icon);
}

bool PatchwellRun::lockInstallation() {
    // A lock file an earlier Patchwell kept there: one a run left that was
    // stopped is stale and goes; one a running Patchwell holds is its.
    const QString earlier = programDir_ + QStringLiteral("Patchwell.lock");
    if (PathPresent(earlier)) {
        QLockFile old(earlier);
        old.setStaleLockTime(0);
        if (!old.tryLock(0))
            return old.error() != QLockFile::LockFailedError;
        old.unlock();
    }
    bool held = false;
    lock_ = InstallationLock::take(programDir_, held);
    return !held;
}

bool PatchwellRun::Run() {
    using namespace messages;
    const auto info = Prompter::Icon::Information;
    TimeOut(settings_.firstPause);
    supportDir_ = folderText(QFileInfo(settings_.updateFolder).absoluteFilePath());

    setStatus(QStringLiteral("Gathering System Information..."));
    if (!FindPlankora()) {
        end(kNotFound, kTitle, info);
        return false;
    }
    if (continentCode_ != QLatin1String("1")) {
        end(kWrongRegion, kTitle, info);
        return false;
    }
    // Without a shared folder the workgroup file would go to the root folder.
    if (!usableFolder(sharedDir_)) {
        end(kNotFound, kTitle, info);
        return false;
    }
    // One run at a time on an installation; the lock goes with the run.
    if (!lockInstallation()) {
        end(kAlreadyRunning, kTitle, info);
        return false;
    }
    struct Unlock {
        std::unique_ptr<InstallationLock>& lock;
        ~Unlock() { lock.reset(); }
    } unlock{lock_};

    setStatus(QStringLiteral("Determining Plankora version to update..."));
    // Nothing is replaced, backed up or put back through a link: a link in
    // a file's place would have the update write where it leads.
    if (const QString links = linksInTheWay(); !links.isEmpty()) {
        end(kLinksInTheWay + links + kCrLf + kLinksInTheWayEnd, kTitle, Prompter::Icon::Critical);
        return false;
    }
    return conclude(runCourse(*this));
}

// ---- What the run finds ----

Print PatchwellRun::printOf(const QString& path, bool folder) const {
    switch (KindOf(path)) {
    case PathKind::Missing: return Print::missing();
    case PathKind::File:
        if (folder)
            return Print::other();
        break;
    case PathKind::Folder:
        if (!folder)
            return Print::other();
        break;
    default: return Print::other();
    }
    const QJsonObject claim = claimOf(path, folder);
    if (claim.isEmpty())
        return Print::other();
    return Print::of(QJsonDocument(claim).toJson(QJsonDocument::Compact));
}

QByteArray PatchwellRun::listedPrint(const UpdateFile& file) const {
    if (!manifest_)
        return {};
    const auto claim = [](const UpdateManifest::File& entry) {
        return QJsonObject{{QStringLiteral("size"), static_cast<double>(entry.size)},
                           {QStringLiteral("sha256"), QString::fromLatin1(entry.sha256)}};
    };
    QJsonObject print;
    if (!file.folder) {
        const UpdateManifest::File* entry = manifest_->file(QString::fromUtf8(file.name));
        if (!entry)
            return {};
        print = claim(*entry);
    } else {
        // A folder's files in the order FilesBelow gives them.
        QStringList names = shippedNames(file);
        if (names.isEmpty())
            return {};
        const qsizetype prefix = QString::fromUtf8(file.name).size() + 1;
        std::map<QString, QJsonObject> below;
        for (const QString& name : names) {
            QJsonObject c = claim(*manifest_->file(name));
            c.insert(QStringLiteral("path"), name.mid(prefix));
            below[name.mid(prefix)] = c;
        }
        QJsonArray files;
        for (const auto& [path, c] : below)
            files.append(c);
        print = QJsonObject{{QStringLiteral("files"), files}};
    }
    return QJsonDocument(print).toJson(QJsonDocument::Compact);
}

JournalPlaces PatchwellRun::places() const {
    return {kRelease, supportDir_, programDir_, userDir_, databaseDir_, sharedDir_};
}

std::array<QString, kRows> PatchwellRun::installedPaths() const {
    std::array<QString, kRows> paths;
    for (std::size_t i = 0; i < kRows; ++i)
        paths[i] = installedPath(kFiles[i]);
    return paths;
}

UpdateFacts PatchwellRun::facts() {
    UpdateFacts f;
    journal_.reset();
    if (const auto found = UpdateJournal::read(programDir_))
        readJournal(*found, places(), installedPaths(), f);

    // A manifest naming anything the update may not write is no list to
    // finish from.
    f.manifestUsable = readManifest() &&
                       std::all_of(manifest_->files.begin(), manifest_->files.end(),
                                   [](const UpdateManifest::File& entry) { return manifestNameAllowed(entry.name); });
    if (f.manifestUsable) {
        for (const QString& line : payloadProblems().split(kCrLf, Qt::SkipEmptyParts))
            f.updateProblems << line.mid(QStringLiteral("    -  ").size());
    } else {
        f.updateProblems << (manifestProblem_.isEmpty() ? kManifestName : manifestProblem_);
    }
    for (std::size_t i = 0; i < kRows; ++i) {
        const UpdateFile& file = kFiles[i];
        FileFacts& x = f.files[i];
        x.installed = printOf(installedPath(file), file.folder);
        x.backup = printOf(backupPath(file), file.folder);
        if (!file.shipped)
            continue;
        x.update = printOf(supportDir_ + QString::fromUtf8(file.name), file.folder);
        if (f.manifestUsable) {
            x.listed = listedPrint(file);
            x.listedNew = manifest_->isNew(QString::fromUtf8(file.name));
        }
    }
    f.linksCopy = entryExists(dealerLinksBackupPath(), false);
    const QString program = programDir_ + QStringLiteral("Plankora");
    f.programOfEarlierRelease = Exist(program) == -1 && GetFileVersion(program) != kRelease;
    return f;
}

void PatchwellRun::clearLeftovers() {
    // What a run leaves beside a file under a name only a job here gives (a
    // partial copy, the journal's half-written one, the file it replaced
    // under a second name, a folder moved aside) is cleared by the next run
    // whether or not a journal is left: a run that could not remove one may
    // have ended. With nothing in the file's place, an old one goes back (a
    // run stopped between two moves). What cannot be cleared is named in the
    // closing message, and the run after clears it.
    leftoversNotCleared_.clear();
    notConfirmed_.clear();
    clearBeside(UpdateJournal::pathIn(programDir_));
    removeLeftovers();
    removeBackupLeftovers();
    for (const QString& document : kShortcutDocuments)
        clearBeside(shortcutPath(document));
}

void PatchwellRun::clearBeside(const QString& path, const QString& aside) {
    if (const Placed cleared = ClearLeftovers(path, aside); !cleared && !leftoversNotCleared_.contains(cleared.problem()))
        leftoversNotCleared_ << cleared.problem();
}

bool PatchwellRun::checksBeforeUpdating() {
    using namespace messages;
    const auto info = Prompter::Icon::Information;
    if (!readManifest()) {
        end(kDamagedUpdate + (manifestProblem_.isEmpty() ? QString() : listLine(manifestProblem_)) + kCrLf +
                QStringLiteral("Update is cancelled; no files have been modified."),
            kTitle, Prompter::Icon::Critical);
        return false;
    }
    const QString program = programDir_ + QStringLiteral("Plankora");
    if (Exist(program) != -1) {
        end(kNotFound, kTitle, info);
        return false;
    }
    installedVersion_ = GetFileVersion(program);
    if (installedVersion_ == manifest_->release) {
        // An update that could not make a start-menu entry said so: the
        // entries missing are made now.
        const QStringList made = makeMissingShortcuts();
        end(made.isEmpty() ? kAlreadyUpdated : kEntriesMade + listLines(made), kTitle, info);
        return false;
    }
    if (!manifest_->acceptedVersions.contains(installedVersion_)) {
        end(kNotFound, kTitle, info);
        return false;
    }

    const QString products = databaseDir_ + QStringLiteral("ProdXLT.stm");
    if (Exist(products) != -1) {
        end(kUnknownProducts, kTitle, info);
        return false;
    }
    QString unit = QStringLiteral("B");
    const QString size = GetFileSize(products, unit);
    bool known = false;
    for (qint64 accepted : manifest_->productSizes)
        known = known || size == QString::number(accepted) + QStringLiteral("B");
    if (!known) {
        end(kUnknownProducts, kTitle, info);
        return false;
    }
    // Every name of the manifest must be one the update may write, and every
    // shipped file must be in the update folder with the size and SHA-256 the
    // manifest gives, before anything in the installation changes.
    if (const QString bad = payloadProblems(); !bad.isEmpty()) {
        end(kDamagedUpdate + bad + kCrLf + QStringLiteral("Update is cancelled; no files have been modified."), kTitle,
            Prompter::Icon::Critical);
        return false;
    }
    return true;
}

QString PatchwellRun::journalWhy(const UpdatePlan& plan, const UpdateFacts& facts) const {
    return plan.refusal.isEmpty() ? facts.journalProblem : plan.refusal;
}

QString PatchwellRun::refusedJournal(const UpdatePlan& plan, const UpdateFacts& facts) const {
    return messages::kUnreadableJournal.arg(UpdateJournal::pathIn(programDir_), journalWhy(plan, facts));
}

bool PatchwellRun::askFirst(const UpdatePlan& plan, const UpdateFacts& facts) {
    using namespace messages;
    QString offer;
    switch (plan.way) {
    case Way::Afresh: offer = kStartAfresh.arg(supportDir_); break;
    case Way::PutBack: offer = keptLines(plan) + kPutBackFromBackups.arg(supportDir_); break;
    case Way::Finish: offer = kFinishFromUpdate.arg(supportDir_, leftLines(plan.backBlocked), supportDir_, kRelease); break;
    default: return true;
    }
    const QString asked = kJournalUnusable.arg(UpdateJournal::pathIn(programDir_), journalWhy(plan, facts)) + kCrLf + kCrLf + offer;
    if (prompter_.ask(asked, kTitle, Prompter::Buttons::YesNo, Prompter::Icon::Warning) == Prompter::Answer::Yes) {
        // Finishing from the update's own files is the update this run makes.
        resumed_ = plan.way == Way::Finish;
        return true;
    }
    end(refusedJournal(plan, facts) + kCrLf + kCrLf + kPutBackDeclined.arg(supportDir_), kTitle, Prompter::Icon::Critical);
    return false;
}

// ---- The journal ----

UpdateJournal& PatchwellRun::journal() {
    if (!journal_) {
        journal_ = UpdateJournal::read(programDir_);
        if (!journal_)
            throw UpdateJournal::WriteFailed(UpdateJournal::pathIn(programDir_), QStringLiteral("it is not there"));
        journal_->setWriteFault(settings_.fault);
    }
    return *journal_;
}

void PatchwellRun::beginJournal(const QJsonObject& header, const std::vector<QJsonObject>& entries) {
    journal_.reset();
    journal_ = UpdateJournal::begin(programDir_, header, entries, settings_.at, settings_.fault);
    noteLeftBesideJournal();
}

void PatchwellRun::appendJournal(const QJsonObject& entry, const std::optional<QJsonObject>& header) {
    if (header)
        journal().append(entry, *header, settings_.at);
    else
        journal().append(entry, settings_.at);
    noteLeftBesideJournal();
}

void PatchwellRun::rewriteJournalHeader(const QJsonObject& header) {
    journal().rewriteHeader(header, settings_.at);
    noteLeftBesideJournal();
}

void PatchwellRun::noteLeftBesideJournal() { noteFailedAfter(journal().takeFailedAfter()); }

void PatchwellRun::noteFailedAfter(const Placed& placed) {
    if (!placed.inPlace())
        return;
    // What stands beside it is named, and the next run clears it; a change
    // the disk did not confirm, with nothing left, is told as that.
    QStringList& list = placed.leftBeside().isEmpty() ? notConfirmed_ : leftoversNotCleared_;
    if (!list.contains(placed.problem()))
        list << placed.problem();
}

bool PatchwellRun::removeJournal() {
    if (!journal_) {
        journal_ = UpdateJournal::read(programDir_);
        if (!journal_)
            return true;
    }
    // A journal gone from its folder is removed, also where the disk did not
    // confirm it: should it come back (the machine stopped), it is what a
    // run stopped before the removal leaves, and the next run ends it.
    const Placed removed = journal_->remove(settings_.at);
    if (!removed && UpdateJournal::existsIn(programDir_)) {
        journalNotRemoved_ = removed.problem();
        return false;
    }
    journal_.reset();
    return true;
}

// ---- The files ----

Placed PatchwellRun::backUp(std::size_t row) {
    const UpdateFile& f = kFiles[row];
    return replaceEntry(installedPath(f), backupPath(f), f.folder, settings_.at, settings_.fault);
}

Placed PatchwellRun::putBack(std::size_t row) {
    // Put back beside and moved in, never removed first: where that cannot
    // be done the file stays as it is.
    const UpdateFile& f = kFiles[row];
    const QString path = installedPath(f);
    const QString own = targetFolder(f.target) + QString::fromUtf8(f.name);
    Placed back = replaceEntry(backupPath(f), path, f.folder, settings_.at, settings_.fault);
    // Back in its place, the job failing after: it is put back, and what
    // the disk holds beside it is told (the next run clears what is left).
    if (back.inPlace()) {
        noteFailedAfter(back);
        back = {};
    }
    // A new copy under the file's own name beside the one it had under
    // another letter case goes with the put-back.
    if (back && own != path && PathPresent(own))
        back = RemovePath(own);
    return back;
}

Placed PatchwellRun::copyIn(std::size_t row) {
    const UpdateFile& f = kFiles[row];
    const QString name = QString::fromUtf8(f.name);
    const QString installed = installedPath(f);
    // A file kept under another letter case is replaced under its own name:
    // the old one goes once the new one is in place.
    if (!CopyFileFromSUPPORTDIR(name, targetFolder(f.target))) {
        failedCopies_ << name;
        return Placed::refused(copyProblems_.isEmpty() ? QString() : copyProblems_.last());
    }
    if (QFileInfo(installed).fileName() != name && entryExists(installed, f.folder))
        RemovePath(installed);
    return {};
}

Placed PatchwellRun::removeNew(std::size_t row) {
    const Placed removed = RemovePath(installedPath(kFiles[row]));
    if (removed)
        passMoment("removed");
    return removed;
}

void PatchwellRun::makeShortcuts() {
    for (const QString& document : kShortcutDocuments) {
        const Placed made = makeShortcut(document);
        if (made.inPlace())
            noteFailedAfter(made);
        else if (!made)
            entriesNotMade_ << QStringLiteral("%1: %2").arg(shortcutPath(document), made.problem());
    }
}

QStringList PatchwellRun::makeMissingShortcuts() {
    QStringList made;
    for (const QString& document : kShortcutDocuments) {
        if (PathPresent(shortcutPath(document)))
            continue;
        const Placed entry = makeShortcut(document);
        if (entry || entry.inPlace())
            made << shortcutPath(document);
        if (entry.inPlace())
            noteFailedAfter(entry);
        else if (!entry)
            entriesNotMade_ << QStringLiteral("%1: %2").arg(shortcutPath(document), entry.problem());
    }
    return made;
}

bool PatchwellRun::copiesChecked(QString& badFiles) { return verifyCopies(badFiles); }

bool PatchwellRun::runGlossmend(QString& problem) {
    // Glossmend merges the new catalogue; a run that cannot start or does
    // not succeed fails the update, with what it said of why.
    const RunResult ran = RunAndWait(programDir_ + QStringLiteral("Glossmend"));
    passMoment("glossmend-ended");
    if (!ran.succeeded())
        problem = ran.errorOutput.trimmed();
    return ran.succeeded();
}

bool PatchwellRun::RunGlossmend() {
    QString problem;
    return runGlossmend(problem);
}

void PatchwellRun::verificationFailed(const QString& badFiles, bool withCopyCauses) {
    prompter_.message(messages::kFailedStart + badFiles + (withCopyCauses ? copyCauses() : QString()) + kCrLf + messages::kFailedEnd,
                      messages::kFailedTitle, Prompter::Icon::Critical);
}

void PatchwellRun::removeBackup(std::size_t row) {
    // A link where a backup goes is removed as a link; something else in
    // its place (a folder where a file's backup goes) is no backup.
    const QString backup = backupPath(kFiles[row]);
    if (entryExists(backup, kFiles[row].folder) || KindOf(backup) == PathKind::Link) {
        removeUnneeded(backup);
        passMoment("removed");
    }
}

void PatchwellRun::removeLinksCopy() { removeUnneeded(dealerLinksBackupPath()); }

void PatchwellRun::removeBackupLeftovers() {
    // A link where a backup goes is none.
    for (const auto& f : kFiles) {
        clearBeside(backupPath(f), f.folder ? OldFolderName(backupPath(f)) : QString());
        if (KindOf(backupPath(f)) == PathKind::Link)
            RemovePath(backupPath(f));
    }
    clearBeside(dealerLinksBackupPath());
    if (KindOf(dealerLinksBackupPath()) == PathKind::Link)
        RemovePath(dealerLinksBackupPath());
}

void PatchwellRun::removeLeftovers() {
    for (const auto& f : kFiles)
        for (const QString& path : {installedPath(f), targetFolder(f.target) + QString::fromUtf8(f.name)})
            clearBeside(path, f.folder ? OldFolderName(path) : QString());
}

QString PatchwellRun::linksInTheWay() const {
    QStringList links;
    for (const auto& f : kFiles)
        for (const QString& path : {installedPath(f), targetFolder(f.target) + QString::fromUtf8(f.name)})
            if (KindOf(path) == PathKind::Link && !links.contains(path))
                links << path;
    QString text;
    for (const QString& link : links)
        text += listLine(link);
    return text;
}

bool PatchwellRun::FindPlankora() {
    try {
        setStatus(QStringLiteral("Searching for Plankora..."));
        if (!registry_)
            registry_ = std::make_unique<CReadWriteEasyReg>(prompter_, settings_.keyFolder);
        bool found = registry_->OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, kPlankoraKey);

        const IniFile ini(settings_.iniPath);
        for (const auto& [key, folder] : {std::pair{QStringLiteral("User"), &userDir_},
                                          std::pair{QStringLiteral("Program"), &programDir_},
                                          std::pair{QStringLiteral("Database"), &databaseDir_}}) {
            const QString text = ini.read(QStringLiteral("Directories"), key).trimmed();
            if (text.isEmpty()) {
                folder->clear();
                found = false;
            } else {
                *folder = folderText(text);
                if (!usableFolder(*folder))
                    found = false;
            }
        }
        setStatus(QStringLiteral("Plankora installation found."));

        continentCode_.clear();
        sharedDir_.clear();
        if (registry_->OpenRegistry(CReadWriteEasyReg::HKEY_LOCAL_MACHINE, kMakerKey)) {
            const QVariant continent = registry_->GetValue(QStringLiteral("Continent"));
            continentCode_ = continent.typeId() == QMetaType::QString ? continent.toString() : QString();
            const QVariant shared = registry_->GetValue(QStringLiteral("KVSharedPath"));
            const QString sharedText = shared.typeId() == QMetaType::QString ? shared.toString().trimmed() : QString();
            if (!sharedText.isEmpty())
                sharedDir_ = folderText(sharedText);
        }
        return found;
    } catch (const std::exception&) {
        return false;
    }
}

bool PatchwellRun::readManifest() {
    manifestProblem_.clear();
    manifest_ = UpdateManifest::read(supportDir_ + kManifestName, &manifestProblem_);
    if (manifest_ && manifest_->release != kRelease)
        manifestProblem_ = QStringLiteral("%1 is the list of an update to Plankora %2").arg(supportDir_ + kManifestName, manifest_->release);
    return manifest_ && manifest_->release == kRelease;
}

bool PatchwellRun::manifestNameAllowed(const QString& name) {
    // A name that could lead out of its place is refused whatever it names.
    if (name.contains(QStringLiteral("..")) || name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.contains(QString()) || parts.contains(QStringLiteral(".")))
        return false;
    for (const auto& f : kFiles) {
        if (!f.shipped || parts.first().compare(QString::fromUtf8(f.name), Qt::CaseInsensitive) != 0)
            continue;
        return f.folder ? parts.size() > 1 : parts.size() == 1;
    }
    return false;
}

// Every name of the manifest must be one the update may write, and every
// shipped file must be in the update folder with the size and SHA-256 the
// manifest gives, before anything in the installation changes.
QString PatchwellRun::payloadProblems() {
    QString bad;
    for (const auto& entry : manifest_->files)
        if (!manifestNameAllowed(entry.name))
            bad += listLine(entry.name);
    if (!bad.isEmpty())
        return bad;
    for (const auto& f : kFiles) {
        if (!f.shipped)
            continue;
        const QString name = QString::fromUtf8(f.name);
        const QStringList names = shippedNames(f);
        if (names.isEmpty())
            bad += listLine(name);
        for (const QString& shipped : names) {
            const QString path = supportDir_ + shipped;
            const UpdateManifest::File* entry = manifest_->file(shipped);
            if (!entry || Exist(path) != -1 || QFileInfo(path).size() != entry->size || sha256Of(path) != entry->sha256)
                bad += listLine(shipped);
        }
        // A folder is copied whole: a file the manifest does not list would
        // arrive unchecked.
        if (f.folder) {
            for (const QString& present : FilesBelow(supportDir_ + name)) {
                const QString shipped = name + QLatin1Char('/') + present;
                if (!manifest_->file(shipped))
                    bad += listLine(shipped);
            }
        }
    }
    return bad;
}

QString PatchwellRun::targetFolder(Target target) const {
    switch (target) {
    case Target::Program: return programDir_;
    case Target::User: return userDir_;
    case Target::Database: return databaseDir_;
    case Target::Shared: return sharedDir_;
    }
    return {};
}

QString PatchwellRun::installedPath(const UpdateFile& file) const {
    const QString folder = targetFolder(file.target);
    const QString name = QString::fromUtf8(file.name);
    if (!PathPresent(folder + name)) {
        for (const auto& entry : QDir(folder).entryList((file.folder ? QDir::Dirs : QDir::Files) | QDir::Hidden |
                                                         QDir::NoDotAndDotDot))
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return folder + entry;
    }
    return folder + name;
}

QString PatchwellRun::backupPath(const UpdateFile& file) const {
    return supportDir_ + QString::fromUtf8(file.name) + QStringLiteral(".bak");
}

QString PatchwellRun::dealerLinksBackupPath() const { return supportDir_ + QStringLiteral("CatalogueLink.bak"); }

QStringList PatchwellRun::shippedNames(const UpdateFile& file) const {
    const QString name = QString::fromUtf8(file.name);
    if (!file.folder)
        return {name};
    QStringList names;
    if (manifest_) {
        const QString prefix = name + QLatin1Char('/');
        for (const auto& entry : manifest_->files)
            if (entry.name.startsWith(prefix, Qt::CaseInsensitive) && entry.name.size() > prefix.size())
                names << entry.name;
    }
    return names;
}

void PatchwellRun::saveLinks() {
    QString problem;
    const auto location = dealerDatabaseLocation(databaseDir_, &problem);
    if (!location)
        throw std::runtime_error(problem.toStdString());
    auto dealer = schema::openDatabase(schema::Kind::Dealer, *location);
    const QByteArray rows = schema::readCatalogueLinkRows(dealer).toJson();
    dealer.close();
    if (const Placed written = WriteFileSafely(dealerLinksBackupPath(), rows, settings_.at, settings_.fault); !written)
        throw std::runtime_error(written.problem().toStdString());
}

void PatchwellRun::putBackLinks() {
    QFile file(dealerLinksBackupPath());
    if (!entryExists(dealerLinksBackupPath(), false))
        throw std::runtime_error(QStringLiteral("its copy %1 is missing").arg(dealerLinksBackupPath()).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1 cannot be read").arg(dealerLinksBackupPath()).toStdString());
    const auto saved = schema::CatalogueLinkRows::fromJson(file.readAll());
    if (!saved)
        throw std::runtime_error(QStringLiteral("%1 is damaged").arg(dealerLinksBackupPath()).toStdString());
    QString problem;
    const auto location = dealerDatabaseLocation(databaseDir_, &problem);
    if (!location)
        throw std::runtime_error(problem.toStdString());
    auto dealer = schema::openDatabase(schema::Kind::Dealer, *location);
    schema::putBackCatalogueLinkRows(dealer, *saved);
    dealer.close();
    passMoment("dealer-links-put-back");
}

void PatchwellRun::makeFilesWriteable() {
    for (const auto& f : kFiles) {
        const QString path = installedPath(f);
        if (!f.folder) {
            RemoveFileAttribute(path, ReadOnly);
            continue;
        }
        if (entryExists(path, true))
            for (const QString& file : FilesBelow(path))
                RemoveFileAttribute(QDir(path).filePath(file), ReadOnly);
    }
}

bool PatchwellRun::CopyFileFromSUPPORTDIR(const QString& strFileName, const QString& strDestination) {
    const QString from = supportDir_ + strFileName;
    const Placed copied = replaceEntry(from, strDestination + strFileName, QFileInfo(from).isDir(), settings_.at, settings_.fault);
    if (!copied && !copyProblems_.contains(copied.problem()))
        copyProblems_ << copied.problem();
    return static_cast<bool>(copied);
}

QString PatchwellRun::shortcutFolder() const {
    return QDir(settings_.applicationsFolder).filePath(QStringLiteral("Kestavorin/Plankora"));
}

QString PatchwellRun::shortcutPath(const QString& document) const {
    return QDir(shortcutFolder()).filePath(document.left(document.size() - 4) + QStringLiteral(".desktop"));
}

QByteArray PatchwellRun::desktopEntry(const QString& name, const QString& document, const QString& workingFolder) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + entryValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Exec=xdg-open ") + execArgument(document) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + entryValue(workingFolder) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\nCategories=Office;Documentation;\n");
    return text.toUtf8();
}

bool PatchwellRun::CreateShortCut(const QString& strFileName, const QString& strTargetPath) {
    const QString folder = shortcutFolder();
    if (!makeFolders(folder))
        return false;
    const QString name = strFileName.left(strFileName.size() - 4);
    return static_cast<bool>(WriteFileSafely(shortcutPath(strFileName),
                                             desktopEntry(name, strTargetPath + QLatin1Char('/') + strFileName, strTargetPath),
                                             {}, settings_.fault));
}

Placed PatchwellRun::makeShortcut(const QString& document) {
    const QString folder = shortcutFolder();
    if (!makeFolders(folder))
        return Placed::refused(QStringLiteral("the folder %1 cannot be made").arg(folder));
    const QString documents = userDir_.chopped(1);
    return WriteFileSafely(shortcutPath(document),
                           desktopEntry(document.left(document.size() - 4), documents + QLatin1Char('/') + document, documents),
                           {}, settings_.fault);
}

bool PatchwellRun::verifyCopies(QString& badFiles) {
    badFiles.clear();
    for (const auto& f : kFiles) {
        if (!f.shipped)
            continue;
        for (const QString& name : shippedNames(f)) {
            const UpdateManifest::File* entry = manifest_->file(name);
            if (!entry || sha256Of(targetFolder(f.target) + name) != entry->sha256)
                badFiles += kCrLf + QStringLiteral("    -  ") + name;
        }
    }
    // A copy that failed is named also where its file is in place (the one
    // it replaced could not be cleared from beside it).
    for (const QString& name : failedCopies_)
        if (!badFiles.contains(kCrLf + QStringLiteral("    -  ") + name))
            badFiles += kCrLf + QStringLiteral("    -  ") + name;
    return badFiles.isEmpty();
}

bool PatchwellRun::Verify_Files(QString& badFiles) {
    badFiles.clear();
    return Verify_Prog(badFiles) && badFiles.isEmpty();
}

bool PatchwellRun::Verify_Prog(QString& badFiles) {
    try {
        // The program files first, then the catalogue, the documents and the
        // workgroup file.
        static constexpr int order[] = {0, 2, 3, 4, 9, 5, 6, 7, 8, 10};
        for (int row : order) {
            const UpdateFile& f = kFiles[static_cast<std::size_t>(row)];
            QStringList names = shippedNames(f);
            if (names.isEmpty())
                names << QString::fromUtf8(f.name);  // a folder the manifest has no file of fails
            for (const QString& name : names) {
                const UpdateManifest::File* entry = manifest_ ? manifest_->file(name) : nullptr;
                const QString expected = entry ? QString::number(entry->size) + QStringLiteral("B") : QString();
                if (!VerifyFileBySize(targetFolder(f.target) + name, expected))
                    badFiles += kCrLf + QStringLiteral("    -  ") + name;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool PatchwellRun::VerifyFileBySize(const QString& strFileName, const QString& strExpectedFileSize) {
    if (Exist(strFileName) != -1 || strExpectedFileSize.isEmpty())
        return false;
    QString unit = QStringLiteral("B");
    return GetFileSize(strFileName, unit) == strExpectedFileSize;
}

void PatchwellRun::removeRetiredFiles() {
    const QDir program(programDir_);
    for (const char* retired : kRetiredFiles)
        for (const auto& entry : program.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (entry.compare(QString::fromUtf8(retired), Qt::CaseInsensitive) == 0) {
                removeUnneeded(program.filePath(entry));
                passMoment("removed");
            }
}

void PatchwellRun::removeUnneeded(const QString& path) {
    if (const Placed removed = RemovePath(path); !removed && !notRemoved_.contains(removed.problem()))
        notRemoved_ << removed.problem();
}

QString PatchwellRun::notDoneLines() const {
    using namespace messages;
    QString text;
    if (!entriesNotMade_.isEmpty())
        text += kCrLf + kCrLf + kEntriesNotMade.arg(supportDir_) + listLines(entriesNotMade_);
    if (!notRemoved_.isEmpty())
        text += kCrLf + kCrLf + kNotRemoved + listLines(notRemoved_);
    if (!notConfirmed_.isEmpty())
        text += kCrLf + kCrLf + kNotConfirmed.arg(supportDir_) + listLines(notConfirmed_);
    return text;
}

QString PatchwellRun::copyCauses() const {
    QString text;
    for (const QString& cause : copyProblems_)
        text += kCrLf + messages::kCopyCause.arg(cause);
    return text;
}

// ---- What the run tells ----

bool PatchwellRun::conclude(const CourseEnd& course) {
    using namespace messages;
    course_ = course;
    // A whole journal found at the start: each message begins by saying so.
    resumed_ = resumed_ || course.found == UpdateFacts::Journal::Whole;
    switch (course.end) {
    case CourseEnd::End::Refused:
    case CourseEnd::End::Declined: return false;
    case CourseEnd::End::Updated: return close(true);
    case CourseEnd::End::PutBack:
        if (course.taken.ownJournal && course.taken.way == Way::PutBack && !course.journalLeft) {
            end(kPutBackDone + putBackLists(), kTitle, Prompter::Icon::Information);
            return false;
        }
        if (course.taken.updateDamaged)
            return close(false, kDamagedUpdate + listLines(course.facts.updateProblems) + kCrLf + kCrLf);
        return close(false);
    case CourseEnd::End::Failed: return close(false);
    case CourseEnd::End::Stopped: break;
    }
    // Stopped. A journal that cannot be used, with no way open from here:
    // the folder of its backups, or a whole update, is named.
    if (course.facts.journal == UpdateFacts::Journal::Unusable) {
        const QString backupsFolder = course.facts.elsewhere ? course.facts.backupsFolder : supportDir_;
        QString damaged;
        if (!course.facts.updateProblems.isEmpty())
            damaged = kCrLf + kDamagedUpdate + listLines(course.facts.updateProblems);
        end(refusedJournal(course.plan, course.facts) + kCrLf + kCrLf + kCannotCheck.arg(supportDir_) +
                leftLines(course.plan.backBlocked) + damaged + kCrLf +
                kCannotCheckEnd.arg(backupsFolder, course.facts.elsewhere ? QString() : QStringLiteral(" in %1").arg(supportDir_)),
            kTitle, Prompter::Icon::Critical);
        return false;
    }
    // A journal this run could act on, with neither way open: where the
    // update's own files are the reason, they are named first.
    QString before;
    if (!course.failedThisRun && course.plan.step == Step::FromWholeUpdate && !course.facts.updateProblems.isEmpty())
        before = kDamagedUpdate + listLines(course.facts.updateProblems) + kCrLf + kCrLf;
    return close(false, before);
}

bool PatchwellRun::close(bool updated, const QString& before) {
    using namespace messages;
    if (updated) {
        setStatus(QStringLiteral("Plankora %1 Complete...").arg(kRelease));
        TimeOut(settings_.successPause);
        // Updated, but the journal that keeps Plankora from starting is left.
        const QString left = course_.journalLeft && UpdateJournal::existsIn(programDir_)
                                 ? kCrLf + kCrLf + kRecordNotRemoved.arg(UpdateJournal::pathIn(programDir_), journalNotRemoved_, supportDir_)
                                 : QString();
        end(before + kSuccess + left, kTitle, Prompter::Icon::Information);
        return true;
    }
    setStatus(QStringLiteral("Error Encountered during [") + status_ + QStringLiteral("]"));
    end(before + failureMessage(), kTitle, Prompter::Icon::Critical);
    return false;
}

QString PatchwellRun::putBackLists() const {
    using namespace messages;
    QString putBack, removed;
    for (std::size_t i = 0; i < kRows; ++i) {
        const QString name = QFileInfo(installedPath(kFiles[i])).fileName();
        if (course_.outcomes[i] == Outcome::Restored)
            putBack += listLine(name);
        else if (course_.outcomes[i] == Outcome::Removed)
            removed += listLine(name);
    }
    QString text;
    if (!putBack.isEmpty())
        text += kCrLf + kCrLf + kPutBack + putBack;
    if (!removed.isEmpty())
        text += kCrLf + (putBack.isEmpty() ? kCrLf : QString()) + kRemovedAgain + removed;
    if (course_.taken.way == Way::PutBack) {
        if (const QString kept = keptLines(course_.taken); !kept.isEmpty())
            text += kCrLf + (text.isEmpty() ? kCrLf : QString()) + kept.chopped(4);
    }
    return text;
}

QString PatchwellRun::keptLines(const UpdatePlan& plan) const {
    QString lines;
    for (std::size_t i = 0; i < kRows; ++i)
        if (plan.keptUntold[i])
            lines += listLine(installedPath(kFiles[i]));
    return lines.isEmpty() ? QString() : messages::kKeptUntold + lines + kCrLf + kCrLf;
}

QString PatchwellRun::leftLine(std::size_t row, Blocked why) const {
    using namespace messages;
    const QString path = installedPath(kFiles[row]);
    const QString backup = backupPath(kFiles[row]);
    switch (why) {
    case Blocked::None: break;
    case Blocked::MissingBackup: return listLine(kMissingBackup.arg(path, backup));
    case Blocked::DamagedBackup: return listLine(kDamagedBackup.arg(path, backup));
    case Blocked::NotOurs: return listLine(kNotOurs.arg(path));
    case Blocked::NotNew: return listLine(kNotNew.arg(path));
    case Blocked::NoBackup: return listLine(kNoBackup.arg(path, supportDir_));
    case Blocked::UpdateDamaged: return listLine(path);
    case Blocked::Untold: return listLine(kUntold.arg(path));
    }
    return {};
}

QString PatchwellRun::leftLines(const std::array<Blocked, kRows>& blocked) const {
    QString lines;
    for (std::size_t i = 0; i < kRows; ++i)
        lines += leftLine(i, blocked[i]);
    return lines;
}

QString PatchwellRun::failureMessage() const {
    using namespace messages;
    QString notBack;
    bool left = false;
    for (std::size_t i = 0; i < kRows; ++i) {
        const QString path = installedPath(kFiles[i]);
        switch (course_.outcomes[i]) {
        case Outcome::Untouched:
        case Outcome::Restored:
        case Outcome::Removed: break;
        case Outcome::NotRestored:
            notBack += listLine(course_.taken.acts[i] == Act::PutBack ? kKeptBackup.arg(path, backupPath(kFiles[i]))
                                                                      : kNewLeft.arg(path)) +
                       (course_.problems[i].isEmpty() ? QString() : QStringLiteral(": ") + course_.problems[i]);
            break;
        case Outcome::Left:
            left = true;
            notBack += leftLine(i, course_.why[i]);
            break;
        }
    }
    if (!course_.linksNotPutBack.isEmpty())
        notBack += listLine(kLinksNotPutBack + course_.linksNotPutBack);
    const QString lists = putBackLists();
    QString text;
    if (!notBack.isEmpty()) {
        // The one step that gets the installation whole: once what stopped
        // this run is mended, a run finishes or puts back; where the files
        // left have nothing to go back to, a whole update finishes it.
        text = kNotPutBack + notBack + kCrLf +
               (left && course_.plan.step == Step::FromWholeUpdate ? kLeftEnd.arg(supportDir_) : kNotPutBackEnd.arg(supportDir_));
    } else if (course_.journalLeft || (course_.end == CourseEnd::End::PutBack && UpdateJournal::existsIn(programDir_))) {
        // The files are back, but not the journal: Plankora does not start.
        text = kRecordLeft.arg(UpdateJournal::pathIn(programDir_), supportDir_);
    } else if (course_.end == CourseEnd::End::Stopped) {
        text = kNotPutBack + kCrLf + kNotPutBackEnd.arg(supportDir_);
    } else {
        // Nothing is said to be unchanged when files were put back, by this
        // run or by the one it finished putting back.
        text = lists.isEmpty() && !(resumed_ && course_.end == CourseEnd::End::PutBack) ? kError : kReverted;
    }
    if (!course_.journalProblem.isEmpty())
        text += kCrLf + kCrLf + kJournalNotWritten.arg(course_.journalPath, course_.journalProblem);
    if (!journalNotRemoved_.isEmpty() && UpdateJournal::existsIn(programDir_))
        text += kCrLf + kCrLf + kJournalNotRemoved.arg(UpdateJournal::pathIn(programDir_), journalNotRemoved_);
    if (!course_.backupProblem.isEmpty())
        text += kCrLf + kCrLf + kBackupNotMade.arg(course_.backupProblem);
    if (!course_.linksNotSaved.isEmpty())
        text += kCrLf + kCrLf + kLinksNotSaved + course_.linksNotSaved;
    if (!course_.glossmendProblem.isEmpty())
        text += kCrLf + kCrLf + kGlossmendFailed.arg(course_.glossmendProblem);
    return text + lists;
}

}  // namespace plankora::patchwell
