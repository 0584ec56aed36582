#pragma once

// What a test may allow for in a build with AddressSanitizer: its shadow memory and quarantine raise
// peak memory, and its checks slow every allocation. Bounds that measure the program itself are
// scaled by these factors there, and only there.
struct SanitizerBuild {
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool active = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool active = true;
#else
    static constexpr bool active = false;
#endif
#else
    static constexpr bool active = false;
#endif
    static constexpr int memoryFactor = active ? 3 : 1;
    static constexpr int timeFactor = active ? 3 : 1;
};
