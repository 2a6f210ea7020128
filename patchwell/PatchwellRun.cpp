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
#include <QStandardPaths>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace plankora::patchwell {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kPlankoraKey = QStringLiteral("Software\\Kestavorin\\Plankora");
const QString kMakerKey = QStringLiteral("Software\\Kestavorin");
const QString kRelease = plankoraRelease();

// A folder text as the run keeps it: "/" between the parts and at the end.
QString folderText(QString folder) {
    folder = folder.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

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

const QString kStep = QStringLiteral("step");

// Two files of the same bytes.
bool sameFile(const QString& a, const QString& b) {
    if (!entryExists(a, false) || !entryExists(b, false) || QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QByteArray hash = sha256Of(a);
    return !hash.isEmpty() && hash == sha256Of(b);
}

// A file, or a folder with the same files of the same bytes below it.
bool sameEntry(const QString& a, const QString& b, bool folder) {
    if (!folder)
        return sameFile(a, b);
    if (!entryExists(a, true) || !entryExists(b, true))
        return false;
    const QStringList files = FilesBelow(a);
    if (files != FilesBelow(b))
        return false;
    for (const QString& file : files)
        if (!sameFile(QDir(a).filePath(file), QDir(b).filePath(file)))
            return false;
    return true;
}

// One line of a file list in a message.
QString listLine(const QString& text) { return kCrLf + QStringLiteral("    -  ") + text; }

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

void PatchwellRun::setStatus(const QString& text) {
    status_ = text;
    if (showStatus_)
        showStatus_(text);
}

void PatchwellRun::pass(const char* moment) const {
    if (settings_.at)
        settings_.at(moment);
}

void PatchwellRun::end(const QString& text, const QString& title, Prompter::Icon icon) {
    // A run that found an interrupted update begins each message by saying so.
    prompter_.message(resumedRelease_.isEmpty() ? text : messages::kInterrupted.arg(resumedRelease_) + kCrLf + text, title, icon);
}

bool PatchwellRun::lockInstallation() {
    // The lock names this process; one left by a run that was stopped is
    // stale and taken over.
    lock_ = std::make_unique<QLockFile>(programDir_ + QStringLiteral("Patchwell.lock"));
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0))
        return true;
    // A Program folder that cannot be written is no other run: the update
    // finds that out before it changes anything.
    const bool held = lock_->error() == QLockFile::LockFailedError;
    lock_.reset();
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
        std::unique_ptr<QLockFile>& lock;
        ~Unlock() { lock.reset(); }
    } unlock{lock_};

    setStatus(QStringLiteral("Determining Plankora version to update..."));
    // Nothing is replaced, backed up or put back through a link: a link in
    // a file's place would have the update write where it leads.
    if (const QString links = linksInTheWay(); !links.isEmpty()) {
        end(kLinksInTheWay + links + kCrLf + kLinksInTheWayEnd, kTitle, Prompter::Icon::Critical);
        return false;
    }
    // An update that was stopped is finished or put back before anything
    // else; its release is what this installation is being brought to. A
    // journal it was writing beside the whole one is litter.
    RemovePath(PartialName(UpdateJournal::pathIn(programDir_)));
    if (const auto journal = UpdateJournal::read(programDir_)) {
        if (const auto result = resumeInterrupted(*journal))
            return *result;
    }

    if (!readManifest()) {
        end(kDamagedUpdate + kCrLf + QStringLiteral("Update is cancelled; no files have been modified."), kTitle,
            Prompter::Icon::Critical);
        return false;
    }
    const QString program = programDir_ + QStringLiteral("Plankora");
    if (Exist(program) != -1) {
        end(kNotFound, kTitle, info);
        return false;
    }
    installedVersion_ = GetFileVersion(program);
    if (installedVersion_ == manifest_->release) {
        end(kAlreadyUpdated, kTitle, info);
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

    if (!verifyPayload())
        return false;

    bool updated = false;
    try {
        updated = ApplyUpdates();
    } catch (const std::exception&) {
        // Whatever stopped the run, the closing message tells what it left.
    }
    return close(updated);
}

bool PatchwellRun::close(bool updated, const QString& before) {
    using namespace messages;
    if (updated) {
        setStatus(QStringLiteral("Plankora %1 Complete...").arg(kRelease));
        TimeOut(settings_.successPause);
        end(before + kSuccess, kTitle, Prompter::Icon::Information);
        return true;
    }
    setStatus(QStringLiteral("Error Encountered during [") + status_ + QStringLiteral("]"));
    end(before + failureMessage(), kTitle, Prompter::Icon::Critical);
    return false;
}

QJsonObject PatchwellRun::journalHeader() const {
    return QJsonObject{{QStringLiteral("release"), manifest_ ? manifest_->release : kRelease},
                       {QStringLiteral("update"), supportDir_},
                       {QStringLiteral("Program"), programDir_},
                       {QStringLiteral("User"), userDir_},
                       {QStringLiteral("Database"), databaseDir_},
                       {QStringLiteral("Shared"), sharedDir_}};
}

namespace {

// The steps a journal holds, each with the one that must come before it.
const std::pair<const char*, const char*> kSteps[] = {
    {"backups", nullptr}, {"dealer-links", "backups"}, {"copies", "dealer-links"}, {"glossmend", "copies"},
    {"verified", "glossmend"}, {"put-back", nullptr}, {"put-back-done", "put-back"},
};

// Two names of one folder.
bool sameFolder(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

QString PatchwellRun::journalRefusal(const UpdateJournal& journal) const {
    const QJsonObject header = journal.header();
    const QString release = header.value(QStringLiteral("release")).toString();
    if (release != kRelease)
        return QStringLiteral("line 1 records an update to Plankora %1, and this is the update to %2").arg(release, kRelease);
    const QString update = folderText(header.value(QStringLiteral("update")).toString());
    if (!sameFolder(update, supportDir_))
        return QStringLiteral("line 1 keeps the backups in %1, and this update's folder is %2").arg(update, supportDir_);
    for (const auto& [key, folder] : {std::pair{QStringLiteral("Program"), programDir_}, std::pair{QStringLiteral("User"), userDir_},
                                      std::pair{QStringLiteral("Database"), databaseDir_},
                                      std::pair{QStringLiteral("Shared"), sharedDir_}}) {
        const QString named = folderText(header.value(key).toString());
        if (!sameFolder(named, folder))
            return QStringLiteral("line 1 names %1 as the %2 folder, and the installation's is %3").arg(named, key, folder);
    }

    const auto& entries = journal.entries();
    QStringList seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int line = UpdateJournal::lineOf(i);
        const QString step = entries[i].value(kStep).toString();
        const auto known = std::find_if(std::begin(kSteps), std::end(kSteps),
                                        [&](const auto& s) { return step == QLatin1String(s.first); });
        if (known == std::end(kSteps))
            return QStringLiteral("line %1 records a step Patchwell does not take (\"%2\")").arg(line).arg(step);
        if (known->second && !seen.contains(QLatin1String(known->second)))
            return QStringLiteral("line %1 records the step \"%2\" before the step \"%3\"").arg(line).arg(step, QString::fromUtf8(known->second));
        if (step == QLatin1String("backups")) {
            if (i != 0)
                return QStringLiteral("line %1 records the backups after other steps").arg(line);
            if (const QString why = fileTableRefusal(entries[i]); !why.isEmpty())
                return QStringLiteral("line %1 %2").arg(line).arg(why);
        }
        seen << step;
    }
    return {};
}

QString PatchwellRun::fileTableRefusal(const QJsonObject& backups) const {
    if (!backups.value(QStringLiteral("files")).isArray())
        return QStringLiteral("has no table of files");
    std::array<bool, kFiles.size()> listed{};
    for (const auto& value : backups.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        const QString name = file.value(QStringLiteral("name")).toString();
        const auto row = std::find_if(kFiles.begin(), kFiles.end(), [&](const UpdateFile& f) { return name == QLatin1String(f.name); });
        if (row == kFiles.end())
            return QStringLiteral("names a file this update does not handle (\"%1\")").arg(name);
        const std::size_t i = static_cast<std::size_t>(row - kFiles.begin());
        if (listed[i])
            return QStringLiteral("names %1 twice").arg(name);
        listed[i] = true;
        // The file's own place: its folder of the installation and its name,
        // compared as the file system compares names (byte for byte), or the
        // name under another letter case that the installation holds it by.
        const QString path = file.value(QStringLiteral("path")).toString();
        const QString folder = targetFolder(row->target);
        if (!path.startsWith(folder) || (path.mid(folder.size()) != name && path != installedPath(*row)))
            return QStringLiteral("gives %1 as the place of %2, which is not its place in the installation (%3)")
                .arg(path, name, folder + name);
        if (!file.value(QStringLiteral("existed")).isBool())
            return QStringLiteral("does not say whether %1 was there before the update").arg(name);
    }
    for (std::size_t i = 0; i < kFiles.size(); ++i)
        if (!listed[i])
            return QStringLiteral("lacks %1, a file this update handles").arg(QString::fromUtf8(kFiles[i].name));
    return {};
}

std::optional<bool> PatchwellRun::resumeInterrupted(const UpdateJournal& journal) {
    using namespace messages;
    const QString path = UpdateJournal::pathIn(programDir_);
    // Nothing a journal says is acted on unless it is whole and speaks only
    // of this installation and this update's folder.
    const QString refused = journal.damaged() ? journal.problem() : journalRefusal(journal);
    if (!refused.isEmpty())
        return answerUnusableJournal(journal, refused);

    resumedRelease_ = journal.header().value(QStringLiteral("release")).toString();
    journal_ = journal;
    journal_->setWriteFault(settings_.fault);

    const auto backups = journal.entry(QStringLiteral("backups"));
    if (!backups) {
        // Stopped before it had replaced anything: what it began goes, and
        // this run makes the update afresh.
        removeBackupLeftovers();
        for (const auto& f : kFiles)
            if (entryExists(backupPath(f), f.folder))
                RemovePath(backupPath(f));
        RemovePath(dealerLinksBackupPath());
        journal_->remove(settings_.at);
        journal_.reset();
        return std::nullopt;
    }

    // The files as the stopped run found them.
    for (const auto& entry : backups->value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = entry.toObject();
        for (std::size_t i = 0; i < kFiles.size(); ++i) {
            if (file.value(QStringLiteral("name")).toString() != QString::fromUtf8(kFiles[i].name))
                continue;
            state_[i].path = file.value(QStringLiteral("path")).toString();
            state_[i].existed = file.value(QStringLiteral("existed")).toBool();
            state_[i].backedUp = state_[i].existed;
        }
    }
    readClaims(journal.header());
    // A put-back removes no file as new unless the update's list says so.
    readManifest();
    backupsMade_ = true;
    removeLeftovers();
    removeBackupLeftovers();

    if (journal.has(QStringLiteral("put-back-done"))) {
        // Every file was back; only the backups were being removed.
        setStatus(QStringLiteral("Cleaning Up. Please wait..."));
        removeBackups();
        RemovePath(dealerLinksBackupPath());
        if (journal_->remove(settings_.at))
            journal_.reset();
        return close(false);
    }
    if (journal.has(QStringLiteral("verified"))) {
        cleanUp();
        return close(true);
    }
    // A stopped put-back goes on while every backup it needs is there.
    if (journal.has(QStringLiteral("put-back")) && backupsAllThere()) {
        setStatus(QStringLiteral("Putting back the files as they were. Please wait..."));
        putBackAll();
        return close(false);
    }
    // Finishing takes this update's own files, whole and of the release
    // the stopped run was laying in; without them every file that can go
    // back goes back. With them, the update is finished, also where
    // backups were lost and nothing could be put back.
    const bool sameRelease = readManifest() && manifest_->release == resumedRelease_;
    const QString problems = sameRelease ? payloadProblems() : QString();
    if (!sameRelease || !problems.isEmpty()) {
        setStatus(QStringLiteral("Putting back the files as they were. Please wait..."));
        putBackAll();
        return close(false, kDamagedUpdate + problems + kCrLf + kCrLf);
    }
    bool updated = false;
    try {
        updated = completeUpdate();
    } catch (const std::exception&) {
    }
    return close(updated);
}

std::optional<bool> PatchwellRun::answerUnusableJournal(const UpdateJournal& journal, const QString& why) {
    using namespace messages;
    const QString path = UpdateJournal::pathIn(programDir_);
    const QString refused = kUnreadableJournal.arg(path, why);
    // The journal's first line, when whole, names the folder of its backups
    // and keeps each backup's size and SHA-256.
    const QJsonObject header = journal.hasHeader() ? journal.header() : QJsonObject{};
    const QString headerFolder = header.value(QStringLiteral("update")).toString();
    const QString named = headerFolder.isEmpty() ? QString() : folderText(headerFolder);
    const bool elsewhere = !named.isEmpty() && !sameFolder(named, supportDir_);
    const QString backupsFolder = elsewhere ? named : supportDir_;
    const bool whole = readManifest() && payloadProblems().isEmpty();
    readClaims(header);

    // What each file of the installation is, told by the backups here (only
    // as their claims prove them) and by the update's own list. A file
    // neither tells of cannot be put back.
    QString unknown;
    bool anyBackup = entryExists(dealerLinksBackupPath(), false);
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const UpdateFile& f = kFiles[i];
        auto& s = state_[i];
        const QJsonObject kept = s.kept;
        s = FileState{};
        s.path = installedPath(f);
        s.kept = kept;
        s.needsProof = true;
        const QString backup = backupPath(f);
        const bool backedUp = entryExists(backup, f.folder);
        anyBackup = anyBackup || backedUp;
        const auto unprovable = [&](FileState::Why why) {
            s.existed = s.backedUp = true;
            s.why = why;
            unknown += leftLine(i);
        };
        if (backedUp) {
            s.existed = s.backedUp = true;
            if (!backupProven(i) && !sameEntry(s.path, backup, f.folder))
                unprovable(FileState::Why::DamagedBackup);
        } else if (!kept.isEmpty()) {
            unprovable(FileState::Why::MissingBackup);
        } else if (!PathPresent(s.path)) {
            // Not there: nothing to put back.
        } else if (const auto database = databaseOfJournal(i); database && entryExists(backupPath(kFiles[*database]), false)) {
            // A database's journal goes with the database put back.
        } else if (f.shipped && manifest_ && isManifestCopy(f, s.path)) {
            // The update's copy, and no backup of the file it replaced: it
            // goes only where no release before had it.
            if (!manifest_->isNew(QString::fromUtf8(f.name)))
                unprovable(FileState::Why::NoBackup);
        } else {
            // Not the update's: as it was before, and left so.
            s.existed = true;
        }
    }
    backupsMade_ = true;

    const auto ask = [&](const QString& offer) {
        if (prompter_.ask(kJournalUnusable.arg(path, why) + kCrLf + kCrLf + offer, kTitle, Prompter::Buttons::YesNo,
                          Prompter::Icon::Warning) == Prompter::Answer::Yes)
            return true;
        end(refused + kCrLf + kCrLf + kPutBackDeclined.arg(supportDir_), kTitle, Prompter::Icon::Critical);
        return false;
    };
    // A run of this update keeps its backups in its folder, all made before
    // its first change, and replaces Plankora first: without any backup or
    // claim of one, and with Plankora of a release before, it had changed
    // nothing, and the update is made afresh (its own journal takes the
    // place of that one).
    const QString program = programDir_ + QStringLiteral("Plankora");
    if (!anyBackup && !elsewhere && unknown.isEmpty() && Exist(program) == -1 && GetFileVersion(program) != kRelease) {
        if (!ask(kStartAfresh.arg(supportDir_)))
            return false;
        return std::nullopt;
    }
    if (!unknown.isEmpty()) {
        // The files cannot all go back: the update's own files, whole, take
        // every file to the update's release instead.
        if (!whole) {
            end(refused + kCrLf + kCrLf + kCannotCheck.arg(supportDir_) + unknown + kCrLf +
                    kCannotCheckEnd.arg(backupsFolder, elsewhere ? QString() : QStringLiteral(" in %1").arg(supportDir_)),
                kTitle, Prompter::Icon::Critical);
            return false;
        }
        if (!ask(kFinishFromUpdate.arg(supportDir_, unknown, supportDir_, kRelease)))
            return false;
        return finishFromUpdate();
    }
    if (!ask(kPutBackFromBackups.arg(supportDir_)))
        return false;

    setStatus(QStringLiteral("Putting back the files as they were. Please wait..."));
    removeLeftovers();
    removeBackupLeftovers();
    bool all = recoverBackups();
    // The dealer's links go back where Glossmend had written: the
    // translation database it merges into differed from its backup.
    const auto translation = std::find_if(kFiles.begin(), kFiles.end(),
                                          [](const UpdateFile& f) { return QLatin1String(f.name) == QLatin1String("XltProd.stm"); });
    if (state_[static_cast<std::size_t>(translation - kFiles.begin())].outcome == Outcome::Restored &&
        entryExists(dealerLinksBackupPath(), false)) {
        try {
            putBackDealerLinks();
        } catch (const std::exception& e) {
            dealerProblem_ = QString::fromUtf8(e.what());
            all = false;
        }
    }
    if (!all || !RemovePath(path)) {
        // The backups stay for the next run, and so does the record.
        end(failureMessage(), kTitle, Prompter::Icon::Critical);
        return false;
    }
    removeBackups();
    RemovePath(dealerLinksBackupPath());
    end(kPutBackDone + putBackLists(), kTitle, Prompter::Icon::Information);
    return false;
}

bool PatchwellRun::finishFromUpdate() {
    // A journal of this run takes the place of the one that could not be
    // used, in one step: the backups proven here with their claims, each
    // file as this run found it (one without a proven backup is left as it
    // is by any put-back), and the dealer's links where their copy is kept.
    resumedRelease_ = kRelease;
    removeLeftovers();
    removeBackupLeftovers();
    QJsonArray files;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        auto& s = state_[i];
        if (!s.backedUp || !entryExists(backupPath(kFiles[i]), kFiles[i].folder) || !backupProven(i))
            s.kept = QJsonObject{};
        files.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kFiles[i].name)},
                                 {QStringLiteral("path"), s.path},
                                 {QStringLiteral("existed"), s.existed}});
    }
    std::vector<QJsonObject> entries{QJsonObject{{kStep, QStringLiteral("backups")}, {QStringLiteral("files"), files}}};
    if (entryExists(dealerLinksBackupPath(), false))
        entries.push_back(QJsonObject{{kStep, QStringLiteral("dealer-links")}});
    try {
        journal_ = UpdateJournal::begin(programDir_, headerWithClaims(), settings_.at, settings_.fault);
        for (const auto& entry : entries)
            journal_->append(entry, settings_.at);
    } catch (const UpdateJournal::WriteFailed& e) {
        journalFailed(e);
        journal_.reset();
        for (auto& s : state_)
            s.outcome = Outcome::Untouched;
        end(failureMessage(), messages::kTitle, Prompter::Icon::Critical);
        return false;
    }
    bool updated = false;
    try {
        updated = completeUpdate();
    } catch (const std::exception&) {
    }
    return close(updated);
}

QJsonObject PatchwellRun::claimOf(const QString& backup, bool folder) {
    const auto fileClaim = [](const QString& path) {
        return QJsonObject{{QStringLiteral("size"), static_cast<double>(QFileInfo(path).size())},
                           {QStringLiteral("sha256"), QString::fromLatin1(sha256Of(path))}};
    };
    if (!folder)
        return entryExists(backup, false) ? fileClaim(backup) : QJsonObject{};
    if (!entryExists(backup, true))
        return {};
    QJsonArray files;
    for (const QString& file : FilesBelow(backup)) {
        QJsonObject claim = fileClaim(QDir(backup).filePath(file));
        claim.insert(QStringLiteral("path"), file);
        files.append(claim);
    }
    return QJsonObject{{QStringLiteral("files"), files}};
}

bool PatchwellRun::backupProven(std::size_t row) const {
    const auto& s = state_[row];
    if (!s.needsProof)
        return true;
    return !s.kept.isEmpty() && claimOf(backupPath(kFiles[row]), kFiles[row].folder) == s.kept;
}

QJsonObject PatchwellRun::headerWithClaims() const {
    QJsonObject header = journalHeader();
    QJsonArray kept;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        if (!state_[i].backedUp || state_[i].kept.isEmpty())
            continue;
        QJsonObject claim = state_[i].kept;
        claim.insert(QStringLiteral("name"), QString::fromUtf8(kFiles[i].name));
        kept.append(claim);
    }
    header.insert(QStringLiteral("kept"), kept);
    return header;
}

QJsonObject PatchwellRun::headerWithoutClaims() const {
    QJsonObject header = journalHeader();
    header.insert(QStringLiteral("kept"), QJsonArray{});
    return header;
}

void PatchwellRun::readClaims(const QJsonObject& header) {
    const bool claims = header.value(QStringLiteral("kept")).isArray();
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        auto& s = state_[i];
        s.kept = QJsonObject{};
        // A journal of a release that kept no claims is taken at its word.
        s.needsProof = claims;
        for (const auto& value : header.value(QStringLiteral("kept")).toArray()) {
            QJsonObject claim = value.toObject();
            if (claim.value(QStringLiteral("name")).toString() != QString::fromUtf8(kFiles[i].name))
                continue;
            claim.remove(QStringLiteral("name"));
            s.kept = claim;
        }
    }
}

bool PatchwellRun::backupsAllThere() const {
    for (std::size_t i = 0; i < kFiles.size(); ++i)
        if (state_[i].existed && !entryExists(backupPath(kFiles[i]), kFiles[i].folder))
            return false;
    // Glossmend runs only once every copy is made: only then do the
    // dealer's links need theirs.
    return !(journal_ && journal_->has(QStringLiteral("dealer-links")) && journal_->has(QStringLiteral("copies"))) ||
           entryExists(dealerLinksBackupPath(), false);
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
    manifest_ = UpdateManifest::read(supportDir_ + kManifestName);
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

bool PatchwellRun::verifyPayload() {
    const QString bad = payloadProblems();
    if (bad.isEmpty())
        return true;
    end(messages::kDamagedUpdate + bad + kCrLf + QStringLiteral("Update is cancelled; no files have been modified."),
        messages::kTitle, Prompter::Icon::Critical);
    return false;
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

bool PatchwellRun::ApplyUpdates() {
    setStatus(QStringLiteral("Preparing files for update process..."));
    // The journal is written before anything in the installation changes.
    try {
        journal_ = UpdateJournal::begin(programDir_, journalHeader(), settings_.at, settings_.fault);
    } catch (const UpdateJournal::WriteFailed& e) {
        journalFailed(e);
        return false;
    }
    makeFilesWriteable();
    setStatus(QStringLiteral("Backing up files to be updated. Please wait..."));
    bool ready = makeBackups();
    if (ready) {
        try {
            // Once this is written the run may replace files: every backup
            // is complete and durable.
            QJsonArray files;
            for (std::size_t i = 0; i < kFiles.size(); ++i)
                files.append(QJsonObject{{QStringLiteral("name"), QString::fromUtf8(kFiles[i].name)},
                                         {QStringLiteral("path"), state_[i].path},
                                         {QStringLiteral("existed"), state_[i].existed}});
            journal_->append(QJsonObject{{kStep, QStringLiteral("backups")}, {QStringLiteral("files"), files}}, headerWithClaims(),
                             settings_.at);
            saveDealerLinks();
            journal_->step(QStringLiteral("dealer-links"), settings_.at);
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            ready = false;
        } catch (const std::exception& e) {
            linksNotSaved_ = QString::fromUtf8(e.what());
            ready = false;
        }
    }
    if (!ready) {
        // Nothing was replaced: the backups made so far go once their files
        // are found as they were.
        putBackAll();
        return false;
    }
    return completeUpdate();
}

bool PatchwellRun::completeUpdate() {
    try {
        // A run stopped between its backups and the dealer's links, or one
        // whose copy of the links was lost since.
        if (!journal_->has(QStringLiteral("dealer-links")) || !entryExists(dealerLinksBackupPath(), false)) {
            saveDealerLinks();
            journal_->step(QStringLiteral("dealer-links"), settings_.at);
        }
        setStatus(QStringLiteral("Copying new Presets file and Release Notes. Please wait..."));
        QString badFiles;
        if (CopyUpdateFiles()) {
            if (!verifyCopies(badFiles)) {
                prompter_.message(messages::kFailedStart + badFiles + copyCauses() + kCrLf + messages::kFailedEnd,
                                  messages::kFailedTitle, Prompter::Icon::Critical);
            } else {
                journal_->step(QStringLiteral("copies"), settings_.at);
                setStatus(QStringLiteral("Updating Translation Database. Please wait..."));
                // Glossmend's merge lands whole or not at all, and a second
                // run of it changes nothing: a stopped run's is run again
                // unless the journal shows it ended well since the files
                // were last put back.
                const bool mergedBefore = stepSincePutBack(QStringLiteral("glossmend"));
                const bool merged = mergedBefore || RunGlossmend();
                if (merged) {
                    if (!mergedBefore)
                        journal_->step(QStringLiteral("glossmend"), settings_.at);
                    setStatus(QStringLiteral("Verifying installed files. Please wait..."));
                    if (Verify_Files(badFiles)) {
                        journal_->step(QStringLiteral("verified"), settings_.at);
                        cleanUp();
                        return true;
                    }
                    prompter_.message(messages::kFailedStart + badFiles + kCrLf + messages::kFailedEnd,
                                      messages::kFailedTitle, Prompter::Icon::Critical);
                }
            }
        }
    } catch (const UpdateJournal::WriteFailed& e) {
        journalFailed(e);
    } catch (const std::exception&) {
    }
    putBackAll();
    return false;
}

void PatchwellRun::journalFailed(const UpdateJournal::WriteFailed& failure) {
    if (journalProblem_.isEmpty())
        journalProblem_ = messages::kJournalNotWritten.arg(failure.path(), failure.problem());
}

bool PatchwellRun::stepSincePutBack(const QString& step) const {
    bool done = false;
    for (const auto& e : journal_->entries()) {
        const QString name = e.value(kStep).toString();
        if (name == step)
            done = true;
        else if (name == QLatin1String("put-back"))
            done = false;
    }
    return done;
}

QString PatchwellRun::copyCauses() const {
    QString text;
    for (const QString& cause : copyProblems_)
        text += kCrLf + messages::kCopyCause.arg(cause);
    return text;
}

void PatchwellRun::cleanUp() {
    setStatus(QStringLiteral("Cleaning Up. Please wait..."));
    // The journal gives up its claim on the backups before they go, so that
    // no run takes a backup that is missing or half removed for one to put
    // back. Where it cannot be written, it goes first instead.
    if (journal_) {
        try {
            journal_->rewriteHeader(headerWithoutClaims(), settings_.at);
        } catch (const UpdateJournal::WriteFailed&) {
            if (!journal_->remove(settings_.at))
                return;
            journal_.reset();
        }
    }
    removeBackups();
    removeRetiredFiles();
    RemovePath(dealerLinksBackupPath());
    pass("removed");
    if (journal_ && journal_->remove(settings_.at))
        journal_.reset();
}

void PatchwellRun::putBackAll() {
    // From here on every file goes back, whatever stops this run. Should the
    // journal not take the step (a full disk), a run stopped now finds the
    // update's own steps: it finishes the update or, failing that, puts back.
    try {
        if (journal_ && !journal_->has(QStringLiteral("put-back")))
            journal_->step(QStringLiteral("put-back"), settings_.at);
    } catch (const UpdateJournal::WriteFailed& e) {
        journalFailed(e);
    }
    bool all = recoverBackups();
    // Glossmend runs only once every copy is made.
    if (journal_ && journal_->has(QStringLiteral("dealer-links")) && journal_->has(QStringLiteral("copies"))) {
        try {
            putBackDealerLinks();
        } catch (const std::exception& e) {
            dealerProblem_ = QString::fromUtf8(e.what());
            all = false;
        }
    }
    // While anything is not back, every backup and the journal stay: the
    // next run puts back what is missing, or finishes the update.
    if (!all)
        return;
    // Everything is back: the backups are no longer needed, even by a run
    // stopped while it removes them.
    bool recorded = true;
    try {
        if (journal_)
            journal_->append(QJsonObject{{kStep, QStringLiteral("put-back-done")}}, headerWithoutClaims(), settings_.at);
    } catch (const UpdateJournal::WriteFailed& e) {
        journalFailed(e);
        recorded = false;
    }
    if (!recorded) {
        // The journal cannot say so (its disk is full): with every file as
        // it was, the journal goes first, so that no run takes the backups
        // for needed once they begin to go; then the backups.
        if (!journal_->remove(settings_.at))
            return;
        journal_.reset();
    }
    removeBackups();
    RemovePath(dealerLinksBackupPath());
    if (journal_ && journal_->remove(settings_.at))
        journal_.reset();
}

void PatchwellRun::removeBackupLeftovers() {
    // A link where a backup goes is none.
    for (const auto& f : kFiles) {
        ClearLeftovers(backupPath(f), f.folder ? OldFolderName(backupPath(f)) : QString());
        if (KindOf(backupPath(f)) == PathKind::Link)
            RemovePath(backupPath(f));
    }
    RemovePath(PartialName(dealerLinksBackupPath()));
    if (KindOf(dealerLinksBackupPath()) == PathKind::Link)
        RemovePath(dealerLinksBackupPath());
}

void PatchwellRun::removeLeftovers() {
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const UpdateFile& f = kFiles[i];
        for (const QString& path : {state_[i].path, targetFolder(f.target) + QString::fromUtf8(f.name)})
            if (!path.isEmpty())
                ClearLeftovers(path, f.folder ? OldFolderName(path) : QString());
    }
}

void PatchwellRun::saveDealerLinks() {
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

void PatchwellRun::putBackDealerLinks() {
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
    pass("dealer-links-put-back");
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

bool PatchwellRun::makeBackups() {
    backupsMade_ = true;
    bool all = true;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        auto& s = state_[i];
        const QString path = installedPath(kFiles[i]);
        s = FileState{};
        s.path = path;
        s.existed = entryExists(path, kFiles[i].folder);
        if (!s.existed)
            continue;
        s.backedUp = static_cast<bool>(replaceEntry(path, backupPath(kFiles[i]), kFiles[i].folder, settings_.at, settings_.fault));
        if (s.backedUp) {
            s.kept = claimOf(backupPath(kFiles[i]), kFiles[i].folder);
            s.needsProof = true;
        }
        all = all && s.backedUp;
    }
    return all;
}

bool PatchwellRun::CopyFileFromSUPPORTDIR(const QString& strFileName, const QString& strDestination) {
    const QString from = supportDir_ + strFileName;
    const Placed copied = replaceEntry(from, strDestination + strFileName, QFileInfo(from).isDir(), settings_.at, settings_.fault);
    if (!copied && !copyProblems_.contains(copied.problem()))
        copyProblems_ << copied.problem();
    return static_cast<bool>(copied);
}

bool PatchwellRun::CopyUpdateFiles() {
    copyProblems_.clear();
    auto copy = [this](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i) {
            const UpdateFile& f = kFiles[i];
            const QString name = QString::fromUtf8(f.name);
            const QString installed = installedPath(f);
            // A file kept under another letter case is replaced under its
            // own name: the old one goes once the new one is in place.
            if (CopyFileFromSUPPORTDIR(name, targetFolder(f.target)) && QFileInfo(installed).fileName() != name &&
                entryExists(installed, f.folder))
                RemovePath(installed);
        }
    };
    // The results of single copies are left for the verification to find.
    copy(0, 8);
    const QString documents = userDir_.chopped(1);
    CreateShortCut(QStringLiteral("Plankora 2.21 User's Guide.pdf"), documents);
    CreateShortCut(QStringLiteral("Plankora 2.26 Release Notes.pdf"), documents);
    copy(9, 10);
    return true;
}

QString PatchwellRun::shortcutFolder() const {
    return QDir(settings_.applicationsFolder).filePath(QStringLiteral("Kestavorin/Plankora"));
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
    try {
        const QString folder = shortcutFolder();
        if (!QDir().mkpath(folder))
            return false;
        const QString name = strFileName.left(strFileName.size() - 4);
        return static_cast<bool>(WriteFileSafely(QDir(folder).filePath(name + QStringLiteral(".desktop")),
                                                 desktopEntry(name, strTargetPath + QLatin1Char('/') + strFileName, strTargetPath),
                                                 {}, settings_.fault));
    } catch (const std::exception&) {
        return false;
    }
}

bool PatchwellRun::RunGlossmend() {
    // Glossmend merges the new catalogue; a run that cannot start or does
    // not succeed fails the update.
    const bool succeeded = RunAndWait(programDir_ + QStringLiteral("Glossmend")).succeeded();
    pass("glossmend-ended");
    return succeeded;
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

bool PatchwellRun::recoverBackups() {
    if (!backupsMade_)
        return true;
    bool all = true;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        auto& s = state_[i];
        const UpdateFile& f = kFiles[i];
        const QString name = QString::fromUtf8(f.name);
        const QString path = s.path.isEmpty() ? targetFolder(f.target) + name : s.path;
        const QString copied = targetFolder(f.target) + name;
        const QString shipped = supportDir_ + name;
        s.outcome = Outcome::Untouched;
        // Only what is this update's own copy goes: a file the run did not
        // bring stays, whatever a journal says of it, and a file the update
        // does not ship (the translation database) is never its copy. A
        // journal SQLite left beside that database goes with the database
        // put back as it was (beside it, it would be taken for its own).
        const auto isOurCopy = [&](const QString& at) {
            if (!f.shipped) {
                const auto database = databaseOfJournal(i);
                return database && state_[*database].backedUp &&
                       (state_[*database].outcome == Outcome::Restored || state_[*database].outcome == Outcome::Untouched);
            }
            return sameEntry(at, shipped, f.folder) || isManifestCopy(f, at);
        };
        // The new file beside one kept under another letter case goes.
        bool newCopyLeft = false;
        if (copied != path && f.shipped && PathPresent(copied)) {
            if (isOurCopy(copied))
                RemovePath(copied);
            newCopyLeft = PathPresent(copied);
        }
        if (s.backedUp) {
            const QString backup = backupPath(f);
            if (!entryExists(backup, f.folder)) {
                // Its backup is gone: the file stays as it is, never removed
                // in the hope of a copy.
                s.outcome = Outcome::Left;
                s.why = FileState::Why::MissingBackup;
            } else if (sameEntry(path, backup, f.folder)) {
                // Only a file that differs from its backup was changed by the
                // run.
            } else if (!backupProven(i)) {
                // A backup that is not as it was made would put back a file
                // of neither release.
                s.outcome = Outcome::Left;
                s.why = FileState::Why::DamagedBackup;
            } else {
                // It is put back beside and moved in, never removed first:
                // where that cannot be done it stays as it is.
                const Placed back = replaceEntry(backup, path, f.folder, settings_.at, settings_.fault);
                s.outcome = back && sameEntry(path, backup, f.folder) ? Outcome::Restored : Outcome::NotRestored;
                s.problem = back.problem();
            }
        } else if (!s.existed && entryExists(path, f.folder)) {
            // It was not there before the run. It goes only as what the
            // update's list calls new: of any other file, the release
            // before had one.
            const bool listedNew = !f.shipped || (manifest_ && manifest_->isNew(name));
            if (listedNew && isOurCopy(path) && RemovePath(path)) {
                pass("removed");
                s.outcome = Outcome::Removed;
            } else {
                s.outcome = Outcome::Left;
                s.why = listedNew || !isOurCopy(path) ? FileState::Why::NotOurs : FileState::Why::NotNew;
            }
        }
        // A file that was there but has no backup was never replaced: copies
        // begin only once every backup is made.
        if (newCopyLeft && s.outcome != Outcome::Left)
            s.outcome = Outcome::NotRestored;
        all = all && s.outcome != Outcome::NotRestored && s.outcome != Outcome::Left;
    }
    return all;
}

std::optional<std::size_t> PatchwellRun::databaseOfJournal(std::size_t row) {
    const QString name = QString::fromUtf8(kFiles[row].name);
    for (std::size_t i = 0; i < row; ++i) {
        const QString database = QString::fromUtf8(kFiles[i].name);
        if (name == database + QStringLiteral("-wal") || name == database + QStringLiteral("-shm"))
            return i;
    }
    return std::nullopt;
}

bool PatchwellRun::isManifestCopy(const UpdateFile& file, const QString& path) const {
    const QStringList names = shippedNames(file);
    if (!manifest_ || names.isEmpty())
        return false;
    // A folder holds exactly the files the manifest lists below it.
    if (file.folder) {
        QStringList below;
        for (const QString& name : FilesBelow(path))
            below << QString::fromUtf8(file.name) + QLatin1Char('/') + name;
        QStringList listed = names;
        listed.sort();
        if (!entryExists(path, true) || below != listed)
            return false;
    }
    const qsizetype row = QString::fromUtf8(file.name).size();
    for (const QString& name : names) {
        const QString at = file.folder ? path + name.mid(row) : path;
        const UpdateManifest::File* entry = manifest_->file(name);
        if (!entry || !entryExists(at, false) || QFileInfo(at).size() != entry->size || sha256Of(at) != entry->sha256)
            return false;
    }
    return true;
}

QString PatchwellRun::pathOf(std::size_t row) const {
    return state_[row].path.isEmpty() ? targetFolder(kFiles[row].target) + QString::fromUtf8(kFiles[row].name) : state_[row].path;
}

QString PatchwellRun::putBackLists() const {
    using namespace messages;
    QString putBack, removed;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const QString name = QFileInfo(pathOf(i)).fileName();
        if (state_[i].outcome == Outcome::Restored)
            putBack += listLine(name);
        else if (state_[i].outcome == Outcome::Removed)
            removed += listLine(name);
    }
    QString text;
    if (!putBack.isEmpty())
        text += kCrLf + kCrLf + kPutBack + putBack;
    if (!removed.isEmpty())
        text += kCrLf + (putBack.isEmpty() ? kCrLf : QString()) + kRemovedAgain + removed;
    return text;
}

QString PatchwellRun::leftLine(std::size_t row) const {
    using namespace messages;
    const QString path = pathOf(row);
    const QString backup = backupPath(kFiles[row]);
    switch (state_[row].why) {
    case FileState::Why::MissingBackup: return listLine(kMissingBackup.arg(path, backup));
    case FileState::Why::DamagedBackup: return listLine(kDamagedBackup.arg(path, backup));
    case FileState::Why::NotOurs: return listLine(kNotOurs.arg(path));
    case FileState::Why::NotNew: return listLine(kNotNew.arg(path));
    case FileState::Why::NoBackup: return listLine(kNoBackup.arg(path, supportDir_));
    }
    return {};
}

QString PatchwellRun::failureMessage() const {
    using namespace messages;
    QString notBack;
    bool left = false, kept = false;
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        const auto& s = state_[i];
        const QString path = pathOf(i);
        switch (s.outcome) {
        case Outcome::Untouched:
        case Outcome::Restored:
        case Outcome::Removed: break;
        case Outcome::NotRestored:
            kept = kept || s.backedUp;
            notBack += listLine(s.backedUp ? kKeptBackup.arg(path, backupPath(kFiles[i])) : kNewLeft.arg(path)) +
                       (s.problem.isEmpty() ? QString() : QStringLiteral(": ") + s.problem);
            break;
        case Outcome::Left:
            left = true;
            notBack += leftLine(i);
            break;
        }
    }
    if (!dealerProblem_.isEmpty())
        notBack += listLine(kLinksNotPutBack + dealerProblem_);
    const QString lists = putBackLists();
    QString text;
    if (!notBack.isEmpty()) {
        text = kNotPutBack + notBack;
        if (kept || !dealerProblem_.isEmpty())
            text += kCrLf + kNotPutBackEnd.arg(supportDir_);
        if (left)
            text += kCrLf + kLeftEnd.arg(supportDir_);
    } else if (UpdateJournal::existsIn(programDir_)) {
        // The files are back, but not the journal: Plankora does not start.
        text = kRecordLeft.arg(UpdateJournal::pathIn(programDir_), supportDir_);
    } else {
        // Nothing is said to be unchanged when files were put back.
        text = lists.isEmpty() ? kError : kReverted;
    }
    if (!journalProblem_.isEmpty())
        text += kCrLf + kCrLf + journalProblem_;
    if (!linksNotSaved_.isEmpty())
        text += kCrLf + kCrLf + kLinksNotSaved + linksNotSaved_;
    return text + lists;
}

void PatchwellRun::removeRetiredFiles() {
    const QDir program(programDir_);
    for (const char* retired : kRetiredFiles)
        for (const auto& entry : program.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (entry.compare(QString::fromUtf8(retired), Qt::CaseInsensitive) == 0) {
                RemovePath(program.filePath(entry));
                pass("removed");
            }
}

void PatchwellRun::removeBackups() {
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        // A backup whose file could not be put back is the only copy left.
        if (state_[i].outcome == Outcome::NotRestored)
            continue;
        // A link where a backup goes is removed as a link; something else
        // in its place (a folder where a file's backup goes) is no backup.
        const QString backup = backupPath(kFiles[i]);
        if (entryExists(backup, kFiles[i].folder) || KindOf(backup) == PathKind::Link) {
            RemovePath(backup);
            pass("removed");
        }
    }
}

}  // namespace plankora::patchwell
