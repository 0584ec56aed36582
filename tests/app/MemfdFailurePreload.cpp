// Preloaded into a program under test (LD_PRELOAD) to stand for a system without memory files (an
// old kernel, a seccomp filter): every memfd_create fails as it would there.
#include <cerrno>
#include <cstdio>

extern "C" int memfd_create(const char *, unsigned int) {
    std::fputs("memfd_create refused by the test\n", stderr);
    errno = ENOSYS;
    return -1;
}
