/*
 * Plays a PC for the app under test: a single catch-all handler on FakePc answers the HTTP
 * requests from conversations, settings, devices, uploads and media held in memory. Posted texts
 * and finished uploads meet in answerUserMessage, which stores the message, marks the conversation
 * busy, pushes a state over the WebSocket and starts a timer whose end adds a canned reply and
 * pushes again. Messages enter through addMessage, which also creates the pictures, files and
 * clips they name, so media requests can serve them. The seeding methods fill the same stores that
 * the requests read and change.
 */
#include "FakePcConversation.h"

#include "records/OrloCrypto.h"
#include "records/OrloUnicodeScalars.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Dividing by 1000.0 keeps the milliseconds as a fraction: 1500 ms becomes 1.5. Message times,
// update times and device times all come from here, so they can be compared and subtracted
// directly.
double nowSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Error answers go out plain, so that the failure flags the app adds (auth error, HTTP code) are not
// replaced by an opened body.
FakePc::Reply error(int status, const QString &message) {
    FakePc::Reply r = FakePc::Reply::json({{"ok", false}, {"error", message}}, status);
    r.seal = false;
    return r;
}

// What a file or video sent to the fake PC may weigh.
constexpr qint64 kMaxUploadBytes = 200LL * 1024 * 1024;

// Takes the object by value, so a caller such as the settings request can pass m_settings without
// "ok" ending up in the stored settings. An "ok" already in the object is overwritten. The reply
// keeps the default sealing, unlike error() and binary().
FakePc::Reply ok(QJsonObject o = {}) {
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// postSettings copies these keys from a request when the value is a JSON bool. A key in neither
// this list nor the next, and not handled by name there, is ignored.
const QStringList kBoolSettings = {"auto_speak", "narrate_ide_tasks", "auto_route_pinned", "passive_hotword",
                                   "play_on_pc"};
// The same for strings. An empty string is accepted here, so a client can clear one of these
// values.
const QStringList kStringSettings = {"speaker_id", "orlo_brain_source", "orlo_api_provider",
                                     "orlo_api_model"};

// A picture made up from its id: a diagonal gradient in colours taken from the id, with a few circles,
// so different ids look different. No text: the fake PC may run without a GUI application.
QByteArray makeImage(const QString &id) {
    // The hash drives everything that differs between pictures. The remainder keeps the hue within
    // the 0 to 359 that QColor takes: a hash of 730 gives hue 10, and the gradient then runs to
    // hue 80.
    const size_t h = qHash(id, 7);
    const int hue = int(h % 360);
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 480);
    g.setColorAt(0, QColor::fromHsv(hue, 120, 235));
    g.setColorAt(1, QColor::fromHsv((hue + 70) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Each circle hashes the id with its own seed (11 to 15), so position and radius vary per
    // circle. The centre stays inside the 640 x 480 picture and the radius between 40 and 129: k =
    // 1000 gives radius 50 at x 360, y 1. Dividing by 640 first keeps y from simply following x.
    for (int i = 0; i < 5; ++i) {
        const size_t k = qHash(id, uint(i + 11));
        p.setBrush(QColor::fromHsv(int((hue + 40 * i) % 360), 90, 255, 110));
        const int r = 40 + int(k % 90);
        p.drawEllipse(QPoint(int(k % 640), int((k / 640) % 480)), r, r);
    }
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A file of the reported size (at most 8 MiB): readable lines for text, a patterned body otherwise.
QByteArray makeFile(const FakePcConversation::FileSeed &f) {
    // A size of zero or less becomes 2048 bytes, anything above 8388608 is cut to that, and the
    // rest is taken as it is: 2621440 stays 2621440. The message that names the file still reports
    // the size from the seed.
    const qint64 size = std::clamp<qint64>(f.size > 0 ? f.size : 2048, 1, 8 << 20);
    QByteArray line = f.mime.startsWith(QLatin1String("text/"))
                          ? QByteArray("A line of the fake PC's file ") + f.name.toUtf8() + "\n"
                          : QByteArray("OVALIN-FAKE-FILE ") + f.id.toUtf8() + " ";
    QByteArray out;
    out.reserve(size);
    // The fixed text in line keeps it from being empty, so the loop ends even for an empty name or
    // id. It overshoots by up to one line, and the truncate below brings the body to the exact
    // size, possibly in the middle of a line.
    while (out.size() < size)
        out.append(line);
    out.truncate(size);
    return out;
}

// A quiet tone of the given length as 16 kHz mono 16-bit WAV, fading in and out.
QByteArray makeClip(double seconds) {
    // Samples are seconds times rate, two bytes each: a clip of 0.8 s has 12800 samples and 25600
    // bytes of data. The buffer starts uninitialized because the loop writes every sample.
    const int rate = 16000;
    const int samples = int(seconds * rate);
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        // The smallest of the three terms wins: a rise over the first 800 samples (50 ms), full
        // level, and a fall over the last 800. Sample 400 of a long clip gets 0.5. Without the
        // ramps the tone would start and stop with a click.
        const double fade = std::min({1.0, i / 800.0, (samples - i) / 800.0});
        const double v = std::sin(2 * M_PI * 330.0 * i / rate) * 0.12 * fade;
        // The factor 0.12 keeps the peak near 3932, far inside the range of a 16-bit sample, so
        // the conversion cannot overflow.
        qToLittleEndian<qint16>(qint16(v * 32767), data.data() + 2 * i);
    }
    QByteArray wav("RIFF");
    // RIFF numbers are little-endian, so both helpers convert explicitly instead of copying the
    // host's byte order.
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        wav.append(b, 2);
    };
    // The RIFF size counts what follows this field: 36 more header bytes plus the data. With 25600
    // bytes of data it is 25636, and the whole clip is 25644 bytes long.
    u32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    // The format block has a fixed order: its length (16), PCM, one channel, sample rate, bytes
    // per second (32000), bytes per frame (2), bits per sample. The values depend on each other,
    // so a change of rate, channels or sample width in makeClip has to be carried through all of
    // them.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    wav.append(data);
    return wav;
}

// Sealing is switched off so that pictures, files and clips leave as the stored bytes whether or
// not a key is set.
FakePc::Reply binary(const QByteArray &bytes, const QByteArray &type) {
    FakePc::Reply r = FakePc::Reply::raw(bytes, type);
    r.seal = false;
    return r;
}

} // namespace

// The state is seeded before the handler is installed, so the first request already finds it
// complete. The handler captures this object, which therefore has to exist for as long as pc takes
// requests.
FakePcConversation::FakePcConversation(FakePc *pc, const Options &options, QObject *parent)
    : QObject(parent), m_pc(pc), m_options(options) {
    seed();
    // WebSocket clients have to bring the same token that authorized() expects on HTTP requests.
    m_pc->setWsToken(m_options.token);
    // With "*" for both method and path this is the weakest match FakePc knows. A test can still
    // script a single path with queueReply or setReply, and that answer wins; served is then not
    // emitted, because the request does not come through here.
    m_pc->setHandler(QStringLiteral("*"), QStringLiteral("*"), [this](const FakePc::Request &r) {
        FakePc::Reply reply = route(r);
        emit served(r.method, r.path, reply.status);
        return reply;
    });
}

void FakePcConversation::seed() {
    // These settings are also the base of every state: stateFor starts from a copy of this object,
    // so a key added here shows up both in the settings answer and in the pushed states.
    m_settings = QJsonObject{{"lang", "en"},
                             {"ui_theme", "system"},
                             {"chat_target_mode", "orlo"},
                             {"auto_speak", false},
                             {"narrate_ide_tasks", false},
                             {"auto_route_pinned", false},
                             {"passive_hotword", false},
                             {"play_on_pc", false},
                             {"speaker_id", "default"},
                             {"available_voices", QJsonArray{"default", "warm", "bright"}},
                             {"orlo_brain_source", "local"},
                             {"orlo_api_provider", ""},
                             {"orlo_api_model", ""},
                             {"orlo_api_key_set", false}};

    const double t = nowSeconds();
    Conversation welcome;
    welcome.cid = QStringLiteral("c1");
    welcome.title = QStringLiteral("Welcome");
    m_conversations.append(welcome);
    // The list holds its own copy of welcome, so the messages have to be added to the stored
    // conversation and not to the local one.
    addMessage(m_conversations.last(), QStringLiteral("user"), QStringLiteral("What are you?"));
    addMessage(m_conversations.last(), QStringLiteral("orlo"),
               QStringLiteral("I am a **fake PC** for trying the app. Type anything and I answer with a "
                              "canned reply; ask for a *table* to see one."));

    Conversation plans;
    plans.cid = QStringLiteral("c2");
    plans.title = QStringLiteral("Weekend plans");
    m_conversations.append(plans);
    addMessage(m_conversations.last(), QStringLiteral("user"),
               QStringLiteral("Plan a short walk for Saturday"));
    addMessage(m_conversations.last(), QStringLiteral("orlo"),
               QStringLiteral("| Time | Stop |\n|---|---|\n| 09:00 | Park gate |\n| 10:30 | Lake café |"));
    // Set after the messages, because addMessage moves updatedAt to the present. The ages of a
    // minute and an hour put c1 above c2 in the list.
    m_conversations[0].updatedAt = t - 60;
    m_conversations[1].updatedAt = t - 3600;
    m_pinned = {QStringLiteral("c2")};
    m_activeCid = QStringLiteral("c1");
    // c1 and c2 are taken, so the first conversation made by a "new" request becomes c3.
    m_nextCid = 3;
}

// Adds a conversation or updates the one with the same cid. For a known cid the title, flags,
// unread count and age are replaced while its messages stay; seed.exchange is used just for a new
// one.
void FakePcConversation::putConversation(const ConversationSeed &seed) {
    Conversation *c = find(seed.cid);
    if (!c) {
        Conversation fresh;
        fresh.cid = seed.cid;
        m_conversations.prepend(fresh);
        // The pointer is taken after the prepend, so that it refers to the stored conversation.
        c = &m_conversations.first();
        // The exchange alternates and starts with the user: entries 0, 2, 4 are the user's,
        // entries 1, 3, 5 are answers.
        for (int i = 0; i < seed.exchange.size(); ++i)
            addMessage(*c, i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("orlo"), seed.exchange.at(i));
    }
    c->title = seed.title;
    c->workspace = seed.workspace;
    c->projectId = seed.projectId;
    c->starred = seed.starred;
    c->running = seed.running;
    c->unread = seed.unread;
    // Has to follow the loop above, since each added message sets updatedAt to the present and
    // would wipe out the seeded age.
    c->updatedAt = nowSeconds() - seed.ageSec;
    // Removing before appending keeps a cid in the pinned list at most once, and also unpins a
    // conversation whose seed no longer asks for it.
    m_pinned.removeAll(seed.cid);
    if (seed.pinned)
        m_pinned.append(seed.cid);
}

// Adds five conversations on top of those from seed(). The list is sorted by age and not by the
// order of these calls, so right after seeding it reads c1, p1, p2, c2, p3, p4, p5. Calling it
// again refreshes the five instead of doubling them.
void FakePcConversation::seedProjects() {
    const double hour = 3600;
    putConversation({"p1",
                     "Refactor the parser",
                     "ovalin-core",
                     "proj-core",
                     true,
                     false,
                     false,
                     0,
                     0.2 * hour,
                     {"Split the reader in two", "Done: the message reader and the list reader."}});
    putConversation({"p2",
                     "Flaky upload test",
                     "ovalin-core",
                     "proj-core",
                     false,
                     true,
                     true,
                     0,
                     0.5 * hour,
                     {"Why does the chunk test fail on CI?", "Looking at the retry timing now."}});
    putConversation({"p3",
                     "Landing page copy",
                     "website",
                     "proj-web",
                     false,
                     false,
                     false,
                     3,
                     2 * hour,
                     {"Draft a headline", "Your assistant, on your own computer."}});
    putConversation({"p4",
                     "Photo ideas for the trip",
                     "",
                     "",
                     false,
                     true,
                     false,
                     1,
                     26 * hour,
                     {"Ideas for sunrise photos?", "Try the east ridge about forty minutes before dawn."}});
    putConversation({"p5",
                     "長い会話のタイトルは省略されるべきです、とても長いので",
                     "",
                     "",
                     false,
                     false,
                     false,
                     0,
                     50 * hour,
                     {"日本語のテスト", "はい、表示できます。"}});
}

QString FakePcConversation::pairingLink(const QString &base) const {
    // Token, key and base URL can hold characters that mean something in a query, such as '+', '&'
    // or '='. Encoded, "a+b=" travels as "a%2Bb%3D" and comes back unchanged.
    const auto enc = [](const QString &v) {
        return QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    // The four values go into one arg() call on purpose. It fills all markers in a single pass,
    // whereas chained calls would take a "%2" inside an already inserted "%2F" for a place marker.
    QString link = QStringLiteral("ovalin://pair?v=1&app=ovalin&name=%1&lan=%2&tok=%3&pc_id=%4")
                       .arg(enc(m_options.pcName), enc(base), enc(m_options.token), enc(m_options.pcId));
    // The key goes into the link only when one is set at the time of the call, so set the key on
    // the fake PC before asking for the link.
    if (!m_pc->e2eeKey().isEmpty())
        link += QStringLiteral("&ek=") + enc(QString::fromLatin1(m_pc->e2eeKey()));
    return link;
}

// A timer leaves the list when it fires or is cancelled, so the size is the number of replies
// still to come.
int FakePcConversation::pendingReplies() const {
    return int(m_replyTimers.size());
}

// An empty token in the options lets every request in. Otherwise one of the three headers has to
// carry the exact token, compared as UTF-8 bytes; the last form needs "Bearer " in just this
// spelling.
bool FakePcConversation::authorized(const FakePc::Request &r) const {
    if (m_options.token.isEmpty())
        return true;
    const QByteArray token = m_options.token.toUtf8();
    return r.header("x-orlo-token") == token || r.header("x-pelto-token") == token ||
           r.header("authorization") == "Bearer " + token;
}

// Gives a pointer into m_conversations, or null for an unknown cid. Adding or removing
// conversations can invalidate it, so don't keep it across such a change; code that runs later
// looks the cid up again.
FakePcConversation::Conversation *FakePcConversation::find(const QString &cid) {
    for (Conversation &c : m_conversations) {
        if (c.cid == cid)
            return &c;
    }
    return nullptr;
}

const FakePcConversation::Conversation *FakePcConversation::find(const QString &cid) const {
    for (const Conversation &c : m_conversations) {
        if (c.cid == cid)
            return &c;
    }
    return nullptr;
}

// Finds the conversation or creates it at the front of the list, so a message to an unknown cid
// starts a conversation rather than failing. The active conversation is not changed. The returned
// reference is into the list and lasts until the list changes.
FakePcConversation::Conversation &FakePcConversation::ensure(const QString &cid, const QString &firstText) {
    if (Conversation *c = find(cid))
        return *c;
    Conversation c;
    c.cid = cid;
    // The cut comes before the whitespace is collapsed, so the title can end up shorter than 40
    // characters. A text of nothing but spaces leaves it empty and gets the default title.
    c.title = firstText.left(40).simplified();
    if (c.title.isEmpty())
        c.title = QStringLiteral("New conversation");
    c.updatedAt = nowSeconds();
    m_conversations.prepend(c);
    return m_conversations.first();
}

void FakePcConversation::addMessage(Conversation &c, const QString &role, const QString &text) {
    MessageSeed seed;
    seed.role = role;
    seed.text = text;
    addMessage(c, seed);
}

// Messages get into a conversation through here. Ids come from one counter shared by all
// conversations, so an id is not reused when messages are replaced. The whole seed is kept as
// extras, from which stateFor later builds the optional fields.
void FakePcConversation::addMessage(Conversation &c, const MessageSeed &seed) {
    Message m;
    m.id = m_nextMessageId++;
    m.ts = nowSeconds();
    m.role = seed.role;
    m.text = seed.text;
    m.extras = seed;
    // Done before the message is stored, so the media it names can be served by the time a state
    // shows it.
    registerMedia(seed);
    c.messages.append(m);
    c.updatedAt = m.ts;
}

// Makes bytes for media ids that have none yet and leaves existing entries alone. That is what
// keeps an uploaded file intact: completeUpload stores the real bytes first, and the message that
// names them then finds the id taken.
void FakePcConversation::registerMedia(const MessageSeed &seed) {
    for (const QString &id : seed.imageIds) {
        // Ids are stored trimmed because media() trims the id it is asked for.
        if (!id.trimmed().isEmpty() && !m_images.contains(id.trimmed()))
            m_images.insert(id.trimmed(), makeImage(id.trimmed()));
    }
    for (const FileSeed &f : seed.files) {
        if (!m_files.contains(f.id))
            m_files.insert(f.id, makeFile(f));
    }
    // A clip can be named by ttsIds, by a segment, or by both; the merged list makes each one
    // once.
    QList<qint64> clips = seed.ttsIds;
    for (const SegmentSeed &sg : seed.segments) {
        if (!clips.contains(sg.ttsId))
            clips.append(sg.ttsId);
    }
    for (qint64 id : clips) {
        if (id <= 0 || m_clips.contains(id))
            continue;
        // A clip as long as its sentence would take to say.
        qint64 length = OrloUnicodeScalars::count(seed.text);
        // A clip that belongs to a segment is measured by that segment; one named just in ttsIds
        // keeps the length of the whole text.
        for (const SegmentSeed &sg : seed.segments) {
            if (sg.ttsId == id)
                length = sg.end - sg.start;
        }
        // 0.06 s per character, held between 0.8 and 8 s: 50 characters give 3 s, 13 or fewer give
        // 0.8 s, 134 or more give 8 s.
        m_clips.insert(id, makeClip(std::clamp(double(length) * 0.06, 0.8, 8.0)));
    }
}

// Splits a text into sentences and numbers them from firstClipId. "Hi there. Ok?" with 101 gives
// clip 101 for 0 to 9 and clip 102 for 10 to 13, the end being exclusive. Clip ids are taken from
// the number of segments found so far, so skipped pieces leave no gap.
QList<FakePcConversation::SegmentSeed> FakePcConversation::sentenceSegments(const QString &text,
                                                                            qint64 firstClipId) {
    QList<SegmentSeed> out;
    // A run of characters other than end marks and line breaks, plus the end marks that follow it.
    // A line break ends a piece too, so each row of a Markdown table becomes a segment. A dot
    // inside a number also splits.
    static const QRegularExpression sentence(QStringLiteral("[^.!?。！？\\n]+[.!?。！？]*"));
    for (auto it = sentence.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        qsizetype from = m.capturedStart();
        const qsizetype to = m.capturedEnd();
        // Leading space belongs to the match but not to the sentence, so the start moves past it.
        // A piece of pure whitespace is used up here and dropped by the next check.
        while (from < to && text.at(from).isSpace())
            ++from;
        if (from >= to)
            continue;
        // The match positions are QString indices; scalarOffset converts both ends into the unit
        // the segments use, the one registerMedia also counts text in.
        out.append({firstClipId + out.size(), OrloUnicodeScalars::scalarOffset(text, from),
                    OrloUnicodeScalars::scalarOffset(text, to)});
    }
    return out;
}

// Sets the whole content of a conversation, creating it when needed. Earlier messages are dropped,
// while pins, flags and the active conversation stay as they were. No state is pushed, so
// connected clients learn of it with the next one.
void FakePcConversation::putMessages(const QString &cid, const QString &title,
                                     const QList<MessageSeed> &messages) {
    Conversation *c = find(cid);
    if (!c) {
        Conversation fresh;
        fresh.cid = cid;
        m_conversations.prepend(fresh);
        c = &m_conversations.first();
    }
    c->title = title;
    c->messages.clear();
    for (const MessageSeed &m : messages)
        addMessage(*c, m);
    // The added messages have set this already, but with an empty list nothing else would move the
    // time.
    c->updatedAt = nowSeconds();
}

// Adds a message as if it had arrived by itself: the state goes out at once, with no busy phase
// and no reply timer. An unknown cid starts a conversation titled from the text.
void FakePcConversation::appendMessage(const QString &cid, const MessageSeed &message) {
    addMessage(ensure(cid, message.text), message);
    pushState(cid);
}

void FakePcConversation::seedLongConversation(int count) {
    static const QStringList kReplies = {
        QStringLiteral("Sure. The short answer is yes, and the longer one follows below."),
        QStringLiteral("Here is what I found:\n\n- the **first** point, which matters most\n- a second one, "
                       "with `inline code`\n- and a *third*, shorter"),
        QStringLiteral("| Step | What | Time |\n|---|---|--:|\n| 1 | Check the logs | 2 min |\n| 2 | Restart "
                       "the service | 1 min |"),
        QStringLiteral(
            "That build failed at the link step. The missing symbol comes from a library that the "
            "target does not name; add it to the target's link libraries and build again. If it "
            "still fails, send me the whole output and I will look at the order of the libraries."),
        QStringLiteral("```\nmake -j4 && ./run --verbose\n```\nRun that and tell me what it prints."),
    };
    QList<MessageSeed> messages;
    // Even entries are questions and odd ones answers, numbered in pairs: i = 10 is "Question 6"
    // and i = 11 takes reply 5 % 5 = 0, the first one again. An odd count ends on a question
    // without an answer. Answers leave the role at the seed's default.
    for (int i = 0; i < count; ++i) {
        MessageSeed m;
        if (i % 2 == 0) {
            m.role = QStringLiteral("user");
            m.text = QStringLiteral("Question %1: what about the next step?").arg(i / 2 + 1);
        } else {
            m.text = kReplies.at((i / 2) % kReplies.size());
        }
        messages.append(m);
    }
    putMessages(QStringLiteral("long"), QStringLiteral("A long conversation"), messages);
    // Makes it the conversation that a state request without a cid gets.
    m_activeCid = QStringLiteral("long");
}

void FakePcConversation::seedMedia() {
    const QString reply = QStringLiteral(
        "That looks like a sunrise over the hills. The light is warm and low. Want me to save it to the "
        "trip album?");
    const QString summary = QStringLiteral(
        "Here is the plan for the weekend:\n\n| Day | Stop | Time |\n|---|---|--:|\n| Sat | Park gate | "
        "09:00 |\n| Sat | Lake café | 10:30 |\n| Sun | Old town | 14:00 |\n\nI put the tickets in the "
        "report.");
    QList<MessageSeed> messages;
    MessageSeed photo;
    photo.role = QStringLiteral("user");
    photo.text = QStringLiteral("What is in this photo?");
    photo.imageIds = {QStringLiteral("img-sunrise")};
    messages << photo;
    MessageSeed answer;
    answer.text = reply;
    // The clip ids of this conversation are kept apart by hand: three sentences take 101 to 103,
    // the seven pieces of the summary 111 to 117, and the agent message has 121. Since
    // registerMedia keeps an existing clip, an overlap would give a sentence the clip of another,
    // so check the ranges when a text grows.
    answer.segments = sentenceSegments(reply, 101);
    answer.replyToText = QStringLiteral("What is in this photo?");
    messages << answer;
    MessageSeed album;
    album.role = QStringLiteral("user");
    album.text = QStringLiteral("And these three?");
    album.imageIds = {QStringLiteral("img-lake"), QStringLiteral("img-town"), QStringLiteral("img-forest")};
    messages << album;
    MessageSeed files;
    files.text = summary;
    files.segments = sentenceSegments(summary, 111);
    // The first size is served as given. The 0 of the second is what the message reports, while
    // makeFile gives it a body of 2048 bytes.
    files.files = {
        {QStringLiteral("file-report"), QStringLiteral("Trip report.pdf"), 2621440,
         QStringLiteral("application/pdf")},
        {QStringLiteral("file-notes"), QStringLiteral("notes.txt"), 0, QStringLiteral("text/plain")}};
    messages << files;
    MessageSeed agent;
    agent.role = QStringLiteral("antigravity");
    agent.source = QStringLiteral("antigravity");
    agent.text = QStringLiteral("Build finished without warnings.");
    // A clip without segments covers the whole text: 32 characters give 1.92 s.
    agent.ttsIds = {121};
    messages << agent;
    putMessages(QStringLiteral("media"), QStringLiteral("Photos and files"), messages);
}

// The three getters let a test compare what the app received with what was stored. An unknown id
// gives an empty array, and the id is taken as it is, without trimming.
QByteArray FakePcConversation::imageBytes(const QString &id) const {
    return m_images.value(id);
}

QByteArray FakePcConversation::fileBytes(const QString &id) const {
    return m_files.value(id);
}

QByteArray FakePcConversation::clipBytes(qint64 ttsId) const {
    return m_clips.value(ttsId);
}

FakePc::Reply FakePcConversation::postImage(const FakePc::Request &r) {
    // Only pictures are kept: anything Qt cannot read as one is refused, as a PC would.
    if (r.body.isEmpty() || QImage::fromData(r.body).isNull())
        return error(400, QStringLiteral("not an image"));
    // The bytes are kept as they were sent, not encoded again, so a later download under this id
    // returns the same picture.
    const QString id = QStringLiteral("img-up-%1").arg(m_nextImageId++);
    m_images.insert(id, r.body);
    return ok({{"id", id}});
}

// First of three steps: init announces the upload, chunks fill it and complete turns it into a
// message. Name, type, caption and conversation are remembered here, since the chunks carry none
// of them.
FakePc::Reply FakePcConversation::initUpload(const FakePc::Request &r, bool video) {
    const QJsonObject body = r.json();
    Upload u;
    u.video = video;
    u.name = body.value(QStringLiteral("filename")).toString().trimmed();
    if (u.name.isEmpty())
        u.name = video ? QStringLiteral("video.mp4") : QStringLiteral("file");
    u.mime = body.value(QStringLiteral("mime")).toString();
    u.text = body.value(QStringLiteral("text")).toString().trimmed();
    u.cid = body.value(QStringLiteral("cid")).toString().trimmed();
    // A missing or non-numeric size turns into -1 and is refused together with zero and negative
    // ones.
    u.total = body.value(QStringLiteral("total_bytes")).toInteger(-1);
    if (u.total <= 0)
        return error(400, QStringLiteral("total_bytes is required"));
    // Exactly 209715200 bytes still pass. The limit's name is sent both as the error and as a flag
    // set to true, next to the limit in MiB.
    if (u.total > kMaxUploadBytes)
        return FakePc::Reply::json({{"ok", false},
                                    {"error", video ? "video_limit_exceeded" : "file_limit_exceeded"},
                                    {video ? "video_limit_exceeded" : "file_limit_exceeded", true},
                                    {"max_mb", kMaxUploadBytes / (1024 * 1024)}},
                                   413);
    const QString id = QStringLiteral("up-%1").arg(m_nextUploadId++);
    m_uploads.insert(id, u);
    return ok({{"upload_id", id}});
}

FakePc::Reply FakePcConversation::postChunk(const FakePc::Request &r) {
    const QString id = r.query.queryItemValue(QStringLiteral("upload_id"), QUrl::FullyDecoded);
    auto it = m_uploads.find(id);
    if (it == m_uploads.end())
        return error(404, QStringLiteral("unknown upload"));
    bool idxOk = false;
    bool offsetOk = false;
    // The flags tell a missing or malformed number from a real 0, which is the correct value for
    // the first chunk. The index is just checked; where the bytes go is decided by the offset
    // alone.
    const qint64 idx = r.query.queryItemValue(QStringLiteral("idx")).toLongLong(&idxOk);
    const qint64 offset = r.query.queryItemValue(QStringLiteral("offset")).toLongLong(&offsetOk);
    QByteArray bytes = r.body;
    // This header marks an encrypted chunk. The body is raw bytes, but decryptBytes takes text,
    // hence the Base64 step. A chunk that doesn't open is refused and nothing is stored.
    const QByteArray iv = r.header("x-orlo-e2ee-iv");
    if (!iv.isEmpty()) {
        const auto opened =
            OrloCrypto::decryptBytes(QString::fromLatin1(iv), QString::fromLatin1(bytes.toBase64()),
                                     QString::fromLatin1(m_pc->e2eeKey()));
        if (!opened)
            return error(400, QStringLiteral("chunk does not open"));
        bytes = *opened;
    }
    // Checked after decryption, because offset and total count plain bytes. With a total of 10,
    // three bytes at offset 8 would end at 11 and are refused.
    if (!idxOk || !offsetOk || idx < 0 || offset < 0 || offset + bytes.size() > it->total)
        return error(400, QStringLiteral("bad chunk"));
    // Keyed by offset, so a chunk sent again replaces the earlier one instead of being added
    // twice. Chunks may arrive in any order.
    it->chunks.insert(offset, bytes);
    return ok();
}

FakePc::Reply FakePcConversation::completeUpload(const FakePc::Request &r) {
    const QString id = r.json().value(QStringLiteral("upload_id")).toString();
    const auto it = m_uploads.constFind(id);
    if (it == m_uploads.cend())
        return error(404, QStringLiteral("unknown upload"));
    // The copy is needed because the entry is erased next. From here on the upload id is used up,
    // also when a check below fails; the client then has to begin again with init.
    const Upload u = *it;
    m_uploads.erase(it);
    // The chunks must tile the file exactly, as a PC checks before it keeps the file.
    QByteArray whole;
    // Walks the chunks in order of offset, and each has to begin where the previous ones ended.
    // Chunks at 0 and 4 with four and six bytes make ten; a second chunk at 5 would leave a gap,
    // and one at 3 an overlap, and both are refused.
    for (auto c = u.chunks.cbegin(); c != u.chunks.cend(); ++c) {
        if (c.key() != whole.size())
            return error(400, QStringLiteral("missing chunk"));
        whole += c.value();
    }
    // The loop can't notice a missing end, or that no chunk came at all; the announced total does.
    if (whole.size() != u.total)
        return error(400, QStringLiteral("missing chunk"));
    // Uploads and their files share one counter, so upload up-1 that completes right away becomes
    // file-up-2.
    const QString fileId = QStringLiteral("file-up-%1").arg(m_nextUploadId++);
    m_files.insert(fileId, whole);
    // The conversation named now wins, then the one named at init, then the active one.
    QString cid = r.json().value(QStringLiteral("cid")).toString().trimmed();
    if (cid.isEmpty())
        cid = u.cid.isEmpty() ? m_activeCid : u.cid;
    MessageSeed mine;
    mine.role = QStringLiteral("user");
    mine.text = u.text;
    mine.files = {{fileId, u.name, u.total, u.mime}};
    return answerUserMessage(cid, mine);
}

// Each path has its own store, so an id is found just under the path of its kind. A clip id that
// is not a number converts to 0, which registerMedia never stores, so it ends in the 404 as well.
FakePc::Reply FakePcConversation::media(const FakePc::Request &r) const {
    const QString id = r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded).trimmed();
    if (r.path == QLatin1String("/api/orlo/image") && m_images.contains(id))
        return binary(m_images.value(id), "image/png");
    if (r.path == QLatin1String("/api/orlo/file") && m_files.contains(id))
        return binary(m_files.value(id), "application/octet-stream");
    if (r.path == QLatin1String("/api/orlo/tts") && m_clips.contains(id.toLongLong()))
        return binary(m_clips.value(id.toLongLong()), "audio/wav");
    return error(404, QStringLiteral("unknown media"));
}

QJsonObject FakePcConversation::settings() const {
    return m_settings;
}

// Archived conversations are left out, the rest come newest first, and equal times keep their
// stored order. Pinned is just a flag here and does not move an entry up. The list is sorted
// through pointers, so m_conversations keeps its own order.
QJsonArray FakePcConversation::conversationList() const {
    QList<const Conversation *> shown;
    for (const Conversation &c : m_conversations) {
        if (!c.archived)
            shown.append(&c);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Conversation *a, const Conversation *b) {
        return a->updatedAt > b->updatedAt;
    });
    QJsonArray list;
    for (const Conversation *c : shown) {
        const bool busy = m_busyCids.contains(c->cid);
        // Running means that a reply is on its way or that the seed said so; the latter stays
        // until the conversation is seeded again.
        const bool running = busy || c->running;
        list.append(
            QJsonObject{{"cid", c->cid},
                        {"title", c->title},
                        {"pinned", m_pinned.contains(c->cid)},
                        {"unread", c->unread},
                        {"updated_at", c->updatedAt},
                        {"preview", c->messages.isEmpty() ? QString() : c->messages.last().text.left(80)},
                        {"workspace", c->workspace},
                        {"starred", c->starred},
                        {"archived", c->archived},
                        {"running", running},
                        {"run_state", running ? "running" : "idle"},
                        {"project_id", c->projectId}});
    }
    return list;
}

// Builds the full state as one conversation sees it. An unknown cid is no error: it gives an empty
// message list and the default title. It changes nothing, so requests and pushes can share it.
QJsonObject FakePcConversation::stateFor(const QString &cid) const {
    const Conversation *c = find(cid);
    const bool busy = m_busyCids.contains(cid);
    QJsonArray messages;
    if (c) {
        for (const Message &m : c->messages) {
            QJsonObject o{{"id", m.id},
                          {"ts", m.ts},
                          {"role", m.role},
                          {"source", m.extras.source.isEmpty() ? QStringLiteral("text") : m.extras.source},
                          {"text", m.text}};
            if (!m.extras.imageIds.isEmpty())
                o.insert(QStringLiteral("image_ids"), QJsonArray::fromStringList(m.extras.imageIds));
            if (!m.extras.files.isEmpty()) {
                QJsonArray files;
                for (const FileSeed &f : m.extras.files)
                    files.append(
                        QJsonObject{{"id", f.id}, {"name", f.name}, {"size", f.size}, {"mime", f.mime}});
                o.insert(QStringLiteral("files"), files);
            }
            // Merges the clip ids the way registerMedia does, explicit ones first and then those
            // of the segments, each once. The first becomes the message's tts_id; without clips
            // all these fields are left out.
            QJsonArray ttsIds;
            for (qint64 id : m.extras.ttsIds)
                ttsIds.append(id);
            QJsonArray segments;
            for (const SegmentSeed &sg : m.extras.segments) {
                segments.append(QJsonObject{{"tts_id", sg.ttsId}, {"start", sg.start}, {"end", sg.end}});
                if (!ttsIds.contains(sg.ttsId))
                    ttsIds.append(sg.ttsId);
            }
            if (!ttsIds.isEmpty()) {
                o.insert(QStringLiteral("tts_id"), ttsIds.first());
                o.insert(QStringLiteral("tts_ids"), ttsIds);
            }
            if (!segments.isEmpty())
                o.insert(QStringLiteral("tts_segments"), segments);
            if (!m.extras.replyToText.isEmpty())
                o.insert(QStringLiteral("reply_to_text"), m.extras.replyToText);
            messages.append(o);
        }
    }
    // The settings go in first, so a state field of the same name wins over a setting.
    QJsonObject s = m_settings;
    s.insert(QStringLiteral("ok"), true);
    s.insert(QStringLiteral("seq"), m_seq);
    s.insert(QStringLiteral("state"), busy ? QStringLiteral("thinking") : QStringLiteral("idle"));
    s.insert(QStringLiteral("status_text"), busy ? QStringLiteral("Thinking...") : QStringLiteral("Ready"));
    s.insert(QStringLiteral("busy"), busy);
    s.insert(QStringLiteral("active_busy_cids"), QJsonArray::fromStringList(m_busyCids));
    // This is the conversation the state was built for, which can differ from m_activeCid.
    s.insert(QStringLiteral("active_cid"), cid);
    s.insert(QStringLiteral("active_title"), c ? c->title : QStringLiteral("New conversation"));
    s.insert(QStringLiteral("pinned_cids"), QJsonArray::fromStringList(m_pinned));
    s.insert(QStringLiteral("paired_pc_id"), m_options.pcId);
    s.insert(QStringLiteral("messages"), messages);
    s.insert(QStringLiteral("latest_tts_id"), 0);
    s.insert(QStringLiteral("recent_tts_ids"), QJsonArray());
    return s;
}

int FakePcConversation::messageCount(const QString &cid) const {
    const Conversation *c = find(cid);
    return c ? int(c->messages.size()) : 0;
}

// The number goes up before the state is built, so each pushed state carries a higher seq than the
// one before. A state fetched over HTTP repeats the current number.
void FakePcConversation::pushState(const QString &cid) {
    ++m_seq;
    m_pc->sendWsJson(QJsonObject{{"type", "state"}, {"state", stateFor(cid)}});
}

// The order of the checks matters: ping comes before the token check, the raw uploads before the
// JSON check that would refuse them, and everything after that may rely on a body that is empty or
// a JSON object.
FakePc::Reply FakePcConversation::route(const FakePc::Request &r) {
    const QString &path = r.path;
    if (path == QLatin1String("/api/ping"))
        return ping(); // the connection test sends no token
    if (!authorized(r))
        return error(401, QStringLiteral("invalid token"));
    // A picture and the chunks of a file or video come as raw bytes, never as JSON.
    if (r.method == "POST" && path == QLatin1String("/api/orlo/image"))
        return postImage(r);
    if (r.method == "POST" &&
        (path == QLatin1String("/api/orlo/file/chunk") || path == QLatin1String("/api/orlo/video/chunk")))
        return postChunk(r);
    // The check looks at the opened body, so a sealed request is judged by its content. An empty
    // body passes, as GET requests and posts without arguments need.
    if (!r.body.isEmpty() && !QJsonDocument::fromJson(r.openedBody).isObject())
        return error(400, QStringLiteral("body is not a JSON object"));

    const bool get = r.method == "GET";
    const bool post = r.method == "POST";
    if (get && (path == QLatin1String("/api/orlo/image") || path == QLatin1String("/api/orlo/file") ||
                path == QLatin1String("/api/orlo/tts")))
        return media(r);
    if (get && path == QLatin1String("/api/orlo/state"))
        return state(r);
    if (get && path == QLatin1String("/api/orlo/settings"))
        return ok(m_settings);
    if (post && path == QLatin1String("/api/orlo/settings"))
        return postSettings(r);
    if (post &&
        (path == QLatin1String("/api/orlo/file/init") || path == QLatin1String("/api/orlo/video/init")))
        return initUpload(r, path.contains(QLatin1String("/video/")));
    if (post && (path == QLatin1String("/api/orlo/file/complete") ||
                 path == QLatin1String("/api/orlo/video/complete")))
        return completeUpload(r);
    // Removing an unknown id does nothing, so an abort may be repeated or come after the upload
    // has completed.
    if (post &&
        (path == QLatin1String("/api/orlo/file/abort") || path == QLatin1String("/api/orlo/video/abort"))) {
        m_uploads.remove(r.json().value(QStringLiteral("upload_id")).toString());
        return ok();
    }
    if (post && path == QLatin1String("/api/orlo/text"))
        return postText(r);
    if (post && path == QLatin1String("/api/orlo/cancel"))
        return cancel(r);
    if (post && path == QLatin1String("/api/orlo/wake"))
        return ok();
    if (get && path == QLatin1String("/api/orlo/conversations"))
        return ok({{"active_cid", m_activeCid}, {"conversations", conversationList()}});
    // What follows the prefix is the operation: "/api/orlo/conversations/rename" gives "rename".
    // The list request has no slash at the end and was handled above.
    const QString prefix = QStringLiteral("/api/orlo/conversations/");
    if (post && path.startsWith(prefix))
        return conversationOp(path.mid(prefix.size()), r);
    if (post && path == QLatin1String("/api/devices/register"))
        return registerDevice(r);
    if (post && path == QLatin1String("/api/devices/revoke"))
        return revokeDevice(r);
    if (get && path == QLatin1String("/api/devices"))
        return listDevices(r);
    return error(404, QStringLiteral("not found"));
}

namespace {

// The one JSON form of a device, used by register, revoke and the list, so the three can't drift
// apart.
QJsonObject deviceJson(const FakePcConversation::DeviceSeed &d) {
    return {{"device_id", d.id},       {"device_name", d.name},        {"platform", d.platform},
            {"paired_at", d.pairedAt}, {"last_seen_at", d.lastSeenAt}, {"locked", d.locked},
            {"revoked", d.revoked}};
}

} // namespace

// Like find(), the pointer is into the list and lasts until a device is added.
FakePcConversation::DeviceSeed *FakePcConversation::findDevice(const QString &id) {
    for (DeviceSeed &d : m_devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

const FakePcConversation::DeviceSeed *FakePcConversation::findDevice(const QString &id) const {
    for (const DeviceSeed &d : m_devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// Stores the whole record and replaces a known one completely, the lock and the revoked flag
// included, so it can also bring a revoked device back. Missing times are filled in order:
// pairedAt first, because lastSeenAt falls back on it.
void FakePcConversation::putDevice(const DeviceSeed &device) {
    DeviceSeed d = device;
    const double now = nowSeconds();
    if (d.pairedAt <= 0)
        d.pairedAt = now;
    if (d.lastSeenAt <= 0)
        d.lastSeenAt = d.pairedAt;
    if (DeviceSeed *known = findDevice(d.id))
        *known = d;
    else
        m_devices.append(d);
}

QJsonArray FakePcConversation::devices() const {
    QJsonArray list;
    for (const DeviceSeed &d : m_devices)
        list.append(deviceJson(d));
    return list;
}

// False for a request without the device header, for an unknown device and for a revoked one, even
// when its lock is still set.
bool FakePcConversation::askingDeviceLocked(const FakePc::Request &r) const {
    const DeviceSeed *d = findDevice(QString::fromUtf8(r.header("x-orlo-device-id")));
    return d && d->locked && !d->revoked;
}

// Serves the first pairing as well as later updates. A revoked device is refused before anything
// changes, so registering again does not bring it back. Missing or blank names and platforms leave
// the known values alone.
FakePc::Reply FakePcConversation::registerDevice(const FakePc::Request &r) {
    const QJsonObject body = r.json();
    const QString id = body.value(QStringLiteral("device_id")).toString().trimmed();
    if (id.isEmpty())
        return error(400, QStringLiteral("device_id is required"));
    DeviceSeed *d = findDevice(id);
    if (d && d->revoked)
        return error(403, QStringLiteral("device revoked"));
    const double now = nowSeconds();
    if (!d) {
        DeviceSeed added;
        added.id = id;
        added.pairedAt = now;
        m_devices.append(added);
        // Taken after the append, so that the fields below are written to the stored record and
        // not to the local one.
        d = &m_devices.last();
    }
    const QString name = body.value(QStringLiteral("device_name")).toString().trimmed();
    if (!name.isEmpty())
        d->name = name;
    const QString platform = body.value(QStringLiteral("platform")).toString().trimmed();
    if (!platform.isEmpty())
        d->platform = platform;
    // Only an explicit answer changes the lock: the pushes after pairing leave it as it is.
    if (body.value(QStringLiteral("locked")).isBool())
        d->locked = body.value(QStringLiteral("locked")).toBool();
    d->lastSeenAt = now;
    return ok(
        {{"device", deviceJson(*d)}, {"device_lock_enabled", d->locked}, {"paired_pc_id", m_options.pcId}});
}

// The record is flagged and not removed: the list goes on showing it, and registerDevice needs it
// to refuse the device later. Revoking twice succeeds both times.
FakePc::Reply FakePcConversation::revokeDevice(const FakePc::Request &r) {
    const QJsonValue idValue = r.json().value(QStringLiteral("device_id"));
    if (!idValue.isString() || idValue.toString().isEmpty())
        return error(400, QStringLiteral("device_id is required"));
    DeviceSeed *d = findDevice(idValue.toString());
    if (!d)
        return error(404, QStringLiteral("device not found"));
    d->revoked = true;
    return ok({{"device", deviceJson(*d)}});
}

FakePc::Reply FakePcConversation::listDevices(const FakePc::Request &r) const {
    return ok({{"devices", devices()}, {"device_lock_enabled", askingDeviceLocked(r)}});
}

FakePc::Reply FakePcConversation::ping() const {
    FakePc::Reply r = ok({{"name", m_options.pcName},
                          {"pc_id", m_options.pcId},
                          {"lan_url", m_pc->baseUrl()},
                          {"e2ee", !m_pc->e2eeKey().isEmpty()}});
    r.seal = false; // read as plain JSON by the connection test
    return r;
}

// A cid in the query picks the conversation to show without making it the active one.
FakePc::Reply FakePcConversation::state(const FakePc::Request &r) const {
    const QString asked = r.query.queryItemValue(QStringLiteral("cid"), QUrl::FullyDecoded).trimmed();
    QJsonObject s = stateFor(asked.isEmpty() ? m_activeCid : asked);
    // The lock is the asking phone's own (a pushed state goes to every phone and leaves it out).
    s.insert(QStringLiteral("device_lock_enabled"), askingDeviceLocked(r));
    return FakePc::Reply::json(s);
}

// Each setting is checked by itself and a value that does not fit is skipped without an error.
// {"ui_theme": "blue", "auto_speak": true} changes auto_speak, leaves the theme and still answers
// ok.
FakePc::Reply FakePcConversation::postSettings(const FakePc::Request &r) {
    const QJsonObject body = r.json();
    const QString lang = body.value(QStringLiteral("lang")).toString().trimmed();
    if (!lang.isEmpty())
        m_settings.insert(QStringLiteral("lang"), lang);
    const QString theme = body.value(QStringLiteral("ui_theme")).toString();
    if (theme == QLatin1String("light") || theme == QLatin1String("dark") || theme == QLatin1String("system"))
        m_settings.insert(QStringLiteral("ui_theme"), theme);
    const QString mode = body.value(QStringLiteral("chat_target_mode")).toString();
    if (mode == QLatin1String("orlo") || mode == QLatin1String("ide"))
        m_settings.insert(QStringLiteral("chat_target_mode"), mode);
    for (const QString &key : kBoolSettings) {
        if (body.value(key).isBool())
            m_settings.insert(key, body.value(key));
    }
    for (const QString &key : kStringSettings) {
        if (body.value(key).isString())
            m_settings.insert(key, body.value(key));
    }
    // The key itself is never kept, only the fact that one was given.
    if (!body.value(QStringLiteral("orlo_api_key")).toString().trimmed().isEmpty())
        m_settings.insert(QStringLiteral("orlo_api_key_set"), true);
    // Other clients learn of the change from this push, since a state contains all settings.
    pushState(m_activeCid);
    return ok({{"orlo_api_key_set", m_settings.value(QStringLiteral("orlo_api_key_set"))}});
}

// The reply depends on the text alone, so a test can predict it. "table" is looked for anywhere
// and in any case, so "stable" asks for one too.
QString FakePcConversation::cannedReply(const QString &text) const {
    if (text.contains(QStringLiteral("table"), Qt::CaseInsensitive)) {
        return QStringLiteral(
            "Here is a table:\n\n| Day | Weather | High |\n|---|---|---|\n| Mon | Sunny | 21° |\n"
            "| Tue | Cloudy | 18° |\n| Wed | Rain | 15° |");
    }
    // Empty parts are skipped, so extra spaces don't count: "a  b" has two words.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return QStringLiteral("This is the fake PC answering. Your message had %1 word%2; a real PC would have "
                          "asked the assistant.")
        .arg(words.size())
        .arg(words.size() == 1 ? QString() : QStringLiteral("s"));
}

// A text of nothing but spaces is refused, a missing cid means the active conversation, and an
// unknown one is created further down by ensure().
FakePc::Reply FakePcConversation::postText(const FakePc::Request &r) {
    const QJsonObject body = r.json();
    const QString text = body.value(QStringLiteral("text")).toString().trimmed();
    if (text.isEmpty())
        return error(400, QStringLiteral("empty text"));
    QString cid = body.value(QStringLiteral("cid")).toString().trimmed();
    if (cid.isEmpty())
        cid = m_activeCid;
    // A reply keeps the text it quotes, as a PC stores it, so the app shows the quote pill.
    MessageSeed mine;
    mine.role = QStringLiteral("user");
    mine.text = text;
    mine.replyToText = body.value(QStringLiteral("reply_to_text")).toString().trimmed();
    return answerUserMessage(cid, mine);
}

// Shared by texts and uploads. The user's message and the busy state go out at once, the reply
// comes after replyDelayMs. The caller has to check the input, since an empty text is accepted
// here for files without a caption.
FakePc::Reply FakePcConversation::answerUserMessage(const QString &cid, const MessageSeed &mine) {
    const QString &text = mine.text;
    // A file sent without a caption names a new conversation after the file.
    Conversation &c = ensure(cid, text.isEmpty() && !mine.files.isEmpty() ? mine.files.first().name : text);
    addMessage(c, mine);
    // Listed once per conversation, however many replies are waiting; the timeout below decides
    // when it leaves.
    if (!m_busyCids.contains(cid))
        m_busyCids.append(cid);
    pushState(cid);

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // The timer carries its conversation so that cancel() and the busy check can tell whose reply
    // it is.
    timer->setProperty("cid", cid);
    const QString reply = cannedReply(text);
    MessageSeed answer;
    answer.text = reply;
    answer.segments = sentenceSegments(reply, m_nextClipId);
    // Moves past the ids just used plus one: with two segments from 200 they are 200 and 201, and
    // the next reply starts at 203. Replies waiting at the same time therefore don't share clips.
    m_nextClipId += answer.segments.size() + 1;
    // The words in the user's text ask for attachments. The ids use the message counter, which has
    // moved on since the previous call because the user's message was added above, so each reply
    // gets a picture or file of its own.
    if (text.contains(QStringLiteral("photo"), Qt::CaseInsensitive) ||
        text.contains(QStringLiteral("image"), Qt::CaseInsensitive))
        answer.imageIds = {QStringLiteral("img-reply-%1").arg(m_nextMessageId)};
    if (text.contains(QStringLiteral("file"), Qt::CaseInsensitive))
        answer.files = {{QStringLiteral("file-reply-%1").arg(m_nextMessageId), QStringLiteral("answer.txt"),
                         1800, QStringLiteral("text/plain")}};
    // The answer is captured by value and the conversation by its cid, because the list may have
    // changed by the time the timer fires. If the conversation is gone, the reply is dropped, but
    // the busy mark is still cleared.
    connect(timer, &QTimer::timeout, this, [this, timer, cid, answer] {
        m_replyTimers.removeAll(timer);
        timer->deleteLater();
        if (Conversation *conv = find(cid))
            addMessage(*conv, answer);
        // This timer has already left the list, so just the other replies count. With two texts
        // sent in a row, the first reply leaves the conversation busy and the second clears it.
        bool stillBusy = false;
        for (QTimer *t : std::as_const(m_replyTimers))
            stillBusy = stillBusy || t->property("cid").toString() == cid;
        if (!stillBusy)
            m_busyCids.removeAll(cid);
        pushState(cid);
    });
    m_replyTimers.append(timer);
    timer->start(m_options.replyDelayMs);
    // The reply also comes back at once, for callers that wait for it rather than watching the state
    // (the ask action).
    return ok({{"tts_id", 0}, {"cid", cid}, {"reply", reply}});
}

// Drops waiting replies of one conversation, or of all with scope "all". The user's messages stay.
// With nothing to cancel it still pushes a state and answers ok.
FakePc::Reply FakePcConversation::cancel(const FakePc::Request &r) {
    const QString cid = r.json().value(QStringLiteral("cid")).toString().trimmed();
    const bool all = r.json().value(QStringLiteral("scope")).toString() == QLatin1String("all");
    // The loop works on a copy because it takes timers out of m_replyTimers as it goes.
    const auto timers = m_replyTimers;
    for (QTimer *t : timers) {
        const QString tcid = t->property("cid").toString();
        if (all || tcid == cid) {
            m_replyTimers.removeAll(t);
            // All timers of this conversation are cancelled in the same pass, so the mark can go
            // with the first of them.
            m_busyCids.removeAll(tcid);
            t->deleteLater();
        }
    }
    pushState(cid.isEmpty() ? m_activeCid : cid);
    return ok();
}

FakePc::Reply FakePcConversation::conversationOp(const QString &op, const FakePc::Request &r) {
    const QJsonObject body = r.json();
    // Handled before the lookup below, since a new conversation has no cid yet. It becomes the
    // active one at once.
    if (op == QLatin1String("new")) {
        Conversation c;
        c.cid = QStringLiteral("c%1").arg(m_nextCid++);
        c.title = body.value(QStringLiteral("title")).toString().trimmed();
        if (c.title.isEmpty())
            c.title = QStringLiteral("New conversation");
        c.updatedAt = nowSeconds();
        m_conversations.prepend(c);
        m_activeCid = c.cid;
        pushState(c.cid);
        return ok({{"active_cid", c.cid}, {"conversation", QJsonObject{{"cid", c.cid}, {"title", c.title}}}});
    }

    const QString cid = body.value(QStringLiteral("cid")).toString().trimmed();
    // The remaining operations need a known conversation; the pointer stays good until one of them
    // changes the list.
    Conversation *c = find(cid);
    if (!c)
        return error(404, QStringLiteral("unknown conversation"));
    if (op == QLatin1String("select")) {
        m_activeCid = cid;
        c->unread = 0; // opening a conversation reads it
        return ok({{"active_cid", cid}});
    }
    if (op == QLatin1String("pin")) {
        const QJsonValue flag = body.value(QStringLiteral("pinned"));
        // An explicit bool sets the pin; without one the request toggles it.
        const bool pin = flag.isBool() ? flag.toBool() : !m_pinned.contains(cid);
        m_pinned.removeAll(cid);
        if (pin)
            m_pinned.append(cid);
        return ok({{"pinned_cids", QJsonArray::fromStringList(m_pinned)}});
    }
    if (op == QLatin1String("rename")) {
        const QString title = body.value(QStringLiteral("title")).toString().trimmed();
        if (title.isEmpty())
            return error(400, QStringLiteral("empty title"));
        c->title = title;
        return ok();
    }
    if (op == QLatin1String("star")) {
        // Without a bool in the request this turns the star off; it does not toggle as pin does.
        c->starred = body.value(QStringLiteral("starred")).toBool();
        return ok();
    }
    if (op == QLatin1String("archive")) {
        // An archived conversation leaves the list but can still be opened, written to and
        // unarchived by its cid.
        c->archived = body.value(QStringLiteral("archived")).toBool();
        return ok();
    }
    if (op == QLatin1String("delete")) {
        m_pinned.removeAll(cid);
        // This leaves c pointing at nothing usable, so the lines below work with cid, which is a
        // copy of its own.
        m_conversations.removeIf([&](const Conversation &x) { return x.cid == cid; });
        // The active conversation must not stay on a deleted cid, so the first stored one takes
        // over. With none left it is "default", for which stateFor gives an empty state until a
        // message creates it.
        if (m_activeCid == cid)
            m_activeCid = m_conversations.isEmpty() ? QStringLiteral("default") : m_conversations.first().cid;
        return ok();
    }
    return error(404, QStringLiteral("not found"));
}
