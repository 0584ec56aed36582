/*
 * Asks the desktop's file chooser portal for files or a save location over the session bus,
 * without blocking the caller. open() looks up the portal's unique bus name, subscribes to the
 * Response signal and only then sends the request; portalResponse() takes the answer and finish()
 * reports it. m_handle ties these asynchronous steps together: it is non-empty exactly while a
 * request is open, and each late reply is checked against it before it acts. Answering, closing
 * and giving up all drop the subscriptions and clear m_handle before they emit a signal.
 */
#include "platform/OrloFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QWindow>

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// The portal's filter: a name and its rules, each a glob (0) or a MIME type (1).
struct PortalFilterRule {
    uint type = 0;
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};
using PortalFilters = QList<PortalFilter>;

// One name shared by all choosers in the process. It is returned by reference so that
// setPortalService() can overwrite it.
QString &portalServiceName() {
    static QString name = QString::fromLatin1(OrloFileChooser::kPortalService);
    return name;
}

// Turns one name filter into the portal's form, with type 0 rules only. The glob "*.jpg" gives two
// rules, "*.jpg" and "*.JPG"; "*" has no other upper-case form and gives one.
PortalFilter portalFilter(const QString &nameFilter) {
    const QPair<QString, QStringList> split = OrloFilePickerPlan::splitNameFilter(nameFilter);
    PortalFilter filter{split.first, {}};
    for (const QString &glob : split.second) {
        filter.rules.append({0, glob});
        // Globs match case-sensitively in some choosers: camera files are often named IMG_0001.JPG.
        if (glob.toUpper() != glob)
            filter.rules.append({0, glob.toUpper()});
    }
    return filter;
}

// Names the window the chooser should belong to, with its id in hexadecimal: window 4194311
// becomes "x11:400007". Without a window, or on a platform other than xcb, the result is empty and
// the chooser has no parent.
QString parentWindowId(QWindow *window) {
    if (window && QGuiApplication::platformName() == QLatin1String("xcb"))
        return QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
    return {};
}

} // namespace

Q_DECLARE_METATYPE(PortalFilterRule)
Q_DECLARE_METATYPE(PortalFilter)

QDBusArgument &operator<<(QDBusArgument &arg, const PortalFilterRule &rule) {
    // Travels as the D-Bus structure (us). The field order here must match the reading operator
    // below.
    arg.beginStructure();
    arg << rule.type << rule.pattern;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalFilterRule &rule) {
    arg.beginStructure();
    arg >> rule.type >> rule.pattern;
    arg.endStructure();
    return arg;
}

// Travels as (sa(us)): the name, then the array of rules, each written by the rule's own operator.
// A list of filters is therefore a(sa(us)), the type the portal expects for its filters option.
QDBusArgument &operator<<(QDBusArgument &arg, const PortalFilter &filter) {
    arg.beginStructure();
    arg << filter.name << filter.rules;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, PortalFilter &filter) {
    arg.beginStructure();
    arg >> filter.name >> filter.rules;
    arg.endStructure();
    return arg;
}

OrloFileChooser::OrloFileChooser(QObject *parent) : QObject(parent) {
    // The static initialiser runs once per process, however many choosers are made. Without the
    // registration QtDBus could not marshal the filters inside the options map.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterRule>();
        qDBusRegisterMetaType<QList<PortalFilterRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<PortalFilters>();
        return true;
    }();
    Q_UNUSED(registered);
    m_plan = OrloFilePickerPlan::forPurpose(m_purpose, OrloFilePickerFolders::current());
}

OrloFileChooser::~OrloFileChooser() {
    // A chooser left open on the desktop would answer nobody.
    close();
}

void OrloFileChooser::setPortalService(const QString &service) {
    portalServiceName() = service;
}

QString OrloFileChooser::portalService() {
    return portalServiceName();
}

// An unknown name leaves the purpose as it was and emits nothing. planChanged() also stands for
// purpose and saving, which have no signal of their own.
void OrloFileChooser::setPurpose(const QString &name) {
    const std::optional<OrloFilePickerPurpose> purpose = OrloFilePickerPlan::purposeFromName(name);
    if (!purpose || *purpose == m_purpose)
        return;
    m_purpose = *purpose;
    m_plan = OrloFilePickerPlan::forPurpose(m_purpose, OrloFilePickerFolders::current());
    emit planChanged();
}

void OrloFileChooser::setTitle(const QString &title) {
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

void OrloFileChooser::setSuggestedName(const QString &name) {
    if (m_suggestedName == name)
        return;
    m_suggestedName = name;
    emit suggestedNameChanged();
}

QUrl OrloFileChooser::startFolder() const {
    return m_plan.startFolder.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_plan.startFolder);
}

void OrloFileChooser::open(QWindow *parent) {
    if (isOpen())
        return;
    // The user's folders as they are now: one made since the last pick is where this one opens.
    const OrloFilePickerPlan plan =
        OrloFilePickerPlan::forPurpose(m_purpose, OrloFilePickerFolders::current());
    if (plan != m_plan) {
        m_plan = plan;
        emit planChanged();
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = portalService();
    // m_handle is still empty here, so the chooser never counted as open and isOpenChanged() is
    // not due.
    if (service.isEmpty() || !bus.isConnected()) {
        emit fallbackNeeded();
        return;
    }

    // The answer comes as a signal on a request path made of our bus name and a token of ours; listen
    // there before asking, so that a quick answer is not missed.
    const QString token = QStringLiteral("ovalin%1").arg(QRandomGenerator::global()->generate());
    // A bus name of ":1.42" loses its colon and becomes "1_42", as the portal spells it in request
    // paths.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    // Set before any reply arrives, so that a second open() does nothing and close() works even
    // during the owner lookup.
    m_handle = expected;
    emit isOpenChanged();

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    if (!saving())
        options.insert(QStringLiteral("multiple"), m_plan.multiple());
    else if (!m_suggestedName.isEmpty())
        options.insert(QStringLiteral("current_name"), m_suggestedName);
    // The portal takes the folder as bytes ending in a null, not as a string: "/home" is sent as
    // six bytes.
    if (!m_plan.startFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(m_plan.startFolder) + '\0');
    if (!m_plan.nameFilters.isEmpty()) {
        PortalFilters filters;
        for (const QString &f : m_plan.nameFilters)
            filters.append(portalFilter(f));
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.first()));
    }
    // Built now but sent only from ask(), so later changes to the title or purpose don't alter
    // this request.
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, kPortalPath, kFileChooserInterface,
                                       saving() ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << parentWindowId(parent) << m_title << options;

    // Any connection on the session bus may send a Response on our request path: only the portal's own
    // is taken, so its unique name is learnt first.
    QDBusMessage owner =
        QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"));
    owner << service;
    auto *ownerWatcher = new QDBusPendingCallWatcher(bus.asyncCall(owner), this);
    connect(ownerWatcher, &QDBusPendingCallWatcher::finished, this, [this, ownerWatcher, expected, call] {
        ownerWatcher->deleteLater();
        const QDBusPendingReply<QString> reply = *ownerWatcher;
        // Also catches a chooser closed and opened again: m_handle then holds the new request's
        // path, with another token.
        if (m_handle != expected)
            return; // closed meanwhile
        if (reply.isError() || reply.value().isEmpty()) {
            giveUpOnPortal(); // nobody owns the portal's name here
            return;
        }
        // listen() subscribes with this name as the sender, so it must be set first.
        m_portalOwner = reply.value();
        listen(expected);
        ask(call, expected);
    });
}

// The reply to this call carries only the request path; the chosen files come later, in the
// Response signal.
void OrloFileChooser::ask(const QDBusMessage &call, const QString &expected) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, expected] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (m_handle != expected)
            return; // closed meanwhile
        if (reply.isError()) {
            // No portal here (or it refused the call): Qt's own dialog takes over.
            giveUpOnPortal();
            return;
        }
        // Older portals choose the request path themselves.
        const QString handle = reply.value().path();
        // The expected path stays subscribed too, but portalResponse() now accepts only the new
        // one. stopListening() drops both.
        if (handle != expected) {
            m_handle = handle;
            listen(handle);
        }
    });
}

// The state is reset before the signals, so a handler of fallbackNeeded() already finds the
// chooser closed.
void OrloFileChooser::giveUpOnPortal() {
    stopListening();
    m_handle.clear();
    emit isOpenChanged();
    emit fallbackNeeded();
}

void OrloFileChooser::close() {
    if (!isOpen())
        return;
    // Copied because m_handle is cleared before the Close call that needs it. Neither accepted()
    // nor rejected() follows a close().
    const QString handle = m_handle;
    stopListening();
    m_handle.clear();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = portalService();
    if (bus.isConnected() && !service.isEmpty())
        bus.call(QDBusMessage::createMethodCall(service, handle, kRequestInterface, QStringLiteral("Close")),
                 QDBus::NoBlock);
    emit isOpenChanged();
}

void OrloFileChooser::listen(const QString &handle) {
    if (m_listenedTo.contains(handle))
        return;
    // A path is recorded only if the subscription succeeded, so stopListening() undoes just what
    // was made.
    if (QDBusConnection::sessionBus().connect(m_portalOwner, handle, kRequestInterface,
                                              QStringLiteral("Response"), this,
                                              SLOT(portalResponse(uint, QVariantMap, QDBusMessage))))
        m_listenedTo.append(handle);
}

void OrloFileChooser::stopListening() {
    for (const QString &handle : std::as_const(m_listenedTo))
        QDBusConnection::sessionBus().disconnect(m_portalOwner, handle, kRequestInterface,
                                                 QStringLiteral("Response"), this,
                                                 SLOT(portalResponse(uint, QVariantMap, QDBusMessage)));
    // The owner is cleared only after the loop, since disconnecting needs the same sender name as
    // connecting did.
    m_listenedTo.clear();
    m_portalOwner.clear();
}

void OrloFileChooser::portalResponse(uint response, const QVariantMap &results, const QDBusMessage &message) {
    // The answer counts only from the portal itself, on the request path it gave.
    if (!isOpen() || m_portalOwner.isEmpty() || message.service() != m_portalOwner ||
        message.path() != m_handle)
        return;
    QList<QUrl> urls;
    // 0 means the user confirmed. Any other code leaves the list empty, which finish() reports as
    // rejected().
    if (response == 0) {
        for (const QString &text : results.value(QStringLiteral("uris")).toStringList()) {
            const QUrl url(text);
            // Addresses that aren't local files are skipped and don't use up the limit: with
            // maxCount 3 and five local files, the first three are kept.
            if (url.isLocalFile() && urls.size() < m_plan.maxCount)
                urls.append(url);
        }
    }
    // The request ends before the result goes out, so a handler of accepted() or rejected() may
    // call open() again at once.
    stopListening();
    m_handle.clear();
    emit isOpenChanged();
    finish(urls);
}

void OrloFileChooser::finish(const QList<QUrl> &urls) {
    if (urls.isEmpty())
        emit rejected();
    else
        emit accepted(urls);
}
