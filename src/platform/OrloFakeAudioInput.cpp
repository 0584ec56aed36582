/*
 * Fills a one-channel float block with a sine wave starting at phase zero.
 */
#include "platform/OrloFakeAudioInput.h"

#include <cmath>
#include <numbers>

OrloAudioBuffer OrloFakeAudioInput::tone(double frequency, double amplitude, int frames, double sampleRate) {
    OrloAudioBuffer b;
    b.sampleRate = sampleRate;
    b.channelCount = 1;
    b.frameCount = frames;
    b.floatChannels.resize(1);
    // A negative count cast to size_t would become huge, hence the clamp.
    b.floatChannels[0].resize(static_cast<size_t>(std::max(0, frames)));
    for (int k = 0; k < frames; ++k) {
        // At 1000 Hz and 48000 samples per second, k = 12 is a quarter period, giving the full
        // amplitude.
        b.floatChannels[0][static_cast<size_t>(k)] =
            static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * k / sampleRate));
    }
    return b;
}
