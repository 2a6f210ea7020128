#include "FailingCalls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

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

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;  // no filter on this system
#endif

// Installs the filter on the calling thread.
bool setFilter(std::vector<sock_filter>& filter) {
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without the flag to sync threads, only the calling thread is filtered.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

}  // namespace

bool failFromNowOn(const std::vector<FailingCall>& calls) {
    if (kArch == 0)
        return false;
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
    return setFilter(filter);
}

// ---- Calls judged one by one ----
//
// A judged thread's filter stops each such call with a signal, whose
// handler asks the judge and makes the call itself: with a mark in an
// argument the call does not use, which the filter lets through.

namespace {

// A call judged: its number, and where only a call that creates is judged,
// the argument whose flags tell (-1: every call of the number).
struct Judged {
    long number;
    int flagArgument = -1;
    unsigned flag = 0;
};

// The calls judged: those that change a folder's names (moves, removals,
// second names, files and folders made) and syncs.
std::vector<Judged> judgedCalls() {
    std::vector<Judged> calls{{__NR_renameat2}, {__NR_unlinkat}, {__NR_linkat}, {__NR_fsync}, {__NR_fdatasync},
                              {__NR_mkdirat}, {__NR_openat, 2, O_CREAT}};
#ifdef __NR_renameat
    calls.push_back({__NR_renameat});
#endif
#ifdef __NR_rename
    calls.push_back({__NR_rename});
#endif
#ifdef __NR_unlink
    calls.push_back({__NR_unlink});
#endif
#ifdef __NR_rmdir
    calls.push_back({__NR_rmdir});
#endif
#ifdef __NR_link
    calls.push_back({__NR_link});
#endif
#ifdef __NR_mkdir
    calls.push_back({__NR_mkdir});
#endif
#ifdef __NR_open
    calls.push_back({__NR_open, 1, O_CREAT});
#endif
#ifdef __NR_creat
    calls.push_back({__NR_creat});
#endif
    return calls;
}

// The mark, in the sixth argument, which none of the calls judged uses.
constexpr unsigned long long kMark = 0x5eccf00dd15ea5edULL;

std::atomic<const std::function<Verdict(const Call&)>*> currentJudge{nullptr};

void onJudgedCall(int, siginfo_t* info, void* context) {
    const int saved = errno;
    auto* uc = static_cast<ucontext_t*>(context);
    Call call{info->si_syscall, {}};
#if defined(__x86_64__)
    const greg_t* r = uc->uc_mcontext.gregs;
    call.args = {static_cast<unsigned long>(r[REG_RDI]), static_cast<unsigned long>(r[REG_RSI]),
                 static_cast<unsigned long>(r[REG_RDX]), static_cast<unsigned long>(r[REG_R10]),
                 static_cast<unsigned long>(r[REG_R8]),  static_cast<unsigned long>(r[REG_R9])};
#elif defined(__aarch64__)
    for (std::size_t i = 0; i < 6; ++i)
        call.args[i] = uc->uc_mcontext.regs[i];
#endif
    Verdict verdict;
    if (const auto* judge = currentJudge.load())
        verdict = (*judge)(call);
    long result = 0;
    if (verdict.fate == Fate::Fails) {
        result = -verdict.error;
    } else {
        const long made = ::syscall(call.number, call.args[0], call.args[1], call.args[2], call.args[3], call.args[4], kMark);
        result = made == -1 ? -errno : made;
        // A call the system refused (a file system that makes no second
        // name) was not done: it says why itself. A file opened and then
        // reported failed is closed again: its caller never had it.
        if (verdict.fate == Fate::DoneButFails && made != -1) {
            if (call.opens())
                ::close(static_cast<int>(made));
            result = -verdict.error;
        }
    }
#if defined(__x86_64__)
    uc->uc_mcontext.gregs[REG_RAX] = result;
#elif defined(__aarch64__)
    uc->uc_mcontext.regs[0] = static_cast<unsigned long>(result);
#endif
    errno = saved;
}

bool handlerSet() {
    static const bool set = [] {
        struct sigaction action {};
        action.sa_sigaction = onJudgedCall;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGSYS, &action, nullptr) == 0;
    }();
    return set;
}

}  // namespace

bool Call::changesNames() const { return number != __NR_fsync && number != __NR_fdatasync; }

bool Call::opens() const {
    return number == __NR_openat
#ifdef __NR_open
           || number == __NR_open
#endif
#ifdef __NR_creat
           || number == __NR_creat
#endif
        ;
}

bool Call::creates() const {
    return opens() || number == __NR_mkdirat
#ifdef __NR_mkdir
           || number == __NR_mkdir
#endif
        ;
}

bool Call::removes() const {
    return number == __NR_unlinkat
#ifdef __NR_unlink
           || number == __NR_unlink
#endif
#ifdef __NR_rmdir
           || number == __NR_rmdir
#endif
        ;
}

const char* Call::name() const {
    if (!changesNames())
        return "";
    // The calls relative to a folder name it in their second argument.
    const bool relative = number == __NR_renameat2 || number == __NR_unlinkat || number == __NR_linkat || number == __NR_openat ||
                          number == __NR_mkdirat
#ifdef __NR_renameat
                          || number == __NR_renameat
#endif
        ;
    const auto* name = reinterpret_cast<const char*>(relative ? args[1] : args[0]);
    return name ? name : "";
}

bool Call::syncsFolder(const char* ending) const {
    struct stat st {};
    if (changesNames() || ::fstat(static_cast<int>(args[0]), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!ending)
        return true;
    // The folder's path, from the descriptor's name (no memory taken).
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(args[0]));
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    const std::size_t wanted = std::strlen(ending);
    return n >= 0 && static_cast<std::size_t>(n) >= wanted && std::memcmp(path + n - wanted, ending, wanted) == 0;
}

bool Call::about(const char* part) const {
    if (changesNames())
        return std::strstr(name(), part) != nullptr;
    // The path, from the descriptor's name (no memory taken).
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", static_cast<int>(args[0]));
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    return std::strstr(path, part) != nullptr;
}

CallJudge::CallJudge(std::function<Verdict(const Call&)> judge) : judge_(std::move(judge)) { currentJudge.store(&judge_); }

CallJudge::~CallJudge() { currentJudge.store(nullptr); }

bool judgeThisThread() {
    thread_local bool judged = false;
    if (judged)
        return true;
    if (kArch == 0 || !handlerSet())
        return false;
    const unsigned markOffset = offsetof(seccomp_data, args) + 5 * sizeof(__u64);
    std::vector<sock_filter> filter{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // A block a judged call: another call skips it with the call's number
    // still loaded. A call of its number that does not create (where only
    // those are judged), or that bears the mark (the handler's own), is let
    // through; any other is trapped.
    for (const Judged& call : judgedCalls()) {
        const bool flagged = call.flagArgument >= 0;
        const unsigned char rest = flagged ? 8 : 6;  // the block's instructions after its first
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, rest));
        if (flagged) {
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                                      static_cast<unsigned>(offsetof(seccomp_data, args) + call.flagArgument * sizeof(__u64))));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, call.flag, 0, 4));
        }
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, markOffset));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(kMark & 0xffffffffu), 0, 3));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, markOffset + 4));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(kMark >> 32), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    judged = setFilter(filter);
    return judged;
}

}  // namespace plankora::test
