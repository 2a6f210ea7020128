#pragma once

// For tests: system calls that a thread sees fail from a moment on, as a
// disk or a file system that fails would, with no memory disk to mount and
// no privilege: a filter of the calling thread's own calls (seccomp), kept
// until the thread ends. A test runs the job in a thread of its own and
// sets the failure at the start or at one of the job's moments (a
// Checkpoint), so that a removal or a sync fails exactly where a job makes
// it; nothing else in the process is touched.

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

}  // namespace plankora::test
