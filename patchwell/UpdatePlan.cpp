#include "UpdatePlan.h"

namespace plankora::patchwell {

namespace {

// One way for every file: what is done to each, or why it cannot be.
struct Side {
    std::array<Act, kRows> acts{};
    std::array<Blocked, kRows> blocked{};
    // Kept as it is, though nothing tells whether the update brought it.
    std::array<bool, kRows> untold{};
    bool possible() const {
        for (Blocked b : blocked)
            if (b != Blocked::None)
                return false;
        return true;
    }
};

bool neverRemoved(std::size_t row) { return row == kProgramRow || row == kMessagesRow; }

// Putting a file back as it was before the update: kept where it is so, put
// back from a backup proven whole, removed only where a whole record says
// the update brought it: the update's list calls it new and it is the
// update's own copy, or, for a file the update does not ship (a -wal or
// -shm Glossmend left beside the translation database), a whole journal's
// table, or the journal's first line when whole, says it was not there
// before. Nothing is removed to put back a file
// whose backup is missing, nor as new that the list does not call new (nor
// ever the program and its messages). A file whose past nothing tells is
// kept as it is: a -wal beside the translation database may hold the
// dealer's own changes, not yet folded into it.
std::pair<Act, Blocked> backAct(const UpdateFacts& f, std::size_t row) {
    const FileFacts& x = f.files[row];
    const UpdateFile& u = kUpdateFiles[row];
    if (x.claim) {
        if (x.installed.is(*x.claim))
            return {Act::Keep, Blocked::None};
        if (x.backup.is(*x.claim))
            return {Act::PutBack, Blocked::None};
        return {Act::Keep, x.backup.kind == Print::Kind::Missing ? Blocked::MissingBackup : Blocked::DamagedBackup};
    }
    if (x.before == Before::There) {
        if (x.backup.present()) {
            if (x.installed.is(x.backup.id))
                return {Act::Keep, Blocked::None};
            // A journal written before claims were kept is taken at its word.
            if (!f.claimsKept)
                return {Act::PutBack, Blocked::None};
            return {Act::Keep, Blocked::DamagedBackup};
        }
        return {Act::Keep, Blocked::MissingBackup};
    }
    if (x.before == Before::Unknown && x.backup.present()) {
        // A backup nothing vouches for proves only a file that equals it.
        if (x.installed.is(x.backup.id))
            return {Act::Keep, Blocked::None};
        return {Act::Keep, Blocked::DamagedBackup};
    }
    // Not there before the update, or nothing tells of it.
    if (!x.installed.present())
        return {Act::Keep, Blocked::None};  // nothing there, or something of another kind that is none of ours
    if (databaseOfJournal(row)) {
        // One the update made goes with the database put back as it was:
        // beside it, it would be taken for its own.
        return {x.before == Before::NotThere ? Act::Remove : Act::Keep, Blocked::None};
    }
    if (u.shipped && x.installed.is(x.listed)) {
        if (x.listedNew && !neverRemoved(row))
            return {Act::Remove, Blocked::None};
        return {Act::Keep, x.before == Before::NotThere ? Blocked::NotNew : Blocked::NoBackup};
    }
    if (x.before == Before::NotThere)
        return {Act::Keep, Blocked::NotOurs};
    // Without the update's list nothing tells the update's copy.
    if (u.shipped && !f.manifestUsable)
        return {Act::Keep, Blocked::Untold};
    // Not the update's, and nothing says it was changed: as it was.
    return {Act::Keep, Blocked::None};
}

Side backSide(const UpdateFacts& f) {
    Side side;
    for (std::size_t row = 0; row < kRows; ++row) {
        std::tie(side.acts[row], side.blocked[row]) = backAct(f, row);
        // A file the update does not ship, there with no claim, no whole
        // record of its absence and no backup to tell its past: what is
        // kept is named.
        const FileFacts& x = f.files[row];
        side.untold[row] = !kUpdateFiles[row].shipped && x.installed.present() && !x.claim && x.before == Before::Unknown &&
                           !x.backup.present() && side.acts[row] == Act::Keep;
    }
    return side;
}

// Finishing the update: every file the update ships as its manifest lists
// it, kept where it is so already, else copied from the update's own file
// where that is whole. The translation database is Glossmend's to bring.
Side forwardSide(const UpdateFacts& f) {
    Side side;
    for (std::size_t row = 0; row < kRows; ++row) {
        const FileFacts& x = f.files[row];
        if (!kUpdateFiles[row].shipped)
            continue;
        if (!f.manifestUsable)
            side.blocked[row] = Blocked::UpdateDamaged;
        else if (x.installed.is(x.listed))
            side.acts[row] = Act::Keep;
        else if (x.update.is(x.listed))
            side.acts[row] = Act::Copy;
        else
            side.blocked[row] = Blocked::UpdateDamaged;
    }
    return side;
}

UpdatePlan taking(UpdatePlan plan, Way way, const Side& side, const UpdateFacts& f) {
    plan.way = way;
    plan.acts = side.acts;
    if (way == Way::Finish) {
        // Glossmend runs unless the journal shows its merge since the files
        // were last put back, and the translation database is not the one it
        // was before (a put-back the journal could not record brings that
        // back). A second merge changes nothing.
        const FileFacts& translation = f.files[kTranslationRow];
        plan.runGlossmend = !f.mergedSincePutBack || (translation.claim && translation.installed.is(*translation.claim));
        plan.saveLinks = !f.linksRecorded || !f.linksCopy;
    } else {
        // Glossmend adds to the dealer's links only once every copy is made.
        plan.putBackLinks = f.linksRecorded && f.copiesRecorded;
        plan.keptUntold = side.untold;
    }
    return plan;
}

// What a journal of this run says of each file, taking the place of one
// that cannot be used: a file put back or kept as it was is recorded as
// there, with its print, so that a put-back stopped part way goes on; one
// removed as new, or not there, as not there. A file nothing tells of is
// there without a print: no later put-back takes it for proven.
void recordForOwnJournal(UpdatePlan& plan, const UpdateFacts& f, const Side& back) {
    for (std::size_t row = 0; row < kRows; ++row) {
        const FileFacts& x = f.files[row];
        if (back.blocked[row] != Blocked::None) {
            plan.before[row] = Before::There;
            continue;
        }
        switch (back.acts[row]) {
        case Act::PutBack:
            plan.before[row] = Before::There;
            plan.claims[row] = x.claim ? *x.claim : x.backup.id;
            break;
        case Act::Remove: plan.before[row] = Before::NotThere; break;
        case Act::Keep:
        case Act::Copy:
            if (x.installed.present()) {
                plan.before[row] = Before::There;
                plan.claims[row] = x.installed.id;
            } else {
                plan.before[row] = Before::NotThere;
            }
            break;
        }
    }
}

bool anyBackup(const UpdateFacts& f) {
    if (f.linksCopy)
        return true;
    for (const FileFacts& x : f.files)
        if (x.backup.present())
            return true;
    return false;
}

// A journal that cannot be taken at its word: the backups here and the
// update's own files tell what each file is, and each way is asked first.
UpdatePlan planWithoutJournal(const UpdateFacts& f, UpdatePlan plan) {
    const Side back = backSide(f);
    const Side forward = forwardSide(f);
    plan.backBlocked = back.blocked;
    plan.forwardBlocked = forward.blocked;
    plan.ask = true;
    // A run of this update makes every backup before it changes a file and
    // replaces Plankora first: with no backup here and Plankora of a release
    // before, that run had changed nothing.
    if (!anyBackup(f) && !f.elsewhere && back.possible() && f.programOfEarlierRelease)
        return plan;  // Way::Afresh, asked
    plan.ownJournal = true;
    // The journal that could not be used may have recorded Glossmend's run:
    // the dealer's links go back wherever their copy is kept (which changes
    // nothing where they are as it says), and it keeps them (UpdateCourse).
    if (back.possible() && !f.backFailed) {
        recordForOwnJournal(plan, f, back);
        plan = taking(plan, Way::PutBack, back, f);
        plan.putBackLinks = f.linksCopy;
        return plan;
    }
    if (forward.possible() && !f.forwardFailed) {
        recordForOwnJournal(plan, f, back);
        plan = taking(plan, Way::Finish, forward, f);
        plan.saveLinks = !f.linksCopy;
        return plan;
    }
    plan.ask = false;
    plan.ownJournal = false;
    plan.way = Way::Stop;
    plan.step = f.forwardFailed || f.backFailed ? Step::MendAndRunAgain : Step::FromBackupsFolder;
    return plan;
}

}  // namespace

UpdatePlan planUpdate(const UpdateFacts& f) {
    UpdatePlan plan;
    switch (f.journal) {
    case UpdateFacts::Journal::None: return plan;
    case UpdateFacts::Journal::Unusable: return planWithoutJournal(f, plan);
    case UpdateFacts::Journal::Whole: break;
    }
    if (!f.backupsRecorded) {
        // Stopped before it had replaced anything: every backup made so far
        // is still the file it was made of. One that differs from its file
        // says otherwise, and the journal is not taken at its word.
        for (std::size_t row = 0; row < kRows; ++row) {
            const FileFacts& x = f.files[row];
            if (x.backup.present() && !x.installed.is(x.backup.id)) {
                plan.refusal = QStringLiteral("it records that no file had been replaced, but %1 is not as its backup")
                                   .arg(QString::fromUtf8(kUpdateFiles[row].name));
                return planWithoutJournal(f, plan);
            }
        }
        plan.way = Way::Discard;
        return plan;
    }
    if (f.putBackDone) {
        plan.way = Way::EndPutBack;
        return plan;
    }
    if (f.verified) {
        plan.way = Way::CleanUp;
        return plan;
    }
    const Side back = backSide(f);
    const Side forward = forwardSide(f);
    plan.backBlocked = back.blocked;
    plan.forwardBlocked = forward.blocked;
    // A run goes on the way it was going: forward, unless it was putting
    // back or the update's own files are not whole. The other way is taken
    // where that one cannot be, or failed in this run.
    const bool updateWhole = f.manifestUsable && f.updateProblems.isEmpty();
    const bool backFirst = f.putBack || !updateWhole;
    const bool backOpen = back.possible() && !f.backFailed;
    const bool forwardOpen = forward.possible() && !f.forwardFailed;
    if (backFirst ? backOpen : !forwardOpen && backOpen) {
        plan.updateDamaged = !f.putBack && !updateWhole && !f.forwardFailed;
        return taking(plan, Way::PutBack, back, f);
    }
    if (forwardOpen)
        return taking(plan, Way::Finish, forward, f);
    plan.way = Way::Stop;
    plan.step = f.forwardFailed || f.backFailed ? Step::MendAndRunAgain : Step::FromWholeUpdate;
    return plan;
}

}  // namespace plankora::patchwell
