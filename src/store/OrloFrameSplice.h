#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>
#include <vector>

// Reads the JSON text of a pushed frame as QJsonDocument does, but without parsing again the leading
// entries of its message list that are, byte for byte, entries of the last frame: the PC pushes its whole
// state on every change, and a long conversation's frame mostly repeats the last one. Those entries are
// cut out of the text, the rest is parsed, and the last frame's parsed entries are put back in front.
// Anything unusual (a key on the way to the list that is repeated or escaped, a list that is not an
// array of objects, text the scanner does not follow) is parsed whole. Pure and thread-safe.
class OrloFrameSplice {
public:
    // Where a list lies in a text: byte offsets of its brackets and of each entry.
    struct Layout {
        qsizetype open = -1;  // the "["
        qsizetype close = -1; // the "]"
        std::vector<quint32> starts;
        std::vector<quint32> ends; // one past each entry's last byte
    };

    // A frame read, kept for reading the next one.
    struct Memory {
        QByteArray text;        // the JSON text (a sealed frame's opened content)
        QList<QByteArray> path; // the keys from the frame's object to its list
        Layout layout;          // where the list lies in `text`
        QJsonArray items;       // the list as read
    };

    struct Reading {
        std::optional<QJsonObject> object;    // nothing when the text is no JSON object
        qsizetype reused = 0;                 // leading list entries taken from the last frame's reading
        std::shared_ptr<const Memory> memory; // none when the frame has no list to remember
    };

    // Below this many bytes of reusable entries a whole parse is about as fast.
    static constexpr qsizetype kMinReusedBytes = 16 * 1024;

    // `last`: the reading of the frame before, when there is one.
    static Reading read(const QByteArray &text, const std::shared_ptr<const Memory> &last,
                        qsizetype minReusedBytes = kMinReusedBytes);

    // The list the object `path` leads to in a JSON object's text, each object on the way holding its
    // key once and no escaped key, the list holding only objects; nothing otherwise, or when the text
    // is too odd for this scan to follow. It checks structure only as far as it needs: texts that it
    // accepts can still be invalid JSON.
    static std::optional<Layout> scan(QByteArrayView text, const QList<QByteArray> &path);

    // The keys that lead to the message list the store reads from a frame: "state" (when an object)
    // and then "messages" or "chat_history"; empty when the frame has no such list.
    static QList<QByteArray> listPath(const QJsonObject &frame);
};
