#pragma once

// For tests: every way a job's calls can fail on a disk, one way at a
// time, and a look at whether what a writer of a file told the operator is
// what the disk holds afterwards.

#include "FailingCalls.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plankora::test {

// One way a job's judged calls go: its nth call (from 1) failed, or done
// and reported failed (a disk whose answer was lost); where `onwards`,
// every judged call after it fails too (a disk failing from then on).
struct CallFault {
    int call = 0;
    Fate fate = Fate::Fails;
    bool onwards = false;

    std::string what() const;
    // How the job's nth judged call goes.
    Verdict verdict(int n) const;
};

// Every such way for a job that makes `calls` judged calls.
std::vector<CallFault> everyCallFault(int calls);

// Runs the job in a thread of its own that sees the calls of `fileSystem`
// fail and whose judged calls are put to `judge`. False where the system
// lets no thread filter its own calls (the test then skips).
bool runJudged(const std::vector<FailingCall>& fileSystem, const std::function<Verdict(const Call&)>& judge,
               const std::function<void()>& job);

// Which of a job's judged calls a test counts (a file or folder made, a
// name changed or a sync): those of the file it writes, say. Empty: all.
using CountedCalls = std::function<bool(const Call&)>;

// The counted calls the job makes on a sound disk (of `fileSystem`);
// nothing where the system lets no thread filter its own calls.
std::optional<int> judgedCallsOf(const std::vector<FailingCall>& fileSystem, const std::function<void()>& job,
                                 const CountedCalls& counted = {});

// Runs the job as `fault` says its counted calls go, every other call
// going through; false where the system lets no thread filter its own
// calls.
bool runWithFault(const std::vector<FailingCall>& fileSystem, const CallFault& fault, const std::function<void()>& job,
                  const CountedCalls& counted = {});

// What a writer told the operator of the file `file` it wrote (`bytes`
// over `before`; `before` empty: there was none), against what the disk
// holds. `saved` is whether the writer said the file was saved (its own
// words); `told` is all it said (empty when it said nothing: done). Told
// done, the file is new with nothing of a writer's beside it; told not
// saved, the file is as it was; told saved with a failure after, the file
// is new. Whatever stands beside it under a writer's names (a partial file,
// an old one's second name) is named in what it told, and what it told is
// left there ("is left there as", "is beside it as") stands there, and
// nothing stands beside a file told gone. Empty where all that holds; else
// what does not.
QString toldAgainstDisk(const QString& told, bool saved, const QString& file, const QByteArray& before, const QByteArray& bytes);
// The same, for a writer whose new bytes are known by `isNew` (a PDF, whose
// bytes differ from one writing to the next).
QString toldAgainstDisk(const QString& told, bool saved, const QString& file, const QByteArray& before,
                        const std::function<bool(const QByteArray&)>& isNew);

// A writer of a file, for expectToldAsOnDisk.
struct FailingSave {
    QString file;                                        // the file it writes
    QByteArray before;                                   // what the file holds before each save
    std::function<QString()> save;                       // saves it; what the operator is told (empty: done)
    std::function<bool(const QString& told)> toldSaved;  // whether what it told says the file is saved
    std::function<bool(const QByteArray&)> isNew = {};   // the file's new bytes; empty: those a sound save writes
    CountedCalls counted = {};
    // Readies each save on a sound disk, leaving `before` in the file;
    // empty: `before` is written to it.
    std::function<void()> setUp = {};
};

// The writer saves over `before`, on a disk whose calls fail, each way of
// everyCallFault, on a disk with and without hard links: what it tells is
// what the disk holds (toldAgainstDisk), and the next save, the disk
// whole again, is done and leaves nothing beside the file. False where the
// system lets no thread filter its own calls (the test then skips).
bool expectToldAsOnDisk(const FailingSave& writer);

// What stands beside the file under the names a writer gives while it
// writes and replaces it (NAME.partial, NAME.plankora-old...), by path.
QStringList writersNamesBeside(const QString& file);

}  // namespace plankora::test
