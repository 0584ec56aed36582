#include "FakePcConversation.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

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

FakePc::Reply ok(QJsonObject o = {}) {
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

const QStringList kBoolSettings = {"auto_speak", "narrate_ide_tasks", "auto_route_pinned", "passive_hotword",
                                   "play_on_pc"};
const QStringList kStringSettings = {"speaker_id", "orlo_brain_source", "orlo_api_provider",
                                     "orlo_api_model"};

} // namespace

FakePcConversation::FakePcConversation(FakePc *pc, const Options &options, QObject *parent)
    : QObject(parent), m_pc(pc), m_options(options) {
    seed();
    m_pc->setWsToken(m_options.token);
    m_pc->setHandler(QStringLiteral("*"), QStringLiteral("*"), [this](const FakePc::Request &r) {
        FakePc::Reply reply = route(r);
        emit served(r.method, r.path, reply.status);
        return reply;
    });
}

void FakePcConversation::seed() {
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
    m_conversations[0].updatedAt = t - 60;
    m_conversations[1].updatedAt = t - 3600;
    m_pinned = {QStringLiteral("c2")};
    m_activeCid = QStringLiteral("c1");
    m_nextCid = 3;
}

void FakePcConversation::putConversation(const ConversationSeed &seed) {
    Conversation *c = find(seed.cid);
    if (!c) {
        Conversation fresh;
        fresh.cid = seed.cid;
        m_conversations.prepend(fresh);
        c = &m_conversations.first();
        for (int i = 0; i < seed.exchange.size(); ++i)
            addMessage(*c, i % 2 == 0 ? QStringLiteral("user") : QStringLiteral("orlo"), seed.exchange.at(i));
    }
    c->title = seed.title;
    c->workspace = seed.workspace;
    c->projectId = seed.projectId;
    c->starred = seed.starred;
    c->running = seed.running;
    c->unread = seed.unread;
    c->updatedAt = nowSeconds() - seed.ageSec;
    m_pinned.removeAll(seed.cid);
    if (seed.pinned)
        m_pinned.append(seed.cid);
}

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
    const auto enc = [](const QString &v) {
        return QString::fromLatin1(QUrl::toPercentEncoding(v));
    };
    QString link = QStringLiteral("ovalin://pair?v=1&app=ovalin&name=%1&lan=%2&tok=%3&pc_id=%4")
                       .arg(enc(m_options.pcName), enc(base), enc(m_options.token), enc(m_options.pcId));
    if (!m_pc->e2eeKey().isEmpty())
        link += QStringLiteral("&ek=") + enc(QString::fromLatin1(m_pc->e2eeKey()));
    return link;
}

int FakePcConversation::pendingReplies() const {
    return int(m_replyTimers.size());
}

bool FakePcConversation::authorized(const FakePc::Request &r) const {
    if (m_options.token.isEmpty())
        return true;
    const QByteArray token = m_options.token.toUtf8();
    return r.header("x-orlo-token") == token || r.header("x-pelto-token") == token ||
           r.header("authorization") == "Bearer " + token;
}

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

FakePcConversation::Conversation &FakePcConversation::ensure(const QString &cid, const QString &firstText) {
    if (Conversation *c = find(cid))
        return *c;
    Conversation c;
    c.cid = cid;
    c.title = firstText.left(40).simplified();
    if (c.title.isEmpty())
        c.title = QStringLiteral("New conversation");
    c.updatedAt = nowSeconds();
    m_conversations.prepend(c);
    return m_conversations.first();
}

void FakePcConversation::addMessage(Conversation &c, const QString &role, const QString &text) {
    Message m;
    m.id = m_nextMessageId++;
    m.ts = nowSeconds();
    m.role = role;
    m.text = text;
    c.messages.append(m);
    c.updatedAt = m.ts;
}

QJsonObject FakePcConversation::settings() const {
    return m_settings;
}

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

QJsonObject FakePcConversation::stateFor(const QString &cid) const {
    const Conversation *c = find(cid);
    const bool busy = m_busyCids.contains(cid);
    QJsonArray messages;
    if (c) {
        for (const Message &m : c->messages) {
            messages.append(QJsonObject{
                {"id", m.id}, {"ts", m.ts}, {"role", m.role}, {"source", "text"}, {"text", m.text}});
        }
    }
    QJsonObject s = m_settings;
    s.insert(QStringLiteral("ok"), true);
    s.insert(QStringLiteral("seq"), m_seq);
    s.insert(QStringLiteral("state"), busy ? QStringLiteral("thinking") : QStringLiteral("idle"));
    s.insert(QStringLiteral("status_text"), busy ? QStringLiteral("Thinking...") : QStringLiteral("Ready"));
    s.insert(QStringLiteral("busy"), busy);
    s.insert(QStringLiteral("active_busy_cids"), QJsonArray::fromStringList(m_busyCids));
    s.insert(QStringLiteral("active_cid"), cid);
    s.insert(QStringLiteral("active_title"), c ? c->title : QStringLiteral("New conversation"));
    s.insert(QStringLiteral("pinned_cids"), QJsonArray::fromStringList(m_pinned));
    s.insert(QStringLiteral("paired_pc_id"), m_options.pcId);
    s.insert(QStringLiteral("device_lock_enabled"), false);
    s.insert(QStringLiteral("messages"), messages);
    s.insert(QStringLiteral("latest_tts_id"), 0);
    s.insert(QStringLiteral("recent_tts_ids"), QJsonArray());
    return s;
}

void FakePcConversation::pushState(const QString &cid) {
    ++m_seq;
    m_pc->sendWsJson(QJsonObject{{"type", "state"}, {"state", stateFor(cid)}});
}

FakePc::Reply FakePcConversation::route(const FakePc::Request &r) {
    const QString &path = r.path;
    if (path == QLatin1String("/api/ping"))
        return ping(); // the connection test sends no token
    if (!authorized(r))
        return error(401, QStringLiteral("invalid token"));
    if (!r.body.isEmpty() && !QJsonDocument::fromJson(r.openedBody).isObject())
        return error(400, QStringLiteral("body is not a JSON object"));

    const bool get = r.method == "GET";
    const bool post = r.method == "POST";
    if (get && path == QLatin1String("/api/orlo/state"))
        return state(r);
    if (get && path == QLatin1String("/api/orlo/settings"))
        return ok(m_settings);
    if (post && path == QLatin1String("/api/orlo/settings"))
        return postSettings(r);
    if (post && path == QLatin1String("/api/orlo/text"))
        return postText(r);
    if (post && path == QLatin1String("/api/orlo/cancel"))
        return cancel(r);
    if (post && path == QLatin1String("/api/orlo/wake"))
        return ok();
    if (get && path == QLatin1String("/api/orlo/conversations"))
        return ok({{"active_cid", m_activeCid}, {"conversations", conversationList()}});
    const QString prefix = QStringLiteral("/api/orlo/conversations/");
    if (post && path.startsWith(prefix))
        return conversationOp(path.mid(prefix.size()), r);
    return error(404, QStringLiteral("not found"));
}

FakePc::Reply FakePcConversation::ping() const {
    FakePc::Reply r = ok({{"name", m_options.pcName},
                          {"pc_id", m_options.pcId},
                          {"lan_url", m_pc->baseUrl()},
                          {"e2ee", !m_pc->e2eeKey().isEmpty()}});
    r.seal = false; // read as plain JSON by the connection test
    return r;
}

FakePc::Reply FakePcConversation::state(const FakePc::Request &r) const {
    const QString asked = r.query.queryItemValue(QStringLiteral("cid"), QUrl::FullyDecoded).trimmed();
    return FakePc::Reply::json(stateFor(asked.isEmpty() ? m_activeCid : asked));
}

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
    pushState(m_activeCid);
    return ok({{"orlo_api_key_set", m_settings.value(QStringLiteral("orlo_api_key_set"))}});
}

QString FakePcConversation::cannedReply(const QString &text) const {
    if (text.contains(QStringLiteral("table"), Qt::CaseInsensitive)) {
        return QStringLiteral(
            "Here is a table:\n\n| Day | Weather | High |\n|---|---|---|\n| Mon | Sunny | 21° |\n"
            "| Tue | Cloudy | 18° |\n| Wed | Rain | 15° |");
    }
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return QStringLiteral("This is the fake PC answering. Your message had %1 word%2; a real PC would have "
                          "asked the assistant.")
        .arg(words.size())
        .arg(words.size() == 1 ? QString() : QStringLiteral("s"));
}

FakePc::Reply FakePcConversation::postText(const FakePc::Request &r) {
    const QJsonObject body = r.json();
    const QString text = body.value(QStringLiteral("text")).toString().trimmed();
    if (text.isEmpty())
        return error(400, QStringLiteral("empty text"));
    QString cid = body.value(QStringLiteral("cid")).toString().trimmed();
    if (cid.isEmpty())
        cid = m_activeCid;
    Conversation &c = ensure(cid, text);
    addMessage(c, QStringLiteral("user"), text);
    if (!m_busyCids.contains(cid))
        m_busyCids.append(cid);
    pushState(cid);

    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setProperty("cid", cid);
    const QString reply = cannedReply(text);
    connect(timer, &QTimer::timeout, this, [this, timer, cid, reply] {
        m_replyTimers.removeAll(timer);
        timer->deleteLater();
        if (Conversation *conv = find(cid))
            addMessage(*conv, QStringLiteral("orlo"), reply);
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

FakePc::Reply FakePcConversation::cancel(const FakePc::Request &r) {
    const QString cid = r.json().value(QStringLiteral("cid")).toString().trimmed();
    const bool all = r.json().value(QStringLiteral("scope")).toString() == QLatin1String("all");
    const auto timers = m_replyTimers;
    for (QTimer *t : timers) {
        const QString tcid = t->property("cid").toString();
        if (all || tcid == cid) {
            m_replyTimers.removeAll(t);
            m_busyCids.removeAll(tcid);
            t->deleteLater();
        }
    }
    pushState(cid.isEmpty() ? m_activeCid : cid);
    return ok();
}

FakePc::Reply FakePcConversation::conversationOp(const QString &op, const FakePc::Request &r) {
    const QJsonObject body = r.json();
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
        c->starred = body.value(QStringLiteral("starred")).toBool();
        return ok();
    }
    if (op == QLatin1String("archive")) {
        c->archived = body.value(QStringLiteral("archived")).toBool();
        return ok();
    }
    if (op == QLatin1String("delete")) {
        m_pinned.removeAll(cid);
        m_conversations.removeIf([&](const Conversation &x) { return x.cid == cid; });
        if (m_activeCid == cid)
            m_activeCid = m_conversations.isEmpty() ? QStringLiteral("default") : m_conversations.first().cid;
        return ok();
    }
    return error(404, QStringLiteral("not found"));
}
