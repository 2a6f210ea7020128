// The plan of a run and its course, on a model of an installation and its
// update's folders held in memory: every state a run can leave (stopped at
// any moment, by a kill or by a disk that fills, or told a change failed
// that the disk had made), the journal it leaves cut
// in any line, a backup damaged or lost, a file of the update damaged, or
// Patchwell run from another unpack, and the runs that recover from each
// stopped again at any moment. From each such state the operator does what
// the messages say until Plankora starts: the installation ends whole (every
// file as the release before had it, or as the update brings it), Plankora
// and its messages are there after every run, nothing of the translation
// database (its -wal and -shm included) is ever lost, and no run shows its
// box again on an installation it left as it found it.

#include "UpdateCourse.h"
#include "UpdatePlan.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace plankora::patchwell {
namespace {

// What a place holds, for a file of the table.
enum class Held : char {
    None = '-',
    Old = 'o',     // as the release before had it
    New = 'n',     // as the update brings it (the translation database: merged by Glossmend)
    Bad = 'b',     // neither: damaged
};

// A disk that is full from a moment of a run on.
enum class Disk : char { None = '-', Program = 'P', User = 'U', Database = 'D', Shared = 'S', Update = 'F' };

Disk diskOf(Target target) {
    switch (target) {
    case Target::Program: return Disk::Program;
    case Target::User: return Disk::User;
    case Target::Database: return Disk::Database;
    case Target::Shared: return Disk::Shared;
    }
    return Disk::None;
}

// One folder of the update, unpacked: its own files and the backups a run
// keeps in it.
struct Folder {
    std::array<bool, kRows> damaged{};  // the update's own copy of a shipped file
    std::array<Held, kRows> backups{};
    Held links = Held::None;  // the copy of the dealer's links

    Folder() { backups.fill(Held::None); }
    bool operator==(const Folder&) const = default;
};

// The installation, its update's two unpacks and the journal.
struct World {
    std::array<Held, kRows> installed{};
    Held dealerLinks = Held::Old;
    bool retiredFile = true;  // the help file this release no longer has
    std::optional<QByteArray> journal;
    std::array<Folder, 2> folders;
    int folder = 0;           // the unpack Patchwell is run from
    Disk full = Disk::None;   // a disk that is full
    int fullFrom = 0;         // from this moment of the next run (0: from its start)
    // The change of this moment of the next run is made, but told as failed
    // (a disk that failed once the file was in place: the one it replaced
    // could not be cleared, or the move was not confirmed).
    int failAt = 0;

    bool operator==(const World&) const = default;
    std::string key() const {
        std::string k;
        for (Held h : installed)
            k += static_cast<char>(h);
        k += static_cast<char>(dealerLinks);
        k += retiredFile ? 'r' : '-';
        for (const Folder& f : folders) {
            for (std::size_t i = 0; i < kRows; ++i)
                k += f.damaged[i] ? 'd' : static_cast<char>(f.backups[i]);
            k += static_cast<char>(f.links);
        }
        k += std::to_string(folder) + static_cast<char>(full) + std::to_string(fullFrom) + '/' + std::to_string(failAt) + '|';
        if (journal)
            k += journal->toStdString();
        return k;
    }
};

// The two installations: one that had every document the update brings
// but the French release notes, and one the set-up laid out, which had no
// document and no workgroup file. Both were left by a Plankora that
// stopped uncleanly: the translation database has its -wal (changes not
// yet folded into the file) and its -shm beside it, which no update brings
// and none may lose.
struct Release {
    const char* name;
    std::array<Held, kRows> before;
    std::array<bool, kRows> listedNew;
};

Release withDocuments() {
    Release r{"an installation with the documents", {}, {}};
    r.before.fill(Held::Old);
    r.before[8] = Held::None;  // the French release notes
    r.listedNew[8] = true;
    return r;
}

// One whose translation database was closed cleanly: no -wal or -shm
// beside it, until Glossmend's merge leaves them (its commit lands in the
// -wal first). A put-back that kept them would leave the merge in the
// translation database put back.
Release closedCleanly() {
    Release r = withDocuments();
    r.name = "an installation whose translation database has no -wal or -shm";
    r.before[kTranslationRow + 1] = r.before[kTranslationRow + 2] = Held::None;
    return r;
}

Release laidOutByTheSetUp() {
    Release r{"an installation the set-up laid out", {}, {}};
    r.before.fill(Held::Old);
    for (std::size_t row : {5, 6, 7, 8, 10}) {
        r.before[row] = Held::None;
        r.listedNew[row] = true;
    }
    return r;
}

const JournalPlaces kPlaces{"2.26", "/nowhere-model/first/", "/nowhere-model/Program/", "/nowhere-model/User/",
                            "/nowhere-model/Database/", "/nowhere-model/Shared/"};

QString folderPath(int folder) { return folder == 0 ? kPlaces.update : QStringLiteral("/nowhere-model/second/"); }

QByteArray printOf(const char* what, std::size_t row) {
    static std::map<std::pair<std::string, std::size_t>, QByteArray> prints;
    auto found = prints.find({what, row});
    if (found == prints.end())
        found = prints.emplace(std::pair{std::string(what), row},
                               QJsonDocument(QJsonObject{{"p", QString("%1-%2").arg(what).arg(row)}}).toJson(QJsonDocument::Compact))
                    .first;
    return found->second;
}

Print printOf(Held held, std::size_t row) {
    switch (held) {
    case Held::None: return Print::missing();
    case Held::Old: return Print::of(printOf("old", row));
    case Held::New: return Print::of(printOf("new", row));
    case Held::Bad: return Print::of(printOf("bad", row));
    }
    return {};
}

// The journal read back, and what it tells, once for each text: the
// journals a model run writes are few, and reading them is most of a run.
const UpdateJournal& parsed(const QByteArray& text) {
    static std::map<QByteArray, UpdateJournal> journals;
    auto found = journals.find(text);
    if (found == journals.end())
        found = journals.emplace(text, UpdateJournal::parse(text, "/nowhere-model/Program/Patchwell.journal")).first;
    return found->second;
}

// The journal with another header or one more entry, once for each.
QByteArray rewritten(const QByteArray& text, const std::optional<QJsonObject>& header, const std::optional<QJsonObject>& entry) {
    static std::map<std::tuple<QByteArray, QByteArray, QByteArray>, QByteArray> journals;
    const auto compact = [](const std::optional<QJsonObject>& o) {
        return o ? QJsonDocument(*o).toJson(QJsonDocument::Compact) : QByteArray();
    };
    const auto key = std::tuple{text, compact(header), compact(entry)};
    auto found = journals.find(key);
    if (found == journals.end()) {
        const UpdateJournal& journal = parsed(text);
        std::vector<QJsonObject> entries = journal.entries();
        if (entry)
            entries.push_back(*entry);
        found = journals.emplace(key, UpdateJournal::text(header ? *header : journal.header(), entries)).first;
    }
    return found->second;
}

// A kill: not a std::exception, so nothing in the run catches it.
struct Killed {};

// What a run did, as the operator sees it.
struct Told {
    CourseEnd::End end = CourseEnd::End::Failed;
    Step step = Step::None;
    bool asked = false;
    std::array<Outcome, kRows> outcomes{};
    bool operator==(const Told&) const = default;
};

// The run's work on the model; each change is one moment, where a kill
// may fall.
class ModelWork : public UpdateWork {
public:
    ModelWork(World& world, const Release& release, int killAt) : w_(world), release_(release), killAt_(killAt) {}

    int moments() const { return moment_; }
    bool asked = false;

    UpdateFacts facts() override {
        UpdateFacts f;
        if (w_.journal) {
            static std::map<std::pair<int, QByteArray>, UpdateFacts> told;
            const std::pair key{w_.folder, *w_.journal};
            auto found = told.find(key);
            if (found == told.end()) {
                UpdateFacts byJournal;
                readJournal(parsed(*w_.journal), places(), installedPaths(), byJournal);
                found = told.emplace(key, byJournal).first;
            }
            f = found->second;
        }
        const Folder& folder = w_.folders[w_.folder];
        f.manifestUsable = true;
        for (std::size_t i = 0; i < kRows; ++i) {
            FileFacts& x = f.files[i];
            x.installed = printOf(w_.installed[i], i);
            x.backup = printOf(folder.backups[i], i);
            if (!kUpdateFiles[i].shipped)
                continue;
            x.update = printOf(folder.damaged[i] ? Held::Bad : Held::New, i);
            x.listed = printOf("new", i);
            x.listedNew = release_.listedNew[i];
            if (folder.damaged[i])
                f.updateProblems << QString::fromUtf8(kUpdateFiles[i].name);
        }
        f.linksCopy = folder.links != Held::None;
        f.programOfEarlierRelease = w_.installed[kProgramRow] == Held::Old;
        return f;
    }
    JournalPlaces places() const override {
        JournalPlaces p = kPlaces;
        p.update = folderPath(w_.folder);
        return p;
    }
    std::array<QString, kRows> installedPaths() const override {
        std::array<QString, kRows> paths;
        for (std::size_t i = 0; i < kRows; ++i)
            paths[i] = kPlaces.folder(kUpdateFiles[i].target) + QString::fromUtf8(kUpdateFiles[i].name);
        return paths;
    }
    void status(const QString&) override {}
    void pass(const char*) override {}
    void clearLeftovers() override {}
    bool checksBeforeUpdating() override {
        // The release, and the update's own files.
        if (w_.installed[kProgramRow] != Held::Old)
            return false;
        const Folder& folder = w_.folders[w_.folder];
        return std::none_of(folder.damaged.begin(), folder.damaged.end(), [](bool d) { return d; });
    }
    bool askFirst(const UpdatePlan&, const UpdateFacts&) override {
        asked = true;
        return true;
    }

    void beginJournal(const QJsonObject& header, const std::vector<QJsonObject>& entries) override {
        moment(Disk::Program, true);
        w_.journal = UpdateJournal::text(header, entries);
        journalToldFailed();
    }
    void appendJournal(const QJsonObject& entry, const std::optional<QJsonObject>& header) override {
        moment(Disk::Program, true);
        w_.journal = rewritten(*w_.journal, header, entry);
        journalToldFailed();
    }
    void rewriteJournalHeader(const QJsonObject& header) override {
        moment(Disk::Program, true);
        w_.journal = rewritten(*w_.journal, header, std::nullopt);
        journalToldFailed();
    }
    bool removeJournal() override {
        moment();
        w_.journal.reset();
        return true;
    }

    void makeFilesWriteable() override {}
    Placed backUp(std::size_t row) override {
        if (!moment(Disk::Update))
            return full();
        w_.folders[w_.folder].backups[row] = w_.installed[row];
        return told();
    }
    Placed putBack(std::size_t row) override {
        if (!moment(diskOf(kUpdateFiles[row].target)))
            return full();
        const Held backup = w_.folders[w_.folder].backups[row];
        if (backup == Held::None)
            return Placed::refused("no backup");
        w_.installed[row] = backup;
        return told();
    }
    Placed copyIn(std::size_t row) override {
        if (!moment(diskOf(kUpdateFiles[row].target)))
            return full();
        w_.installed[row] = w_.folders[w_.folder].damaged[row] ? Held::Bad : Held::New;
        return told();
    }
    Placed removeNew(std::size_t row) override {
        moment();
        w_.installed[row] = Held::None;
        return told();
    }
    void makeShortcuts() override {}
    bool copiesChecked(QString& badFiles) override {
        badFiles.clear();
        for (std::size_t i = 0; i < kRows; ++i)
            if (kUpdateFiles[i].shipped && w_.installed[i] != Held::New)
                badFiles += QString::fromUtf8(kUpdateFiles[i].name);
        return badFiles.isEmpty();
    }
    bool runGlossmend(QString& problem) override {
        // Its two commits, each a moment: the dealer's links, then the
        // translation database.
        if (!moment(Disk::Database)) {
            problem = "the disk is full";
            return false;
        }
        w_.dealerLinks = Held::New;
        moment();
        w_.installed[kTranslationRow] = Held::New;
        for (std::size_t row : {kTranslationRow + 1, kTranslationRow + 2})
            if (w_.installed[row] == Held::None)
                w_.installed[row] = Held::New;
        return true;
    }
    bool verifyInstalled(QString& badFiles) override { return copiesChecked(badFiles); }
    void verificationFailed(const QString&, bool) override {}
    void saveLinks() override {
        if (!moment(Disk::Update))
            throw std::runtime_error("the disk is full");
        w_.folders[w_.folder].links = w_.dealerLinks;
    }
    void putBackLinks() override {
        const Held copy = w_.folders[w_.folder].links;
        if (copy == Held::None)
            throw std::runtime_error("its copy is missing");
        if (copy == w_.dealerLinks)
            return;  // nothing to write
        if (!moment(Disk::Database))
            throw std::runtime_error("the disk is full");
        w_.dealerLinks = copy;
    }
    void removeBackup(std::size_t row) override {
        if (w_.folders[w_.folder].backups[row] == Held::None)
            return;
        moment();
        w_.folders[w_.folder].backups[row] = Held::None;
    }
    void removeLinksCopy() override {
        if (w_.folders[w_.folder].links == Held::None)
            return;
        moment();
        w_.folders[w_.folder].links = Held::None;
    }
    void removeRetiredFiles() override {
        if (!w_.retiredFile)
            return;
        moment();
        w_.retiredFile = false;
    }

private:
    // One moment: a kill falls before it, or the disk it writes to is full
    // (false; a journal's write raises).
    bool moment(Disk disk = Disk::None, bool journal = false) {
        if (++moment_ == killAt_)
            throw Killed{};
        if (disk != Disk::None && disk == w_.full && moment_ >= w_.fullFrom) {
            if (journal)
                throw UpdateJournal::WriteFailed("/nowhere-model/Program/Patchwell.journal", "the disk is full");
            return false;
        }
        return true;
    }
    static Placed full() { return Placed::refused("the disk is full"); }
    // The change just made, told as failed at the moment chosen.
    Placed told() const { return moment_ == w_.failAt ? Placed::refused("the disk failed") : Placed(); }
    void journalToldFailed() const {
        if (moment_ == w_.failAt)
            throw UpdateJournal::WriteFailed("/nowhere-model/Program/Patchwell.journal", "the disk failed");
    }

    World& w_;
    const Release& release_;
    int killAt_;
    int moment_ = 0;
};

struct RunResult {
    bool killed = false;
    int moments = 0;
    Told told;
};

RunResult runOnce(World& w, const Release& release, int killAt = 0) {
    ModelWork work(w, release, killAt);
    RunResult result;
    try {
        const CourseEnd end = runCourse(work);
        result.told = {end.end, end.plan.step, work.asked, end.outcomes};
    } catch (const Killed&) {
        result.killed = true;
    }
    result.moments = work.moments();
    // The disk was full for this run only from the moment chosen, and
    // failed at that one moment.
    w.fullFrom = 0;
    w.failAt = 0;
    return result;
}

World startingFrom(const Release& release) {
    World w;
    w.installed = release.before;
    return w;
}

// Whole: no journal, nothing of a run left in the unpack Patchwell was run
// from (another one, which only a journal names, is never touched), and
// every file as the release before had it or every file as the update
// brings it.
std::string wholeness(const World& w, const Release& release) {
    if (w.journal)
        return "the journal is left";
    const Folder& f = w.folders[w.folder];
    if (f.links != Held::None)
        return "a copy of the dealer's links is left";
    for (Held b : f.backups)
        if (b != Held::None)
            return "a backup is left";
    const bool old = w.installed == release.before && w.dealerLinks == Held::Old && w.retiredFile;
    // Updated: Glossmend merged into the translation database, whose -wal
    // and -shm are as they were (the model's Glossmend leaves them), or
    // Glossmend's where there were none.
    const auto mergedBeside = [&](std::size_t row) {
        return w.installed[row] == (release.before[row] == Held::None ? Held::New : release.before[row]);
    };
    bool updated = w.dealerLinks == Held::New && !w.retiredFile && w.installed[kTranslationRow] == Held::New &&
                   mergedBeside(kTranslationRow + 1) && mergedBeside(kTranslationRow + 2);
    for (std::size_t i = 0; i < kRows; ++i)
        if (kUpdateFiles[i].shipped && w.installed[i] != Held::New)
            updated = false;
    if (!old && !updated)
        return "files of both releases, or damaged";
    return {};
}

std::string describe(const World& w) {
    std::ostringstream text;
    for (Held h : w.installed)
        text << static_cast<char>(h);
    text << " links " << static_cast<char>(w.dealerLinks) << " folder " << w.folder << " full " << static_cast<char>(w.full)
         << (w.retiredFile ? " retired file" : "") << " backups ";
    for (Held b : w.folders[w.folder].backups)
        text << static_cast<char>(b);
    text << " links copy " << static_cast<char>(w.folders[w.folder].links);
    if (w.journal)
        text << "\n" << w.journal->toStdString();
    return text.str();
}

// The operator does what the last run's message says: makes room on the
// disk, gets a whole copy of the update, or runs Patchwell from the folder
// that keeps the backups. Then runs it again.
void followTheStep(World& w, const Told& told) {
    switch (told.end) {
    case CourseEnd::End::Updated:
    case CourseEnd::End::PutBack:
    case CourseEnd::End::Declined: return;
    case CourseEnd::End::Refused:
        // The update's own files are damaged: it is obtained again.
        w.folders[w.folder].damaged.fill(false);
        return;
    case CourseEnd::End::Failed:
        w.full = Disk::None;
        return;
    case CourseEnd::End::Stopped: break;
    }
    switch (told.step) {
    case Step::None: return;
    case Step::MendAndRunAgain: w.full = Disk::None; return;
    case Step::FromWholeUpdate: w.folders[w.folder].damaged.fill(false); return;
    case Step::FromBackupsFolder: {
        // The folder the journal names, or a whole copy of this one.
        const UpdateJournal journal = UpdateJournal::parse(w.journal.value_or(QByteArray()));
        const QString named = journal.header().value("update").toString();
        if (!named.isEmpty() && named != folderPath(w.folder) && (named == folderPath(0) || named == folderPath(1)))
            w.folder = named == folderPath(0) ? 0 : 1;
        else
            w.folders[w.folder].damaged.fill(false);
        return;
    }
    }
}

const char* nameOf(CourseEnd::End end) {
    switch (end) {
    case CourseEnd::End::Updated: return "updated";
    case CourseEnd::End::PutBack: return "put back";
    case CourseEnd::End::Refused: return "refused";
    case CourseEnd::End::Declined: return "declined";
    case CourseEnd::End::Failed: return "failed";
    case CourseEnd::End::Stopped: return "stopped";
    }
    return "";
}

// From the state, the runs the operator makes until Plankora starts.
void expectAWayToWhole(World w, const Release& release, std::string how) {
    std::optional<std::pair<std::string, Told>> last;
    how += "\nfrom " + describe(w);
    for (int run = 0; run < 4; ++run) {
        const std::string before = w.key();
        if (!w.journal && wholeness(w, release).empty())
            return;
        const RunResult result = runOnce(w, release);
        how += std::string("\nrun: ") + nameOf(result.told.end) + ", step " + std::to_string(static_cast<int>(result.told.step));
        ASSERT_FALSE(result.killed);
        // Plankora and its messages are there after every run, and nothing
        // of the translation database is lost.
        for (std::size_t row : {kProgramRow, kMessagesRow, kTranslationRow, kTranslationRow + 1, kTranslationRow + 2})
            if (release.before[row] != Held::None)
                ASSERT_NE(w.installed[row], Held::None) << kUpdateFiles[row].name << " is gone: " << how << "\n" << describe(w);
        if (result.told.end == CourseEnd::End::Updated || result.told.end == CourseEnd::End::PutBack) {
            const std::string why = wholeness(w, release);
            ASSERT_EQ(why, "") << how << "\n" << describe(w);
            return;
        }
        // A box shown again on the installation as the last run left it.
        ASSERT_FALSE(last && last->first == before && w.key() == before && last->second == result.told)
            << how << ": the same box again\n" << describe(w);
        last = {w.key(), result.told};
        followTheStep(w, result.told);
    }
    FAIL() << how << ": not whole after 4 runs\n" << describe(w);
}

// The states a stopped run leaves damaged since: its journal cut in any
// line, a backup damaged or lost (of the program, its messages, the help
// folder, a document, the new notes, the catalogue, the translation
// database), every backup lost, a file of the update damaged, or Patchwell
// run from another unpack.
std::vector<std::pair<std::string, World>> damagedStates(const World& stopped) {
    std::vector<std::pair<std::string, World>> states;
    if (stopped.journal) {
        const QList<QByteArray> lines = stopped.journal->split('\n');
        for (qsizetype line = 0; line + 1 < lines.size(); ++line) {
            World w = stopped;
            QByteArray text;
            for (qsizetype i = 0; i < line; ++i)
                text += lines[i] + '\n';
            w.journal = text + lines[line].left(lines[line].size() / 2);
            states.emplace_back("journal cut in line " + std::to_string(line + 1), w);
        }
    }
    const Folder& here = stopped.folders[stopped.folder];
    for (std::size_t row : {0, 1, 2, 5, 8, 9, 11}) {
        if (here.backups[row] == Held::None)
            continue;
        for (Held to : {Held::Bad, Held::None}) {
            World w = stopped;
            w.folders[w.folder].backups[row] = to;
            states.emplace_back(std::string(to == Held::Bad ? "damaged backup " : "lost backup ") + kUpdateFiles[row].name, w);
        }
    }
    {
        World w = stopped;
        w.folders[w.folder].backups.fill(Held::None);
        w.folders[w.folder].links = Held::None;
        states.emplace_back("every backup lost", w);
    }
    for (std::size_t row : {0, 2, 5, 8, 9}) {
        World w = stopped;
        w.folders[w.folder].damaged[row] = true;
        states.emplace_back(std::string("the update's ") + kUpdateFiles[row].name + " damaged", w);
    }
    {
        World w = stopped;
        w.folder = 1 - w.folder;
        states.emplace_back("run from another unpack", w);
    }
    return states;
}

// Every state a run leaves when stopped at any of its moments, or when a
// disk fills from any of them or fails at one (the change made, told as
// failed).
void stopsOf(const World& from, const Release& release, const std::string& how,
             std::map<std::string, std::pair<std::string, World>>& into, bool withFullDisks) {
    World whole = from;
    const int moments = runOnce(whole, release).moments;
    for (int k = 1; k <= moments; ++k) {
        World w = from;
        if (runOnce(w, release, k).killed)
            into.emplace(w.key(), std::pair{how + ", killed at moment " + std::to_string(k), w});
    }
    if (!withFullDisks)
        return;
    for (int k = 1; k <= moments; ++k) {
        World w = from;
        w.failAt = k;
        runOnce(w, release);
        into.emplace(w.key(), std::pair{how + ", the disk failed at moment " + std::to_string(k), w});
    }
    for (Disk disk : {Disk::Program, Disk::User, Disk::Database, Disk::Shared, Disk::Update}) {
        for (int k = 1; k <= moments; ++k) {
            World w = from;
            w.full = disk;
            w.fullFrom = k;
            runOnce(w, release);
            into.emplace(w.key(), std::pair{how + ", disk " + static_cast<char>(disk) + " full from moment " + std::to_string(k), w});
        }
    }
}

TEST(UpdatePlan, FromEveryReachableStateTheMessagesLeadToAWholeInstallation) {
    for (const Release& release : {withDocuments(), laidOutByTheSetUp(), closedCleanly()}) {
        SCOPED_TRACE(release.name);
        const World start = startingFrom(release);
        // The update, stopped at any moment or on a full disk.
        std::map<std::string, std::pair<std::string, World>> first;
        stopsOf(start, release, "the update", first, true);
        // Damaged since.
        std::map<std::string, std::pair<std::string, World>> damaged;
        for (const auto& [key, state] : first)
            for (const auto& [what, w] : damagedStates(state.second))
                damaged.emplace(w.key(), std::pair{state.first + ", " + what, w});
        // The runs that recover, stopped at any moment (and, from the states
        // the update left, on a disk that fills again).
        std::map<std::string, std::pair<std::string, World>> recoveries;
        for (const auto* from : {&first, &damaged})
            for (const auto& [key, state] : *from) {
                World w = state.second;
                w.full = Disk::None;
                stopsOf(w, release, state.first + "; the next run", recoveries, from == &first);
            }
        std::size_t checked = 0;
        for (const auto* states : {&first, &damaged, &recoveries})
            for (const auto& [key, state] : *states) {
                expectAWayToWhole(state.second, release, state.first);
                if (::testing::Test::HasFatalFailure())
                    return;
                ++checked;
            }
        RecordProperty(release.name, static_cast<int>(checked));
    }
}

// The plan for each kind of stop, as the operator would see it.
struct PlanCase {
    const char* what;
    std::function<void(UpdateFacts&)> facts;
    Way way;
    Step step = Step::None;
    bool ask = false;
};

UpdateFacts midUpdate() {
    // A whole journal of an update stopped once the program was replaced.
    UpdateFacts f;
    f.journal = UpdateFacts::Journal::Whole;
    f.backupsRecorded = f.linksRecorded = true;
    f.manifestUsable = true;
    f.linksCopy = true;
    for (std::size_t i = 0; i < kRows; ++i) {
        FileFacts& x = f.files[i];
        const bool there = i != 8 && i < 12;
        x.before = there ? Before::There : Before::NotThere;
        if (there) {
            x.claim = printOf("old", i);
            x.installed = Print::of(printOf("old", i));
            x.backup = Print::of(printOf("old", i));
        }
        if (kUpdateFiles[i].shipped) {
            x.listed = printOf("new", i);
            x.update = Print::of(x.listed);
            x.listedNew = i == 8;
        }
    }
    f.files[kProgramRow].installed = Print::of(printOf("new", kProgramRow));
    return f;
}

TEST(UpdatePlan, EachStopIsPlannedTheWayThatGetsItWhole) {
    const PlanCase cases[] = {
        {"no journal", [](UpdateFacts& f) { f = UpdateFacts{}; }, Way::Afresh},
        {"stopped mid-way, the update whole", [](UpdateFacts&) {}, Way::Finish},
        {"the update damaged: put back", [](UpdateFacts& f) { f.updateProblems << "Quodo.wgs"; }, Way::PutBack},
        {"putting back", [](UpdateFacts& f) { f.putBack = true; }, Way::PutBack},
        {"putting back, a backup damaged: finished instead",
         [](UpdateFacts& f) {
             f.putBack = true;
             f.files[kProgramRow].backup = Print::of(printOf("bad", kProgramRow));
         },
         Way::Finish},
        {"putting back, a file new but not listed so: finished instead",
         [](UpdateFacts& f) {
             f.putBack = true;
             f.files[8].installed = Print::of(f.files[8].listed);
             f.files[8].listedNew = false;
         },
         Way::Finish},
        {"neither way: a backup lost and the update damaged",
         [](UpdateFacts& f) {
             f.files[kProgramRow].backup = Print::missing();
             f.files[3].update = Print::of(printOf("bad", 3));
             f.updateProblems << "Glossmend";
         },
         Way::Stop, Step::FromWholeUpdate},
        {"the update failed in this run, a backup lost",
         [](UpdateFacts& f) {
             f.forwardFailed = true;
             f.files[kProgramRow].backup = Print::missing();
         },
         Way::Stop, Step::MendAndRunAgain},
        {"verified", [](UpdateFacts& f) { f.verified = true; }, Way::CleanUp},
        {"every file back", [](UpdateFacts& f) { f.putBackDone = true; }, Way::EndPutBack},
        {"stopped before any backup was recorded",
         [](UpdateFacts& f) {
             f.backupsRecorded = false;
             f.files[kProgramRow].installed = f.files[kProgramRow].backup;
         },
         Way::Discard},
        {"no backup recorded, yet the program differs from its backup: not taken at its word",
         [](UpdateFacts& f) { f.backupsRecorded = false; }, Way::PutBack, Step::None, true},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFacts f = midUpdate();
        c.facts(f);
        const UpdatePlan plan = planUpdate(f);
        EXPECT_EQ(plan.way, c.way);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.ask, c.ask);
        EXPECT_EQ(planUpdate(f), plan) << "the same facts, the same plan";
        // Neither the program nor its messages is ever removed.
        EXPECT_NE(plan.acts[kProgramRow], Act::Remove);
        EXPECT_NE(plan.acts[kMessagesRow], Act::Remove);
    }
}

// The translation database's -wal beside it (changes not yet folded into
// it) goes with a put-back only where a whole record says it was not there
// before the update: a whole journal's table, or the journal's first line,
// whole though a later one is cut. With neither and no backup of it,
// nothing tells: it is kept, and the plan names it.
TEST(UpdatePlan, ATranslationJournalIsRemovedOnlyWhereAWholeRecordSaysTheUpdateMadeIt) {
    constexpr std::size_t wal = kTranslationRow + 1;
    // A run stopped while it made its backups, after the translation
    // database and before its -wal, whose journal's first line is damaged.
    const auto stoppedBackingUp = [](UpdateFacts& f) {
        f = midUpdate();
        f.journal = UpdateFacts::Journal::Unusable;
        f.backupsRecorded = f.linksRecorded = false;
        f.linksCopy = false;
        f.programOfEarlierRelease = true;
        for (std::size_t i = 0; i < kRows; ++i) {
            FileFacts& x = f.files[i];
            x.before = Before::Unknown;
            x.claim.reset();
            if (x.installed.present())
                x.installed = x.backup = Print::of(printOf("old", i));
        }
        f.files[wal].installed = Print::of(printOf("old", wal));
    };
    const struct {
        const char* what;
        std::function<void(UpdateFacts&)> facts;
        Way way;
        Act act;
        bool named;
    } cases[] = {
        {"a whole table says it was not there: it goes with the put-back",
         [](UpdateFacts& f) {
             f.putBack = true;
             f.files[wal].installed = Print::of(printOf("new", wal));
         },
         Way::PutBack, Act::Remove, false},
        {"a whole table says it was there, and its backup is whole: put back",
         [](UpdateFacts& f) {
             f.putBack = true;
             f.files[wal].before = Before::There;
             f.files[wal].claim = printOf("old", wal);
             f.files[wal].backup = Print::of(printOf("old", wal));
             f.files[wal].installed = Print::of(printOf("new", wal));
         },
         Way::PutBack, Act::PutBack, false},
        {"a later line cut, the first line says it was not there: it goes with the put-back",
         [](UpdateFacts& f) {
             f.journal = UpdateFacts::Journal::Unusable;
             f.files[wal].before = Before::NotThere;
             f.files[wal].installed = Print::of(printOf("new", wal));
         },
         Way::PutBack, Act::Remove, false},
        {"no journal to tell, no backup of it: kept and named", stoppedBackingUp, Way::PutBack, Act::Keep, true},
        {"no journal to tell, its backup equals it: kept",
         [&](UpdateFacts& f) {
             stoppedBackingUp(f);
             f.files[wal].backup = f.files[wal].installed;
         },
         Way::PutBack, Act::Keep, false},
        {"no journal to tell, its backup differs: it cannot be put back, the update is finished",
         [&](UpdateFacts& f) {
             stoppedBackingUp(f);
             f.files[wal].backup = Print::of(printOf("bad", wal));
         },
         Way::Finish, Act::Keep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateFacts f = midUpdate();
        c.facts(f);
        const UpdatePlan plan = planUpdate(f);
        EXPECT_EQ(plan.way, c.way);
        EXPECT_EQ(plan.acts[wal], c.act);
        EXPECT_EQ(plan.keptUntold[wal], c.named);
        // Nothing else of the translation database is removed.
        EXPECT_NE(plan.acts[kTranslationRow], Act::Remove);
        EXPECT_NE(plan.acts[kTranslationRow + 2], Act::Remove);
    }
}

// An update whose list calls the program or its messages new (a damaged or
// forged list): a put-back keeps them, and finishes the update instead.
TEST(UpdatePlan, NeitherTheProgramNorItsMessagesIsRemovedWhateverTheListSays) {
    for (std::size_t row : {kProgramRow, kMessagesRow}) {
        UpdateFacts f = midUpdate();
        f.putBack = true;
        f.files[row].before = Before::NotThere;
        f.files[row].claim.reset();
        f.files[row].installed = Print::of(f.files[row].listed);
        f.files[row].listedNew = true;
        const UpdatePlan plan = planUpdate(f);
        EXPECT_EQ(plan.way, Way::Finish) << row;
        EXPECT_EQ(plan.backBlocked[row], Blocked::NotNew) << row;
    }
}

}  // namespace
}  // namespace plankora::patchwell
