// The least a program can do for "ovalin wake": a bare core application that reads the LAN address from
// the same settings file, the token from the same keychain item, and makes the same POST. The benchmark
// of the wake action measures against it.
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include <qt6keychain/keychain.h>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ovalin"));
    QCoreApplication::setApplicationName(QStringLiteral("Ovalin"));
    const QString base = QSettings().value(QStringLiteral("ovalin_lan_url")).toString();

    QNetworkAccessManager nam;
    auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("Ovalin"));
    job->setInsecureFallback(false);
    job->setKey(QStringLiteral("ovalin_auth_token"));
    QObject::connect(job, &QKeychain::Job::finished, &app, [&](QKeychain::Job *) {
        if (job->error() != QKeychain::NoError) {
            QCoreApplication::exit(1);
            return;
        }
        const QByteArray token = job->textData().toUtf8();
        QNetworkRequest request(QUrl(base + QStringLiteral("/api/orlo/wake")));
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        request.setRawHeader("X-Orlo-Token", token);
        request.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *reply = nam.post(request, QByteArrayLiteral("{}"));
        QObject::connect(reply, &QNetworkReply::finished, &app, [reply] {
            const bool ok = reply->error() == QNetworkReply::NoError;
            std::puts(ok ? "Wake PC Screen" : "failed");
            QCoreApplication::exit(ok ? 0 : 1);
        });
    });
    job->start();
    return QCoreApplication::exec();
}
