/*
 * Tests the update check against a fake HTTP server and the store-package detection against a
 * made-up root folder and environment. An answer is scripted for the feed path before check() is
 * called, and two spies then watch the announcement and the end of the network request. Silence
 * counts as proven only once the request has ended. The application version, the store flag and
 * the time scale are process-wide, so init() sets them again before each test.
 */
#include "support/FakeComfyUi.h"
#include "support/TestMain.h"

#include "app/TextList.h"
#include "app/UpdateChecker.h"
#include "common/Timing.h"
#include "platform/PackagedInstall.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The notes contain markup so that a test can show they are passed on unchanged.
QJsonObject release(const QString &version)
{
    return QJsonObject{{QStringLiteral("version"), version},
                       {QStringLiteral("notes"), QJsonArray{QStringLiteral("Faster runs"), QStringLiteral("<b>x</b>")}},
                       {QStringLiteral("url"), QStringLiteral("https://example.org/download")}};
}

// Finds the manager as a child object of the checker. The spies below are attached before check()
// runs, so it has to exist by then.
QNetworkAccessManager *managerOf(UpdateChecker &checker)
{
    return checker.findChild<QNetworkAccessManager *>();
}

// Requests the checker has under way right now.
int pending(UpdateChecker &checker)
{
    // A QNetworkReply is a child of its manager until it is deleted, so counting children counts
    // requests. The -1 keeps a missing manager apart from an idle one, which gives 0.
    QNetworkAccessManager *network = managerOf(checker);
    return network ? int(network->findChildren<QNetworkReply *>().size()) : -1;
}

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and deleted in cleanup(), so scripted answers and request counts do not
    // carry over between rows.
    FakeComfyUi *feed = nullptr;

    QUrl feedUrl() const { return QUrl(feed->url() + QStringLiteral("/latest.json")); }

    // Runs one check against the fake feed; true when it announced something. Waits for the
    // request to end, so a silent check is told from a slow one.
    bool run(UpdateChecker &checker, QList<QVariant> *arguments = nullptr)
    {
        QSignalSpy announced(&checker, &UpdateChecker::updateAvailable);
        QSignalSpy ended(managerOf(checker), &QNetworkAccessManager::finished);
        checker.check();
        // check() has to start its request before it returns. If it did not, there is nothing to
        // wait for and the helper gives up at once.
        if (pending(checker) != 1)
            return false;
        if (!ended.wait(10000))
            return false;
        // The caller's list stays as it was when nothing was announced.
        if (arguments && !announced.isEmpty())
            *arguments = announced.first();
        // Two announcements for one check count as a failure too.
        return announced.count() == 1;
    }

private Q_SLOTS:
    void init()
    {
        // The running version that the scripted feeds are measured against: 1.0.1 and 2.0 are
        // newer, 1.0.0 is not.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        UpdateChecker::setStorePackage(false);
        Timing::setScale(1.0);
        feed = new FakeComfyUi(this);
        QVERIFY(feed->isListening());
    }
    void cleanup()
    {
        delete feed;
        feed = nullptr;
        // QtTest runs this after a failed test too, so a shortened time scale does not spread to
        // later ones.
        Timing::setScale(1.0);
    }

    void announcesANewerVersion()
    {
        // The spaces must not disturb the comparison with 1.0.0, yet the announced text still
        // carries them.
        feed->script("GET", QStringLiteral("/latest.json"), FakeComfyUi::Response::json(release(QStringLiteral(" 1.0.1 "))));
        UpdateChecker checker;
        checker.setFeedUrl(feedUrl());
        QList<QVariant> args;
        QVERIFY(run(checker, &args));
        QCOMPARE(args.at(0).toString(), QStringLiteral(" 1.0.1 "));
        QCOMPARE(args.at(1).toStringList(), QStringList({QStringLiteral("Faster runs"), QStringLiteral("<b>x</b>")}));
        QCOMPARE(args.at(2).toUrl(), QUrl(QStringLiteral("https://example.org/download")));
        QCOMPARE(feed->requestCount("GET", QStringLiteral("/latest.json")), 1);
    }

    void followsARedirect()
    {
        // The first answer has an empty body and a relative Location, so version 2.0 can be
        // announced only if the checker goes on to the second path.
        feed->script("GET", QStringLiteral("/latest.json"),
                     FakeComfyUi::Response{302, {}, "text/plain", {{"Location", "/moved/latest.json"}}});
        feed->script("GET", QStringLiteral("/moved/latest.json"), FakeComfyUi::Response::json(release(QStringLiteral("2.0"))));
        UpdateChecker checker;
        checker.setFeedUrl(feedUrl());
        QVERIFY(run(checker));
    }

    void silentAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("same version") << 0;
        QTest::newRow("not found") << 1;
        QTest::newRow("server error with a newer feed") << 2;
        QTest::newRow("connection dropped") << 3;
        QTest::newRow("answer of 3 MiB") << 4;
        QTest::newRow("not an object") << 5;
    }
    void silentAnswers()
    {
        QFETCH(int, kind);
        FakeComfyUi::Response r;
        // The two error answers and the array all carry version 2.0, so their silence cannot come
        // from the version. Only case 0 is silent because 1.0.0 equals the running version.
        switch (kind) {
        case 0: r = FakeComfyUi::Response::json(release(QStringLiteral("1.0.0"))); break;
        case 1: r = FakeComfyUi::Response::json(release(QStringLiteral("2.0")), 404); break;
        case 2: r = FakeComfyUi::Response::json(release(QStringLiteral("2.0")), 500); break;
        case 3: r = FakeComfyUi::Response::drop(); break;
        case 4: r = FakeComfyUi::Response::streamed(3 * 1024 * 1024, "application/json"); break;
        default: r = FakeComfyUi::Response::json(QJsonArray{release(QStringLiteral("2.0"))}); break;
        }
        feed->script("GET", QStringLiteral("/latest.json"), r);
        UpdateChecker checker;
        checker.setFeedUrl(feedUrl());
        QSignalSpy announced(&checker, &UpdateChecker::updateAvailable);
        QSignalSpy ended(managerOf(checker), &QNetworkAccessManager::finished);
        checker.check();
        // Shows that a request really went out. The run() helper would not do here, because its
        // false can also mean that no request was made or that it did not end.
        QCOMPARE(pending(checker), 1);
        QVERIFY(ended.wait(10000));
        QCOMPARE(announced.count(), 0);
    }

    void timesOutWithoutData()
    {
        Timing::setScale(0.01); // the 8000 ms transfer time-out becomes 80 ms
        // The server takes the request and sends nothing, so the checker's own time-out has to end
        // it.
        feed->script("GET", QStringLiteral("/latest.json"), FakeComfyUi::Response::hang());
        UpdateChecker checker;
        checker.setFeedUrl(feedUrl());
        QSignalSpy announced(&checker, &UpdateChecker::updateAvailable);
        QSignalSpy ended(managerOf(checker), &QNetworkAccessManager::finished);
        checker.check();
        QVERIFY(ended.wait(10000));
        // The spy recorded a pointer and not a copy, so the reply must still exist when its error
        // is read.
        auto *reply = ended.first().at(0).value<QNetworkReply *>();
        // Qt ends a transfer that has timed out by aborting it, so the error is a cancellation and
        // not a time-out.
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(announced.count(), 0);
    }

    void noRequest_data()
    {
        QTest::addColumn<bool>("storePackage");
        QTest::addColumn<QString>("url"); // "-": the built-in address
        QTest::newRow("store package") << true << "";
        QTest::newRow("built-in address empty") << false << "-";
        QTest::newRow("plain http to another host") << false << "http://192.0.2.1/latest.json";
        QTest::newRow("no address") << false << "";
        QTest::newRow("not http at all") << false << "file:///etc/passwd";
    }
    void noRequest()
    {
        QFETCH(bool, storePackage);
        QFETCH(QString, url);
        // The row marked "-" depends on this: it leaves the feed address untouched and so tests
        // the built-in one.
        QCOMPARE(UpdateChecker::updateUrl(), QString()); // this build names no feed
        UpdateChecker::setStorePackage(storePackage);
        // A much newer version is on offer, so a request that slipped through would have something
        // to find.
        feed->script("GET", QStringLiteral("/latest.json"), FakeComfyUi::Response::json(release(QStringLiteral("9.0"))));
        UpdateChecker checker;
        // The store row gets the working feed address, which leaves the store flag as the sole
        // reason for making no request. The "-" row sets no address at all.
        if (url.isEmpty())
            checker.setFeedUrl(storePackage ? feedUrl() : QUrl());
        else if (url != QLatin1String("-"))
            checker.setFeedUrl(QUrl(url));
        checker.check();
        // No wait is needed, since a started request would already be a child of the manager. The
        // 0 also shows that the manager exists.
        QCOMPARE(pending(checker), 0);
        QCOMPARE(feed->requestCount(), 0);
    }

    void storePackage_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("file"); // made below the root: "file" or "dir:" name
        QTest::addColumn<bool>("packaged");
        QTest::newRow("plain install") << QStringList() << QString() << false;
        QTest::newRow("flatpak id") << texts({"FLATPAK_ID=org.example.Quorvantel"}) << QString() << true;
        QTest::newRow("flatpak info file") << QStringList() << ".flatpak-info" << true;
        // The marker has to be a regular file; a folder of the same name does not count.
        QTest::newRow("flatpak info is a folder") << QStringList() << "dir:.flatpak-info" << false;
        QTest::newRow("snap") << texts({"SNAP=/snap/quorvantel/12"}) << QString() << true;
        // A variable that is set but empty is treated like one that is missing.
        QTest::newRow("empty variables") << texts({"FLATPAK_ID=", "SNAP="}) << QString() << false;
        QTest::newRow("other snap variables only") << texts({"SNAP_NAME=x"}) << QString() << false;
    }
    void storePackage()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, file);
        QFETCH(bool, packaged);
        // Takes the place of the file system root, so a marker on the machine running the test has
        // no influence.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        if (file.startsWith(QLatin1String("dir:"))) {
            // Cuts off the four characters of "dir:", so "dir:.flatpak-info" makes a folder named
            // .flatpak-info.
            QVERIFY(QDir(root.path()).mkdir(file.mid(4)));
        } else if (!file.isEmpty()) {
            // The file is closed at the end of this block, which puts its content on disk before
            // the detection looks at it.
            QFile f(root.filePath(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Application]\nname=org.example.Quorvantel\n");
        }
        // Starts empty and does not copy the variables of the test process, so running inside a
        // package does not change the result.
        QProcessEnvironment env;
        // Splits at the first equals sign: "SNAP=/snap/quorvantel/12" gives the name SNAP and the
        // rest as its value, while "SNAP=" gives an empty value.
        for (const QString &pair : environment)
            env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(PackagedInstall(root.path(), env).packaged(), packaged);
    }
};

QV_TEST_MAIN(TestUpdateChecker)
#include "tst_UpdateChecker.moc"
