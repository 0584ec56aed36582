#include "records/OrloJsonWriter.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Writes what QJsonDocument::toJson(Compact) writes, byte for byte, but converts strings in runs
// rather than one character at a time. The object is walked as its CBOR view, which shares the
// object's storage and tells integers from floating numbers as the JSON writer does.
class Writer {
public:
    Writer() { m_out.resize(256); }

    bool object(const QCborMap &map, int depth) {
        if (depth > kMaxDepth) {
            return false;
        }
        put('{');
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!first) {
                put(',');
            }
            first = false;
            const QCborValue key = it.key();
            if (!key.isString()) {
                return false;
            }
            string(key.toString());
            put(':');
            if (!value(it.value(), depth + 1)) {
                return false;
            }
        }
        put('}');
        return true;
    }

    QByteArray take() {
        m_out.truncate(m_used);
        return std::move(m_out);
    }

private:
    static constexpr int kMaxDepth = 1024;

    bool value(const QCborValue &v, int depth) {
        switch (v.type()) {
        case QCborValue::String:
            string(v.toString());
            return true;
        case QCborValue::Integer:
            put(QByteArray::number(v.toInteger()));
            return true;
        case QCborValue::Double: {
            const double d = v.toDouble();
            if (std::isfinite(d)) {
                put(QByteArray::number(d, 'g', QLocale::FloatingPointShortest));
            } else {
                put("null", 4); // JSON has no infinities and no NaN
            }
            return true;
        }
        case QCborValue::True:
            put("true", 4);
            return true;
        case QCborValue::False:
            put("false", 5);
            return true;
        case QCborValue::Null:
        case QCborValue::Undefined:
            put("null", 4);
            return true;
        case QCborValue::Map:
            return object(v.toMap(), depth);
        case QCborValue::Array: {
            if (depth > kMaxDepth) {
                return false;
            }
            const QCborArray array = v.toArray();
            put('[');
            bool first = true;
            for (const QCborValue &e : array) {
                if (!first) {
                    put(',');
                }
                first = false;
                if (!value(e, depth + 1)) {
                    return false;
                }
            }
            put(']');
            return true;
        }
        default: // nothing else comes out of a JSON object
            return false;
        }
    }

    // Room for n more bytes at the end of what is written; commit() takes what was used of it.
    char *reserve(qsizetype n) {
        if (m_used + n > m_out.size()) {
            m_out.resize(std::max(m_out.size() * 2, m_used + n));
        }
        return m_out.data() + m_used;
    }
    void commit(qsizetype n) { m_used += n; }
    void put(char c) {
        *reserve(1) = c;
        commit(1);
    }
    void put(const char *s, qsizetype n) {
        std::memcpy(reserve(n), s, size_t(n));
        commit(n);
    }
    void put(const QByteArray &s) { put(s.constData(), s.size()); }

    static char hexDigit(unsigned v) { return char(v < 10 ? '0' + v : 'a' + v - 10); }

    static char *escapeUnit(char *w, char16_t u) {
        *w++ = '\\';
        *w++ = 'u';
        *w++ = hexDigit((u >> 12) & 0xf);
        *w++ = hexDigit((u >> 8) & 0xf);
        *w++ = hexDigit((u >> 4) & 0xf);
        *w++ = hexDigit(u & 0xf);
        return w;
    }

    // One character that is not plain ASCII, as Qt writes it: a short escape, a \u escape for other
    // control characters and for unpaired surrogates, else UTF-8. Advances p past what it used.
    static char *special(char *w, const char16_t *&p, const char16_t *end) {
        const char16_t u = *p++;
        if (u < 0x80) {
            switch (u) {
            case u'"':
                *w++ = '\\';
                *w++ = '"';
                return w;
            case u'\\':
                *w++ = '\\';
                *w++ = '\\';
                return w;
            case u'\b':
                *w++ = '\\';
                *w++ = 'b';
                return w;
            case u'\f':
                *w++ = '\\';
                *w++ = 'f';
                return w;
            case u'\n':
                *w++ = '\\';
                *w++ = 'n';
                return w;
            case u'\r':
                *w++ = '\\';
                *w++ = 'r';
                return w;
            case u'\t':
                *w++ = '\\';
                *w++ = 't';
                return w;
            default:
                return escapeUnit(w, u);
            }
        }
        if (u < 0x800) {
            *w++ = char(0xc0 | (u >> 6));
            *w++ = char(0x80 | (u & 0x3f));
            return w;
        }
        if (u >= 0xd800 && u < 0xe000) {
            if (u < 0xdc00 && p < end && *p >= 0xdc00 && *p < 0xe000) {
                const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
                *w++ = char(0xf0 | (c >> 18));
                *w++ = char(0x80 | ((c >> 12) & 0x3f));
                *w++ = char(0x80 | ((c >> 6) & 0x3f));
                *w++ = char(0x80 | (c & 0x3f));
                return w;
            }
            return escapeUnit(w, u);
        }
        *w++ = char(0xe0 | (u >> 12));
        *w++ = char(0x80 | ((u >> 6) & 0x3f));
        *w++ = char(0x80 | (u & 0x3f));
        return w;
    }

    static bool isPlain(char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; }

    void string(const QString &text) {
        const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
        const char16_t *const end = p + text.size();
        // Mostly one byte per unit: one growth for the whole text rather than one per block.
        reserve((end - p) + 2 + 6 * std::min<qsizetype>(end - p, kBlock));
        put('"');
        while (p < end) {
            // A block at a time, with room for the worst case (six bytes per unit).
            const char16_t *const blockEnd = p + std::min<qsizetype>(end - p, kBlock);
            char *const start = reserve((blockEnd - p) * 6 + 6);
            char *w = start;
            while (p < blockEnd) {
#if defined(__SSE2__)
                const __m128i below = _mm_set1_epi16(0x20);
                const __m128i above = _mm_set1_epi16(0x7f);
                const __m128i quote = _mm_set1_epi16('"');
                const __m128i backslash = _mm_set1_epi16('\\');
                while (blockEnd - p >= 8) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                    // Signed compares: units from 0x8000 up count as "below" and are special too.
                    const __m128i bad =
                        _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(v, below), _mm_cmpgt_epi16(v, above)),
                                     _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)));
                    if (_mm_movemask_epi8(bad) != 0) {
                        break;
                    }
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(v, v));
                    w += 8;
                    p += 8;
                }
#endif
                if (p == blockEnd) {
                    break;
                }
                if (isPlain(*p)) {
                    *w++ = char(*p++);
                } else {
                    w = special(w, p, end);
                }
            }
            commit(w - start);
        }
        put('"');
    }

    static constexpr qsizetype kBlock = 4096;

    QByteArray m_out;
    qsizetype m_used = 0;
};

} // namespace

namespace OrloJsonWriter {

QByteArray compact(const QJsonObject &object) {
    Writer writer;
    if (writer.object(QCborMap::fromJsonObject(object), 0)) {
        return writer.take();
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace OrloJsonWriter
