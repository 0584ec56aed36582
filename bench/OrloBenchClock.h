#pragma once

#include <chrono>
#include <ctime>

// The processor time of the calling thread, as a std::chrono clock. The machines that run the
// benchmarks are shared: wall time includes the time a busy machine keeps the thread waiting, which
// says nothing about the code and makes ratios between two measurements swing.
struct OrloBenchClock {
    using rep = long long;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<OrloBenchClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return time_point(duration(static_cast<rep>(ts.tv_sec) * 1000000000LL + ts.tv_nsec));
    }
};
