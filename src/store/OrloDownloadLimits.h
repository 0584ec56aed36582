#pragma once

#include <QtGlobal>

// How much the store takes from the PC. A picture, file or spoken reply larger than its limit fails
// like a missing one (cut off as soon as the answer says or shows it is larger); the image cache keeps
// at most so many pictures and bytes of decoded pixels, the least recently used leaving first. The
// defaults are the product's (the README names them); tests make them small.
struct OrloDownloadLimits {
    qint64 imageBytes = 32LL * 1024 * 1024;
    qint64 fileBytes = 256LL * 1024 * 1024;
    qint64 spokenReplyBytes = 32LL * 1024 * 1024;
    int cachedImages = 200;
    qint64 cachedImageBytes = 256LL * 1024 * 1024;

    bool operator==(const OrloDownloadLimits &) const = default;
};
