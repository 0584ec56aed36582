#pragma once

#include <QtGlobal>

#include <vector>

// One block of microphone samples as the capture thread hands it out: 32-bit float samples, one
// vector per channel (not interleaved). A source that produced no float data leaves floatChannels
// empty; consumers treat such a block as "nothing to measure".
struct OrloAudioBuffer {
    double sampleRate = 0; // of the capture format, in Hz
    int channelCount = 0;
    qint64 frameCount = 0;
    std::vector<std::vector<float>> floatChannels;

    // Samples of the first channel that really exist (a short channel vector shortens the block).
    qint64 usableFrames() const {
        if (floatChannels.empty())
            return 0;
        return qMin<qint64>(frameCount, static_cast<qint64>(floatChannels.front().size()));
    }
};
