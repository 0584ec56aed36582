#include "store/conversation/OrloJsonNumber.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// strtod follows the process locale, which Qt sets from the environment; numbers from the PC are
// always written with a full stop, so parse them in the C locale.
locale_t cLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

bool OrloJsonNumber::truncateToInt64(double d, qint64 *out) {
    if (!std::isfinite(d)) {
        return false;
    }
    const double t = std::trunc(d);
    // 2^63 is exactly representable; everything at or above it (or below -2^63) does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (t >= kLimit || t < -kLimit) {
        return false;
    }
    *out = static_cast<qint64>(t);
    return true;
}

bool OrloJsonNumber::parseIntText(const QString &text, qint64 *out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        return false;
    }
    qsizetype i = 0;
    bool negative = false;
    if (t.at(0) == u'+' || t.at(0) == u'-') {
        negative = t.at(0) == u'-';
        i = 1;
    }
    if (i >= t.size()) {
        return false;
    }
    // Accumulate toward the sign so that the most negative value still fits.
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return false;
        }
        const int digit = c - u'0';
        if (negative) {
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
                return false;
            }
            value = value * 10 - digit;
        } else {
            if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
                return false;
            }
            value = value * 10 + digit;
        }
    }
    *out = value;
    return true;
}

bool OrloJsonNumber::parseDoubleText(const QString &text, double *out) {
    const QByteArray bytes = text.trimmed().toUtf8();
    if (bytes.isEmpty()) {
        return false;
    }
    const char *begin = bytes.constData();
    char *end = nullptr;
    const double d = strtod_l(begin, &end, cLocale());
    if (end != begin + bytes.size() || !std::isfinite(d)) {
        return false;
    }
    *out = d;
    return true;
}

qint64 OrloJsonNumber::intVal(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        // An integer as written, exactly (beyond 2^53 a double would round it), without a QVariant per
        // number; the least qint64 also stands for "no whole number" and is found again below.
        constexpr qint64 kNone = std::numeric_limits<qint64>::min();
        if (const qint64 whole = value.toInteger(kNone); whole != kNone) {
            return whole;
        }
        qint64 r = 0;
        return truncateToInt64(value.toDouble(), &r) ? r : 0;
    }
    case QJsonValue::String: {
        qint64 r = 0;
        return parseIntText(value.toString(), &r) ? r : 0;
    }
    default:
        return 0;
    }
}

double OrloJsonNumber::doubleVal(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QJsonValue::Double: {
        // An integer as written converts as static_cast<double> would.
        const double d = value.toDouble();
        return std::isfinite(d) ? d : 0.0;
    }
    case QJsonValue::String: {
        double r = 0;
        return parseDoubleText(value.toString(), &r) ? r : 0.0;
    }
    default:
        return 0.0;
    }
}
