// Runs a fuzz target over its seeds without libFuzzer, so that the suite checks every target's rules
// (each target aborts on a broken one) with the normal compiler and under the sanitizers:
//   <target>_seeds <folder or file>...
// Like libFuzzer it calls the target's LLVMFuzzerInitialize (when it has one), then the empty input,
// then each file in name order (the order keeps a target that carries state from input to input
// repeatable). Every input sits in a buffer of exactly its size, so a read past its end is caught.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool runOne(const uint8_t *bytes, size_t size) {
    // A copy of exactly the input's size, on the heap: no slack behind it for a read to slip into.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
    std::copy(bytes, bytes + size, exact.get());
    // libFuzzer takes 0, and -1 for an input not to keep; anything else is a fault of the target.
    const int result = LLVMFuzzerTestOneInput(exact.get(), size);
    return result == 0 || result == -1;
}

} // namespace

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder or file>...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        const fs::path where(argv[i]);
        std::error_code error;
        if (fs::is_directory(where, error)) {
            std::vector<fs::path> inFolder;
            for (const fs::directory_entry &entry : fs::directory_iterator(where, error)) {
                if (entry.is_regular_file()) {
                    inFolder.push_back(entry.path());
                }
            }
            if (error) {
                std::fprintf(stderr, "cannot read %s: %s\n", argv[i], error.message().c_str());
                return 2;
            }
            std::sort(inFolder.begin(), inFolder.end());
            files.insert(files.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(where, error)) {
            files.push_back(where);
        } else {
            std::fprintf(stderr, "no such seed folder or file: %s\n", argv[i]);
            return 2;
        }
    }
    // A target whose seeds went missing would otherwise pass having checked nothing.
    if (files.empty()) {
        std::fprintf(stderr, "no seeds in the given folders\n");
        return 1;
    }

    if (LLVMFuzzerInitialize) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    const uint8_t none = 0;
    if (!runOne(&none, 0)) {
        std::fprintf(stderr, "the empty input was refused\n");
        return 1;
    }
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        if (!runOne(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "%s: the target returned what libFuzzer does not take\n", file.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds and the empty input passed\n", files.size());
    return 0;
}
