#include "FailingCalls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace plankora::test {

std::vector<FailingCall> noHardLinks() {
    std::vector<FailingCall> calls{{__NR_linkat, EPERM}};
#ifdef __NR_link
    calls.push_back({__NR_link, EPERM});
#endif
    return calls;
}

std::vector<FailingCall> noExchange() { return {{__NR_renameat2, EINVAL, 4, RENAME_EXCHANGE}}; }

std::vector<FailingCall> removalsFail(int error) {
    std::vector<FailingCall> calls{{__NR_unlinkat, error}};
#ifdef __NR_unlink
    calls.push_back({__NR_unlink, error});
#endif
#ifdef __NR_rmdir
    calls.push_back({__NR_rmdir, error});
#endif
    return calls;
}

std::vector<FailingCall> syncsFail(int error) { return {{__NR_fsync, error}, {__NR_fdatasync, error}}; }

bool failFromNowOn(const std::vector<FailingCall>& calls) {
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
    (void)calls;
    return false;
#endif
    const sock_filter loadNumber = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        loadNumber,
    };
    for (const FailingCall& call : calls) {
        const sock_filter fail = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.error) & SECCOMP_RET_DATA));
        const auto number = static_cast<unsigned>(call.number);
        if (call.flagArgument < 0) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
            filter.push_back(fail);
            continue;
        }
        // Another call skips the four below; one without the flag is
        // allowed past the failure, and the call's number loaded again.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 4));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                  static_cast<unsigned>(offsetof(seccomp_data, args) + call.flagArgument * sizeof(__u64))));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.flag, 0, 1));
        filter.push_back(fail);
        filter.push_back(loadNumber);
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without the flag to sync threads, only the calling thread is filtered.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace plankora::test
