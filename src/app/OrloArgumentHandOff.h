#pragma once

#include <string>
#include <vector>

// Hands the window program its arguments outside its command line. A pairing link carries the PC's
// token and key, and every account on the machine can read a running process's arguments
// (/proc/<pid>/cmdline): the window runs for hours. So the arguments travel in an anonymous memory
// file that only this user's processes can open, and the window's command line holds only
// "--ovalin-arguments-fd=<n>". Used by `ovalin` (which carries them only while it starts the window)
// and by `ovalin-window` itself when it is started with arguments directly.
//
// Plain C++ and POSIX: the launcher links no Qt for it.
namespace OrloArgumentHandOff {

inline constexpr const char *kOption = "--ovalin-arguments-fd=";
// More than any command line can hold (ARG_MAX is 2 MiB here); a larger file is refused.
inline constexpr size_t kMaxBytes = 4 * 1024 * 1024;

// Replaces this process by `program` with argv[1..] handed over through a memory file and argv[0]
// kept. Returns only when that failed (errno set); the caller may then start it the plain way.
void execWithHiddenArguments(const char *program, int argc, char *argv[]);

// In the window program: when argv is {argv0, "--ovalin-arguments-fd=<n>"}, the arguments read back
// from that file (argv0 first) and the file closed; `ok` false when the file cannot be read (the
// window must not run with arguments it did not get). Nothing (empty) for any other argv.
std::vector<std::string> takeHandedArguments(int argc, char *argv[], bool *ok);

// Whether argv carries anything beyond the program name that is not the hand-over option.
bool hasVisibleArguments(int argc, char *argv[]);

} // namespace OrloArgumentHandOff
