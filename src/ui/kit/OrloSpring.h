#pragma once

// A damped spring described the way the views' animations are: the response (seconds of one
// undamped oscillation) and the damping fraction (1 is critical, below 1 overshoots). Plain math on
// the displacement from the target; used by OrloSpringValue and tested by its end states.
struct OrloSpring {
    double response = 0.34;
    double dampingFraction = 0.78;

    struct State {
        double displacement = 0; // value minus target
        double velocity = 0;     // per second
    };

    // Where a spring that starts at `start` is after t seconds.
    State at(State start, double t) const;
    // Whether a state is at rest: within 0.01 of the target and slower than 0.1 per second.
    static bool settled(State s);
};
