#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the ComfyUI at a listed address whether it answers: one GET of "/system_stats". The answer
// comes from outside and is judged as such: only status 200 with a JSON object holding "system"
// counts, redirects are not followed, and a body past kMaxBodyBytes ends the check as no answer.
//
//     auto *check = new AddressCheck(network, this);
//     connect(check, &AddressCheck::finished, check, &QObject::deleteLater);
//     check->start(url);
class AddressCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 4000; // without data
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    AddressCheck(QNetworkAccessManager *network, QObject *parent = nullptr);
    ~AddressCheck() override;

    // One check per object; a second call is ignored. finished() always follows, also for an
    // address that cannot be asked at all.
    void start(const QString &url);

    // "answers" or "does not answer".
    static QString statusText(bool answers);
    // The advice after a failed check of `url`, empty when the address is on this PC.
    static QString adviceFor(const QString &url);
    // Whether a status and body are a ComfyUI's answer to "/system_stats".
    static bool isAnswer(int httpStatus, const QByteArray &body);
    // The request address: the listed address with "/system_stats" appended; invalid for anything
    // but an http or https address with a host.
    static QUrl requestUrl(const QString &url);

    // The address as the dialog and every message may show it: scheme, host and port, never a
    // pairing code, a path or a user name.
    static QString shownAddress(const QString &url);
    // Whether the address goes through another PC's share ("/k/CODE").
    static bool hasPairingCode(const QString &url);

Q_SIGNALS:
    void finished(bool answers);

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void finish(bool answers);

    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    bool m_started = false;
    bool m_tooLarge = false;
    bool m_done = false;
};
