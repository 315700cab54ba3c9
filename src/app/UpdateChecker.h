#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update feed once whether a newer version exists and reports it; shows and logs
// nothing, and any failure ends the check without a word. The feed address is a build setting
// (QV_UPDATE_FEED_URL); without one no request ever leaves the PC. A store package never checks.
class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = 8000;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    void check();

    static bool isStorePackage();
    // The built-in feed address; empty when the build names none.
    static QString updateUrl();

    // Tests only: the feed to ask in place of the built-in one. Besides https, plain http is
    // taken here for a loopback host.
    void setFeedUrl(const QUrl &url);
    // Tests only: the answer isStorePackage() gives from now on.
    static void setStorePackage(bool packaged);

Q_SIGNALS:
    void updateAvailable(const QString &version, const QStringList &notes, const QUrl &page);

private:
    QUrl feedUrl() const;
    void handle(QNetworkReply *reply);

    QNetworkAccessManager *network;
    QUrl testFeed;
    bool testFeedSet = false;
};
