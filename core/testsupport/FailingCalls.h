#pragma once

// For tests: system calls that a thread sees fail from a moment on, as a
// disk or a file system that fails would, with no memory disk to mount and
// no privilege: a filter of the calling thread's own calls (seccomp), kept
// until the thread ends. A test runs the job in a thread of its own and
// sets the failure at the start or at one of the job's moments (a
// Checkpoint), so that a removal or a sync fails exactly where a job makes
// it; nothing else in the process is touched.

#include <array>
#include <functional>
#include <vector>

namespace plankora::test {

struct FailingCall {
    long number;  // the system call (__NR_...)
    int error;    // the error it fails with
    // Only where the argument of this index has a bit of `flag` set (-1:
    // whatever the arguments).
    int flagArgument = -1;
    unsigned flag = 0;
};

// A file system that makes no second name of a file (vfat, exFAT, many
// network shares): link and linkat fail with EPERM.
std::vector<FailingCall> noHardLinks();
// One that cannot exchange two names in one step: renameat2 with
// RENAME_EXCHANGE fails with EINVAL.
std::vector<FailingCall> noExchange();
// A disk that fails every removal of a name (unlinkat, unlink, rmdir).
std::vector<FailingCall> removalsFail(int error);
// A disk that fails every sync (fsync, fdatasync), of a file or a folder.
std::vector<FailingCall> syncsFail(int error);

// From now on the calling thread sees these calls fail. False where the
// system lets no thread filter its own calls (the test then skips).
bool failFromNowOn(const std::vector<FailingCall>& calls);

// ---- Calls judged one by one ----
//
// Each call that changes a folder's names (a move, a removal, a second
// name, a file or a folder made: an open that creates, a mkdir) or makes a
// file or a folder durable (a sync), made by a thread
// that is judged, is put to the judge of the moment, which says how it
// goes: through; failed without being done; or done and then reported
// failed, as a network share does whose answer was lost (a call the
// system refuses is not done, and tells its own error). Without a judge
// every call goes through.

enum class Fate { Through, Fails, DoneButFails };

struct Call {
    long number;                          // the system call (__NR_...)
    std::array<unsigned long, 6> args{};  // its arguments
    // The call changes a folder's names (else it is a sync).
    bool changesNames() const;
    // It removes a name.
    bool removes() const;
    // It opens a file, making it where it is missing.
    bool opens() const;
    // It makes a file or a folder.
    bool creates() const;
    // The name it removes or moves (the first it names), as given; empty for a sync.
    const char* name() const;
    // It syncs a folder (not a file); one whose path ends in `ending`,
    // where that is given.
    bool syncsFolder(const char* ending = nullptr) const;
    // The name it makes, moves or removes holds `part`, or the file or
    // folder it syncs has a path that does.
    bool about(const char* part) const;
};

struct Verdict {
    Fate fate = Fate::Through;
    int error = 0;  // the error a call that fails is reported with
};

// The judge of the calls from now on, until it goes. It is asked on the
// thread that makes the call, in the middle of it: it may look at the call
// and at the files, but must not allocate memory nor take a lock that the
// thread may hold. One judge at a time.
class CallJudge {
public:
    explicit CallJudge(std::function<Verdict(const Call&)> judge);
    ~CallJudge();
    CallJudge(const CallJudge&) = delete;
    CallJudge& operator=(const CallJudge&) = delete;

private:
    std::function<Verdict(const Call&)> judge_;
};

// The calling thread's calls are judged from now on, until it ends (done
// once a thread; a thread of a pool stays judged, which changes nothing
// while no judge is set). A process the thread starts keeps the filter
// without the handler: a judged call ends it, so such a process must make
// none (the tests' stand-in for Glossmend makes none). False where the
// system lets no thread filter its own calls (the test then skips).
bool judgeThisThread();

}  // namespace plankora::test
