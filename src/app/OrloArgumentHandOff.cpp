/*
 * Carries a process's arguments across an exec in an anonymous memory file. The sender writes
 * argv[1..] as NUL-ended strings, rewinds, and passes on only the descriptor number; the receiver
 * parses that number, reads to the end and splits at the NULs. Both sides depend on the same
 * option prefix and byte layout, so they must change together.
 */
#include "app/OrloArgumentHandOff.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace OrloArgumentHandOff {

namespace {

bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

void execWithHiddenArguments(const char *program, int argc, char *argv[]) {
    // Not close-on-exec: the window inherits it. Only this user's processes can open it
    // (/proc/<pid>/fd is private to the owner).
    const int fd = ::memfd_create("ovalin-arguments", 0);
    if (fd < 0) {
        return;
    }
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        ok = writeAll(fd, argv[i], std::strlen(argv[i]) + 1); // each with its terminating NUL
    }
    // The file offset survives the exec with the descriptor; without this rewind the reader would
    // start at the end and find no arguments.
    if (!ok || ::lseek(fd, 0, SEEK_SET) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return;
    }
    const std::string option = std::string(kOption) + std::to_string(fd);
    char *const args[] = {argv[0], const_cast<char *>(option.c_str()), nullptr};
    ::execv(program, args);
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

std::vector<std::string> takeHandedArguments(int argc, char *argv[], bool *ok) {
    *ok = true;
    const size_t prefix = std::strlen(kOption);
    // Empty with ok still true means nothing was handed over, which callers must tell apart from a
    // failed read.
    if (argc != 2 || std::strncmp(argv[1], kOption, prefix) != 0) {
        return {};
    }
    *ok = false;
    char *end = nullptr;
    const long fd = std::strtol(argv[1] + prefix, &end, 10);
    // The whole rest must be a number: "7" passes, while "" and "7x" are refused.
    if (end == argv[1] + prefix || *end != '\0' || fd < 0 || fd > 65535) {
        return {};
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(int(fd), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(int(fd));
            return {};
        }
        if (n == 0) {
            break;
        }
        bytes.append(buffer, size_t(n));
        if (bytes.size() > kMaxBytes) {
            ::close(int(fd));
            return {};
        }
    }
    ::close(int(fd));
    std::vector<std::string> out{argv[0]};
    size_t start = 0;
    // Empty arguments survive: for "a", NUL, NUL, start goes 0, 2, 3 and yields "a" and "".
    while (start < bytes.size()) {
        const size_t nul = bytes.find('\0', start);
        if (nul == std::string::npos) {
            return {}; // every argument ends with its NUL: a cut file is refused
        }
        out.emplace_back(bytes, start, nul - start);
        start = nul + 1;
    }
    *ok = true;
    return out;
}

bool hasVisibleArguments(int argc, char *argv[]) {
    // The option followed by anything more counts as visible, matching the argc test in
    // takeHandedArguments.
    return argc > 1 && !(argc == 2 && std::strncmp(argv[1], kOption, std::strlen(kOption)) == 0);
}

} // namespace OrloArgumentHandOff
