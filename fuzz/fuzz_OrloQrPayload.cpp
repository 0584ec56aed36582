// Fuzzes the pairing payload reader and the address helpers with arbitrary text.
#include "records/OrloCrypto.h"
#include "records/OrloPrefs.h"
#include "records/OrloQrPayload.h"

#include <cstdint>
#include <cstdlib>
#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const OrloQrParseResult r = OrloQrPayload::parseWithReason(text);
    if (r.payload.has_value() != (r.refusal == OrloQrRefusal::None))
        std::abort();
    if (r.payload) {
        const OrloQrPayload &p = *r.payload;
        if (p.app != QLatin1String("ovalin") || p.tok.isEmpty() || p.name.isEmpty())
            std::abort();
        if (p.lan.isEmpty() && p.ts.isEmpty() && p.ext.isEmpty())
            std::abort();
        // Never hand out a key that would silently turn encryption off.
        if (!p.ek.isEmpty() && !OrloCrypto::isValidKeyB64(p.ek))
            std::abort();
        for (const QString *url : {&p.lan, &p.ts, &p.ext}) {
            // Stable once normalised (an address ending in "/ " keeps its blank, as the reader trims first).
            if (url->trimmed() == *url && OrloQrPayload::normalizeServerUrl(*url) != *url)
                std::abort();
        }
    }

    const QString once = OrloQrPayload::normalizeServerUrl(text);
    if (once.trimmed() == once && OrloQrPayload::normalizeServerUrl(once) != once)
        std::abort();
    if (!once.isEmpty() && !once.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !once.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        std::abort();

    const QString scope = OrloPrefs::sanitizeScopeId(text);
    if (scope.isEmpty())
        std::abort();
    (void)OrloPrefs::isLanBaseUrl(text);
    return 0;
}
