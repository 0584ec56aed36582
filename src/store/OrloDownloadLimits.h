#pragma once

#include <QtGlobal>

// How much the store takes from the PC. A picture, file or spoken reply larger than its limit fails
// like a missing one (cut off as soon as the answer says or shows it is larger); the image cache keeps
// at most so many pictures and bytes of decoded pixels, the least recently used leaving first. The
// defaults are the product's (the README names them); tests make them small.
struct OrloDownloadLimits {
    // The largest JSON answer read into memory: an HTTP answer of the PC or the cloud, the command
    // line's answer, a message on the PC's socket. The PC's largest answer is its state with the whole
    // conversation: 10,000 messages of everyday length (mean 740 characters) measure 8.3 MB, sealed
    // (base64) 11.1 MB. This leaves about three times that; a larger answer fails like a broken one.
    static constexpr qint64 kJsonAnswerBytes = 32LL * 1024 * 1024;

    qint64 imageBytes = 32LL * 1024 * 1024;
    qint64 fileBytes = 256LL * 1024 * 1024;
    qint64 spokenReplyBytes = 32LL * 1024 * 1024;
    qint64 jsonAnswerBytes = kJsonAnswerBytes;
    int cachedImages = 200;
    qint64 cachedImageBytes = 256LL * 1024 * 1024;

    bool operator==(const OrloDownloadLimits &) const = default;
};
