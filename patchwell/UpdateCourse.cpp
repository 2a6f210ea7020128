#include "UpdateCourse.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <exception>

namespace plankora::patchwell {

namespace {

const QString kStep = QStringLiteral("step");

// Two names of one folder.
bool sameFolder(const QString& a, const QString& b) {
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The steps a journal holds, each with the one that must come before it.
const std::pair<const char*, const char*> kSteps[] = {
    {"backups", nullptr}, {"dealer-links", "backups"}, {"copies", "dealer-links"}, {"glossmend", "copies"},
    {"verified", "glossmend"}, {"put-back", nullptr}, {"put-back-done", "put-back"},
};

QString nameOf(std::size_t row) { return QString::fromUtf8(kUpdateFiles[row].name); }

QString fileTableRefusal(const QJsonObject& backups, const JournalPlaces& places, const std::array<QString, kRows>& installed) {
    if (!backups.value(QStringLiteral("files")).isArray())
        return QStringLiteral("has no table of files");
    std::array<bool, kRows> listed{};
    for (const auto& value : backups.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        const QString name = file.value(QStringLiteral("name")).toString();
        const auto row = std::find_if(kUpdateFiles.begin(), kUpdateFiles.end(), [&](const UpdateFile& f) { return name == QLatin1String(f.name); });
        if (row == kUpdateFiles.end())
            return QStringLiteral("names a file this update does not handle (\"%1\")").arg(name);
        const auto i = static_cast<std::size_t>(row - kUpdateFiles.begin());
        if (listed[i])
            return QStringLiteral("names %1 twice").arg(name);
        listed[i] = true;
        // The file's own place: its folder of the installation and its name,
        // compared as the file system compares names (byte for byte), or the
        // name under another letter case that the installation holds it by.
        const QString path = file.value(QStringLiteral("path")).toString();
        const QString folder = places.folder(row->target);
        if (!path.startsWith(folder) || (path.mid(folder.size()) != name && path != installed[i]))
            return QStringLiteral("gives %1 as the place of %2, which is not its place in the installation (%3)")
                .arg(path, name, folder + name);
        if (!file.value(QStringLiteral("existed")).isBool())
            return QStringLiteral("does not say whether %1 was there before the update").arg(name);
    }
    for (std::size_t i = 0; i < kRows; ++i)
        if (!listed[i])
            return QStringLiteral("lacks %1, a file this update handles").arg(nameOf(i));
    return {};
}

// Why a whole journal cannot be acted on, naming its line: another release,
// another update folder, a folder or a file's place that is not this
// installation's, a file table that lacks a row, a step Patchwell does not
// take or takes later. Empty when it can.
QString journalRefusal(const UpdateJournal& journal, const JournalPlaces& places, const std::array<QString, kRows>& installed) {
    const QJsonObject header = journal.header();
    const QString release = header.value(QStringLiteral("release")).toString();
    if (release != places.release)
        return QStringLiteral("line 1 records an update to Plankora %1, and this is the update to %2").arg(release, places.release);
    const QString update = folderText(header.value(QStringLiteral("update")).toString());
    if (!sameFolder(update, places.update))
        return QStringLiteral("line 1 keeps the backups in %1, and this update's folder is %2").arg(update, places.update);
    for (const auto& [key, folder] : {std::pair{QStringLiteral("Program"), places.program}, std::pair{QStringLiteral("User"), places.user},
                                      std::pair{QStringLiteral("Database"), places.database},
                                      std::pair{QStringLiteral("Shared"), places.shared}}) {
        const QString named = folderText(header.value(key).toString());
        if (!sameFolder(named, folder))
            return QStringLiteral("line 1 names %1 as the %2 folder, and the installation's is %3").arg(named, key, folder);
    }
    const auto& entries = journal.entries();
    QStringList seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int line = UpdateJournal::lineOf(i);
        const QString step = entries[i].value(kStep).toString();
        const auto known = std::find_if(std::begin(kSteps), std::end(kSteps), [&](const auto& s) { return step == QLatin1String(s.first); });
        if (known == std::end(kSteps))
            return QStringLiteral("line %1 records a step Patchwell does not take (\"%2\")").arg(line).arg(step);
        if (known->second && !seen.contains(QLatin1String(known->second)))
            return QStringLiteral("line %1 records the step \"%2\" before the step \"%3\"").arg(line).arg(step, QString::fromUtf8(known->second));
        if (step == QLatin1String("backups")) {
            if (i != 0)
                return QStringLiteral("line %1 records the backups after other steps").arg(line);
            if (const QString why = fileTableRefusal(entries[i], places, installed); !why.isEmpty())
                return QStringLiteral("line %1 %2").arg(line).arg(why);
        }
        seen << step;
    }
    return {};
}

// The step is in the journal since the files were last put back.
bool stepSincePutBack(const UpdateJournal& journal, const QString& step) {
    bool done = false;
    for (const auto& e : journal.entries()) {
        const QString name = e.value(kStep).toString();
        if (name == step)
            done = true;
        else if (name == QLatin1String("put-back"))
            done = false;
    }
    return done;
}

QJsonObject stepRecord(const char* step) { return QJsonObject{{kStep, QString::fromUtf8(step)}}; }

}  // namespace

QString folderText(QString folder) {
    folder = folder.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString JournalPlaces::folder(Target target) const {
    switch (target) {
    case Target::Program: return program;
    case Target::User: return user;
    case Target::Database: return database;
    case Target::Shared: return shared;
    }
    return {};
}

QJsonObject journalHeader(const JournalPlaces& places, const Claims& claims, const Table& table) {
    QJsonArray kept;
    for (std::size_t i = 0; i < kRows; ++i) {
        if (!claims[i])
            continue;
        QJsonObject claim = QJsonDocument::fromJson(*claims[i]).object();
        claim.insert(QStringLiteral("name"), nameOf(i));
        kept.append(claim);
    }
    QJsonObject header{{QStringLiteral("release"), places.release}, {QStringLiteral("update"), places.update},
                       {QStringLiteral("Program"), places.program},  {QStringLiteral("User"), places.user},
                       {QStringLiteral("Database"), places.database}, {QStringLiteral("Shared"), places.shared},
                       {QStringLiteral("kept"), kept}};
    // The files that were not there, beside the claims on those that were:
    // whatever else of the journal is damaged, this line alone proves a
    // file new.
    QJsonArray absent;
    for (std::size_t i = 0; i < kRows; ++i)
        if (table[i] == Before::NotThere)
            absent.append(nameOf(i));
    if (!absent.isEmpty())
        header.insert(QStringLiteral("absent"), absent);
    return header;
}

QJsonObject backupsRecord(const std::array<QString, kRows>& paths, const Table& table) {
    QJsonArray files;
    for (std::size_t i = 0; i < kRows; ++i)
        files.append(QJsonObject{{QStringLiteral("name"), nameOf(i)},
                                 {QStringLiteral("path"), paths[i]},
                                 {QStringLiteral("existed"), table[i] == Before::There}});
    return QJsonObject{{kStep, QStringLiteral("backups")}, {QStringLiteral("files"), files}};
}

void readJournal(const UpdateJournal& journal, const JournalPlaces& places, const std::array<QString, kRows>& installed,
                 UpdateFacts& facts) {
    // Nothing a journal says is acted on unless it is whole and speaks only
    // of this installation and this update's folder.
    const QString refused = journal.damaged() ? journal.problem() : journalRefusal(journal, places, installed);
    facts.journal = refused.isEmpty() ? UpdateFacts::Journal::Whole : UpdateFacts::Journal::Unusable;
    facts.journalProblem = refused;

    // The first line, when whole, names the folder of the backups and
    // keeps the print of each file as it was (its backup's claim).
    const QJsonObject header = journal.hasHeader() ? journal.header() : QJsonObject{};
    const QString named = header.value(QStringLiteral("update")).toString();
    facts.backupsFolder = named.isEmpty() ? QString() : folderText(named);
    facts.elsewhere = !facts.backupsFolder.isEmpty() && !sameFolder(facts.backupsFolder, places.update);
    facts.claimsKept = header.value(QStringLiteral("kept")).isArray() || !journal.hasHeader();
    for (const auto& value : header.value(QStringLiteral("kept")).toArray()) {
        QJsonObject claim = value.toObject();
        const QString name = claim.value(QStringLiteral("name")).toString();
        claim.remove(QStringLiteral("name"));
        for (std::size_t i = 0; i < kRows; ++i)
            if (name == nameOf(i))
                facts.files[i].claim = QJsonDocument(claim).toJson(QJsonDocument::Compact);
    }
    // The first line, when whole, proves the files it names absent were
    // not there before the update, a line after it cut or not.
    for (const auto& value : header.value(QStringLiteral("absent")).toArray())
        for (std::size_t i = 0; i < kRows; ++i)
            if (value.toString() == nameOf(i) && !facts.files[i].claim)
                facts.files[i].before = Before::NotThere;
    if (facts.journal != UpdateFacts::Journal::Whole)
        return;

    facts.backupsRecorded = journal.has(QStringLiteral("backups"));
    facts.linksRecorded = journal.has(QStringLiteral("dealer-links"));
    facts.copiesRecorded = journal.has(QStringLiteral("copies"));
    facts.mergedSincePutBack = stepSincePutBack(journal, QStringLiteral("glossmend"));
    facts.verified = journal.has(QStringLiteral("verified"));
    facts.putBack = journal.has(QStringLiteral("put-back"));
    facts.putBackDone = journal.has(QStringLiteral("put-back-done"));
    if (const auto backups = journal.entry(QStringLiteral("backups"))) {
        for (const auto& value : backups->value(QStringLiteral("files")).toArray()) {
            const QJsonObject file = value.toObject();
            for (std::size_t i = 0; i < kRows; ++i)
                if (file.value(QStringLiteral("name")).toString() == nameOf(i))
                    facts.files[i].before = file.value(QStringLiteral("existed")).toBool() ? Before::There : Before::NotThere;
        }
    }
}

namespace {

// One run's course on the work.
class Course {
public:
    explicit Course(UpdateWork& work) : work_(work) {}

    CourseEnd run() {
        work_.clearLeftovers();
        // Each way is taken at most once a run: the plans are few.
        for (int round = 0; round < 8; ++round) {
            UpdateFacts f = work_.facts();
            if (round == 0)
                end_.found = f.journal;
            f.forwardFailed = forwardFailed_;
            f.backFailed = backFailed_;
            const UpdatePlan plan = planUpdate(f);
            end_.plan = plan;
            end_.facts = f;
            if (plan.ask && !work_.askFirst(plan, f))
                return ending(CourseEnd::End::Declined);
            switch (plan.way) {
            case Way::Afresh:
                // A new update is begun once a run; a journal that could not
                // be begun leaves nothing to go on with.
                if (begun_)
                    return ending(CourseEnd::End::Failed);
                if (!work_.checksBeforeUpdating())
                    return ending(CourseEnd::End::Refused);
                begun_ = true;
                if (!prepare(f))
                    failed(forwardFailed_);
                continue;
            case Way::Discard:
                if (!discard())
                    return ending(CourseEnd::End::Failed);
                if (forwardFailed_)
                    return ending(CourseEnd::End::Failed);
                continue;
            case Way::CleanUp:
                cleanUp();
                return ending(CourseEnd::End::Updated);
            case Way::EndPutBack:
                work_.status(status::kCleaningUp);
                removeBackups();
                work_.removeLinksCopy();
                end_.journalLeft = !work_.removeJournal();
                return ending(CourseEnd::End::PutBack);
            case Way::Finish:
                end_.taken = plan;
                if (plan.ownJournal && !beginOwnJournal(plan, f, false))
                    return ending(CourseEnd::End::Failed);
                if (finish(plan))
                    return ending(CourseEnd::End::Updated);
                failed(forwardFailed_);
                continue;
            case Way::PutBack:
                end_.taken = plan;
                if (plan.ownJournal && !beginOwnJournal(plan, f, true))
                    return ending(CourseEnd::End::Failed);
                if (putBack(plan, f))
                    return ending(CourseEnd::End::PutBack);
                failed(backFailed_);
                continue;
            case Way::Stop:
                // What the way that failed did is told; what neither way
                // can take is named.
                for (std::size_t i = 0; i < kRows; ++i)
                    if (end_.outcomes[i] == Outcome::Untouched && plan.backBlocked[i] != Blocked::None) {
                        end_.outcomes[i] = Outcome::Left;
                        end_.why[i] = plan.backBlocked[i];
                    }
                return ending(CourseEnd::End::Stopped);
            }
        }
        return ending(CourseEnd::End::Stopped);
    }

private:
    CourseEnd ending(CourseEnd::End how) {
        end_.end = how;
        return end_;
    }
    void failed(bool& way) {
        way = true;
        end_.failedThisRun = true;
    }
    void journalFailed(const UpdateJournal::WriteFailed& e) {
        if (end_.journalProblem.isEmpty()) {
            end_.journalPath = e.path();
            end_.journalProblem = e.problem();
        }
    }

    // A new update's journal, its backups and the dealer's links, before
    // anything in the installation changes.
    bool prepare(const UpdateFacts& f) {
        const JournalPlaces places = work_.places();
        work_.status(status::kPreparing);
        try {
            work_.beginJournal(journalHeader(places, {}), {});
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            return false;
        }
        work_.makeFilesWriteable();
        work_.status(status::kBackingUp);
        Table table{};
        for (std::size_t i = 0; i < kRows; ++i)
            table[i] = f.files[i].installed.present() ? Before::There : Before::NotThere;
        for (std::size_t i = 0; i < kRows; ++i) {
            if (table[i] != Before::There)
                continue;
            if (const Placed made = work_.backUp(i); !made) {
                end_.backupProblem = made.problem();
                return false;
            }
        }
        // Once this is written the run may replace files: every backup is
        // complete, durable and claimed by its print.
        const UpdateFacts made = work_.facts();
        Claims claims{};
        for (std::size_t i = 0; i < kRows; ++i) {
            if (table[i] != Before::There)
                continue;
            const FileFacts& x = made.files[i];
            if (!x.installed.present() || !x.backup.is(x.installed.id)) {
                end_.backupProblem = QStringLiteral("the backup of %1 is not as the file").arg(nameOf(i));
                return false;
            }
            claims[i] = x.backup.id;
        }
        try {
            work_.appendJournal(backupsRecord(work_.installedPaths(), table), journalHeader(places, claims, table));
            work_.saveLinks();
            work_.appendJournal(stepRecord("dealer-links"));
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            return false;
        } catch (const std::exception& e) {
            end_.linksNotSaved = QString::fromUtf8(e.what());
            return false;
        }
        return true;
    }

    // The journal of a run that had replaced nothing, and what it made.
    bool discard() {
        removeBackups();
        work_.removeLinksCopy();
        if (!work_.removeJournal()) {
            end_.journalLeft = true;
            return false;
        }
        return true;
    }

    // This run's journal in place of one that cannot be used, in one
    // write: what each file was, the dealer's links where their copy is
    // kept (to be put back, as Glossmend may have added to them), and the
    // way this run takes.
    bool beginOwnJournal(const UpdatePlan& plan, const UpdateFacts& f, bool back) {
        std::vector<QJsonObject> entries{backupsRecord(work_.installedPaths(), plan.before)};
        if (f.linksCopy) {
            entries.push_back(stepRecord("dealer-links"));
            if (back)
                entries.push_back(stepRecord("copies"));
        }
        if (back)
            entries.push_back(stepRecord("put-back"));
        try {
            work_.beginJournal(journalHeader(work_.places(), plan.claims, plan.before), entries);
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            return false;
        }
        return true;
    }

    bool finish(const UpdatePlan& plan) {
        try {
            if (plan.saveLinks) {
                try {
                    work_.saveLinks();
                } catch (const UpdateJournal::WriteFailed&) {
                    throw;
                } catch (const std::exception& e) {
                    end_.linksNotSaved = QString::fromUtf8(e.what());
                    return false;
                }
                work_.appendJournal(stepRecord("dealer-links"));
            }
            work_.status(status::kCopying);
            // Every copy is tried and the check names what is wrong. A copy
            // that failed fails it also where its new file is in place (the
            // one it replaced could not be cleared from beside it).
            bool copied = true;
            const auto copy = [&](std::size_t from, std::size_t to) {
                for (std::size_t i = from; i <= to; ++i)
                    if (plan.acts[i] == Act::Copy && !work_.copyIn(i))
                        copied = false;
            };
            copy(0, 8);
            work_.makeShortcuts();
            copy(9, 10);
            QString badFiles;
            if (!work_.copiesChecked(badFiles) || !copied) {
                work_.verificationFailed(badFiles, true);
                return false;
            }
            work_.appendJournal(stepRecord("copies"));
            work_.status(status::kGlossmend);
            // Glossmend's merge lands whole or not at all, and a second run
            // of it changes nothing: a stopped run's is run again unless the
            // journal shows it ended well since the files were last put back.
            if (plan.runGlossmend) {
                if (!work_.runGlossmend(end_.glossmendProblem))
                    return false;
                work_.appendJournal(stepRecord("glossmend"));
            }
            work_.status(status::kVerifying);
            if (!work_.verifyInstalled(badFiles)) {
                work_.verificationFailed(badFiles, false);
                return false;
            }
            work_.appendJournal(stepRecord("verified"));
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            return false;
        } catch (const std::exception&) {
            return false;
        }
        cleanUp();
        return true;
    }

    void cleanUp() {
        work_.status(status::kCleaningUp);
        // The journal gives up its claim on the backups before they go, so
        // that no run takes a backup that is missing or half removed for one
        // to put back. Where it cannot be written, it goes first instead.
        bool journalGone = false;
        try {
            work_.rewriteJournalHeader(journalHeader(work_.places(), {}));
        } catch (const UpdateJournal::WriteFailed&) {
            if (!work_.removeJournal()) {
                end_.journalLeft = true;
                return;
            }
            journalGone = true;
        }
        // The update is verified: no backup is needed any more, also not one
        // whose file a way that failed before in this run could not put back.
        removeBackups(true);
        work_.removeRetiredFiles();
        work_.removeLinksCopy();
        work_.pass("removed");
        if (!journalGone)
            end_.journalLeft = !work_.removeJournal();
    }

    void removeBackups(bool updated = false) {
        for (std::size_t i = 0; i < kRows; ++i)
            // A backup whose file could not be put back is the only copy left.
            if (updated || end_.outcomes[i] != Outcome::NotRestored)
                work_.removeBackup(i);
    }

    bool putBack(const UpdatePlan& plan, const UpdateFacts& f) {
        // Where it follows a failure of this run, the status keeps the step
        // that failed.
        if (!forwardFailed_)
            work_.status(status::kPuttingBack);
        // From here on every file goes back, whatever stops this run. Should
        // the journal not take the step (a full disk), a run stopped now
        // finds the update's own steps: it finishes the update or, failing
        // that, puts back.
        if (!plan.ownJournal && !f.putBack) {
            try {
                work_.appendJournal(stepRecord("put-back"));
            } catch (const UpdateJournal::WriteFailed& e) {
                journalFailed(e);
            }
        }
        bool all = true;
        for (std::size_t i = 0; i < kRows; ++i) {
            Placed done;
            switch (plan.acts[i]) {
            case Act::Keep:
            case Act::Copy: end_.outcomes[i] = Outcome::Untouched; continue;
            case Act::PutBack: done = work_.putBack(i); break;
            case Act::Remove: done = work_.removeNew(i); break;
            }
            end_.outcomes[i] = done ? (plan.acts[i] == Act::PutBack ? Outcome::Restored : Outcome::Removed) : Outcome::NotRestored;
            end_.problems[i] = done.problem();
            all = all && done;
        }
        if (plan.putBackLinks) {
            try {
                work_.putBackLinks();
            } catch (const std::exception& e) {
                end_.linksNotPutBack = QString::fromUtf8(e.what());
                all = false;
            }
        }
        // While anything is not back, every backup and the journal stay: the
        // next run puts back what is missing, or finishes the update.
        if (!all)
            return false;
        // Everything is back: the backups are no longer needed, even by a
        // run stopped while it removes them.
        bool recorded = true;
        try {
            work_.appendJournal(stepRecord("put-back-done"), journalHeader(work_.places(), {}));
        } catch (const UpdateJournal::WriteFailed& e) {
            journalFailed(e);
            recorded = false;
        }
        if (!recorded && !work_.removeJournal()) {
            // The journal can say nothing, nor go: the backups stay with it.
            end_.journalLeft = true;
            return true;
        }
        removeBackups();
        work_.removeLinksCopy();
        if (recorded)
            end_.journalLeft = !work_.removeJournal();
        return true;
    }

    UpdateWork& work_;
    CourseEnd end_;
    bool forwardFailed_ = false;
    bool backFailed_ = false;
    bool begun_ = false;
};

}  // namespace

CourseEnd runCourse(UpdateWork& work) { return Course(work).run(); }

}  // namespace plankora::patchwell
