// A frame read with the last frame's list entries put back must be exactly what QJsonDocument reads
// from the whole text, for every text, valid or not.

#include "records/OrloCrypto.h"
#include "store/OrloFrameReading.h"
#include "store/OrloFrameSplice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// An empty entry still brings its comma, so the rows for bad input use "" to spoil a list: {m3,
// ""} gives m3 followed by a comma and the closing bracket, {m3, "", m4} gives two commas in a
// row.
QByteArray join(const QList<QByteArray> &entries) {
    return entries.join(',');
}

// A state frame with its message list in the middle of other keys.
QByteArray stateFrame(const QList<QByteArray> &entries) {
    // Keys stand on both sides of the list, so a reading has to find where the list starts and
    // still has text to parse after it ends. The "duplicate state key" row relies on the last byte
    // being the frame's own brace, which it chops off to append another key.
    return "{\"state\":{\"active_cid\":\"c1\",\"busy\":false,\"messages\":[" + join(entries) +
           "],\"status_text\":\"ok\",\"seq\":7}}";
}

// The ids and texts differ from entry to entry, so an entry put back at the wrong place shows as a
// different object.
const QByteArray m1 = "{\"id\":1,\"role\":\"user\",\"text\":\"hello\"}";
const QByteArray m2 = "{\"id\":2,\"role\":\"assistant\",\"text\":\"hi there\"}";
const QByteArray m3 = "{\"id\":3,\"role\":\"user\",\"text\":\"and then\"}";
const QByteArray m4 = "{\"id\":4,\"role\":\"assistant\",\"text\":\"more\"}";

// The path a reading's memory keeps, as text.
QByteArray pathOf(const OrloFrameSplice::Reading &r) {
    // A reading without memory gives an empty path, and that is how the table's rows say that
    // nothing is kept for the next frame.
    return r.memory ? r.memory->path.join('.') : QByteArray();
}

// Reads `next` after `last`, splicing whenever a single entry can be reused, and checks it against
// the whole parse and the memory against the text it keeps.
OrloFrameSplice::Reading readAfter(const QByteArray &last, const QByteArray &next) {
    // The first read gets no memory, so it has nothing to reuse. The threshold of 0 lets even
    // these short frames qualify for splicing.
    const OrloFrameSplice::Reading first = OrloFrameSplice::read(last, nullptr, 0);
    // QtTest's check macros leave the function with a plain return, which does not compile where a
    // value is returned. A mismatch here therefore goes to the log as a warning and does not by
    // itself fail the test.
    if (first.object != OrloCrypto::parseJsonObject(last)) {
        qWarning("the first frame reads differently");
    }
    // The second reading is returned unjudged: the callers compare its object with the whole parse
    // and pass its memory to memoryMatchesText.
    return OrloFrameSplice::read(next, first.memory, 0);
}

// Every entry the memory places in its text reads as the entry it keeps.
bool memoryMatchesText(const OrloFrameSplice::Memory &m) {
    // Entry i and the offsets at i belong together, so the counts must agree before the loop
    // indexes one by the other. An empty list with no offsets passes.
    if (m.items.size() != qsizetype(m.layout.starts.size())) {
        return false;
    }
    for (qsizetype i = 0; i < m.items.size(); ++i) {
        // The offsets count bytes of m.text, with the end one past the entry. In stateFrame({m1})
        // the text before the list takes 53 bytes and m1 takes 37, so the entry runs from 53 to
        // 90; one byte further would take in the bracket and no longer parse.
        const QByteArray entry = m.text.mid(m.layout.starts[i], m.layout.ends[i] - m.layout.starts[i]);
        // A slice that is not valid JSON gives an empty object, which differs from an entry that
        // has keys, so wrong offsets fail here without a separate parse check. Blanks around the
        // entry are tolerated by the parser and go unnoticed.
        if (QJsonDocument::fromJson(entry).object() != m.items.at(i).toObject()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Three kinds of evidence for one rule: a table of chosen frame pairs, frames passed through
// encryption, and random damage. The whole parse is the reference throughout, so a change to the
// splicing may reuse less but may not read differently.
class TstOrloFrameSplice : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this first and then runs splicedEqualsWholeParse once for each row. Rows that
    // expect 0 and an empty path describe frames where the reading must fall back to the whole
    // parse and leave nothing to splice from.
    void splicedEqualsWholeParse_data() {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<int>("reused");      // leading entries taken from the last reading (-1: either)
        QTest::addColumn<QByteArray>("path"); // what the next reading keeps for the frame after

        const QByteArray three = stateFrame({m1, m2, m3});
        QTest::newRow("one message added")
            << three << stateFrame({m1, m2, m3, m4}) << 3 << QByteArray("state.messages");
        QTest::newRow("same frame again") << three << three << 3 << QByteArray("state.messages");
        // The texts part inside the third entry, at "then" against "than". An entry counts as a
        // whole, so the two before it are reused and the third is parsed again.
        QTest::newRow("last message's text changed")
            << three << stateFrame({m1, m2, "{\"id\":3,\"role\":\"user\",\"text\":\"and than\"}"}) << 2
            << QByteArray("state.messages");
        // Reuse goes by position from the front. m2 now stands where m1 stood, so nothing matches
        // although both entries were in the last frame; the list is still kept for the frame
        // after.
        QTest::newRow("first message removed")
            << three << stateFrame({m2, m3}) << 0 << QByteArray("state.messages");
        // m3 is unchanged but follows a changed entry, so it is not counted: reuse stops at the
        // first difference.
        QTest::newRow("middle message changed")
            << three << stateFrame({m1, "{\"id\":2,\"role\":\"assistant\",\"text\":\"hi!\"}", m3}) << 1
            << QByteArray("state.messages");
        QTest::newRow("last message removed")
            << three << stateFrame({m1, m2}) << 2 << QByteArray("state.messages");
        // An empty list is still a list worth remembering, so the path is kept with no entries.
        QTest::newRow("all removed") << three << stateFrame({}) << 0 << QByteArray("state.messages");
        // Blanks between entries are not part of them. The bytes of m1, m2 and m3 are the same, so
        // all three are reused although their offsets have moved.
        QTest::newRow("whitespace between entries changed")
            << three
            << "{\"state\":{\"active_cid\":\"c1\",\"busy\":false,\"messages\":[ " + m1 + " ,\n\t" + m2 +
                   "\r\n," + m3 + " , " + m4 + " ] ,\"status_text\":\"ok\",\"seq\":7}}"
            << 3 << QByteArray("state.messages");
        // The list now starts at another offset and follows other keys, so a comparison from the
        // start of the frame would find no match. The list has to be located in the new text
        // first.
        QTest::newRow("keys before the list changed")
            << three
            << "{\"seq\":8,\"state\":{\"busy\":true,\"status_text\":\"working\",\"messages\":[" +
                   join({m1, m2, m3, m4}) + "]}}"
            << 3 << QByteArray("state.messages");
        // Entries are matched by their bytes, not by their meaning: the second one is an equal
        // object with its keys in another order, and it ends the reuse after m1.
        QTest::newRow("key order inside an entry changed")
            << three << stateFrame({m1, "{\"role\":\"assistant\",\"id\":2,\"text\":\"hi there\"}", m3}) << 1
            << QByteArray("state.messages");
        // In the second entry two backslashes precede the last quote, an escaped backslash, so
        // that quote ends the string. In the third the run before the first quote is odd, so the
        // quote and the brace after it are still text. A scan that looks back just one character
        // gets one of them wrong.
        QTest::newRow("escaped quotes and backslashes at the cut")
            << stateFrame(
                   {m1, "{\"id\":2,\"text\":\"a \\\"] , \\\\\"}", "{\"id\":3,\"text\":\"\\\\\\\\\\\"}\"}"})
            << stateFrame({m1, "{\"id\":2,\"text\":\"a \\\"] , \\\\\"}",
                           "{\"id\":3,\"text\":\"\\\\\\\\\\\"}\"}", "{\"id\":4,\"text\":\"\\\"\\\\\"}"})
            << 3 << QByteArray("state.messages");
        // Written as escapes, the bracket, comma and quote are ordinary string content. The search
        // for an entry's end must run on the raw text, since decoding first would make them look
        // like structure.
        QTest::newRow("unicode escapes at the cut")
            << stateFrame({m1, "{\"id\":2,\"text\":\"\\u005d\\u002c\\u0022\\ud83d\\ude00\"}"})
            << stateFrame({m1, "{\"id\":2,\"text\":\"\\u005d\\u002c\\u0022\\ud83d\\ude00\"}",
                           "{\"id\":3,\"text\":\"\\u00e9\"}"})
            << 2 << QByteArray("state.messages");
        QTest::newRow("brackets and commas inside strings")
            << stateFrame({m1, "{\"id\":2,\"text\":\"],[{}]},\"}"})
            << stateFrame({m1, "{\"id\":2,\"text\":\"],[{}]},\"}", "{\"id\":3,\"text\":\"}]}\"}"}) << 2
            << QByteArray("state.messages");
        // The inner arrays close several times before the message does, so the end of an entry
        // depends on counting depth, not on the first closing bracket or brace.
        QTest::newRow("nested arrays inside messages")
            << stateFrame({m1, "{\"id\":2,\"parts\":[[1,[2]],{\"a\":[3,{\"b\":[]}]}],\"text\":\"x\"}"})
            << stateFrame({m1, "{\"id\":2,\"parts\":[[1,[2]],{\"a\":[3,{\"b\":[]}]}],\"text\":\"x\"}", m3})
            << 2 << QByteArray("state.messages");
        QTest::newRow("raw UTF-8 in entries")
            << stateFrame({m1, "{\"id\":2,\"text\":\"xin ch\xc3\xa0o \xf0\x9f\x98\x80\"}"})
            << stateFrame({m1, "{\"id\":2,\"text\":\"xin ch\xc3\xa0o \xf0\x9f\x98\x80\"}", m3}) << 2
            << QByteArray("state.messages");
        // The deeper list has the same key but the path state.extra.messages, and it changes
        // between the frames. Matching the key alone would pick the wrong list.
        QTest::newRow("messages under another key too")
            << "{\"state\":{\"extra\":{\"messages\":[1]},\"messages\":[" + join({m1, m2}) + "]}}"
            << "{\"state\":{\"extra\":{\"messages\":[2]},\"messages\":[" + join({m1, m2, m3}) + "]}}" << 2
            << QByteArray("state.messages");
        QTest::newRow("a message list of the frame beside the state's")
            << "{\"messages\":[1],\"state\":{\"messages\":[" + join({m1, m2}) + "]}}"
            << "{\"messages\":[1,2],\"state\":{\"messages\":[" + join({m1, m2, m3}) + "]}}" << 2
            << QByteArray("state.messages");
        // With a key given twice, the parser decides which value counts. Splicing into one of them
        // could disagree with it, so nothing is reused and nothing kept, whichever comes first.
        QTest::newRow("duplicate messages key after the list")
            << three
            << "{\"state\":{\"messages\":[" + join({m1, m2, m3, m4}) + "],\"messages\":[" + m1 + "]}}" << 0
            << QByteArray();
        QTest::newRow("duplicate messages key before the list")
            << three << "{\"state\":{\"messages\":[],\"messages\":[" + join({m1, m2, m3, m4}) + "]}}" << 0
            << QByteArray();
        QTest::newRow("duplicate state key")
            << three << stateFrame({m1, m2, m3, m4}).chopped(1) + ",\"state\":{\"messages\":[]}}" << 0
            << QByteArray();
        QTest::newRow("escaped key on the path")
            << three << "{\"state\":{\"messages\":[" + join({m1, m2, m3, m4}) + "],\"m\\u0065ssages\":[]}}"
            << 0 << QByteArray();
        QTest::newRow("escaped state key")
            << three
            << "{\"st\\u0061te\":{\"messages\":[]},\"state\":{\"messages\":[" + join({m1, m2, m3}) + "]}}"
            << 0 << QByteArray();
        QTest::newRow("frame's own list")
            << "{\"seq\":1,\"messages\":[" + join({m1, m2}) + "]}"
            << "{\"seq\":2,\"messages\":[" + join({m1, m2, m3}) + "]}" << 2 << QByteArray("messages");
        // The list [1] holds no objects, so the entries are taken from chat_history and the kept
        // path names that key.
        QTest::newRow("chat_history when messages is no list of objects")
            << "{\"state\":{\"chat_history\":[" + join({m1, m2}) + "],\"messages\":[1]}}"
            << "{\"state\":{\"chat_history\":[" + join({m1, m2, m3}) + "],\"messages\":[1]}}" << 2
            << QByteArray("state.chat_history");
        // The entries are the same, but the remembered list was at state.messages and this one is
        // at messages. Nothing is reused across the two paths; the new path is what the next frame
        // can build on.
        QTest::newRow("the list moves from the state to the frame")
            << three << "{\"state\":\"idle\",\"messages\":[" + join({m1, m2, m3}) + "]}" << 0
            << QByteArray("messages");
        // One number among the objects disqualifies the whole list, even though its first three
        // entries match the last frame.
        QTest::newRow("a list that is not all objects")
            << three << stateFrame({m1, m2, m3, "5"}) << 0 << QByteArray();
        // The mark puts three bytes before the opening brace. The row expects a plain fallback,
        // with the object being whatever the whole parse makes of it.
        QTest::newRow("a byte order mark before the object")
            << three << "\xef\xbb\xbf" + stateFrame({m1, m2, m3, m4}) << 0 << QByteArray();

        // Invalid next frames: rejected as the whole parse rejects them.
        const QByteArray four = stateFrame({m1, m2, m3, m4});
        // The cut leaves {"id":4,"r of the last entry. The three entries before it match, yet they
        // must not make an incomplete frame readable. The next row cuts after {"id" of the second
        // entry, inside the part that could be reused.
        QTest::newRow("truncated after the reused entries")
            << three << four.left(four.indexOf(m4) + 10) << 0 << QByteArray();
        QTest::newRow("truncated inside the reused entries")
            << three << four.left(four.indexOf(m2) + 5) << 0 << QByteArray();
        QTest::newRow("comma before the closing bracket")
            << three << stateFrame({m1, m2, m3, ""}) << 0 << QByteArray();
        QTest::newRow("two commas between new entries")
            << three << stateFrame({m1, m2, m3, "", m4}) << 0 << QByteArray();
        QTest::newRow("new entry invalid")
            << three << stateFrame({m1, m2, m3, "{\"id\":4,}"}) << 0 << QByteArray();
        // The error lies beyond the list, so the text after the entries has to be checked as
        // strictly as the entries themselves.
        QTest::newRow("invalid value after the list")
            << three << "{\"state\":{\"messages\":[" + join({m1, m2, m3, m4}) + "],\"busy\":tru}}" << 0
            << QByteArray();
        QTest::newRow("garbage after the object") << three << four + "x" << 0 << QByteArray();
        QTest::newRow("a closing brace too many") << three << four + "}" << 0 << QByteArray();
        // Neither the reuse count nor the path is fixed here: -1 and "?" switch those two checks
        // off. What remains is that the spliced reading agrees with the parser about the raw
        // control character.
        QTest::newRow("a raw control character after the list")
            << three << "{\"state\":{\"messages\":[" + join({m1, m2, m3}) + "],\"s\":\"a\x01\"}}" << -1
            << QByteArray("?");
        QTest::newRow("an array, not an object")
            << three << "[" + join({m1, m2, m3}) + "]" << 0 << QByteArray();
    }

    void splicedEqualsWholeParse() {
        QFETCH(QByteArray, last);
        QFETCH(QByteArray, next);
        QFETCH(int, reused);
        QFETCH(QByteArray, path);
        // A last frame that does not parse would leave nothing to splice from, and the row would
        // then compare two whole parses without testing anything.
        QVERIFY(OrloCrypto::parseJsonObject(last).has_value());
        const OrloFrameSplice::Reading r = readAfter(last, next);
        // Both sides are optional, so a rejected frame has to be rejected by both; an object on
        // one side alone fails.
        QCOMPARE(r.object, OrloCrypto::parseJsonObject(next));
        if (reused >= 0) {
            QCOMPARE(r.reused, qsizetype(reused));
        }
        if (path != "?") {
            QCOMPARE(pathOf(r), path);
        }
        // Fallback and rejected frames carry no memory. When there is one, its offsets must refer
        // to the new text, because the next frame will be compared with that text and not with the
        // older one.
        if (r.memory) {
            QVERIFY(memoryMatchesText(*r.memory));
            QCOMPARE(r.memory->text, next);
        }
    }

    // The leading entries come from the last reading itself, not from parsing them again.
    void reusedEntriesAreTheLastReadings() {
        const OrloFrameSplice::Reading first = OrloFrameSplice::read(stateFrame({m1, m2, m3}), nullptr, 0);
        QVERIFY(first.memory);
        const OrloFrameSplice::Reading next =
            OrloFrameSplice::read(stateFrame({m1, m2, m3, m4}), first.memory, 0);
        // A count of 3 shows that m1 to m3 were taken over. Comparing objects could not show it,
        // since parsing them again gives equal ones.
        QCOMPARE(next.reused, 3);
        QVERIFY(next.memory);
        // The memory holds the whole list, three reused entries and one parsed, so the frame after
        // can reuse all four.
        QCOMPARE(next.memory->items.size(), 4);
        // Below the threshold the text is parsed whole.
        const OrloFrameSplice::Reading whole =
            OrloFrameSplice::read(stateFrame({m1, m2, m3, m4}), first.memory, 1 << 20);
        // The threshold is 1048576 and the frame has a few hundred bytes, so the memory passed in
        // goes unused. The object must come out the same either way.
        QCOMPARE(whole.reused, 0);
        QCOMPARE(whole.object, next.object);
    }

    // Frames as the socket gives them: sealed under a key or plain, read through the frame reading.
    void sealedFrames_data() {
        QTest::addColumn<bool>("lastSealed");
        QTest::addColumn<bool>("nextSealed");
        QTest::addColumn<bool>("wrongKey");
        QTest::newRow("sealed after sealed") << true << true << false;
        QTest::newRow("sealed after plain") << false << true << false;
        QTest::newRow("plain after sealed") << true << false << false;
        QTest::newRow("sealed under another key") << true << true << true;
    }
    void sealedFrames() {
        QFETCH(bool, lastSealed);
        QFETCH(bool, nextSealed);
        QFETCH(bool, wrongKey);
        // Keys are passed as base64 text of 32 bytes. The two differ in every byte, so an envelope
        // sealed under one does not open with the other.
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        const QString other = QString::fromLatin1(QByteArray(32, 'o').toBase64());
        QList<QByteArray> entries;
        // An entry takes at least 132 bytes, which makes the frame longer than 50,000. The letter
        // changes with i, from "b" at 1 to "k" at 400, so neighbours differ in their text as well
        // as their id.
        for (int i = 1; i <= 400; ++i) {
            entries.append(QByteArray("{\"id\":") + QByteArray::number(i) + ",\"role\":\"user\",\"text\":\"" +
                           QByteArray(100, 'a' + i % 26) + "\"}");
        }
        // Sealing goes through a QJsonObject, which sorts its keys. The entries already have id,
        // role and text in that order, so an entry can have the same bytes sealed or plain; the
        // rows that mix the two depend on it.
        const auto wire = [&](const QByteArray &plain, bool sealed, const QString &k) {
            return sealed ? *OrloCrypto::encryptJsonText(QJsonDocument::fromJson(plain).object(), k) : plain;
        };
        const QByteArray lastPlain = stateFrame(entries);
        // The entry is added after lastPlain was built, so the frames differ by this one entry at
        // the end. Its id 4 occurs earlier too, which does not matter, as reuse goes by position.
        entries.append(m4);
        const QByteArray nextPlain = stateFrame(entries);
        const OrloFrameReading first =
            OrloFrameReading::read(wire(lastPlain, lastSealed, key), key, OrloMessageReader::ReadList{}, 0);
        QVERIFY(first.frame);
        // A plain frame is read just as well but reports that nothing was opened.
        QCOMPARE(first.received.opened, lastSealed);
        // Only the second frame may be sealed under the other key. The first one still leaves a
        // frame to splice from, so the wrong key is tried with reusable entries at hand.
        const QByteArray nextWire = wire(nextPlain, nextSealed, wrongKey ? other : key);
        const OrloFrameReading next =
            OrloFrameReading::read(nextWire, key, OrloMessageReader::ReadList{}, 0, first.frame);
        const OrloCrypto::ReceivedJson expected = OrloCrypto::openJsonText(nextWire, key);
        QCOMPARE(next.received.object, expected.object);
        QCOMPARE(next.received.opened, expected.opened);
        // An envelope that does not open is kept as the object; its list (none) is not spliced.
        QCOMPARE(next.reusedEntries, wrongKey ? 0 : 400);
        // Entries are present exactly when the key fits: the unopened envelope has no message list
        // to read.
        QVERIFY(next.items.has_value() != wrongKey);
    }

    // Random frames cut and changed at random points: the spliced reading is always the whole parse.
    void randomFrames() {
        // A fixed seed makes a failing round repeatable. Another draw added anywhere shifts all
        // the frames after it.
        QRandomGenerator rng(20261217);
        // A quote or backslash appears here just as a complete escape, so joined pieces always
        // form a valid string. Damage comes later and on purpose, in the second switch.
        const QList<QByteArray> pieces = {"a", "\\\"", "\\\\",    "]",       "[",        ",",   "}", "{",
                                          ":", " ",    "\\u005d", "\\u0022", "\xc3\xa9", "\\n", "x"};
        const auto randomText = [&] {
            QByteArray s;
            const int n = rng.bounded(8);
            for (int i = 0; i < n; ++i) {
                s += pieces.at(rng.bounded(pieces.size()));
            }
            return s;
        };
        const auto randomEntry = [&](int id) {
            QByteArray e = "{\"id\":" + QByteArray::number(id) + ",\"text\":\"" + randomText() + "\"";
            if (rng.bounded(3) == 0) {
                e += ",\"parts\":[[" + QByteArray::number(rng.bounded(9)) + "],{\"k\":\"" + randomText() +
                     "\"}]";
            }
            return e + "}";
        };
        const QList<QByteArray> blanks = {"", " ", "\n", "\t ", "\r\n"};
        // Blanks and seq are drawn anew for each frame, so two frames with equal entries still
        // tend to differ in their bytes and offsets.
        const auto frameOf = [&](const QList<QByteArray> &entries) {
            QByteArray list;
            for (qsizetype i = 0; i < entries.size(); ++i) {
                list += (i ? "," : "") + blanks.at(rng.bounded(blanks.size())) + entries.at(i);
            }
            return "{\"state\":{\"busy\":false,\"messages\":[" + list +
                   "],\"seq\":" + QByteArray::number(rng.bounded(5)) + "}}";
        };
        int spliced = 0;
        for (int round = 0; round < 400; ++round) {
            QList<QByteArray> entries;
            const int count = 1 + rng.bounded(12);
            for (int i = 0; i < count; ++i) {
                entries.append(randomEntry(i));
            }
            const QByteArray last = frameOf(entries);
            QList<QByteArray> nextEntries = entries;
            switch (rng.bounded(4)) {
            case 0:
                nextEntries.append(randomEntry(count));
                break;
            case 1:
                // The other ids run from 0 to 11, so 99 guarantees a changed entry even if the
                // random text comes out the same.
                nextEntries[rng.bounded(count)] = randomEntry(99);
                break;
            case 2:
                // There is at least one entry, so the index is valid. Removing a lone entry leaves
                // an empty list.
                nextEntries.removeAt(rng.bounded(count));
                break;
            default:
                break;
            }
            QByteArray next = frameOf(nextEntries);
            // Two of the five draws leave the frame intact, which keeps enough valid frames for
            // splicing; the other three may or may not break it.
            switch (rng.bounded(5)) {
            case 0: // cut at a random point
                // The bound is one more than the size, so the cut can fall anywhere from an empty
                // text to the full frame.
                next.truncate(rng.bounded(next.size() + 1));
                break;
            case 1: // a random byte put in or changed
            {
                const int at = rng.bounded(next.size());
                // The literal has 11 characters, most of them JSON structure, and the bound keeps
                // its terminating zero out of the draw.
                const char c = "\"\\[]{},: x1"[rng.bounded(11)];
                if (rng.bounded(2)) {
                    next.insert(at, c);
                } else {
                    next[at] = c;
                }
                break;
            }
            case 2: // a random piece of the last frame spliced in
            {
                const int from = rng.bounded(last.size());
                // The tail comes from an entry-bearing frame, so the result can repeat keys or
                // join two halves of entries and still look plausible.
                next = next.left(rng.bounded(next.size() + 1)) + last.mid(from);
                break;
            }
            default:
                break;
            }
            const OrloFrameSplice::Reading r = readAfter(last, next);
            // The message prints the frame, since the round's number alone would not show what was
            // read differently.
            QVERIFY2(r.object == OrloCrypto::parseJsonObject(next), next.constData());
            if (r.memory) {
                QVERIFY2(memoryMatchesText(*r.memory), next.constData());
            }
            // Adds 1 for a round that reused at least one entry. Without this count the test would
            // also pass if each round fell back to the whole parse.
            spliced += r.reused > 0;
        }
        // The table is only worth its while when it splices often.
        QVERIFY(spliced > 100);
    }
};

// The test needs no window, so it runs with a QCoreApplication. The class with Q_OBJECT is defined
// in a .cpp, which is why the moc output is included after it.
QTEST_GUILESS_MAIN(TstOrloFrameSplice)
#include "tst_OrloFrameSplice.moc"
