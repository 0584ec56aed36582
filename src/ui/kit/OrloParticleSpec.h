#pragma once

// One particle of the halo: where it sits along the outline, its size and brightness, how it drifts
// and twinkles, and which of the four state colours it takes.
struct OrloParticleSpec {
    double u = 0;                              // position along the outline, fraction of its length
    double radOff = 0;                         // offset along the outward normal, points (negative: inside)
    double dotRadius = 0;                      // points
    double gain = 0;                           // brightness factor
    double wx1 = 0, wx2 = 0, wy1 = 0, wy2 = 0; // drift wave speeds, radians per second
    double ax1 = 0, ax2 = 0, ay1 = 0, ay2 = 0; // drift wave amplitudes, points
    double phx1 = 0, phx2 = 0, phy1 = 0, phy2 = 0; // drift wave phases, radians
    double phLum = 0;                              // twinkle phase, radians
    int paletteIndex = 0;                          // 0 to 3

    bool operator==(const OrloParticleSpec &) const = default;
};
