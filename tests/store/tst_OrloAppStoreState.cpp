// Applying the PC's state dictionary, the settings sync and the security metadata.

#include "FakePc.h"
#include "OrloStoreTestEnv.h"
#include "records/OrloCrypto.h"
#include "store/conversation/OrloMessageReader.h"
#include "store/OrloFrameReading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QtTest>

namespace {

// The timestamp grows with the id (id 3 gives 1700000003), so list order and time order agree. The
// speech id defaults to 0, which the tests use for a message with no spoken reply.
QJsonObject msg(qint64 id, const QString &role, const QString &text, qint64 ttsId = 0) {
    return QJsonObject{
        {"id", id}, {"role", role}, {"text", text}, {"ts", 1700000000 + id}, {"tts_id", ttsId}};
}

// Stands for a message the phone shows before the PC has echoed it. Callers pass negative ids
// while msg() is given positive ones, so a test can tell the two kinds apart by the sign of the
// id.
OrloMessage optimistic(qint64 id, const QString &text) {
    return OrloMessage(id, 1, "user", "text", text, 0, {}, {}, "", {}, {}, std::nullopt, "");
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Every test builds its own environment and store, so no state carries over
// between them. Besides the public getters the tests look straight at store members such as
// optimisticUserMessages, playedTtsIds and settingsGuardUntil.
class TstOrloAppStoreState : public QObject {
    Q_OBJECT

    // Every change signal of the store and its settings fired during an action, by name.
    static QStringList changesDuring(QObject *store, QObject *prefs, const std::function<void()> &action) {
        // QSignalSpy cannot be copied, so the list holds pointers, which the loop after the action
        // deletes.
        QList<std::pair<QString, QSignalSpy *>> spies;
        for (QObject *target : {store, prefs}) {
            const QMetaObject *mo = target->metaObject();
            // Starting past QObject's own methods leaves out destroyed and objectNameChanged, but
            // keeps the signals of every class between QObject and the target.
            for (int i = QObject::staticMetaObject.methodCount(); i < mo->methodCount(); ++i) {
                const QMetaMethod m = mo->method(i);
                // Only signals without parameters are watched. A change signal that carries a
                // value would fire here unseen.
                if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0) {
                    spies.append({QString::fromLatin1(m.name()), new QSignalSpy(target, m)});
                }
            }
        }
        action();
        // Names come out in the order the spies were made: the store's before the settings', and
        // within each by method index, not by time of firing. A signal fired five times is listed
        // once. Expected lists in the tests must follow this order.
        QStringList fired;
        for (auto &[name, spy] : spies) {
            if (spy->count() > 0) {
                fired << name;
            }
            delete spy;
        }
        return fired;
    }

private slots:
    void stateWordStatusAndBusy() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.setStatusText(QStringLiteral("before"));
        // An empty state word reads as "idle", while a status text of the wrong type is skipped
        // and leaves the earlier text standing.
        s.applyStateDict(QJsonObject{{"state", ""}, {"status_text", 5}});
        QCOMPARE(s.serverState(), QStringLiteral("idle"));
        QCOMPARE(s.statusText(), QStringLiteral("before"));

        // The PC's open conversation is adopted while the phone has none, and the busy test uses it.
        s.applyStateDict(
            QJsonObject{{"active_cid", "c7"}, {"busy", false}, {"active_busy_cids", QJsonArray{"c7"}}});
        QCOMPARE(s.activeCid(), QStringLiteral("c7"));
        QCOMPARE(env.prefs->selectedCid(), QStringLiteral("c7"));
        // "busy" was false in that dictionary, yet the open conversation c7 is in the busy list,
        // and the list decides.
        QCOMPARE(s.serverBusy(), true);
        // With c7 already open the PC's c8 is not adopted. The busy list now names only c8, so the
        // phone's own conversation counts as idle.
        s.applyStateDict(QJsonObject{{"active_cid", "c8"}, {"active_busy_cids", QJsonArray{"c8"}}});
        QCOMPARE(s.activeCid(), QStringLiteral("c7"));
        QCOMPARE(s.serverBusy(), false);
        // "yes" is not a boolean and does not make the store busy, but the valid title beside it
        // is still taken: one bad field does not spoil the rest.
        s.applyStateDict(QJsonObject{{"busy", "yes"}, {"active_title", "T"}});
        QCOMPARE(s.serverBusy(), false);
        QCOMPARE(s.activeTitle(), QStringLiteral("T"));
    }

    void pinnedIdsAreStored() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.applyStateDict(QJsonObject{{"pinned_cids", QJsonArray{"a", "b", "a"}}});
        // The repeated "a" collapses both in the set in memory and in the list that is saved.
        QCOMPARE(s.pinnedCids, (QSet<QString>{"a", "b"}));
        QCOMPARE(env.prefs->loadPinnedCids(), (QStringList{"a", "b"}));
        // One entry that is not a string refuses the whole list. Keeping just the usable part
        // would have left {"a"} and silently unpinned "b".
        s.applyStateDict(QJsonObject{{"pinned_cids", QJsonArray{"a", 3}}});
        QCOMPARE(s.pinnedCids, (QSet<QString>{"a", "b"}));
    }

    // "fromEnd" is the echo's place counted from the last message, which is 1. "kept" tells
    // whether the phone's own copy must survive the state.
    void optimisticEcho_data() {
        QTest::addColumn<int>("fromEnd");
        QTest::addColumn<QString>("echoText");
        QTest::addColumn<bool>("kept");
        QTest::newRow("among last 12") << 12 << "hello there" << false;
        QTest::newRow("13th from the end") << 13 << "hello there" << true;
        QTest::newRow("differs in case") << 1 << "Hello There" << true;
    }
    void optimisticEcho() {
        QFETCH(int, fromEnd);
        QFETCH(QString, echoText);
        QFETCH(bool, kept);
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("c1"));
        s.optimisticUserMessages.insert(QStringLiteral("c1"),
                                        {optimistic(-5, QStringLiteral("hello there"))});
        QJsonArray server;
        for (int i = 1; i <= 20; ++i) {
            // Of 20 messages, fromEnd 12 puts the echo at id 9, so ids 9 to 20 are the last
            // twelve. fromEnd 13 gives id 8, one place too early to count as an echo.
            const bool echo = i == 21 - fromEnd;
            // The other entries differ in both role and text, so nothing but the chosen one can
            // match the optimistic message.
            server.append(
                msg(i, echo ? "user" : "assistant", echo ? echoText : QStringLiteral("r%1").arg(i)));
        }
        s.applyStateDict(QJsonObject{{"messages", server}});
        QCOMPARE(s.optimisticUserMessages.value("c1").size(), kept ? 1 : 0);
        // A surviving optimistic message is shown after the server's list, so the last id is -5.
        // If it was matched, the last id is the server's 20.
        QCOMPARE(s.messages().constLast().id < 0, kept);
    }

    void missingMessagesDoNotBlankTheChat() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("c1"));
        s.applyStateDict(
            QJsonObject{{"messages", QJsonArray{msg(1, "user", "hi"), msg(2, "assistant", "yo")}}});
        QCOMPARE(s.messages().size(), 2);
        // A dictionary without "messages" is a partial state, not an empty chat, so the rows stay.
        s.applyStateDict(QJsonObject{{"state", "thinking"}});
        QCOMPARE(s.messages().size(), 2);
        // A value that is not a list is treated like a missing one, although the dictionary also
        // brings a "seq".
        s.applyStateDict(QJsonObject{{"seq", 9}, {"messages", "not a list"}});
        QCOMPARE(s.messages().size(), 2);
        // "chat_history" stands in when "messages" is unusable; an empty list does empty the chat.
        s.applyStateDict(
            QJsonObject{{"messages", QJsonArray{1}}, {"chat_history", QJsonArray{msg(3, "user", "x")}}});
        QCOMPARE(s.messages().size(), 1);
        // This differs from the list holding only 1 above: that one has entries but none is
        // usable, whereas a list with no entries is a valid answer.
        s.applyStateDict(QJsonObject{{"messages", QJsonArray{}}});
        QVERIFY(s.messages().isEmpty());
    }

    void repeatedStatePublishesNothing() {
        OrloStoreTestEnv env;
        env.pair(QStringLiteral("http://127.0.0.1:9"));
        OrloAppStore &s = env.make();
        const QJsonObject state{{"state", "thinking"},
                                {"status_text", "Working"},
                                {"busy", true},
                                {"active_cid", "c1"},
                                {"active_title", "Title"},
                                {"pinned_cids", QJsonArray{"c1"}},
                                {"lang", "fr"},
                                {"ui_theme", "dark"},
                                {"auto_speak", false},
                                {"paired_pc_id", "  pc-1  "},
                                {"device_locked", true},
                                {"linked_pcs", QJsonArray{"pc-1"}},
                                {"messages", QJsonArray{msg(1, "user", "hi"), msg(2, "assistant", "yo", 5)}},
                                {"latest_tts_id", 5}};
        s.applyStateDict(state);
        // Read after the first application, because that one may store things itself. Only writes
        // caused by the repeat must be absent.
        const int writesBefore = env.secure->writeCount();
        // The same object is applied with every kind of field filled in, so a setter that signals
        // without comparing first shows up here by name.
        const QStringList fired = changesDuring(&s, env.prefs, [&] { s.applyStateDict(state); });
        QCOMPARE(fired, QStringList());
        // A PC id with blanks around it is the id already stored: the saved PCs are not rewritten.
        QCOMPARE(env.secure->writeCount(), writesBefore);
        QCOMPARE(env.prefs->pairedPcId(), QStringLiteral("pc-1"));
        // The counter does see a real change.
        QCOMPARE(changesDuring(&s, env.prefs,
                               [&] {
                                   // The dictionary carries no "busy", yet the busy signal is
                                   // expected as well as the state signal, since the busy state
                                   // from before does not outlive this change. Busy stands first
                                   // because of the method order used by changesDuring, not
                                   // because it fires first.
                                   s.applyStateDict(QJsonObject{{"state", "speaking"}});
                               }),
                 (QStringList{QStringLiteral("serverBusyChanged"), QStringLiteral("serverStateChanged")}));
    }

    // A poll or a push that repeats the last state changes nothing and says nothing, also when it is a
    // new parse of the same answer (as every poll is) and when it comes as a socket frame: neither the
    // store, nor its settings, nor the message rows.
    void repeatedAnswerPublishesNothing() {
        // Thirty messages give the comparison many rows to get wrong. Even ids are assistant
        // replies whose speech id equals their own id, so the latest speech id 30 belongs to the
        // last message.
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        QJsonArray messages;
        for (int i = 1; i <= 30; ++i) {
            messages.append(
                msg(i, i % 2 ? "user" : "assistant", QStringLiteral("text %1").arg(i), i % 2 ? 0 : i));
        }
        const QJsonObject state{{"state", "idle"},
                                {"status_text", "Ready"},
                                {"active_cid", "c1"},
                                {"active_title", "T"},
                                {"pinned_cids", QJsonArray{"c1"}},
                                {"lang", "en"},
                                {"messages", messages},
                                {"latest_tts_id", 30}};
        const QByteArray text = QJsonDocument(state).toJson(QJsonDocument::Compact);
        // The frame wraps the very bytes the poll uses, so both routes deliver the same state and
        // neither may count as a change after the other.
        const QByteArray frame = "{\"state\":" + text + "}";
        QObject *model = s.messagesModel();
        // The model is held as a plain QObject, so its signals are named by string instead of by
        // member pointer. Moves, layout changes and resets are watched too: a refresh by any of
        // these routes would count as a change.
        const auto rowSignals = [model] {
            QList<QSignalSpy *> spies;
            for (const char *sig :
                 {SIGNAL(rowsInserted(QModelIndex, int, int)), SIGNAL(rowsRemoved(QModelIndex, int, int)),
                  SIGNAL(rowsMoved(QModelIndex, int, int, QModelIndex, int)),
                  SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)), SIGNAL(modelReset()),
                  SIGNAL(layoutChanged(QList<QPersistentModelIndex>, QAbstractItemModel::LayoutChangeHint)),
                  SIGNAL(countChanged())}) {
                spies.append(new QSignalSpy(model, sig));
            }
            return spies;
        };
        // Uses up the spies it is given, so each list from rowSignals can be counted only once.
        const auto countAndDelete = [](QList<QSignalSpy *> spies) {
            int n = 0;
            for (QSignalSpy *spy : spies) {
                n += int(spy->count());
                delete spy;
            }
            return n;
        };

        s.applyStateDict(QJsonDocument::fromJson(text).object());
        QCOMPARE(s.messages().size(), 30);
        // The first frame also marks the link alive; from then on repeats are silent.
        s.applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:9"));
        // Each round applies a fresh parse and then a frame. Both forms are thus repeated after
        // the other one, and in the second round after themselves having been silent once.
        for (int round = 0; round < 2; ++round) {
            auto rows = rowSignals();
            QCOMPARE(changesDuring(&s, env.prefs,
                                   [&] { s.applyStateDict(QJsonDocument::fromJson(text).object()); }),
                     QStringList());
            QCOMPARE(
                changesDuring(&s, env.prefs,
                              [&] { s.applyWebSocketMessage(frame, QStringLiteral("http://127.0.0.1:9")); }),
                QStringList());
            QCOMPARE(countAndDelete(rows), 0);
        }
        // A real change still shows, as one row.
        messages.append(msg(31, "assistant", "new"));
        QJsonObject changed = state;
        // Replaces the old list under the same key. The copy in "state" was not touched by the
        // append, because Qt's JSON arrays detach when written to.
        changed.insert("messages", messages);
        auto rows = rowSignals();
        s.applyStateDict(QJsonDocument::fromJson(QJsonDocument(changed).toJson()).object());
        // One rowsInserted for message 31 and one countChanged. A rebuild of the list would give
        // more, or a reset.
        QCOMPARE(countAndDelete(rows), 2); // the row and the count
        QCOMPARE(s.messages().size(), 31);
    }

    // Repeated answers are read once, but applied every time: what happens on the phone in between
    // still counts.
    void repeatedFramesStillApply() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.setActiveCid(QStringLiteral("c1"));
        // Both frames name conversation c1 and differ only in their single message, so the text
        // shown tells which one was applied last.
        const QByteArray withHi =
            "{\"state\":{\"active_cid\":\"c1\",\"messages\":[{\"id\":1,\"role\":\"user\",\"text\":\"hi\"}]}}";
        const QByteArray other = "{\"state\":{\"active_cid\":\"c1\",\"messages\":[{\"id\":2,\"role\":"
                                 "\"user\",\"text\":\"other\"}]}}";
        const QString base = QStringLiteral("http://127.0.0.1:9");
        s.applyWebSocketMessage(withHi, base);
        QCOMPARE(s.messages().size(), 1);

        // A message sent meanwhile is echoed by the same frame: it leaves the list.
        s.optimisticUserMessages.insert(QStringLiteral("c1"), {optimistic(-3, QStringLiteral("hi"))});
        // Inserting into the map alone does not alter what is shown. The rebuild joins the
        // server's "hi" and the local "hi", hence two messages.
        s.rebuildMessagesWithOptimistic(s.messages(), QStringLiteral("c1"));
        QCOMPARE(s.messages().size(), 2);
        // These bytes equal the previous frame's. If a repeat were dropped as already seen, the
        // local copy would stay and the chat would show "hi" twice.
        s.applyWebSocketMessage(withHi, base);
        QCOMPARE(s.messages().size(), 1);
        QVERIFY(s.optimisticUserMessages.value("c1").isEmpty());

        // Another list and back: each frame shows its own messages.
        s.applyWebSocketMessage(other, base);
        QCOMPARE(s.messages().constFirst().text, QStringLiteral("other"));
        // Guards against comparing with the wrong earlier reading: this frame was read before, but
        // is not the one applied last.
        s.applyWebSocketMessage(withHi, base);
        QCOMPARE(s.messages().constFirst().text, QStringLiteral("hi"));

        // The same frame about a conversation the phone no longer shows leaves the chat alone.
        s.setActiveCid(QStringLiteral("c2"));
        // The frame with "other" is used because the chat still shows "hi", so applying it by
        // mistake would be visible.
        s.applyWebSocketMessage(other, base);
        QCOMPARE(s.messages().constFirst().text, QStringLiteral("hi"));
    }

    // Frames large enough to be read on a worker thread: what shows is what reading the frame's list
    // afresh gives, and the rows change only where the list did (one new message is one inserted row),
    // also when the list changed while the frame was being read.
    void largeFramesChangeOnlyWhatChanged_data() {
        // The three count columns hold the exact number of row signals wanted. In the rows where
        // they are -1 only the final list, and that no reset happened, is checked.
        QTest::addColumn<int>("edit"); // 0 one more, 1 one edited in the middle, 2 first two gone, 3 raced
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changed");
        QTest::newRow("one more at the end") << 0 << 1 << 0 << 0;
        QTest::newRow("same id, other text in the middle") << 1 << 0 << 0 << 1;
        QTest::newRow("first entries gone") << 2 << -1 << -1 << -1;
        QTest::newRow("another list applied while the frame was read") << 3 << -1 << -1 << -1;
    }
    void largeFramesChangeOnlyWhatChanged() {
        QFETCH(int, edit);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changed);
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        const QString base = QStringLiteral("http://127.0.0.1:9");
        QJsonArray list;
        // The 180 filler characters alone make 1500 messages 270,000 bytes long, which is meant to
        // carry the frame over the worker's size. The check below fails if the limit is ever
        // raised beyond it.
        for (int i = 1; i <= 1500; ++i) {
            list.append(msg(i, i % 2 ? "user" : "assistant",
                            QStringLiteral("message %1 ").arg(i) + QString(180, QLatin1Char('x')),
                            i % 2 ? 0 : i));
        }
        const auto frameOf = [](const QJsonArray &messages) {
            return QJsonDocument(QJsonObject{{"state", QJsonObject{{"messages", messages}}}})
                .toJson(QJsonDocument::Compact);
        };
        QVERIFY(frameOf(list).size() >= OrloFrameReading::kOffThreadBytes);
        s.applyWebSocketMessage(frameOf(list), base);
        // The frame is read elsewhere and its result comes back through the event loop, so the
        // count has to be waited for.
        QTRY_COMPARE(s.messages().size(), 1500);

        QJsonArray next = list;
        if (edit == 0) {
            next.append(msg(1501, "user", "one more"));
        } else if (edit == 1) {
            // Index 700 holds id 701, which is odd and so already a user message. Only the text
            // and the speech-free body differ, which must show as one changed row and no
            // insertion.
            next.replace(700, msg(701, "user", "edited"));
        } else if (edit == 2) {
            next.removeFirst();
            next.removeFirst();
        } else {
            next.append(msg(1501, "user", "one more"));
        }
        // The expected list comes from reading the whole array in one go, independent of whatever
        // the store reuses from the frame before.
        const QList<OrloMessage> expected = OrloMessageReader::parseMessages(next);
        QAbstractItemModel *model = s.messagesModel();
        // The spies are made after the first frame has arrived, so its 1500 new rows are not
        // counted.
        QSignalSpy ins(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy chg(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        s.applyWebSocketMessage(frameOf(next), base);
        if (edit == 3) {
            // Applied before the worker's reading is: that reading started from the list as it was.
            s.applyStateDict(QJsonObject{{"messages", QJsonArray{msg(1, "user", "short")}}});
            // The short list shows at once, since the test has not returned to the event loop
            // since handing over the frame. The reading under way must therefore end up applied to
            // one message and not to the 1500 it began with.
            QCOMPARE(s.messages().size(), 1);
        }
        // Comparing whole messages, not just their number, catches a result that was fitted onto
        // the wrong starting list.
        QTRY_VERIFY(s.messages() == expected);
        // Holds for every row of the table: a reset would give the right content too, but would
        // make a view start over.
        QCOMPARE(reset.count(), 0);
        if (inserted >= 0) {
            QCOMPARE(ins.count(), inserted);
            QCOMPARE(rem.count(), removed);
            QCOMPARE(chg.count(), changed);
        }
        if (edit == 0) {
            // The arguments of rowsInserted are parent, first and last. Rows 0 to 1499 exist
            // already, so the new message is row 1500 and nothing else.
            QCOMPARE(ins.constFirst().at(1).toInt(), 1500);
            QCOMPARE(ins.constFirst().at(2).toInt(), 1500);
        }
        // A repeat of the same list changes nothing.
        ins.clear();
        chg.clear();
        rem.clear();
        // The repeat takes the poll's route rather than the socket's, so a list that came from the
        // worker must also compare equal to one parsed on this thread.
        s.applyStateDict(QJsonDocument::fromJson(frameOf(next)).object().value("state").toObject());
        QCOMPARE(ins.count() + rem.count() + chg.count(), 0);
        QVERIFY(s.messages() == expected);
    }

    // Long frames in a row, sealed or plain, each read after the one before (on a worker, or on this
    // thread below the worker's size) and only in what differs from it: the chat shows each list as the
    // whole frame reads, whatever changed before the list or in it, and one message more is one row more.
    void largeFramesInARowReadAsWholeFrames_data() {
        // Crossing the two columns runs the same steps for each way of sealing and each side of
        // the worker's size.
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<int>("count");
        QTest::newRow("plain, on a worker") << false << 1500;
        QTest::newRow("sealed, on a worker") << true << 1500;
        QTest::newRow("plain, mid-sized") << false << 150;
        QTest::newRow("sealed, mid-sized") << true << 150;
    }
    void largeFramesInARowReadAsWholeFrames() {
        QFETCH(bool, sealed);
        QFETCH(int, count);
        // The same key is given to the pairing and to the encryption below, so the store can open
        // the frames. Plain rows pair with an empty key.
        const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        OrloStoreTestEnv env;
        env.pair(QStringLiteral("http://127.0.0.1:9"), QString(), QStringLiteral("tok-1"),
                 QStringLiteral("pc-1"), sealed ? key : QString());
        OrloAppStore &s = env.make();
        const QString base = QStringLiteral("http://127.0.0.1:9");
        // The title stands on both sides of the list, so a changed title alters text before and
        // after it. QJsonObject writes its keys sorted, which is what fixes this order.
        const auto frameOf = [&](const QJsonArray &messages, const QString &title) {
            // "active_title" comes before "messages" in the text, "status_text" after.
            const QJsonObject frame{
                {"state", QJsonObject{{"active_title", title},
                                      {"messages", messages},
                                      {"status_text", title + QStringLiteral(" status")}}}};
            return sealed ? *OrloCrypto::encryptJsonText(frame, key)
                          : QJsonDocument(frame).toJson(QJsonDocument::Compact);
        };
        QJsonArray list;
        for (int i = 1; i <= count; ++i) {
            // Quotes, a bracket and a comma inside the text look like the end of a string or of
            // the list. A reader that searches for those characters without minding escapes would
            // cut the list at the wrong place.
            list.append(
                msg(i, i % 2 ? "user" : "assistant",
                    QStringLiteral("message %1 \"quoted\" ] , ").arg(i) + QString(180, QLatin1Char('x'))));
        }
        const qsizetype size = frameOf(list, "a").size();
        // Makes sure each row tests what its name says. Mid-sized frames must stay below the
        // worker's size, yet be more than twice the smallest length worth reusing, or they would
        // be read whole and prove nothing. For sealed rows it is the sealed size that is measured.
        QVERIFY(count > 1000 ? size >= OrloFrameReading::kOffThreadBytes
                             : size < OrloFrameReading::kOffThreadBytes &&
                                   size > 2 * OrloFrameSplice::kMinReusedBytes);
        s.applyWebSocketMessage(frameOf(list, "a"), base);
        QTRY_COMPARE(s.messages().size(), count);

        QAbstractItemModel *model = s.messagesModel();
        QSignalSpy ins(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy chg(model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        struct Step {
            QString title;
            std::function<void(QJsonArray &)> edit;
            int inserted, changed; // -1: not looked at
        };
        // The steps build on each other. With 1500 messages, the first appends id 1501 at index
        // 1500, the second replaces that entry under the same id, the third appends id 1502 and
        // the last drops id 1. Titles "a" and "c" each repeat the one before, so in those steps
        // only the list differs, while "b" and the first "c" change the text around it too.
        const QList<Step> steps = {
            {"a", [&](QJsonArray &l) { l.append(msg(count + 1, "assistant", "one more")); }, 1, 0},
            {"b", [&](QJsonArray &l) { l.replace(count, msg(count + 1, "assistant", "one more, longer")); },
             0, 1},
            {"c", [&](QJsonArray &l) { l.append(msg(count + 2, "user", "and \\ another")); }, 1, 0},
            {"c", [](QJsonArray &l) { l.removeFirst(); }, -1, -1},
        };
        for (const Step &step : steps) {
            step.edit(list);
            ins.clear();
            chg.clear();
            s.applyWebSocketMessage(frameOf(list, step.title), base);
            const QList<OrloMessage> expected = OrloMessageReader::parseMessages(list);
            // Each step is waited for before the next frame goes out, so the counts belong to that
            // step alone and the next frame has this one as its predecessor.
            QTRY_VERIFY(s.messages() == expected);
            // The title comes from before the list and the status from after it, so together they
            // show that both ends of the frame were read anew.
            QCOMPARE(s.activeTitle(), step.title);
            QCOMPARE(s.statusText(), step.title + QStringLiteral(" status"));
            if (step.inserted >= 0) {
                QCOMPARE(ins.count(), step.inserted);
                QCOMPARE(chg.count(), step.changed);
            }
        }
        QCOMPARE(reset.count(), 0);
    }

    void spokenReplies() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("GET", "/api/orlo/tts", FakePc::Reply::raw("short", "audio/wav"));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        // The first state only marks its speech id as played. Otherwise opening the app would
        // speak a reply from before it was started.
        s.applyStateDict(QJsonObject{{"latest_tts_id", 41}});
        QVERIFY(s.playedTtsIds.contains(41));
        // Gives a wrongly sent request time to reach the fake PC before its absence is checked.
        QTest::qWait(50);
        QVERIFY(pc.requestsTo("/api/orlo/tts").isEmpty());

        // The PC lists the newest first. 41 is already marked, and the other two must be fetched
        // oldest first, 42 and then 43, so that they are heard in the order they were said.
        s.applyStateDict(QJsonObject{{"recent_tts_ids", QJsonArray{43, 42, 41}}});
        QVERIFY(pc.waitForRequestCount("/api/orlo/tts", 2));
        const auto reqs = pc.requestsTo("/api/orlo/tts");
        QCOMPARE(reqs.at(0).query.queryItemValue("id"), QStringLiteral("42"));
        QCOMPARE(reqs.at(1).query.queryItemValue("id"), QStringLiteral("43"));

        // Another conversation's reply is marked but not played; the open one's is.
        s.setActiveCid(QStringLiteral("mine"));
        pc.clearRequests();
        // The latest id 50 belongs to "other" while "mine" is open. Marking it still matters: it
        // keeps the reply from being played later.
        s.applyStateDict(QJsonObject{{"latest_tts_id", 50}, {"cid_latest_tts", QJsonObject{{"other", 50}}}});
        QVERIFY(s.playedTtsIds.contains(50));
        // Speech ids are accepted as text too. 57 appears three times here, once even under the
        // other conversation, but must be fetched just once.
        s.applyStateDict(QJsonObject{{"latest_tts_id", "57"},
                                     {"cid_latest_tts", QJsonObject{{"other", 57}, {"mine", "57"}}}});
        QVERIFY(pc.waitForRequest("/api/orlo/tts"));
        QCOMPARE(pc.requestsTo("/api/orlo/tts").size(), 1);
        QCOMPARE(pc.requestsTo("/api/orlo/tts").constFirst().query.queryItemValue("id"),
                 QStringLiteral("57"));

        // With phone playback off an id is only marked, and turning playback on later does not play it.
        env.prefs->setPlayOnPhone(false);
        pc.clearRequests();
        s.applyStateDict(QJsonObject{{"latest_tts_id", 60}, {"recent_tts_ids", QJsonArray{"x"}}});
        env.prefs->setPlayOnPhone(true);
        // The same id comes again with playback on. Because it was marked while playback was off,
        // it no longer counts as new, and the unusable "x" before it did no harm.
        s.applyStateDict(QJsonObject{{"latest_tts_id", 60}});
        QTest::qWait(50);
        QVERIFY(pc.requestsTo("/api/orlo/tts").isEmpty());
        QVERIFY(s.playedTtsIds.contains(60));
    }

    void firstStatePrimesFromMessages() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        // There is no "latest_tts_id" here, so the speech id on the message itself has to be
        // enough for priming.
        s.applyStateDict(QJsonObject{{"messages", QJsonArray{msg(1, "assistant", "a", 7)}}});
        QVERIFY(s.bootTtsPrimed);
        QVERIFY(s.playedTtsIds.contains(7));
        QVERIFY(s.ttsQueue.isEmpty());
    }

    void settingsGuard() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.updateServerSettings(QJsonObject{{"auto_speak", false}});
        QCOMPARE(s.serverSettings().autoSpeak, false);
        // The change made on the phone opens a short guard time. A state arriving within it may
        // still hold the PC's old value, and taking it would make the switch jump back.
        s.applyStateDict(QJsonObject{{"auto_speak", true}});
        QCOMPARE(s.serverSettings().autoSpeak, false);
        // The extra 100 ms put the next state clearly past the end of the guard, after which the
        // PC's value counts again.
        QTest::qWait(fastTimings().settingsGuardMs + 100);
        s.applyStateDict(QJsonObject{{"auto_speak", true}});
        QCOMPARE(s.serverSettings().autoSpeak, true);
    }

    void settingsChangeGoesToThePc() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("POST", "/api/orlo/settings",
                    FakePc::Reply::json({{"ok", true}, {"orlo_api_key_set", true}}));
        // The state reply is empty, so it cannot be what sets the key flag checked at the end.
        pc.setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        OrloStoreTestEnv env;
        env.pair(pc.baseUrl());
        OrloAppStore &s = env.make();
        const QJsonObject change{{"orlo_api_key", "   "}, {"orlo_brain_source", "api"}};
        s.updateServerSettings(change);
        // Checked before the event loop runs, so this is the phone's own reading of the change and
        // not the PC's answer.
        QCOMPARE(s.serverSettings().orloApiKeySet, false); // blanks are no key
        QCOMPARE(s.serverSettings().orloBrainSource, QStringLiteral("api"));
        QVERIFY(pc.waitForRequest("/api/orlo/settings"));
        // The request carries the change as it was given, blanks included. The trimming concerns
        // only what the phone shows.
        QCOMPARE(pc.requestsTo("/api/orlo/settings").constFirst().json(), change);
        QVERIFY(pc.waitForRequest("/api/orlo/state")); // the answer's ok brings a refresh
        // The settings answer reports the key as set, and that overrides what the phone had
        // assumed from the blank key.
        QTRY_COMPARE(s.serverSettings().orloApiKeySet, true);
    }

    void settingsChangeUnpairedStaysLocal() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        // Without a paired PC the change is applied and saved on the phone alone. The region is
        // cut from the language, so "de-DE" is kept as "de", and the number 1 is not accepted as a
        // boolean.
        s.updateServerSettings(QJsonObject{{"ui_theme", "dark"}, {"lang", "de-DE"}, {"play_on_pc", 1}});
        QCOMPARE(s.serverSettings().uiTheme, QStringLiteral("dark"));
        QCOMPARE(env.prefs->uiTheme(), QStringLiteral("dark"));
        QCOMPARE(s.serverSettings().lang, QStringLiteral("de"));
        QCOMPARE(env.prefs->langOverride(), QStringLiteral("de"));
        QCOMPARE(s.serverSettings().playOnPc, false); // wrong type skipped
        // The guard starts even though nothing was sent.
        QVERIFY(s.settingsGuardUntil.remainingTime() > 0);
        // No check follows: an empty change just has to be accepted without trouble.
        s.updateServerSettings(QJsonObject());
    }

    void languageAndThemeFromThePc() {
        OrloStoreTestEnv env;
        OrloAppStore &s = env.make();
        s.applySettingsFields(QJsonObject{{"lang", "fr-CA"}});
        QCOMPARE(s.serverSettings().lang, QStringLiteral("fr"));
        QCOMPARE(env.prefs->langOverride(), QString()); // the first language heard is only remembered
        // A language that differs from the remembered one is a real change on the PC, so this time
        // it becomes the phone's override.
        s.applySettingsFields(QJsonObject{{"lang", "de-DE"}});
        QCOMPARE(env.prefs->langOverride(), QStringLiteral("de"));
        QCOMPARE(s.serverSettings().lang, QStringLiteral("de"));
        const QStringList fired = changesDuring(&s, env.prefs, [&] {
            // The comparison must use the shortened "de". Comparing the raw "de-DE" with the
            // stored value would signal a change on every state.
            s.applySettingsFields(QJsonObject{{"lang", "de-DE"}});
        });
        QCOMPARE(fired, QStringList());

        // Theme names are matched with their case, so "Dark" is not a theme, and "other" is not a
        // target mode. Both settings keep valid values.
        s.applySettingsFields(QJsonObject{{"ui_theme", "Dark"}, {"chat_target_mode", "other"}});
        QCOMPARE(s.serverSettings().uiTheme, QStringLiteral("system"));
        QCOMPARE(s.serverSettings().chatTargetMode, QStringLiteral("orlo"));
        // "light" is still treated as the first theme heard, which shows that the refused "Dark"
        // was not remembered.
        s.applySettingsFields(QJsonObject{{"ui_theme", "light"}, {"chat_target_mode", "ide"}});
        QCOMPARE(env.prefs->uiTheme(), QStringLiteral("system")); // first theme only remembered
        s.applySettingsFields(QJsonObject{{"ui_theme", "dark"}});
        QCOMPARE(env.prefs->uiTheme(), QStringLiteral("dark"));
        QCOMPARE(s.serverSettings().chatTargetMode, QStringLiteral("ide"));

        // A PC language of "auto" names no language: nothing changes.
        s.applySettingsFields(QJsonObject{{"lang", "AUTO"}});
        QCOMPARE(s.serverSettings().lang, QStringLiteral("de"));
    }

    void securityMetadata() {
        OrloStoreTestEnv env;
        env.pair(QStringLiteral("http://127.0.0.1:9"), QString(), QStringLiteral("tok-1"),
                 QStringLiteral("pc-1"));
        OrloAppStore &s = env.make();
        // A lock that is switched off outweighs the claim that the device is locked.
        s.applyTierAndSecurityMetadata(QJsonObject{{"device_lock_enabled", false}, {"device_locked", true}});
        QCOMPARE(env.prefs->deviceLocked(), false);
        s.applyTierAndSecurityMetadata(QJsonObject{{"device_locked", true}});
        QCOMPARE(env.prefs->deviceLocked(), true);
        s.applyTierAndSecurityMetadata(QJsonObject{{"device_lock_enabled", true}});
        QCOMPARE(s.tierInfo().deviceLockEnabled, true);

        // An empty "paired_pc_id" that is present still takes precedence over "pc_id", and being
        // empty it changes nothing. Only when the key is absent, as in the next call, is "pc_id"
        // used.
        s.applyTierAndSecurityMetadata(QJsonObject{{"paired_pc_id", ""}, {"pc_id", "pc-2"}});
        QCOMPARE(env.prefs->pairedPcId(), QStringLiteral("pc-1"));
        s.applyTierAndSecurityMetadata(QJsonObject{{"pc_id", "pc-2"}});
        QCOMPARE(env.prefs->pairedPcId(), QStringLiteral("pc-2"));
        // The scope key follows the new PC id in the same call.
        QCOMPARE(s.lastScopeKey, QStringLiteral("pc-2"));

        // Of five entries two survive. "a b" and "a#b" count as the same PC and the first wins,
        // the number 7 and the blank id are dropped, and the plain string serves as both id and
        // name. Names are trimmed, and a time given as text is read as a number.
        s.applyTierAndSecurityMetadata(QJsonObject{
            {"linked_pcs", QJsonArray{QJsonObject{{"pc_id", "a b"}, {"name", " A "}, {"last_seen", "12.5"}},
                                      QJsonObject{{"pc_id", "a#b"}, {"name", "dup"}}, 7, " solo ",
                                      QJsonObject{{"id", "  "}}}}});
        const QList<CloudLinkedPc> linked = env.prefs->savedCloudLinkedPcs();
        QCOMPARE(linked.size(), 2);
        QCOMPARE(linked.at(0).pcId, QStringLiteral("a b"));
        QCOMPARE(linked.at(0).name, QStringLiteral("A"));
        QCOMPARE(linked.at(0).lastSeenAt, 12.5);
        QCOMPARE(linked.at(1).pcId, QStringLiteral("solo"));
        QCOMPARE(linked.at(1).name, QStringLiteral("solo"));

        // The session token beside "account" wins over the one inside it, so "s2" is stored and
        // not "s1". The nested fields are trimmed.
        s.applyTierAndSecurityMetadata(QJsonObject{
            {"account",
             QJsonObject{{"email", " me@x "}, {"display_name", " Me "}, {"session_token", " s1 "}}},
            {"session_token", "s2"}});
        QCOMPARE(env.prefs->accountEmail(), QStringLiteral("me@x"));
        QCOMPARE(env.prefs->accountDisplayName(), QStringLiteral("Me"));
        QCOMPARE(env.prefs->accountSessionToken(), QStringLiteral("s2"));
        // The email is also accepted outside an "account" object and replaces the stored one.
        s.applyTierAndSecurityMetadata(QJsonObject{{"account_email", "other@x"}});
        QCOMPARE(env.prefs->accountEmail(), QStringLiteral("other@x"));
        // An empty list is a valid answer that clears the saved PCs, as it empties the chat for
        // "messages".
        s.applyTierAndSecurityMetadata(QJsonObject{{"linked_pcs", QJsonArray{}}});
        QVERIFY(env.prefs->savedCloudLinkedPcs().isEmpty());
    }
};

// Starts a core application without a display. Its event loop is what the waiting checks need for
// worker results, timers and replies of the fake PC to arrive.
QTEST_GUILESS_MAIN(TstOrloAppStoreState)
#include "tst_OrloAppStoreState.moc"
