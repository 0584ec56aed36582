#include "store/OrloFrameSplice.h"

#include "records/OrloCrypto.h"
#include "store/OrloFrameReading.h"

#include <QLatin1StringView>

#include <cstring>
#include <limits>

namespace {

// The blanks QJsonDocument skips between tokens.
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Follows the structure of a JSON text as the parser does for valid text: strings to their unescaped
// closing quote, objects and arrays to their closing bracket. Whatever it cannot follow ends the scan.
class Scanner {
public:
    Scanner(QByteArrayView text, const QList<QByteArray> &path)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_path(path) {}

    std::optional<OrloFrameSplice::Layout> run() {
        blanks();
        if (m_path.isEmpty() || !at('{') || !object(0)) {
            return std::nullopt;
        }
        return std::move(m_layout);
    }

private:
    bool at(char c) const { return m_p < m_end && *m_p == c; }

    void blanks() {
        while (m_p < m_end && isBlank(*m_p)) {
            ++m_p;
        }
    }

    // At a string's opening quote: moves past its closing quote.
    bool string(bool *escaped) {
        ++m_p;
        while (true) {
            while (m_p < m_end && *m_p != '"' && *m_p != '\\') {
                ++m_p;
            }
            if (m_p >= m_end) {
                return false;
            }
            if (*m_p == '"') {
                ++m_p;
                return true;
            }
            *escaped = true;
            m_p += 2; // the backslash and the character it escapes
            if (m_p > m_end) {
                return false;
            }
        }
    }

    // Moves past one value of any kind, whose validity is left to the parser.
    bool value() {
        if (m_p >= m_end) {
            return false;
        }
        bool escaped = false;
        if (*m_p == '"') {
            return string(&escaped);
        }
        if (*m_p == '{' || *m_p == '[') {
            qsizetype depth = 0;
            while (m_p < m_end) {
                const char c = *m_p;
                if (c == '"') {
                    if (!string(&escaped)) {
                        return false;
                    }
                    continue;
                }
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    ++m_p;
                    return true;
                }
                ++m_p;
            }
            return false;
        }
        // A number, true, false or null: up to the next delimiter.
        const char *from = m_p;
        while (m_p < m_end && !isBlank(*m_p) && std::strchr(",:{}[]\"", *m_p) == nullptr) {
            ++m_p;
        }
        return m_p > from;
    }

    // At the "{" of the object at `level` of the path.
    bool object(qsizetype level) {
        ++m_p;
        bool seen = false;
        while (true) {
            blanks();
            if (!at('"')) {
                return false; // also an empty object: the key is not there
            }
            const char *keyFrom = m_p + 1;
            bool escaped = false;
            if (!string(&escaped) || escaped) {
                return false; // an escaped key might spell the one looked for
            }
            const QByteArrayView key(keyFrom, m_p - 1 - keyFrom);
            blanks();
            if (!at(':')) {
                return false;
            }
            ++m_p;
            blanks();
            if (key == m_path.at(level)) {
                if (seen) {
                    return false; // which of the two the parser keeps is its own business
                }
                seen = true;
                const bool last = level + 1 == m_path.size();
                if (!at(last ? '[' : '{') || !(last ? list() : object(level + 1))) {
                    return false;
                }
            } else if (!value()) {
                return false;
            }
            blanks();
            if (at(',')) {
                ++m_p;
                continue;
            }
            if (at('}')) {
                ++m_p;
                return seen;
            }
            return false;
        }
    }

    // At the list's "[": its entries, each an object.
    bool list() {
        m_layout.open = m_p - m_begin;
        ++m_p;
        blanks();
        if (at(']')) {
            m_layout.close = m_p - m_begin;
            ++m_p;
            return true;
        }
        while (true) {
            if (!at('{')) {
                return false; // also a comma before "]"
            }
            m_layout.starts.push_back(quint32(m_p - m_begin));
            if (!value()) {
                return false;
            }
            m_layout.ends.push_back(quint32(m_p - m_begin));
            blanks();
            if (at(']')) {
                m_layout.close = m_p - m_begin;
                ++m_p;
                return true;
            }
            if (!at(',')) {
                return false;
            }
            ++m_p;
            blanks();
        }
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    const QList<QByteArray> &m_path;
    OrloFrameSplice::Layout m_layout;
};

// The value `path` leads to in an object.
QJsonValue valueAt(const QJsonObject &object, const QList<QByteArray> &path) {
    QJsonValue v = object;
    for (const QByteArray &key : path) {
        v = v.toObject().value(QLatin1StringView(key));
    }
    return v;
}

// The object with the value at `path` (from `level` on) replaced.
QJsonObject withValueAt(QJsonObject object, const QList<QByteArray> &path, qsizetype level,
                        const QJsonValue &v) {
    const QLatin1StringView key(path.at(level));
    if (level + 1 == path.size()) {
        object.insert(key, v);
    } else {
        const QJsonObject inner = object.value(key).toObject();
        object.remove(key); // so that the inner object is not shared while it changes
        object.insert(key, withValueAt(inner, path, level + 1, v));
    }
    return object;
}

// How many leading entries of the list in `text` are byte for byte those of the last frame.
qsizetype sameLeadingEntries(const QByteArray &text, const OrloFrameSplice::Layout &layout,
                             const OrloFrameSplice::Memory &last) {
    const qsizetype shared = std::min<qsizetype>(qsizetype(layout.starts.size()), last.items.size());
    qsizetype same = 0;
    while (same < shared) {
        const quint32 from = layout.starts[same], to = layout.ends[same];
        const quint32 lastFrom = last.layout.starts[same], lastTo = last.layout.ends[same];
        if (to - from != lastTo - lastFrom ||
            std::memcmp(text.constData() + from, last.text.constData() + lastFrom, to - from) != 0) {
            break;
        }
        ++same;
    }
    return same;
}

// The object of `text` read with the first `reuse` entries of its list (laid out as `layout`) taken
// from the last frame's reading; nothing when the cut text does not read as expected.
std::optional<QJsonObject> readSpliced(const QByteArray &text, const OrloFrameSplice::Layout &layout,
                                       const OrloFrameSplice::Memory &last, qsizetype reuse) {
    const qsizetype first = layout.starts.front();
    const qsizetype rest =
        reuse < qsizetype(layout.starts.size()) ? qsizetype(layout.starts[reuse]) : layout.close;
    // The reused entries and the separators after them are left out: "[" is followed by the next entry
    // or by "]".
    QByteArray cut;
    cut.reserve(first + text.size() - rest);
    cut.append(text.constData(), first);
    cut.append(text.constData() + rest, text.size() - rest);
    std::optional<QJsonObject> object = OrloCrypto::parseJsonObject(cut);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue tail = valueAt(*object, last.path);
    const QJsonArray tailItems = tail.toArray();
    if (!tail.isArray() || tailItems.size() != qsizetype(layout.starts.size()) - reuse) {
        return std::nullopt; // not what the scan saw
    }
    QJsonArray items = last.items;
    while (items.size() > reuse) {
        items.removeLast();
    }
    for (const QJsonValue &v : tailItems) {
        items.append(v);
    }
    return withValueAt(std::move(*object), last.path, 0, items);
}

} // namespace

OrloFrameSplice::Reading OrloFrameSplice::read(const QByteArray &text,
                                               const std::shared_ptr<const Memory> &last,
                                               qsizetype minReusedBytes) {
    Reading out;
    std::optional<Layout> layout;
    // Offsets are kept in 32 bits.
    const bool fits = text.size() < qsizetype(std::numeric_limits<quint32>::max());
    if (last && fits && last->items.size() == qsizetype(last->layout.starts.size())) {
        layout = scan(text, last->path);
        if (layout) {
            const qsizetype same = sameLeadingEntries(text, *layout, *last);
            const qsizetype reusedBytes =
                same == 0 ? 0 : qsizetype(layout->ends[same - 1]) - qsizetype(layout->starts.front());
            if (same > 0 && reusedBytes >= minReusedBytes) {
                out.object = readSpliced(text, *layout, *last, same);
                out.reused = out.object ? same : 0;
            }
        }
    }
    if (!out.object) {
        // Also when the cut text does not read: the whole text then says why.
        out.object = OrloCrypto::parseJsonObject(text);
        if (!out.object) {
            return out;
        }
    }
    QList<QByteArray> path = listPath(*out.object);
    if (path.isEmpty() || !fits) {
        return out;
    }
    if (!layout || path != last->path) {
        layout = scan(text, path);
    }
    const QJsonValue items = valueAt(*out.object, path);
    if (!layout || !items.isArray() || items.toArray().size() != qsizetype(layout->starts.size())) {
        return out;
    }
    out.memory =
        std::make_shared<const Memory>(Memory{text, std::move(path), std::move(*layout), items.toArray()});
    return out;
}

std::optional<OrloFrameSplice::Layout> OrloFrameSplice::scan(QByteArrayView text,
                                                             const QList<QByteArray> &path) {
    if (text.size() >= qsizetype(std::numeric_limits<quint32>::max())) {
        return std::nullopt;
    }
    return Scanner(text, path).run();
}

QList<QByteArray> OrloFrameSplice::listPath(const QJsonObject &frame) {
    const std::optional<QJsonObject> state = OrloFrameReading::stateOf(frame);
    const QLatin1StringView key = state ? OrloFrameReading::messageListKey(*state) : QLatin1StringView();
    if (key.isEmpty()) {
        return {};
    }
    QList<QByteArray> path;
    if (frame.value(QLatin1String("state")).isObject()) {
        path.append(QByteArrayLiteral("state"));
    }
    path.append(QByteArray(key.data(), key.size()));
    return path;
}
