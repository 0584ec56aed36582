/*
 * Checks how JSON message entries become messages, both in one go through parseMessages() and step
 * by step through readInto(), which keeps a ReadList between calls and reuses what has not
 * changed. The first slots cover single entries: ids, roles, speech clips, images and attachments.
 * The middle ones cover neighbouring agent replies that are joined into one message. The last ones
 * hold the incremental reader to the result of a fresh parse, check how many messages it reports
 * as kept, and limit the memory reserved up front.
 */
#include "store/conversation/OrloMessageReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Invalid JSON gives an empty array rather than an error, so a mistake in a test string appears as
// a wrong count.
static QJsonArray arr(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).array();
}

static QList<OrloMessage> parse(const char *json) {
    return OrloMessageReader::parseMessages(arr(json));
}

class tst_OrloMessageReader : public QObject {
    Q_OBJECT
private slots:
    void emptyInputGivesEmptyList() { QVERIFY(parse("[]").isEmpty()); }

    // A missing or zero id is replaced by the entry's place in the input, counted from 1. The
    // first two entries are dropped but still count, so the third gets id 3 and the fourth id 4,
    // while the text "9" is read as a number.
    void missingIdTakesPositionEvenAfterDroppedEntries() {
        const auto m = parse(
            R"([{"video_id":"v"}, {"tts_id":3}, {"text":"hi"}, {"id":0,"text":"x"}, {"id":"9","text":"y"}])");
        QCOMPARE(m.size(), 3);
        QCOMPARE(m[0].id, 3);
        QCOMPARE(m[1].id, 4);
        QCOMPARE(m[2].id, 9);
    }

    // A blank role and one that is not text both fall back to the default; a real role is trimmed
    // but keeps its capitals.
    void roleRules() {
        const auto m = parse(
            R"([{"text":"a","role":"   "}, {"text":"b","role":5}, {"text":"c","role":"  Assistant "}])");
        QCOMPARE(m[0].role, QStringLiteral("orlo"));
        QCOMPARE(m[1].role, QStringLiteral("orlo"));
        QCOMPARE(m[2].role, QStringLiteral("Assistant"));
    }

    // In the first entry tts_id 7 is already in the list, so the order 3, 7 stands, with the zero
    // and the repeated 3 removed. In the second it is absent from the list and goes to the front.
    // The single ttsId remains 7 even when it is not first in the list.
    void ttsIdsOrder() {
        auto m = parse(
            R"([{"text":"a","tts_id":7,"tts_ids":[3,"7",0,3]}, {"text":"b","tts_id":7,"tts_ids":[3]}])");
        QCOMPARE(m[0].ttsIds, (QList<qint64>{3, 7}));
        QCOMPARE(m[0].ttsId, 7);
        QCOMPARE(m[1].ttsIds, (QList<qint64>{7, 3}));
    }

    // Segments are clip id, start and end. The second entry has a tts_id key, so its null wins
    // over ttsId and leaves no usable id; the third covers an empty range. In the last one a
    // single non-object element discards the whole list, the valid segment included.
    void segmentRules() {
        const auto m = parse(R"([
            {"text":"0123456789","tts_segments":[{"ttsId":9,"start":0,"end":10}]},
            {"text":"0123456789","tts_segments":[{"tts_id":null,"ttsId":9,"start":0,"end":10}]},
            {"text":"0123456789","tts_segments":[{"tts_id":4,"start":3,"end":3}]},
            {"text":"0123456789","tts_segments":[{"tts_id":4,"start":0,"end":3}, 5]}
        ])");
        QCOMPARE(m[0].ttsSegments, (QList<OrloTtsSegment>{{9, 0, 10}}));
        // The entry has no tts_id of its own; the clip id is picked up from the segment.
        QCOMPARE(m[0].ttsIds, (QList<qint64>{9}));
        QVERIFY(m[1].ttsSegments.isEmpty());
        QVERIFY(m[2].ttsSegments.isEmpty());
        QVERIFY(m[3].ttsSegments.isEmpty());
    }

    void singleClipCoversWholeText() {
        // Scalars, not UTF-16 units: the emoji counts once.
        const auto m = parse(R"([{"text":"hello","tts_id":4}, {"text":"ab\ud83d\ude00","tts_id":5}])");
        QCOMPARE(m[0].ttsSegments, (QList<OrloTtsSegment>{{4, 0, 5}}));
        QCOMPARE(m[1].ttsSegments, (QList<OrloTtsSegment>{{5, 0, 3}}));
    }

    void imageMarkersLeaveTheText() {
        const auto m = parse(R"([
            {"text":"[Image uploaded: a1][Image uploaded:b2] look","image_ids":["x", " ", "x", 3],"image_id":"y"},
            {"text":"[Image uploaded: only]"}
        ])");
        QCOMPARE(m.size(), 2);
        QCOMPARE(m[0].text, QStringLiteral("look"));
        // The order is image_id first, then image_ids, then the markers in the text. The blank,
        // the repeated "x" and the number 3 fall out on the way.
        QCOMPARE(m[0].imageIds, (QStringList{"y", "x", "a1", "b2"}));
        QCOMPARE(m[0].imageId, QStringLiteral("y"));
        // The text is empty once the marker is gone, but the image keeps the message from being
        // dropped.
        QCOMPARE(m[1].text, QString());
        QCOMPARE(m[1].imageIds, (QStringList{"only"}));
    }

    void extractKeepsInnerWhitespace() {
        const auto r = OrloMessageReader::extractUploadedImageRefs(
            QStringLiteral("see [Image uploaded: i1] and [Image uploaded: i1] then"));
        QCOMPARE(r.imageIds, (QStringList{"i1"}));
        // Just the marker itself is cut out, so the blanks on both sides meet as a double space.
        // Trimming is not done here: " plain " comes back with its outer blanks.
        QCOMPARE(r.cleanText, QStringLiteral("see  and  then"));
        const auto none = OrloMessageReader::extractUploadedImageRefs(QStringLiteral(" plain "));
        QCOMPARE(none.cleanText, QStringLiteral(" plain "));
        QVERIFY(none.imageIds.isEmpty());
        const auto unclosed =
            OrloMessageReader::extractUploadedImageRefs(QStringLiteral("[Image uploaded: x"));
        // Without the closing bracket it is no marker, and the text stays as it was.
        QCOMPARE(unclosed.cleanText, QStringLiteral("[Image uploaded: x"));
    }

    // A video id, a clip id or blank text is not enough to keep an entry, but a quoted reply is,
    // even with no text of its own.
    void entriesWithNothingToShowAreDropped() {
        const auto m =
            parse(R"([{"video_id":"v1"}, {"tts_id":3}, {"reply_to_text":" quoted "}, {"text":"  "}])");
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].text, QString());
        QCOMPARE(m[0].replyToText, std::optional<QString>(QStringLiteral("quoted")));
    }

    // The list, the object and the flat field name the same id, so one attachment remains. The
    // first shape wins whole: its name is the id it fell back to, and the "n" from the second is
    // not merged in.
    void oneAttachmentFromThreeShapes() {
        const auto m =
            parse(R"([{"files":[{"id":"f1"}], "file":{"file_id":"f1","name":"n"}, "file_id":"f1"}])");
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].files.size(), 1);
        QCOMPARE(m[0].files[0], (OrloFileAttachment{"f1", "f1", 0, "application/octet-stream"}));
    }

    void fileFields_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        // A fractional text size is truncated to 12 here, whereas OrloJsonNumber::intVal() gives 0
        // for such text.
        QTest::newRow("size as text") << QByteArray(R"({"id":"a","size":"12.9"})") << qint64(12) << "a"
                                      << "application/octet-stream";
        QTest::newRow("negative size") << QByteArray(R"({"id":"a","size":-5})") << qint64(0) << "a"
                                       << "application/octet-stream";
        // A size that does not fit becomes 0 instead of the largest value.
        QTest::newRow("huge size") << QByteArray(R"({"id":"a","size":1e30})") << qint64(0) << "a"
                                   << "application/octet-stream";
        // As with the other fields, a key that is present decides even when it is null, so bytes
        // is not looked at.
        QTest::newRow("present size wins")
            << QByteArray(R"({"id":"a","size":null,"bytes":100})") << qint64(0) << "a"
            << "application/octet-stream";
        QTest::newRow("bytes")
            << QByteArray(
                   R"({"file_id":"a","filename":" r.pdf ","bytes":100,"content_type":"application/pdf"})")
            << qint64(100) << "r.pdf"
            << "application/pdf";
    }
    void fileFields() {
        QFETCH(QByteArray, file);
        QFETCH(qint64, size);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        // The local array must outlive the parse, which reads through its raw pointer.
        const QByteArray json = "[{\"file\":" + file + "}]";
        const auto m = parse(json.constData());
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].files.size(), 1);
        QCOMPARE(m[0].files[0].size, size);
        QCOMPARE(m[0].files[0].name, name);
        QCOMPARE(m[0].files[0].mime, mime);
    }

    // The id is trimmed, and a blank file_name counts as no name, so the id takes its place.
    void flatFileFields() {
        const auto m =
            parse(R"([{"file_id":" f9 ","file_name":"  ","file_size":"2048","file_mime":"text/plain"}])");
        QCOMPARE(m[0].files, (QList<OrloFileAttachment>{{"f9", "f9", 2048, "text/plain"}}));
    }

    void agentJoining_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("1700 s apart join")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":2700,"role":"assistant","source":"antigravity","text":"b"}])")
            << 1;
        // A gap of 1800 s already separates the two replies.
        QTest::newRow("1800 s apart stay")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":2800,"role":"assistant","source":"antigravity","text":"b"}])")
            << 2;
        // A timestamp in milliseconds is brought to seconds before comparing: 1700000000000
        // becomes 1700000000, which is 100 s before the second entry.
        QTest::newRow("milliseconds and seconds")
            << QByteArray(
                   R"([{"id":1,"ts":1700000000000,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":1700000100,"role":"assistant","source":"antigravity","text":"b"}])")
            << 1;
        QTest::newRow("zero time joins")
            << QByteArray(R"([{"id":1,"ts":5,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":0,"role":"assistant","source":"antigravity","text":"b"}])")
            << 1;
        // The gap is measured from the latest entry joined, not the first: 1000 to 2500 and 2500
        // to 4000 are 1500 s each, though the ends lie 3000 s apart. The role alone marks these as
        // agent replies, without a source.
        QTest::newRow("chain of close neighbours")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"antigravity","text":"a"},
                             {"id":2,"ts":2500,"role":"antigravity","text":"b"},
                             {"id":3,"ts":4000,"role":"antigravity","text":"c"}])")
            << 1;
        // The user entry carries the agent's source, yet its role keeps it from joining, and it
        // also splits the two replies around it.
        QTest::newRow("user between")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":1001,"role":"user","source":"antigravity","text":"u"},
                             {"id":3,"ts":1002,"role":"assistant","source":"antigravity","text":"b"}])")
            << 3;
        QTest::newRow("video never joins")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"assistant","source":"antigravity","text":"a"},
                             {"id":2,"ts":1001,"role":"assistant","source":"antigravity","text":"b","video_id":"v"}])")
            << 2;
        // Close in time and of the same role, but without the agent source these stay separate.
        QTest::newRow("other assistant never joins")
            << QByteArray(R"([{"id":1,"ts":1000,"role":"assistant","text":"a"},
                             {"id":2,"ts":1001,"role":"assistant","text":"b"}])")
            << 2;
    }
    void agentJoining() {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        QCOMPARE(parse(json.constData()).size(), count);
    }

    void joinedSegmentsFollowTheText() {
        const auto m = parse(R"([
            {"id":1,"ts":10,"role":"assistant","source":"antigravity","text":"ab","tts_id":1,
             "image_ids":["i1"],"files":[{"id":"f1"}]},
            {"id":2,"ts":20,"role":"assistant","source":"antigravity","text":"cdefg","tts_id":2,
             "image_ids":["i1","i2"],"files":[{"id":"f1"},{"id":"f2"}],"reply_to_text":"q"}])");
        QCOMPARE(m.size(), 1);
        const OrloMessage &j = m[0];
        QCOMPARE(j.id, 1);
        QCOMPARE(j.text, QStringLiteral("ab\n\ncdefg"));
        // The second text starts after "ab" and the two line breaks, at 4, so its segment from 0
        // to 5 moves to 4 to 9.
        QCOMPARE(j.ttsSegments, (QList<OrloTtsSegment>{{1, 0, 2}, {2, 4, 9}}));
        QCOMPARE(j.ttsIds, (QList<qint64>{1, 2}));
        QCOMPARE(j.ttsId, 1);
        // Images and files of both parts are merged without duplicates: i1 and f1 occur in both
        // entries but appear once.
        QCOMPARE(j.imageIds, (QStringList{"i1", "i2"}));
        QCOMPARE(j.files.size(), 2);
        // The first entry has no quoted reply, so the joined message takes the one from the
        // second.
        QCOMPARE(j.replyToText, std::optional<QString>(QStringLiteral("q")));
    }

    // Reading list after list through one kept ReadList gives what reading each list afresh gives.
    void rereadingReadsAsAfresh_data() {
        QTest::addColumn<QList<QByteArray>>("lists");
        const QByteArray a = R"({"id":1,"ts":1000,"role":"user","text":"a"})";
        const QByteArray b = R"({"id":2,"ts":1001,"role":"assistant","text":"b","tts_id":7})";
        const QByteArray g1 = R"({"id":3,"ts":1002,"role":"assistant","source":"antigravity","text":"g1"})";
        const QByteArray g2 = R"({"id":4,"ts":1003,"role":"assistant","source":"antigravity","text":"g2"})";
        const QByteArray noId = R"({"text":"no id"})";
        auto list = [](std::initializer_list<QByteArray> items) {
            QByteArray out = "[";
            for (const QByteArray &i : items)
                out += (out.size() > 1 ? "," : "") + i;
            return out + "]";
        };
        QTest::newRow("one more, one less")
            << QList<QByteArray>{list({a, b}), list({a, b, noId}), list({a, b}), list({a, b, noId})};
        // In the middle step g1 and g2 form one message, and in the last g1 stands alone again. A
        // reused message must therefore neither miss text that joins later nor keep text whose
        // entry is gone.
        QTest::newRow("agent reply joins across the reused part")
            << QList<QByteArray>{list({a, g1}), list({a, g1, g2}), list({a, g1})};
        QTest::newRow("an entry changes in the middle")
            << QList<QByteArray>{list({a, b, g1}), list({a, R"({"id":2,"text":"edited"})", g1})};
        // Here noId takes its id from its position, 2 in the first list and 1 in the next. Its
        // JSON is identical both times, so equal contents alone do not allow the old message to be
        // reused.
        QTest::newRow("first entry gone: positions move")
            << QList<QByteArray>{list({"5", noId, a}), list({noId, a}), list({noId})};
        QTest::newRow("emptied and refilled") << QList<QByteArray>{list({a, b}), "[]", list({b, a})};
        // Entries told apart only by their contents: none may keep the message read before.
        QTest::newRow("same id, other text at the end") << QList<QByteArray>{
            list({a, b}), list({a, R"({"id":2,"ts":1001,"role":"assistant","text":"B","tts_id":7})"})};
        QTest::newRow("same id, one character other in non-ASCII text")
            << QList<QByteArray>{list({a, R"({"id":2,"text":"caf\u00e9 \u4e2d"})"}),
                                 list({a, R"({"id":2,"text":"caf\u00e9 \u4e2e"})"})};
        // Both texts have four characters, so a comparison by length would not notice the change.
        QTest::newRow("ASCII text becomes non-ASCII of the same length") << QList<QByteArray>{
            list({a, R"({"id":2,"text":"cafe"})"}), list({a, R"({"id":2,"text":"caf\u00e9"})"})};
        QTest::newRow("same id, other clip id") << QList<QByteArray>{
            list({a, b}), list({a, R"({"id":2,"ts":1001,"role":"assistant","text":"b","tts_id":8})"})};
        QTest::newRow("a member added, then gone") << QList<QByteArray>{
            list({a, b}),
            list({a, R"({"id":2,"ts":1001,"role":"assistant","text":"b","tts_id":7,"reply_to_text":"q"})"}),
            list({a, b})};
        QTest::newRow("nested list changes")
            << QList<QByteArray>{list({R"({"id":1,"text":"t","files":[{"id":"f1","name":"x"}]})"}),
                                 list({R"({"id":1,"text":"t","files":[{"id":"f1","name":"y"}]})"})};
        QTest::newRow("the same number written otherwise, members in another order") << QList<QByteArray>{
            list({a, b}), list({R"({"text":"a","role":"user","ts":1000.0,"id":1.0})", b})};
        // Everything left was there before, but at other positions, and the last step also removes
        // the first half of a joined reply.
        QTest::newRow("first entries removed")
            << QList<QByteArray>{list({a, b, g1, g2}), list({g1, g2}), list({g2})};
        QTest::newRow("agent run edited in its middle") << QList<QByteArray>{
            list({a, g1, g2, b}),
            list({a, g1, R"({"id":4,"ts":1003,"role":"assistant","source":"antigravity","text":"G2"})", b})};
    }
    void rereadingReadsAsAfresh() {
        QFETCH(QList<QByteArray>, lists);
        // One ReadList lives through all lists of a row, so each step starts from the state the
        // step before it left behind.
        OrloMessageReader::ReadList last;
        for (const QByteArray &json : std::as_const(lists)) {
            const QJsonArray items = arr(json.constData());
            // Taken before the call, because readInto() changes the list in place.
            const QList<OrloMessage> before = last.messages;
            const qsizetype kept = OrloMessageReader::readInto(items, last);
            QCOMPARE(last.messages, OrloMessageReader::parseMessages(items));
            // The stored entries are what the next call compares against, so they must match the
            // list just read, not an earlier one.
            QCOMPARE(last.items, items);
            // What it says it kept is what was there.
            QVERIFY(kept <= before.size());
            // mid() stops at the end of a list, so a count that is too large could still compare
            // equal; the size check above rules that out.
            QCOMPARE(last.messages.mid(0, kept), before.mid(0, kept));
        }
    }

    // A list that grows at its end keeps every message before the new one; an agent reply that may
    // take in the next entry is read again.
    void growingListKeepsWhatCameBefore_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<qsizetype>("kept");
        QTest::newRow("plain reply added")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"},{"id":2,"role":"assistant","text":"b"}])")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"},{"id":2,"role":"assistant","text":"b"},)"
                          R"({"id":3,"role":"user","text":"c"}])")
            << qsizetype(2);
        // The second message is still open to joining, so just the user message before it is kept.
        // Afterwards the reply is rebuilt from entries 2 and 3.
        QTest::newRow("agent reply may join the next")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"},{"id":2,"source":"antigravity","text":"b"}])")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"},{"id":2,"source":"antigravity","text":"b"},)"
                          R"({"id":3,"source":"antigravity","text":"c"}])")
            << qsizetype(1);
        QTest::newRow("unchanged repeat")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"}])")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"}])") << qsizetype(1);
        // The count covers an unbroken run from the start: the second entry is unchanged, but with
        // the first one edited nothing is kept.
        QTest::newRow("first entry edited")
            << QByteArray(R"([{"id":1,"role":"user","text":"a"},{"id":2,"text":"b"}])")
            << QByteArray(R"([{"id":1,"role":"user","text":"A"},{"id":2,"text":"b"}])") << qsizetype(0);
    }
    void growingListKeepsWhatCameBefore() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(qsizetype, kept);
        OrloMessageReader::ReadList last;
        // Fills the empty ReadList; its return value is of no interest, as there was nothing to
        // keep.
        OrloMessageReader::readInto(arr(first.constData()), last);
        QCOMPARE(OrloMessageReader::readInto(arr(second.constData()), last), kept);
        QCOMPARE(last.messages, OrloMessageReader::parseMessages(arr(second.constData())));
    }

    // The number of entries comes from the PC: entries of a few bytes that make no message do not
    // get room for a message each ahead of reading.
    void entriesThatMakeNoMessageReserveNoRoomByTheirNumber() {
        QJsonArray items;
        // Four times the cap, so room reserved by the entry count would overshoot the limit
        // clearly.
        for (int i = 0; i < 4 * OrloMessageReader::kMaxReservedMessages; ++i) {
            items.append(QJsonValue::Null);
        }
        const OrloMessageReader::Tail tail = OrloMessageReader::readTail(items, {});
        QVERIFY(tail.messages.isEmpty());
        // QList may allocate somewhat more than was asked for, and the extra 16 allows for that.
        QVERIFY(tail.messages.capacity() <= OrloMessageReader::kMaxReservedMessages + 16);
        QVERIFY(tail.firstItems.capacity() <= OrloMessageReader::kMaxReservedMessages + 16);
        QVERIFY(OrloMessageReader::parseMessages(items).isEmpty());
    }

    // Entries that are not objects yield no message but still take up a position, so the text in
    // third place gets id 3.
    void nonObjectEntriesUseTheirPosition() {
        const auto m = parse(R"([3, "x", {"text":"t"}])");
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].id, 3);
    }
};

// The reader needs no GUI, so a QCoreApplication is enough; the moc include below supplies the
// meta-object code for the class defined in this .cpp.
QTEST_GUILESS_MAIN(tst_OrloMessageReader)
#include "tst_OrloMessageReader.moc"
