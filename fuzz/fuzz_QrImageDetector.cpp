// Fuzzes the photo path of the QR scanner with arbitrary bytes as a picked photo: read with its
// orientation, brought upright within 1600 px, read for QR codes, and each text parsed as a pairing.
#include "records/OrloCrypto.h"
#include "records/OrloQrPayload.h"
#include "ui/media/OrloBitmapHelper.h"
#include "ui/media/QrImageDetector.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Image plug-ins (JPEG, WebP, ...) need an application object.
    static int argc = 1;
    static char name[] = "fuzz_QrImageDetector";
    static char *argv[] = {name, nullptr};
    static QGuiApplication *app = new QGuiApplication(argc, argv);
    (void)app;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QImage photo = OrloBitmapHelper::readImage(bytes);
    if (photo.isNull())
        return 0;
    const QImage upright = OrloBitmapHelper::normalizedUpImage(photo, QrImageDetector::kPhotoMaxEdge);
    if (!upright.isNull() && std::max(upright.width(), upright.height()) > 1601)
        std::abort();
    for (const QString &text : QrImageDetector::detectQrStrings(photo)) {
        // Texts come back trimmed and never blank.
        if (text.isEmpty() || text.trimmed() != text)
            std::abort();
        const OrloQrParseResult r = OrloQrPayload::parseWithReason(text);
        if (r.payload.has_value() != (r.refusal == OrloQrRefusal::None))
            std::abort();
        if (r.payload && !r.payload->ek.isEmpty() && !OrloCrypto::isValidKeyB64(r.payload->ek))
            std::abort();
    }
    return 0;
}
