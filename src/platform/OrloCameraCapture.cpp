/*
 * Hands out the installed session factory or, while the slot is empty, one that makes a new Qt
 * Multimedia session per call.
 */
#include "platform/OrloCameraCapture.h"

#include "platform/OrloQtCameraCapture.h"

namespace {

OrloCameraCapture::Factory &slot() {
    static OrloCameraCapture::Factory installed;
    return installed;
}

} // namespace

OrloCameraCapture::Factory OrloCameraCapture::factory() {
    if (slot())
        return slot();
    return [] {
        return std::make_shared<OrloQtCameraCapture>();
    };
}

void OrloCameraCapture::setFactory(Factory factory) {
    slot() = std::move(factory);
}
