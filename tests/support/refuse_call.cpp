// Runs a program with one system call refused, as a kernel without it or a
// container's policy would refuse it:
//   refuse_call NUMBER ERRNO PROGRAM [ARGUMENT...]
// The call fails with ERRNO in PROGRAM and everything it starts. Exits 125
// with the reason when the filter cannot be put in place (no seccomp here).
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned this_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_arch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned this_arch = AUDIT_ARCH_I386;
#else
constexpr unsigned this_arch = 0;
#endif

int fail(const char* what) {
    std::fprintf(stderr, "refuse_call: %s: %s\n", what, std::strerror(errno));
    return 125;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: refuse_call NUMBER ERRNO PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    if (this_arch == 0) {
        std::fprintf(stderr, "refuse_call: no seccomp filter for this processor\n");
        return 125;
    }
    const unsigned number = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned refusal = static_cast<unsigned>(std::atoi(argv[2]));
    // Calls of another ABI than this build's go through untouched: the
    // program runs as this one does.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_arch, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (refusal & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return fail("PR_SET_NO_NEW_PRIVS");
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) return fail("SECCOMP_SET_MODE_FILTER");
    // The filter answers: the call, made with arguments it would refuse
    // anyway, fails with the refusal asked for and not its own error.
    errno = 0;
    if (syscall(number, -1, 0, 0, 0, 0, 0) != -1 || errno != static_cast<int>(refusal)) {
        std::fprintf(stderr, "refuse_call: call %u was not refused with %u\n", number, refusal);
        return 125;
    }
    execvp(argv[3], argv + 3);
    return fail(argv[3]);
}
